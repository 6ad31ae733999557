#pragma once
// The arithmetic of the debug auto run (engineering mode): which frames each cycle saves, which
// file it saves them to and how long the random software trigger waits. Plain functions, so
// the cycle's window logic stays small and these rules are checked on their own.

#include <QString>

#include <cstdint>
#include <functional>

namespace engineering {

struct SaveRange {
    int32_t start = 0;
    int32_t end = 0;
};

// The operator's range cut to what the camera recorded: start = max(wanted start, first
// frame), end = min(wanted end, last frame).
SaveRange ClampSaveRange(int32_t wantedStart, int32_t wantedEnd, int32_t firstFrame, int32_t lastFrame);

// The file a cycle saves to: `folder` + `name` + "0000.kyf" when overwriting, else the first
// of `name` + "0000.kyf", "0001.kyf", ... that does not exist yet. `folder` ends with a
// separator or is empty. nullopt-free: after 10000 taken names the last one is returned.
QString AutoRunFileName(const QString& folder, const QString& name, bool overwrite,
                        const std::function<bool(const QString& path)>& exists);

// The second wait of the random software trigger in seconds: a whole number from 0 to
// (maximum - minimum - 1) drawn by `draw(bound)` (which returns 0..bound-1), or 1 when that
// number is 0 (the timer never fires at once).
int32_t RandomTriggerDelaySeconds(int32_t minimumSeconds, int32_t maximumSeconds,
                                  const std::function<int32_t(int32_t bound)>& draw);

} // namespace engineering

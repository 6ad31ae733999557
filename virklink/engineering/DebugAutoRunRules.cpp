/*
 * Pure helpers for the debug auto run: the save range clamp, the numbered file name search and the
 * random trigger wait. Each takes its file check or random draw as a callback.
 */
#include "virklink/engineering/DebugAutoRunRules.h"

#include <algorithm>

namespace engineering {

SaveRange ClampSaveRange(int32_t wantedStart, int32_t wantedEnd, int32_t firstFrame, int32_t lastFrame) {
    return SaveRange{std::max(wantedStart, firstFrame), std::min(wantedEnd, lastFrame)};
}

QString AutoRunFileName(const QString& folder, const QString& name, bool overwrite,
                        const std::function<bool(const QString& path)>& exists) {
    const auto numbered = [&](int counter) {
        return folder + name + QStringLiteral("%1.kyf").arg(counter, 4, 10, QLatin1Char('0'));
    };
    if (overwrite)
        return numbered(0);
    constexpr int kLastCounter = 9999;
    // Counters 0 to 9998 are tried in turn. With folder "D:/x/" and name "Autorun", the first
    // candidate is "D:/x/Autorun0000.kyf".
    for (int counter = 0; counter < kLastCounter; ++counter) {
        const QString path = numbered(counter);
        if (!exists(path))
            return path;
    }
    // When all of those are taken, counter 9999 is returned without checking whether it exists.
    return numbered(kLastCounter);
}

int32_t RandomTriggerDelaySeconds(int32_t minimumSeconds, int32_t maximumSeconds,
                                  const std::function<int32_t(int32_t bound)>& draw) {
    const int32_t bound = maximumSeconds - minimumSeconds;
    const int32_t seconds = bound > 0 ? draw(bound) : 0;
    // With minimum 10 and maximum 18 the bound is 8, so draw gives 0..7 and a 0 becomes 1, for a
    // wait of 1..7 seconds.
    return seconds == 0 ? 1 : seconds;
}

} // namespace engineering

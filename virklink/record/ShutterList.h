#pragma once
// The exposure list of the record controls ("OPEN", the standard fractions shorter than one
// frame, the custom value), which entry matches a camera's shutter, and what choosing an entry
// sets. Shutter mode: 0 a standard fraction, 1 the custom value, 2 open (the whole frame
// period).

#include <QString>

#include <cstdint>
#include <vector>

enum TShutterMode : int32_t { smFraction = 0, smCustom = 1, smOpen = 2 };

struct TShutterEntry {
    enum class Kind { Open, Fraction, Custom };
    Kind kind = Kind::Open;
    int32_t denominator = 0; // 1/denominator seconds (fractions)
    QString text;
};

// "OPEN"; every fraction from "1/250" to "1/200000" whose denominator is above `fps` (Genie
// cameras stop at "1/10000"); the custom value followed by " µs".
std::vector<TShutterEntry> BuildShutterList(int32_t fps, int32_t customUs, bool genie);

// The entry that matches the camera and the shutter mode it leaves (a custom value that no
// longer fits in the frame selects "OPEN" and makes the mode open).
struct TShutterMatch {
    int index = 0;
    int32_t mode = smOpen;
};
TShutterMatch MatchShutterEntry(const std::vector<TShutterEntry>& list, int32_t mode, int32_t shutterUs,
                                int32_t customUs, int32_t fps);

// What choosing `entry` sets. A custom value longer than the frame period is cut to it and the
// entry then reads the new value followed by "µs".
struct TShutterChoice {
    int32_t shutterUs = 0;
    int32_t mode = smOpen;
    int32_t customUs = 0;
    bool customCut = false;
    QString entryText;
};
TShutterChoice ShutterForEntry(const TShutterEntry& entry, int32_t fps, int32_t customUs, bool genie);

// The custom entry's text for a value.
QString CustomShutterText(int32_t customUs);

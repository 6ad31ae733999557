/*
 * Builds the shutter list for a frame rate and maps between its entries and stored shutter
 * settings. BuildShutterList produces OPEN, the usable fractions and a custom entry.
 * MatchShutterEntry finds the entry to show for a stored mode and time, and ShutterForEntry turns
 * a chosen entry back into a mode and an exposure in µs. All three compare times with
 * FramePeriodUs(fps).
 */
#include "virklink/record/ShutterList.h"

#include "virklink/camera/CameraRecords.h"
#include "virklink/settings/FileHelpers.h"

namespace {

constexpr int32_t kFractions[] = {250, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000};
// Genie cameras cannot expose shorter than 1/10000 s.
constexpr int32_t kGenieShortest = 10000;
// An open Genie exposure leaves this much of the frame period for the read-out.
constexpr int32_t kGenieReadoutUs = 200;

int32_t FractionUs(int32_t denominator) {
    // 1/250 gives 4000 µs, and 1/2000 gives 500 µs.
    return RoundHalfEven(1000000.0 / denominator);
}

} // namespace

QString CustomShutterText(int32_t customUs) {
    return QString::number(customUs) + QStringLiteral(" µs");
}

std::vector<TShutterEntry> BuildShutterList(int32_t fps, int32_t customUs, bool genie) {
    std::vector<TShutterEntry> list;
    list.push_back({TShutterEntry::Kind::Open, 0, QStringLiteral("OPEN")});
    for (int32_t denominator : kFractions) {
        // The table is ascending, so once one fraction is past 1/10000 no later one can qualify
        // for a Genie camera.
        if (genie && denominator > kGenieShortest)
            break;
        // Only fractions with a denominator above the frame rate are listed. At 1000 fps the list
        // is OPEN, 1/2000 ... 1/200000, custom; for a Genie camera it stops at 1/10000.
        if (denominator > fps)
            list.push_back({TShutterEntry::Kind::Fraction, denominator,
                            QStringLiteral("1/") + QString::number(denominator)});
    }
    list.push_back({TShutterEntry::Kind::Custom, 0, CustomShutterText(customUs)});
    return list;
}

TShutterMatch MatchShutterEntry(const std::vector<TShutterEntry>& list, int32_t mode, int32_t shutterUs,
                                int32_t customUs, int32_t fps) {
    const int32_t period = FramePeriodUs(fps);
    int open = -1, custom = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (list[static_cast<size_t>(i)].kind == TShutterEntry::Kind::Open)
            open = i;
        if (list[static_cast<size_t>(i)].kind == TShutterEntry::Kind::Custom)
            custom = i;
    }
    // OPEN is the fallback for every case that finds nothing better. Index 0 is used when the list
    // holds no OPEN entry.
    const TShutterMatch openMatch{open < 0 ? 0 : open, smOpen};

    if (mode == smCustom) {
        // A custom time of a full frame period or more is shown as OPEN instead.
        if (customUs < period && custom >= 0)
            return {custom, smCustom};
        return openMatch;
    }
    if (mode != smFraction)
        return openMatch;

    // A fraction time equal to the frame period is shown on OPEN while keeping the fraction mode.
    if (shutterUs == period)
        return {openMatch.index, smFraction};
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const TShutterEntry& entry = list[static_cast<size_t>(i)];
        if (entry.kind == TShutterEntry::Kind::Fraction && FractionUs(entry.denominator) == shutterUs)
            return {i, smFraction};
    }
    // A fraction time that is not in the list can still land on the custom entry when it equals
    // the custom time.
    if (custom >= 0 && shutterUs == customUs)
        return {custom, smFraction};
    return {openMatch.index, smFraction};
}

TShutterChoice ShutterForEntry(const TShutterEntry& entry, int32_t fps, int32_t customUs, bool genie) {
    const int32_t period = FramePeriodUs(fps);
    TShutterChoice choice;
    choice.customUs = customUs;
    choice.entryText = entry.text;
    switch (entry.kind) {
    case TShutterEntry::Kind::Open:
        // A Genie camera's OPEN leaves 200 µs of the period for read-out, so a 1000 µs period
        // gives an 800 µs exposure.
        choice.shutterUs = genie ? period - kGenieReadoutUs : period;
        choice.mode = smOpen;
        break;
    case TShutterEntry::Kind::Custom:
        // A custom time longer than the period is cut to the period. customCut is set and the
        // entry text shows the cut value.
        if (customUs > period) {
            choice.customUs = period;
            choice.customCut = true;
            choice.entryText = QString::number(period) + QStringLiteral("µs");
        }
        choice.shutterUs = choice.customUs;
        choice.mode = smCustom;
        break;
    case TShutterEntry::Kind::Fraction:
        choice.shutterUs = FractionUs(entry.denominator);
        choice.mode = smFraction;
        break;
    }
    return choice;
}

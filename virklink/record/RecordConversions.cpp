/*
 * Holds the fixed tables behind the record and image lists. Gain and auto-exposure entries are
 * found by linear search in small code tables, chroma is the list index times 25, and temperature
 * colour and text, rotation hints and the AOI upscale buttons are direct lookups.
 */
#include "virklink/record/RecordConversions.h"

namespace {

// Camera gain codes by list position: position 0 ("0 db") is code 4, so a stored code 5 selects
// position 2, "6 db".
constexpr int32_t kGainCodes[] = {4, 6, 5, 1};
constexpr int32_t kGenieGainCodes[] = {0, 3, 6, 12};
constexpr int32_t kAutoExposureLevels[] = {100, 150, 200};
constexpr int32_t kChromaStep = 25;
constexpr int kChromaEntries = 9; // 0 .. 200 %

// Returns the first position holding `code`, or none. Each table has four distinct entries, so any
// match is unique.
std::optional<int> IndexIn(const int32_t (&codes)[4], int32_t code) {
    for (int i = 0; i < 4; ++i)
        if (codes[i] == code)
            return i;
    return std::nullopt;
}

} // namespace

const TUpscaleButton kUpscaleButtons[8] = {{1, "1920 x 1080"}, {2, "1280 x 720"}, {3, "1280 x 1024"},
                                           {4, "640 x 480"},   {11, "x1.5"},      {12, "x2"},
                                           {13, "x2.5"},       {14, "x3"}};

QStringList GainListItems() {
    return {QStringLiteral("0 db"), QStringLiteral("3 db"), QStringLiteral("6 db"), QStringLiteral("12 db")};
}

std::optional<int> GainIndexForCode(int32_t gainCode) {
    return IndexIn(kGainCodes, gainCode);
}
std::optional<int> GainIndexForGenieCode(int32_t gainCode) {
    return IndexIn(kGenieGainCodes, gainCode);
}

QStringList DigitalShiftItems() {
    return {QStringLiteral("0..7"), QStringLiteral("1..8"), QStringLiteral("2..9")};
}

QStringList AutoExposureLevelItems() {
    return {QStringLiteral("Low"), QStringLiteral("Med"), QStringLiteral("High")};
}

int32_t AutoExposureLevelFor(int index) {
    // Any index outside 0..2 falls back to the Low level, 100.
    if (index < 0 || index > 2)
        return kAutoExposureLevels[0];
    return kAutoExposureLevels[index];
}

std::optional<int> AutoExposureIndexForLevel(int32_t level) {
    for (int i = 0; i < 3; ++i)
        if (kAutoExposureLevels[i] == level)
            return i;
    return std::nullopt;
}

QStringList WhiteBalanceItems() {
    return {QStringLiteral("OFF"),         QStringLiteral("Tungsten"), QStringLiteral("Daylight"),
            QStringLiteral("Fluorescent"), QStringLiteral("AUTO"),     QStringLiteral("User Defined")};
}

QStringList ChromaItems() {
    QStringList items;
    for (int i = 0; i < kChromaEntries; ++i)
        items << QString::number(i * kChromaStep) + QLatin1Char('%');
    return items;
}

int32_t ChromaForIndex(int index) {
    // No range check: index 8 gives 200, which matches the last entry of ChromaItems.
    return index * kChromaStep;
}
int ChromaIndexFor(int32_t chroma) {
    // Integer division: 150 gives index 6, and a value between steps, such as 60, drops to index 2
    // (50%).
    return chroma / kChromaStep;
}

QStringList GammaItems() {
    return {QStringLiteral("OFF"), QStringLiteral("LOW"), QStringLiteral("NORMAL")};
}

QStringList EnhanceItems() {
    return {QStringLiteral("OFF"), QStringLiteral("LOW"), QStringLiteral("NORMAL"), QStringLiteral("HIGH"),
            QStringLiteral("X HIGH")};
}

QString RotationHint(int32_t degrees) {
    switch (degrees) {
    case 90:
        return QStringLiteral("Rotate 90 Degress Counter Clockwise");
    case 180:
        return QStringLiteral("Rotate 180 Degrees");
    case 270:
        return QStringLiteral("Rotate 90 degrees Clockwise");
    default:
        // Any angle other than 90, 180 and 270, including 0, gives "No Rotation".
        return QStringLiteral("No Rotation");
    }
}

std::optional<QColor> TemperatureColour(int32_t celsius, const TTemperatureThresholds& thresholds) {
    // Each later test overrides the earlier ones. With High 60, Fault 70 and Clear 50: 65 is
    // maroon, 75 is red, 40 is lime and 55 gives none. If Clear is set above High, lime wins below
    // it.
    std::optional<QColor> colour;
    if (celsius >= thresholds.High)
        colour = QColor(0x80, 0x00, 0x00); // maroon
    if (celsius >= thresholds.Fault)
        colour = QColor(0xFF, 0x00, 0x00); // red
    if (celsius < thresholds.Clear)
        colour = QColor(0x00, 0xFF, 0x00); // lime
    return colour;
}

QString TemperatureText(int32_t celsius) {
    // A reading of 0 is shown as "N/A" rather than a number.
    return celsius == 0 ? QStringLiteral("N/A") : QString::number(celsius);
}

#pragma once
// The lists of the record controls and the image settings, and how their entries turn into
// camera values and back.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// ---- record controls ------------------------------------------------------------------------
// "0 db", "3 db", "6 db", "12 db": the entry index is the gain index the camera takes.
QStringList GainListItems();
// The entry for a stored camera gain code: 4 "0 db", 6 "3 db", 5 "6 db", 1 "12 db"; none for
// any other code.
std::optional<int> GainIndexForCode(int32_t gainCode);
// The entry for a Genie camera's own gain code: 0, 3, 6, 12 db; none for any other code.
std::optional<int> GainIndexForGenieCode(int32_t gainCode);

// "0..7", "1..8", "2..9": the entry index is the digital shift.
QStringList DigitalShiftItems();

// "Low", "Med", "High" and the auto-exposure target level each stores: 100, 150, 200.
QStringList AutoExposureLevelItems();
int32_t AutoExposureLevelFor(int index);
// The entry for a stored level (100, 150, 200); none for any other.
std::optional<int> AutoExposureIndexForLevel(int32_t level);

// ---- image settings --------------------------------------------------------------------------
// "OFF", "Tungsten", "Daylight", "Fluorescent", "AUTO", "User Defined": index = mode.
QStringList WhiteBalanceItems();
// "0%" ... "200%" in steps of 25: value = index x 25.
QStringList ChromaItems();
int32_t ChromaForIndex(int index);
int ChromaIndexFor(int32_t chroma);
// "OFF", "LOW", "NORMAL".
QStringList GammaItems();
// "OFF", "LOW", "NORMAL", "HIGH", "X HIGH".
QStringList EnhanceItems();

// The rotation buttons: their angles in order and hints.
constexpr int32_t kRotations[] = {0, 90, 180, 270};
QString RotationHint(int32_t degrees);

// ---- temperature ------------------------------------------------------------------------------
struct TTemperatureThresholds {
    int32_t High = 0;
    int32_t Fault = 0;
    int32_t Clear = 0;
};
// The colour of the temperature box, by three tests in this order: maroon at or above the high
// threshold, red at or above the fault threshold, lime below the clear threshold. None: the
// colour stays as it was.
std::optional<QColor> TemperatureColour(int32_t celsius, const TTemperatureThresholds& thresholds);
// The box's text: the temperature, or "N/A" for 0 when the item's settings are shown.
QString TemperatureText(int32_t celsius);

// ---- AOI window --------------------------------------------------------------------------------
// Upscaling codes of the AOI window's buttons: 1 "1920 x 1080", 2 "1280 x 720", 3 "1280 x 1024",
// 4 "640 x 480", 11 x1.5, 12 x2, 13 x2.5, 14 x3.
struct TUpscaleButton {
    int32_t code;
    const char* text;
};
extern const TUpscaleButton kUpscaleButtons[8];

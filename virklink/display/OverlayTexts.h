#pragma once
// The texts of the frame information overlay (both styles), kept apart from the drawing so they
// can be checked exactly.

#include "virklink/display/DisplayTypes.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace display {

// What the overlay shows about the current frame; the camera object fills it.
struct OverlayInfo {
    int32_t frame = 0;                            // frame number relative to the trigger
    int32_t state = 0;                            // camera state
    int32_t fps = 0;                              // Fps
    bool rateMeasured = false;                    // SyncInMode 1 or 2, or the "FPS Debug" switch
    int32_t measuredFps = 0;                      // MeasuredFps, measured by the camera when rateMeasured
    std::function<void(double&)> adjustFrameTime; // AdjustFrameTime, used when rateMeasured
    int32_t shutterUs = 0;                        // ShutterUs
    int32_t autoExposureWord = 0;                 // host data block offset 148
    int32_t shutterDisplayWord = 0;               // host data block offset 144
    bool doubleExposure = false;
    bool isColour = false;
    QString modelCode;        // two-character model code
    QString modelName1;       // style 1 name from the model table
    QString modelName2;       // style 2 name from the model table
    double triggerTime = 0.0; // TriggerTime as a day count from 30 Dec 1899; 0 = unknown
    int32_t triggerMicroseconds = 0;
    QString caption;
    int32_t fontSize = 8;     // registry fontsize
    bool transparent = false; // the "Transparent" preference
};

// Absolute frame number left-padded with "0" to `digits`, prefixed "-" when negative, else "0".
QString frameNumberText(int32_t frame, int digits);

// Frame time in milliseconds as the overlay computes it. A frame rate of 0 counts as 500.
double overlayFrameTimeMs(const OverlayInfo& info);

// Fixed-point text of `value` rounded to `significant` digits, with `decimals` decimals.
QString fixedText(double value, int significant, int decimals);

// "Time : " value of style 1: 7 significant digits, 3 decimals, right-padded with "0" to 9.
QString timeTextStyle1(double ms);
// Style 2: 5 significant digits, 4 decimals.
QString timeTextStyle2(double ms);

// "Shutter : ..." by the style 1 rules (no trailing spaces).
QString shutterText(const OverlayInfo& info);

// "Frame Rate :..." of style 1 and "FPS   : ..." of style 2.
QString rateTextStyle1(const OverlayInfo& info);
QString rateTextStyle2(const OverlayInfo& info);

// Line 1 of style 1, without the model name drawn after it.
QString overlayLine1(const OverlayInfo& info);
// Line 2 of style 1.
QString overlayLine2(const OverlayInfo& info);

// Whether the trigger time is known and shown (state neither VIEW nor ARM, time set).
bool showsTriggerTime(const OverlayInfo& info);
// Style 2 trigger date ("dd/MM/yyyy" or "##/##/####") and time ("hh:mm:ss" or "##:##:##").
QString triggerDateText(const OverlayInfo& info);
QString triggerClockText(const OverlayInfo& info);

} // namespace display

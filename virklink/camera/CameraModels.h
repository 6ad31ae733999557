#pragma once
// The camera model table: family, sensor size and the names the info overlay prints, keyed by
// the 2-character model code of the settings record and of recording files.

#include <QString>

struct CameraModelInfo {
    QString Code;
    QString Family;      // "VIRK 512", "Genie E64", "Optronis", ... ; empty when unknown
    int SensorWidth = 0; // 0 when the settings record gives it
    int SensorHeight = 0;
    QString OverlayName1; // info overlay style 1
    QString OverlayName2; // info overlay style 2
    bool Known = false;
};

// `modelName` completes the style 1 name of an unknown code; `e64Mode` is the registry value
// E64Mode (1 renames the Genie models).
CameraModelInfo LookupCameraModel(const QString& code, const QString& modelName = {}, int e64Mode = 0);

// Family name on the "NO IMAGE DATA" screen of a VIRK camera.
QString NoImageFamilyName(const QString& code);

// Comma-separated frame-rate lists.
extern const char* const kBaseFpsList;     // base default and VIRK 512
extern const char* const kVirk1280FpsList; // VIRK 1280

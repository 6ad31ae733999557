/*
 * Maps a 2-character model code to its family, sensor size and overlay names by a linear scan of a
 * fixed table, in which the first row whose code matches wins. An unknown code gives Known false,
 * an empty family, a sensor size of 0 and an overlay name built from the caller's model name. The
 * file also holds the frame-rate lists and the family name shown on the no-image screen.
 */
#include "virklink/camera/CameraModels.h"

#include <array>

const char* const kBaseFpsList =
    "50,100,125,250,500,1000,2000,3000,4000,5000,6000,8000,10000,20000,30000,40000,60000,"
    "80000,100000,200000";
const char* const kVirk1280FpsList =
    "100,250,500,800,1000,2000,3000,4000,5000,6000,8000,10000,16000,20000,40000,60000,90000";

namespace {
struct ModelRow {
    const char* code;
    const char* family;
    int width;
    int height;
    const char* name1;
    const char* name2;
};

constexpr std::array<ModelRow, 13> kModels{{
    {"02", "VIRK 512", 512, 512, "ORV KY512SC ", "Kestryl 512SC"},
    {"13", "VIRK Mega", 1280, 1024, "ORV ZUDivoRI ", "Kestryl MegaSC"},
    {"20", "Genie E64", 640, 480, "ORV KY_E64 ", "ORV KY_E "},
    {"22", "Genie E64", 1024, 768, "ORV KY_E64 ", "ORV KY_E "},
    {"21", "Genie E1024", 1024, 768, "ORV KY_E1024 ", "ORV KY_E "},
    {"31", "Optronis", 1280, 1024, "ORV KY1280CC ", "ORV KY1280CC "},
    {"32", "Optronis", 800, 600, "ORV KY800CC ", "ORV KY800CC "},
    {"33", "Optronis", 2304, 1720, "ORV KY2300CC ", "ORV KY2300CC "},
    {"34", "Optronis", 1696, 1710, "ORV KY1700CC ", "ORV KY1700CC "},
    {"35", "Optronis", 1280, 1024, "ORV KYMegaCC ", "ORV KYMegaCC "},
    {"36", "Optronis", 1024, 1024, "ORV KY1024CC ", "ORV KY1024CC "},
    {"37", "Optronis", 1280, 1024, "ORV KYMegaX3CC ", "ORV KYMegaX3CC "},
    // An Optronis camera of a type the application does not know.
    {"30", "Optronis", 1280, 1024, "ORV KYCC ", "ORV KYCC "},
}};
} // namespace

CameraModelInfo LookupCameraModel(const QString& code, const QString& modelName, int e64Mode) {
    CameraModelInfo info;
    info.Code = code;
    for (const ModelRow& row : kModels) {
        if (code != QLatin1String(row.code))
            continue;
        info.Known = true;
        info.Family = QString::fromLatin1(row.family);
        info.SensorWidth = row.width;
        info.SensorHeight = row.height;
        info.OverlayName1 = QString::fromLatin1(row.name1);
        info.OverlayName2 = QString::fromLatin1(row.name2);
        // With E64Mode 1 every Genie row gets the same XLRT name in both styles: code "20" with
        // e64Mode 1 gives "ORV KY_E_XLRT " for OverlayName1 and OverlayName2, while other families
        // keep their table names.
        if (e64Mode == 1 && info.Family.startsWith(QLatin1String("Genie"))) {
            info.OverlayName1 = QStringLiteral("ORV KY_E_XLRT ");
            info.OverlayName2 = info.OverlayName1;
        }
        return info;
    }
    // An unknown code keeps the zero sensor size so the settings record supplies it: code "99"
    // with model name "X" gives "ORV Kestryl X" and "Kestryl".
    info.OverlayName1 = QStringLiteral("ORV Kestryl ") + modelName;
    info.OverlayName2 = QStringLiteral("Kestryl");
    return info;
}

// Any code other than "02" and "13", the empty one included, gets the generic name.
QString NoImageFamilyName(const QString& code) {
    if (code == QLatin1String("02"))
        return QStringLiteral("ORV KESTRYL 512 SC");
    if (code == QLatin1String("13"))
        return QStringLiteral("ORV KESTRYL Mega SC");
    return QStringLiteral("ORV KESTRYL SC");
}

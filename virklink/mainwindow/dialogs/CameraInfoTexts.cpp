/*
 * Pure functions that turn raw camera record values into the operator's texts. Module size and the
 * sync modes go through lookup switches, FPGA versions become fixed-width hex, and identity fields
 * are trimmed. A value the switches do not know gives an empty text.
 */
#include "virklink/mainwindow/dialogs/CameraInfoTexts.h"

// Configuration 32 takes its size from memorySize: 8 gives "4" GB and 1 gives "512" MB. A
// configuration missing from the switch gives an empty size with "GB".
TModSizeText ModSizeText(int32_t memoryConfig, int32_t memorySize) {
    QString size;
    switch (memoryConfig) {
    case 1:
    case 33:
        size = QStringLiteral("1");
        break;
    case 2:
    case 34:
        size = QStringLiteral("2");
        break;
    case 4:
    case 36:
        size = QStringLiteral("4");
        break;
    case 8:
        size = QStringLiteral("256");
        break;
    case 16:
    case 48:
        size = QStringLiteral("512");
        break;
    case 32:
        size = memorySize == 1 ? QStringLiteral("512") : QString::number(memorySize / 2);
        break;
    default:
        break;
    }
    // The module sizes below a gigabyte are given in megabytes.
    const bool megabytes = size == QLatin1String("256") || size == QLatin1String("512");
    return {size, megabytes ? QStringLiteral("MB") : QStringLiteral("GB")};
}

QString SyncInText(int32_t mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("INTERNAL {Clock Master}");
    case 1:
        return QStringLiteral("EXTERNAL {Rising Edge}");
    case 2:
        return QStringLiteral("EXTERNAL {Falling Edge}");
    case 3:
        return QStringLiteral("INTERNAL {H/W Arm}");
    default:
        return {};
    }
}

QString SyncOutText(int32_t mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("HIGH During Exposure");
    case 1:
        return QStringLiteral("LOW During Exposure");
    case 4:
        return QStringLiteral("ARM Status");
    default:
        return {};
    }
}

QString FpgaVersionText(uint32_t version) {
    // At least four digits, zero-padded: 0x1a gives "001A", while a wider value keeps all its
    // digits.
    return QStringLiteral("%1").arg(version, 4, 16, QLatin1Char('0')).toUpper();
}

QString ImageDateText(const QString& day, const QString& month, const QString& year) {
    return day + QLatin1Char('/') + month + QLatin1Char('/') + year;
}

QString IdentityText(const QString& field) {
    // "AB\0\0 " trims to "AB". Only trailing NULs and whitespace go, so inner spaces stay.
    QString text = field.left(16);
    while (!text.isEmpty() && (text.back() == QChar(0) || text.back().isSpace()))
        text.chop(1);
    return text;
}

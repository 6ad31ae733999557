/*
 * Describes the camera's EEPROM settings record as a fixed table of named fields (offset, width,
 * format, writable) and converts each field between its bytes and the text the operator sees.
 * EepromRows builds the table once; EepromValueText reads a field from a record for display, and
 * StoreEepromValue checks edited text and writes it back into the record. Multi-byte numbers are
 * read and written little-endian.
 */
#include "virklink/service/EepromRows.h"

#include "common/link/ByteOrder.h"

#include <limits>

namespace wire = kestryl::link;

namespace {

using F = TEepromFormat;

std::vector<TEepromRow> BuildRows() {
    // Rows keep the order listed here, not offset order: "Default Segment Size" (164) comes before
    // "Video Out Status" (159).
    std::vector<TEepromRow> rows = {
        {"Model", 0, 5, F::Text, true},
        {"Sensor", 5, 2, F::Text, true},
        {"Colour Filter", 7, 1, F::Text, true},
        {"Serial No", 10, 4, F::Text, true},
        {"Firmware Month", 14, 2, F::Digits, true},
        {"Firmware Day", 16, 2, F::Digits, true},
        {"Firmware Year", 18, 2, F::Digits, true},
        {"Pixel Clock", 20, 5, F::Digits, true},
        {"Min Rate", 25, 5, F::Digits, true},
    };
    const char* dacs[] = {"VRef1",   "VRef2",    "VRef3",  "VRef1/4", "V Ln 1", "V Ln 2",  "Vlp",
                          "VClamp3", "VSensGnd", "VPixel", "VAmpRef", "VCas",   "VPG Low", "Spare"};
    // Each DAC name takes a 4-byte read-only text field from offset 30 on, e.g. "VRef1/4" (i = 3)
    // sits at 30 + 12 = 42; the 14 names fill bytes 30..85.
    for (std::size_t i = 0; i < std::size(dacs); ++i)
        rows.push_back({dacs[i], 30 + 4 * i, 4, F::Text, false});
    const std::vector<TEepromRow> rest = {
        {"TQ Part No", 96, 16, F::Text, false},
        {"TQ Serial No", 112, 16, F::Text, false},
        {"PXA FW Version", 128, 4, F::I32, true},
        {"CPU FW Version", 132, 2, F::Hex16, true},
        {"MEM FW Version", 134, 2, F::Hex16, true},
        {"IMG FW Version", 136, 2, F::Hex16, true},
        {"Vid Mem Size", 138, 2, F::U16, true},
        {"Vid Mem Config", 140, 2, F::U16, true},
        {"AOI Top", 142, 2, F::U16, false},
        {"AOI Left", 144, 2, F::U16, false},
        {"AOI Bottom", 146, 2, F::U16, false},
        {"AOI Right", 148, 2, F::U16, false},
        {"FPS", 150, 2, F::U16, false},
        {"Shutter \u00b5s", 152, 4, F::I32, false},
        {"Trigger Mode {A}", 156, 1, F::U8, false},
        {"Trigger Position %", 157, 1, F::U8, false},
        {"Trigger Position Type", 158, 1, F::U8, false},
        {"Default Segment Size", 164, 4, F::I32, false},
        {"Video Out Status", 159, 1, F::U8, false},
        {"ExSync Mode", 160, 1, F::U8, false},
        {"MSync Out", 161, 1, F::U8, false},
        {"Digital Shift", 184, 4, F::I32, false},
        {"Gain", 188, 4, F::I32, false},
        {"Num Memory Segments", 208, 4, F::I32, false},
        {"Video Mode", 194, 1, F::U8, false},
        {"Debug Level", 195, 1, F::U8, false},
        {"Def Seg Num", 196, 2, F::U16, false},
        {"Temp High Threshold", 200, 2, F::I16, true},
        {"Temp Fault Threshold", 202, 2, F::I16, true},
        {"Temp High Clear Threshold", 204, 2, F::I16, true},
        {"Temp Fault Clear Threshold", 206, 2, F::I16, true},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// Reads at most `width` bytes, stopping at the first zero byte, each byte taken as one Latin-1
// character; the record must reach offset + width.
QString TextField(std::span<const uint8_t> record, std::size_t offset, std::size_t width) {
    QString text;
    for (std::size_t i = 0; i < width && record[offset + i] != 0; ++i)
        text += QChar::fromLatin1(static_cast<char>(record[offset + i]));
    return text;
}

} // namespace

const std::vector<TEepromRow>& EepromRows() {
    // Built on the first call only; every later call returns the same table.
    static const std::vector<TEepromRow> rows = BuildRows();
    return rows;
}

QString EepromValueText(const TEepromRow& row, std::span<const uint8_t> record) {
    switch (row.Format) {
    case F::Text:
    case F::Digits:
        return TextField(record, row.Offset, row.Width);
    case F::U8:
        return QString::number(record[row.Offset]);
    case F::U16:
        return QString::number(wire::readLe16(record, row.Offset));
    case F::I16:
        // The same two bytes reread as signed, so 0xFFFF shows as -1.
        return QString::number(static_cast<int16_t>(wire::readLe16(record, row.Offset)));
    case F::I32:
        return QString::number(wire::readLeI32(record, row.Offset));
    case F::Hex16:
        // Always four upper-case hex digits, zero-padded: 0x1a shows as "001A".
        return QStringLiteral("%1")
            .arg(wire::readLe16(record, row.Offset), 4, 16, QLatin1Char('0'))
            .toUpper();
    }
    return {};
}

// Returns an empty string on success, else a message naming the item; every check runs before the
// first byte is written, so a refused value leaves the record unchanged.
QString StoreEepromValue(const TEepromRow& row, const QString& text, TSettingsBytes& record) {
    const QString item = QString::fromUtf8(row.Item);
    if (!row.Writable)
        return QStringLiteral("\"%1\" cannot be written").arg(item);
    const QString value = text.trimmed();
    const std::span<uint8_t> bytes(record);
    if (row.Format == F::Text || row.Format == F::Digits) {
        // Longer text is cut to the field; shorter text is padded with zero bytes.
        const QString cut = value.left(static_cast<qsizetype>(row.Width));
        for (const QChar c : cut) {
            // Only printable ASCII passes, so toLatin1 below yields the character itself.
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return QStringLiteral("\"%1\" must be plain text").arg(item);
            if (row.Format == F::Digits && !c.isDigit())
                return QStringLiteral("\"%1\" must be a number").arg(item);
        }
        for (std::size_t i = 0; i < row.Width; ++i)
            bytes[row.Offset + i] = i < static_cast<std::size_t>(cut.size())
                                        ? static_cast<uint8_t>(cut[qsizetype(i)].toLatin1())
                                        : 0;
        return {};
    }
    bool ok = false;
    // Hex16 fields take hexadecimal text, every other numeric format decimal.
    const qlonglong number = row.Format == F::Hex16 ? value.toLongLong(&ok, 16) : value.toLongLong(&ok, 10);
    if (!ok)
        return QStringLiteral("\"%1\" must be a number").arg(item);
    qlonglong low = 0, high = 0;
    switch (row.Format) {
    case F::U8:
        high = 0xFF;
        break;
    case F::U16:
    case F::Hex16:
        high = 0xFFFF;
        break;
    case F::I16:
        low = std::numeric_limits<int16_t>::min();
        high = std::numeric_limits<int16_t>::max();
        break;
    // I32 and any other numeric format take the full signed 32-bit range.
    default:
        low = std::numeric_limits<int32_t>::min();
        high = std::numeric_limits<int32_t>::max();
        break;
    }
    if (number < low || number > high)
        return QStringLiteral("\"%1\" must lie between %2 and %3").arg(item).arg(low).arg(high);
    // The byte count follows the row's width, not its format; widths other than 1 or 2 get four
    // bytes.
    if (row.Width == 1)
        bytes[row.Offset] = static_cast<uint8_t>(number);
    else if (row.Width == 2)
        wire::writeLe16(bytes, row.Offset, static_cast<uint16_t>(number));
    else
        wire::writeLeI32(bytes, row.Offset, static_cast<int32_t>(number));
    return {};
}

#pragma once
// The rows of the "EEPROM" grid of the camera information window: where each value lies in the
// camera's 216-byte settings record, how it is shown, and which rows "Write EEPROM" copies back
// (the text fields of rows 1 to 9, the versions, the memory size and configuration, and the
// temperature thresholds). Values are checked before anything is written: a cell that does not
// hold a whole number of its field's range, or digits where the camera expects digits, is
// refused with the row named.
//
// Threading: plain functions; any thread.

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

enum class TEepromFormat { Text, Digits, U8, U16, I16, I32, Hex16 };

struct TEepromRow {
    const char* Item;
    std::size_t Offset;
    std::size_t Width; // characters of a text field, bytes of a number
    TEepromFormat Format;
    bool Writable;
};

using TSettingsBytes = std::array<uint8_t, 216>;

// The 54 rows in grid order.
const std::vector<TEepromRow>& EepromRows();

// The text the grid shows for `row`.
QString EepromValueText(const TEepromRow& row, std::span<const uint8_t> record);

// Writes `text` into `record` for a writable row. Empty on success; otherwise the message for
// the operator, and `record` unchanged.
QString StoreEepromValue(const TEepromRow& row, const QString& text, TSettingsBytes& record);

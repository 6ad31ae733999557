#pragma once
// The texts of the network address change: the address split into the four three-digit boxes
// of "Modify Camera IP Address", the boxes read back, the bracketed form the questions show and
// the operator's message for each result of the camera's address change.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace service {

// "10.0.0.5" or "[10.0.0.5]" -> "010", "000", "000", "005"; parts that are missing stay empty.
QStringList AddressBoxes(const QString& address);
// Four whole numbers 0..255 (leading zeros allowed), or nullopt: "Invalid IP Address".
std::optional<std::array<int, 4>> ParseAddressBoxes(const QStringList& boxes);
// "[a.b.c.d]" and "a.b.c.d".
QString BracketedAddress(const std::array<int, 4>& parts);
QString DottedAddress(const std::array<int, 4>& parts);
// The question before the change.
QString ChangeAddressQuestion(const std::array<int, 4>& parts);

// What the operator is told after the change: 0 "Update Completed" with the new address, 11
// the power-cycle instructions, any other result "Update IP Failed [" result "]".
struct AddressChangeMessage {
    bool error = false;
    QString text;
};
AddressChangeMessage AddressChangeResult(int result, const std::array<int, 4>& parts);

} // namespace service

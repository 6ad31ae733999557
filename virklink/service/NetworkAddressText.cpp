/*
 * Converts a camera address between its text form, four boxes of digits and four numbers 0 to 255,
 * and builds the operator texts around an address change. Boxes are read back only through
 * ParseAddressBoxes, whose numbers then feed the dotted and bracketed forms.
 */
#include "virklink/service/NetworkAddressText.h"

#include <algorithm>

namespace service {

QStringList AddressBoxes(const QString& address) {
    QString plain = address.trimmed();
    if (plain.startsWith(QLatin1Char('[')))
        plain.remove(0, 1);
    if (plain.endsWith(QLatin1Char(']')))
        plain.chop(1);
    // Only the first four dot-separated parts are used, and a short address leaves the trailing
    // boxes empty: "192.168.1" gives "192", "168", "001" and an empty box. rightJustified pads but
    // does not cut, so "1234" stays four characters.
    QStringList parts = plain.split(QLatin1Char('.'));
    QStringList boxes;
    for (int i = 0; i < 4; ++i) {
        const QString part = i < parts.size() ? parts[i].trimmed() : QString();
        boxes << (part.isEmpty() ? QString() : part.rightJustified(3, QLatin1Char('0')));
    }
    return boxes;
}

std::optional<std::array<int, 4>> ParseAddressBoxes(const QStringList& boxes) {
    if (boxes.size() != 4)
        return std::nullopt;
    std::array<int, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        const QString text = boxes[i].trimmed();
        bool ok = false;
        // Base 10 is given so that leading zeros do not change the value: "010" reads as 10.
        const int value = text.toInt(&ok, 10);
        // Digits only: "+1", " 1" and "1e2" are not what the box means.
        const bool digits =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        if (!ok || !digits || value < 0 || value > 255)
            return std::nullopt;
        parts[i] = value;
    }
    return parts;
}

QString DottedAddress(const std::array<int, 4>& parts) {
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

QString BracketedAddress(const std::array<int, 4>& parts) {
    return QLatin1Char('[') + DottedAddress(parts) + QLatin1Char(']');
}

QString ChangeAddressQuestion(const std::array<int, 4>& parts) {
    return QStringLiteral("Camera IP will be set to : ") + BracketedAddress(parts) +
           QStringLiteral("Are you Sure?");
}

// Only results other than 0 and 11 are errors. Result 11 is shown as information with the steps to
// repeat the change, and -3 gives "Update IP Failed [-3]".
AddressChangeMessage AddressChangeResult(int result, const std::array<int, 4>& parts) {
    switch (result) {
    case 0:
        return {false, QStringLiteral("Update Completed ") + BracketedAddress(parts)};
    case 11:
        return {false,
                QStringLiteral("Update IP Not Saved to Flash. \n\r1) Keep Camera Powered ON.\n\r2) Close "
                               "VirkLink.\n\r3) Update PC NIC\n\r4) Restart VirkLink and REPEAT UPDATE IP "
                               "Proccess**.\n\r\n\r** IP Will Show as New IP but you MUST still update it "
                               "again!")};
    default:
        return {true, QStringLiteral("Update IP Failed [") + QString::number(result) + QStringLiteral("]")};
    }
}

} // namespace service

// Sequence file names: parsing the number out of a name and building the neighbours' names.
#include "virklink/camera/file/SequenceNames.h"

#include <QDir>
#include <QFileInfo>

namespace filecam {

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "-05" or "0007": an optional minus and digits only.
std::optional<int64_t> ParseNumberText(const QString& text, int* digits) {
    // A lone minus or empty text fails. At most 9 digits keeps the value within the int32 that
    // callers store. For example, "-05" gives -5 with 2 digits.
    const int start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= start || text.size() - start > 9)
        return std::nullopt;
    for (int i = start; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
    }
    if (digits != nullptr)
        *digits = static_cast<int>(text.size()) - start;
    return text.toLongLong();
}

} // namespace

SequenceNameKind ParseSequenceName(const QString& path, SequenceName& name) {
    const QFileInfo info(path);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? file.left(dot) : file;
    name = SequenceName{};
    name.extension = dot >= 0 ? file.mid(dot) : QString();
    if (base.count(QLatin1Char('-')) >= 2)
        return SequenceNameKind::TooManyMinuses;
    // With one minus, the number starts at it and is negative. Otherwise it starts at the first
    // pair of digits, or at a single digit at the very end. For example, "img7" starts at 3, while
    // "shot12a" starts at 4 but "12a" fails to parse, giving SingleImage.
    qsizetype start = base.indexOf(QLatin1Char('-'));
    if (start < 0) {
        for (qsizetype i = 0; i < base.size(); ++i) {
            if (IsDigit(base[i]) && (i + 1 == base.size() || IsDigit(base[i + 1]))) {
                start = i;
                break;
            }
        }
    }
    if (start < 0)
        return SequenceNameKind::SingleImage;
    int digits = 0;
    const std::optional<int64_t> number = ParseNumberText(base.mid(start), &digits);
    if (!number)
        return SequenceNameKind::SingleImage;
    // The prefix keeps the folder and the text before the number. The width counts the digits
    // including leading zeros, so that neighbouring names are padded the same way.
    name.prefix = info.path() + QLatin1Char('/') + base.left(start);
    name.number = static_cast<int32_t>(*number);
    name.width = digits;
    return SequenceNameKind::Numbered;
}

QString SequenceFileName(const SequenceName& name, int64_t number) {
    // rightJustified pads but never truncates. For example, width 4 with -7 gives "-0007", and
    // 12345 stays "12345".
    const QString digits =
        QString::number(number < 0 ? -number : number).rightJustified(name.width, QLatin1Char('0'));
    return name.prefix + (number < 0 ? QStringLiteral("-") : QString()) + digits + name.extension;
}

std::optional<int64_t> FirstNumberAbove(const SequenceName& name, int64_t last) {
    // The appended "x" lets QFileInfo split the prefix into folder and stem even when the stem is
    // empty. chopped(1) then removes it again.
    const QFileInfo prefix(name.prefix + QStringLiteral("x"));
    const QString stem = prefix.fileName().chopped(1);
    const QDir folder(prefix.path());
    std::optional<int64_t> found;
    // The wildcard only narrows the candidates, so each name is parsed again. Only names with the
    // same digit count and a number above `last` qualify, and the smallest of them wins. The
    // result is nullopt when none qualify.
    const QStringList files = folder.entryList({stem + QLatin1Char('*') + name.extension}, QDir::Files);
    for (const QString& file : files) {
        if (!file.startsWith(stem) || !file.endsWith(name.extension))
            continue;
        const QString middle = file.mid(stem.size(), file.size() - stem.size() - name.extension.size());
        int digits = 0;
        const std::optional<int64_t> number = ParseNumberText(middle, &digits);
        if (number && digits == name.width && *number > last && (!found || *number < *found))
            found = number;
    }
    return found;
}

} // namespace filecam

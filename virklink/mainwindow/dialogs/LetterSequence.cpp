/*
 * Tracks progress through a word of distinct letters by marking matched positions in counted_.
 * With the word "ABC", typing A, C, B, C completes it; the early C is ignored.
 */
#include "virklink/mainwindow/dialogs/LetterSequence.h"

TLetterSequence::TLetterSequence(const QString& word) : word_(word.toUpper()), counted_(word.size(), false) {}

bool TLetterSequence::Feed(QChar typed) {
    const qsizetype index = typed.isNull() ? -1 : word_.indexOf(typed.toUpper());
    if (index < 0) {
        Reset();
        return false;
    }
    if (index > 0 && !counted_[index - 1])
        return false;
    counted_[index] = true;
    if (index + 1 < word_.size())
        return false;
    Reset();
    return true;
}

void TLetterSequence::Reset() {
    counted_.fill(false);
}

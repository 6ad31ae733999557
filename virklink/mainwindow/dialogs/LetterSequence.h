#pragma once
// Recognises a fixed word of distinct letters typed one key at a time, without regard to case.
// A letter counts only when the letter before it in the word has counted (the first letter
// always counts); a key that is none of the word's letters clears everything counted so far;
// a letter of the word typed out of turn is ignored. Completing the word starts it over.
//
// Threading: plain value; any thread.

#include <QList>
#include <QString>

class TLetterSequence {
public:
    explicit TLetterSequence(const QString& word);

    // Feeds one typed character (a null QChar for a key that types nothing). True when this key
    // completes the word.
    bool Feed(QChar typed);
    void Reset();

private:
    QString word_;
    QList<bool> counted_;
};

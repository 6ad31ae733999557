#pragma once
// The operator messages a test sees: the message boxes shown among the top-level windows.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

// The texts of the visible operator messages.
inline QStringList OperatorMessages() {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text();
    return texts;
}

// Closes every visible operator message as its OK button would.
inline void CloseOperatorMessages() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->done(QMessageBox::Ok);
    QApplication::processEvents();
}

/*
 * Shows log lines in a scrolling list, with a lamp and a number label underneath. AddLine appends
 * a line and trims the list to a fixed length. ShowNumber flips the lamp and shows the number.
 * Lines reads the list back in display order.
 */
#include "virklink/mainwindow/dialogs/TDebugForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Old lines are dropped so a long session cannot grow the window without bound.
constexpr int kMaxLines = 5000;
} // namespace

// Every widget is parented to the dialog, so they are freed with it. The Clear button empties only
// the list; it leaves the lamp and the number alone.
TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debug"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("DebugList"));
    lamp_ = new QLabel(this);
    lamp_->setObjectName(QStringLiteral("StatusLamp"));
    lamp_->setFixedSize(16, 16);
    number_ = new QLabel(QStringLiteral("0"), this);
    number_->setObjectName(QStringLiteral("NumberLabel"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    connect(clear, &QPushButton::clicked, list_, &QListWidget::clear);

    auto* status = new QHBoxLayout;
    status->addWidget(lamp_);
    status->addWidget(number_, 1);
    status->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(status);
    resize(480, 360);
    // The lamp starts off, so its colour is set here before the first ShowNumber call.
    PaintLamp();
}

void TDebugForm::AddLine(const QString& line) {
    list_->addItem(line);
    // takeItem removes the item from the list but does not free it, so it is deleted here. For
    // example, at 5001 lines the oldest one goes and 5000 remain.
    while (list_->count() > kMaxLines)
        delete list_->takeItem(0);
    list_->scrollToBottom();
    update();
}

void TDebugForm::ShowNumber(int n) {
    // Each call flips the lamp, so two calls in a row bring it back to the colour it had before.
    lampOn_ = !lampOn_;
    PaintLamp();
    number_->setText(QString::number(n));
    update();
}

QStringList TDebugForm::Lines() const {
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i)
        lines << list_->item(i)->text();
    return lines;
}

void TDebugForm::PaintLamp() {
    // A radius of half the 16x16 fixed size makes the lamp a round dot.
    lamp_->setStyleSheet(lampOn_ ? QStringLiteral("background-color: lime; border-radius: 8px;")
                                 : QStringLiteral("background-color: darkgreen; border-radius: 8px;"));
}

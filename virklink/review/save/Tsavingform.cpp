/*
 * Builds the progress window and its abort path: the Abort button, or closing the window through
 * reject(), sets abort_ once, disables the button and emits AbortRequested. The window stays until
 * its owner hides it.
 */
#include "virklink/review/save/Tsavingform.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Tsavingform::Tsavingform(QWidget* parent, const QString& caption) : QDialog(parent) {
    setObjectName(QStringLiteral("savingform"));
    setWindowTitle(caption);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    StatusLabel = new QLabel(this);
    StatusLabel->setMinimumWidth(420);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    AbortBut = new QPushButton(QStringLiteral("Abort"), this);
    layout->addWidget(StatusLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(AbortBut, 0, Qt::AlignHCenter);
    connect(AbortBut, &QPushButton::clicked, this, [this] {
        // exchange turns any later click into a no-op.
        if (abort_.exchange(true))
            return;
        AbortBut->setEnabled(false);
        emit AbortRequested();
    });
}

void Tsavingform::SetStatus(const QString& text) {
    StatusLabel->setText(text);
}

void Tsavingform::SetProgress(int value, int maximum) {
    // The maximum is at least 1, because a 0..0 range turns QProgressBar into a busy indicator.
    ProgressBar->setRange(0, std::max(maximum, 1));
    ProgressBar->setValue(value);
}

void Tsavingform::reject() {
    // The window stays until the worker has stopped; the owner closes it then.
    if (AbortBut->isEnabled())
        AbortBut->click();
}

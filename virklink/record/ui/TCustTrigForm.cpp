/*
 * Builds the "Custom Trigger Settings" dialog around a TCustomTriggerModel. Every input, whether
 * the slider, "<", ">" or either percent spin, turns into a position that goes through MoveTo().
 * MoveTo() sets the model and then ShowModel() writes every widget back from it. The showing_ flag
 * stays true while ShowModel() runs, so the valueChanged signals raised by its own setValue calls
 * do not feed back into the model.
 */
#include "virklink/record/ui/TCustTrigForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Builds the form's output fields: read-only, right-aligned, and found by object name.
QLineEdit* Box(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

} // namespace

TCustTrigForm::TCustTrigForm(int32_t totalFrames, int32_t fps, int32_t triggerPercent, QWidget* parent)
    : QDialog(parent), model_(totalFrames, fps, triggerPercent) {
    setObjectName(QStringLiteral("CustTrigForm"));
    setWindowTitle(QStringLiteral("Custom Trigger Settings"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("<"), this);
    back->setObjectName(QStringLiteral("StepBackBut"));
    auto* forward = new QPushButton(QStringLiteral(">"), this);
    forward->setObjectName(QStringLiteral("StepForwardBut"));
    back->setMaximumWidth(28);
    forward->setMaximumWidth(28);
    trackBar_ = new QSlider(Qt::Horizontal, this);
    trackBar_->setObjectName(QStringLiteral("TrigTB"));
    // The slider's value goes straight to SetPosition(), so this range (0 to the model's frame
    // count) is the set of positions the slider can offer.
    trackBar_->setRange(0, model_.TotalFrames());
    bar->addWidget(back);
    bar->addWidget(trackBar_, 1);
    bar->addWidget(forward);
    layout->addLayout(bar);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Before Trigger"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("After Trigger"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Total Available"), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Frames"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Time (s)"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Percent"), this), 3, 0);
    beforeFrames_ = Box(this, "BeforeFrames");
    afterFrames_ = Box(this, "AfterFrames");
    totalFrames_ = Box(this, "TotalFrames");
    beforeTime_ = Box(this, "BeforeTime");
    afterTime_ = Box(this, "AfterTime");
    totalTime_ = Box(this, "TotalTime");
    grid->addWidget(beforeFrames_, 1, 1);
    grid->addWidget(afterFrames_, 1, 2);
    grid->addWidget(totalFrames_, 1, 3);
    grid->addWidget(beforeTime_, 2, 1);
    grid->addWidget(afterTime_, 2, 2);
    grid->addWidget(totalTime_, 2, 3);
    preSpin_ = new QSpinBox(this);
    preSpin_->setObjectName(QStringLiteral("PreSpinPC"));
    postSpin_ = new QSpinBox(this);
    postSpin_->setObjectName(QStringLiteral("PostSpinPC"));
    for (QSpinBox* spin : {preSpin_, postSpin_}) {
        spin->setRange(0, 100);
        spin->setSuffix(QStringLiteral(" %"));
    }
    grid->addWidget(preSpin_, 3, 1);
    grid->addWidget(postSpin_, 3, 2);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The slider's value is taken as a position. When ShowModel() itself moves the slider,
    // MoveTo() returns at once because showing_ is set.
    connect(trackBar_, &QSlider::valueChanged, this, [this](int value) { MoveTo(value); });
    // The form passes Position() - 1 and Position() + 1 as they are and does not bound them
    // itself.
    connect(back, &QPushButton::clicked, this, [this] { MoveTo(model_.Position() - 1); });
    connect(forward, &QPushButton::clicked, this, [this] { MoveTo(model_.Position() + 1); });
    // Besides the guard in MoveTo(), this check also skips the percent-to-position conversion
    // while ShowModel() is setting this spin.
    connect(preSpin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_)
            MoveTo(model_.PositionForPrePercent(value));
    });
    connect(postSpin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_)
            MoveTo(model_.PositionForPostPercent(value));
    });
    // Fills every box and spin from the model as built from the passed trigger percent, before any
    // signal has fired.
    ShowModel();
}

// Pressing ">" at position 10 calls MoveTo(11), which sets the model to 11 and redraws. Calls made
// during ShowModel() are dropped.
void TCustTrigForm::MoveTo(int32_t position) {
    if (showing_)
        return;
    model_.SetPosition(position);
    ShowModel();
}

// The flag must be set before the first setValue, because each setValue here can emit valueChanged
// at once to the lambdas connected in the constructor. Percents are written from the model's own
// PrePercent() and PostPercent(), not from what was typed, so the two spins always show the
// model's values.
void TCustTrigForm::ShowModel() {
    showing_ = true;
    trackBar_->setValue(model_.Position());
    beforeFrames_->setText(QString::number(model_.BeforeFrames()));
    afterFrames_->setText(QString::number(model_.AfterFrames()));
    totalFrames_->setText(QString::number(model_.TotalFrames()));
    beforeTime_->setText(model_.BeforeTime());
    afterTime_->setText(model_.AfterTime());
    totalTime_->setText(model_.TotalTime());
    preSpin_->setValue(model_.PrePercent());
    postSpin_->setValue(model_.PostPercent());
    showing_ = false;
}

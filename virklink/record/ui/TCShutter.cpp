/*
 * Builds the "Custom Shutter" dialog: one spin box for the exposure in microseconds, whose range
 * and starting value come from the frame period, and OK and Cancel buttons wired to accept() and
 * reject(). Microseconds() reads the spin back after the dialog closes.
 */
#include "virklink/record/ui/TCShutter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>

TCShutter::TCShutter(int32_t framePeriodUs, int32_t customUs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CShutter"));
    setWindowTitle(QStringLiteral("Custom Shutter"));
    auto* form = new QFormLayout(this);
    spin_ = new QSpinBox(this);
    spin_->setObjectName(QStringLiteral("ShutSpin"));
    // A frame period of 0 or less still gives a range of 1 to 1. Clamping the starting value keeps
    // a stored custom exposure inside that range: a custom value of 5000 with a 2000 µs period
    // shows 2000.
    spin_->setRange(1, std::max(framePeriodUs, 1));
    spin_->setSuffix(QStringLiteral(" µs"));
    spin_->setValue(std::clamp(customUs, 1, std::max(framePeriodUs, 1)));
    form->addRow(QStringLiteral("Exposure"), spin_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int32_t TCShutter::Microseconds() const {
    return spin_->value();
}

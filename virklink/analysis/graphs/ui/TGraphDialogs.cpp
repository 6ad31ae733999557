/*
 * Builds the axis dialog and the channel scaling dialog, and turns each one's OK into an Applied
 * signal. Each dialog deletes itself once closed, so a caller keeps no pointer and reacts only to
 * Applied; Cancel emits nothing. The axis dialog refuses a bad manual range and stays open, while
 * the scaling dialog never refuses and replaces an unusable factor with 1.
 */
#include "virklink/analysis/graphs/ui/TGraphDialogs.h"

#include "virklink/analysis/graphs/TABChannel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Formats an axis end for an edit box with the digit count clamped, so decimals 2 turns 0.5 into
// "0.50" and a negative count gives no decimals.
QString Fixed(double v, int decimals) {
    // Seven digits at most, as the chart's own axis settings show them.
    return QString::number(v, 'f', std::clamp(decimals, 0, 7));
}

} // namespace

TSetAxisFrm::TSetAxisFrm(const QString& label, double min, double max, bool manual, int decimals,
                         QWidget* parent)
    : QDialog(parent) {
    // The dialog frees itself after OK or Cancel, so its pointer must not be kept past the Applied
    // signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Set Axis"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Axis"), this);
    auto* form = new QFormLayout(group);
    MinEdit = new QLineEdit(Fixed(min, decimals), group);
    MaxEdit = new QLineEdit(Fixed(max, decimals), group);
    LabelEdit = new QLineEdit(label, group);
    // Both radio buttons share the group box as parent, which makes them exclusive; exactly one
    // starts checked, chosen by `manual`.
    AutoRadio = new QRadioButton(QStringLiteral("Automatic"), group);
    ManualRadio = new QRadioButton(QStringLiteral("Manual"), group);
    (manual ? ManualRadio : AutoRadio)->setChecked(true);
    form->addRow(QStringLiteral("Min"), MinEdit);
    form->addRow(QStringLiteral("Max"), MaxEdit);
    form->addRow(QStringLiteral("Label"), LabelEdit);
    form->addRow(AutoRadio);
    form->addRow(ManualRadio);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSetAxisFrm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSetAxisFrm::reject);
    layout->addWidget(buttons);
}

void TSetAxisFrm::accept() {
    const bool manual = ManualRadio->isChecked();
    bool okMin = true, okMax = true;
    const double lo = MinEdit->text().trimmed().toDouble(&okMin);
    const double hi = MaxEdit->text().trimmed().toDouble(&okMax);
    // Only a manual range is checked: both edits must parse to finite numbers and Max must exceed
    // Min, so 10 and 10 is refused. In automatic mode the edits pass unchecked, and text that does
    // not parse arrives as 0.
    if (manual && (!okMin || !okMax || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))) {
        // The warning opens without waiting, and the return comes before QDialog::accept, so the
        // dialog stays open for the operator to correct the edits.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QStringLiteral("Min and Max must be numbers with Min below Max"),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    emit Applied(LabelEdit->text(), manual, lo, hi);
    QDialog::accept();
}

TScaleGraphFrm::TScaleGraphFrm(const TABChannel& channel, QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Axis Data For ") + channel.Name);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    TimeUnitEdit = new QLineEdit(channel.TimeUnit, this);
    // Both factors start at 1 and both units at the channel's own, so OK without edits sends the
    // channel's current units with factors of 1.
    TimeFactorEdit = new QLineEdit(QStringLiteral("1"), this);
    ValueUnitEdit = new QLineEdit(channel.ValueUnit, this);
    ValueFactorEdit = new QLineEdit(QStringLiteral("1"), this);
    form->addRow(QStringLiteral("X-Axis Unit Type:"), TimeUnitEdit);
    form->addRow(QStringLiteral("X-Axis Unit Multiplication Factor:"), TimeFactorEdit);
    form->addRow(QStringLiteral("Y-Axis Unit Type:"), ValueUnitEdit);
    form->addRow(QStringLiteral("Y-Axis Unit Multiplication Factor:"), ValueFactorEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TScaleGraphFrm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TScaleGraphFrm::reject);
    layout->addWidget(buttons);
}

// Parses leniently: "1e3" gives 1000, while empty text, letters or a non-finite result give 1;
// zero and negative factors pass through.
double TScaleGraphFrm::Factor(const QString& text) {
    bool ok = false;
    const double f = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(f) ? f : 1.0;
}

void TScaleGraphFrm::accept() {
    emit Applied(TimeUnitEdit->text(), Factor(TimeFactorEdit->text()), ValueUnitEdit->text(),
                 Factor(ValueFactorEdit->text()));
    QDialog::accept();
}

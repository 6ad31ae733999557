/*
 * Asks for the real length of the two calibration clicks and turns it into a scale with its unit.
 * Each user edit of the distance is parsed and, if valid, replaces scale_ and takes the unit shown
 * in the combo. Picking a unit only changes unit_, and Reset goes back to 1.0 Pixels. OK checks
 * the text again with CheckDistanceForOk and accepts only when it passes; Scale() and Unit() then
 * hold the values from the last valid edit or Reset.
 */
#include "virklink/analysis/calibration/ui/TCalform.h"

#include "virklink/analysis/calibration/Calibration.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace calibration;

// Kept above other windows. `pixels` is the click distance that each typed distance is converted
// against.
TCalform::TCalform(double pixels, const QString& unit, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), pixels_(pixels), unit_(unit) {
    setObjectName(QStringLiteral("CalForm"));
    setWindowTitle(QStringLiteral("Calibration"));
    auto* group = new QGroupBox(QStringLiteral("Calibration Distance"), this);
    group->setObjectName(QStringLiteral("CalDistanceGroup"));
    DistanceEdit = new QLineEdit(group);
    DistanceEdit->setObjectName(QStringLiteral("DistanceEdit"));
    DistanceEdit->setToolTip(QStringLiteral("Distance Between Calibration Points"));
    DistanceEdit->setPlaceholderText(QStringLiteral("Distance Between Calibration Points"));
    UnitCombo = new QComboBox(group);
    UnitCombo->setObjectName(QStringLiteral("UnitCombo"));
    UnitCombo->addItems(CalibrationUnits());
    // A unit missing from the list shows the first item, while unit_ keeps the value passed in.
    const int index = UnitCombo->findText(unit);
    UnitCombo->setCurrentIndex(index >= 0 ? index : 0);
    auto* row = new QHBoxLayout(group);
    row->addWidget(DistanceEdit, 1);
    row->addWidget(UnitCombo);

    ResetBut = new QPushButton(QStringLiteral("&Reset"), this);
    ResetBut->setObjectName(QStringLiteral("ResetBut"));
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setObjectName(QStringLiteral("CancelBut"));
    OKBut = new QPushButton(QStringLiteral("OK"), this);
    OKBut->setObjectName(QStringLiteral("OKBut"));
    // The default button, so Enter in the edit presses OK.
    OKBut->setDefault(true);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFrameShape(QFrame::StyledPanel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResetBut);
    buttons->addStretch(1);
    buttons->addWidget(CancelBut);
    buttons->addWidget(OKBut);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(StatusLine);

    // textEdited fires only for user typing, not for setText or clear, so clearing the edit in
    // OKClick does not come back here.
    connect(DistanceEdit, &QLineEdit::textEdited, this, &TCalform::DistanceEdited);
    // activated fires only on the user's choice, not on setCurrentIndex in ResetClick.
    connect(UnitCombo, &QComboBox::activated, this, &TCalform::UnitChosen);
    connect(ResetBut, &QPushButton::clicked, this, &TCalform::ResetClick);
    // Cancel rejects without emitting accepted, so the caller gets no values.
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(OKBut, &QPushButton::clicked, this, &TCalform::OKClick);
    // The scale starts at 0 until a distance is typed.
    ShowStatus();
}

void TCalform::ShowStatus() {
    StatusLine->setText(DialogStatusText(scale_, unit_));
}

// The box is opened without waiting and deletes itself when closed, so each message is its own
// window.
void TCalform::Tell(bool error, const QString& text) {
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TCalform::DistanceEdited(const QString& text) {
    // An edit being cleared is no distance yet; "OK" asks for one.
    if (text.trimmed().isEmpty())
        return;
    // This runs on every keystroke, so a non-number is reported as soon as it is typed, for
    // example at "1a".
    const std::optional<double> distance = ParseDistance(text);
    if (!distance) {
        Tell(true, QStringLiteral("Invalid Value for Calibration Distance : Must be a number"));
        return;
    }
    const std::optional<float> scale = ScaleFromDistance(*distance, pixels_);
    // No scale leaves the previous scale_ and unit_ as they were.
    if (!scale)
        return; // 0 or negative: "OK" says why
    scale_ = *scale;
    // The unit is taken from the combo at each valid distance, so the status line shows the pair
    // that OK returns.
    unit_ = UnitCombo->currentText();
    ShowStatus();
}

void TCalform::UnitChosen(int) {
    unit_ = UnitCombo->currentText();
    ShowStatus();
}

void TCalform::ResetClick() {
    // Reset leaves the distance edit's text as it is and picks the combo's first item, whatever
    // that text is.
    scale_ = 1.0;
    unit_ = QStringLiteral("Pixels");
    UnitCombo->setCurrentIndex(0);
    ShowStatus();
}

void TCalform::OKClick() {
    // A rejected check may clear the edit and is reported as an error or as information, depending
    // on the check; the dialog stays open.
    const TDistanceCheck check = CheckDistanceForOk(DistanceEdit->text());
    if (!check.accepted) {
        if (check.clearEdit)
            DistanceEdit->clear();
        Tell(check.error, check.message);
        return;
    }
    accept();
}

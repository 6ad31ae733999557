/*
 * Builds the range window, the format window and a JPEG quality window of the bulk conversion;
 * each is a QDialog whose OK goes through accept(). The range window checks start against end
 * before closing. The format window turns the selected list row and the mono box into a format
 * code. It opens either the codec settings or the JPEG quality window and refreshes its labels
 * from the settings record when that window is accepted. The record keeps quality as 0..10000, so
 * the windows divide or multiply by 100 to show and store percent.
 */
#include "virklink/review/bulk/TBulkDialogs.h"

#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/review/bulk/BulkConversionRows.h"
#include "virklink/review/save/TCodecSettingsForm.h"
#include "virklink/settings/Globals.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// List rows are format code minus one, so AVI is row 0 and JPEG is row 2.
constexpr int kJpegRow = 2;
constexpr int kAviRow = 0;

// The buttons call accept() and reject() through the dialog, so an overridden accept() such as the
// range check runs on OK.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The "JPEG Quality" window: a track bar 0..100 showing its value followed by "%"; OK stores it
// as the codec quality (0..10000).
class TJpegQualityForm : public QDialog {
public:
    explicit TJpegQualityForm(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("JPEG Quality"));
        auto* layout = new QVBoxLayout(this);
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setObjectName(QStringLiteral("JpegQualitySlider"));
        slider_->setRange(0, 100);
        // Integer division: a stored 7550 shows as 75, and OK then stores 7500.
        slider_->setValue(VIRKRegistry().CodecQual / 100);
        auto* value = new QLabel(this);
        // Called once by hand below, so the label shows the start value before the slider first
        // moves.
        const auto show = [value](int percent) {
            value->setText(QString::number(percent) + QStringLiteral("%"));
        };
        show(slider_->value());
        connect(slider_, &QSlider::valueChanged, this, show);
        layout->addWidget(slider_);
        layout->addWidget(value);
        layout->addWidget(OkCancel(this));
    }
    void accept() override {
        // 75 percent is stored as 7500.
        VIRKRegistry().CodecQual = slider_->value() * 100;
        QDialog::accept();
    }

private:
    QSlider* slider_ = nullptr;
};

} // namespace

// ---- range window ------------------------------------------------------------------------------

TChangeSEFrame::TChangeSEFrame(const QString& name, int32_t start, int32_t end, int32_t lowest,
                               int32_t highest, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TChangeSEFrame"));
    setWindowTitle(QStringLiteral("Change Save Range for ") + name);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    StartSpin = new QSpinBox(this);
    StartSpin->setObjectName(QStringLiteral("StartSpin"));
    EndSpin = new QSpinBox(this);
    EndSpin->setObjectName(QStringLiteral("EndSpin"));
    // Both spins get the same limits; QSpinBox clamps setValue, so a start or end outside the
    // limits shows as the nearest bound.
    for (QSpinBox* spin : {StartSpin, EndSpin})
        spin->setRange(lowest, highest);
    StartSpin->setValue(start);
    EndSpin->setValue(end);
    form->addRow(QStringLiteral("Conversion Start Frame"), StartSpin);
    form->addRow(QStringLiteral("Conversion End Frame"), EndSpin);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

int32_t TChangeSEFrame::Start() const {
    return StartSpin->value();
}

int32_t TChangeSEFrame::End() const {
    return EndSpin->value();
}

void TChangeSEFrame::accept() {
    // Returning without QDialog::accept keeps the window open and emits no accepted(), so callers
    // never receive a start after the end.
    if (Start() > End()) {
        ShowOperatorMessage(this, QMessageBox::Critical, QStringLiteral("Invalid Range Start > End"));
        return;
    }
    QDialog::accept();
}

// ---- format window ------------------------------------------------------------------------------

TBulkFrmtFrm::TBulkFrmtFrm(int formatCode, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TBulkFrmtFrm"));
    setWindowTitle(QStringLiteral("Select Save Format.."));
    auto* layout = new QVBoxLayout(this);
    FormatList = new QListWidget(this);
    FormatList->setObjectName(QStringLiteral("FormatList"));
    // Only codes 1 to 5 are list entries; code 9 is shown as the AVI row with the mono box ticked.
    for (int code = 1; code <= 5; ++code)
        FormatList->addItem(bulk::FormatText(code));
    layout->addWidget(FormatList);
    MonoAviCheck = new QCheckBox(QStringLiteral("8 Bit {mono} Uncompressed AVI"), this);
    MonoAviCheck->setObjectName(QStringLiteral("MonoAviCheck"));
    layout->addWidget(MonoAviCheck);

    CompressionGroup = new QGroupBox(QStringLiteral("Compression Settings"), this);
    CompressionGroup->setObjectName(QStringLiteral("CompressionGroup"));
    auto* compression = new QFormLayout(CompressionGroup);
    CodecLabel = new QLabel(CompressionGroup);
    QualityLabel = new QLabel(CompressionGroup);
    SettingsBut = new QPushButton(QStringLiteral("Settings"), CompressionGroup);
    SettingsBut->setObjectName(QStringLiteral("SettingsBut"));
    compression->addRow(QStringLiteral("AVI Codec :"), CodecLabel);
    compression->addRow(QStringLiteral("Compress Quality :"), QualityLabel);
    compression->addRow(SettingsBut);
    layout->addWidget(CompressionGroup);
    layout->addWidget(OkCancel(this));

    const bool grey = formatCode == bulk::kFormatAviGrey;
    // Code 9 selects the AVI row; other codes are clamped, so 0 gives row 0 and 7 gives row 4
    // (clamp to 5, minus 1).
    FormatList->setCurrentRow(grey ? kAviRow : std::clamp(formatCode, 1, 5) - 1);
    MonoAviCheck->setChecked(grey);
    // The labels and visibility are set by hand before the signals are connected, so the
    // setCurrentRow and setChecked above trigger nothing.
    ShowCodecSettings();
    ShowChoice();
    connect(FormatList, &QListWidget::currentRowChanged, this, &TBulkFrmtFrm::ShowChoice);
    connect(MonoAviCheck, &QCheckBox::toggled, this, &TBulkFrmtFrm::ShowChoice);
    connect(SettingsBut, &QPushButton::clicked, this, &TBulkFrmtFrm::SettingsClick);
}

int TBulkFrmtFrm::FormatCode() const {
    const int row = FormatList->currentRow();
    if (row == kAviRow && MonoAviCheck->isChecked())
        return bulk::kFormatAviGrey;
    return row + 1;
}

void TBulkFrmtFrm::ShowChoice() {
    const int row = FormatList->currentRow();
    const bool avi = row == kAviRow;
    MonoAviCheck->setVisible(avi);
    // TIFF, BMP and multi-page TIFF hide the group, as does AVI with the mono box ticked.
    CompressionGroup->setVisible((avi && !MonoAviCheck->isChecked()) || row == kJpegRow);
    // "AVI Codec :" is the AVI's own; JPEG has the quality only.
    static_cast<QFormLayout*>(CompressionGroup->layout())->setRowVisible(0, avi);
}

void TBulkFrmtFrm::ShowCodecSettings() {
    const TVIRKRegistry& registry = VIRKRegistry();
    // Without a stored codec name, the name is derived from the stored FourCC.
    CodecLabel->setText(registry.CodecName.isEmpty() ? CodecDisplayName(CodecFourCCText(registry.CodecFCC))
                                                     : registry.CodecName);
    // Quality is shown in percent: 7500 shows as "75".
    QualityLabel->setText(QString::number(registry.CodecQual / 100));
}

void TBulkFrmtFrm::SettingsClick() {
    QDialog* settings = nullptr;
    // The button sits in the group, which is visible only for AVI or JPEG, so any row other than
    // AVI here is JPEG.
    if (FormatList->currentRow() == kAviRow)
        settings = new TCodecSettingsForm(VIRKRegistry(), this);
    else
        settings = new TJpegQualityForm(this);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the labels are refreshed only when the settings are accepted, and
    // WA_DeleteOnClose frees the window after either button.
    connect(settings, &QDialog::accepted, this, &TBulkFrmtFrm::ShowCodecSettings);
    settings->open();
}

/*
 * Converts the stored codec FourCC between its packed integer and its text, and builds the codec
 * dialog. The list holds the uncompressed entry followed by each encoder AvailableAviEncoders
 * reports. Each entry keeps its FourCC and whether quality applies as item data, and selecting an
 * entry enables or disables the slider. The slider shows the stored quality in hundredths, and
 * accept writes the chosen FourCC, quality and display name back to the registry.
 */
#include "virklink/review/save/TCodecSettingsForm.h"

#include "virklink/review/export/AviFrameEncoder.h"
#include "virklink/settings/TVIRKRegistry.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const QString kUncompressedName = QStringLiteral("Full Frames (Uncompressed)");

} // namespace

// Byte i of the value is character i, low byte first: 0x44434241 gives "ABCD". Zero stands for the
// uncompressed choice.
std::string CodecFourCCText(int32_t packed) {
    if (packed == 0)
        return review::kUncompressedFourCC;
    std::string text(4, ' ');
    const auto bits = static_cast<uint32_t>(packed);
    for (int i = 0; i < 4; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
    return text;
}

// Short strings are padded with spaces and characters past the fourth are ignored, so "ABC"
// becomes 0x20434241. Zero is never produced here.
int32_t CodecFourCCValue(const std::string& fourCC) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t{static_cast<uint8_t>(i < fourCC.size() ? fourCC[i] : ' ')} << (8 * i);
    return static_cast<int32_t>(bits);
}

// A FourCC not found in the encoder list is shown as its four characters.
QString CodecDisplayName(const std::string& fourCC) {
    if (fourCC == review::kUncompressedFourCC)
        return kUncompressedName;
    for (const review::AviEncoderInfo& encoder : review::AvailableAviEncoders())
        if (encoder.fourCC == fourCC)
            return QString::fromStdString(encoder.name).left(16);
    return QString::fromStdString(fourCC);
}

TCodecSettingsForm::TCodecSettingsForm(TVIRKRegistry& registry, QWidget* parent)
    : QDialog(parent), registry_(registry) {
    setObjectName(QStringLiteral("CodecSettingsForm"));
    setWindowTitle(QStringLiteral("Video Compression"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    CodecList = new QListWidget(this);
    QualitySlider = new QSlider(Qt::Horizontal, this);
    QualitySlider->setRange(0, 100);
    QualityLabel = new QLabel(this);
    layout->addWidget(new QLabel(QStringLiteral("Compressor:"), this));
    layout->addWidget(CodecList);
    layout->addWidget(QualityLabel);
    layout->addWidget(QualitySlider);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const std::string current = CodecFourCCText(registry_.CodecFCC);
    auto add = [this, &current](const QString& name, const std::string& fourCC, bool qualityMatters) {
        auto* entry = new QListWidgetItem(name, CodecList);
        entry->setData(Qt::UserRole, QString::fromStdString(fourCC));
        entry->setData(Qt::UserRole + 1, qualityMatters);
        if (fourCC == current)
            CodecList->setCurrentItem(entry);
    };
    add(kUncompressedName, review::kUncompressedFourCC, false);
    for (const review::AviEncoderInfo& encoder : review::AvailableAviEncoders())
        add(QString::fromStdString(encoder.name), encoder.fourCC, encoder.minQuality != encoder.maxQuality);
    // When the stored codec matches no entry, the uncompressed entry is selected, so currentItem
    // is non-null below.
    if (CodecList->currentItem() == nullptr)
        CodecList->setCurrentRow(0);

    auto showQuality = [this] {
        QualityLabel->setText(QStringLiteral("Compression Quality: ") +
                              QString::number(QualitySlider->value()));
    };
    connect(QualitySlider, &QSlider::valueChanged, this, showQuality);
    connect(CodecList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        QualitySlider->setEnabled(item != nullptr && item->data(Qt::UserRole + 1).toBool());
    });
    // The registry holds 0..10000 and the slider 0..100. A stored 7500 shows as 75 and accept
    // writes 75 x 100 back, so 7550 would return as 7500.
    QualitySlider->setValue(std::clamp(registry_.CodecQual / 100, 0, 100));
    QualitySlider->setEnabled(CodecList->currentItem()->data(Qt::UserRole + 1).toBool());
    // setValue emits no signal when the value is unchanged, for example 0, so the label is set
    // here as well.
    showQuality();
}

void TCodecSettingsForm::accept() {
    const QListWidgetItem* item = CodecList->currentItem();
    // Without a selection the registry is left unchanged, but the dialog still closes.
    if (item != nullptr) {
        const std::string fourCC = item->data(Qt::UserRole).toString().toStdString();
        // The uncompressed entry is stored as 0, not as its packed characters, to match
        // CodecFourCCText.
        registry_.CodecFCC = fourCC == review::kUncompressedFourCC ? 0 : CodecFourCCValue(fourCC);
        registry_.CodecQual = QualitySlider->value() * 100;
        registry_.CodecName = CodecDisplayName(fourCC);
    }
    QDialog::accept();
}

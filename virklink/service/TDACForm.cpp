/*
 * Shows one row per DAC (caption, track bar, spin and voltage label) and keeps three copies of
 * each value in step: the bar, the spin and the four-character entry in the camera's settings
 * record. Every change funnels through SliderMoved, which rewrites the record entry and calls
 * SetDac on the camera. The spin only moves the bar, and presets and Restore go through ApplyDac.
 * The values read from the record at opening are kept in copy_ for Restore. The note turns red
 * once anything has been sent and lime again when restored.
 */
#include "virklink/service/TDACForm.h"

#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/settings/LogHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// DAC i has its entry at byte kDacTextOffset + kDacTextChars * i of the settings record, so DAC 2
// occupies bytes 38 to 41.
constexpr std::size_t kDacTextOffset = 30;
constexpr std::size_t kDacTextChars = 4;
constexpr double kFullScaleVolts = 3.3;

const char* const kDacLabels[TDACForm::kDacCount] = {
    "Vref 1 : 0",    "Vref 2 : 1", "Vref 3 : 2",   "Vref 1/4 : 3", "VLN1 : 4",
    "VLN2 : 5",      "VPL : 6",    "Vclamp3 : 7",  "DVDD : 8",     "PIX_VDD : 9",
    "Vamp_ref : 10", "VCAS : 11",  "VPG Low : 12", "CTX_HIGH : 13"};

// Pairs a caption with all fourteen values; the caption is both the button text and the key that
// Preset looks up.
struct NamedPreset {
    const char* caption;
    TDACForm::TDacValues values;
};
const NamedPreset kPresets[] = {
    {"TQ Default", {377, 134, 190, 79, 348, 267, 691, 369, 0, 803, 710, 672, 999, 258}},
    {"ORV Default", {350, 124, 0, 558, 310, 310, 558, 248, 0, 620, 620, 543, 0, 217}},
    {"512 Colour", {336, 112, 144, 561, 323, 273, 341, 424, 31, 750, 704, 659, 1023, 265}},
    {"512 Mono", {350, 112, 144, 561, 310, 300, 410, 424, 42, 735, 705, 637, 1023, 265}},
    {"Mega Colour", {341, 477, 788, 0, 310, 310, 434, 3, 0, 735, 705, 637, 1023, 265}},
    {"Mega Mono", {341, 477, 788, 0, 310, 310, 434, 3, 0, 735, 705, 637, 1023, 265}},
};

} // namespace

// Linear search with an exact, case-sensitive caption match; the first entry with that caption
// wins.
std::optional<TDACForm::TDacValues> TDACForm::Preset(const QString& caption) {
    for (const NamedPreset& preset : kPresets)
        if (caption == QLatin1String(preset.caption))
            return preset.values;
    return std::nullopt;
}

// Scales linearly, so 0 reads 0 volts and kMaxDac reads full scale: 512 gives 512 / 1023 * 3.3 =
// 1.6516, shown as "1.652V  512".
QString TDACForm::VoltageText(int32_t value) {
    return QString::number(double(value) / kMaxDac * kFullScaleVolts, 'f', 3) + QStringLiteral("V  ") +
           QString::number(value);
}

TDACForm::TDACForm(TVIRKCamera& camera, QWidget* parent) : QDialog(parent), camera_(&camera) {
    setObjectName(QStringLiteral("DACForm"));
    setWindowTitle(QStringLiteral("DAC Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int i = 0; i < kDacCount; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("DacBar%1").arg(i));
        slider->setRange(0, kMaxDac);
        // A page step of 1 means a click on the track moves the bar by a single count, and each
        // move is sent to the camera through SliderMoved.
        slider->setPageStep(1);
        slider->setTickInterval(32);
        slider->setTickPosition(QSlider::TicksBelow);
        auto* spin = new QSpinBox(this);
        spin->setRange(0, kMaxDac);
        auto* value = new QLabel(this);
        value->setObjectName(QStringLiteral("DacValue%1").arg(i));
        value->setMinimumWidth(110);
        grid->addWidget(new QLabel(QLatin1String(kDacLabels[i]), this), i, 0);
        grid->addWidget(slider, i, 1);
        grid->addWidget(spin, i, 2);
        grid->addWidget(value, i, 3);
        sliders_[static_cast<std::size_t>(i)] = slider;
        spins_[static_cast<std::size_t>(i)] = spin;
        values_[static_cast<std::size_t>(i)] = value;
        // The bar's change is the only path to the camera. The spin below feeds the bar, and
        // SliderMoved sets the spin back with its signals blocked so the two do not echo each
        // other.
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) { SliderMoved(i, v); });
        // The up-down control moves the track bar.
        connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    }
    layout->addLayout(grid);
    note_ = new QLabel(
        QStringLiteral("NOTE : If you modify the DAC values you MUST recalibrate the Black Frame data"),
        this);
    note_->setObjectName(QStringLiteral("NoteLabel"));
    layout->addWidget(note_);

    auto* presets = new QHBoxLayout;
    for (const NamedPreset& preset : kPresets) {
        auto* button = new QPushButton(QLatin1String(preset.caption), this);
        const TDacValues values = preset.values;
        connect(button, &QPushButton::clicked, this, [this, values] { ApplyPreset(values); });
        presets->addWidget(button);
    }
    layout->addLayout(presets);
    auto* actions = new QHBoxLayout;
    auto* restore = new QPushButton(QStringLiteral("&Restore"), this);
    black_ = new QPushButton(QStringLiteral("DISABLE Black Frame"), this);
    black_->setObjectName(QStringLiteral("BlackFrameBut"));
    black_->setCheckable(true);
    auto* finished = new QPushButton(QStringLiteral("Finished"), this);
    finished->setObjectName(QStringLiteral("FinishedBut"));
    actions->addWidget(restore);
    actions->addWidget(black_);
    actions->addStretch(1);
    actions->addWidget(finished);
    layout->addLayout(actions);
    connect(restore, &QPushButton::clicked, this, &TDACForm::RestoreClick);
    connect(finished, &QPushButton::clicked, this, &TDACForm::FinishedClick);
    // Down means black subtraction is off, and the caption names what the next press does. The
    // change lasts only until Finished, which puts back the state the window opened with.
    connect(black_, &QPushButton::toggled, this, [this](bool down) {
        black_->setText(down ? QStringLiteral("ENABLE Black Frame") : QStringLiteral("DISABLE Black Frame"));
        if (camera_ != nullptr)
            camera_->Display.SubtractBlack = !down;
    });

    // What the window opened with, shown without sending anything.
    copy_ = RecordValues();
    // Kept so Finished can restore the black-frame flag however the toggle was left.
    blackWasOn_ = camera_->Display.SubtractBlack;
    for (int i = 0; i < kDacCount; ++i) {
        // Blocking both controls' signals fills the rows without calling SliderMoved, so opening
        // the window sends nothing to the camera and leaves the note lime.
        const QSignalBlocker quietSlider(sliders_[static_cast<std::size_t>(i)]);
        const QSignalBlocker quietSpin(spins_[static_cast<std::size_t>(i)]);
        sliders_[static_cast<std::size_t>(i)]->setValue(copy_[static_cast<std::size_t>(i)]);
        spins_[static_cast<std::size_t>(i)]->setValue(copy_[static_cast<std::size_t>(i)]);
        values_[static_cast<std::size_t>(i)]->setText(VoltageText(copy_[static_cast<std::size_t>(i)]));
    }
    SetNoteColour(false);
}

TDACForm::TDacValues TDACForm::RecordValues() const {
    TDacValues values{};
    if (camera_ == nullptr)
        return values;
    for (int i = 0; i < kDacCount; ++i) {
        const auto* text = reinterpret_cast<const char*>(camera_->Identity.SettingsRecord.data()) +
                           kDacTextOffset + kDacTextChars * static_cast<std::size_t>(i);
        bool ok = false;
        // Trimming lets " 79 " and "0079" both give 79. An empty or non-numeric field fails toInt,
        // which ok reports. A numeric value out of range is clamped below, so 1500 becomes 1023
        // and -5 becomes 0.
        const int32_t value = QString::fromLatin1(text, kDacTextChars).trimmed().toInt(&ok);
        // A record with a damaged entry shows 0 rather than a value the camera cannot take.
        values[static_cast<std::size_t>(i)] = ok ? std::clamp(value, 0, kMaxDac) : 0;
    }
    return values;
}

void TDACForm::SetNoteColour(bool changed) {
    note_->setStyleSheet(changed ? QStringLiteral("color: red") : QStringLiteral("color: lime"));
    // The "changed" property lets other code read the state without parsing the style sheet.
    note_->setProperty("changed", changed);
}

bool TDACForm::ApplyDac(int index, int32_t value) {
    // The checks come before any widget is touched, so a refused value leaves the bar, the record
    // and the camera as they were.
    if (index < 0 || index >= kDacCount || value < 0 || value > kMaxDac) {
        const QString text =
            QStringLiteral("Invalid DAC setting: DAC %1 must be set between 0 and %2, not %3")
                .arg(index)
                .arg(kMaxDac)
                .arg(value);
        Log(text);
        ShowOperatorMessage(this, QMessageBox::Critical, text);
        emit Told(text);
        return false;
    }
    QSlider* slider = sliders_[static_cast<std::size_t>(index)];
    if (slider->value() == value)
        SliderMoved(index, value); // sent even when the bar does not move
    else
        slider->setValue(value);
    return true;
}

void TDACForm::SliderMoved(int index, int value) {
    values_[static_cast<std::size_t>(index)]->setText(VoltageText(value));
    {
        const QSignalBlocker quiet(spins_[static_cast<std::size_t>(index)]);
        spins_[static_cast<std::size_t>(index)]->setValue(value);
    }
    if (camera_ != nullptr) {
        // Pads on the left with zeros to the four-character field, so 79 becomes "0079". Values
        // are at most kMaxDac here, which keeps the text within four characters.
        const QByteArray text = QByteArray::number(value).rightJustified(kDacTextChars, '0');
        std::copy(text.begin(), text.end(),
                  camera_->Identity.SettingsRecord.begin() + kDacTextOffset +
                      kDacTextChars * static_cast<std::size_t>(index));
        // The record entry is rewritten before SetDac, so a later write of the whole record
        // carries the same value just sent.
        camera_->SetDac(index, value);
    }
    SetNoteColour(true);
}

void TDACForm::ApplyPreset(const TDacValues& values) {
    for (int i = 0; i < kDacCount; ++i)
        ApplyDac(i, values[static_cast<std::size_t>(i)]);
    SetNoteColour(true);
}

// Each saved value goes through ApplyDac and so is sent again even if unchanged. The note is then
// set back to lime, since SliderMoved turned it red for every row.
void TDACForm::RestoreClick() {
    for (int i = 0; i < kDacCount; ++i)
        ApplyDac(i, copy_[static_cast<std::size_t>(i)]);
    SetNoteColour(false);
}

void TDACForm::FinishedClick() {
    if (camera_ != nullptr) {
        // The black-frame toggle only acts while the window is open: the opening state is put back
        // before the record is written.
        camera_->Display.SubtractBlack = blackWasOn_;
        camera_->WriteSettings();
        camera_->RestoreSettings();
        camera_->ReadSettings();
    }
    close();
}

void TDACForm::CameraGone() {
    // With the camera cleared, SliderMoved and FinishedClick skip every camera call, so signals
    // still arriving while the window closes reach no camera.
    camera_ = nullptr;
    close();
}

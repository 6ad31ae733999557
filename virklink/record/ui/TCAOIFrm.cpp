/*
 * Fits a custom area of interest to each camera kind. Free functions snap a changed width or
 * height to the kind's grid and, for VIRK kinds, keep width × height a whole number of kilobytes.
 * TCAOIFrm is the dialog that applies them: typing marks a side as edited unless Show set
 * fitting_, and leaving a box or accepting runs the matching fit and writes both sides back
 * through Show. The upscaling buttons share one non-exclusive group kept to at most one checked,
 * and a CC format button also replaces the size unless SetSizeFixed froze it.
 */
#include "virklink/record/ui/TCAOIFrm.h"

#include "virklink/record/RecordConversions.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// VIRK heights snap to kStep; widths snap to 16 on Virk1280 and to kStep on Virk.
constexpr int32_t kStep = 8;
constexpr int32_t kMinWidth = 16;
// A size box takes any number; leaving it fits the number.
constexpr int32_t kLargestEntry = 65535;

bool IsVirk(TAoiCameraKind kind) {
    return kind == TAoiCameraKind::Virk || kind == TAoiCameraKind::Virk1280;
}

// The 64-bit product cannot overflow for any pair of int32 sides; 640×480 = 307200 = 300×1024
// passes.
bool WholeKilobytes(int64_t width, int64_t height) {
    return (width * height) % 1024 == 0;
}

// Raises `value` in `step`s until value x other is a multiple of 1024, staying at or below
// `limit`; when no value up to the limit fits, the nearest smaller one that does (down to
// `step`). No fit at all keeps `value` as it is (the camera refuses such a size).
int32_t FitToKilobytes(int32_t value, int32_t other, int32_t step, int32_t limit) {
    // Upward pass first. With value 104, other 64: 104×64 = 6656 is 6.5 KiB, while 112×64 = 7168 =
    // 7×1024, so the result is 112.
    for (int32_t v = value; v <= limit; v += step)
        if (WholeKilobytes(v, other))
            return v;
    // The downward pass starts one step below the smaller of value and limit and stops at step.
    for (int32_t v = std::min(value, limit) - step; v >= step; v -= step)
        if (WholeKilobytes(v, other))
            return v;
    return value;
}

// For a non-negative value this drops the remainder: 1283 with step 16 gives 1280.
int32_t RoundedDown(int32_t value, int32_t step) {
    return value - value % step;
}

} // namespace

// Non-VIRK kinds pass through unchanged. With Virk, maxWidth 1000, maxHeight 1024 and size
// 1010×600, the width rounds to 1008 and is clamped to 1000. The height then climbs from 600 in 8s
// to 640, since 640×1000 = 625×1024.
TAoiSize AoiAfterWidth(TAoiCameraKind kind, TAoiSize size, int32_t maxWidth, int32_t maxHeight) {
    if (!IsVirk(kind))
        return size;
    const int32_t step = kind == TAoiCameraKind::Virk1280 ? 16 : kStep;
    // The largest width of the step that the sensor has.
    const int32_t widest = std::max(RoundedDown(maxWidth, step), kMinWidth);
    size.width = std::clamp(RoundedDown(size.width, step), kMinWidth, widest);
    // The height always steps by kStep, whatever the kind, with the sensor height rounded to kStep
    // as its ceiling.
    size.height =
        FitToKilobytes(size.height, size.width, kStep, std::max(RoundedDown(maxHeight, kStep), kStep));
    return size;
}

TAoiSize AoiAfterHeight(TAoiCameraKind kind, TAoiSize size, int32_t maxWidth, int32_t maxHeight) {
    // Optronis sizes stay as given; other non-VIRK kinds are only capped at maxHeight.
    if (kind == TAoiCameraKind::Optronis)
        return size;
    if (IsVirk(kind)) {
        // The nearest multiple of 8, halves up; at least one step.
        size.height = std::max((size.height + kStep / 2) / kStep * kStep, kStep);
        size.height = std::min(size.height, std::max(RoundedDown(maxHeight, kStep), kStep));
        const int32_t step = kind == TAoiCameraKind::Virk1280 ? 16 : kStep;
        // The width is then refitted against the new height, using the kind's own width step.
        size.width =
            FitToKilobytes(size.width, size.height, step, std::max(RoundedDown(maxWidth, step), step));
        return size;
    }
    size.height = std::min(size.height, maxHeight);
    return size;
}

bool UpscaleFormatEnabled(const TUpscaleFormat& format, int32_t maxWidth) {
    return maxWidth <= format.widestSensor;
}

// The format's aspect is fitted into the sensor, full width first and then full height if too
// tall. A 1920×1080 format gives 1280×720 on a 1280×1024 sensor; on 1280×600 the 720 exceeds 600,
// so the result is 1067×600.
TAoiSize UpscaleFormatAoi(const TUpscaleFormat& format, int32_t maxWidth, int32_t maxHeight) {
    TAoiSize size{maxWidth,
                  static_cast<int32_t>(std::lround(double(maxWidth) / format.width * format.height))};
    if (size.height > maxHeight) {
        size.height = maxHeight;
        size.width = static_cast<int32_t>(std::lround(double(maxHeight) / format.height * format.width));
    }
    return size;
}

TCAOIFrm::TCAOIFrm(TAoiCameraKind kind, int32_t maxWidth, int32_t maxHeight, int32_t width, int32_t height,
                   int32_t upscaleCode, QWidget* parent)
    : QDialog(parent), kind_(kind), maxWidth_(maxWidth), maxHeight_(maxHeight) {
    setObjectName(QStringLiteral("CAOIFrm"));
    setWindowTitle(QStringLiteral("Custom AOI"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Entry accepts 1..kLargestEntry whatever the sensor, since fitting happens on leaving the
    // box; only VIRK kinds get the grid step for the arrows.
    const auto sizeSpin = [this](const char* name, int32_t value, int32_t step) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, kLargestEntry);
        spin->setSingleStep(IsVirk(kind_) ? step : 1);
        spin->setValue(std::clamp(value, 1, kLargestEntry));
        return spin;
    };
    width_ = sizeSpin("WidthSpin", width, kind == TAoiCameraKind::Virk1280 ? 16 : kStep);
    height_ = sizeSpin("HeightSpin", height, kStep);
    form->addRow(QStringLiteral("Width"), width_);
    form->addRow(QStringLiteral("Height"), height_);
    layout->addLayout(form);

    upscale_ = new QButtonGroup(this);
    // The group is non-exclusive so a pressed button can be released to leave none; the
    // buttonToggled handler below keeps the one-at-a-time rule.
    upscale_->setExclusive(false);
    const auto addButton = [&](QGroupBox* box, QGridLayout* grid, int index, int32_t code,
                               const QString& text) {
        auto* press = new QPushButton(text, box);
        press->setObjectName(QStringLiteral("Upscale%1").arg(code));
        press->setCheckable(true);
        press->setChecked(code == upscaleCode);
        // The button id is the upscale code, which is what UpscaleButton and UpscaleCode look up,
        // and upscaleCode picks the initially pressed one.
        upscale_->addButton(press, code);
        // Four buttons per row: index 5 lands in row 1, column 1.
        grid->addWidget(press, index / 4, index % 4);
        return press;
    };
    // The output formats, for the GigE cameras.
    ccUpscaling_ = new QGroupBox(QStringLiteral("CC Upscaling"), this);
    ccUpscaling_->setObjectName(QStringLiteral("CCUpscaling"));
    auto* ccGrid = new QGridLayout(ccUpscaling_);
    int index = 0;
    for (const TUpscaleFormat& format : kUpscaleFormats) {
        QPushButton* press =
            addButton(ccUpscaling_, ccGrid, index++, format.code, QString::fromLatin1(format.text));
        // A format is disabled when the sensor is wider than its widestSensor.
        press->setEnabled(UpscaleFormatEnabled(format, maxWidth_));
        connect(press, &QPushButton::clicked, this, [this, format](bool on) {
            if (on && !sizeFixed_)
                Show(UpscaleFormatAoi(format, maxWidth_, maxHeight_));
        });
    }
    ccUpscaling_->setVisible(kind == TAoiCameraKind::Genie || kind == TAoiCameraKind::Optronis);
    layout->addWidget(ccUpscaling_);
    // The scale factors, for every camera.
    auto* scales = new QGroupBox(QStringLiteral("Upscaling"), this);
    scales->setObjectName(QStringLiteral("Upscaling"));
    auto* scaleGrid = new QGridLayout(scales);
    index = 0;
    // Only codes above 10 appear in this group.
    for (const TUpscaleButton& button : kUpscaleButtons)
        if (button.code > 10)
            addButton(scales, scaleGrid, index++, button.code, QString::fromUtf8(button.text));
    layout->addWidget(scales);
    // At most one upscaling at a time; pressing the pressed one again leaves none.
    connect(upscale_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* pressed, bool on) {
        if (!on)
            return;
        for (QAbstractButton* other : upscale_->buttons())
            if (other != pressed)
                other->setChecked(false);
    });

    // Edited flags are set only by operator changes, because Show raises fitting_ around its own
    // writes.
    connect(width_, &QSpinBox::valueChanged, this, [this] {
        if (!fitting_)
            widthEdited_ = true;
    });
    connect(height_, &QSpinBox::valueChanged, this, [this] {
        if (!fitting_)
            heightEdited_ = true;
    });
    connect(width_, &QSpinBox::editingFinished, this, &TCAOIFrm::WidthLeft);
    connect(height_, &QSpinBox::editingFinished, this, &TCAOIFrm::HeightLeft);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("DefaultBut"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TCAOIFrm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Default ends the dialog with kDefaultResult rather than Accepted or Rejected, so the caller
    // can tell the three outcomes apart.
    connect(defaults, &QPushButton::clicked, this, [this] { done(kDefaultResult); });
    layout->addWidget(buttons);
}

// Values are clamped into the spin range, so a fit above kLargestEntry shows as kLargestEntry.
void TCAOIFrm::Show(TAoiSize size) {
    fitting_ = true;
    width_->setValue(std::clamp(size.width, 1, kLargestEntry));
    height_->setValue(std::clamp(size.height, 1, kLargestEntry));
    fitting_ = false;
}

void TCAOIFrm::SetSizeFixed(bool fixed) {
    sizeFixed_ = fixed;
    // The size at the moment of fixing is kept, and AoiWidth and AoiHeight return it while the
    // size is fixed.
    fixedSize_ = {width_->value(), height_->value()};
    width_->setReadOnly(fixed);
    height_->setReadOnly(fixed);
    width_->setEnabled(!fixed);
    height_->setEnabled(!fixed);
}

void TCAOIFrm::WidthLeft() {
    widthEdited_ = false;
    // The flag is cleared before fitting so accept does not repeat this fit; Show's writes then
    // leave both flags untouched.
    Show(AoiAfterWidth(kind_, {width_->value(), height_->value()}, maxWidth_, maxHeight_));
}

void TCAOIFrm::HeightLeft() {
    heightEdited_ = false;
    Show(AoiAfterHeight(kind_, {width_->value(), height_->value()}, maxWidth_, maxHeight_));
}

void TCAOIFrm::accept() {
    // Pending fits run width first, then height, so the height fit sees the final width before the
    // dialog closes.
    if (widthEdited_)
        WidthLeft();
    if (heightEdited_)
        HeightLeft();
    QDialog::accept();
}

QPushButton* TCAOIFrm::UpscaleButton(int32_t code) const {
    // Returns nullptr when no button carries that code.
    return qobject_cast<QPushButton*>(upscale_->button(code));
}

int32_t TCAOIFrm::AoiWidth() const {
    return sizeFixed_ ? fixedSize_.width : width_->value();
}

int32_t TCAOIFrm::AoiHeight() const {
    return sizeFixed_ ? fixedSize_.height : height_->value();
}

int32_t TCAOIFrm::UpscaleCode() const {
    QAbstractButton* pressed = nullptr;
    // Scans every button, so the last checked one in group order wins; with none checked the
    // result is 0.
    for (QAbstractButton* button : upscale_->buttons())
        if (button->isChecked())
            pressed = button;
    return pressed != nullptr ? upscale_->id(pressed) : 0;
}

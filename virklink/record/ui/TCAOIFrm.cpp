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

namespace {

QSpinBox* SizeSpin(QWidget* parent, const char* name, int32_t maximum, int32_t value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    const int32_t top = std::max(maximum - maximum % TCAOIFrm::kStep, TCAOIFrm::kStep);
    spin->setRange(TCAOIFrm::kStep, top);
    spin->setSingleStep(TCAOIFrm::kStep);
    spin->setValue(std::clamp(value, TCAOIFrm::kStep, top));
    return spin;
}

} // namespace

TCAOIFrm::TCAOIFrm(int32_t maxWidth, int32_t maxHeight, int32_t width, int32_t height, int32_t upscaleCode,
                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CAOIFrm"));
    setWindowTitle(QStringLiteral("Custom AOI"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    width_ = SizeSpin(this, "WidthSpin", maxWidth, width);
    height_ = SizeSpin(this, "HeightSpin", maxHeight, height);
    form->addRow(QStringLiteral("Width"), width_);
    form->addRow(QStringLiteral("Height"), height_);
    layout->addLayout(form);

    auto* box = new QGroupBox(QStringLiteral("Upscaling"), this);
    auto* grid = new QGridLayout(box);
    upscale_ = new QButtonGroup(this);
    upscale_->setExclusive(false);
    int index = 0;
    for (const TUpscaleButton& button : kUpscaleButtons) {
        auto* press = new QPushButton(QString::fromUtf8(button.text), box);
        press->setCheckable(true);
        press->setChecked(button.code == upscaleCode);
        upscale_->addButton(press, button.code);
        grid->addWidget(press, index / 4, index % 4);
        ++index;
    }
    // At most one upscaling at a time; pressing the pressed one again leaves none.
    connect(upscale_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* pressed, bool on) {
        if (!on)
            return;
        for (QAbstractButton* other : upscale_->buttons())
            if (other != pressed)
                other->setChecked(false);
    });
    layout->addWidget(box);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("DefaultBut"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] { done(kDefaultResult); });
    layout->addWidget(buttons);
}

int32_t TCAOIFrm::AoiWidth() const {
    return width_->value();
}

int32_t TCAOIFrm::AoiHeight() const {
    return height_->value();
}

int32_t TCAOIFrm::UpscaleCode() const {
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* button : upscale_->buttons())
        if (button->isChecked())
            pressed = button;
    return pressed != nullptr ? upscale_->id(pressed) : 0;
}

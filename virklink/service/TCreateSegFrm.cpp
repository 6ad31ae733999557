/*
 * Builds the segment-count question in one of two forms, chosen by the kind. A VIRK camera gets a
 * spin bounded by the layout limits. An Optronis camera gets radio buttons whose group ids are the
 * counts themselves. SegmentCount reads whichever of the two was built, so it can be called once
 * the dialog is accepted.
 */
#include "virklink/service/TCreateSegFrm.h"

#include "virklink/camera/virk/SegmentLayout.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TCreateSegFrm::TCreateSegFrm(TKind kind, int32_t present, QWidget* parent) : QDialog(parent), kind_(kind) {
    setObjectName(QStringLiteral("CreateSegFrm"));
    setWindowTitle(QStringLiteral("Create Memory Segments"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("How Many Segments? :"), this));
    if (kind_ == TKind::Virk) {
        count_ = new QSpinBox(this);
        count_->setObjectName(QStringLiteral("SegCountSpin"));
        count_->setRange(kMinLayoutSegments, kMaxLayoutSegments);
        // A present count outside the layout range starts at the nearest end of it rather than
        // being refused by the spin.
        count_->setValue(std::clamp(present, kMinLayoutSegments, kMaxLayoutSegments));
        row->addWidget(count_);
    } else {
        // The camera's present count, or the largest choice below it when it has another.
        std::size_t chosen = 0;
        // Keeps the last index whose count does not exceed present: present 6 picks 4, present 16
        // picks 16, and present 0 or less leaves index 0, the count 1.
        for (std::size_t i = 0; i < kOptronisCounts.size(); ++i)
            if (kOptronisCounts[i] <= present)
                chosen = i;
        choice_ = new QButtonGroup(this);
        for (std::size_t i = 0; i < kOptronisCounts.size(); ++i) {
            auto* button = new QRadioButton(QString::number(kOptronisCounts[i]), this);
            button->setObjectName(QStringLiteral("SegCount%1").arg(kOptronisCounts[i]));
            button->setChecked(i == chosen);
            // The button's id is its count, so checkedId() in SegmentCount gives the count
            // directly.
            choice_->addButton(button, kOptronisCounts[i]);
            choices_[i] = button;
            row->addWidget(button);
        }
    }
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int32_t TCreateSegFrm::SegmentCount() const {
    if (count_ != nullptr)
        return count_->value();
    // checkedId() is -1 when no button is checked, and that case answers the first count, 1.
    const int id = choice_->checkedId();
    return id > 0 ? id : kOptronisCounts.front();
}

#include "virklink/service/TCreateSegFrm.h"

#include "virklink/camera/virk/SegmentLayout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TCreateSegFrm::TCreateSegFrm(int32_t present, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateSegFrm"));
    setWindowTitle(QStringLiteral("Create Memory Segments"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("How Many Segments? :"), this));
    count_ = new QSpinBox(this);
    count_->setObjectName(QStringLiteral("SegCountSpin"));
    count_->setRange(kMinLayoutSegments, kMaxLayoutSegments);
    count_->setValue(std::clamp(present, kMinLayoutSegments, kMaxLayoutSegments));
    row->addWidget(count_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int32_t TCreateSegFrm::SegmentCount() const {
    return count_->value();
}

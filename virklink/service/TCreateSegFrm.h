#pragma once
// "Create Memory Segments": how many equal recording segments the camera's memory is divided
// into (1 to 32). Opened with open(); the caller acts on accepted().
//
// Threading: GUI thread only.

#include <QDialog>

#include <cstdint>

class QSpinBox;

class TCreateSegFrm : public QDialog {
    Q_OBJECT
public:
    TCreateSegFrm(int32_t present, QWidget* parent = nullptr);

    int32_t SegmentCount() const;
    QSpinBox* CountSpin() const { return count_; }

private:
    QSpinBox* count_ = nullptr;
};

#pragma once
// "Custom Shutter": one spin for the custom exposure, from 1 µs to the frame period. The
// workflow reads the value when the window is accepted.
//
// Threading: GUI thread only.

#include <QDialog>

#include <cstdint>

class QSpinBox;

class TCShutter : public QDialog {
    Q_OBJECT
public:
    TCShutter(int32_t framePeriodUs, int32_t customUs, QWidget* parent = nullptr);

    int32_t Microseconds() const;
    QSpinBox* Spin() const { return spin_; }

private:
    QSpinBox* spin_ = nullptr;
};

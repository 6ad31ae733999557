#pragma once
// "Create Memory Segments": how many recording segments the camera's memory is divided into.
// A VIRK camera takes any count from 1 to 32 (a spin); an Optronis camera only 1, 2, 4, 8 or 16
// sequences (a five-way choice). Opened with open(); the caller acts on accepted().
//
// Threading: GUI thread only.

#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QRadioButton;
class QSpinBox;

class TCreateSegFrm : public QDialog {
    Q_OBJECT
public:
    enum class TKind { Virk, Optronis };
    static constexpr std::array<int32_t, 5> kOptronisCounts = {1, 2, 4, 8, 16};

    TCreateSegFrm(int32_t present, QWidget* parent = nullptr) : TCreateSegFrm(TKind::Virk, present, parent) {}
    TCreateSegFrm(TKind kind, int32_t present, QWidget* parent = nullptr);

    int32_t SegmentCount() const;
    TKind Kind() const { return kind_; }
    // The spin of a VIRK camera, null for an Optronis camera.
    QSpinBox* CountSpin() const { return count_; }
    // The choice of an Optronis camera, in the order of kOptronisCounts; null entries for VIRK.
    QRadioButton* CountChoice(std::size_t index) const { return choices_[index]; }

private:
    TKind kind_;
    QSpinBox* count_ = nullptr;
    QButtonGroup* choice_ = nullptr;
    std::array<QRadioButton*, kOptronisCounts.size()> choices_{};
};

#pragma once
// "Custom AOI": the width and height of a centred area of interest, within the sensor width and
// the rows the camera reads at its frame rate, and an optional upscaling of the shown picture.
// OK returns QDialog::Accepted, "Default" kDefaultResult (the camera's own AOI for its frame
// rate), Cancel QDialog::Rejected. It does not block: the workflow acts on finished().
//
// Threading: GUI thread only.

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QSpinBox;

class TCAOIFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultResult = 2;
    // Sizes step by 8 pixels, as the sensor reads them.
    static constexpr int32_t kStep = 8;

    TCAOIFrm(int32_t maxWidth, int32_t maxHeight, int32_t width, int32_t height, int32_t upscaleCode,
             QWidget* parent = nullptr);

    int32_t AoiWidth() const;
    int32_t AoiHeight() const;
    // The code of the pressed upscaling button, 0 for none.
    int32_t UpscaleCode() const;

    QSpinBox* WidthSpin() const { return width_; }
    QSpinBox* HeightSpin() const { return height_; }

private:
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QButtonGroup* upscale_ = nullptr;
};

#pragma once
// "Custom AOI": the width and height of a centred area of interest and an optional upscaling of
// the shown picture. Leaving a size box fits the other size to what the camera can record: a
// VIRK camera's frame must be a whole number of kilobytes (width x height a multiple of 1024),
// with widths and heights in steps of 8 (widths in steps of 16 on the 1280 camera) and no more
// rows than it reads at its frame rate. Genie and Optronis cameras get the "CC Upscaling"
// formats, each of which sets the largest AOI of its aspect ratio.
// OK returns QDialog::Accepted, "Default" kDefaultResult (the camera's own AOI for its frame
// rate), Cancel QDialog::Rejected. It does not block: the workflow acts on finished().
//
// Threading: GUI thread only.

#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QSpinBox;

enum class TAoiCameraKind { Virk, Virk1280, Genie, Optronis };

struct TAoiSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TAoiSize&) const = default;
};

// The size after the operator left the width box with `size.width` in it.
TAoiSize AoiAfterWidth(TAoiCameraKind kind, TAoiSize size, int32_t maxWidth, int32_t maxHeight);
// The size after the operator left the height box with `size.height` in it.
TAoiSize AoiAfterHeight(TAoiCameraKind kind, TAoiSize size, int32_t maxWidth, int32_t maxHeight);

// An output format of the "CC Upscaling" group.
struct TUpscaleFormat {
    int32_t code;     // the upscaling code it sets
    const char* text; // the button's caption
    int32_t width, height;
    int32_t widestSensor; // the button is disabled above this maximum width
};
inline constexpr std::array<TUpscaleFormat, 4> kUpscaleFormats = {{{1, "Full HD", 1920, 1080, 1960},
                                                                   {2, "STD HD", 1280, 720, 1280},
                                                                   {3, "1280 x 1024", 1280, 1024, 1280},
                                                                   {4, "640 x 480", 640, 480, 640}}};
bool UpscaleFormatEnabled(const TUpscaleFormat& format, int32_t maxWidth);
// The largest AOI of the format's aspect ratio within the maximum width and height.
TAoiSize UpscaleFormatAoi(const TUpscaleFormat& format, int32_t maxWidth, int32_t maxHeight);

class TCAOIFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultResult = 2;

    TCAOIFrm(TAoiCameraKind kind, int32_t maxWidth, int32_t maxHeight, int32_t width, int32_t height,
             int32_t upscaleCode, QWidget* parent = nullptr);

    int32_t AoiWidth() const;
    int32_t AoiHeight() const;
    // The code of the pressed upscaling button, 0 for none.
    int32_t UpscaleCode() const;

    QSpinBox* WidthSpin() const { return width_; }
    QSpinBox* HeightSpin() const { return height_; }
    QGroupBox* CCUpscaling() const { return ccUpscaling_; }
    QPushButton* UpscaleButton(int32_t code) const;

    // A camera whose sensor size cannot change: the size boxes are locked, the size stays the
    // one shown now and an output format only chooses the upscaling.
    void SetSizeFixed(bool fixed);
    bool SizeFixed() const { return sizeFixed_; }

    // Leaving the width or the height box.
    void WidthLeft();
    void HeightLeft();

public slots:
    // A size still being typed is fitted first.
    void accept() override;

private:
    void Show(TAoiSize size);

    TAoiCameraKind kind_;
    int32_t maxWidth_;
    int32_t maxHeight_;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QGroupBox* ccUpscaling_ = nullptr;
    QButtonGroup* upscale_ = nullptr;
    bool widthEdited_ = false;
    bool heightEdited_ = false;
    bool fitting_ = false;
    bool sizeFixed_ = false;
    TAoiSize fixedSize_;
};

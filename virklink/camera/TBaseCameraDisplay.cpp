// The camera's side of the display pipeline: copies the camera's display fields into the
// pipeline's records, runs it, and takes the images, histograms and white balance state back.

#include "virklink/camera/TBaseCamera.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/display/AutoExposure.h"
#include "virklink/display/FrameBlend.h"
#include "virklink/display/ImageTrigger.h"
#include "virklink/display/PixelHelpers.h"
#include "virklink/display/TDisplayPipeline.h"
#include "virklink/display/WhiteBalance.h"
#include "virklink/settings/Globals.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

display::Region ToRegion(const TRegion& r) { return display::Region{r.left, r.top, r.right, r.bottom}; }

display::WhiteBalanceState WhiteBalanceOf(const TBaseCamera& c) {
    display::WhiteBalanceState wb;
    wb.mode = c.WhiteBalanceMode;
    wb.customLevels = c.WbCustom;
    wb.measuredMeans = c.WbMeans;
    wb.referenceLevels = {c.WbRefRed, c.WbRefGreen, c.WbRefBlue};
    wb.tables = {c.WbTableRed, c.WbTableGreen, c.WbTableBlue};
    wb.tablesValid = c.WbTablesValid;
    return wb;
}

void TakeWhiteBalance(TBaseCamera& c, const display::WhiteBalanceState& wb) {
    c.WbMeans = wb.measuredMeans;
    c.WbRefRed = wb.referenceLevels[0];
    c.WbRefGreen = wb.referenceLevels[1];
    c.WbRefBlue = wb.referenceLevels[2];
    c.WbTableRed = wb.tables[0];
    c.WbTableGreen = wb.tables[1];
    c.WbTableBlue = wb.tables[2];
    c.WbTablesValid = wb.tablesValid;
}

}  // namespace

int32_t TBaseCamera::BuildDisplayImage() {
    display::FrameInput frame;
    frame.pixels = Frame.Pixels.data();
    frame.size = Frame.Pixels.size();
    frame.pixelOffset = static_cast<std::size_t>(std::max(Frame.PixelStart, 0));
    frame.aoi = display::AoiRect{Aoi.left, Aoi.top, Aoi.right, Aoi.bottom};
    frame.blackReference = &BlackRefImage;
    frame.hostBlack = &HostBlackImage;

    display::DisplaySettings settings;
    settings.subtractBlack = SubtractBlack;
    settings.useHostBlack = UseHostBlack;
    settings.blackMinimum = BlackMinimum;
    settings.smoothColour = SmoothColour;
    settings.speedBoost = SpeedBoost;
    settings.gamma = Gamma;
    settings.chroma = Chroma;
    settings.enhance = Enhance;
    settings.rotation = Rotation;
    settings.outputSize = OutputSize;
    settings.ignoreUpscaling = VIRKRegistry().IgnoreUpscaling;

    display::WhiteBalanceState wb = WhiteBalanceOf(*this);
    const int32_t status =
        pipeline_->BuildDisplayImage(frame, display::SensorLayout{IsColour, BayerPhase}, settings, wb);
    if (status != 0) return status;
    TakeWhiteBalance(*this, wb);
    // Swap rather than copy: a copy would share the pixel data with the pipeline, and the next
    // frame's first write into its image would then copy all of it. After the swap the pipeline
    // reuses the camera's previous buffers, which it overwrites in full.
    std::swap(MosaicImage, pipeline_->mosaicImage());
    std::swap(DisplayImage, pipeline_->displayImage());
    const display::Histograms& h = pipeline_->histograms();
    HistRed = h.red;
    HistGreen = h.green;
    HistBlue = h.blue;
    HistLum = h.luminance;
    return 0;
}

void TBaseCamera::BuildWhiteBalanceTables() {
    display::WhiteBalanceState wb = WhiteBalanceOf(*this);
    display::buildWhiteBalanceTables(wb);
    TakeWhiteBalance(*this, wb);
}

void TBaseCamera::DrawFrameOverlay() {
    const int32_t style = VIRKRegistry().FINFOON;
    if (style == 1 || style == 2) OverlayWith(style);
}

void TBaseCamera::DrawInfoOverlay() { OverlayWith(1); }
void TBaseCamera::DrawInfoPanel() { OverlayWith(2); }

void TBaseCamera::OverlayWith(int32_t style) {
    const TVIRKRegistry& registry = VIRKRegistry();
    display::OverlayInfo info;
    info.frame = CurrentFrame;
    info.state = State;
    info.fps = Fps;
    info.rateMeasured = SyncInMode == 1 || SyncInMode == 2 || FpsDebug;
    if (info.rateMeasured) MeasuredFps = MeasureFrameRate();
    info.measuredFps = MeasuredFps;
    info.adjustFrameTime = [this](double& ms) { AdjustFrameTime(ms); };
    info.shutterUs = ShutterUs;
    info.autoExposureWord = HostData.AutoExposureTarget;
    info.shutterDisplayWord = HostData.ShutterDisplayMode;
    info.doubleExposure = DoubleExposure;
    info.isColour = IsColour;
    info.modelCode = ModelCode;
    const CameraModelInfo model = LookupCameraModel(ModelCode, ModelName, registry.E64Mode);
    info.modelName1 = model.OverlayName1;
    info.modelName2 = model.OverlayName2;
    info.triggerTime = TriggerTime;
    info.triggerMicroseconds = TriggerMicroseconds;
    info.caption = Caption;
    info.fontSize = registry.fontsize > 0 ? registry.fontsize : 8;
    info.transparent = registry.Transparent;

    // The overlay works on the pipeline's display image; start from the camera's own so a
    // frame converted elsewhere (a blend, a file frame) gets it too. Swapped in and out so the
    // drawing does not have to copy an image whose data is shared.
    std::swap(pipeline_->displayImage(), DisplayImage);
    pipeline_->DrawOverlay(style, info);
    std::swap(pipeline_->displayImage(), DisplayImage);
}

void TBaseCamera::RunAutoExposureStep() {
    if (!AutoExposure) return;
    display::AutoExposureInput in;
    in.region = ToRegion(AeRegion);
    in.target = AeTarget;
    in.appliedShutterUs = AppliedShutterUs;
    in.lastShutterUs = AeLastShutter;
    const display::AutoExposureStep step = display::autoExposureStep(DisplayImage, in);
    AeMeasured = step.measured;
    if (step.setShutter) {
        int32_t shutter = step.newShutterUs;
        SetAutoShutter(shutter);
    }
    AeLastShutter = step.newShutterUs;
}

bool TBaseCamera::RunImageTriggerStep() {
    if (!ItRegion.IsSet()) return false;
    display::ImageTriggerInput in;
    in.region = ToRegion(ItRegion);
    in.enabled = ImageTrigger;
    in.threshold = ItThreshold;
    in.state = State;
    const display::ImageTriggerStep step = display::imageTriggerStep(MosaicImage, ItRefImage, in);
    ItMeasured = step.measured;
    return step.trigger;
}

void TBaseCamera::CaptureImageTriggerReference() {
    ItRefImage = display::copyRegion(MosaicImage, ToRegion(ItRegion));
}

int32_t TBaseCamera::BlendWithNextFrame(int32_t frame) {
    if (BlendMode == 0) return 0;
    if (const int32_t status = GetFrame(frame); status != 0) return status;
    const QImage first = DisplayImage.copy();
    if (const int32_t status = GetFrame(frame + 1); status != 0) return status;
    const QImage second = DisplayImage.copy();
    return display::blendFrames(first, second, BlendMode, DisplayImage);
}

void TBaseCamera::ShowNoImageScreen(const QStringList& lines) {
    DisplayImage = MakeCameraImage(Aoi.Width(), Aoi.Height());
    QStringList all;
    all << QString::fromLatin1(kNoImageRule) << lines << QString::fromLatin1(kNoImageRule);
    QPainter painter(&DisplayImage);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(VIRKRegistry().fontsize > 0 ? VIRKRegistry().fontsize : 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int lineHeight = QFontMetrics(font).height() + 2;
    int y = std::max(2, (DisplayImage.height() - lineHeight * static_cast<int>(all.size())) / 2);
    for (const QString& line : all) {
        painter.drawText(QPoint(10, y + QFontMetrics(font).ascent()), line);
        y += lineHeight;
    }
}

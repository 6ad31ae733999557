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

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// Converts a camera region into the pipeline's region type field by field; the auto-exposure step,
// the image trigger step and the trigger reference capture all use it.
display::Region ToRegion(const TRegion& r) {
    return display::Region{r.left, r.top, r.right, r.bottom};
}

// Copies the camera's white balance fields into the pipeline's state. TakeWhiteBalance writes back
// everything except mode and customLevels, so those two stay inputs that only the camera sets.
display::WhiteBalanceState WhiteBalanceOf(const TBaseCamera& c) {
    display::WhiteBalanceState wb;
    wb.mode = c.Display.WhiteBalanceMode;
    wb.customLevels = c.Display.WbCustom;
    wb.measuredMeans = c.Display.WbMeans;
    wb.referenceLevels = {c.Display.WbRefRed, c.Display.WbRefGreen, c.Display.WbRefBlue};
    wb.tables = {c.Display.WbTableRed, c.Display.WbTableGreen, c.Display.WbTableBlue};
    wb.tablesValid = c.Display.WbTablesValid;
    return wb;
}

// Writes back only what the pipeline computes: the measured means, the reference levels, the three
// tables and their validity flag.
void TakeWhiteBalance(TBaseCamera& c, const display::WhiteBalanceState& wb) {
    c.Display.WbMeans = wb.measuredMeans;
    c.Display.WbRefRed = wb.referenceLevels[0];
    c.Display.WbRefGreen = wb.referenceLevels[1];
    c.Display.WbRefBlue = wb.referenceLevels[2];
    c.Display.WbTableRed = wb.tables[0];
    c.Display.WbTableGreen = wb.tables[1];
    c.Display.WbTableBlue = wb.tables[2];
    c.Display.WbTablesValid = wb.tablesValid;
}

} // namespace

// On a non-zero status from the pipeline it returns at once. The camera's white balance, images
// and histograms then still hold the previous frame's values.
int32_t TBaseCamera::BuildDisplayImage() {
    display::FrameInput frame;
    frame.pixels = Buffers.Frame.Pixels.data();
    frame.size = Buffers.Frame.Pixels.size();
    // A negative PixelStart is clamped to 0 before the cast, since casting -8 to size_t would wrap
    // to a huge offset.
    frame.pixelOffset = static_cast<std::size_t>(std::max(Buffers.Frame.PixelStart, 0));
    const TAoi& aoi = Acquisition.Aoi;
    frame.aoi = display::AoiRect{aoi.left, aoi.top, aoi.right, aoi.bottom};
    frame.blackReference = &Buffers.BlackRefImage;
    frame.hostBlack = &Buffers.HostBlackImage;

    display::DisplaySettings settings;
    settings.subtractBlack = Display.SubtractBlack;
    settings.useHostBlack = Display.UseHostBlack;
    settings.blackMinimum = Display.BlackMinimum;
    settings.smoothColour = Display.SmoothColour;
    settings.speedBoost = Display.SpeedBoost;
    settings.gamma = Display.Gamma;
    settings.chroma = Display.Chroma;
    settings.enhance = Display.Enhance;
    settings.rotation = Display.Rotation;
    settings.outputSize = Display.OutputSize;
    settings.ignoreUpscaling = Settings.IgnoreUpscaling;

    // The state is passed by reference so the pipeline can update it. It is copied back to the
    // camera only when the build succeeds.
    display::WhiteBalanceState wb = WhiteBalanceOf(*this);
    const int32_t status = pipeline_->BuildDisplayImage(
        frame, display::SensorLayout{Identity.IsColour, Identity.BayerPhase}, settings, wb);
    if (status != 0)
        return status;
    TakeWhiteBalance(*this, wb);
    // Swap rather than copy: a copy would share the pixel data with the pipeline, and the next
    // frame's first write into its image would then copy all of it. After the swap the pipeline
    // reuses the camera's previous buffers, which it overwrites in full.
    std::swap(Buffers.MosaicImage, pipeline_->mosaicImage());
    std::swap(Buffers.DisplayImage, pipeline_->displayImage());
    // The histograms are copied, not swapped, so the pipeline keeps its own arrays for the next
    // frame.
    const display::Histograms& h = pipeline_->histograms();
    Buffers.HistRed = h.red;
    Buffers.HistGreen = h.green;
    Buffers.HistBlue = h.blue;
    Buffers.HistLum = h.luminance;
    return 0;
}

// Goes through the same copy-in and copy-out helpers as BuildDisplayImage, so the rebuilt tables
// and validity flag land in the camera's fields.
void TBaseCamera::BuildWhiteBalanceTables() {
    display::WhiteBalanceState wb = WhiteBalanceOf(*this);
    display::buildWhiteBalanceTables(wb);
    TakeWhiteBalance(*this, wb);
}

// Only styles 1 and 2 draw; any other FINFOON value leaves the display image untouched.
void TBaseCamera::DrawFrameOverlay() {
    const int32_t style = Settings.FINFOON;
    if (style == 1 || style == 2)
        OverlayWith(style);
}

void TBaseCamera::DrawInfoOverlay() {
    OverlayWith(1);
}
void TBaseCamera::DrawInfoPanel() {
    OverlayWith(2);
}

void TBaseCamera::OverlayWith(int32_t style) {
    display::OverlayInfo info;
    // Live video has no frame position of its own: it counts the frames it fetched.
    const bool live = Status.State == csView || Status.State == csArm;
    info.frame = live ? Segment.LiveFrames : Segment.CurrentFrame;
    info.state = Status.State;
    info.fps = Acquisition.Fps;
    // The rate is measured when the sync-in mode is 1 or 2 or FpsDebug is set. Otherwise the
    // overlay gets the last stored MeasuredFps, which is not refreshed.
    info.rateMeasured = Acquisition.SyncInMode == 1 || Acquisition.SyncInMode == 2 || Display.FpsDebug;
    if (info.rateMeasured)
        Acquisition.MeasuredFps = MeasureFrameRate();
    info.measuredFps = Acquisition.MeasuredFps;
    // Lets the overlay ask the camera to correct a frame time in place while it draws.
    info.adjustFrameTime = [this](double& ms) { AdjustFrameTime(ms); };
    info.shutterUs = Acquisition.ShutterUs;
    info.autoExposureWord = HostData.AutoExposureTarget;
    info.shutterDisplayWord = HostData.ShutterDisplayMode;
    info.doubleExposure = Acquisition.DoubleExposure;
    info.isColour = Identity.IsColour;
    info.modelCode = Identity.ModelCode;
    const CameraModelInfo model = LookupCameraModel(Identity.ModelCode, Identity.ModelName, Settings.E64Mode);
    info.modelName1 = model.OverlayName1;
    info.modelName2 = model.OverlayName2;
    info.triggerTime = Segment.TriggerTime;
    info.triggerMicroseconds = Segment.TriggerMicroseconds;
    info.caption = Identity.Caption;
    // A font size of zero or less falls back to 8 points, the same rule ShowNoImageScreen uses.
    info.fontSize = Settings.fontsize > 0 ? Settings.fontsize : 8;
    info.transparent = Settings.Transparent;

    // The overlay works on the pipeline's display image; start from the camera's own so a
    // frame converted elsewhere (a blend, a file frame) gets it too. Swapped in and out so the
    // drawing does not have to copy an image whose data is shared.
    std::swap(pipeline_->displayImage(), Buffers.DisplayImage);
    pipeline_->DrawOverlay(style, info);
    std::swap(pipeline_->displayImage(), Buffers.DisplayImage);
}

// Does nothing unless auto exposure is on. It measures the region on the current display image, so
// it must run after the frame is built.
void TBaseCamera::RunAutoExposureStep() {
    if (!Live.AutoExposure)
        return;
    display::AutoExposureInput in;
    in.region = ToRegion(Live.AeRegion);
    in.target = Live.AeTarget;
    in.appliedShutterUs = Acquisition.AppliedShutterUs;
    in.lastShutterUs = Live.AeLastShutter;
    const display::AutoExposureStep step = display::autoExposureStep(Buffers.DisplayImage, in);
    Live.AeMeasured = step.measured;
    if (step.setShutter) {
        int32_t shutter = step.newShutterUs;
        SetAutoShutter(shutter);
    }
    // Stored even when setShutter is false, so the step's newShutterUs becomes the next call's
    // lastShutterUs.
    Live.AeLastShutter = step.newShutterUs;
}

// Returns false without measuring when no region is set. Otherwise it measures even with the
// trigger disabled, because enabled is only passed in, so ItMeasured stays current for display.
bool TBaseCamera::RunImageTriggerStep() {
    if (!Live.ItRegion.IsSet())
        return false;
    display::ImageTriggerInput in;
    in.region = ToRegion(Live.ItRegion);
    in.enabled = Live.ImageTrigger;
    in.threshold = Live.ItThreshold;
    in.state = Status.State;
    const display::ImageTriggerStep step =
        display::imageTriggerStep(Buffers.MosaicImage, Buffers.ItRefImage, in);
    Live.ItMeasured = step.measured;
    return step.trigger;
}

void TBaseCamera::CaptureImageTriggerReference() {
    // Cuts the region from whatever mosaic image the last BuildDisplayImage swapped in;
    // RunImageTriggerStep compares later mosaics against this reference.
    Buffers.ItRefImage = display::copyRegion(Buffers.MosaicImage, ToRegion(Live.ItRegion));
}

// Blend mode 0 returns 0 without fetching anything. Otherwise the first failing GetFrame's status
// is returned and no blend is made.
int32_t TBaseCamera::BlendWithNextFrame(int32_t frame) {
    if (Display.BlendMode == 0)
        return 0;
    if (const int32_t status = GetFrame(frame); status != 0)
        return status;
    // copy() gives the first frame its own pixel data, so it still holds this frame after the next
    // GetFrame replaces Buffers.DisplayImage.
    const QImage first = Buffers.DisplayImage.copy();
    if (const int32_t status = GetFrame(frame + 1); status != 0)
        return status;
    const QImage second = Buffers.DisplayImage.copy();
    return display::blendFrames(first, second, Display.BlendMode, Buffers.DisplayImage);
}

void TBaseCamera::ShowNoImageScreen(const QStringList& lines) {
    // The image is sized to the AOI, and the given lines are framed by a kNoImageRule line above
    // and below.
    Buffers.DisplayImage = MakeCameraImage(Acquisition.Aoi.Width(), Acquisition.Aoi.Height());
    QStringList all;
    all << QString::fromLatin1(kNoImageRule) << lines << QString::fromLatin1(kNoImageRule);
    QPainter painter(&Buffers.DisplayImage);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(Settings.fontsize > 0 ? Settings.fontsize : 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int lineHeight = QFontMetrics(font).height() + 2;
    // Centres the block vertically. For example, height 480, line height 16 and 5 lines give (480
    // - 80) / 2 = 200; a block taller than the image would go negative and is clamped to 2.
    int y = std::max(2, (Buffers.DisplayImage.height() - lineHeight * static_cast<int>(all.size())) / 2);
    for (const QString& line : all) {
        // The baseline is y plus the ascent, so y marks the top of each line; text starts 10
        // pixels from the left.
        painter.drawText(QPoint(10, y + QFontMetrics(font).ascent()), line);
        y += lineHeight;
    }
}

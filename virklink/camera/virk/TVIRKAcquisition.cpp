// TVIRKCamera: the recording parameters: AOI, frame rate and the rows readable at it, shutter,
// gain, digital shift, trigger position and the waveform inserter.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "virklink/camera/WaveSamples.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/settings/LogHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Takes int64_t so that both the driver's int32_t values and wider counts format through the same
// helper.
QString Num(int64_t n) {
    return QString::number(n);
}

// The fixed frame rate and shutter of the low-light presets; nullopt-like -1 for no preset.
struct LowLightPreset {
    int32_t Fps = -1;
    int32_t ShutterUs = -1;
};

// Rows outside 0..2 give the default {-1, -1}. Callers test each field with > 0, so an unknown row
// falls back to the value the caller asked for.
LowLightPreset LowLightRow(int32_t row) {
    switch (row) {
    case 0:
        return {500, 2000};
    case 1:
        return {250, 4000};
    case 2:
        return {100, 10000};
    default:
        return {};
    }
}

// Gain list position -> camera gain code.
int32_t GainCodeFor(int32_t index) {
    // Any index outside 0..3, including a negative one, sends code 0. The codes do not rise with
    // the index (4, 6, 5, 1), so the list order and the code order are not the same.
    switch (index) {
    case 0:
        return 4;
    case 1:
        return 6;
    case 2:
        return 5;
    case 3:
        return 1;
    default:
        return 0;
    }
}

// Centred start of a span of `size` on `extent`, on an even coordinate, inside the extent.
int32_t CentredEvenStart(int32_t extent, int32_t size) {
    // Example: extent 1025 and size 600 give (1025 - 600 + 1) / 2 = 213. That start is odd and
    // becomes 214, and 214 + 600 = 814 fits inside 1025, so 214 is returned.
    int32_t start = RoundHalfEven((extent - size + 1) / 2.0);
    if (start % 2 != 0)
        start += 1;
    // Steps back by 2 so the start stays even while the span still runs past the extent.
    while (start > 0 && start + size > extent)
        start -= 2;
    // A size equal to or larger than the extent ends up starting at 0.
    return std::max(start, 0);
}

} // namespace

// ---- AOI --------------------------------------------------------------------------------------

int32_t TVIRKCamera::GetAOI() {
    // Without a driver this returns -1 and leaves the cached AOI untouched.
    if (Driver == nullptr)
        return -1;
    int32_t top = 0, left = 0, bottom = 0, right = 0, status = 0;
    Calls("VIRK_GetAoi");
    Driver->VIRK_GetAoi(cam(), seg(), &top, &left, &bottom, &right, &status);
    if (status == 0) {
        // The driver reports top, left, bottom, right, but TAoi is built as left, top, right,
        // bottom. This argument order converts between the two.
        Acquisition.Aoi = TAoi{left, top, right, bottom};
        Log(QStringLiteral("AOI TOP : ") + Num(top));
        Log(QStringLiteral("AOI LEFT : ") + Num(left));
        Log(QStringLiteral("AOI BOTTOM : ") + Num(bottom));
        Log(QStringLiteral("AOI RIGHT : ") + Num(right));
    } else {
        Log(QStringLiteral("Error Getting AOI : Status = ") + Num(status));
    }
    // Returns the driver's status. SetAOI judges success by comparing Acquisition.Aoi after this
    // call, not by this value.
    return status;
}

void TVIRKCamera::ResizeForAoi() {
    // Dereferences Driver without a check. SetAOI and SetAoiAndSegments call this only after their
    // own null test.
    int32_t frameBytes = 0;
    Calls("VIRK_GetFrameSize");
    Driver->VIRK_GetFrameSize(cam(), seg(), &frameBytes);
    // A non-positive frame size from the driver keeps the previous Sizes.FrameBytes.
    if (frameBytes > 0)
        Sizes.FrameBytes = frameBytes;
    ResizeAoiImages();
    // Auto exposure measures the centred 80 % of the AOI.
    const auto centred = [](int32_t size, int32_t& from, int32_t& to) {
        // Example: a width of 1280 gives t = 1024, from = 128 and to = 1152.
        const int32_t t = RoundHalfEven(0.8 * size);
        from = (size - t) / 2;
        to = from + t;
    };
    centred(Acquisition.Aoi.Width(), Live.AeRegion.left, Live.AeRegion.right);
    centred(Acquisition.Aoi.Height(), Live.AeRegion.top, Live.AeRegion.bottom);
    // Resets the WAIT label that SetAOI and SetAoiAndSegments set on entry.
    Status.StateLabel = QStringLiteral("VIEW");
}

int32_t TVIRKCamera::SetAOI(const TAoi& r) {
    if (Driver == nullptr)
        return -1;
    // Drops the cached live frame, whose size no longer matches once the AOI changes.
    ForgetLiveFrame();
    Display.UseHostBlack = false;
    Status.StateLabel = QStringLiteral("WAIT");
    int32_t result = 0;
    // Segment 0 is always sent: the camera may hold another AOI there than the host believes.
    if (r == Acquisition.Aoi && seg() != 0) {
        const TAoi& a = Acquisition.Aoi;
        Log(QStringLiteral("Set AOI : Nothing to Do!!"));
        Log(QStringLiteral("AOI TOP : ") + Num(a.top) + QStringLiteral(" == ") + Num(r.top));
        Log(QStringLiteral("AOI LEFT : ") + Num(a.left) + QStringLiteral(" == ") + Num(r.left));
        Log(QStringLiteral("AOI BOTTOM : ") + Num(a.bottom) + QStringLiteral(" == ") + Num(r.bottom));
        Log(QStringLiteral("AOI RIGHT : ") + Num(a.right) + QStringLiteral(" == ") + Num(r.right));
    } else {
        int32_t status = 0;
        Calls("VIRK_SetAoi");
        Driver->VIRK_SetAoi(cam(), seg(), r.top, r.left, r.bottom, r.right, &status);
        // The AOI is read back only when the set did not fail. Otherwise Acquisition.Aoi keeps the
        // old value, the comparison below fails and -1 is returned.
        if (status >= 0)
            GetAOI();
        if (Acquisition.Aoi == r) {
            // Segment control is saved before the segment info is reloaded, so the capacity read
            // next reflects the new AOI.
            SaveSegmentControl();
            LoadSegmentInfo();
            int32_t frames = 0;
            if (seg() >= 0 && static_cast<std::size_t>(seg()) < Segment.Segments.size())
                frames = Segment.Segments[static_cast<std::size_t>(seg())].Capacity;
            // Makes the frame count odd by stepping down. Example: a capacity of 1000 gives 999,
            // and 999 stays 999.
            if (frames % 2 == 0)
                frames -= 1;
            Segment.FrameCount = frames;
            Log(QStringLiteral("Set AOI : Success"));
            Log(QStringLiteral("MaxFrames @ This AOI : ") + Num(frames));
        } else {
            Log(QStringLiteral("Set AOI : FAILED"));
            result = -1;
        }
    }
    // Runs in every branch, including the no-op and the failure, so frame size, images, the auto
    // exposure region and the label are always refreshed.
    ResizeForAoi();
    return result;
}

int32_t TVIRKCamera::SetAoiAndSegments(const TAoi& r) {
    if (Driver == nullptr)
        return -1;
    ForgetLiveFrame();
    Display.UseHostBlack = false;
    Status.StateLabel = QStringLiteral("WAIT");
    int32_t result = 0;
    if (r == Acquisition.Aoi && seg() != 0) {
        Log(QStringLiteral("Set AOI : Nothing to Do!!"));
    } else {
        int32_t status = 0;
        Calls("VIRK_ResetSegmentControl");
        // Clears all segment control before the AOI goes to segment 0. In this call the driver's
        // last argument reports how many frames fit, not a status.
        Driver->VIRK_ResetSegmentControl(cam(), &status);
        Segment.SegmentId = 0;
        int32_t framesThatFit = 0;
        Calls("VIRK_SetAoi");
        Driver->VIRK_SetAoi(cam(), 0, r.top, r.left, r.bottom, r.right, &framesThatFit);
        GetAOI();
        // At least 21 frames must fit; 20 frames are kept back from the split.
        if (Acquisition.Aoi == r && framesThatFit > 20) {
            // Example: 1020 frames that fit and a MemoryRatio value of 0.5 give 500, which becomes
            // 501. Here an even count is raised to odd, whereas SetAOI lowers it.
            int32_t frames = RoundHalfEven((framesThatFit - 20) * MemoryRatio.Value());
            if (frames % 2 == 0)
                frames += 1;
            Segment.FrameCount = frames;
            Log(QStringLiteral("Set AOI : Success"));
            // The segments are rebuilt first, and only then is segment 1 made current.
            ResetSegments(Sizes.SegmentCount - 1);
            Segment.SegmentId = 1;
        } else {
            Log(QStringLiteral("Set AOI : FAILED"));
            result = -1;
        }
    }
    ResizeForAoi();
    return result;
}

int32_t TVIRKCamera::SetCentredAoi(int32_t width, int32_t height) {
    // Non-positive sizes return -1 before any driver call. Larger sizes are cut to the sensor
    // below.
    if (width <= 0 || height <= 0)
        return -1;
    const int32_t w = std::min(width, Identity.SensorWidth);
    const int32_t h = std::min(height, Identity.SensorHeight);
    const int32_t left = CentredEvenStart(Identity.SensorWidth, w);
    const int32_t top = CentredEvenStart(Identity.SensorHeight, h);
    // Example: width 641 on a 1280-column sensor gives left = 320 and right = 320 + 641 - 1 = 960.
    return SetAOI(TAoi{left, top, left + w - 1, top + h - 1});
}

int32_t TVIRKCamera::SetFullSensorAoi() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Setting AOI for Black Frame"));
    int32_t status = 0;
    Calls("VIRK_SetAoi");
    // Segment 0 is set to the whole sensor, but Acquisition.Aoi is not updated and not read back.
    // The host's cache can therefore differ from the camera until the next GetAOI or SetAOI.
    Driver->VIRK_SetAoi(cam(), 0, 0, 0, Identity.SensorHeight - 1, Identity.SensorWidth - 1, &status);
    Log(QStringLiteral("Set AOI for Black Frame  status : ") + Num(status));
    return status;
}

// ---- frame rate and the rows readable at it ---------------------------------------------------

int32_t TVIRKCamera::RowsAt(int32_t fps) const {
    // A non-positive rate or clock count gives the full sensor height.
    if (fps <= 0 || model_.ClocksPerRow <= 0)
        return Identity.SensorHeight;
    const double x = double(PixelClock) * 16000.0 / model_.ClocksPerRow / fps;
    const int64_t whole = static_cast<int64_t>(std::floor(x));
    // Rounds down to a multiple of 8 that is strictly below the whole row count. Example: 515.6
    // floors to 515, and ((515 - 1) / 8) * 8 = 512. A value of 512 itself would give 504. Very
    // high rates with 8 or fewer whole rows give 0.
    return static_cast<int32_t>(((whole - 1) / 8) * 8);
}

TAoi TVIRKCamera::FittedAoi(int32_t fps, int32_t& lineLimit) const {
    const int32_t width = Identity.SensorWidth;
    const int32_t height = Identity.SensorHeight;
    const TAoi full{0, 0, width - 1, height - 1};
    // lineLimit is set before any early return, so callers always receive a value.
    lineLimit = height;
    if (fps <= model_.MaxFullFrameFps)
        return full;

    const int32_t rows =
        (model_.FixedRowsFps != 0 && fps == model_.FixedRowsFps) ? model_.FixedRows : RowsAt(fps);
    // Example: height 1024 and 512 rows give top = (1023 - 511) / 2 = 256, which is already even.
    int32_t top = RoundHalfEven((height - 1 - (rows - 1)) / 2.0);
    if (top % 2 != 0)
        top += 1;
    int32_t rowsUsed = rows;
    for (const VirkModel::RowCut& cut : model_.Cuts) {
        // Every cut that matches the rate applies, and matching cuts add up. A cut with Fps 0
        // never matches.
        if (cut.Fps != 0 && cut.Fps == fps) {
            top += cut.TopDown;
            rowsUsed -= cut.LessRows;
        }
    }
    if (rowsUsed > height)
        return full;
    // At rates beyond the table a window of a few rows is all the sensor gives.
    rowsUsed = std::max(rowsUsed, 2);
    // Keeps the whole window on the sensor even after a cut has moved the top down.
    top = std::clamp(top, 0, height - rowsUsed);
    lineLimit = rowsUsed;
    return TAoi{0, top, width - 1, top + rowsUsed - 1};
}

void TVIRKCamera::ComputeLineLimit() {
    const int32_t height = Identity.SensorHeight;
    // Uses the stored Acquisition.Fps rather than a parameter, so the result follows the last rate
    // that GetFps or SetFps stored.
    const int32_t fps = Acquisition.Fps;
    if (fps <= model_.MaxFullFrameFps) {
        Sizes.LineLimit = height;
        return;
    }
    const int32_t rows =
        (model_.FixedRowsFps != 0 && fps == model_.FixedRowsFps) ? model_.FixedRows : RowsAt(fps);
    int32_t c = rows - 1;
    for (const VirkModel::RowCut& cut : model_.Cuts)
        if (cut.Fps != 0 && cut.Fps == fps)
            c -= cut.TopDown;
    // Example: 512 rows and no matching cut give c = 511 and a limit of 512. The clamp keeps the
    // result within 1..height.
    Sizes.LineLimit = std::clamp(c + 1, 1, height);
}

int32_t TVIRKCamera::FitAoiToFps(int32_t fps) {
    if (Driver == nullptr)
        return -1;
    int32_t limit = 0;
    const TAoi fitted = FittedAoi(fps, limit);
    Sizes.LineLimit = limit;
    // Any value other than 1 is stored back as 0, and the plain fitted AOI is applied.
    if (HostData.KeepFrame1024 != 1) {
        HostData.KeepFrame1024 = 0;
        return SetAOI(fitted);
    }
    // Keep the frame a whole number of kilobytes: widen the AOI in steps of 8 columns.
    if (limit >= Acquisition.Aoi.Height())
        return 0;
    const int32_t sensorWidth = Identity.SensorWidth;
    int32_t w = std::min(Acquisition.Aoi.Width(), sensorWidth);
    // Example: a limit of 64 and width 1000 give 64000, which leaves 512 over a multiple of 1024.
    // Width 1008 gives 64512 = 63 × 1024, so 1008 is used. If no multiple is found, widening stops
    // at the sensor width.
    while ((int64_t{limit} * w) % 1024 != 0 && w + 8 <= sensorWidth)
        w += 8;
    const int32_t left = CentredEvenStart(sensorWidth, w);
    // The fitted top is kept, and the height is exactly limit rows.
    return SetAOI(TAoi{left, fitted.top, left + w - 1, fitted.top + limit - 1});
}

int32_t TVIRKCamera::GetFps() {
    if (Driver == nullptr)
        return -1;
    int32_t fps = 0;
    Calls("VIRK_GetFps");
    Driver->VIRK_GetFps(cam(), seg(), &fps);
    // The driver signals an error through a non-positive rate, and Acquisition.Fps is then left
    // unchanged.
    if (fps > 0) {
        Acquisition.Fps = fps;
        Log(QStringLiteral("GETFPS -- FPS : ") + Num(fps));
        return 0;
    }
    Log(QStringLiteral("GETFPS -- Error Getting FPS : Status = ") + Num(fps));
    return -1;
}

int32_t TVIRKCamera::SetFps(int32_t fps) {
    if (Driver == nullptr)
        return -1;
    if (fps <= 0)
        return -1;
    ForgetLiveFrame();
    Status.StateLabel = QStringLiteral("WAIT");
    // Refreshes Acquisition.Fps from the camera before the AOI is fitted to the new rate.
    GetFps();
    if (!SuppressAoiFit)
        FitAoiToFps(fps);
    const LowLightPreset preset = LowLightRow(Settings.LowLight);
    // With low light on and a preset for the row, the camera runs at the preset rate.
    // Acquisition.Fps still records the requested fps below.
    const int32_t rate = Acquisition.LowLight && preset.Fps > 0 ? preset.Fps : fps;
    int32_t viewStatus = 0, status = 0;
    Calls("VIRK_SetFps");
    // The rate goes to segment 0 and to the current segment, and either status failing fails the
    // call. When seg() is 0, the same segment is sent twice.
    Driver->VIRK_SetFps(cam(), 0, rate, &viewStatus);
    Calls("VIRK_SetFps");
    Driver->VIRK_SetFps(cam(), seg(), rate, &status);
    // Segment control is saved whether or not the rate was accepted.
    SaveSegmentControl();
    int32_t result = 0;
    if (status < 0 || viewStatus < 0) {
        Log(QStringLiteral("SetFPS -- Error Setting FPS : Status = ") +
            Num(status < 0 ? status : viewStatus));
        result = -1;
    } else {
        Log(QStringLiteral("SetFPS -- Set FPS to : ") + Num(fps));
        Acquisition.Fps = fps;
    }
    Display.UseHostBlack = false;
    Status.StateLabel = QStringLiteral("VIEW");
    return result;
}

// ---- shutter and gain -------------------------------------------------------------------------

int32_t TVIRKCamera::GetShutter() {
    if (Driver == nullptr)
        return -1;
    // The driver leaves the status alone; the shutter value itself tells a failure (-1).
    int32_t shutter = 0, status = 0;
    Calls("VIRK_GetShutter");
    Driver->VIRK_GetShutter(cam(), seg(), &shutter, &status);
    // A non-zero status is returned as it is. A zero status with a negative shutter returns -1,
    // and neither case changes the cached shutter.
    if (status != 0 || shutter < 0)
        return status != 0 ? status : -1;
    Acquisition.ShutterUs = shutter;
    if (Acquisition.ShutterUs == 0)
        Acquisition.ShutterUs =
            kestryl::link::readLeI32(std::span<const uint8_t>(Identity.SettingsRecord), 152);
    Acquisition.AppliedShutterUs = Acquisition.ShutterUs;
    return 0;
}

int32_t TVIRKCamera::SetShutter(int32_t& microseconds) {
    // The reference parameter is only read here; unlike SetAutoShutter, nothing is written back to
    // it.
    if (Driver == nullptr)
        return -1;
    Status.StateLabel = QStringLiteral("WAIT");
    Display.UseHostBlack = false;
    const LowLightPreset preset = LowLightRow(Settings.LowLight);
    const int32_t sent = Acquisition.LowLight && preset.ShutterUs > 0 ? preset.ShutterUs : microseconds;
    // Long exposures show live video in mode 2.
    SetVideoMode(sent <= 2000 ? Settings.LiveVidMode : 2);
    int32_t viewStatus = 0, status = 0;
    Calls("VIRK_SetShutter");
    Driver->VIRK_SetShutter(cam(), 0, sent, &viewStatus);
    Calls("VIRK_SetShutter");
    Driver->VIRK_SetShutter(cam(), seg(), sent, &status);
    int32_t result = 0;
    if (status != 0 || viewStatus != 0) {
        Log(QStringLiteral("SetShutter -- Error Setting Shutter : Status = ") +
            Num(status != 0 ? status : viewStatus));
        result = -1;
    } else {
        Log(QStringLiteral("SetShutter -- Set Shutter to : ") + Num(microseconds));
        // ShutterUs keeps the requested value while AppliedShutterUs keeps what the camera
        // received. The requested value is also persisted through WriteHostData.
        Acquisition.ShutterUs = microseconds;
        Acquisition.AppliedShutterUs = sent;
        HostData.LastShutterUs = Acquisition.ShutterUs;
        WriteHostData();
    }
    // Saved whether or not the shutter was accepted.
    SaveSegmentControl();
    Status.StateLabel = QStringLiteral("VIEW");
    return result;
}

int32_t TVIRKCamera::SetAutoShutter(int32_t& microseconds) {
    // Ignores the low-light presets and does not switch the video mode, unlike SetShutter.
    if (Driver == nullptr)
        return -1;
    const int32_t requested = microseconds;
    int32_t sent = requested;
    if (Acquisition.MaxShutterUs > 0)
        sent = std::min(sent, Acquisition.MaxShutterUs);
    sent = std::max(sent, 0);
    int32_t viewStatus = 0, status = 0;
    Calls("VIRK_SetShutter");
    Driver->VIRK_SetShutter(cam(), 0, sent, &viewStatus);
    Calls("VIRK_SetShutter");
    Driver->VIRK_SetShutter(cam(), seg(), sent, &status);
    SaveSegmentControl();
    if (status == 0)
        Acquisition.ShutterUs = requested;
    // AppliedShutterUs and the caller's variable are updated even when the driver fails. Only the
    // current segment's status is returned; the segment 0 status is not checked.
    Acquisition.AppliedShutterUs = sent;
    microseconds = sent;
    return status;
}

int32_t TVIRKCamera::GetGain() {
    if (Driver == nullptr)
        return -1;
    int32_t gain = 0;
    Calls("VIRK_GetGain");
    Driver->VIRK_GetGain(cam(), seg(), &gain);
    // A negative value is an error and is returned without being stored. A success returns the
    // camera's gain code, not the list index.
    if (gain >= 0)
        Acquisition.GainCode = gain;
    return gain;
}

int32_t TVIRKCamera::SetGain(int32_t gainIndex) {
    if (Driver == nullptr)
        return -1;
    // An index outside 0..3 still sends code 0 to the camera.
    const int32_t code = GainCodeFor(gainIndex);
    int32_t viewStatus = 0, status = 0;
    Calls("VIRK_SetGain");
    Driver->VIRK_SetGain(cam(), 0, code, &viewStatus);
    Calls("VIRK_SetGain");
    Driver->VIRK_SetGain(cam(), seg(), code, &status);
    SaveSegmentControl();
    // Only the current segment's status decides whether GainCode is updated; the segment 0 status
    // is not checked.
    if (status == 0)
        Acquisition.GainCode = code;
    Log(QStringLiteral("Set Gain returns : Status : ") + Num(status));
    return status;
}

// ---- digital shift ----------------------------------------------------------------------------

int32_t TVIRKCamera::ReadDigitalShift() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Get Digital Shift"));
    int32_t shift = 0;
    Calls("VIRK_GetDigShift");
    Driver->VIRK_GetDigShift(cam(), seg(), &shift);
    Log(QStringLiteral("Digital Shift = ") + Num(shift));
    // A negative shift is a failure, and nothing is stored.
    if (shift < 0)
        return -1;
    Acquisition.DigitalShift = shift;
    // The per-segment copy is updated only when seg() indexes an existing segment.
    if (seg() >= 0 && static_cast<std::size_t>(seg()) < Segment.Segments.size())
        Segment.Segments[static_cast<std::size_t>(seg())].DigitalShift = shift;
    return 0;
}

int32_t TVIRKCamera::SetDigitalShift(int32_t shift) {
    if (Driver == nullptr)
        return -1;
    int32_t current = 0;
    Calls("VIRK_GetDigShift");
    Driver->VIRK_GetDigShift(cam(), seg(), &current);
    Log(QStringLiteral("Get Digital Shift Value : ") + Num(current));
    int32_t status = 0;
    if (current == shift) {
        Log(QStringLiteral("Set DS Nothing to do! Current is : ") + Num(current));
    } else {
        // A failed read compares unequal to any non-negative shift, so the set still goes ahead.
        if (current < 0)
            Log(QStringLiteral("Bad Return Value Set it Anyway! : ") + Num(current));
        Calls("VIRK_SetDigShift");
        Driver->VIRK_SetDigShift(cam(), 0, shift, &status);
        Calls("VIRK_SetDigShift");
        // Both sends write into the same status, so only the current segment's result is kept.
        Driver->VIRK_SetDigShift(cam(), seg(), shift, &status);
        SaveSegmentControl();
    }
    // Sent again in every case: the image FPGA takes the value only from a set command.
    Log(QStringLiteral("Set Digital Shift to Value : ") + Num(shift));
    Calls("VIRK_SetDigShift");
    Driver->VIRK_SetDigShift(cam(), 0, shift, &status);
    Calls("VIRK_SetDigShift");
    Driver->VIRK_SetDigShift(cam(), seg(), shift, &status);
    Log(QStringLiteral("Set Digital Shift Status : ") + Num(status));
    // Success is judged by the last send of the repeated pair, the one to the current segment.
    if (status == 0) {
        Acquisition.DigitalShift = shift;
        if (seg() >= 0 && static_cast<std::size_t>(seg()) < Segment.Segments.size())
            Segment.Segments[static_cast<std::size_t>(seg())].DigitalShift = shift;
    }
    Display.UseHostBlack = false;
    return status;
}

// ---- trigger position -------------------------------------------------------------------------

int32_t TVIRKCamera::SetTriggerPosition(int32_t percent) {
    // The percentage goes to the driver as given. It is stored only when the driver accepts it.
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Setting TriggerMode to ") + Num(percent) + QStringLiteral("%"));
    int32_t status = 0;
    Calls("VIRK_SetTriggerValP");
    Driver->VIRK_SetTriggerValP(cam(), seg(), percent, &status);
    SaveSegmentControl();
    if (status == 0)
        Acquisition.TriggerPercent = percent;
    Log(QStringLiteral("SetTriggerValP Status = ") + Num(status));
    return status;
}

// ---- waveform inserter ------------------------------------------------------------------------

int32_t TVIRKCamera::GetWaveInserter() {
    // The three queries are made regardless of each other's results. Mode and samples are stored
    // on their own status, and range on its own.
    if (Driver == nullptr)
        return -1;
    int32_t mode = 0, samples = 0, modeStatus = 0;
    Calls("VIRK_GetWaveInserterMode");
    Driver->VIRK_GetWaveInserterMode(cam(), &mode, &samples, &modeStatus);
    int32_t range = 0, rangeStatus = 0;
    Calls("VIRK_GetWaveInserterAnalogRange");
    Driver->VIRK_GetWaveInserterAnalogRange(cam(), &range, &rangeStatus);
    int32_t control = 0, controlStatus = 0;
    Calls("VIRK_GetWaveInserterDigitalControl");
    Driver->VIRK_GetWaveInserterDigitalControl(cam(), &control, &controlStatus);
    if (modeStatus == 0) {
        Waveform.WaveChannels = mode;
        Waveform.WaveSamplesPerFrame = samples;
    }
    if (rangeStatus == 0)
        Waveform.WaveRange = range;
    // Any failed query returns -1, even though the fields from successful queries have already
    // been updated.
    if (modeStatus != 0 || rangeStatus != 0 || controlStatus != 0)
        return -1;
    // The digital control value is returned but not cached.
    return control;
}

int32_t TVIRKCamera::WaveSamplesFor(int32_t channels) const {
    const int32_t fps = Acquisition.Fps;
    // At 20000 fps and above, the samples per frame come from the rate bands below, not from the
    // channel count.
    if (fps >= 20000) {
        if (fps >= 60000 || channels <= 0)
            return 1;
        const int32_t perFrame = fps < 24000 ? 20 : fps < 30000 ? 16 : fps < 40000 ? 12 : 8;
        // Example: 25000 fps and 4 channels give 16 / 4 = 4. Three channels give 5 by integer
        // division, and more channels than samples give 0.
        return perFrame / channels;
    }
    // Below 20000 fps, zero channels still ask for 1 sample.
    return channels == 0 ? 1 : WaveSamplesPerChannel(channels);
}

// The second argument is not used; the samples are always derived from the mode and the current
// rate.
int32_t TVIRKCamera::SetWaveInserter(int32_t mode, int32_t, int32_t range, int32_t digitalControl) {
    if (Driver == nullptr)
        return -1;
    const int32_t samples = WaveSamplesFor(mode);
    int32_t status = 0;
    Calls("VIRK_SetWaveInserterMode");
    Driver->VIRK_SetWaveInserterMode(cam(), mode, samples, &status);
    if (status == 0)
        Waveform.WaveChannels = mode;
    Calls("VIRK_SetWaveInserterAnalogRange");
    // The status variable is reused, so each field is updated from the result of its own set call.
    Driver->VIRK_SetWaveInserterAnalogRange(cam(), range, &status);
    if (status == 0)
        Waveform.WaveRange = range;
    Calls("VIRK_SetWaveInserterDigitalControl");
    Driver->VIRK_SetWaveInserterDigitalControl(cam(), digitalControl, &status);
    // Stored whatever the driver returned. The return value is the sample count, not a status.
    Waveform.WaveSamplesPerFrame = samples;
    return samples;
}

// ---- all parameters of a new segment ----------------------------------------------------------

int32_t TVIRKCamera::ApplyParameters(const TAoi& aoi, int32_t fps, int32_t shutterUs) {
    // Sets the rate, then the shutter, then the AOI on the current segment only. Every call writes
    // the same status, so only the AOI's result is returned.
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    Calls("VIRK_SetFps");
    Driver->VIRK_SetFps(cam(), seg(), fps, &status);
    Log(QStringLiteral("Set All FPS : ") + Num(status));
    Calls("VIRK_SetShutter");
    Driver->VIRK_SetShutter(cam(), seg(), shutterUs, &status);
    Log(QStringLiteral("Set All Shutter : ") + Num(status));
    Calls("VIRK_SetAoi");
    Driver->VIRK_SetAoi(cam(), seg(), aoi.top, aoi.left, aoi.bottom, aoi.right, &status);
    Log(QStringLiteral("Set All AOI : ") + Num(status));
    // Neither the Acquisition fields nor the segment control are updated here; the caller handles
    // that.
    return status;
}

// TVIRKCamera: frames from the camera (live and recorded), the black reference frames and the
// camera's test pattern.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "virklink/camera/CameraModels.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/VirkLiveReader.h"
#include "virklink/settings/LogHelpers.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

QString Num(int64_t n) {
    return QString::number(n);
}

// Bytes ahead of the first pixel in every frame and reference buffer. A frame size below this
// holds no image, so FetchFrame refuses it.
constexpr int32_t kHeaderBytes = 384;
// The camera announces a frame's data stream with this status.
constexpr int32_t kDataDelivered = 1006;
// Delivered accepts this status as well as kDataDelivered. FetchFrame, however, keeps a frame only
// when the status is exactly kDataDelivered.
constexpr int32_t kDataFollows = 1001;
// Frames summed and averaged into a black reference. The largest possible sum per byte is 15 × 255
// = 3825, which fits easily in the uint32_t sums.
constexpr int kReferenceFrames = 15;
// A live frame read ahead is shown only while it is this fresh; older ones are read again.
constexpr std::chrono::milliseconds kLiveFrameMaxAge{100};

bool Delivered(int32_t status) {
    return status == kDataDelivered || status == kDataFollows;
}

// Leaves maintenance mode when it goes out of scope, also on an exception.
class MaintenanceMode {
public:
    // Enters maintenance with argument 1 and leaves it with 0 in the destructor. Both driver
    // statuses are discarded, so a failed switch is neither logged nor returned.
    MaintenanceMode(TCKyDrv& driver, int32_t cam) : driver_(driver), cam_(cam) {
        int32_t status = 0;
        LogCall(QStringLiteral("VIRK_MaintainCamera()"));
        driver_.VIRK_MaintainCamera(cam_, 1, &status);
    }
    ~MaintenanceMode() {
        int32_t status = 0;
        LogCall(QStringLiteral("VIRK_MaintainCamera()"));
        driver_.VIRK_MaintainCamera(cam_, 0, &status);
    }
    MaintenanceMode(const MaintenanceMode&) = delete;
    MaintenanceMode& operator=(const MaintenanceMode&) = delete;

private:
    TCKyDrv& driver_;
    int32_t cam_;
};

} // namespace

// Bumping the generation makes any Tag built earlier differ from the next one, so Take in
// FetchFrame rejects a frame read ahead under the old geometry, timing or state.
void TVIRKCamera::ForgetLiveFrame() {
    ++liveGeneration_;
    if (liveReader_)
        liveReader_->Forget();
}

QStringList TVIRKCamera::NoImageLines() const {
    // Reads a text field of the settings record, stopping at the first zero byte or after `length`
    // bytes, whichever comes first.
    const auto text = [this](std::size_t offset, int length) {
        const char* start = reinterpret_cast<const char*>(Identity.SettingsRecord.data() + offset);
        return QString::fromLatin1(start, static_cast<int>(qstrnlen(start, static_cast<uint>(length))));
    };
    // The segment line shows the last segment index, never below zero. For example, SegmentCount 4
    // gives "of 3", and a count of 0 gives "of 0".
    return {NoImageFamilyName(Identity.ModelCode), QStringLiteral("Model           : ") + text(0, 5),
            QStringLiteral("Serial Number   : ") + text(112, 16),
            QStringLiteral("Nickname        : ") + Identity.Nickname,
            QStringLiteral("Segment         : ") + Num(seg()) + QStringLiteral(" of ") +
                Num(std::max(Sizes.SegmentCount - 1, 0))};
}

bool TVIRKCamera::FetchFrame(int32_t frame, int32_t& status) {
    // In VIEW state frame 0 is the live image: the next one is read ahead while this one is
    // converted (VirkLiveReader).
    const bool live = frame == 0 && Status.State == csView;
    // Captured before any read, so a frame taken or started here is matched against the
    // generation, camera and segment of this call.
    const VirkLiveReader::Tag tag{liveGeneration_, cam(), seg()};
    // A reader bound to another driver object cannot be reused; dropping it here lets the live
    // branch below create a new one on the current driver.
    if (liveReader_ && !liveReader_->Uses(*Driver))
        liveReader_.reset();

    VirkLiveReader::Frame ahead;
    Log(QStringLiteral("Getting Frame Size"));
    if (live && liveReader_ && liveReader_->Take(tag, kLiveFrameMaxAge, readBuffer_, ahead)) {
        Log(QStringLiteral("Frame Size : ") + Num(ahead.FrameBytes));
        Log(QStringLiteral("Getting Image"));
        status = ahead.Status;
        // The size is taken over only when it could hold a header, so a failed read-ahead does not
        // shrink Sizes.FrameBytes.
        if (ahead.FrameBytes >= kHeaderBytes)
            Sizes.FrameBytes = ahead.FrameBytes;
    } else {
        int32_t frameBytes = 0;
        Calls("VIRK_GetFrameSize");
        Driver->VIRK_GetFrameSize(cam(), seg(), &frameBytes);
        if (frameBytes < kHeaderBytes) {
            Log(QStringLiteral("Frame Size : ") + Num(frameBytes));
            // A negative size is passed on as the driver's error. Zero or a positive size below
            // the header becomes -1; for example, 0 gives -1 and -5 stays -5.
            status = frameBytes < 0 ? frameBytes : -1;
            return false;
        }
        Sizes.FrameBytes = frameBytes;
        Log(QStringLiteral("Frame Size : ") + Num(frameBytes));
        // readBuffer_ may still hold the bytes of an older frame after the swap below, so it is
        // resized to this frame's size before the driver fills it.
        readBuffer_.resize(static_cast<std::size_t>(frameBytes));
        Log(QStringLiteral("Getting Image"));
        Calls("VIRK_GetImage");
        Driver->VIRK_GetImage(cam(), seg(), frame, readBuffer_.data(), frameBytes, &status);
    }
    // The next live read starts right after this one, whether this frame came from the reader or
    // was read directly, so it overlaps with GetFrame's conversion.
    if (live) {
        if (!liveReader_)
            liveReader_ = std::make_unique<VirkLiveReader>(*Driver);
        liveReader_->Start(tag);
    }
    Log(QStringLiteral("Get Image Returns : ") + Num(status));
    // Only a full delivery with a complete header counts as success. On failure, Buffers.Frame
    // keeps the previous frame.
    if (status != kDataDelivered || readBuffer_.size() < static_cast<std::size_t>(kHeaderBytes))
        return false;
    DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize>(readBuffer_.data(), FrameHeader::kSize));
    // The previous frame's bytes become the next read's buffer.
    Buffers.Frame.Pixels.swap(readBuffer_);
    // Pixels are addressed past the header, so BuildDisplayImage can work on the swapped buffer
    // without copying it.
    Buffers.Frame.PixelStart = kHeaderBytes;
    return true;
}

int32_t TVIRKCamera::GetFrame(int32_t frame) {
    if (Driver == nullptr)
        return -1;
    // Stored before any check, so the no-image screen and a failed read still leave the requested
    // frame as current.
    Segment.CurrentFrame = frame;
    // An id outside the segment table counts as holding no data.
    const bool hasData = seg() >= 0 && static_cast<std::size_t>(seg()) < Segment.Segments.size() &&
                         Segment.Segments[static_cast<std::size_t>(seg())].HasData == 1;
    // READY never has a frame to show, and RECD shows one only for a segment with recorded data.
    // Either case draws the no-image screen and still returns success.
    if (Status.State == csReady || (Status.State == csRecd && !hasData)) {
        ShowNoImageScreen(NoImageLines());
        return 0;
    }
    int32_t status = 0;
    if (!FetchFrame(frame, status)) {
        Log(QStringLiteral("Get Image Failed !"));
        // A non-negative failure status, such as a frame size of 0 or a delivery status other than
        // 1006, is reported as -1.
        return status < 0 ? status : -1;
    }
    if (const int32_t built = BuildDisplayImage(); built != 0)
        return built;
    DrawFrameOverlay();
    return 0;
}

// ---- black reference --------------------------------------------------------------------------

int32_t TVIRKCamera::ReadBlackReference() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Black Frame Size : ") + Num(BlackFrameBytes));
    // The buffer holds the header, then the sensor pixels one byte each, row by row, as the loop
    // below reads them from offset 384 + row × width.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(BlackFrameBytes));
    int32_t status = 0;
    Calls("VIRK_GetReferenceFrame");
    Driver->VIRK_GetReferenceFrame(cam(), buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    Log(QStringLiteral("Get Ref ImageReturns : ") + Num(status));
    // A reference that did not arrive leaves the one in use.
    if (!Delivered(status))
        return status < 0 ? status : -1;

    const int32_t width = Identity.SensorWidth;
    const int32_t height = Identity.SensorHeight;
    QImage& image = Buffers.BlackRefImage;
    if (image.width() != width || image.height() != height)
        image = MakeCameraImage(width, height);
    // Starts at the brightest byte value, so the result is the darkest pixel of the whole sensor.
    int32_t minimum = 255;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = image.scanLine(row);
        const uint8_t* source = buffer.data() + kHeaderBytes + static_cast<std::size_t>(row) * width;
        for (int32_t column = 0; column < width; ++column) {
            const uint8_t v = source[column];
            // Each grey byte is written to all three bytes of the pixel in the camera image.
            line[3 * column] = line[3 * column + 1] = line[3 * column + 2] = v;
            minimum = std::min<int32_t>(minimum, v);
        }
    }
    Display.BlackMinimum = minimum;
    return 0;
}

int32_t TVIRKCamera::CaptureBlackReference() {
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    {
        // Maintenance mode is left at the end of this block, before the status is logged.
        MaintenanceMode maintenance(*Driver, cam());
        Calls("VIRK_VIRK_CaptureReferenceFrame");
        Driver->VIRK_CaptureReferenceFrame(cam(), &status);
    }
    Log(QStringLiteral("Capture Ref Frame Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::CreateBlackReference() {
    if (Driver == nullptr)
        return -1;
    // The reference capture changes the camera's state, so a live frame already read ahead must
    // not be shown afterwards.
    ForgetLiveFrame();
    Log(QStringLiteral("CREATING BLACK REFERENCE FRAME"));
    Log(QStringLiteral("ENTER MAINTENANCE MODE"));
    // Held for the whole function, so maintenance mode is also left on the early return after a
    // failed frame.
    MaintenanceMode maintenance(*Driver, cam());
    const std::size_t bytes = static_cast<std::size_t>(BlackFrameBytes);
    std::vector<uint32_t> sum(bytes, 0);
    std::vector<uint8_t> buffer(bytes);
    for (int k = 0; k < kReferenceFrames; ++k) {
        Log(QStringLiteral("CAPTURE REF FRAME"));
        int32_t status = 0;
        Calls("VIRK_CaptureReferenceFrame");
        Driver->VIRK_CaptureReferenceFrame(cam(), &status);
        Log(QStringLiteral("SAVE REF FRAME DATA"));
        Calls("VIRK_GetReferenceFrame");
        // This status replaces the capture's status; only the read of the frame is checked.
        Driver->VIRK_GetReferenceFrame(cam(), buffer.data(), static_cast<int32_t>(bytes), &status);
        // An average with a frame missing would be a wrong reference: nothing is uploaded.
        if (!Delivered(status)) {
            Log(QStringLiteral("Get Ref ImageReturns : ") + Num(status));
            return status < 0 ? status : -1;
        }
        for (std::size_t i = 0; i < bytes; ++i)
            sum[i] += buffer[i];
    }
    // Every byte of the buffer is averaged, header bytes included, and the whole buffer is
    // uploaded. For example, pixel sums of 300 become 300 / 15 = 20.
    for (std::size_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(sum[i] / kReferenceFrames);
    Log(QStringLiteral("UPLOAD REF FRAME DATA"));
    int32_t status = 0;
    Calls("VIRK_SetReferenceFrame");
    // The upload's driver status is returned as it stands, not mapped to 0 or -1.
    Driver->VIRK_SetReferenceFrame(cam(), buffer.data(), static_cast<int32_t>(bytes), &status);
    return status;
}

int32_t TVIRKCamera::InvalidateBlackReference() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Invalidating BLACK REFERENCE FRAME"));
    Log(QStringLiteral("ENTER MAINTENANCE MODE"));
    int32_t status = 0;
    {
        MaintenanceMode maintenance(*Driver, cam());
        // An all-zero frame of the reference size is uploaded in place of the camera's reference.
        const std::vector<uint8_t> zeros(static_cast<std::size_t>(BlackFrameBytes), 0);
        Log(QStringLiteral("UPLOAD NULL REF FRAME DATA"));
        Calls("VIRK_SetReferenceFrame");
        Driver->VIRK_SetReferenceFrame(cam(), zeros.data(), static_cast<int32_t>(zeros.size()), &status);
    }
    // Black subtraction is switched off both on the display and in the host data block, and
    // WriteHostData's result is not checked.
    Display.SubtractBlack = false;
    HostData.SubtractBlackWord = 0;
    WriteHostData();
    Log(QStringLiteral("Reload Black Frame Image ..... "));
    // Reloading makes BlackRefImage and BlackMinimum show the cleared reference. The returned
    // value is still the upload status.
    ReadBlackReference();
    return status;
}

int32_t TVIRKCamera::CreateHostBlackReference() {
    if (Driver == nullptr)
        return -1;
    // Held until the function returns, including the early returns inside the loop.
    TLiveVideoPause pause(*this);
    std::vector<uint32_t> sum;
    for (int k = 0; k < kReferenceFrames; ++k) {
        // In VIEW state frame 0 is the live image, so each pass averages a new live frame into the
        // sum.
        if (const int32_t status = GetFrame(0); status != 0)
            return status;
        const TByteArray& pixels = Buffers.Frame.Pixels;
        if (sum.empty())
            sum.assign(pixels.size(), 0);
        // A frame of another size than the first is not the same picture.
        if (pixels.size() != sum.size())
            return -1;
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += pixels[i];
    }

    const int32_t width = Identity.SensorWidth;
    const int32_t height = Identity.SensorHeight;
    const TAoi& aoi = Acquisition.Aoi;
    QImage& image = Buffers.HostBlackImage;
    if (image.width() != width || image.height() != height)
        image = MakeCameraImage(width, height);
    image.fill(Qt::black);
    int32_t minimum = 255;
    // The averaged bytes follow the frame header in AOI order, row by row, so a running index
    // walks them while the loops place them on the sensor image.
    std::size_t next = kHeaderBytes;
    // The AOI is clamped to the sensor. Pixels outside it stay black from the fill above.
    for (int32_t row = std::max(aoi.top, 0); row <= std::min(aoi.bottom, height - 1); ++row) {
        uint8_t* line = image.scanLine(row);
        for (int32_t column = std::max(aoi.left, 0); column <= std::min(aoi.right, width - 1); ++column) {
            // This ends only the current row; every later row then breaks at once, so the rest of
            // the AOI stays black.
            if (next >= sum.size())
                break;
            const uint8_t v = static_cast<uint8_t>(sum[next++] / kReferenceFrames);
            line[3 * column] = line[3 * column + 1] = line[3 * column + 2] = v;
            minimum = std::min<int32_t>(minimum, v);
        }
    }
    // UseHostBlack is set only after a complete 15-frame average; any failure above leaves it
    // unchanged.
    Display.BlackMinimum = minimum;
    Display.UseHostBlack = true;
    return 0;
}

// ---- test pattern -----------------------------------------------------------------------------

int32_t TVIRKCamera::GenerateTestData(bool on) {
    if (Driver == nullptr)
        return -1;
    if (on) {
        ForgetLiveFrame();
        int32_t status = 0;
        Calls("VIRK_GenerateTestData");
        // After switching on the pattern, frame 0 is fetched at once, so its status is what the
        // call returns.
        Driver->VIRK_GenerateTestData(cam(), 0, 1, &status);
        return GetFrame(0);
    }
    // A grey ramp, counting pixels row by row.
    QImage& mosaic = Buffers.MosaicImage;
    int k = 0;
    // k keeps counting across rows. For example, with a width of 300 the second row starts at 300
    // % 256 = 44.
    for (int row = 0; row < mosaic.height(); ++row) {
        uint8_t* line = mosaic.scanLine(row);
        for (int column = 0; column < mosaic.width(); ++column, ++k)
            line[3 * column] = line[3 * column + 1] = line[3 * column + 2] = static_cast<uint8_t>(k % 256);
    }
    // The display gets its own copy, so later changes to the mosaic do not alter it.
    Buffers.DisplayImage = mosaic.copy();
    return 0;
}

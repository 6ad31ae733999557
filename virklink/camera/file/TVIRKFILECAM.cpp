// TVIRKFILECAM: opening a KYF file and turning its leading chunks into the camera's state.
#include "virklink/camera/file/TVIRKFILECAM.h"

#include "common/link/ByteOrder.h"
#include "common/link/LinkDateTime.h"
#include "virklink/settings/LogHelpers.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

namespace link = kestryl::link;

// Settings record offsets the file camera reads.
constexpr std::size_t kSetModelCode = 5;
constexpr std::size_t kSetColourCode = 7;
constexpr std::size_t kSetProgramVersion = 128;
constexpr std::size_t kSetViewAoiTop = 142;
constexpr std::size_t kSetViewAoiLeft = 144;
constexpr std::size_t kSetViewAoiBottom = 146;
constexpr std::size_t kSetViewAoiRight = 148;
constexpr std::size_t kSetViewFps = 150;
constexpr std::size_t kSetViewShutter = 152;
constexpr std::size_t kSetSyncIn = 160;
constexpr std::size_t kSetSensorWidth = 162;
constexpr std::size_t kSetDigitalShift = 184;
constexpr std::size_t kSetSensorHeight = 198;

// Segment record offsets.
constexpr std::size_t kSegHasData = 4;
constexpr std::size_t kSegAoiTop = 28;
constexpr std::size_t kSegAoiLeft = 32;
constexpr std::size_t kSegAoiBottom = 36;
constexpr std::size_t kSegAoiRight = 40;
constexpr std::size_t kSegFps = 52;
constexpr std::size_t kSegShutter = 56;
constexpr std::size_t kSegTriggerMicroseconds = 84;
constexpr std::size_t kSegTriggerTime = 120;
// Early firmware wrote a shorter record without the trigger date and time.
constexpr int32_t kSegRecordWithTriggerTime = 122;
// Before this program version the record's trigger microseconds mean nothing.
constexpr int32_t kTriggerMicrosecondsVersion = 8061;

// Host data block: versions and layout levels from which fields are present.
constexpr int kHostDisplayVersion = 70;
// Host fields are taken only when LayoutLevel is strictly above these levels. Level 1073 takes the
// wave fields but not the caption; level 1075 takes all of them.
constexpr int32_t kWaveLevel = 1072;
constexpr int32_t kCaptionLevel = 1073;
constexpr int32_t kOutputSizeLevel = 1074;

// Known model codes, each with a fixed sensor size and display name. A code not listed reads the
// sizes stored in the settings record and keeps the model name set earlier.
struct FileModel {
    const char* Code;
    int32_t Width;
    int32_t Height;
    const char* Name;
};
constexpr std::array<FileModel, 10> kFileModels{{
    {"02", 512, 512, "512"},
    {"13", 1280, 1024, "Mega"},
    {"20", 640, 480, "E64"},
    {"22", 1024, 768, "E64"},
    {"21", 1024, 768, "E1024"},
    {"31", 1280, 1024, "CC Mega"},
    {"35", 1280, 1024, "CC Mega"},
    {"36", 1024, 1024, "1024CC"},
    {"32", 800, 600, "800CC"},
    {"34", 1696, 1710, "1700CC"},
}};

QString Num(int64_t n) {
    return QString::number(n);
}

// Little-endian reads at a byte offset: a signed 32-bit value and an unsigned 16-bit one.
int32_t Word(std::span<const uint8_t> bytes, std::size_t offset) {
    return link::readLeI32(bytes, offset);
}
uint16_t Half(std::span<const uint8_t> bytes, std::size_t offset) {
    return link::readLe16(bytes, offset);
}

// Days since 1899-12-30 for a stored date and time; 0 when it is not a real date.
double DayCount(const link::LinkDateTime& t) {
    // Counts days from the same base date as Now, with the time of day as a fraction: 18:00 adds
    // 0.75. A zero year also gives 0, the value used for an unknown trigger time.
    const QDate day(t.year, t.month, t.day);
    const QTime clock(t.hour, t.minute, t.second, t.millisecond);
    if (t.year == 0 || !day.isValid() || !clock.isValid())
        return 0.0;
    return double(QDate(1899, 12, 30).daysTo(day)) + clock.msecsSinceStartOfDay() / 86400000.0;
}

// Current local time on the same day scale as DayCount, used as the trigger time when the record
// holds none.
double Now() {
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

// Starts as model 02 at kDefaultSensorSize until ParseHeader reads the settings record. Segments
// is two long because ApplySegmentChunk fills entry 1.
TVIRKFILECAM::TVIRKFILECAM(const CameraSettings& settings)
    : TBaseCamera(kDefaultSensorSize, kDefaultSensorSize, settings) {
    Identity.MaxFullFrameFps = kDefaultMaxFullFrameFps;
    Identity.ModelCode = QStringLiteral("02");
    Identity.ModelName = QStringLiteral("512");
    Status.State = csKyfFile;
    Segment.Segments.resize(2);
    Segment.SegmentId = 1;
}

std::unique_ptr<TVIRKFILECAM> TVIRKFILECAM::CreateFromFile(const QString& path,
                                                           const CameraSettings& settings) {
    auto camera = std::make_unique<TVIRKFILECAM>(settings);
    camera->path_ = path;
    camera->Identity.Nickname = QFileInfo(path).fileName();
    return camera;
}

// Bytes each frame occupies in the file: its payload plus the chunk header.
int64_t TVIRKFILECAM::FrameRecordSize() const {
    return int64_t{reader_.info().frameSize} + int64_t{kestryl::kyf::kChunkHeaderSize};
}

int32_t TVIRKFILECAM::Fail(const QString& message) {
    lastError_ = message;
    Log(message);
    return -1;
}

// parsed_ and waveInfoTaken_ are cleared first, so a failed parse leaves both false. The Apply
// steps run in this order because ApplySettingsRecord fills Identity.SettingsRecord and sizes
// BlackRefImage; ApplySegmentChunk then reads the record and ApplyBlackReference fills the image.
// A file holding fewer frames than expected is logged but still opens.
int32_t TVIRKFILECAM::ParseHeader() {
    parsed_ = false;
    waveInfoTaken_ = false;
    if (!reader_.open(path_.toStdString())) {
        return Fail(QStringLiteral("Cannot read recording file ") + path_ + QStringLiteral(" : ") +
                    QString::fromStdString(reader_.error()));
    }
    // Without a frame chunk the file is no recording this camera can show.
    if (reader_.info().frameSize == 0 || reader_.info().frameCount == 0) {
        return Fail(QStringLiteral("Recording file ") + path_ +
                    QStringLiteral(" ends before its first frame"));
    }
    ApplySettingsRecord();
    ApplySegmentChunk();
    ApplyBlackReference();
    ApplyHostData();
    // The frame buffer holds one frame's pixels: the frame payload less its header.
    Buffers.Frame.Pixels.assign(reader_.info().frameSize - FrameHeader::kSize, 0);
    Buffers.Frame.PixelStart = 0;
    parsed_ = true;
    if (reader_.info().frameCount < reader_.info().expectedFrameCount) {
        Log(QStringLiteral("Recording file ") + path_ + QStringLiteral(" holds ") +
            Num(reader_.info().frameCount) + QStringLiteral(" of its ") +
            Num(reader_.info().expectedFrameCount) + QStringLiteral(" frames"));
    }
    return 0;
}

// The whole record is kept in Identity.SettingsRecord before any field is taken from it. Colour is
// the byte 'C' at its offset, and ForceCM then overrides it: 1 forces colour, 2 monochrome, and
// any other value keeps the file's.
void TVIRKFILECAM::ApplySettingsRecord() {
    const std::vector<uint8_t>& record = reader_.info().settings;
    std::copy(record.begin(), record.end(), Identity.SettingsRecord.begin());
    const std::span<const uint8_t> bytes(record);
    Acquisition.DigitalShift = Word(bytes, kSetDigitalShift);
    Identity.IsColour = record[kSetColourCode] == 'C';
    // The model code is two Latin-1 characters. A listed code gives the sensor size and name; any
    // other reads the sizes from the record.
    const QString code = QString::fromLatin1(reinterpret_cast<const char*>(record.data()) + kSetModelCode, 2);
    Identity.ModelCode = code;
    const auto known = std::find_if(kFileModels.begin(), kFileModels.end(),
                                    [&](const FileModel& m) { return code == QLatin1String(m.Code); });
    if (known != kFileModels.end()) {
        Identity.SensorWidth = known->Width;
        Identity.SensorHeight = known->Height;
        Identity.ModelName = QString::fromLatin1(known->Name);
    } else {
        Identity.SensorWidth = Half(bytes, kSetSensorWidth);
        Identity.SensorHeight = Half(bytes, kSetSensorHeight);
    }
    // The black reference image is made at the sensor size found above.
    Buffers.BlackRefImage = MakeCameraImage(Identity.SensorWidth, Identity.SensorHeight);
    Acquisition.SyncInMode = record[kSetSyncIn];
    if (Settings.ForceCM == 1)
        Identity.IsColour = true;
    if (Settings.ForceCM == 2)
        Identity.IsColour = false;
}

// Frame numbers are inclusive: first 0 and last 999 give a FrameCount of 1000. Entry 1 is filled
// from the control record and given the same range and trigger time as the segment.
void TVIRKFILECAM::ApplySegmentChunk() {
    const kestryl::kyf::SegmentChunk& chunk = reader_.info().segment;
    Segment.FirstFrame = Segment.SaveStart = chunk.firstFrame;
    Segment.LastFrame = Segment.SaveEnd = chunk.lastFrame;
    Segment.FrameCount = chunk.lastFrame - chunk.firstFrame + 1;
    Segment.CurrentFrame = chunk.firstFrame;

    // A short record (early firmware) is read as a whole one with zeros after its end.
    std::array<uint8_t, SegmentInfo::kControlRecordSize> record{};
    std::copy(chunk.record.begin(), chunk.record.end(), record.begin());
    const std::span<const uint8_t> bytes(record);
    const std::span<const uint8_t> settings(Identity.SettingsRecord);
    SegmentInfo& info = Segment.Segments[1];
    info.CopyFromControlRecord(record);
    info.FirstFrame = info.SaveStart = chunk.firstFrame;
    info.LastFrame = info.SaveEnd = chunk.lastFrame;

    // A has-data word other than 0 or 1 takes the view parameters from the settings record and the
    // current time as the trigger time.
    const int32_t hasData = Word(bytes, kSegHasData);
    if (hasData != 0 && hasData != 1) {
        // The E family stores the recording parameters in the settings record only.
        Segment.TriggerTime = Now();
        Acquisition.Fps = Half(settings, kSetViewFps);
        Acquisition.Aoi = TAoi{Half(settings, kSetViewAoiLeft), Half(settings, kSetViewAoiTop),
                               Half(settings, kSetViewAoiRight), Half(settings, kSetViewAoiBottom)};
        Acquisition.ShutterUs = Word(settings, kSetViewShutter);
    } else {
        // A record shorter than kSegRecordWithTriggerTime has no trigger date. Otherwise the
        // microseconds count only when the recording program version is at least
        // kTriggerMicrosecondsVersion, else they are 0.
        if (static_cast<int32_t>(chunk.record.size()) < kSegRecordWithTriggerTime) {
            Segment.TriggerTime = 0.0; // unknown: the overlay shows it as such
            Segment.TriggerMicroseconds = 0;
        } else {
            Segment.TriggerTime = DayCount(link::LinkDateTime::readFrom(
                bytes.subspan(kSegTriggerTime).first<link::LinkDateTime::kSize>()));
            const bool microsecondsValid = Word(settings, kSetProgramVersion) >= kTriggerMicrosecondsVersion;
            Segment.TriggerMicroseconds = microsecondsValid ? Word(bytes, kSegTriggerMicroseconds) : 0;
        }
        Acquisition.Fps = Word(bytes, kSegFps);
        // TAoi takes left, top, right, bottom, so the fields are passed in that order rather than
        // the record's.
        Acquisition.Aoi = TAoi{Word(bytes, kSegAoiLeft), Word(bytes, kSegAoiTop), Word(bytes, kSegAoiRight),
                               Word(bytes, kSegAoiBottom)};
        Acquisition.ShutterUs = Word(bytes, kSegShutter);
    }
    info.TriggerTime = Segment.TriggerTime;
    info.TriggerMicroseconds = Segment.TriggerMicroseconds;
    // The AOI images are resized only after the AOI is known.
    ResizeAoiImages();
}

void TVIRKFILECAM::ApplyBlackReference() {
    // BlackMinimum starts at 255. It stays 255 when the file has no black reference, the chunk
    // cannot be read or it holds no pixels.
    Display.BlackMinimum = 255;
    std::vector<uint8_t> payload;
    if (!reader_.info().hasBlackReference || !reader_.readBlackReference(payload))
        return;
    QImage& image = Buffers.BlackRefImage;
    const std::size_t pixels =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
    // A chunk shorter than the sensor fills what it holds; the rest stays black.
    const std::size_t available =
        payload.size() > FrameHeader::kSize ? payload.size() - FrameHeader::kSize : 0;
    const std::size_t n = std::min(pixels, available);
    int32_t minimum = 255;
    // Pixel i goes to row i / width, column i % width, with its grey value in all three bytes: at
    // width 512, pixel 1030 lands in row 2, column 6.
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t v = payload[FrameHeader::kSize + i];
        uint8_t* p = image.scanLine(static_cast<int>(i / image.width())) + (i % image.width()) * 3;
        p[0] = p[1] = p[2] = v;
        minimum = std::min<int32_t>(minimum, v);
    }
    Display.BlackMinimum = minimum;
}

void TVIRKFILECAM::ApplyHostData() {
    const std::vector<uint8_t>& block = reader_.info().hostData;
    // The block is used only at its exact decoded size; otherwise the display, wave and caption
    // fields keep their values.
    if (!reader_.info().hasHostData || block.size() != HostDataBlock::kSize)
        return;
    HostData =
        HostDataBlock::Decode(std::span<const uint8_t, HostDataBlock::kSize>(block.data(), block.size()));
    const int version = HostData.VersionNumber();
    // From kHostDisplayVersion on, out-of-range display values fall back to a default: a chroma of
    // 250 becomes 100, an enhance of 7 becomes 2.
    if (version >= kHostDisplayVersion) {
        Display.Chroma = HostData.Chroma >= 0 && HostData.Chroma <= 200 ? HostData.Chroma : 100;
        Display.Gamma = HostData.Gamma >= 0 && HostData.Gamma <= 2 ? HostData.Gamma : 0;
        Display.Enhance = HostData.Enhance >= 0 && HostData.Enhance <= 4 ? HostData.Enhance : 2;
        Display.WhiteBalanceMode =
            HostData.WhiteBalanceMode >= 0 && HostData.WhiteBalanceMode <= 5 ? HostData.WhiteBalanceMode : 2;
    }
    // Black subtraction needs a version strictly above kHostDisplayVersion, while rotation is
    // taken from any valid block.
    Display.SubtractBlack = version > kHostDisplayVersion && HostData.SubtractBlack();
    Display.Rotation = HostData.Rotation;
    const int32_t level = HostData.LayoutLevel;
    if (level > kWaveLevel) {
        Waveform.WaveChannels = HostData.WaveChannels;
        Waveform.WaveRange = HostData.WaveRange;
    }
    // Caption and double exposure are cleared first, so a layout at or below kCaptionLevel shows
    // neither, even if an earlier parse set them.
    Identity.Caption.clear();
    Acquisition.DoubleExposure = false;
    if (level > kCaptionLevel) {
        Identity.Caption = QString::fromLatin1(HostData.Caption.c_str());
        Acquisition.DoubleExposure = HostData.DoubleExposure == 1;
    }
    if (level > kOutputSizeLevel) {
        Identity.BayerPhase = HostData.BayerPhase;
        Display.OutputSize = HostData.OutputSize;
    }
}

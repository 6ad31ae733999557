// TVIRKCamera: memory segments, the recorded frame range and trigger time, frame headers, and
// saving a recording to a file.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "common/link/ByteOrder.h"
#include "virklink/camera/virk/SegmentLayout.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/settings/LogHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace wire = kestryl::link;

namespace {

QString Num(int64_t n) {
    return QString::number(n);
}

// Segment control record offsets the host reads.
constexpr std::size_t kScrAoiTop = 28;
constexpr std::size_t kScrAoiLeft = 32;
constexpr std::size_t kScrAoiBottom = 36;
constexpr std::size_t kScrAoiRight = 40;
constexpr std::size_t kScrFps = 52;
constexpr std::size_t kScrShutter = 56;
constexpr std::size_t kScrGain = 60;
constexpr std::size_t kScrTriggerPercent = 80;
constexpr std::size_t kRecProgramVersion = 128;
constexpr std::size_t kRecSegmentCount = 208;
// Camera program versions from which the camera offers more.
constexpr int32_t kTriggerMicrosecondsVersion = 8061;
// Segments the camera keeps, segment 0 included.
constexpr int32_t kMaxSegments = 33;

} // namespace

// Ids outside 0..kMaxSegments-1 give nullptr, so callers skip the per-segment copy. A valid id
// beyond the table's end grows the table to reach it.
SegmentInfo* TVIRKCamera::CurrentSegmentInfo() {
    if (seg() < 0 || seg() >= kMaxSegments)
        return nullptr;
    if (static_cast<std::size_t>(seg()) >= Segment.Segments.size())
        Segment.Segments.resize(static_cast<std::size_t>(seg()) + 1);
    return &Segment.Segments[static_cast<std::size_t>(seg())];
}

// A positive result becomes the new SegmentId. Zero or negative results leave SegmentId alone and
// are returned as they are.
int32_t TVIRKCamera::CreateSegment(int32_t frameCount) {
    if (Driver == nullptr)
        return -1;
    int32_t result = 0;
    Calls("VIRK_CreateSegment");
    Driver->VIRK_CreateSegment(cam(), frameCount, &result);
    Log(QStringLiteral("Create Segment returns : ") + Num(result));
    if (result > 0)
        Segment.SegmentId = result;
    return result;
}

// Runs the four reads in order and stops at the first nonzero status. The digital shift's status
// is the final result.
int32_t TVIRKCamera::RefreshParameters() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Getting Current"));
    if (const int32_t status = GetAOI(); status != 0)
        return status;
    if (const int32_t status = GetFps(); status != 0)
        return status;
    if (const int32_t status = GetShutter(); status != 0)
        return status;
    return ReadDigitalShift();
}

int32_t TVIRKCamera::GetFrameRange() {
    if (Driver == nullptr)
        return -1;
    int32_t first = 0, last = 0, status = 0;
    Calls("VIRK_GetFrameRange");
    Driver->VIRK_GetFrameRange(cam(), seg(), &first, &last, &status);
    if (status == 0) {
        // Each successful read resets the save range to the whole recorded range.
        Segment.FirstFrame = Segment.SaveStart = first;
        Segment.LastFrame = Segment.SaveEnd = last;
        if (SegmentInfo* info = CurrentSegmentInfo()) {
            info->FirstFrame = info->SaveStart = first;
            info->LastFrame = info->SaveEnd = last;
        }
    }
    // Computed even after a failed read, from the previous values. Example: first -100 and last
    // 399 give 100 + 399 + 1 = 500 frames.
    Segment.FrameCount = std::abs(Segment.FirstFrame) + std::abs(Segment.LastFrame) + 1;
    return status;
}

void TVIRKCamera::StoreTriggerTime(const uint16_t* date, const uint16_t* time) {
    // date: year, month, day of week, day; time: hour, minute, second, millisecond.
    const QDate day(date[0], date[1], date[3]);
    const QTime clock(time[0], time[1], time[2], time[3]);
    Log(QStringLiteral("time is ") + QStringLiteral("%1:%2:%3.%4")
                                         .arg(time[0], 2, 10, QLatin1Char('0'))
                                         .arg(time[1], 2, 10, QLatin1Char('0'))
                                         .arg(time[2], 2, 10, QLatin1Char('0'))
                                         .arg(time[3], 3, 10, QLatin1Char('0')));
    Log(QStringLiteral("date is ") + QStringLiteral("%1/%2/%3")
                                         .arg(date[3], 2, 10, QLatin1Char('0'))
                                         .arg(date[1], 2, 10, QLatin1Char('0'))
                                         .arg(date[0]));
    // A camera that never saw a trigger reports year 0; an impossible date is no time either.
    if (date[0] == 0 || !day.isValid() || !clock.isValid())
        return;
    // Days since 30 December 1899, plus the fraction of the day. Example: 1 January 1900 at 12:00
    // gives 2 + 0.5 = 2.5.
    const double days = double(QDate(1899, 12, 30).daysTo(day)) + clock.msecsSinceStartOfDay() / 86400000.0;
    Segment.TriggerTime = days;
    if (SegmentInfo* info = CurrentSegmentInfo())
        info->TriggerTime = days;
}

int32_t TVIRKCamera::ReadTriggerTime() {
    if (Driver == nullptr)
        return -1;
    std::array<uint16_t, 4> date{}, time{};
    int32_t status = 0;
    // The camera program version is a little-endian value in the settings record. Programs older
    // than kTriggerMicrosecondsVersion use the plain call, which leaves TriggerMicroseconds
    // unchanged.
    const int32_t program =
        wire::readLeI32(std::span<const uint8_t>(Identity.SettingsRecord), kRecProgramVersion);
    if (program < kTriggerMicrosecondsVersion) {
        Calls("VIRK_GetTriggerTime");
        Driver->VIRK_GetTriggerTime(cam(), seg(), date.data(), time.data(), &status);
        if (status == 0)
            StoreTriggerTime(date.data(), time.data());
        return status;
    }
    int32_t microseconds = 0;
    Calls("VIRK_GetTriggerTimeEx");
    Driver->VIRK_GetTriggerTimeEx(cam(), seg(), date.data(), time.data(), &microseconds, &status);
    if (status == 0) {
        StoreTriggerTime(date.data(), time.data());
        Segment.TriggerMicroseconds = microseconds;
        if (SegmentInfo* info = CurrentSegmentInfo())
            info->TriggerMicroseconds = microseconds;
    }
    return status;
}

// ---- frame headers: frame rate and waveforms --------------------------------------------------

int32_t TVIRKCamera::ReadHeader(int32_t frame, FrameHeader& header) {
    if (Driver == nullptr)
        return -1;
    std::array<uint8_t, FrameHeader::kSize> bytes{};
    int32_t status = 0;
    Calls("VIRK_GetHeader");
    Driver->VIRK_GetHeader(cam(), seg(), frame, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // The camera announces the header's data stream with 1001 or 1006.
    if (status != 1001 && status != 1006)
        return status < 0 ? status : -1;
    // Reached only on 1001 or 1006. Other statuses are not decoded: a negative one is returned as
    // is and a non-negative one as -1, so the caller sees 0 only for a decoded header.
    header = FrameHeader::Decode(bytes);
    return 0;
}

int32_t TVIRKCamera::MeasureFrameRate() {
    if (Driver == nullptr)
        return -1;
    // The shared routine reads each header it needs through this callback, one frame of the
    // current segment per call.
    return MeasureFrameRateFrom(
        [this](int32_t frame, FrameHeader& header) { return ReadHeader(frame, header); });
}

int32_t TVIRKCamera::LoadWaveData() {
    if (Driver == nullptr)
        return -1;
    return LoadWaveDataFrom([this](int32_t frame, FrameHeader& header) { return ReadHeader(frame, header); });
}

// ---- segments ---------------------------------------------------------------------------------

int32_t TVIRKCamera::LoadSegmentInfo() {
    if (Driver == nullptr)
        return -1;
    // The shift is read first and its status is ignored.
    ReadDigitalShift();
    std::array<uint8_t, SegmentInfo::kControlRecordSize> record{};
    int32_t status = 0;
    Calls("VIRK_GetSegmentControlRecord");
    Driver->VIRK_GetSegmentControlRecord(cam(), seg(), record.data(), static_cast<int32_t>(record.size()),
                                         &status);
    if (status != 0)
        return status;
    const std::span<const uint8_t> r(record);
    Acquisition.TriggerPercent = wire::readLeI32(r, kScrTriggerPercent);
    // TAoi takes left, top, right, bottom, while the record stores top, left, bottom, right at
    // increasing offsets.
    Acquisition.Aoi = TAoi{wire::readLeI32(r, kScrAoiLeft), wire::readLeI32(r, kScrAoiTop),
                           wire::readLeI32(r, kScrAoiRight), wire::readLeI32(r, kScrAoiBottom)};
    Acquisition.Fps = wire::readLeI32(r, kScrFps);
    Acquisition.ShutterUs = wire::readLeI32(r, kScrShutter);
    Acquisition.GainCode = wire::readLeI32(r, kScrGain);
    if (SegmentInfo* info = CurrentSegmentInfo())
        info->CopyFromControlRecord(record);
    // Segment 0 gets no trigger time. The trigger read's status is ignored: LoadSegmentInfo
    // returns 0 once the record itself was read.
    if (seg() != 0)
        ReadTriggerTime();
    return 0;
}

// n == -1 only reloads the segment table and leaves the camera's layout unchanged. Any other n
// must lie within kMinLayoutSegments..kMaxLayoutSegments, else the result is -1 and nothing
// happens.
int32_t TVIRKCamera::ResetSegments(int32_t n) {
    if (Driver == nullptr)
        return -1;
    if (n != -1 && (n < kMinLayoutSegments || n > kMaxLayoutSegments))
        return -1;
    ForgetLiveFrame();
    if (n != -1) {
        Log(QStringLiteral("Resetting Segment Control"));
        int32_t status = 0;
        Calls("VIRK_ResetSegmentControl");
        Driver->VIRK_ResetSegmentControl(cam(), &status);
        Log(QStringLiteral("reset Status is ") + Num(status));
        Log(QStringLiteral("Resetting Default AOI (seg 0)"));
        int32_t framesThatFit = 0;
        Calls("VIRK_SetAoi");
        // Sets segment 0's AOI to the whole sensor, up to row height-1 and column width-1. The
        // driver reports how many frames of that size fit.
        Driver->VIRK_SetAoi(cam(), 0, 0, 0, Identity.SensorHeight - 1, Identity.SensorWidth - 1,
                            &framesThatFit);
        Log(QStringLiteral("reset AOI Status is ") + Num(framesThatFit));
        const int32_t perSegment = FramesPerSegment(framesThatFit, MemoryRatio.Value(), n);
        // Segments of no frames are no segments; the table is reloaded as the camera has it.
        if (perSegment > 0) {
            // Taken once, so every new segment gets the values that were current before the first
            // one was created.
            const TAoi aoi = Acquisition.Aoi;
            const int32_t fps = Acquisition.Fps;
            const int32_t shutter = Acquisition.ShutterUs;
            for (int32_t i = 0; i < n; ++i) {
                // Creation stops at the first segment the camera refuses. The table below is read
                // back from the camera, not from this loop.
                if (CreateSegment(perSegment) <= 0)
                    break;
                ApplyParameters(aoi, fps, shutter);
            }
        }
    }
    Segment.SegmentId = 0;
    ReadSettings();
    // The segment count sits in the settings record and is clamped to 0..kMaxSegments; for
    // example, 40 becomes 33. Each id is then loaded in turn, and per-segment failures are
    // ignored.
    const int32_t count =
        wire::readLeI32(std::span<const uint8_t>(Identity.SettingsRecord), kRecSegmentCount);
    Sizes.SegmentCount = std::clamp(count, 0, kMaxSegments);
    Segment.Segments.resize(static_cast<std::size_t>(Sizes.SegmentCount));
    for (int32_t id = 0; id < Sizes.SegmentCount; ++id) {
        Segment.SegmentId = id;
        LoadSegmentInfo();
    }
    // Segment 1 is left selected even when fewer than two segments were loaded.
    Segment.SegmentId = 1;
    return 0;
}

// ---- saving a recording -----------------------------------------------------------------------

int32_t TVIRKCamera::SaveRecording(const QString& path) {
    if (Driver == nullptr)
        return -1;
    SaveAborted = false;
    // The space check looks at the file system of the file's own folder.
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo storage(folder);
    // Example: a 512 x 512 AOI and 100 frames need (262144 + 500) x 100 + 2048 = 26266448 bytes. A
    // negative frame count counts as 0, leaving 2048.
    const int64_t frames = int64_t{Segment.SaveEnd} - Segment.SaveStart + 1;
    const int64_t needed =
        (int64_t{Acquisition.Aoi.Width()} * Acquisition.Aoi.Height() + 500) * std::max<int64_t>(frames, 0) +
        2048;
    // Both checks fail before any driver call: a folder that does not exist gives -1, and too
    // little space (needed at least what is available) gives -99.
    if (!storage.isValid()) {
        TellOperator(TMessageKind::Error, QStringLiteral("The folder does not exist: ") + folder);
        return -1;
    }
    if (needed >= storage.bytesAvailable()) {
        TellOperator(TMessageKind::Error, QStringLiteral("Unsufficient Disk Space"));
        return -99;
    }
    const QByteArray file = QFile::encodeName(path);
    int32_t status = 0;
    Calls("VIRK_SaveToFile");
    Driver->VIRK_SaveToFile(cam(), seg(), Segment.SaveStart, Segment.SaveEnd, file.constData(), &status);
    Log(QStringLiteral("Save File : ") + path + QStringLiteral(" : Status is ") + Num(status));
    return status;
}

// Polls with mode 1. Returns the percentage, clamped to 0..100, while the save runs, and 101 once
// it has ended.
int32_t TVIRKCamera::GetSaveProgress() {
    if (Driver == nullptr)
        return -1;
    int32_t done = 0, percent = 0, status = 0;
    Calls("VIRK_GetSaveFileStatus");
    Driver->VIRK_GetSaveFileStatus(cam(), 1, &done, &percent, &status);
    Log(QStringLiteral("Save Status: ") + Num(percent) + QStringLiteral("% - DONESTATUS : ") + Num(done));
    // 1: the save is still running; anything else means it has ended.
    return done == 1 ? std::clamp(percent, 0, 100) : 101;
}

// The same status call with mode 2. Its status is ignored; SaveAborted is set and 0 is returned
// regardless.
int32_t TVIRKCamera::AbortSave() {
    if (Driver == nullptr)
        return -1;
    int32_t done = 0, percent = 0, status = 0;
    Calls("VIRK_GetSaveFileStatus");
    Driver->VIRK_GetSaveFileStatus(cam(), 2, &done, &percent, &status);
    SaveAborted = true;
    return 0;
}

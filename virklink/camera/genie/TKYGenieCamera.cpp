/*
 * Runs one Genie camera through the application's camera states (ready, wait, view, arm, record,
 * recorded) on top of GenieDevice. The owner's thread calls the operations and polls GetStatus and
 * GetFrame; Aravis's threads call OnFrame and OnLost, which share the counters, the writer queue
 * and the live frame with it under sync_ and change state_ atomically. In ring mode (E64Mode 0)
 * the recording is the frozen set of transfer buffers; in the streaming modes OnFrame queues
 * buffer indexes for a writer thread that writes two scratch files or a KYF stream and requeues
 * the buffers. A recording that ends on another thread is finished on the owner's thread by the
 * next GetStatus, after which GetFrame, MeasureFrameRate and the download thread of
 * WriteRecordingFile read frames by their number relative to the trigger.
 */
#include "virklink/camera/genie/TKYGenieCamera.h"

#include "common/kyf/KyfReader.h"
#include "common/link/ByteOrder.h"
#include "virklink/camera/file/ApplicationKyfRecords.h"
#include "virklink/settings/LogHelpers.h"
#include "virklink/settings/TVIRKRegistry.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bytes in front of each frame's pixels in a scratch-file or test-stream record, so record r
// starts at r x (64 + width x height).
constexpr int32_t kStreamRecordHeader = 64;

QString Num(int64_t n) {
    return QString::number(n);
}

// Fractional days: whole days from the day the code names to today, plus milliseconds since
// midnight over 86 400 000 (noon adds 0.5). It becomes Segment.TriggerTime.
double Now() {
    const QDateTime now = QDateTime::currentDateTime();
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

// The record header of a streamed frame: the low 32 bits of its time stamp first, the whole
// stamp at byte 8 (low, high).
std::array<uint8_t, kStreamRecordHeader> StreamRecordHeader(int64_t timestampUs) {
    // Zero-filled so the unused bytes are 0; ReadScratchRecord and ShowTestStreamFrame rebuild the
    // 64-bit stamp from bytes 8 and 12 only.
    std::array<uint8_t, kStreamRecordHeader> header{};
    kestryl::link::writeLeI32(header, 0, static_cast<int32_t>(timestampUs));
    kestryl::link::writeLeI32(header, 8, static_cast<int32_t>(timestampUs & 0xffffffff));
    kestryl::link::writeLeI32(header, 12, static_cast<int32_t>(timestampUs >> 32));
    return header;
}

// Index into a ring of `size`, for any integer.
int64_t Wrap(int64_t value, int64_t size) {
    // A ring of size 0 or less maps everything to 0, so the modulo below never divides by zero.
    if (size <= 0)
        return 0;
    // C++ remainder keeps the sign of the dividend, so Wrap(-3, 10) first gives -3 and then 7.
    const int64_t r = value % size;
    return r < 0 ? r + size : r;
}

// Turns the Genie convention into inclusive edges: left 192, right 832 (exclusive) has width 640
// and becomes right 831; left 0, right 639 stays 639.
TAoi Inclusive(const TAoi& genieAoi) {
    return TAoi{genieAoi.left, genieAoi.top, genieAoi.left + genie::GenieWidth(genieAoi) - 1,
                genieAoi.top + genie::GenieHeight(genieAoi) - 1};
}

// A text that is only digits and dots is meant as an IPv4 address.
bool LooksLikeAddress(const QString& text) {
    // An empty text is not address-like, so Connect falls back to discovery; "1.2.3" is
    // address-like but fails IsIpv4Address and is refused without opening, while a text with
    // letters goes to Open as a device id.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
}

} // namespace

// Fields not copied here keep the values of a default-constructed GenieSettings; E10264 is true
// for any non-zero registry value.
GenieSettings GenieSettings::FromRegistry(const TVIRKRegistry& registry) {
    GenieSettings s;
    s.GbufferCount = registry.GbufferCount;
    s.GMaxBuffers = registry.GMaxBuffers;
    s.E64Mode = registry.E64Mode;
    s.E64XRT = registry.E64XRT;
    s.E64SUI = registry.E64SUI;
    s.EScratchFile = registry.EScratchFile;
    s.KYFStream = registry.KYFStream;
    s.KYFStreamFile = registry.KYFStreamFile;
    s.E10264 = registry.E10264 != 0;
    s.Address = registry.GenieAddress;
    return s;
}

// Starts as a 640 x 480 E64 and lets Connect overwrite the identity from the camera. Mode 1
// triggers at 0 % (everything after the trigger), the other modes at 50 %. When Connect fails
// device_ stays empty and the operations below return -1.
TKYGenieCamera::TKYGenieCamera(const GenieSettings& genie, const CameraSettings& settings,
                               MessagePoster poster)
    : TAnyCamera(640, 480, settings), genie_(genie), poster_(std::move(poster)) {
    scratchNames_ = genie::ScratchFileNames(genie_.EScratchFile);
    Identity.CameraId = kCameraId;
    Identity.Nickname = QStringLiteral("Kestryl_E");
    Identity.ModelCode = QStringLiteral("20");
    Identity.ModelName = QStringLiteral("E64");
    Identity.SensorWidth = 640;
    Identity.SensorHeight = 480;
    Identity.MaxFullFrameFps = 250;
    Acquisition.TriggerPercent = genie_.E64Mode == 1 ? 0 : 50;
    Status.TempHighThreshold = 65;
    Status.TempFaultThreshold = 70;
    Connect();
}

// AbortSave comes first because the download thread reads device_ buffers; StopTransfer then stops
// the stream and joins the writer; the lost handler is cleared before the device goes so it cannot
// call back into this object.
TKYGenieCamera::~TKYGenieCamera() {
    AbortSave();
    StopTransfer();
    StopTestStream();
    if (device_) {
        device_->SetLostHandler(nullptr);
        device_.reset();
        Log(QStringLiteral("Destroyed Genie"));
    }
}

void TKYGenieCamera::Connect() {
    // With an address or id set, that camera is opened; with none, the first camera discovery
    // lists.
    const QString wanted = genie_.Address.trimmed();
    if (LooksLikeAddress(wanted) && !genie::IsIpv4Address(wanted)) {
        notFound_ =
            QStringLiteral("Genie camera address \"") + wanted + QStringLiteral("\" is not an IP address");
        Log(notFound_);
        return;
    }
    QString name = wanted;
    if (name.isEmpty()) {
        const auto devices = genie::DiscoverDevices();
        if (devices.empty()) {
            notFound_ = QStringLiteral("No Genie Cameras Connected");
            Log(notFound_);
            return;
        }
        // With several cameras the choice follows discovery order.
        name = devices.front().DeviceId;
    }
    QString error;
    device_ = genie::GenieDevice::Open(name, error);
    if (!device_) {
        notFound_ = QStringLiteral("No Genie Cameras Connected : ") + error;
        Log(notFound_);
        return;
    }
    Log(QStringLiteral("OPEN CORMAN OK"));
    // Runs on an Aravis thread; it only sets flags and state under sync_, leaving windows to
    // GetStatus.
    device_->SetLostHandler([this] { OnLost(); });

    int32_t sensorWidth = 0;
    int32_t sensorHeight = 0;
    // The result is not checked; zeros leave ModelFor to the name match, or to the E64 fallback.
    device_->SensorSize(sensorWidth, sensorHeight);
    const genie::GenieModel& model =
        genie::ModelFor(device_->ModelName(), sensorWidth, sensorHeight, device_->HasBayerFormat());
    const bool e1024 = QLatin1String(model.ModelName) == QLatin1String("E1024");
    Identity.SensorWidth = model.SensorWidth;
    Identity.SensorHeight = model.SensorHeight;
    Identity.IsColour = model.IsColour;
    // An E1024 with E10264 set is run as an E64: code "22" for colour, "20" for mono, 250 fps full
    // frame, while the identity keeps the 1024 x 768 sensor so AOIs are centred on it.
    if (e1024 && genie_.E10264) {
        Identity.ModelCode = model.IsColour ? QStringLiteral("22") : QStringLiteral("20");
        Identity.ModelName = QStringLiteral("E64");
        Identity.MaxFullFrameFps = 250;
        Log(QStringLiteral("Get Server : CORSTATUS_OK - E64b"));
    } else {
        Identity.ModelCode = QLatin1String(model.ModelCode);
        Identity.ModelName = QLatin1String(model.ModelName);
        Identity.MaxFullFrameFps = model.MaxFullFrameFps;
        Log(e1024 ? QStringLiteral("Get Server : CORSTATUS_OK - E1024")
                  : QStringLiteral("Get Server : CORSTATUS_OK"));
    }
    // "20" and "22" give the E64 list, "21" the E1024 list with its "w" entries.
    Acquisition.FpsList = genie::FpsListFor(Identity.ModelCode);
    Log(QStringLiteral("Get DEVICE Handle : CORSTATUS_OK"));
    // Set only on cameras that have this feature; a failure is logged and the connection goes on.
    if (device_->Has("OutputSelectorOutput_2")) {
        if (device_->SetInteger("OutputSelectorOutput_2", 2) == 0)
            Log(QStringLiteral("Set Output 2"));
        else
            FeatureFail("Set Output 2", device_->LastError());
    }
    DeviceId = device_->DeviceId();
    IpAddress = device_->Address();
    if (const QString mac = device_->PhysicalId(); !mac.isEmpty())
        MacAddress = mac;
    // The shutter, trigger off, output polarity and rate are read or set before the AOI below;
    // GetFps also fills liveEvery_ and streamFrames_. SetSyncIn and SetOutputPolarity call
    // StopTransfer, which does nothing before a stream exists.
    GetShutter();
    SetSyncIn(false, 0);
    SetOutputPolarity(1);
    GetFps();
    GetStatus();
    GetGain();
    // The AOI the present rate gives (the centred 640 x 480 of an E1024 run as an E64).
    const int32_t fps = Acquisition.Fps > 0 ? Acquisition.Fps : 50;
    // Code "20" on a sensor wider than 640 is a mono E1024 run as an E64; the "22" branch centres
    // its AOI, while the "20" rows are absolute positions for a 640-wide sensor.
    const QString code = Identity.ModelCode == QLatin1String("20") && Identity.SensorWidth > 640
                             ? QStringLiteral("22")
                             : Identity.ModelCode;
    const auto choice =
        genie::ChooseAoiForFps(code, std::min(fps, Identity.MaxFullFrameFps), false, false,
                               Identity.SensorWidth, Identity.SensorHeight, Identity.MaxFullFrameFps);
    // SetAOI also creates the host buffers for the new size; with no choice the AOI and line limit
    // stay as they were.
    if (choice) {
        lineLimit_ = choice->LineLimit;
        SetAOI(Inclusive(choice->Aoi));
    }
    Log(QStringLiteral("Xfer Connect"));
}

// Callers pass a name ending in a space, giving for example "Get FPS SAP ERR : " followed by the
// device's error.
QString TKYGenieCamera::FeatureFail(const char* what, const QString& error) {
    const QString text = QLatin1String(what) + QStringLiteral("SAP ERR : ") + error;
    Log(text);
    return text;
}

// ---- state and events -----------------------------------------------------------------------

void TKYGenieCamera::PostState(int32_t state) {
    // Without a poster the event is only logged.
    if (!poster_) {
        Log(QStringLiteral("No form for messages"));
        return;
    }
    // The camera id goes to bit 16 and up, the state to the low 16 bits: id 5, state 3 gives
    // 0x50003.
    poster_(kMessage, (static_cast<uintptr_t>(kCameraId) << 16) | (static_cast<uint32_t>(state) & 0xffffu),
            kStatusEvent);
}

void TKYGenieCamera::PostDropped() {
    if (!poster_) {
        Log(QStringLiteral("No form for messages"));
        return;
    }
    // Same packing as PostState with 8 in the low bits, sent as the dropped-frame event.
    poster_(kMessage, (static_cast<uintptr_t>(kCameraId) << 16) | 8u, kDroppedFrameEvent);
}

// Frames streamed since the trigger: SoftwareTrigger records streamTotal_ in
// streamTotalAtTrigger_.
int64_t TKYGenieCamera::StreamCount() const {
    std::lock_guard lock(sync_);
    return streamTotal_ - streamTotalAtTrigger_;
}

int64_t TKYGenieCamera::FramesReceived() const {
    std::lock_guard lock(sync_);
    return callbacks_;
}

// Polled on the owner's thread: reads the temperature, finishes a recording that ended on another
// thread, reopens scratch files once per recording and reports a lost camera.
int32_t TKYGenieCamera::GetStatus() {
    if (device_ && device_->Has("InternalTemperature")) {
        int64_t t = 0;
        if (device_->GetInteger("InternalTemperature", t) == 0)
            Status.Temperature = static_cast<int32_t>(t);
    }
    const int32_t state = state_.load();
    bool lost = false;
    {
        std::lock_guard lock(sync_);
        lost = lost_;
    }
    // A recording ended on Aravis's thread: the stream is released here, on the owner's thread.
    if ((state == csRecd || state == csReady) && device_ && device_->Streaming()) {
        bool writing = false;
        {
            std::lock_guard lock(sync_);
            writing = !queue_.empty() || streamStopping_;
        }
        // In csReady with frames still queued or a stream stop pending, the release waits for a
        // later poll. In csRecd the stream is stopped at once (camera told only when not lost) and
        // StopWriter joins the writer, dropping what is still queued.
        if (!writing || state == csRecd) {
            device_->Stop(!lost);
            StopWriter();
            // The frame range needs the final counters, so it is computed only after the stream
            // has stopped.
            if (state == csRecd)
                GetFrameRange();
        }
    }
    // Only on the poll that first sees csRecd, in the streaming modes with scratch files. A handle
    // that fails to open is reset, and ReadScratchRecord tries that file again on the first read.
    if (state == csRecd && Status.State != csRecd && genie_.E64Mode != 0 && !StreamsToKyf()) {
        // The scratch files were closed by the writer before the state changed: read them back.
        Log(QStringLiteral("Open Scratch Files to read"));
        bool opened = true;
        for (int i = 0; i < 2; ++i) {
            scratchRead_[i] = std::make_unique<QFile>(scratchNames_[i]);
            if (!scratchRead_[i]->open(QIODevice::ReadOnly)) {
                TellOperator(TMessageKind::Error, scratchRead_[i]->errorString());
                Log(QStringLiteral("Open Scratch File to read - FAILED"));
                scratchRead_[i].reset();
                opened = false;
            }
        }
        if (opened) {
            Log(QStringLiteral("Open Scratch Files to read - SUCCESS"));
            TellOperator(TMessageKind::Information, QStringLiteral("Recording Complete"));
        }
    }
    // The lost message is shown once, on the poll where the state first becomes csReady.
    if (lost && Status.State != state && state == csReady)
        TellOperator(TMessageKind::Error, QStringLiteral("Genie camera '") + Identity.Nickname +
                                              QStringLiteral("' stopped answering"));
    UpdateState(state);
    ShowStatus();
    return Status.State;
}

// ---- transfer --------------------------------------------------------------------------------

int32_t TKYGenieCamera::CreateBuffers() {
    // For an E1024 run as an E64 the ratio uses 480 lines. With GbufferCount 100 and a 256-line
    // AOI: 480 / 256 = 1.875, giving 187, already odd.
    if (!device_)
        return -1;
    const int32_t sensorHeight =
        genie_.E10264 && Identity.ModelName == QLatin1String("E64") ? 480 : Identity.SensorHeight;
    bufferCount_ = genie::BufferCountFor(genie_.GbufferCount, genie_.GMaxBuffers, sensorHeight,
                                         Acquisition.Aoi.Height(), genie_.MaxFramesOverride);
    Log(QStringLiteral("Creating Genie Buffers"));
    // When creation fails, bufferCount_ takes whatever the device kept, so StartTransfer tries
    // again next time.
    if (device_->CreateBuffers(bufferCount_) != 0) {
        Log(QStringLiteral("New Buffer Failed : RES = ") + device_->LastError() +
            QStringLiteral(" count : ") + Num(device_->BufferCount()));
        bufferCount_ = device_->BufferCount();
        return -1;
    }
    // Fewer buffers than asked (host memory) is accepted: the ring is just shorter, and the ranges
    // and stop index use the smaller count.
    if (device_->BufferCount() < bufferCount_) {
        Log(QStringLiteral("Genie ") + device_->LastError());
        bufferCount_ = device_->BufferCount();
    }
    Log(QStringLiteral("REsgister Callback: CORSTATUS_OK"));
    return 0;
}

// The counters are cleared under the lock before Start, so OnFrame of the new stream never sees a
// previous recording's counts or stop points.
int32_t TKYGenieCamera::StartTransfer() {
    if (!device_)
        return -1;
    {
        std::lock_guard lock(sync_);
        callbacks_ = 0;
        callbacksAtTrigger_ = 0;
        lastWholeCallback_ = 0;
        currentBuffer_ = 0;
        stopBuffer_ = -1;
        recordingStopped_ = false;
        hardwareTriggerSeen_ = false;
        streamCount_ = 0;
        streamTotal_ = 0;
        streamTotalAtTrigger_ = 0;
        streamTriggerCount_ = 0;
        streamStopCount_ = -1;
        streamStopping_ = false;
        liveFrameNew_ = false;
        lost_ = false;
    }
    // Rebuilds the buffers after a failed or partial creation, or when the device holds a
    // different count.
    if (bufferCount_ <= 0 || device_->BufferCount() != bufferCount_)
        CreateBuffers();
    // The writer runs before the stream starts, so the first queued frame already has a consumer;
    // a failed Start stops it again.
    if (genie_.E64Mode != 0)
        StartWriter();
    if (device_->Start([this](const genie::StreamFrame& frame) { return OnFrame(frame); }) != 0) {
        Log(QStringLiteral("Xfer Start Error : ") + device_->LastError());
        StopWriter();
        return -1;
    }
    return 0;
}

// Stop waits for the stream thread's last buffer, so no OnFrame can queue after StopWriter has
// joined the writer. A lost camera is released on the host side only.
void TKYGenieCamera::StopTransfer() {
    if (device_ && device_->Streaming()) {
        bool lost = false;
        {
            std::lock_guard lock(sync_);
            lost = lost_;
        }
        device_->Stop(!lost);
        Log(QStringLiteral("Xfer Stopped"));
    }
    StopWriter();
    // The dropped count is only ever raised here, to the device's failed-buffer count when that is
    // larger, since OnFrame and the device events also add to it.
    if (device_) {
        const auto failed = static_cast<int32_t>(device_->FailedBuffers());
        if (failed > droppedFrames_.load())
            droppedFrames_ = failed;
    }
}

// Runs on Aravis's stream thread for each completed buffer. Returning true keeps the buffer for
// the writer, which requeues it; false gives it straight back.
bool TKYGenieCamera::OnFrame(const genie::StreamFrame& frame) {
    // The test stream has its own lock, so it is written before sync_ is taken.
    if (testStreamOn_.load() && frame.Complete)
        AppendTestStream(frame);
    std::unique_lock lock(sync_);
    if (callbackBusy_) {
        Log(QStringLiteral("In Callback"));
        return false;
    }
    currentBuffer_ = frame.Index;
    // Every buffer counts, whole or not; lastWholeCallback_ is the count at the latest whole
    // frame, which GetFrameRange uses when the camera was lost.
    ++callbacks_;
    if (!frame.Complete) {
        droppedFrames_.fetch_add(1);
        PostDropped();
    } else {
        lastWholeCallback_ = callbacks_;
    }
    const int32_t state = state_.load();
    const int32_t mode = genie_.E64Mode;
    bool kept = false;
    bool streaming = false;
    if (mode == 0) {
        // Ring mode: every buffer is given back and overwritten until the trigger's stop buffer
        // arrives; then the camera is stopped and later buffers are ignored, leaving the ring
        // holding the recording.
        if (state == csRec && !recordingStopped_ && frame.Index == stopBuffer_) {
            device_->StopAcquisition();
            recordingStopped_ = true;
            Log(QStringLiteral("Trigger stopped"));
            state_ = csRecd;
            PostState(csRecd);
            return false;
        }
    } else {
        // Mode 1 streams only after the trigger; mode 2 also streams while armed, so frames before
        // the trigger are on disk when it comes.
        streaming = (mode == 1 && state == csRec) || (mode == 2 && (state == csArm || state == csRec));
        if (streaming) {
            if (streamStopping_)
                return false;
            // At the stop count the camera is stopped and an index -1 is queued; it tells the
            // writer to close the files and end the recording. Later frames are refused by the
            // streamStopping_ check above.
            if (state == csRec && streamCount_ == streamStopCount_) {
                Log(QStringLiteral("Stop Transfer : ") + Num(streamCount_));
                device_->StopAcquisition();
                streamStopping_ = true;
                queue_.push_back(Queued{-1, 0, 0, {}});
                writerWake_.notify_one();
                return false;
            }
            if (!frame.Complete)
                return false; // a dropped frame (counted above): the stream keeps whole frames only
            // count fixes the frame's place in the scratch ring: which file and which record.
            Queued q{frame.Index, frame.TimestampUs, streamCount_, {}};
            // The pixels stay in the transfer buffer until the writer gives it back.
            queue_.push_back(std::move(q));
            kept = true;
            ++streamTotal_;
            // With scratch files the count wraps to 0 after streamFrames_ frames, so the two files
            // form a ring of that many records (2000 frames: counts 0..1999, then 0). A KYF stream
            // is never wrapped.
            if (++streamCount_ == streamFrames_ && !StreamsToKyf()) {
                Log(QStringLiteral("reset files : ") + Num(streamCount_) + QStringLiteral("/") +
                    Num(streamFrames_));
                streamCount_ = 0;
            }
            writerWake_.notify_one();
        }
    }
    // A live copy is taken every liveEvery_ callbacks, times E64SUI while streaming: at 1000 fps
    // liveEvery_ is 100, so callbacks 1, 101, 201... are copied; with E64SUI 5 while streaming,
    // every 500. The first frame is always copied.
    const int64_t every =
        std::max<int64_t>(1, streaming ? int64_t{liveEvery_} * std::max(1, genie_.E64SUI) : liveEvery_);
    if (callbacks_ % every == 1 || every == 1 || liveFrame_.empty()) {
        liveFrame_.assign(frame.Data, frame.Data + frame.Size);
        liveFrameTimeUs_ = frame.TimestampUs;
        liveFrameNew_ = true;
    }
    return kept;
}

// Runs on Aravis's heartbeat thread. The stream itself is released by a later GetStatus on the
// owner's thread, with the camera not told.
void TKYGenieCamera::OnLost() {
    std::lock_guard lock(sync_);
    lost_ = true;
    Log(QStringLiteral("Genie camera lost"));
    const int32_t state = state_.load();
    // During a recording the frames received so far become the recording: ring mode ends at once,
    // a stream queues its end marker once.
    if (state == csRec) {
        // Every whole frame received so far is the recording.
        if (genie_.E64Mode == 0) {
            recordingStopped_ = true;
            state_ = csRecd;
            PostState(csRecd);
        } else if (!streamStopping_) {
            streamStopping_ = true;
            queue_.push_back(Queued{-1, 0, 0, {}});
            writerWake_.notify_one();
        }
        return;
    }
    // A camera lost in view, wait or arm falls back to ready; csRecd and csReady are left as they
    // are.
    if (state != csRecd && state != csReady) {
        state_ = csReady;
        PostState(csReady);
    }
}

// ---- the stream writer ---------------------------------------------------------------------

void TKYGenieCamera::StartWriter() {
    // StopWriter first ensures at most one writer thread; the queue is emptied so no index of an
    // earlier stream is written.
    StopWriter();
    {
        std::lock_guard lock(sync_);
        writerStop_ = false;
        queue_.clear();
    }
    writer_ = std::thread([this] { WriterLoop(); });
}

// writerStop_ is set under the lock so the writer's wait predicate sees it before the notify; the
// queue is cleared even when no writer ran.
void TKYGenieCamera::StopWriter() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(sync_);
            writerStop_ = true;
        }
        writerWake_.notify_all();
        writer_.join();
    }
    std::lock_guard lock(sync_);
    queue_.clear();
}

// Runs on its own thread, taking queued buffer indexes in arrival order; file writing happens
// outside sync_ so OnFrame is not held up by the disk.
void TKYGenieCamera::WriterLoop() {
    for (;;) {
        Queued q;
        {
            std::unique_lock lock(sync_);
            writerWake_.wait(lock, [this] { return writerStop_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopped with nothing left
            q = std::move(queue_.front());
            queue_.pop_front();
            // Stopped with frames still waiting: the rest are given up and the files closed. An
            // end marker taken here still goes to the code below.
            if (writerStop_ && q.index >= 0) {
                // Stopped: the frames still waiting are given up, the files closed.
                queue_.clear();
                lock.unlock();
                FinishStream();
                return;
            }
        }
        // The files are closed before the state becomes csRecd, so GetStatus reopening the scratch
        // files for reading finds them complete.
        if (q.index < 0) {
            FinishStream();
            EndRecording();
            continue;
        }
        const uint8_t* data = nullptr;
        std::size_t size = 0;
        int64_t ts = 0;
        // The pixels are read in place from the transfer buffer; the buffer is requeued only after
        // the write, and whether or not the read succeeded.
        if (device_->ReadBuffer(q.index, data, size, ts))
            WriteStreamed(q, data);
        device_->Requeue(q.index);
    }
}

// Any existing file is deleted and a fresh one truncated; if either cannot be created both handles
// are dropped and EnterArm fails.
bool TKYGenieCamera::OpenScratchFiles() {
    for (int i = 0; i < 2; ++i) {
        scratchRead_[i].reset();
        if (QFile::exists(scratchNames_[i])) {
            Log(QStringLiteral("waiting for delete File ") + Num(i + 1));
            QFile::remove(scratchNames_[i]);
        }
        scratch_[i] = std::make_unique<QFile>(scratchNames_[i]);
        if (!scratch_[i]->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            TellOperator(TMessageKind::Error, QStringLiteral("Cannot create scratch file ") +
                                                  scratchNames_[i] + QStringLiteral(" : ") +
                                                  scratch_[i]->errorString());
            scratch_[0].reset();
            scratch_[1].reset();
            return false;
        }
    }
    return true;
}

bool TKYGenieCamera::OpenKyfStream() {
    // A name chosen beforehand (by StartTestStream's bench) is used once and only while free;
    // otherwise the next free counter name. It is cleared either way.
    const auto exists = [](const QString& name) { return QFile::exists(name); };
    // The name chosen beforehand (test bench) serves one recording, and only while it is free.
    if (!streamRecordingName_.isEmpty() && !exists(streamRecordingName_))
        streamFileName_ = streamRecordingName_;
    else
        streamFileName_ = genie::NextStreamFileName(genie_.KYFStreamFile, exists);
    streamRecordingName_.clear();
    kyfStream_ = std::make_unique<kestryl::kyf::KyfApplicationWriter>();
    kyfFrames_ = 0;
    flushedFrames_ = 0;
    // The leading records are written with the frame range 0..0 at creation; FinishStream later
    // patches the real last frame.
    const auto leading = LeadingFor(0, 0);
    // An empty name means all thousand counter names are taken, which is reported like a failed
    // creation.
    if (streamFileName_.isEmpty() || !kyfStream_->create(streamFileName_.toStdString()) ||
        !kyfStream_->writeLeading(leading)) {
        TellOperator(TMessageKind::Error, QStringLiteral("Cannot create stream file ") + streamFileName_ +
                                              QStringLiteral(" : ") +
                                              QString::fromStdString(kyfStream_->error()));
        kyfStream_.reset();
        return false;
    }
    Log(QStringLiteral("KYF stream : ") + streamFileName_);
    return true;
}

// Runs on the writer thread. A frame is width x height bytes, one byte per pixel.
void TKYGenieCamera::WriteStreamed(const Queued& q, const uint8_t* pixels) {
    const int64_t frameBytes = int64_t{frameWidth_} * frameHeight_;
    if (kyfStream_) {
        // The first written frame's time stamp is the stream's start; every header holds
        // milliseconds since it.
        if (kyfFrames_ == 0)
            streamStartUs_ = q.timestampUs;
        const auto header = kestryl::kyf::buildApplicationFrameHeader(
            static_cast<int32_t>(q.timestampUs),
            static_cast<float>((q.timestampUs - streamStartUs_) / 1000.0), Acquisition.Fps);
        if (!kyfStream_->writeFrame(header,
                                    std::span<const uint8_t>(pixels, static_cast<std::size_t>(frameBytes)))) {
            Log(QStringLiteral("write failed"));
            return;
        }
        ++kyfFrames_;
        // The flush test uses the buffer index: with the rate 500 and a maximum interval of at
        // least 500, buffers whose index is a multiple of 500 flush, after the frame count is
        // patched.
        const int64_t interval =
            std::clamp<int64_t>(Acquisition.Fps, 1, kestryl::kyf::KyfApplicationWriter::kMaxFlushInterval);
        if (q.index % interval == 0) {
            // The file names the frames it holds before they go to disk: a writer killed later
            // leaves a file whose segment counts exactly its flushed frames (or fewer than it holds).
            kyfStream_->patchLastFrame(static_cast<int32_t>(kyfFrames_ - 1));
            if (kyfStream_->flushIfDue(q.index, Acquisition.Fps))
                flushedFrames_ = kyfFrames_;
            else
                Log(QStringLiteral("Flush Failed"));
        }
        return;
    }
    if (!scratch_[0] || !scratch_[1])
        return;
    // With streamFrames_ 2000, half is 1000: counts 0..1000 go to file 0 as records 0..1000, count
    // 1001 to file 1 record 0, count 1999 to file 1 record 998.
    const int64_t half = streamFrames_ / 2;
    const int file = q.count <= half ? 0 : 1;
    const int64_t record = file == 0 ? q.count : q.count - half - 1;
    if (q.count == half)
        Log(QStringLiteral("switch files"));
    QFile& out = *scratch_[file];
    const auto header = StreamRecordHeader(q.timestampUs);
    if (!out.seek(record * (kStreamRecordHeader + frameBytes)) ||
        out.write(reinterpret_cast<const char*>(header.data()), kStreamRecordHeader) != kStreamRecordHeader ||
        out.write(reinterpret_cast<const char*>(pixels), frameBytes) != frameBytes)
        Log(QStringLiteral("write failed"));
    // The scratch flush interval is the rate capped at 512: at 1000 fps buffer indexes divisible
    // by 512 flush.
    const int64_t interval = std::clamp<int64_t>(std::min(Acquisition.Fps, 512), 1, 512);
    if (q.index % interval == 0 && !out.flush())
        Log(QStringLiteral("Flush Failed"));
}

// Called on the writer thread at a stream's end or stop. The KYF stream gets its final frame
// number (kyfFrames_ - 1) before the last flush and close.
void TKYGenieCamera::FinishStream() {
    if (kyfStream_) {
        if (!kyfStream_->patchLastFrame(static_cast<int32_t>(kyfFrames_ - 1)))
            Log(QString::fromStdString(kyfStream_->error()));
        else
            Log(QStringLiteral("Frame Count Bytes Written = ") + Num(kyfFrames_));
        if (!kyfStream_->flush())
            Log(QStringLiteral("KYF Final Flush Failed"));
        kyfStream_->close();
        flushedFrames_ = kyfFrames_;
        kyfStream_.reset();
    }
    for (int i = 0; i < 2; ++i) {
        if (!scratch_[i])
            continue;
        Log(scratch_[i]->flush() ? QStringLiteral("Final Flushing ") + Num(i + 1)
                                 : QStringLiteral("Final Flush Failed ") + Num(i + 1));
        scratch_[i]->close();
        scratch_[i].reset();
    }
}

// Called by the writer after an end marker; the state is checked under the lock so a recording
// already ended elsewhere is not reposted.
void TKYGenieCamera::EndRecording() {
    std::lock_guard lock(sync_);
    if (state_.load() != csRec)
        return;
    Log(QStringLiteral("Trigger stopped"));
    state_ = csRecd;
    PostState(csRecd);
}

// ---- acquisition parameters ----------------------------------------------------------------

int32_t TKYGenieCamera::GetFps() {
    // Reads the rate from the Genie integer feature, or else the camera's standard float rate
    // rounded. At 250 fps with E64XRT 10: liveEvery_ 25 and streamFrames_ 2500, not doubled above
    // 200.
    if (!device_)
        return -1;
    int32_t fps = 0;
    if (device_->Has("FrameRate")) {
        int64_t value = 0;
        if (device_->GetInteger("FrameRate", value) != 0) {
            FeatureFail("Get FPS ", device_->LastError());
            return -1;
        }
        fps = genie::FpsFromFeatureValue(value);
    } else {
        double value = 0;
        if (device_->GetFrameRate(value) != 0) {
            FeatureFail("Get FPS ", device_->LastError());
            return -1;
        }
        fps = static_cast<int32_t>(std::lround(value));
    }
    Acquisition.Fps = fps;
    // liveEvery_ and streamFrames_ depend on the rate, so every rate change must pass through here
    // before a recording.
    liveEvery_ = std::max(1, fps / 10);
    streamFrames_ = genie::StreamFramesFor(genie_.E64XRT, fps);
    return 0;
}

// Refused while a download thread is still saving. The transfer stops first because the AOI
// changes; the AOI is chosen before the rate is sent, the rate is then read back and the view
// restarted.
int32_t TKYGenieCamera::SetFps(int32_t fps) {
    if (!device_)
        return -1;
    if (download_.joinable() && saveProgress_.load() < 101)
        return -1;
    StopTransfer();
    const QString code = Identity.ModelCode == QLatin1String("20") && Identity.SensorWidth > 640
                             ? QStringLiteral("22")
                             : Identity.ModelCode;
    const auto choice =
        genie::ChooseAoiForFps(code, fps, WideMode, genie_.EngineeringMode, Identity.SensorWidth,
                               Identity.SensorHeight, Identity.MaxFullFrameFps);
    // Set before the camera confirms; the GetFps below replaces it with what the camera reports.
    Acquisition.Fps = fps;
    if (choice) {
        lineLimit_ = choice->LineLimit;
        Sizes.LineLimit = lineLimit_;
        SetAOI(Inclusive(choice->Aoi));
    } else {
        // No AOI is listed for this rate: the present one stays.
        Log(QStringLiteral("no AOI for ") + Num(fps) + QStringLiteral(" fps, AOI kept"));
    }
    int32_t status = 0;
    if (device_->Has("FrameRate"))
        status = device_->SetInteger("FrameRate", genie::FrameRateFeatureValue(fps));
    else
        status = device_->SetFrameRate(fps);
    if (status != 0)
        Log(QStringLiteral(" Genie Set FPS Error : ") + device_->LastError());
    else
        Log(QStringLiteral("FPS set to : ") + Num(fps));
    GetFps();
    EnterView();
    return status;
}

int32_t TKYGenieCamera::FitAoiToFps(int32_t fps) {
    return SetFps(fps);
}

// The shutter also sets output 2's pulse length when that feature exists; that write's result is
// not checked.
int32_t TKYGenieCamera::GetShutter() {
    if (!device_)
        return -1;
    double us = 0;
    if (device_->Has("ExposureTime") ? device_->GetFloat("ExposureTime", us) != 0
                                     : device_->GetExposureUs(us) != 0) {
        FeatureFail("Get Shutter ", device_->LastError());
        return -1;
    }
    Acquisition.ShutterUs = static_cast<int32_t>(std::lround(us));
    Acquisition.AppliedShutterUs = Acquisition.ShutterUs;
    if (device_->Has("PulseDurationOutput_2"))
        device_->SetInteger("PulseDurationOutput_2", Acquisition.ShutterUs);
    return 0;
}

// The operator's shutter: both ShutterUs and AppliedShutterUs follow, while SetAutoShutter changes
// AppliedShutterUs only.
int32_t TKYGenieCamera::SetShutter(int32_t& microseconds) {
    if (!device_)
        return -1;
    Log(QStringLiteral("Genie Set Exposure ") + Num(microseconds));
    const int32_t status = device_->Has("ExposureTime") ? device_->SetFloat("ExposureTime", microseconds)
                                                        : device_->SetExposureUs(microseconds);
    if (status != 0) {
        Log(QStringLiteral(" Genie Set Shutter Error : ") + device_->LastError());
        return status;
    }
    if (device_->Has("PulseDurationOutput_2"))
        device_->SetInteger("PulseDurationOutput_2", microseconds);
    Acquisition.ShutterUs = microseconds;
    Acquisition.AppliedShutterUs = microseconds;
    Log(QStringLiteral("shutter set to : ") + Num(microseconds));
    return 0;
}

int32_t TKYGenieCamera::SetAutoShutter(int32_t& microseconds) {
    if (!device_)
        return -1;
    const int32_t status = device_->Has("ExposureTime") ? device_->SetFloat("ExposureTime", microseconds)
                                                        : device_->SetExposureUs(microseconds);
    if (status != 0) {
        Log(QStringLiteral(" Genie Set Shutter Error : ") + device_->LastError());
        return status;
    }
    Acquisition.AppliedShutterUs = microseconds;
    return 0;
}

// The "Gain" feature is ten times the code, truncated: 35.0 reads back as 3. The standard gain is
// taken as the code itself.
int32_t TKYGenieCamera::GetGain() {
    if (!device_)
        return -1;
    double gain = 0;
    if (device_->Has("Gain") ? device_->GetFloat("Gain", gain) != 0 : device_->GetGain(gain) != 0) {
        FeatureFail("Get Gain ", device_->LastError());
        return -1;
    }
    Acquisition.GainCode =
        device_->Has("Gain") ? static_cast<int32_t>(gain / 10) : static_cast<int32_t>(gain);
    return 0;
}

// The code goes to the "Gain" feature times ten (3 becomes 30.0), or to the standard gain as it
// is.
int32_t TKYGenieCamera::SetGain(int32_t gainIndex) {
    if (!device_)
        return -1;
    Log(QStringLiteral("Genie Set GAin ") + Num(gainIndex));
    const int32_t status =
        device_->Has("Gain") ? device_->SetFloat("Gain", gainIndex * 10.0) : device_->SetGain(gainIndex);
    if (status != 0) {
        Log(QStringLiteral(" Genie Set GAin Error : ") + device_->LastError());
        return status;
    }
    Acquisition.GainCode = gainIndex;
    Log(QStringLiteral("Gain set to : ") + Num(gainIndex));
    return 0;
}

// Takes an inclusive AOI. A stream is stopped and not restarted here; SetFps and SetCentredAoi
// call EnterView afterwards. When the camera refuses the region, Acquisition and the frame size
// keep their old values.
int32_t TKYGenieCamera::SetAOI(const TAoi& aoi) {
    if (!device_)
        return -1;
    if (aoi.Width() < 1 || aoi.Height() < 1 || aoi.left < 0 || aoi.top < 0 ||
        aoi.right >= Identity.SensorWidth || aoi.bottom >= Identity.SensorHeight) {
        Log(QStringLiteral(" Genie Set AOI Error : outside the sensor"));
        return -1;
    }
    const bool wasStreaming = device_->Streaming();
    if (wasStreaming)
        StopTransfer();
    if (device_->SetRegion(aoi.left, aoi.top, aoi.Width(), aoi.Height()) != 0) {
        Log(QStringLiteral(" Genie Set Left Error : ") + device_->LastError());
        return -1;
    }
    Log(QStringLiteral("Left set to : ") + Num(aoi.left));
    Log(QStringLiteral("Top set to : ") + Num(aoi.top));
    Log(QStringLiteral("Width set to : ") + Num(aoi.Width()));
    Log(QStringLiteral("Height set to : ") + Num(aoi.Height()));
    Acquisition.Aoi = aoi;
    frameWidth_ = aoi.Width();
    frameHeight_ = aoi.Height();
    Sizes.FrameBytes = frameWidth_ * frameHeight_;
    ResizeAoiImages();
    // The auto-exposure region: the centred 80 %.
    const int32_t mx = frameWidth_ / 10;
    const int32_t my = frameHeight_ / 10;
    Live.AeRegion = TRegion{mx, my, frameWidth_ - mx, frameHeight_ - my};
    // New frame size means a new payload size, so the host buffers are made again; their result is
    // this call's result.
    return CreateBuffers();
}

int32_t TKYGenieCamera::GetAOI() {
    if (!device_)
        return -1;
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (device_->GetRegion(x, y, w, h) != 0)
        return -1;
    // Turns the camera's offset and size back into inclusive edges: x 192, width 640 gives right
    // 831.
    Acquisition.Aoi = TAoi{x, y, x + w - 1, y + h - 1};
    return 0;
}

// On a 1024 x 768 sensor, 800 x 600 gives Genie edges 112..912 and 84..684, so inclusive 112,84 to
// 911,683.
int32_t TKYGenieCamera::SetCentredAoi(int32_t width, int32_t height) {
    if (width < 1 || height < 1)
        return -1;
    StopTransfer();
    const int32_t status =
        SetAOI(Inclusive(genie::CentredGenieAoi(Identity.SensorWidth, Identity.SensorHeight, width, height)));
    GetFps();
    EnterView();
    return status;
}

int32_t TKYGenieCamera::SetSyncIn(bool on, int32_t polarity) {
    if (!device_)
        return -1;
    const int32_t state = state_.load();
    // A trigger change while armed or recording would change the recording under way, so it is
    // refused.
    if (state == csArm || state == csRec)
        return -1;
    const bool live = device_->Streaming();
    if (live)
        StopTransfer();
    // Each result is ORed in, so any failed step makes status non-zero. The TriggerSelector result
    // is not counted, so cameras without that feature still go on.
    int32_t status = 0;
    if (device_->Has("TriggerEnable")) {
        status |= device_->SetInteger("TriggerEnable", on ? 1 : 0);
        if (on) {
            status |= device_->SetInteger("TriggerSource", 1);
            status |= device_->SetInteger("FramesPerTrigger", 1);
            status |= device_->SetInteger("PolarityInput_2", polarity);
        }
    } else {
        // A camera with the standard trigger controls: one frame per edge on its first line.
        device_->SetString("TriggerSelector", QStringLiteral("FrameStart"));
        status |= device_->SetString("TriggerMode", on ? QStringLiteral("On") : QStringLiteral("Off"));
        if (on) {
            status |= device_->SetString("TriggerSource", QStringLiteral("Line0"));
            status |= device_->SetString("TriggerActivation", polarity == 0 ? QStringLiteral("RisingEdge")
                                                                            : QStringLiteral("FallingEdge"));
        }
    }
    // On failure only the previous on or off is restored, not the source or polarity.
    if (status != 0) {
        FeatureFail("Set Sync In ", device_->LastError());
        // Half a change would leave the camera waiting for edges the row does not show.
        const bool wasOn = Acquisition.SyncInMode != 0;
        if (device_->Has("TriggerEnable"))
            device_->SetInteger("TriggerEnable", wasOn ? 1 : 0);
        else
            device_->SetString("TriggerMode", wasOn ? QStringLiteral("On") : QStringLiteral("Off"));
    } else {
        // SyncInMode 0 is off, 1 rising (polarity 0), 2 falling (polarity 1); the list row shows
        // "M", "SR" or "SF".
        Acquisition.SyncInMode = on ? polarity + 1 : 0;
        if (Windows.ListRow)
            Windows.ListRow(3, on ? (polarity == 0 ? QStringLiteral("SR") : QStringLiteral("SF"))
                                  : QStringLiteral("M"));
    }
    if (live)
        EnterView();
    return status != 0 ? -1 : 0;
}

// Always stops the transfer and does not restart it. Without the feature SyncOutMode is left
// unchanged.
int32_t TKYGenieCamera::SetOutputPolarity(int32_t value) {
    if (!device_)
        return -1;
    StopTransfer();
    if (!device_->Has("PolarityOutput_2")) {
        Log(QStringLiteral("Set Output Polarity : the camera has no output polarity"));
        return -1;
    }
    if (device_->SetInteger("PolarityOutput_2", value) != 0) {
        FeatureFail("Set Output Polarity ", device_->LastError());
        return -1;
    }
    Acquisition.SyncOutMode = value;
    return 0;
}

int32_t TKYGenieCamera::ReadTimestamp(int32_t buffer, int64_t& timestampUs) {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!device_ || !device_->ReadBuffer(buffer, data, size, timestampUs))
        return -1;
    Log(QStringLiteral("read TimeStamp"));
    return 0;
}

int32_t TKYGenieCamera::ResetTimestamp() {
    if (!device_)
        return -1;
    // The first command in this order that the camera has is executed; -1 when it has none.
    // EnterArm ignores the result.
    for (const char* command : {"TimestampReset", "GevTimestampControlReset", "TimestampControlReset"}) {
        if (device_->Has(command)) {
            Log(QStringLiteral("reset TimeStamp"));
            return device_->Execute(command);
        }
    }
    return -1;
}

int32_t TKYGenieCamera::SetNetworkAddress(const QString& address, const QString& mask,
                                          const QString& gateway) {
    // All three texts are checked before the camera's state or the camera itself is looked at.
    for (const QString& text : {address, mask, gateway}) {
        if (!genie::IsIpv4Address(text.trimmed())) {
            TellOperator(TMessageKind::Error,
                         QStringLiteral("\"") + text + QStringLiteral("\" is not an IP address"));
            return -1;
        }
    }
    if (!device_ || state_.load() != csReady) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Camera Must be in READY state to change its address"));
        return -1;
    }
    if (device_->SetPersistentIp(address.trimmed(), mask.trimmed(), gateway.trimmed()) != 0) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("The camera did not take the new address : ") + device_->LastError());
        return -1;
    }
    Log(QStringLiteral("Genie address set to ") + address + QStringLiteral(" (taken at the next start)"));
    return 0;
}

QString TKYGenieCamera::CurrentAddress() const {
    return device_ != nullptr ? device_->Address() : QString();
}

QString TKYGenieCamera::SerialNumber() const {
    if (device_ == nullptr)
        return {};
    const QString id = device_->DeviceId();
    // The text after the last dash; an id without a dash gives mid(0), the whole id.
    return id.mid(id.lastIndexOf(QLatin1Char('-')) + 1);
}

int32_t TKYGenieCamera::ReadNetworkAddress(QString& address, QString& mask, QString& gateway) {
    if (!device_ || device_->GetPersistentIp(address, mask, gateway) != 0)
        return -1;
    return 0;
}

// ---- states -------------------------------------------------------------------------------

int32_t TKYGenieCamera::EnterView() {
    // Refused while a save is running, since restarting the transfer would overwrite the ring the
    // download thread reads. csWait covers the restart; if it fails the camera is ready.
    if (!device_)
        return -1;
    if (download_.joinable() && saveProgress_.load() < 101)
        return -1;
    StopTransfer();
    state_ = csWait;
    UpdateState(csWait);
    ForgetFrameRateReference();
    if (StartTransfer() != 0) {
        state_ = csReady;
        UpdateState(csReady);
        return -1;
    }
    state_ = csView;
    UpdateState(csView);
    PostState(csView);
    return 0;
}

// Old read handles are dropped before the scratch files are reopened and truncated. In streaming
// modes the scratch files open here, while a KYF stream opens at the trigger. The time stamps are
// reset so they count from arming.
int32_t TKYGenieCamera::EnterArm() {
    if (!device_)
        return -1;
    if (download_.joinable() && saveProgress_.load() < 101)
        return -1;
    StopTransfer();
    Log(QStringLiteral("Xfer Stopped"));
    scratchRead_[0].reset();
    scratchRead_[1].reset();
    kyfRead_.reset();
    if (genie_.E64Mode != 0 && !StreamsToKyf() && !OpenScratchFiles())
        return -1;
    ResetTimestamp();
    state_ = csWait;
    UpdateState(csWait);
    if (StartTransfer() != 0) {
        state_ = csReady;
        UpdateState(csReady);
        return -1;
    }
    Log(QStringLiteral("Armed at  : ") +
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    state_ = csArm;
    UpdateState(csArm);
    PostState(csArm);
    return 0;
}

// Only from csArm. A KYF stream file is opened before the state changes, so the first streamed
// frame has a file; if it fails the camera stays armed.
int32_t TKYGenieCamera::SoftwareTrigger() {
    if (state_.load() != csArm)
        return -1;
    Log(QStringLiteral("System Trigger Time : ") +
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    Segment.TriggerTime = Now();
    Segment.TriggerMicroseconds = 0;
    if (StreamsToKyf() && !OpenKyfStream())
        return -1;
    {
        std::lock_guard lock(sync_);
        // The trigger buffer is the last one OnFrame saw; for 101 buffers, trigger 90 at 50 % the
        // stop buffer is 40.
        triggerBuffer_ = currentBuffer_;
        callbacksAtTrigger_ = callbacks_;
        stopBuffer_ = static_cast<int32_t>(
            genie::StopIndexFor(triggerBuffer_, bufferCount_, Acquisition.TriggerPercent));
        // Mode 1 counts from 0 and stops after a full ring, at count streamFrames_ - 1. Mode 2
        // keeps the pre-trigger frames: 2000 frames, count 1500, 50 % gives stop 500.
        if (genie_.E64Mode == 1) {
            streamTriggerCount_ = 0;
            streamCount_ = 0;
            streamTotalAtTrigger_ = streamTotal_;
            streamStopCount_ = streamFrames_ - 1;
        } else if (genie_.E64Mode == 2) {
            streamTriggerCount_ = streamCount_;
            streamTotalAtTrigger_ = streamTotal_;
            streamStopCount_ = genie::StopIndexFor(streamCount_, streamFrames_, Acquisition.TriggerPercent);
        }
        hardwareTriggerSeen_ = false;
        // Set with the stop values under the same lock, so OnFrame never sees csRec with old stop
        // values.
        state_ = csRec;
    }
    UpdateState(csRec);
    PostState(csRec);
    return 0;
}

int32_t TKYGenieCamera::ReturnToReady() {
    if (device_ && device_->Has("InternalTemperature")) {
        int64_t t = 0;
        if (device_->GetInteger("InternalTemperature", t) == 0)
            Log(QStringLiteral("Genie Temp is ") + Num(t));
    }
    // A stream being recorded is not cut off: its stop is moved to 100 frames ahead and the state
    // stays csRec until OnFrame reaches it. Mode 1 is capped at streamFrames_ - 1; mode 2 wraps:
    // count 1950 of 2000 gives 50.
    if (genie_.E64Mode != 0 && state_.load() == csRec) {
        std::lock_guard lock(sync_);
        if (!streamStopping_) {
            // The recording ends 100 frames from now, inside the ring.
            streamStopCount_ = genie_.E64Mode == 1 ? std::min(streamCount_ + 100, streamFrames_ - 1)
                                                   : Wrap(streamCount_ + 100, streamFrames_);
        }
        return 0;
    }
    StopTransfer();
    state_ = csReady;
    UpdateState(csReady);
    PostState(csReady);
    return 0;
}

// ---- the recording -------------------------------------------------------------------------

int32_t TKYGenieCamera::GetFrameRange() {
    genie::FrameRange range;
    std::lock_guard lock(sync_);
    if (genie_.E64Mode == 0) {
        Log(QStringLiteral("Genie TRigger Buffer : ") + Num(triggerBuffer_));
        Log(QStringLiteral("Genie Stop Buffer : ") + Num(stopBuffer_));
        // For 50 % and 101 buffers this gives -39..51 relative to the trigger buffer.
        range = genie::RingFrameRange(Acquisition.TriggerPercent, bufferCount_);
        // Only frames the ring received: a short ARM holds fewer before the trigger, a camera lost
        // in REC fewer after it.
        range.First = static_cast<int32_t>(std::max<int64_t>(range.First, 1 - callbacksAtTrigger_));
        // A frame cut off by a lost camera is not kept.
        const int64_t lastReceived = lost_ ? lastWholeCallback_ : callbacks_;
        range.Last = static_cast<int32_t>(std::min<int64_t>(range.Last, lastReceived - callbacksAtTrigger_));
    } else if (genie_.E64Mode == 1) {
        Log(QStringLiteral("Genie XLRT1 TRigger Buffer : ") + Num(streamTriggerCount_));
        Log(QStringLiteral("Genie XLRT1 Stop Buffer : ") + Num(streamStopCount_));
        const int64_t streamed = streamTotal_ - streamTotalAtTrigger_;
        range = genie::XrtFrameRange(streamed, streamFrames_);
        // A KYF stream holds exactly the frames written, so its last is kyfFrames_ - 1.
        if (StreamsToKyf())
            range.Last = static_cast<int32_t>(kyfFrames_ - 1);
    } else {
        Log(QStringLiteral("Genie XRT TRigger Buffer : ") + Num(streamTriggerCount_));
        Log(QStringLiteral("Genie XRT Stop Buffer : ") + Num(streamStopCount_));
        range = genie::PreTriggerStreamRange(Acquisition.TriggerPercent, streamFrames_);
        // Clamped to what was streamed: no earlier than the frames before the trigger, no later
        // than the last streamed after it.
        range.First = static_cast<int32_t>(std::max<int64_t>(range.First, -streamTotalAtTrigger_));
        range.Last =
            static_cast<int32_t>(std::min<int64_t>(range.Last, streamTotal_ - streamTotalAtTrigger_ - 1));
    }
    Segment.FirstFrame = range.First;
    Segment.LastFrame = range.Last;
    // FrameCount is 0 when Last is below First.
    Segment.FrameCount = std::max(0, range.Last - range.First + 1);
    Segment.SaveStart = range.First;
    Segment.SaveEnd = range.Last;
    return 0;
}

// Frame n relative to the trigger's stream count, wrapped once either way: ring 2000, trigger
// 1500, n 600 gives 2100, then 100; n -1600 gives -100, then 1900.
int64_t TKYGenieCamera::StreamIndexOfFrame(int32_t n) const {
    int64_t k = n + streamTriggerCount_;
    if (k >= streamFrames_)
        k -= streamFrames_;
    if (k < 0)
        k += streamFrames_;
    return k;
}

namespace {

// Uses the file and record split of WriteStreamed; the caller's handles are opened on first use,
// so the download thread reads through handles of its own.
bool ReadScratchRecord(std::array<std::unique_ptr<QFile>, 2>& files, const std::array<QString, 2>& names,
                       int64_t streamFrames, int64_t frameBytes, int64_t k, std::vector<uint8_t>& pixels,
                       int64_t& timestampUs) {
    for (int i = 0; i < 2; ++i) {
        if (!files[i]) {
            files[i] = std::make_unique<QFile>(names[i]);
            if (!files[i]->open(QIODevice::ReadOnly)) {
                Log(QStringLiteral("Open Scratch File to read - FAILED"));
                files[i].reset();
                return false;
            }
        }
    }
    const int64_t half = streamFrames / 2;
    const int file = k <= half ? 0 : 1;
    const int64_t record = file == 0 ? k : k - half - 1;
    const int64_t offset = record * (kStreamRecordHeader + frameBytes);
    QFile& in = *files[file];
    if (!in.seek(offset)) {
        Log(QStringLiteral("seek failed : offset = ") + Num(offset));
        return false;
    }
    std::array<uint8_t, kStreamRecordHeader> header{};
    pixels.resize(static_cast<std::size_t>(frameBytes));
    if (in.read(reinterpret_cast<char*>(header.data()), kStreamRecordHeader) != kStreamRecordHeader ||
        in.read(reinterpret_cast<char*>(pixels.data()), frameBytes) != frameBytes) {
        Log(QStringLiteral("End of File"));
        return false;
    }
    // The stamp is rebuilt from the low half at byte 8 and the high half at byte 12.
    const auto low = static_cast<uint32_t>(kestryl::link::readLeI32(header, 8));
    const auto high = static_cast<uint32_t>(kestryl::link::readLeI32(header, 12));
    timestampUs = static_cast<int64_t>((uint64_t{high} << 32) | low);
    return true;
}

} // namespace

bool TKYGenieCamera::ReadFramePixels(int32_t n, std::vector<uint8_t>& pixels, int64_t& timestampUs) {
    const int64_t frameBytes = int64_t{frameWidth_} * frameHeight_;
    if (genie_.E64Mode == 0) {
        const uint8_t* data = nullptr;
        std::size_t size = 0;
        // Ring mode: 101 buffers, trigger buffer 90, frame 20 reads buffer 110 wrapped to 9. The
        // pixels are cut to the present frame size.
        const auto index = static_cast<int32_t>(Wrap(int64_t{n} + triggerBuffer_, bufferCount_));
        if (!device_ || !device_->ReadBuffer(index, data, size, timestampUs))
            return false;
        pixels.assign(data, data + std::min<std::size_t>(size, static_cast<std::size_t>(frameBytes)));
        return true;
    }
    if (StreamsToKyf()) {
        // The stream file is opened for reading on the first frame read and kept until EnterArm
        // drops it.
        if (!kyfRead_) {
            kyfRead_ = std::make_unique<kestryl::kyf::KyfReader>();
            if (!kyfRead_->open(streamFileName_.toStdString())) {
                TellOperator(TMessageKind::Error, QString::fromStdString(kyfRead_->error()));
                kyfRead_.reset();
                return false;
            }
        }
        std::vector<uint8_t> bytes;
        if (!kyfRead_->readFrame(n, bytes) || bytes.size() < FrameHeader::kSize)
            return false;
        // Only the header's first 4 bytes are read as the time stamp, unsigned, so it is the low
        // 32 bits.
        timestampUs = static_cast<uint32_t>(kestryl::link::readLeI32(bytes, 0));
        pixels.assign(bytes.begin() + FrameHeader::kSize, bytes.end());
        return true;
    }
    const int64_t k = StreamIndexOfFrame(n);
    if (k == streamFrames_ / 2)
        Log(QStringLiteral("switch file next frame"));
    return ReadScratchRecord(scratchRead_, scratchNames_, streamFrames_, frameBytes, k, pixels, timestampUs);
}

int32_t TKYGenieCamera::GetFrame(int32_t frame) {
    // GetStatusQuiet runs GetStatus only when the state changed, so finishing a recording happens
    // through this poll as well.
    const int32_t state = GetStatusQuiet();
    if (state == csReady) {
        ShowNoImageScreen({QStringLiteral("ORV KESTRYL \"E\""),
                           QStringLiteral("Model           :  ") + Identity.ModelName,
                           QStringLiteral("Nick Name       : ") + Identity.Nickname});
        return 0;
    }
    // A hardware trigger seen while armed is turned into the trigger here, on the owner's thread;
    // this call still shows a live frame.
    if (state == csArm) {
        bool triggered = false;
        {
            std::lock_guard lock(sync_);
            triggered = hardwareTriggerSeen_;
        }
        // Only one Genie camera is open at a time: its trigger is the application's trigger.
        if (triggered)
            SoftwareTrigger();
    }
    if (state == csRecd) {
        Segment.CurrentFrame = frame;
        std::vector<uint8_t> pixels;
        int64_t ts = 0;
        if (!ReadFramePixels(frame, pixels, ts))
            return -1;
        currentBufferTimeUs_ = ts;
        // Frame 0 is the trigger frame, so its stamp is the reference for the milliseconds shown.
        if (frame == 0)
            triggerBufferTimeUs_ = ts;
        Buffers.Frame.Pixels = std::move(pixels);
    } else {
        // Any other state shows a copy of the latest live frame, taken under the lock OnFrame
        // fills it under.
        std::lock_guard lock(sync_);
        if (liveFrame_.empty())
            return -1;
        Buffers.Frame.Pixels = liveFrame_;
        currentBufferTimeUs_ = liveFrameTimeUs_;
    }
    return ShowFramePixels();
}

// A header is built as for a file frame so the display decodes the time stamp and the milliseconds
// since the trigger the same way; the image is then scaled by Zoom percent.
int32_t TKYGenieCamera::ShowFramePixels() {
    Buffers.Frame.PixelStart = 0;
    const auto header = kestryl::kyf::buildApplicationFrameHeader(
        static_cast<int32_t>(currentBufferTimeUs_),
        static_cast<float>((currentBufferTimeUs_ - triggerBufferTimeUs_) / 1000.0), Acquisition.Fps);
    DecodeFrameHeader(std::span<const uint8_t, FrameHeader::kSize>(header.data(), FrameHeader::kSize));
    if (const int32_t built = BuildDisplayImage(); built != 0)
        return built;
    DrawFrameOverlay();
    if (Zoom != 100 && Zoom > 0 && !Buffers.DisplayImage.isNull())
        Buffers.DisplayImage =
            Buffers.DisplayImage.scaled(std::max(1, Buffers.DisplayImage.width() * Zoom / 100),
                                        std::max(1, Buffers.DisplayImage.height() * Zoom / 100),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return 0;
}

int32_t TKYGenieCamera::GetStatusQuiet() {
    const int32_t state = state_.load();
    if (state != Status.State)
        GetStatus();
    return Status.State;
}

// Only for a recording: the current frame and its neighbour (the previous one, or the next at the
// first frame) give the rate. Stamps 2000 µs apart give 500 fps; equal stamps or a failed read
// return the set rate.
int32_t TKYGenieCamera::MeasureFrameRate() {
    if (Status.State != csRecd)
        return Acquisition.Fps;
    std::vector<uint8_t> pixels;
    int64_t a = 0, b = 0;
    const int32_t n = Segment.CurrentFrame;
    const int32_t neighbour = n > Segment.FirstFrame ? n - 1 : n + 1;
    if (!ReadFramePixels(n, pixels, a) || !ReadFramePixels(neighbour, pixels, b) || a == b)
        return Acquisition.Fps;
    measuredFps_ = std::abs(static_cast<int32_t>(std::lround(1000000.0 / double(a - b))));
    return measuredFps_;
}

int32_t TKYGenieCamera::AdjustFrameTime(double& milliseconds) {
    if (Status.State == csRecd)
        milliseconds = (currentBufferTimeUs_ - triggerBufferTimeUs_) / 1000.0;
    else
        milliseconds = 0;
    return 0;
}

// The low 32 bits of the frame's stamp and the milliseconds since the trigger stamp.
std::vector<uint8_t> TKYGenieCamera::BuildFileHeader(int64_t timestampUs, int64_t triggerUs,
                                                     int32_t fps) const {
    const auto header = kestryl::kyf::buildApplicationFrameHeader(
        static_cast<int32_t>(timestampUs), static_cast<float>((timestampUs - triggerUs) / 1000.0), fps);
    return {header.begin(), header.end()};
}

int32_t TKYGenieCamera::SaveRecording(const QString& path) {
    return WriteRecordingFile(path);
}

// Only for a finished recording, and refused while another save runs; a finished save thread is
// joined first.
int32_t TKYGenieCamera::WriteRecordingFile(const QString& path) {
    if (GetStatusQuiet() != csRecd) {
        Log(QStringLiteral("WriteRecordingFile : no recording"));
        return -1;
    }
    if (download_.joinable()) {
        if (saveProgress_.load() < 101)
            return -1;
        download_.join();
    }
    GetFrameRange();
    // A KYF stream is copied unless the target is the stream file itself, compared by absolute
    // path; the save counts as finished at once.
    if (StreamsToKyf()) {
        // The stream already is the recording file.
        if (QFileInfo(path).absoluteFilePath() != QFileInfo(streamFileName_).absoluteFilePath()) {
            QFile::remove(path);
            if (!QFile::copy(streamFileName_, path)) {
                TellOperator(TMessageKind::Error, QStringLiteral("Cannot write ") + path);
                return -1;
            }
        }
        saveProgress_ = 101;
        return 0;
    }
    const int32_t start = Segment.SaveStart;
    const int32_t end = Segment.SaveEnd;
    if (end < start)
        return -1;
    auto writer = std::make_shared<kestryl::kyf::KyfApplicationWriter>();
    const auto settings =
        application_kyf::GenieSettings(Identity.ModelCode, Identity.SensorWidth, Identity.SensorHeight,
                                       static_cast<uint8_t>(Acquisition.SyncInMode));
    const auto segment =
        application_kyf::SegmentRecord(Acquisition.Aoi, Acquisition.Fps, Acquisition.ShutterUs,
                                       Acquisition.GainCode, Segment.TriggerTime, false);
    const auto black = application_kyf::BlackReference(Identity.SensorWidth, Identity.SensorHeight);
    const auto host = application_kyf::GenieHostData(Display.OutputSize);
    saveProgress_ = 5;
    // The leading records carry the save range start..end. saveProgress_ goes 5, 8, then per
    // frame, 100, and 101 once the file is closed.
    if (!writer->create(path.toStdString()) ||
        !writer->writeLeading({settings, start, end, segment, black, host})) {
        TellOperator(TMessageKind::Error, QStringLiteral("Cannot write ") + path + QStringLiteral(" : ") +
                                              QString::fromStdString(writer->error()));
        saveProgress_ = 101;
        return -1;
    }
    saveProgress_ = 8;
    abortSave_ = false;
    // Frame 0's time stamp is the trigger time of every frame's header.
    std::vector<uint8_t> pixels;
    int64_t triggerUs = 0;
    // Read on the caller's thread before the download thread starts; frame 0 is the trigger frame.
    ReadFramePixels(0, pixels, triggerUs);
    const int32_t fps = Acquisition.Fps;
    const int64_t frameBytes = int64_t{frameWidth_} * frameHeight_;
    // The download thread reads the stopped ring buffers (nothing writes them while it runs:
    // the transfer is refused until it ends) or the scratch files through handles of its own.
    download_ = std::thread([this, writer, start, end, triggerUs, fps, frameBytes] {
        std::array<std::unique_ptr<QFile>, 2> files;
        std::vector<uint8_t> frame;
        for (int32_t n = start; n <= end && !abortSave_.load(); ++n) {
            int64_t ts = 0;
            bool ok = false;
            if (genie_.E64Mode == 0) {
                const uint8_t* data = nullptr;
                std::size_t size = 0;
                // The same ring mapping as ReadFramePixels; any failed read ends the save with the
                // frames written so far.
                const auto index = static_cast<int32_t>(Wrap(int64_t{n} + triggerBuffer_, bufferCount_));
                ok = device_->ReadBuffer(index, data, size, ts);
                if (ok)
                    frame.assign(data,
                                 data + std::min<std::size_t>(size, static_cast<std::size_t>(frameBytes)));
                else
                    Log(QStringLiteral("Read Buffer Error : ") + Num(index));
            } else {
                ok = ReadScratchRecord(files, scratchNames_, streamFrames_, frameBytes, StreamIndexOfFrame(n),
                                       frame, ts);
                if (!ok)
                    Log(QStringLiteral("read data error  : stream XLRT for save"));
            }
            if (!ok)
                break;
            // Padded or cut to the present frame size so every frame written has the same length.
            frame.resize(static_cast<std::size_t>(frameBytes));
            if (!writer->writeFrame(BuildFileHeader(ts, triggerUs, fps), frame)) {
                Log(QString::fromStdString(writer->error()));
                break;
            }
            if (end > start)
                saveProgress_ = static_cast<int32_t>(int64_t{n - start} * 100 / (end - start));
        }
        saveProgress_ = 100;
        if (!writer->flush())
            Log(QStringLiteral("KYF Final Flush Failed"));
        writer->close();
        saveProgress_ = 101;
    });
    return 0;
}

// Refills the leading members from the present identity and acquisition and returns a leading
// record with the given frame range.
kestryl::kyf::KyfApplicationWriter::Leading TKYGenieCamera::LeadingFor(int32_t first, int32_t last) {
    leadingSettings_ =
        application_kyf::GenieSettings(Identity.ModelCode, Identity.SensorWidth, Identity.SensorHeight,
                                       static_cast<uint8_t>(Acquisition.SyncInMode));
    leadingSegment_ = application_kyf::SegmentRecord(Acquisition.Aoi, Acquisition.Fps, Acquisition.ShutterUs,
                                                     Acquisition.GainCode, Segment.TriggerTime, false);
    leadingBlack_ = application_kyf::BlackReference(Identity.SensorWidth, Identity.SensorHeight);
    leadingHost_ = application_kyf::GenieHostData(Display.OutputSize);
    return {leadingSettings_, first, last, leadingSegment_, leadingBlack_, leadingHost_};
}

int32_t TKYGenieCamera::GetSaveProgress() {
    const int32_t progress = saveProgress_.load();
    // 101 means the download thread has closed its file, so joining here does not block.
    if (progress >= 101 && download_.joinable())
        download_.join();
    return progress;
}

// The flag is checked before each frame; the thread then flushes and closes the file with the
// frames written so far, and the join waits for that.
int32_t TKYGenieCamera::AbortSave() {
    abortSave_ = true;
    if (download_.joinable())
        download_.join();
    saveProgress_ = 101;
    return 0;
}

// ---- the rest of the camera operations -----------------------------------------------------

int32_t TKYGenieCamera::GetDoubleExposure() {
    return 0;
}
int32_t TKYGenieCamera::ReadSettings() {
    return 0;
}
void TKYGenieCamera::LoadIdentity() {}
int32_t TKYGenieCamera::Disconnect() {
    // The camera is released when the object goes.
    return 0;
}
int32_t TKYGenieCamera::CreateSegment(int32_t) {
    return Unsupported("CreateSegment", "Genie cameras");
}
// All three reads run; the first non-zero result in the order rate, shutter, gain is returned.
int32_t TKYGenieCamera::RefreshParameters() {
    const int32_t a = GetFps();
    const int32_t b = GetShutter();
    const int32_t c = GetGain();
    return a != 0 ? a : (b != 0 ? b : c);
}
int32_t TKYGenieCamera::ReadTriggerTime() {
    return 0;
}
int32_t TKYGenieCamera::ReadBlackReference() {
    return 0;
}
int32_t TKYGenieCamera::SetTriggerPosition(int32_t percent) {
    if (percent < 0 || percent > 100)
        return -1;
    Acquisition.TriggerPercent = percent;
    return 0;
}
int32_t TKYGenieCamera::LoadWaveSummary() {
    return Unsupported("LoadWaveSummary", "Genie cameras");
}
int32_t TKYGenieCamera::LoadSegmentInfo() {
    return 0;
}
int32_t TKYGenieCamera::GetFpsList(QStringList& list) {
    // Entries such as "150w" stay as text; empty entries are dropped.
    list = Acquisition.FpsList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return 0;
}
int32_t TKYGenieCamera::GetWaveInserter() {
    return Unsupported("GetWaveInserter", "Genie cameras");
}
int32_t TKYGenieCamera::SetWaveInserter(int32_t, int32_t, int32_t, int32_t) {
    return Unsupported("SetWaveInserter", "Genie cameras");
}
int32_t TKYGenieCamera::LoadWaveData() {
    return Unsupported("LoadWaveData", "Genie cameras");
}

// ---- the test bench's stream file ----------------------------------------------------------

int32_t TKYGenieCamera::StartTestStream(const QString& path) {
    // The file opens before the lock is taken; testStreamOn_ set last lets OnFrame start appending
    // whole frames.
    StopTestStream();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Cannot create ") + path + QStringLiteral(" : ") + file->errorString());
        return -1;
    }
    std::lock_guard lock(testStreamLock_);
    testStream_ = std::move(file);
    testStreamRecords_ = 0;
    testStreamOn_ = true;
    Log(QStringLiteral("Stream to ") + path);
    return 0;
}

void TKYGenieCamera::StopTestStream() {
    std::lock_guard lock(testStreamLock_);
    testStreamOn_ = false;
    if (!testStream_)
        return;
    if (!testStream_->flush())
        Log(QStringLiteral("Final Flush Failed"));
    testStream_->close();
    testStream_.reset();
    Log(QStringLiteral("Stream closed : ") + Num(testStreamRecords_.load()) + QStringLiteral(" frames"));
}

// Runs on the stream thread for complete frames only; a frame shorter than the present frame size
// is skipped.
void TKYGenieCamera::AppendTestStream(const genie::StreamFrame& frame) {
    // The AOI only changes with the transfer stopped, so the frame size is settled here.
    const int64_t frameBytes = int64_t{frameWidth_} * frameHeight_;
    if (frame.Data == nullptr || frame.Size < static_cast<std::size_t>(frameBytes))
        return;
    std::lock_guard lock(testStreamLock_);
    if (!testStream_)
        return;
    const auto header = StreamRecordHeader(frame.TimestampUs);
    if (testStream_->write(reinterpret_cast<const char*>(header.data()), kStreamRecordHeader) !=
            kStreamRecordHeader ||
        testStream_->write(reinterpret_cast<const char*>(frame.Data), frameBytes) != frameBytes) {
        // A full disk: the records written so far stay whole, nothing more is appended.
        Log(QStringLiteral("write failed : ") + testStream_->errorString());
        testStreamOn_ = false;
        testStream_->close();
        testStream_.reset();
        return;
    }
    ++testStreamRecords_;
}

int32_t TKYGenieCamera::OpenTestStreamForReading(const QString& path) {
    CloseTestStreamForReading();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Cannot open ") + path + QStringLiteral(" : ") + file->errorString());
        return -1;
    }
    testRead_ = std::move(file);
    return 0;
}

void TKYGenieCamera::CloseTestStreamForReading() {
    testRead_.reset();
}

// A record is 64 header bytes and the pixels: 640 x 480 gives 307264 bytes, so frame 2 starts at
// 614528. A negative number or a record past the file's end gives kEndOfStream.
int32_t TKYGenieCamera::ShowTestStreamFrame(int32_t n) {
    if (!testRead_)
        return -1;
    const int64_t frameBytes = int64_t{frameWidth_} * frameHeight_;
    const int64_t offset = int64_t{n} * (kStreamRecordHeader + frameBytes);
    if (n < 0 || offset + kStreamRecordHeader + frameBytes > testRead_->size()) {
        Log(QStringLiteral("End of File"));
        return kEndOfStream;
    }
    std::array<uint8_t, kStreamRecordHeader> header{};
    std::vector<uint8_t> pixels(static_cast<std::size_t>(frameBytes));
    if (!testRead_->seek(offset)) {
        Log(QStringLiteral("seek failed : offset = ") + Num(offset) + QStringLiteral("fn = ") + Num(n));
        return -1;
    }
    if (testRead_->read(reinterpret_cast<char*>(header.data()), kStreamRecordHeader) != kStreamRecordHeader ||
        testRead_->read(reinterpret_cast<char*>(pixels.data()), frameBytes) != frameBytes) {
        Log(QStringLiteral("End of File"));
        return kEndOfStream;
    }
    const auto low = static_cast<uint32_t>(kestryl::link::readLeI32(header, 8));
    const auto high = static_cast<uint32_t>(kestryl::link::readLeI32(header, 12));
    currentBufferTimeUs_ = static_cast<int64_t>((uint64_t{high} << 32) | low);
    if (n == 0)
        triggerBufferTimeUs_ = currentBufferTimeUs_;
    Buffers.Frame.Pixels = std::move(pixels);
    return ShowFramePixels();
}

// ---- device events -------------------------------------------------------------------------

TKYGenieCamera::DeviceEvent TKYGenieCamera::DeviceEventFor(const QString& name) {
    if (name == QLatin1String("Camera Event Overflow"))
        return DeviceEvent::CameraEventOverflow;
    if (name == QLatin1String("Memory Overflow"))
        return DeviceEvent::MemoryOverflow;
    if (name == QLatin1String("Input Event 0"))
        return DeviceEvent::InputEvent0;
    return DeviceEvent::Other;
}

// Overflows count as dropped frames. Input event 0 only counts while armed, and GetFrame turns it
// into the trigger. Any other event reposts the present state.
void TKYGenieCamera::OnDeviceEvent(DeviceEvent event) {
    switch (event) {
    case DeviceEvent::CameraEventOverflow:
    case DeviceEvent::MemoryOverflow:
        Log(QStringLiteral("Memory OVERFLOW"));
        droppedFrames_.fetch_add(1);
        PostDropped();
        return;
    case DeviceEvent::InputEvent0: {
        Log(QStringLiteral("Hardware Trigger Camera : ") + Num(Identity.CameraId));
        std::lock_guard lock(sync_);
        if (state_.load() == csArm)
            hardwareTriggerSeen_ = true;
        return;
    }
    case DeviceEvent::Other:
        PostState(state_.load());
        return;
    }
}

bool TKYGenieCamera::HardwareTriggerSeen() const {
    std::lock_guard lock(sync_);
    return hardwareTriggerSeen_;
}

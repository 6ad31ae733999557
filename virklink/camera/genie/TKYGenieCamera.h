#pragma once
// The Genie GigE camera (models "E64" and "E1024") over Aravis. The camera has no recording
// memory: it streams every frame to the host, which keeps the recording in one of three ways
// (GenieSettings::E64Mode, KYFStream):
//   0  a ring of host buffers; the trigger fixes where the ring stops;
//   1  extended recording: from the trigger on, frames go to a ring over two scratch files, or
//      with KYFStream straight into a new KYF file (last frame patched at the end, flushed to
//      disk every min(Fps, 512) frames);
//   2  pre-trigger stream: every frame of ARM and REC goes to the scratch-file ring.
//
// Threading: every operation runs on the GUI thread, like every camera. Aravis delivers frames
// on its stream thread (OnFrame) and a lost camera on its heartbeat thread (OnLost); a writer
// thread writes the streamed frames and a download thread writes recording files. Those
// threads share only the fields under `sync_` (counters, trigger and stop positions, the live
// frame copy, the stream files) and the atomic state; they reach the windows only through the
// thread-safe PostMessage hook (message 1325: id x 65536 + state with 31, dropped frames 8 with
// 32). The GUI thread takes the state they set through GetStatus or the posted event.

#include "common/kyf/KyfApplicationWriter.h"
#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/genie/GenieDevice.h"
#include "virklink/camera/genie/GenieTables.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TVIRKRegistry;
namespace kestryl::kyf {
class KyfReader;
}

// The settings of the Genie cameras, by their stored names.
struct GenieSettings {
    int32_t GbufferCount = 3100;
    int32_t GMaxBuffers = 9999;
    int32_t E64Mode = 0;
    int32_t E64XRT = 65;
    int32_t E64SUI = 15;
    QString EScratchFile;
    bool KYFStream = false;
    QString KYFStreamFile;
    bool E10264 = false;
    int32_t MaxFramesOverride = 0; // 0: none
    bool EngineeringMode = false;
    // Which camera: an Aravis device id or an IPv4 address; empty takes the first one found.
    QString Address;

    static GenieSettings FromRegistry(const TVIRKRegistry& registry);
};

class TKYGenieCamera : public TAnyCamera {
public:
    static constexpr int32_t kCameraId = 11;
    static constexpr uint32_t kMessage = 1325;
    static constexpr intptr_t kStatusEvent = 31;
    static constexpr intptr_t kDroppedFrameEvent = 32;

    // Thread-safe: posts a camera message to the main window (message id, first, second
    // parameter). May be empty ("No form for messages" is logged instead).
    using MessagePoster = std::function<void(uint32_t messageId, uintptr_t wParam, intptr_t lParam)>;

    // Finds and opens the camera; Found() tells whether there was one.
    TKYGenieCamera(const GenieSettings& genie, const CameraSettings& settings, MessagePoster poster);
    ~TKYGenieCamera() override;

    bool Found() const { return device_ != nullptr; }
    // Why the camera was not found (for the log and the operator).
    QString NotFoundReason() const { return notFound_; }

    // ---- TBaseCamera ----------------------------------------------------------------------
    int32_t GetDoubleExposure() override;
    int32_t ReadSettings() override;
    void LoadIdentity() override;
    int32_t Disconnect() override;
    int32_t SetAOI(const TAoi& aoi) override;
    int32_t GetAOI() override;
    int32_t GetStatus() override;
    int32_t GetFps() override;
    int32_t SetFps(int32_t fps) override;
    int32_t GetShutter() override;
    int32_t GetGain() override;
    int32_t SetGain(int32_t gainIndex) override;
    int32_t SetShutter(int32_t& microseconds) override;
    int32_t SetAutoShutter(int32_t& microseconds) override;
    int32_t CreateSegment(int32_t frameCount) override;
    int32_t RefreshParameters() override;
    int32_t ReadTriggerTime() override;
    int32_t MeasureFrameRate() override;
    int32_t SaveRecording(const QString& path) override;
    int32_t GetFrameRange() override;
    int32_t ReadBlackReference() override;
    int32_t SetTriggerPosition(int32_t percent) override;
    int32_t GetFrame(int32_t frame) override;
    int32_t LoadWaveSummary() override;
    int32_t LoadSegmentInfo() override;
    int32_t GetFpsList(QStringList& list) override;
    int32_t GetWaveInserter() override;
    int32_t SetWaveInserter(int32_t mode, int32_t samples, int32_t range, int32_t digitalControl) override;
    int32_t LoadWaveData() override;
    int32_t EnterView() override;
    int32_t EnterArm() override;
    int32_t WriteRecordingFile(const QString& path) override;
    int32_t AdjustFrameTime(double& milliseconds) override;

    // ---- TAnyCamera -----------------------------------------------------------------------
    int32_t GetSaveProgress() override;
    int32_t ReturnToReady() override;
    int32_t SoftwareTrigger() override;
    int32_t AbortSave() override;
    int32_t FitAoiToFps(int32_t fps) override;
    int32_t SetCentredAoi(int32_t width, int32_t height) override;

    // ---- Genie operations -----------------------------------------------------------------
    // Only outside ARM and REC; 0 or -1.
    int32_t SetSyncIn(bool on, int32_t polarity);
    int32_t SetOutputPolarity(int32_t value);
    int32_t ReadTimestamp(int32_t buffer, int64_t& timestampUs);
    int32_t ResetTimestamp();
    // Gives the camera a new persistent IPv4 configuration, taken when it next starts. Only in
    // READY; -1 with a message for an address that does not parse.
    int32_t SetNetworkAddress(const QString& address, const QString& mask, const QString& gateway);
    // The persistent configuration the camera holds; 0 or -1.
    int32_t ReadNetworkAddress(QString& address, QString& mask, QString& gateway);
    // The address the camera answers on now, and its serial number (the last part of its
    // device id); empty when no camera was found.
    QString CurrentAddress() const;
    QString SerialNumber() const;

    // What the main window and the tests read.
    int32_t DroppedFrames() const { return droppedFrames_.load(); }
    int32_t BufferCount() const { return bufferCount_; }
    int64_t StreamFrames() const { return streamFrames_; }
    int64_t StreamCount() const;
    // Frames received since the transfer started.
    int64_t FramesReceived() const;
    int32_t Mode() const { return genie_.E64Mode; }
    bool StreamsToKyf() const { return genie_.KYFStream && genie_.E64Mode == 1; }
    // The KYF file of the present or last direct stream.
    QString StreamFileName() const { return streamFileName_; }
    // Frames the stream writer has flushed to disk (direct KYF stream).
    int64_t FlushedFrames() const { return flushedFrames_.load(); }
    bool WideMode = false; // the chosen rate ended in "w"
    int32_t Zoom = 100;    // display resampling in percent
    QString MacAddress = QStringLiteral("00:00:00:00:00:00");
    QString IpAddress;
    QString DeviceId;
    GenieSettings Genie() const { return genie_; }

    // ---- the test bench's stream file ---------------------------------------------------------
    // While it is open every whole frame received is appended to it as a stream record (the
    // 64-byte record header of the scratch files, then the AOI's pixels). 0, or -1 when the file
    // cannot be created (the operator is told why).
    int32_t StartTestStream(const QString& path);
    // Stops appending and closes the file. The stream thread writes under the same lock, so
    // this returns once the frame being written (if any) is complete.
    void StopTestStream();
    bool TestStreamWriting() const { return testStreamOn_.load(); }
    int64_t TestStreamRecords() const { return testStreamRecords_.load(); }
    // Reading the file back, one record at a time into the display image.
    int32_t OpenTestStreamForReading(const QString& path);
    void CloseTestStreamForReading();
    bool TestStreamReading() const { return testRead_ != nullptr; }
    // 0; kEndOfStream when record n lies past the end of the file; -1 when nothing is open.
    static constexpr int32_t kEndOfStream = -2;
    int32_t ShowTestStreamFrame(int32_t n);
    // The file the next direct KYF stream recording creates (used once, when it does not exist
    // by then); empty: the first free name at the trigger.
    void SetStreamRecordingName(const QString& name) { streamRecordingName_ = name; }
    QString StreamRecordingName() const { return streamRecordingName_; }

    // ---- events of the camera's device channel ------------------------------------------------
    // Overflow: a dropped frame (camera event 8). Input event 0: the hardware trigger input,
    // taken as the trigger at the next live frame while armed.
    enum class DeviceEvent { CameraEventOverflow, MemoryOverflow, InputEvent0, Other };
    static DeviceEvent DeviceEventFor(const QString& name);
    // Any thread.
    void OnDeviceEvent(DeviceEvent event);
    bool HardwareTriggerSeen() const;

private:
    struct Queued {
        int32_t index;
        int64_t timestampUs;
        int64_t count;
        std::vector<uint8_t> copy; // pixels when the buffer could not be kept
    };

    void Connect();
    int32_t CreateBuffers();
    int32_t StartTransfer();
    void StopTransfer();
    void PostState(int32_t state);
    void PostDropped();
    // The state the other threads set, taken over on this thread.
    int32_t GetStatusQuiet();
    QString FeatureFail(const char* what, const QString& error);

    // The display image of Buffers.Frame, stamped with the current buffer's time.
    int32_t ShowFramePixels();

    // Aravis's threads.
    bool OnFrame(const genie::StreamFrame& frame);
    void AppendTestStream(const genie::StreamFrame& frame);
    void OnLost();
    // Writer thread.
    void WriterLoop();
    void StartWriter();
    void StopWriter();
    bool OpenScratchFiles();
    bool OpenKyfStream();
    void WriteStreamed(const Queued& q, const uint8_t* pixels);
    void FinishStream();
    void EndRecording(); // REC -> RECD once the last streamed frame is written (any thread)

    // Reading back a streamed recording.
    bool ReadStreamRecord(int64_t k, std::vector<uint8_t>& pixels, int64_t& timestampUs);
    int64_t StreamIndexOfFrame(int32_t n) const;
    bool ReadFramePixels(int32_t n, std::vector<uint8_t>& pixels, int64_t& timestampUs);
    std::vector<uint8_t> BuildFileHeader(int64_t timestampUs, int64_t triggerUs, int32_t fps) const;
    kestryl::kyf::KyfApplicationWriter::Leading LeadingFor(int32_t first, int32_t last);

    GenieSettings genie_;
    MessagePoster poster_;
    std::unique_ptr<genie::GenieDevice> device_;
    QString notFound_;
    std::array<QString, 2> scratchNames_;
    int32_t bufferCount_ = 0;
    int32_t liveEvery_ = 1;
    int64_t streamFrames_ = 0;
    int32_t lineLimit_ = 480;
    int32_t frameWidth_ = 640;
    int32_t frameHeight_ = 480;
    int32_t measuredFps_ = 0;
    int64_t triggerBufferTimeUs_ = 0;
    int64_t currentBufferTimeUs_ = 0;

    std::atomic<int32_t> state_{csReady};
    std::atomic<int32_t> droppedFrames_{0};
    std::atomic<int64_t> flushedFrames_{0};

    // Shared with Aravis's threads and the writer thread.
    mutable std::mutex sync_;
    int32_t currentBuffer_ = 0;
    int64_t callbacks_ = 0;
    int64_t callbacksAtTrigger_ = 0;
    int64_t lastWholeCallback_ = 0; // the last callback whose frame arrived whole
    int32_t triggerBuffer_ = 0;
    int32_t stopBuffer_ = -1;
    bool hardwareTriggerSeen_ = false;
    bool recordingStopped_ = false;
    bool lost_ = false;
    bool callbackBusy_ = false;
    int64_t streamCount_ = 0;
    int64_t streamTotal_ = 0; // frames streamed since the stream began (no wrap)
    int64_t streamTotalAtTrigger_ = 0;
    int64_t streamTriggerCount_ = 0;
    int64_t streamStopCount_ = -1;
    bool streamStopping_ = false;
    std::vector<uint8_t> liveFrame_;
    int64_t liveFrameTimeUs_ = 0;
    bool liveFrameNew_ = false;
    uint64_t reportedFailures_ = 0;

    // Writer thread and its queue.
    std::thread writer_;
    std::condition_variable writerWake_;
    std::deque<Queued> queue_;
    bool writerStop_ = false;
    std::array<std::unique_ptr<QFile>, 2> scratch_;
    std::unique_ptr<kestryl::kyf::KyfApplicationWriter> kyfStream_;
    QString streamFileName_;
    int64_t kyfFrames_ = 0;
    int64_t streamStartUs_ = 0;

    // Reading streamed recordings back (GUI thread).
    std::array<std::unique_ptr<QFile>, 2> scratchRead_;
    std::unique_ptr<kestryl::kyf::KyfReader> kyfRead_;
    // The leading records of the stream file, alive while it is written.
    std::array<uint8_t, kestryl::link::kCameraSettingsRecordSize> leadingSettings_{};
    std::array<uint8_t, kestryl::kyf::kSegmentRecordSize> leadingSegment_{};
    std::vector<uint8_t> leadingBlack_;
    std::array<uint8_t, 1024> leadingHost_{};

    // The test bench's stream file: written on the stream thread under its lock, read back on
    // the GUI thread.
    std::mutex testStreamLock_;
    std::unique_ptr<QFile> testStream_;
    std::atomic<bool> testStreamOn_{false};
    std::atomic<int64_t> testStreamRecords_{0};
    std::unique_ptr<QFile> testRead_;
    QString streamRecordingName_;

    // Download thread.
    std::thread download_;
    std::atomic<bool> abortSave_{false};
    std::atomic<int32_t> saveProgress_{101};
};

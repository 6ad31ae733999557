#pragma once
// The file camera of KYF recordings: an opened recording file behaves like a camera in READY
// state that holds one recording. The chunk chain is read and checked by the shared KYF reader
// (common/kyf/KyfReader.h); this object turns what the file holds into the camera's state and
// builds display images of its frames.
//
// Life: the main window creates the object (CreateFromFile), calls ParseHeader and closes the
// object when ParseHeader fails. Results: 0 success, -1 with a line in the main log for a file
// that cannot be read; a frame the file does not hold (a file cut short) is never read from
// anywhere else: GetFrame answers -1 and keeps the previous display image.
//
// Threading: as TBaseCamera, GUI thread only.

#include "common/kyf/KyfReader.h"
#include "virklink/camera/TBaseCamera.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class TVIRKFILECAM final : public TBaseCamera {
public:
    static constexpr int32_t kDefaultSensorSize = 512;
    static constexpr int32_t kDefaultMaxFullFrameFps = 800;

    explicit TVIRKFILECAM(const CameraSettings& settings = {});

    // Sets the path and nickname (file name without folder). Nothing is read until ParseHeader.
    static std::unique_ptr<TVIRKFILECAM> CreateFromFile(const QString& path,
                                                        const CameraSettings& settings = {});

    // Reads the leading chunks: settings, segment, black reference and host data. 0, or -1
    // (logged, also kept in LastError) for a file without the magic, a broken chunk chain, or
    // a file that ends before its first frame chunk.
    int32_t ParseHeader();

    // Writes `image` (sensor size; its blue bytes) over the file's black reference chunk, behind
    // 384 zero header bytes. The file is opened read-write for this and parsed again first.
    int32_t WriteBlackImage(const QImage& image);

    const QString& Path() const { return path_; }
    const QString& LastError() const { return lastError_; }
    const kestryl::kyf::KyfInfo& FileInfo() const { return reader_.info(); }
    int64_t FramesBase() const { return static_cast<int64_t>(reader_.info().framesBase); }
    int64_t FrameRecordSize() const;
    bool WaveInfoTaken() const { return waveInfoTaken_; }

    // ---- camera operations ---------------------------------------------------------------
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

private:
    int32_t Fail(const QString& message);
    void ApplySettingsRecord();
    void ApplySegmentChunk();
    void ApplyBlackReference();
    void ApplyHostData();
    int32_t ReadFrameHeader(int32_t frame, FrameHeader& header);

    QString path_;
    QString lastError_;
    kestryl::kyf::KyfReader reader_;
    bool parsed_ = false;
    bool waveInfoTaken_ = false;
    std::vector<uint8_t> frameBytes_; // the last frame chunk's payload as read
};

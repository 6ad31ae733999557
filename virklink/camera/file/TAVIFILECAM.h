#pragma once
// The file camera of AVI videos and numbered TIFF/JPEG/BMP image sequences: an opened file
// behaves like a camera holding one recording, read through TAVIinfo. Frames are shown as the
// file holds them (no overlay, no colour processing). An AVI we exported carries the recording's
// frame numbers and rate; other files count from 0 (AVI) or from their first file's number
// (sequences) at 1000 frames per second.
//
// Life: the main window creates the object (CreateFromFile) and closes it when Open fails.
// Results: 0, or -1 with a line in the main log (also kept in LastError); a frame that cannot be
// read keeps the previous display image and answers -1.
//
// Threading: as TBaseCamera, GUI thread only.

#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/file/TAVIinfo.h"

#include <QString>

#include <cstdint>
#include <memory>

class TAVIFILECAM final : public TBaseCamera {
public:
    explicit TAVIFILECAM(const CameraSettings& settings = {});

    // Sets the path and nickname (file name without folder). Nothing is read until Open.
    static std::unique_ptr<TAVIFILECAM> CreateFromFile(const QString& path,
                                                       const CameraSettings& settings = {});

    // Opens the file, shows its first frame and takes the frame range and rate.
    int32_t Open();

    const QString& Path() const { return path_; }
    const QString& LastError() const { return lastError_; }
    const TAVIinfo& Info() const { return info_; }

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

    QString path_;
    QString lastError_;
    TAVIinfo info_;
    bool open_ = false;
};

#pragma once
// Cameras for the camera-model tests.
//
// TDevicelessCamera is a complete live camera with no device behind it: it answers every
// back-end operation with Unsupported. The test cameras below start from it and supply the
// operations their tests exercise.
// TRecordingCamera holds a recording in memory (frame headers by frame number) and reads its
// frame rate and waveforms from it, as a file camera does from its file.
// TLiveTestCamera produces a live frame on every GetFrame and counts the calls in a counter
// that outlives the camera, so a test can see frame work that arrives after the camera closed.

#include "virklink/camera/TAnyCamera.h"

#include <map>
#include <memory>
#include <stdexcept>

class TDevicelessCamera : public TAnyCamera {
public:
    static constexpr const char* kKind = "a camera without a device";
    using TAnyCamera::TAnyCamera;

    int32_t GetDoubleExposure() override { return Unsupported("GetDoubleExposure", kKind); }
    int32_t ReadSettings() override { return Unsupported("ReadSettings", kKind); }
    void LoadIdentity() override { Unsupported("LoadIdentity", kKind); }
    int32_t Disconnect() override { return Unsupported("Disconnect", kKind); }
    int32_t SetAOI(const TAoi&) override { return Unsupported("SetAOI", kKind); }
    int32_t GetAOI() override { return Unsupported("GetAOI", kKind); }
    int32_t GetStatus() override { return Unsupported("GetStatus", kKind); }
    int32_t GetFps() override { return Unsupported("GetFps", kKind); }
    int32_t SetFps(int32_t) override { return Unsupported("SetFps", kKind); }
    int32_t GetShutter() override { return Unsupported("GetShutter", kKind); }
    int32_t GetGain() override { return Unsupported("GetGain", kKind); }
    int32_t SetGain(int32_t) override { return Unsupported("SetGain", kKind); }
    int32_t SetCaption(const QString&) override { return Unsupported("SetCaption", kKind); }
    int32_t SetShutter(int32_t&) override { return Unsupported("SetShutter", kKind); }
    int32_t SetAutoShutter(int32_t&) override { return Unsupported("SetAutoShutter", kKind); }
    int32_t CreateSegment(int32_t) override { return Unsupported("CreateSegment", kKind); }
    int32_t RefreshParameters() override { return Unsupported("RefreshParameters", kKind); }
    int32_t ReadTriggerTime() override { return Unsupported("ReadTriggerTime", kKind); }
    int32_t MeasureFrameRate() override { return Acquisition.Fps; }
    int32_t SaveRecording(const QString&) override { return Unsupported("SaveRecording", kKind); }
    int32_t GetFrameRange() override { return Unsupported("GetFrameRange", kKind); }
    int32_t ReadBlackReference() override { return Unsupported("ReadBlackReference", kKind); }
    int32_t SetTriggerPosition(int32_t) override { return Unsupported("SetTriggerPosition", kKind); }
    int32_t GetFrame(int32_t) override { return Unsupported("GetFrame", kKind); }
    int32_t LoadWaveSummary() override { return Unsupported("LoadWaveSummary", kKind); }
    int32_t LoadSegmentInfo() override { return Unsupported("LoadSegmentInfo", kKind); }
    int32_t GetFpsList(QStringList&) override { return Unsupported("GetFpsList", kKind); }
    int32_t GetWaveInserter() override { return Unsupported("GetWaveInserter", kKind); }
    int32_t SetWaveInserter(int32_t, int32_t, int32_t, int32_t) override {
        return Unsupported("SetWaveInserter", kKind);
    }
    int32_t LoadWaveData() override { return Unsupported("LoadWaveData", kKind); }
    int32_t EnterView() override { return Unsupported("EnterView", kKind); }
    int32_t EnterArm() override { return Unsupported("EnterArm", kKind); }
    int32_t WriteRecordingFile(const QString&) override { return Unsupported("WriteRecordingFile", kKind); }
    int32_t GetSaveProgress() override { return Unsupported("GetSaveProgress", kKind); }
    int32_t ReturnToReady() override { return Unsupported("ReturnToReady", kKind); }
    int32_t SoftwareTrigger() override { return Unsupported("SoftwareTrigger", kKind); }
    int32_t AbortSave() override { return Unsupported("AbortSave", kKind); }
    int32_t FitAoiToFps(int32_t) override { return Unsupported("FitAoiToFps", kKind); }
};

class TRecordingCamera : public TDevicelessCamera {
public:
    TRecordingCamera() : TDevicelessCamera(64, 48) {}

    std::map<int32_t, FrameHeader> Headers;

    int32_t MeasureFrameRate() override { return MeasureFrameRateFrom(Reader()); }
    int32_t LoadWaveData() override { return LoadWaveDataFrom(Reader()); }
    void EnterViewForTest() { ForgetFrameRateReference(); }

private:
    HeaderReader Reader() {
        return [this](int32_t frame, FrameHeader& header) {
            const auto it = Headers.find(frame);
            if (it == Headers.end())
                return -1;
            header = it->second;
            return 0;
        };
    }
};

struct FrameWorkLog {
    int getFrameCalls = 0;
    int lastFrameAsked = -999;
};

class TLiveTestCamera : public TDevicelessCamera {
public:
    explicit TLiveTestCamera(std::shared_ptr<FrameWorkLog> log)
        : TDevicelessCamera(32, 16), log_(std::move(log)) {}

    bool ThrowOnNextFrame = false;

    int32_t GetFrame(int32_t frame) override {
        ++log_->getFrameCalls;
        log_->lastFrameAsked = frame;
        if (ThrowOnNextFrame) {
            ThrowOnNextFrame = false;
            throw std::runtime_error("sensor gone");
        }
        // Each frame shows a grey level from the call count.
        Buffers.DisplayImage.fill(QColor::fromRgb(log_->getFrameCalls % 256, 0, 0));
        Segment.CurrentFrame = frame;
        return 0;
    }

private:
    std::shared_ptr<FrameWorkLog> log_;
};

// A live camera that renders its frames as a back-end receives them (a 384-byte header, then
// one byte per pixel of the AOI) and converts them through the display pipeline.
class TSyntheticCamera : public TDevicelessCamera {
public:
    TSyntheticCamera(int32_t width, int32_t height) : TDevicelessCamera(width, height) {
        Display.Enhance = 0;
    }

    // Pixel value at AOI (x, y) of frame n.
    std::function<uint8_t(int32_t frame, int32_t x, int32_t y)> Pixel = [](int32_t, int32_t x, int32_t y) {
        return static_cast<uint8_t>(x * 10 + y);
    };
    std::vector<int32_t> AutoShutterRequests;

    int32_t GetFrame(int32_t frame) override {
        const int32_t w = Acquisition.Aoi.Width(), h = Acquisition.Aoi.Height();
        Buffers.Frame.PixelStart = 384;
        Buffers.Frame.Pixels.assign(384 + static_cast<std::size_t>(w) * h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                Buffers.Frame.Pixels[384 + static_cast<std::size_t>(y) * w + x] = Pixel(frame, x, y);
        Segment.CurrentFrame = frame;
        const int32_t status = BuildDisplayImage();
        if (status == 0)
            DrawFrameOverlay();
        return status;
    }

    int32_t SetAutoShutter(int32_t& microseconds) override {
        AutoShutterRequests.push_back(microseconds);
        Acquisition.AppliedShutterUs = microseconds;
        return 0;
    }
};

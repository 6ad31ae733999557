#pragma once
// Cameras for the camera-model tests.
//
// TRecordingCamera holds a recording in memory (frame headers by frame number) and reads its
// frame rate and waveforms from it, as a file camera does from its file.
// TLiveTestCamera produces a live frame on every GetFrame and counts the calls in a counter
// that outlives the camera, so a test can see frame work that arrives after the camera closed.

#include "virklink/camera/TAnyCamera.h"

#include <map>
#include <memory>
#include <stdexcept>

class TRecordingCamera : public TAnyCamera {
public:
    TRecordingCamera() : TAnyCamera(64, 48) {}

    std::map<int32_t, FrameHeader> Headers;

    int32_t MeasureFrameRate() override { return MeasureFrameRateFrom(Reader()); }
    int32_t LoadWaveData() override { return LoadWaveDataFrom(Reader()); }
    void EnterViewForTest() { ForgetFrameRateReference(); }

private:
    HeaderReader Reader() {
        return [this](int32_t frame, FrameHeader& header) {
            const auto it = Headers.find(frame);
            if (it == Headers.end()) return -1;
            header = it->second;
            return 0;
        };
    }
};

struct FrameWorkLog {
    int getFrameCalls = 0;
    int lastFrameAsked = -999;
};

class TLiveTestCamera : public TAnyCamera {
public:
    explicit TLiveTestCamera(std::shared_ptr<FrameWorkLog> log) : TAnyCamera(32, 16), log_(std::move(log)) {}

    bool ThrowOnNextFrame = false;

    int32_t GetFrame(int32_t frame) override {
        ++log_->getFrameCalls;
        log_->lastFrameAsked = frame;
        if (ThrowOnNextFrame) {
            ThrowOnNextFrame = false;
            throw std::runtime_error("sensor gone");
        }
        // Each frame shows a grey level from the call count.
        DisplayImage.fill(QColor::fromRgb(log_->getFrameCalls % 256, 0, 0));
        CurrentFrame = frame;
        return 0;
    }

private:
    std::shared_ptr<FrameWorkLog> log_;
};

// A live camera that renders its frames as a back-end receives them (a 384-byte header, then
// one byte per pixel of the AOI) and converts them through the display pipeline.
class TSyntheticCamera : public TAnyCamera {
public:
    TSyntheticCamera(int32_t width, int32_t height) : TAnyCamera(width, height) { Enhance = 0; }

    // Pixel value at AOI (x, y) of frame n.
    std::function<uint8_t(int32_t frame, int32_t x, int32_t y)> Pixel = [](int32_t, int32_t x, int32_t y) {
        return static_cast<uint8_t>(x * 10 + y);
    };
    std::vector<int32_t> AutoShutterRequests;

    int32_t GetFrame(int32_t frame) override {
        const int32_t w = Aoi.Width(), h = Aoi.Height();
        Frame.PixelStart = 384;
        Frame.Pixels.assign(384 + static_cast<std::size_t>(w) * h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) Frame.Pixels[384 + static_cast<std::size_t>(y) * w + x] = Pixel(frame, x, y);
        CurrentFrame = frame;
        const int32_t status = BuildDisplayImage();
        if (status == 0) DrawFrameOverlay();
        return status;
    }

    int32_t SetAutoShutter(int32_t& microseconds) override {
        AutoShutterRequests.push_back(microseconds);
        AppliedShutterUs = microseconds;
        return 0;
    }
};

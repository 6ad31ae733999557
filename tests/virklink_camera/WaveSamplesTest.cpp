// Waveform unpacking and scaling, waveform loading over a recording and frame-rate measurement.

#include "virklink/camera/WaveSamples.h"

#include "TestCameras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// Packs one 12-bit sample and a 4-bit digital nibble into two bytes.
void Pack(std::array<uint8_t, 80>& b, std::size_t at, uint16_t sample, uint8_t nibble) {
    b[at] = static_cast<uint8_t>(sample >> 4);
    b[at + 1] = static_cast<uint8_t>(((sample & 0xF) << 4) | (nibble & 0xF));
}

TEST(CameraWaveSamples, UnpacksOneTwoAndFourChannels) {
    std::array<uint8_t, 80> b{};
    // One channel: 40 pairs, the nibble is the top digit of the digital word.
    for (std::size_t i = 0; i < 40; ++i)
        Pack(b, 2 * i, static_cast<uint16_t>(100 * i + 5), i % 16);
    WaveSampleSet s = DecodeWaveSamples(b, 1);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(s.Channel[0][i], 100 * i + 5);
        EXPECT_EQ(s.Digital[i], (i % 16) * 4096);
    }
    EXPECT_EQ(s.Channel[0][40], 0);
    EXPECT_EQ(s.Channel[1][0], 0);

    // Two channels: each 4-byte group carries channels 0 and 2.
    b.fill(0);
    for (std::size_t g = 0; g < 20; ++g) {
        Pack(b, 4 * g, static_cast<uint16_t>(4095 - g), 0xA);
        Pack(b, 4 * g + 2, static_cast<uint16_t>(g * 3), 0x3);
    }
    s = DecodeWaveSamples(b, 2);
    for (std::size_t g = 0; g < 20; ++g) {
        EXPECT_EQ(s.Channel[0][g], 4095 - g);
        EXPECT_EQ(s.Channel[2][g], g * 3);
        EXPECT_EQ(s.Channel[1][g], 0);
        EXPECT_EQ(s.Digital[g], 0xA * 4096 + 0x3 * 256);
    }
    EXPECT_EQ(s.Channel[0][20], 0);

    // Four channels: 8-byte groups, digital word from four nibbles.
    b.fill(0);
    for (std::size_t g = 0; g < 10; ++g)
        for (std::size_t c = 0; c < 4; ++c)
            Pack(b, 8 * g + 2 * c, static_cast<uint16_t>(1000 * c + g), static_cast<uint8_t>(c + 1));
    s = DecodeWaveSamples(b, 4);
    for (std::size_t g = 0; g < 10; ++g) {
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(s.Channel[c][g], 1000 * c + g);
        EXPECT_EQ(s.Digital[g], 1 * 4096 + 2 * 256 + 3 * 16 + 4);
    }

    // No channels, or a count the inserter never sends, clears everything.
    for (int channels : {0, 3, 5, -1}) {
        s = DecodeWaveSamples(b, channels);
        for (const auto& ch : s.Channel)
            EXPECT_TRUE(std::all_of(ch.begin(), ch.end(), [](uint16_t v) { return v == 0; })) << channels;
        EXPECT_TRUE(std::all_of(s.Digital.begin(), s.Digital.end(), [](uint16_t v) { return v == 0; }));
    }
}

TEST(CameraWaveSamples, RangeCodesScaleUnipolarAndBipolar) {
    struct Case {
        int code;
        uint16_t raw;
        float volts;
    };
    const Case cases[] = {
        {100, 0, -5.0f},   {100, 4095, 5.0f},
        {50, 0, -2.5f},    {50, 4095, 2.5f},
        {25, 4095, 1.25f}, {10, 0, 0.0f},
        {10, 4095, 10.0f}, {5, 4095, 5.0f},
        {20, 4095, 20.0f}, {20, 2048, static_cast<float>(2048 / 4095.0 * 20)},
        {7, 4095, 0.0f}, // unknown code: scale 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScaleWaveSample(c.raw, c.code), c.volts, 1e-5) << c.code << " " << c.raw;
}

FrameHeader WaveHeader(int channels, int range, int samples, uint16_t base) {
    FrameHeader h;
    h.WaveChannels = static_cast<uint8_t>(channels);
    h.WaveRange = static_cast<uint8_t>(range);
    h.WaveSamplesPerFrame = static_cast<uint8_t>(samples);
    std::array<uint8_t, 80> b{};
    const int per = WaveSamplesPerChannel(channels);
    for (int i = 0; i < per; ++i)
        for (int c = 0; c < std::max(channels, 1); ++c)
            Pack(b, static_cast<std::size_t>(2 * (i * channels + c)),
                 static_cast<uint16_t>((base + i * 409) % 4096), 0);
    h.WaveBytes = b;
    return h;
}

TEST(CameraWaveLoading, FourChannelsBipolarRangeAndTimeSeries) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 1000;
    cam.Segment.SaveStart = -2;
    cam.Segment.SaveEnd = 1;
    for (int f = -2; f <= 1; ++f)
        cam.Headers[f] = WaveHeader(4, 100, 10, static_cast<uint16_t>(f + 2));
    // Full-scale ends of the range on the first frame.
    Pack(cam.Headers[-2].WaveBytes, 0, 0, 0);    // channel 0, sample 0
    Pack(cam.Headers[-2].WaveBytes, 2, 4095, 0); // channel 1, sample 0

    ASSERT_EQ(cam.LoadWaveData(), 0);
    EXPECT_TRUE(cam.Waveform.WaveLoaded);
    const auto& s = cam.Waveform.WaveSeries;
    ASSERT_EQ(s[TBaseCamera::wsTime].size(), 40u);
    EXPECT_FLOAT_EQ(s[TBaseCamera::wsChannel0][0], -5.0f);
    EXPECT_FLOAT_EQ(s[TBaseCamera::wsChannel1][0], 5.0f);
    for (int c = 0; c < 4; ++c)
        for (float v : s[TBaseCamera::wsChannel0 + c]) {
            EXPECT_GE(v, -5.0f);
            EXPECT_LE(v, 5.0f);
        }
    // Time = (frame x s + j) / (Fps x s): frame -2 sample 0 is -2 ms, frame 1 sample 9 is 1.9 ms.
    EXPECT_FLOAT_EQ(s[TBaseCamera::wsTime][0], -0.002f);
    EXPECT_FLOAT_EQ(s[TBaseCamera::wsTime][39], 0.0019f);
    EXPECT_EQ(cam.Waveform.WaveSamplesPerFrame, 10);

    // The same recording with range 10 stays within 0..10 V.
    for (auto& [frame, h] : cam.Headers)
        h.WaveRange = 10;
    ASSERT_EQ(cam.LoadWaveData(), 0);
    EXPECT_FLOAT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsChannel0][0], 0.0f);
    EXPECT_FLOAT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsChannel1][0], 10.0f);
}

TEST(CameraWaveLoading, ChannelCountsSampleLimitsAndReadFailures) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 500;
    cam.Segment.SaveStart = 0;
    cam.Segment.SaveEnd = 2;
    struct Case {
        int channels;
        int samples;
        int32_t result;
        std::size_t entries;
    };
    const Case cases[] = {
        {0, 10, -1, 0},                                  // no channels
        {3, 10, -2, 0},                                  // not 1, 2 or 4
        {1, 40, 0, 120}, {2, 20, 0, 60}, {4, 99, 0, 30}, // a header holds at most 10 samples of 4 channels
        {1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        for (int f = 0; f <= 2; ++f)
            cam.Headers[f] = WaveHeader(c.channels, 10, c.samples, 1);
        EXPECT_EQ(cam.LoadWaveData(), c.result);
        EXPECT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsTime].size(), c.entries);
        EXPECT_EQ(cam.Waveform.WaveLoaded, c.result == 0);
    }

    // The summary flag keeps one sample per frame.
    for (int f = 0; f <= 2; ++f)
        cam.Headers[f] = WaveHeader(4, 10, 10, 1);
    cam.Waveform.WaveSummary = true;
    ASSERT_EQ(cam.LoadWaveData(), 0);
    EXPECT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsTime].size(), 3u);
    cam.Waveform.WaveSummary = false;

    // A frame that cannot be read ends the load with its status and no half-filled series.
    cam.Headers.erase(1);
    EXPECT_EQ(cam.LoadWaveData(), -1);
    EXPECT_TRUE(cam.Waveform.WaveSeries[TBaseCamera::wsTime].empty());
    EXPECT_FALSE(cam.Waveform.WaveLoaded);
}

TEST(CameraWaveLoading, LongRangesLoadOneSamplePerFrame) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 0; // counts as 500
    cam.Segment.SaveStart = 0;
    cam.Segment.SaveEnd = TBaseCamera::kRecordingLoadLimit; // 5001 frames
    for (int f = cam.Segment.SaveStart; f <= cam.Segment.SaveEnd; ++f)
        cam.Headers[f] = WaveHeader(1, 5, 40, 7);
    ASSERT_EQ(cam.LoadWaveData(), 0);
    EXPECT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsTime].size(), 5001u);
    EXPECT_FLOAT_EQ(cam.Waveform.WaveSeries[TBaseCamera::wsTime][500], 1.0f);
}

FrameHeader Stamp(int32_t timeUs, int32_t counter = 0) {
    FrameHeader h;
    h.TimeStampUs = timeUs;
    h.FrameCounter = counter;
    return h;
}

TEST(CameraFrameRate, RecordedFramesCompareWithANeighbour) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 777;
    cam.Status.State = csRecd;
    cam.Segment.FirstFrame = -3;
    cam.Headers = {{-3, Stamp(0)}, {-2, Stamp(500)}, {-1, Stamp(1000)}, {0, Stamp(1333)}, {1, Stamp(1333)}};
    struct Case {
        int32_t frame;
        int32_t fps;
    };
    const Case cases[] = {
        {-3, 2000}, // first frame: compared with the next one
        {-2, 2000},
        {0, 3003}, // 1e6 / 333 = 3003.003
        {1, 777},  // equal time stamps give Fps
    };
    for (const Case& c : cases) {
        cam.Segment.CurrentFrame = c.frame;
        EXPECT_EQ(cam.MeasureFrameRate(), c.fps) << c.frame;
    }
    cam.Segment.CurrentFrame = 5; // a frame the recording does not hold
    EXPECT_EQ(cam.MeasureFrameRate(), 777);
}

TEST(CameraFrameRate, ArmStateComparesSuccessiveLiveHeaders) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 1000;
    cam.Status.State = csArm;
    cam.Segment.CurrentFrame = 0;
    cam.Headers[0] = Stamp(10000, 100);
    EXPECT_EQ(cam.MeasureFrameRate(), 1000); // no previous stamp yet
    cam.Headers[0] = Stamp(10800, 104);      // 800 us over 4 frames
    EXPECT_EQ(cam.MeasureFrameRate(), 5000);
    cam.Headers[0] = Stamp(11200, 104); // same counter: the plain difference
    EXPECT_EQ(cam.MeasureFrameRate(), 2500);
    cam.Headers[0] = Stamp(11200, 110); // no time passed
    EXPECT_EQ(cam.MeasureFrameRate(), 1000);
    cam.EnterViewForTest(); // VIEW forgets the previous stamp
    cam.Headers[0] = Stamp(99999, 200);
    EXPECT_EQ(cam.MeasureFrameRate(), 1000);
}

} // namespace

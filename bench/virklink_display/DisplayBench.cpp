// Frame conversion speed on 1280 x 1024 frames made from a photograph, single-threaded, with
// the OpenCV reference chain (Bayer demosaicing, tone LUT, Lanczos resize) in the same run.
#include "virklink/display/GammaTable.h"
#include "virklink/display/LanczosResampler.h"
#include "virklink/display/TDisplayPipeline.h"
#include "virklink/display/WhiteBalance.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <string>

namespace {

using namespace display;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

// The image is decoded once into a function-local static, and a missing file aborts the run.
// imread gives BGR channel order, which rawFrame relies on.
const cv::Mat& photo() {
    static const cv::Mat image = [] {
        cv::Mat source = cv::imread(std::string(KESTRYL_TESTDATA_DIR) + "/coffee.png", cv::IMREAD_COLOR);
        if (source.empty()) {
            std::abort();
        }
        cv::Mat big;
        cv::resize(source, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
        return big;
    }();
    return image;
}

// Raw sensor bytes of a colour camera with red at (0, 0), or of a mono camera.
const std::vector<uint8_t>& rawFrame(bool colour) {
    // For a colour sensor, each pixel takes the BGR channel that mosaicColourAt names there: red
    // picks index 2, green index 1 and blue index 0. A mono sensor always takes index 1, the green
    // channel.
    static const auto make = [](bool mosaic) {
        const cv::Mat& p = photo();
        std::vector<uint8_t> raw(static_cast<std::size_t>(kWidth) * kHeight);
        for (int r = 0; r < kHeight; ++r) {
            for (int c = 0; c < kWidth; ++c) {
                int byte = 1;
                if (mosaic) {
                    const auto colourAt = mosaicColourAt(r, c, 1);
                    byte = colourAt == MosaicColour::Red ? 2 : colourAt == MosaicColour::Green ? 1 : 0;
                }
                raw[static_cast<std::size_t>(r) * kWidth + c] = p.at<cv::Vec3b>(r, c)[byte];
            }
        }
        return raw;
    };
    // Both buffers are built on the first call, whichever one was asked for, and they live until
    // exit.
    static const std::vector<uint8_t> colourRaw = make(true);
    static const std::vector<uint8_t> monoRaw = make(false);
    return colour ? colourRaw : monoRaw;
}

// The frame only points into raw, so raw must outlive it; the static buffers from rawFrame do.
FrameInput frameFor(const std::vector<uint8_t>& raw) {
    FrameInput frame;
    frame.pixels = raw.data();
    frame.size = raw.size();
    // The bounds are inclusive, so 1279 and 1023 cover the whole 1280 x 1024 frame.
    frame.aoi = AoiRect{0, 0, kWidth - 1, kHeight - 1};
    return frame;
}

void runPipeline(benchmark::State& state, bool colour, DisplaySettings settings) {
    // This setting is process-wide, so OpenCV work inside the pipeline runs on one thread, like
    // the OpenCV reference benchmarks.
    cv::setNumThreads(1);
    const std::vector<uint8_t>& raw = rawFrame(colour);
    const FrameInput frame = frameFor(raw);
    WhiteBalanceState wb; // mode 4: tables built by the first frame, reused afterwards
    TDisplayPipeline pipeline;
    for (auto _ : state) {
        // DoNotOptimize keeps the returned image, and ClobberMemory forces its writes, so the
        // compiler cannot drop the conversion.
        benchmark::DoNotOptimize(pipeline.BuildDisplayImage(frame, SensorLayout{colour, 1}, settings, wb));
        benchmark::ClobberMemory();
    }
    // With kIsRate the iteration count is divided by the elapsed seconds. One frame per iteration
    // makes this frames per second.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MonoGammaEnhance(benchmark::State& state) {
    DisplaySettings s;
    s.gamma = 2;
    s.enhance = 2;
    runPipeline(state, false, s);
}

void BM_ColourFull(benchmark::State& state) {
    DisplaySettings s; // smoothing on, chroma 100
    s.gamma = 2;
    s.enhance = 0;
    runPipeline(state, true, s);
}

void BM_ColourFullEnhance(benchmark::State& state) {
    DisplaySettings s;
    s.gamma = 2;
    s.enhance = 2;
    runPipeline(state, true, s);
}

void BM_ColourSpeedBoost(benchmark::State& state) {
    DisplaySettings s;
    s.gamma = 2;
    s.speedBoost = true;
    runPipeline(state, true, s);
}

void BM_LanczosX2(benchmark::State& state) {
    const cv::Mat& p = photo();
    // Rows are copied one at a time because the Mat row is 3 x 1280 bytes, while a QImage scan
    // line may be padded.
    QImage image(kWidth, kHeight, QImage::Format_BGR888);
    for (int r = 0; r < kHeight; ++r) {
        std::copy(p.ptr<uint8_t>(r), p.ptr<uint8_t>(r) + 3 * kWidth, image.scanLine(r));
    }
    for (auto _ : state) {
        QImage out = resampleLanczos3(image, 2 * kWidth, 2 * kHeight);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// OpenCV references, one thread.
cv::Mat gammaLut() {
    // This uses the same gamma-2 tone table that the pipeline benchmarks select with gamma = 2, so
    // the OpenCV reference applies an identical curve.
    const ToneTable t = gammaTable(2);
    cv::Mat lut(1, 256, CV_8U);
    std::copy(t.begin(), t.end(), lut.ptr<uint8_t>());
    return lut;
}

void BM_OpenCvDemosaicLut(benchmark::State& state) {
    cv::setNumThreads(1);
    const std::vector<uint8_t>& raw = rawFrame(true);
    // This wraps the raw bytes without copying them. The const_cast only satisfies the Mat
    // constructor, because the Mat is read and never written.
    const cv::Mat bayer(kHeight, kWidth, CV_8U, const_cast<uint8_t*>(raw.data()));
    const cv::Mat lut = gammaLut();
    cv::Mat bgr, toned;
    for (auto _ : state) {
        cv::cvtColor(bayer, bgr, cv::COLOR_BayerBG2BGR);
        cv::LUT(bgr, lut, toned);
        benchmark::DoNotOptimize(toned.data);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCvResizeLanczos4(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat& p = photo();
    cv::Mat big;
    for (auto _ : state) {
        // The output is 2560 x 2048, the same size that BM_LanczosX2 asks of resampleLanczos3.
        cv::resize(p, big, cv::Size(2 * kWidth, 2 * kHeight), 0, 0, cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(big.data);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenCvChain(benchmark::State& state) {
    cv::setNumThreads(1);
    const std::vector<uint8_t>& raw = rawFrame(true);
    const cv::Mat bayer(kHeight, kWidth, CV_8U, const_cast<uint8_t*>(raw.data()));
    const cv::Mat lut = gammaLut();
    cv::Mat bgr, toned, big;
    for (auto _ : state) {
        cv::cvtColor(bayer, bgr, cv::COLOR_BayerBG2BGR);
        cv::LUT(bgr, lut, toned);
        // The chain runs demosaic, tone LUT and resize on one frame per iteration, as the OpenCV
        // counterpart of BM_ColourFullLanczosX2.
        cv::resize(toned, big, cv::Size(2 * kWidth, 2 * kHeight), 0, 0, cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(big.data);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ColourFullLanczosX2(benchmark::State& state) {
    DisplaySettings s;
    s.gamma = 2;
    s.enhance = 0;
    // outputSize is the only setting that differs from BM_ColourFull.
    s.outputSize = 12;
    runPipeline(state, true, s);
}

} // namespace

BENCHMARK(BM_MonoGammaEnhance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourFullEnhance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourSpeedBoost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanczosX2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourFullLanczosX2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvDemosaicLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeLanczos4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvChain)->Unit(benchmark::kMillisecond);

// The default reporter is used here, so only the table and the fps counters are printed.
BENCHMARK_MAIN();

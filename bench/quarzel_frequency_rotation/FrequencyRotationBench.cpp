// Forward 2-D FFT of a 1024 x 1024 three-colour spectrum through QRZL_FFT2D against
// FFTW (single precision, measured plan) and OpenCV's dft on the same data; the
// Butterworth filter end to end on a 1280 x 1024 bitmap; QRZL_RotateAngle against
// OpenCV's nearest-neighbour warpAffine.
#include "quarzel/Quarzel.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kFftSize = 1024;
constexpr int kColours = 3;

// Three colours of random spectrum values, the same for every contender.
const std::vector<std::vector<float>>& spectrumData() {
    static const std::vector<std::vector<float>> data = [] {
        // A fixed seed, so every run and every contender transforms the same values.
        std::mt19937 generator(42);
        std::uniform_real_distribution<float> value(0.0f, 255.0f);
        // Six planes, real then imaginary for each colour in turn; loadSpectrum, FFTW and OpenCV
        // all index them as (2c, 2c + 1).
        std::vector<std::vector<float>> planes(2 * kColours, std::vector<float>(size_t(kFftSize) * kFftSize));
        for (size_t p = 0; p < planes.size(); ++p) {
            for (float& v : planes[p])
                v = p % 2 == 0 ? value(generator) : 0.0f; // real image, zero imaginary
        }
        return planes;
    }();
    return data;
}

void loadSpectrum(complex_imagerec* spectrum) {
    // Red, green and blue pair with planes 0-1, 2-3 and 4-5 of spectrumData.
    float** planes[] = {spectrum->redRe,   spectrum->redIm,  spectrum->greenRe,
                        spectrum->greenIm, spectrum->blueRe, spectrum->blueIm};
    for (int p = 0; p < 2 * kColours; ++p) {
        for (int r = 0; r < kFftSize; ++r) {
            // Rows are reached through per-row pointers, so each of the 1024 rows is copied on its
            // own.
            std::memcpy(planes[p][r], spectrumData()[p].data() + size_t(r) * kFftSize,
                        kFftSize * sizeof(float));
        }
    }
}

void BM_QuarzelFft2DForward(benchmark::State& state) {
    complex_imagerec* spectrum = QRZL_NewComplex(kFftSize, kFftSize);
    loadSpectrum(spectrum);
    QRZL_FFT2D(spectrum, -1); // plans once, outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        // The transform writes its result back into spectrum, so the input is reloaded, outside
        // the timing, before every call.
        loadSpectrum(spectrum);
        state.ResumeTiming();
        QRZL_FFT2D(spectrum, -1);
        benchmark::DoNotOptimize(spectrum->redRe[1][1]);
    }
    QRZL_FreeComplex(spectrum);
}
BENCHMARK(BM_QuarzelFft2DForward)->Unit(benchmark::kMillisecond);

void BM_FftwForward(benchmark::State& state) {
    const size_t n = size_t(kFftSize) * kFftSize;
    std::vector<fftwf_complex*> buffers;
    for (int c = 0; c < kColours; ++c)
        buffers.push_back(fftwf_alloc_complex(n));
    // FFTW_MEASURE can overwrite the arrays while it plans, so the data is loaded only afterwards,
    // inside the loop.
    fftwf_plan plan =
        fftwf_plan_dft_2d(kFftSize, kFftSize, buffers[0], buffers[0], FFTW_FORWARD, FFTW_MEASURE);
    // Copies each colour's real and imaginary planes into FFTW's interleaved complex pairs.
    const auto load = [&] {
        for (int c = 0; c < kColours; ++c) {
            for (size_t i = 0; i < n; ++i) {
                buffers[c][i][0] = spectrumData()[2 * c][i];
                buffers[c][i][1] = spectrumData()[2 * c + 1][i];
            }
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        load();
        state.ResumeTiming();
        for (fftwf_complex* buffer : buffers)
            fftwf_execute_dft(plan, buffer, buffer);
        benchmark::DoNotOptimize(buffers[0][1][0]);
    }
    fftwf_destroy_plan(plan);
    for (fftwf_complex* buffer : buffers)
        fftwf_free(buffer);
}
BENCHMARK(BM_FftwForward)->Unit(benchmark::kMillisecond);

void BM_OpenCvDftForward(benchmark::State& state) {
    std::vector<cv::Mat> inputs;
    for (int c = 0; c < kColours; ++c) {
        // These headers wrap the shared data without copying it; const_cast only satisfies the
        // constructor, and merge only reads from them.
        const cv::Mat re(kFftSize, kFftSize, CV_32F, const_cast<float*>(spectrumData()[2 * c].data()));
        const cv::Mat im(kFftSize, kFftSize, CV_32F, const_cast<float*>(spectrumData()[2 * c + 1].data()));
        cv::Mat complex;
        // merge builds the two-channel complex input once; dft leaves it unchanged, so nothing is
        // reloaded between iterations.
        cv::merge(std::vector<cv::Mat>{re, im}, complex);
        inputs.push_back(complex);
    }
    std::vector<cv::Mat> outputs(kColours);
    for (auto _ : state) {
        for (int c = 0; c < kColours; ++c)
            cv::dft(inputs[c], outputs[c], cv::DFT_COMPLEX_OUTPUT);
        benchmark::DoNotOptimize(outputs[0].data);
    }
}
BENCHMARK(BM_OpenCvDftForward)->Unit(benchmark::kMillisecond);

cv::Mat testPicture(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG rng(7);
    // Uniform values in [0, 256) per channel from seed 7, then a 9 x 9 blur with sigma 3, so the
    // picture has smooth regions rather than pure noise.
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(picture, picture, cv::Size(9, 9), 3.0);
    return picture;
}

QRZL_Bitmap* bitmapOf(const cv::Mat& picture) {
    QRZL_Bitmap* bitmap = QRZL_BitmapCreate(picture.cols, picture.rows);
    for (int r = 0; r < picture.rows; ++r) {
        // Copies cols * 3 bytes per row, matching the 8-bit three-channel layout of testPicture.
        std::memcpy(QRZL_BitmapScanLine(bitmap, r), picture.ptr(r), size_t(picture.cols) * 3);
    }
    return bitmap;
}

void BM_QuarzelButterworth1280x1024(benchmark::State& state) {
    const cv::Mat picture = testPicture(1280, 1024);
    QRZL_Bitmap* bitmap = bitmapOf(picture);
    for (auto _ : state) {
        // The bitmap is not restored between iterations, so each call works on the previous
        // iteration's output.
        QRZL_Butterworth(bitmap, 0, 30.0, 0.0, 2.0);
        benchmark::DoNotOptimize(QRZL_BitmapScanLine(bitmap, 0)[0]);
    }
    QRZL_BitmapFree(bitmap);
}
BENCHMARK(BM_QuarzelButterworth1280x1024)->Unit(benchmark::kMillisecond);

void BM_QuarzelRotateAngle(benchmark::State& state) {
    const cv::Mat picture = testPicture(1280, 1024);
    QRZL_Bitmap* bitmap = bitmapOf(picture);
    for (auto _ : state) {
        // Here too, each call rotates the bitmap that earlier iterations already rotated.
        QRZL_RotateAngle(bitmap, 30.0);
        benchmark::DoNotOptimize(QRZL_BitmapScanLine(bitmap, 0)[0]);
    }
    QRZL_BitmapFree(bitmap);
}
BENCHMARK(BM_QuarzelRotateAngle)->Unit(benchmark::kMillisecond);

void BM_OpenCvWarpAffineNearest(benchmark::State& state) {
    const cv::Mat picture = testPicture(1280, 1024);
    // (639.5, 511.5) is the centre of a 1280 x 1024 image: (1280 - 1) / 2 and (1024 - 1) / 2.
    // OpenCV takes positive angles as counter-clockwise, so -30 turns clockwise.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(639.5f, 511.5f), -30.0, 1.0);
    cv::Mat rotated;
    for (auto _ : state) {
        // The output keeps the input size, and pixels with no source get the constant border
        // value, zero by default.
        cv::warpAffine(picture, rotated, turn, picture.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(rotated.data);
    }
}
BENCHMARK(BM_OpenCvWarpAffineNearest)->Unit(benchmark::kMillisecond);

} // namespace

// The library runs every call on the caller's thread; OpenCV is held to one thread too,
// so that the ratios compare algorithms, not thread pools.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    // Leftover command-line arguments end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Spatial filters and edge detectors of the image library against OpenCV on the same
// 1280 x 1024 24-bit picture (a photograph scaled up). Benchmarks are named
// "<case>/<implementation>"; every case has one "opencv" reference that ratios.py
// divides by. OpenCV runs on one thread, as the library does.
#include "quarzel/Quarzel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

const cv::Mat& picture() {
    // Loaded once, on the first call; a missing file throws, so the benchmarks do not run on an
    // empty image.
    static const cv::Mat image = [] {
        // IMREAD_COLOR yields 8-bit three-channel pixels in blue, green, red order, 3 bytes each.
        cv::Mat photo = cv::imread(std::string(KESTRYL_TESTDATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
        if (photo.empty())
            throw std::runtime_error("cannot read astronaut.png");
        cv::Mat scaled;
        // Scaled with bilinear interpolation to the benchmark size, whatever the size of the
        // photograph.
        cv::resize(photo, scaled, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
        return scaled;
    }();
    return image;
}

// Library bitmap restored from the picture before each timed operation.
struct WorkBitmap {
    QRZL_Bitmap* bitmap = QRZL_BitmapCreate(kWidth, kHeight);
    ~WorkBitmap() { QRZL_BitmapFree(bitmap); }
    // Copies kWidth * 3 bytes per row, so the bitmap's scan lines must hold 3 bytes per pixel, as
    // the picture does.
    void restore() {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(QRZL_BitmapScanLine(bitmap, y), picture().ptr(y), kWidth * 3);
    }
};

void runOnBitmap(benchmark::State& state, const std::function<int32_t(QRZL_Bitmap*)>& operation) {
    WorkBitmap work;
    for (auto _ : state) {
        // The restore is kept out of the timing. It is needed because the operation receives the
        // bitmap itself; without it, each call would work on the previous call's output.
        state.PauseTiming();
        work.restore();
        state.ResumeTiming();
        if (operation(work.bitmap) != QRZL_OK)
            state.SkipWithError(QRZL_LastErrorMessage());
        // Keeps the result observed, so the call is not optimized away.
        benchmark::DoNotOptimize(QRZL_BitmapScanLine(work.bitmap, 0));
    }
}

void runOpenCv(benchmark::State& state, const std::function<void(const cv::Mat&, cv::Mat&)>& operation) {
    // out is reused across iterations; OpenCV reallocates it only when its size or type changes,
    // so allocation happens in the first iteration.
    cv::setNumThreads(1);
    cv::Mat out;
    for (auto _ : state) {
        operation(picture(), out);
        benchmark::DoNotOptimize(out.data);
    }
}

// Kernel of integer weights, as the library's own kernels are.
cv::Mat integerKernel(int size) {
    cv::Mat kernel(size, size, CV_32F);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c)
            kernel.at<float>(r, c) = static_cast<float>(((r * 7 + c * 3) % 5) - 2);
    }
    // The centre weight is size * size, 9 for a 3 x 3 kernel, and replaces the pattern at that
    // cell.
    kernel.at<float>(size / 2, size / 2) = static_cast<float>(size * size);
    return kernel;
}

void convolve2D(benchmark::State& state, int size) {
    const cv::Mat& image = picture();
    imagerec* source = QRZL_NewImage(kHeight, kWidth);
    imagerec* destination = QRZL_NewImage(kHeight, kWidth);
    // OpenCV stores pixels in blue, green, red order, so p[0] goes to the blue plane and p[2] to
    // red; the planes are indexed [row][column].
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            const cv::Vec3b p = image.at<cv::Vec3b>(r, c);
            source->blue[r][c] = p[0];
            source->green[r][c] = p[1];
            source->red[r][c] = p[2];
        }
    }
    const cv::Mat k = integerKernel(size);
    matrixrec* kernel = QRZL_NewMatrix(size, size);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c)
            kernel->cells[r][c] = k.at<float>(r, c);
    }
    // The OpenCV kernel is divided by the same 1 / (size * size), so both contenders apply
    // identical weights.
    const float scale = 1.0f / static_cast<float>(size * size);
    for (auto _ : state) {
        // Source and destination are separate images, so the input stays unchanged and needs no
        // restore between iterations.
        if (QRZL_Convolve2D(destination, source, kernel, scale) != QRZL_OK)
            state.SkipWithError("Convolve2D failed");
        benchmark::DoNotOptimize(destination->red[0][0]);
    }
    QRZL_FreeMatrix(kernel);
    QRZL_FreeImage(destination);
    QRZL_FreeImage(source);
}

void registerAll() {
    const auto add = [](const std::string& name, auto function) {
        // The fastest repetition is the least disturbed by other work on a shared machine.
        benchmark::RegisterBenchmark(name.c_str(), function)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    for (int size : {3, 5}) {
        const std::string c = "median" + std::to_string(size) + "x" + std::to_string(size);
        add(c + "/QRZL_MedianMask", [size](benchmark::State& s) {
            runOnBitmap(s, [size](QRZL_Bitmap* b) { return QRZL_MedianMask(b, size); });
        });
        add(c + "/QRZL_MedianFilter", [size](benchmark::State& s) {
            runOnBitmap(s, [size](QRZL_Bitmap* b) { return QRZL_MedianFilter(b, size); });
        });
        add(c + "/opencv", [size](benchmark::State& s) {
            runOpenCv(s, [size](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, size); });
        });
    }
    for (int size : {3, 7}) {
        const std::string c = "convolve" + std::to_string(size) + "x" + std::to_string(size);
        add(c + "/QRZL_Convolve2D", [size](benchmark::State& s) { convolve2D(s, size); });
        add(c + "/opencv", [size](benchmark::State& s) {
            const cv::Mat kernel = integerKernel(size) / static_cast<float>(size * size);
            runOpenCv(s, [kernel](const cv::Mat& in, cv::Mat& out) {
                // Depth -1 keeps the output 8-bit and saturated, and anchor (-1, -1) is the kernel
                // centre.
                cv::filter2D(in, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            });
        });
    }
    add("sobel/QRZL_SobelPrewittEdge", [](benchmark::State& s) {
        runOnBitmap(s, [](QRZL_Bitmap* b) { return QRZL_SobelPrewittEdge(b, 1); });
    });
    add("sobel/opencv", [](benchmark::State& s) {
        // The same result: |gx| + |gy| per channel, saturated.
        runOpenCv(s, [](const cv::Mat& in, cv::Mat& out) {
            cv::Mat gx, gy;
            // Gradients go to signed 16-bit, so negative values survive until convertScaleAbs
            // takes their magnitude.
            cv::Sobel(in, gx, CV_16S, 1, 0, 3);
            cv::Sobel(in, gy, CV_16S, 0, 1, 3);
            cv::Mat ax, ay;
            cv::convertScaleAbs(gx, ax);
            cv::convertScaleAbs(gy, ay);
            cv::add(ax, ay, out);
        });
    });
    add("canny/QRZL_CannyEdgeDetect", [](benchmark::State& s) {
        runOnBitmap(s, [](QRZL_Bitmap* b) { return QRZL_CannyEdgeDetect(b, 30, 60, 0, 1.0f); });
    });
    add("canny/opencv", [](benchmark::State& s) {
        // Ours smooths with its own 3-weight Gaussian first, so the reference does too.
        runOpenCv(s, [](const cv::Mat& in, cv::Mat& out) {
            cv::Mat smoothed;
            cv::GaussianBlur(in, smoothed, cv::Size(3, 3), 1.0);
            cv::Canny(smoothed, out, 30, 60);
        });
    });
}

} // namespace

int main(int argc, char** argv) {
    // Registration comes before Initialize and RunSpecifiedBenchmarks, so filters given on the
    // command line see these benchmarks.
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not consume end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

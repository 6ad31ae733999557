// Correlation tracking of 12 points per frame against OpenCV's normalised cross-correlation on
// the same windows, and a tracking run of 12 points through 1000 frames of a KYF recording
// (frame read, display image and location of every point).

#include "brisa/board/sim/sensor/SimScene.h"
#include "tests/virklink_analysis_tracking/SceneKyf.h"
#include "virklink/analysis/tracking/TCameraFrameSource.h"
#include "virklink/analysis/tracking/TTrackingSession.h"
#include "virklink/camera/file/TVIRKFILECAM.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>

using namespace tracking;

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
constexpr int kFramesPerRun = 500;
constexpr int kDistinctFrames = 40; // rendered once, played round
constexpr int kPoints = 12;

// Grey 24-bit frames of the scene on the 1280 x 1024 sensor at 500 frames per second.
const std::vector<QImage>& SceneFrames() {
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> out;
        brisa::sim::SceneFrame f;
        f.sensorWidth = kWidth;
        f.sensorHeight = kHeight;
        f.right = kWidth - 1;
        f.bottom = kHeight - 1;
        std::vector<uint8_t> pixels(f.pixelCount());
        for (int k = 0; k < kDistinctFrames; ++k) {
            f.frameNumber = uint32_t(k);
            f.timeMicros = uint64_t(k) * 2000u;
            brisa::sim::renderScenePixels(f, 0, pixels.size(), pixels.data());
            QImage image(kWidth, kHeight, QImage::Format_BGR888);
            for (int y = 0; y < kHeight; ++y) {
                uchar* row = image.scanLine(y);
                for (int x = 0; x < kWidth; ++x)
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = pixels[size_t(y) * kWidth + size_t(x)];
            }
            out.push_back(std::move(image));
        }
        return out;
    }();
    return frames;
}

// Twelve places: the spot, the marker's end and centre, and the fixed-pattern background.
std::vector<QPointF> StartPlaces(int width, int height) {
    std::vector<QPointF> places;
    double sx = 0, sy = 0;
    brisa::sim::sceneSpotCentre(0, width, height, sx, sy);
    places.emplace_back(sx + 0.5, sy + 0.5);
    places.emplace_back(width * 3 / 4 + 40.5, height / 4 + 0.5);
    places.emplace_back(width * 3 / 4 + 0.5, height / 4 + 0.5);
    for (int k = 0; places.size() < size_t(kPoints); ++k)
        places.emplace_back(60.5 + 97 * k % (width - 120), 50.5 + 131 * k % (height - 100));
    return places;
}

std::vector<TTrackingPoint> MakePoints(const LumaImage& first) {
    std::vector<TTrackingPoint> points;
    for (const QPointF& at : StartPlaces(kWidth, kHeight)) {
        TTrackingPoint p(int(points.size()), tmCorrelation, 0, kFramesPerRun - 1, 500.0);
        p.Place(first, 0, at.x(), at.y());
        points.push_back(std::move(p));
    }
    return points;
}

// 12 correlation points over the scene's frames, each frame located by `locate` and its template
// taken again, as a run with a new template every frame does.
template <typename LocateFrame> void RunTwelvePoints(benchmark::State& state, LocateFrame locate) {
    const auto& frames = SceneFrames();
    std::vector<LumaImage> images(frames.begin(), frames.end());
    for (auto _ : state) {
        std::vector<TTrackingPoint> points = MakePoints(images[0]);
        for (int f = 1; f < kFramesPerRun; ++f) {
            const LumaImage& image = images[size_t(f % kDistinctFrames)];
            for (TTrackingPoint& p : points) {
                locate(p, image, f);
                p.Accept();
                p.GrabTemplate(image);
            }
        }
        benchmark::DoNotOptimize(points.front().x);
    }
    state.counters["sec_per_frame"] =
        benchmark::Counter(double(state.iterations()) * (kFramesPerRun - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The correlation search alone: what OpenCV's matchTemplate below does.
void BM_Correlation12Points(benchmark::State& state) {
    RunTwelvePoints(state,
                    [](TTrackingPoint& p, const LumaImage& image, int f) { p.CorrelationSearch(image, f); });
}

// The search followed by the turn fit that refines each match (Locate), as a run does it.
void BM_Correlation12PointsWithTurnFit(benchmark::State& state) {
    RunTwelvePoints(state, [](TTrackingPoint& p, const LumaImage& image, int f) { p.Locate(image, f); });
}

// The same windows through OpenCV: the search window's and the template's luminance copied into
// 32-bit float matrices, matchTemplate (normalised correlation coefficient) and minMaxLoc.
void BM_OpenCvMatchTemplate12Points(benchmark::State& state) {
    const auto& frames = SceneFrames();
    std::vector<LumaImage> images(frames.begin(), frames.end());
    const int tw = 9, th = 9, sw = 16, sh = 16;
    std::vector<double> window;
    for (auto _ : state) {
        std::vector<QPointF> refs = StartPlaces(kWidth, kHeight);
        std::vector<cv::Mat> templates;
        for (const QPointF& r : refs) {
            images[0].CopyWindow(int(r.x()) - tw / 2, int(r.y()) - th / 2, tw, th, window);
            cv::Mat t(th, tw, CV_64F, window.data());
            cv::Mat t32;
            t.convertTo(t32, CV_32F);
            templates.push_back(t32);
        }
        cv::Mat result;
        for (int f = 1; f < kFramesPerRun; ++f) {
            const LumaImage& image = images[size_t(f % kDistinctFrames)];
            for (size_t k = 0; k < refs.size(); ++k) {
                const int left = std::clamp(int(std::lround(refs[k].x())) - sw / 2, 0, kWidth - sw);
                const int top = std::clamp(int(std::lround(refs[k].y())) - sh / 2, 0, kHeight - sh);
                image.CopyWindow(left, top, sw, sh, window);
                cv::Mat w64(sh, sw, CV_64F, window.data()), w32;
                w64.convertTo(w32, CV_32F);
                cv::matchTemplate(w32, templates[k], result, cv::TM_CCOEFF_NORMED);
                double best = 0;
                cv::Point at;
                cv::minMaxLoc(result, nullptr, &best, nullptr, &at);
                refs[k] = QPointF(left + at.x + tw / 2 + 0.5, top + at.y + th / 2 + 0.5);
                const int tl = std::clamp(int(refs[k].x()) - tw / 2, 0, kWidth - tw);
                const int tt = std::clamp(int(refs[k].y()) - th / 2, 0, kHeight - th);
                image.CopyWindow(tl, tt, tw, th, window);
                cv::Mat(th, tw, CV_64F, window.data()).convertTo(templates[k], CV_32F);
            }
        }
        benchmark::DoNotOptimize(refs.front());
    }
    state.counters["sec_per_frame"] =
        benchmark::Counter(double(state.iterations()) * (kFramesPerRun - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A whole tracking run through a KYF recording (512 x 512, 1000 frames at 1000 frames per
// second), as the Auto Tracking window and virkctl track run it.
void BM_AutoTrackKyf1000Frames(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "virklink_tracking_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    SceneKyf scene;
    scene.fps = 1000;
    scene.frames = 1000;
    const QString path = QDir::temp().filePath(QStringLiteral("virklink_tracking_bench.kyf"));
    if (const std::string error = scene.Write(path.toStdString()); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto camera = TVIRKFILECAM::CreateFromFile(path);
        camera->ParseHeader();
        TCameraFrameSource source(*camera);
        QString error;
        source.ShowFrame(0, error);
        TTrackingSession session(0, scene.frames - 1, scene.fps);
        for (const QPointF& at : StartPlaces(512, 512))
            session.MakePoint(source.Image(), 0, at.x(), at.y(), tmCorrelation);
        session.Start(source);
        state.ResumeTiming();
        for (;;) {
            const StepResult step = session.Step(source);
            ++frames;
            if (step.kind != StepResult::Advanced) {
                if (step.kind != StepResult::Finished)
                    state.SkipWithError(step.message.toUtf8().constData());
                break;
            }
        }
    }
    QFile::remove(path);
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Correlation12Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Correlation12PointsWithTurnFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvMatchTemplate12Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoTrackKyf1000Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

/*
 * Builds synthetic grey test frames and a frame source that replays them. GreyImage samples any
 * function of (x, y) sixteen times per pixel and writes the average into all three colour
 * channels. BlobImage and QuadrantImage only supply that function. TrackingTestApp makes a single
 * process-wide QGuiApplication, on the offscreen platform unless the environment already names
 * one. FrameList maps frame numbers onto list indices, turns each shown frame into a LumaImage and
 * logs it. Its constructor clears the log, so the log holds only calls made after construction.
 */
#include "tests/virklink_analysis_tracking/TrackingTestImages.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

QGuiApplication* TrackingTestApp() {
    // Kept static because QGuiApplication holds on to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "virklink_analysis_tracking_tests";
    static char* argv[] = {name, nullptr};
    // The lambda runs once, on the first call; the application is never deleted.
    static QGuiApplication* app = [] {
        // Set only when unset, so a platform chosen by the caller still applies; it must happen
        // before the application is constructed.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return app;
}

QImage GreyImage(int width, int height, const std::function<double(double, double)>& f) {
    QImage image(width, height, QImage::Format_BGR888);
    for (int j = 0; j < height; ++j) {
        uchar* row = image.scanLine(j);
        for (int i = 0; i < width; ++i) {
            double sum = 0;
            for (int sj = 0; sj < 4; ++sj)
                for (int si = 0; si < 4; ++si)
                    sum += f(i + (si + 0.5) / 4.0, j + (sj + 0.5) / 4.0);
            // Example: a sixteen-sample sum of 3208 gives 200.5, which lround makes 201; results
            // outside 0..255 are clamped.
            const auto v = static_cast<uchar>(std::clamp(std::lround(sum / 16.0), 0L, 255L));
            row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = v;
        }
    }
    return image;
}

QImage BlobImage(int width, int height, double cx, double cy, double sigma, double peak, double background) {
    return GreyImage(width, height, [=](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return background + peak * std::exp(-d2 / (2 * sigma * sigma));
    });
}

QImage QuadrantImage(int width, int height, double cx, double cy, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return GreyImage(width, height, [=](double x, double y) {
        const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
        const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
        // A pixel is light when u and v share a sign; a point on either axis counts as
        // non-negative.
        return (u >= 0) == (v >= 0) ? 200.0 : 30.0;
    });
}

FrameList::FrameList(std::vector<QImage> frames, int first) : frames_(std::move(frames)), first_(first) {
    QString error;
    // Any error is ignored; with an empty list or an out-of-range first frame, shown_ stays -1.
    ShowFrame(first_, error);
    shownLog.clear();
}

bool FrameList::ShowFrame(int frame, QString& error) {
    const int k = frame - first_;
    // Example: with first 5 and three frames, frames 5..7 are accepted and frame 8 gives k = 3 and
    // fails; a failure leaves the shown frame and image unchanged.
    if (k < 0 || k >= static_cast<int>(frames_.size())) {
        error = QStringLiteral("frame %1 cannot be read").arg(frame);
        return false;
    }
    shown_ = frame;
    image_ = tracking::LumaImage(frames_[static_cast<size_t>(k)]);
    shownLog.push_back(frame);
    return true;
}

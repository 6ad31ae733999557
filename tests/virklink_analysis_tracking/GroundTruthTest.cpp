// Tracking the simulated scene recorded into a KYF file and read back through the file camera,
// against the scene's own formulas.

#include "tests/virklink_analysis_tracking/SceneKyf.h"
#include "tests/virklink_analysis_tracking/TrackingTestImages.h"
#include "virklink/analysis/tracking/TCameraFrameSource.h"
#include "virklink/analysis/tracking/TrackResults.h"
#include "virklink/camera/file/TVIRKFILECAM.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace tracking;

namespace {

// Least-squares polynomial of degree 1 or 2 through (t, v); returns the coefficients from the
// constant term up.
std::vector<double> FitPolynomial(const std::vector<double>& t, const std::vector<double>& v, int degree) {
    const int m = degree + 1;
    std::vector<double> a(static_cast<size_t>(m * (m + 1)), 0.0);
    for (size_t k = 0; k < t.size(); ++k) {
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c)
                a[static_cast<size_t>(r * (m + 1) + c)] += std::pow(t[k], r + c);
            a[static_cast<size_t>(r * (m + 1) + m)] += std::pow(t[k], r) * v[k];
        }
    }
    for (int p = 0; p < m; ++p) { // Gauss-Jordan on the small normal equations
        for (int r = 0; r < m; ++r) {
            if (r == p)
                continue;
            const double f =
                a[static_cast<size_t>(r * (m + 1) + p)] / a[static_cast<size_t>(p * (m + 1) + p)];
            for (int c = 0; c <= m; ++c)
                a[static_cast<size_t>(r * (m + 1) + c)] -= f * a[static_cast<size_t>(p * (m + 1) + c)];
        }
    }
    std::vector<double> out(static_cast<size_t>(m));
    for (int r = 0; r < m; ++r)
        out[static_cast<size_t>(r)] =
            a[static_cast<size_t>(r * (m + 1) + m)] / a[static_cast<size_t>(r * (m + 1) + r)];
    return out;
}

class GroundTruthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TrackingTestApp();
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath(QStringLiteral("scene.kyf"));
        scene_.frames = 2 * scene_.fps; // two seconds: the spot's first cycle, the marker's half turn
        ASSERT_EQ(scene_.Write(path_.toStdString()), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs `session` from its first frame to the end; fails on any pause.
    static void RunToEnd(TTrackingSession& session, TFrameSource& source) {
        ASSERT_EQ(session.Start(source), StartResult::Started);
        for (int guard = 0; guard < 10000; ++guard) {
            const StepResult step = session.Step(source);
            ASSERT_NE(step.kind, StepResult::Paused)
                << step.message.toStdString() << " at frame " << step.frame;
            ASSERT_NE(step.kind, StepResult::FrameError) << step.message.toStdString();
            if (step.kind == StepResult::Finished)
                return;
        }
        FAIL() << "the run did not finish";
    }

    std::unique_ptr<TVIRKFILECAM> Open() {
        auto camera = TVIRKFILECAM::CreateFromFile(path_);
        EXPECT_EQ(camera->ParseHeader(), 0) << camera->LastError().toStdString();
        return camera;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString path_;
    static inline SceneKyf scene_;
};

TEST_F(GroundTruthTest, LightSpotCentreAndItsAcceleration) {
    auto camera = Open();
    ASSERT_EQ(camera->Segment.FirstFrame, 0);
    ASSERT_EQ(camera->Acquisition.Fps, scene_.fps);
    TCameraFrameSource source(*camera);
    QString error;
    ASSERT_TRUE(source.ShowFrame(0, error));
    // The spot's motion restarts every second: one cycle.
    TTrackingSession session(0, scene_.fps - 1, camera->Acquisition.Fps);
    double sx = 0, sy = 0;
    scene_.SpotCentre(0, sx, sy);
    TTrackingPoint* spot = session.MakePoint(source.Image(), 0, sx + 1.7, sy - 1.2, tmLightSpot);
    ASSERT_NE(spot, nullptr);
    spot->templateWidth = spot->templateHeight = 21;
    spot->spotPercent = 30;
    spot->RecomputeSearchArea();
    ASSERT_TRUE(spot->Place(source.Image(), 0, sx + 1.7, sy - 1.2)); // the placing search finds the spot
    RunToEnd(session, source);

    double sum2 = 0;
    std::vector<double> t, xs;
    for (const TrackSample& s : spot->samples) {
        ASSERT_EQ(s.hasData, 1) << "frame " << s.frame;
        double x = 0, y = 0;
        scene_.SpotCentre(s.frame, x, y);
        sum2 += (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
    }
    const double rms = std::sqrt(sum2 / static_cast<double>(spot->samples.size()));
    std::printf("Light Spot centre: %.3f px RMS over %zu frames\n", rms, spot->samples.size());
    EXPECT_LE(rms, 0.25);

    // The fitted acceleration of the calibrated position series.
    ResultSettings settings;
    settings.imageWidth = camera->Buffers.DisplayImage.width();
    settings.imageHeight = camera->Buffers.DisplayImage.height();
    const PositionSeries position = Position(*spot, settings);
    for (size_t k = 0; k < position.X.size(); ++k) {
        t.push_back(position.T[k]);
        xs.push_back(position.X[k]);
    }
    const double acceleration = 2.0 * FitPolynomial(t, xs, 2)[2];
    std::printf("Light Spot acceleration: %.3f px/s^2 (scene %.1f)\n", acceleration,
                scene_.SpotAccelerationX());
    EXPECT_NEAR(acceleration, scene_.SpotAccelerationX(), 0.01 * scene_.SpotAccelerationX());
}

TEST_F(GroundTruthTest, CorrelationFollowsTheTurningMarkerEnd) {
    auto camera = Open();
    TCameraFrameSource source(*camera);
    QString error;
    ASSERT_TRUE(source.ShowFrame(0, error));
    TTrackingSession session(0, scene_.frames - 1, camera->Acquisition.Fps);
    double ex = 0, ey = 0;
    scene_.MarkerEnd(0, ex, ey);
    TTrackingPoint* end = session.MakePoint(source.Image(), 0, ex, ey, tmCorrelation);
    ASSERT_NE(end, nullptr);
    RunToEnd(session, source);

    double sum2 = 0;
    for (const TrackSample& s : end->samples) {
        ASSERT_EQ(s.hasData, 1) << "frame " << s.frame;
        scene_.MarkerEnd(s.frame, ex, ey);
        sum2 += (s.x - ex) * (s.x - ex) + (s.y - ey) * (s.y - ey);
    }
    const double rms = std::sqrt(sum2 / static_cast<double>(end->samples.size()));
    std::printf("Correlation, marker end: %.3f px RMS over %zu frames\n", rms, end->samples.size());
    // The turn fit holds the point on the bar's end, not on the middle of what the template
    // and the frame share, and measures against the placed template, so no error is handed on.
    EXPECT_LE(rms, 0.5);

    // Rotational speed about the marker's centre: the angle series' slope, and the RPM series.
    ResultSettings settings;
    settings.imageWidth = camera->Buffers.DisplayImage.width();
    settings.imageHeight = camera->Buffers.DisplayImage.height();
    scene_.MarkerCentre(settings.originX, settings.originY);
    const AngleSeries angle = Angle(*end, settings);
    std::vector<double> t, a;
    for (size_t k = 0; k < angle.A.size(); ++k) {
        ASSERT_TRUE(Present(angle.A[k]));
        t.push_back(angle.T[k]);
        a.push_back(angle.A[k]);
    }
    const double rpm = FitPolynomial(t, a, 1)[1] * 60.0 / 360.0;
    const AngleSeries rpmSeries = Rpm(angle);
    double meanRpm = 0;
    int n = 0;
    for (float v : rpmSeries.A) {
        if (Present(v)) {
            meanRpm += v;
            ++n;
        }
    }
    meanRpm /= n;
    std::printf("Marker: %.4f RPM from the angle series, mean of the RPM series %.4f (scene 15)\n", rpm,
                meanRpm);
    EXPECT_NEAR(rpm, 15.0, 0.005 * 15.0);
    EXPECT_NEAR(meanRpm, 15.0, 0.005 * 15.0);
}

} // namespace

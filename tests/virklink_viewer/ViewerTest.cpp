// The viewer variant against Aravis's fake GigE Vision camera on the loopback interface: it
// connects the one Genie camera when shown, shows its live video on "LIVE" and stops on "Stop";
// without the Genie cameras included it stays "OFFLINE".
#include "tests/support/OperatorMessages.h"
#include "tests/support/QtTestApp.h"
#include "tests/virklink_camera_genie/GenieTestSupport.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/settings/Globals.h"
#include "virklink/viewer/TKYVForm.h"
#include "virklink/widgets/TImageView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Bounds each wait for ConnectFinished: the one in ShowViewer and the one after a manual "Connect"
// click.
constexpr int kConnectTimeoutMs = 30000;

// Each test gets a fresh temporary directory that holds the user settings, data folder, logs,
// stream file and scratch file, so no test sees another test's files.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // A fatal failure in SetUp skips the test body, so no path is handed out from an invalid
        // directory.
        ASSERT_TRUE(dir_.isValid());
        // Only QSettings objects created after this call use the new path, so it must come before
        // the viewer is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
        TVIRKRegistry& registry = VIRKRegistry();
        // Assigning through the reference replaces the shared registry, so values a previous test
        // set, such as IncludeE or GenieAddress, do not carry over.
        registry = TVIRKRegistry::InstallationDefaults(dir_.path() + "/data/");
        registry.IsKYV = true;
        registry.StreamFile = dir_.filePath("viewer.kyf");
        registry.DebugPath = dir_.path() + "/logs/";
        // The logs folder lies inside the new temporary directory and does not exist yet.
        QDir().mkpath(registry.DebugPath);
        // A small host ring; the fake E1024 run as a 640 x 480 E64.
        registry.GbufferCount = 40;
        registry.E64Mode = 0;
        registry.E10264 = 1;
        registry.EScratchFile = dir_.filePath("KYScratch.kye");
    }

    void TearDown() override {
        // Resetting first takes the viewer out of topLevelWidgets, so the sweep reaches only
        // widgets the test does not own.
        window_.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QApplication::processEvents();
    }

    TKYVForm& ShowViewer() {
        window_ = std::make_unique<TKYVForm>();
        // The spy exists before show(), so a ConnectFinished emitted during show() is still
        // counted.
        QSignalSpy connected(window_.get(), &TKYVForm::ConnectFinished);
        EXPECT_EQ(window_->StatusText(), "DISCONNECTED");
        window_->show();
        // EXPECT rather than ASSERT: a timeout is recorded, but the window is still returned, so
        // the test can report its status text.
        EXPECT_TRUE(connected.wait(kConnectTimeoutMs));
        return *window_;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TKYVForm> window_;
};

TEST_F(Viewer, WithoutGenieCamerasIncludedItStaysOffline) {
    // Set before ShowViewer, so it is already in place when the viewer connects on show.
    VIRKRegistry().IncludeE = false;
    TKYVForm& viewer = ShowViewer();
    EXPECT_EQ(viewer.StatusText(), "OFFLINE");
    EXPECT_EQ(viewer.StreamFileEdit->text(), VIRKRegistry().StreamFile);
    EXPECT_EQ(viewer.Camera(), nullptr);

    QSignalSpy connected(&viewer, &TKYVForm::ConnectFinished);
    viewer.ConnectBut->click();
    // wait() counts only emissions after it is called; count() > 0 covers a connect that finished
    // during click().
    ASSERT_TRUE(connected.count() > 0 || connected.wait(kConnectTimeoutMs));
    EXPECT_TRUE(OperatorMessages().contains("No cameras found"))
        << OperatorMessages().join('|').toStdString();
    EXPECT_EQ(viewer.ItemList->topLevelItemCount(), 0);
    // "LIVE" without a camera is ignored.
    viewer.LiveBut->click();
    EXPECT_TRUE(viewer.LiveThread()->IsSuspended());
}

TEST_F(Viewer, ConnectsTheCameraAndShowsItsLiveVideo) {
    auto fake = kestryl::test::StartFakeCamera();
    ASSERT_NE(fake, nullptr) << "the fake GigE Vision camera did not start";
    VIRKRegistry().IncludeE = true;
    VIRKRegistry().GenieAddress = "127.0.0.1";
    TKYVForm& viewer = ShowViewer();
    ASSERT_NE(viewer.Camera(), nullptr) << "no camera: " << viewer.StatusText().toStdString();
    EXPECT_EQ(viewer.StatusText(), "IDLE");
    ASSERT_EQ(viewer.ItemList->topLevelItemCount(), 1);
    EXPECT_EQ(viewer.ItemList->topLevelItem(0)->text(2), "KY-E");

    const int before = viewer.ImageControl()->ImagesShown();
    viewer.LiveBut->click();
    EXPECT_FALSE(viewer.LiveThread()->IsSuspended());
    // The count taken before LIVE limits the wait to new images: at least six more within 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.ImageControl()->ImagesShown() > before + 5; }, 20000));
    EXPECT_EQ(viewer.ImageControl()->Image().width(), 640);

    viewer.StopBut->click();
    EXPECT_TRUE(viewer.LiveThread()->IsSuspended());

    // A second "Connect" keeps the camera it holds.
    TKYGenieCamera* held = viewer.Camera();
    viewer.ConnectBut->click();
    // Gives a second connect time to act before the held pointer is compared.
    QTest::qWait(200);
    EXPECT_EQ(viewer.Camera(), held);
    EXPECT_EQ(viewer.ItemList->topLevelItemCount(), 1);
}

} // namespace

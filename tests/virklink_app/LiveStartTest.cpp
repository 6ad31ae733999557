// The program started as scripts/run.sh starts it without a display: off-screen, connecting at
// once and going live against a simulated camera; it says so on standard error and ends the
// orderly way on SIGTERM.

#include "tests/support/BrisaProcess.h"
#include "tests/support/QtTestApp.h"
#include "virklink/camera/CameraRecords.h"
#include "virklink/camera/virk/TCKyDrv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using kestryl::test::BrisaProcess;

// One minute bounds each wait in this test: the program's start, the poll of its standard error
// and its shutdown after SIGTERM.
constexpr int kTimeoutMs = 60000;

TEST(LiveStart, AutoConnectAndLiveReportTheCameraAndTheFirstLiveFrame) {
    TestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* sub : {"run", "config", "data", "sim"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
    // Mode 0700 keeps the runtime folder private to this user, as Qt expects of XDG_RUNTIME_DIR;
    // the call is asserted so a failed chmod stops the test here.
    ASSERT_EQ(::chmod(dir.filePath("run").toLocal8Bit().constData(), 0700), 0);

    BrisaProcess::Options options;
    options.simDir = dir.filePath("sim").toStdString();
    options.serial = "4B000000";
    // The simulated camera runs as its own process and is reached through the sim folder that the
    // program is also given as VIRK_SIM_DIR. It is started before the program, so a camera is
    // already there when the program connects at once.
    BrisaProcess camera(options);
    ASSERT_TRUE(camera.start());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("VIRK_SIM_DIR", dir.filePath("sim"));
    environment.insert("VIRK_TRANSPORT", "sim");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Removing VIRKLINK_AUTOCONNECT from the inherited environment leaves the command-line flags
    // as the only request to connect.
    environment.remove("VIRKLINK_AUTOCONNECT");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VIRKLINK_EXECUTABLE), {"--auto-connect", "--live", "--no-splash"});
    ASSERT_TRUE(program.waitForStarted(kTimeoutMs));

    QByteArray said;
    // Each readAllStandardError returns only the bytes not yet read, so they are gathered in said.
    // The wait also ends if the program exits, so a crash fails fast and prints what it wrote.
    const bool live = QTest::qWaitFor(
        [&] {
            said += program.readAllStandardError();
            return said.contains("virklink: live video from") || program.state() == QProcess::NotRunning;
        },
        kTimeoutMs);
    // live is also true when the program ended early, so the message itself is checked as well.
    EXPECT_TRUE(live && said.contains("virklink: live video from '")) << said.toStdString();
    EXPECT_TRUE(said.contains("virklink: connected '")) << said.toStdString();
    // Camera id 0 is the same index that VIRK_Connect uses below.
    EXPECT_TRUE(said.contains("(camera id 0)")) << said.toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Only the program got SIGTERM, so the camera process must still be running.
    EXPECT_FALSE(camera.exited()) << "the camera outlives the program";

    // It was taken out of VIEW on the way out (the one segment a fresh camera gets is segment 1).
    setenv("VIRK_SIM_DIR", options.simDir.c_str(), 1);
    setenv("VIRK_TRANSPORT", "sim", 1);
    TCKyDrv driver;
    ASSERT_TRUE(driver.HasDriver());
    driver.VIRK_InitSys();
    // -7 is a sentinel: if VIRK_Connect never writes the status, the assert fails.
    int32_t status = -7;
    driver.VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);
    int32_t state = -7;
    // Segment 1 is the one asked for, and csReady there shows the program left VIEW before it
    // exited.
    driver.VIRK_GetStatus(0, 1, &state);
    EXPECT_EQ(state, csReady);
}

} // namespace

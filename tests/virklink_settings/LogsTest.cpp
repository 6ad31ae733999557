// The three log files and the debug window, written for real into a temporary folder.

#include "virklink/mainwindow/dialogs/TDebugForm.h"
#include "virklink/settings/TVIRKRegistry.h"
#include "virklink/settings/VirkLogs.h"

#include "tests/support/QtTestApp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields an empty list, so a missing log counts as zero lines. The
// empty piece after the final newline is dropped, so one written line counts as one.
QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The member order matters: logs_ is built from registry_, so it must stay declared after
// registry_.
class ShellLogs : public ::testing::Test {
protected:
    void SetUp() override {
        // TestApp() is called first so the Qt application exists before any widget or settings
        // object is made.
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        // DebugPath ends with "/", which fits how the tests expect log files to appear directly
        // inside the folder.
        registry_.DebugPath = dir_.path() + "/";
    }
    QString PathOf(const char* name) const { return dir_.path() + "/" + name; }

    QTemporaryDir dir_;
    TVIRKRegistry registry_;
    TVIRKLogs logs_{registry_};
};

TEST_F(ShellLogs, LineIsDateTimeSeparatorAndTextAppendedPerCall) {
    // A fixed date and time keep the formatting check independent of when the test runs.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QLocale locale = QLocale::system();
    EXPECT_EQ(TVIRKLogs::FormatLine(when, "Camera connected"),
              locale.toString(when.date(), QLocale::ShortFormat) + " " +
                  locale.toString(when.time(), QLocale::LongFormat) + " : Camera connected");

    registry_.DebugFileOn = 1;
    // Either line may carry today's date, because midnight can pass between the two writes.
    const QString today = locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    logs_.Log("first");
    logs_.Log("second");
    QStringList lines = ReadLines(PathOf("VIRK.log"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" : first")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" : second"));
    // Only one of the two lines has to start with the date, for that same midnight reason.
    EXPECT_TRUE(lines[0].startsWith(today) || lines[1].startsWith(today));

    // Each write closes the file: removing it between calls just starts a new one.
    ASSERT_TRUE(QFile::remove(PathOf("VIRK.log")));
    // A write after the file was deleted creates a fresh file holding just this line.
    logs_.Log("third");
    lines = ReadLines(PathOf("VIRK.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" : third"));
}

TEST_F(ShellLogs, SwitchesChooseFilesAndDebugWindow) {
    struct Case {
        int debugFileOn, debugTempFileOn, debugOn;
        bool mainLog, callLog, tempLog, window;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false, false}, {1, 0, 0, true, true, false, false},
        {0, 1, 0, false, false, true, false},  {0, 0, 1, false, false, false, true},
        {1, 1, 1, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.debugFileOn << c.debugTempFileOn << c.debugOn);
        // Old files are deleted first, because logs are appended and would otherwise carry lines
        // from the previous case.
        for (const char* name : {"VIRK.log", "VIRK_CamCall.log", "VIRKTemp.log"})
            QFile::remove(PathOf(name));
        // A new window is made for each case and detached before it is destroyed at the end of the
        // loop.
        TDebugForm form;
        logs_.SetDebugForm(&form);
        // DebugFileOn switches both the main log and the camera call log. DebugTempFileOn switches
        // only the temperature log, and DebugON switches only the window.
        registry_.DebugFileOn = c.debugFileOn;
        registry_.DebugTempFileOn = c.debugTempFileOn;
        registry_.DebugON = c.debugOn;

        logs_.Log("main line");
        logs_.LogCall("VIRK_GetFps()");
        logs_.LogTemperature("41");

        EXPECT_EQ(ReadLines(PathOf("VIRK.log")).size(), c.mainLog ? 1 : 0);
        const QStringList calls = ReadLines(PathOf("VIRK_CamCall.log"));
        EXPECT_EQ(calls.size(), c.callLog ? 1 : 0);
        if (c.callLog) {
            EXPECT_TRUE(calls[0].endsWith(" : VIRK_GetFps()"));
        }
        EXPECT_EQ(ReadLines(PathOf("VIRKTemp.log")).size(), c.tempLog ? 1 : 0);
        // The camera call and temperature logs never reach the window.
        EXPECT_EQ(form.Lines(), c.window ? QStringList{"main line"} : QStringList{});
        logs_.SetDebugForm(nullptr);
    }
}

TEST_F(ShellLogs, LogNumberTogglesLampAndShowsNumber) {
    registry_.DebugON = 1;
    registry_.DebugFileOn = 1;
    TDebugForm form;
    logs_.SetDebugForm(&form);
    // The lamp flips on each LogNumber call, so two calls bring it back to where it started.
    const bool lampBefore = form.LampOn();
    logs_.LogNumber("frames", 42);
    EXPECT_NE(form.LampOn(), lampBefore);
    // The number label is found by its object name, so renaming it in the form breaks this lookup.
    auto* number = form.findChild<QLabel*>("NumberLabel");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), "42");
    logs_.LogNumber("frames", 43);
    EXPECT_EQ(form.LampOn(), lampBefore);
    EXPECT_EQ(number->text(), "43");
    // Each LogNumber call also writes one line to the main log.
    EXPECT_EQ(ReadLines(PathOf("VIRK.log")).size(), 2);
}

TEST_F(ShellLogs, LinesFromOtherThreadsReachTheWindowOnTheGuiThread) {
    registry_.DebugON = 1;
    TDebugForm form;
    logs_.SetDebugForm(&form);
    // The log call runs on a separate thread. The window must only receive the line later, on the
    // GUI thread.
    QThread* worker = QThread::create([this] { logs_.Log("from worker"); });
    worker->start();
    worker->wait();
    delete worker;
    // Events are pumped in 20 ms steps for up to 10 s, because the line reaches the window only
    // through the event loop.
    const QDeadlineTimer deadline(10000);
    while (form.Lines().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(form.Lines(), QStringList{"from worker"});
}

// The window is registered and then destroyed without being detached. A later Log must still write
// the file and must not use the dead window.
TEST_F(ShellLogs, DestroyedWindowAndMissingFolderAreHarmless) {
    registry_.DebugON = 1;
    registry_.DebugFileOn = 1;
    {
        TDebugForm form;
        logs_.SetDebugForm(&form);
    }
    logs_.Log("after the window closed");
    EXPECT_EQ(ReadLines(PathOf("VIRK.log")).size(), 1);

    // In a folder that does not exist, writes fail silently and create no file.
    registry_.DebugPath = dir_.path() + "/no/such/folder/";
    logs_.Log("lost quietly");
    logs_.LogCall("lost quietly");
    EXPECT_FALSE(QFile::exists(registry_.DebugPath + "VIRK.log"));
}

TEST_F(ShellLogs, OverwriteDeletesMainAndCallLogsOnly) {
    registry_.DebugFileOn = 1;
    registry_.DebugTempFileOn = 1;
    logs_.Log("a");
    logs_.LogCall("b");
    logs_.LogTemperature("c");
    // The temperature log survives, while the main and call logs are deleted.
    logs_.DeleteMainAndCallLogs();
    EXPECT_FALSE(QFile::exists(PathOf("VIRK.log")));
    EXPECT_FALSE(QFile::exists(PathOf("VIRK_CamCall.log")));
    EXPECT_TRUE(QFile::exists(PathOf("VIRKTemp.log")));
}

} // namespace

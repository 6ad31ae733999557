// One program per session: the real virklink started twice, a lock left by a killed program, and
// the raise request between two instances.

#include "virklink/app/TSingleInstance.h"

#include "tests/support/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

namespace {

constexpr int kStartTimeoutMs = 30000;

class ProgramInstances : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        for (const char* sub : {"run", "config", "data", "sim"})
            ASSERT_TRUE(QDir(dir_.path()).mkpath(sub));
        // Qt refuses a runtime folder that others may enter.
        ASSERT_EQ(::chmod(Path("run").toLocal8Bit().constData(), 0700), 0);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_RUNTIME_DIR", Path("run"));
        environment_.insert("XDG_CONFIG_HOME", Path("config"));
        environment_.insert("XDG_DATA_HOME", Path("data"));
        environment_.insert("VIRK_SIM_DIR", Path("sim")); // no cameras
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.remove("VIRKLINK_AUTOCONNECT");
    }

    void TearDown() override {
        for (auto& process : processes_)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QString Path(const QString& sub) const { return dir_.filePath(sub); }
    QString LockPath() const { return Path("run/VirkLink.lock"); }
    QString SocketPath() const { return Path("run/VirkLink.sock"); }

    QProcess& Start(const QStringList& arguments = {QStringLiteral("--no-splash")}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->start(QStringLiteral(VIRKLINK_EXECUTABLE), arguments);
        EXPECT_TRUE(process->waitForStarted(kStartTimeoutMs));
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

    // The pid the lock file names (its first line), or -1.
    qint64 LockHolder() const {
        QFile lock(LockPath());
        if (!lock.open(QIODevice::ReadOnly))
            return -1;
        bool ok = false;
        const qint64 pid = lock.readLine().trimmed().toLongLong(&ok);
        return ok ? pid : -1;
    }

    // True once `process` holds the lock and answers on the socket.
    bool WaitUntilServing(const QProcess& process) const {
        return QTest::qWaitFor(
            [&] {
                if (process.state() != QProcess::Running || LockHolder() != process.processId())
                    return false;
                QLocalSocket probe;
                probe.connectToServer(SocketPath());
                return probe.waitForConnected(200);
            },
            kStartTimeoutMs);
    }

    // Runs a start that must be refused and returns what it wrote to standard error.
    QString StartRefused() {
        QProcess& second = Start({});
        EXPECT_TRUE(second.waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1);
        return QString::fromLocal8Bit(second.readAllStandardError());
    }

    QTemporaryDir dir_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ProgramInstances, SecondStartIsRefusedWhileTheFirstRunsHoweverOldItsLock) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilServing(first)) << first.readAllStandardError().toStdString();

    // A lock held for an hour still belongs to its live program.
    struct utimbuf anHourAgo {};
    anHourAgo.actime = anHourAgo.modtime = ::time(nullptr) - 3600;
    ASSERT_EQ(::utime(LockPath().toLocal8Bit().constData(), &anHourAgo), 0);

    const QString message = StartRefused();
    EXPECT_TRUE(message.contains("Kestryl Link is already running.")) << message.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(LockHolder(), first.processId());

    // The first instance still ends the orderly way: SIGTERM closes its window, the lock goes.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(LockPath()));
}

TEST_F(ProgramInstances, LockOfAKilledProgramIsTakenOver) {
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilServing(first));
    first.kill(); // SIGKILL: lock file and socket stay behind
    ASSERT_TRUE(first.waitForFinished(kStartTimeoutMs));
    ASSERT_TRUE(QFile::exists(LockPath()));
    ASSERT_TRUE(QFile::exists(SocketPath()));

    QProcess& second = Start();
    ASSERT_TRUE(WaitUntilServing(second)) << second.readAllStandardError().toStdString();
    EXPECT_NE(LockHolder(), first.processId());

    // The new holder is protected like the first was.
    const QString message = StartRefused();
    EXPECT_TRUE(message.contains("Kestryl Link is already running.")) << message.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
}

TEST_F(ProgramInstances, TerminationRightAfterTheLockIsTakenStillEndsTheOrderlyWay) {
    // SIGTERM as soon as the lock file names the program: it may still be reading its settings
    // (the first start writes them) and has no window yet.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess& program = Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return LockHolder() == program.processId(); }, kStartTimeoutMs));
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(LockPath()));
        QDir(Path("config")).removeRecursively(); // a first start again
    }
}

TEST_F(ProgramInstances, SecondInstanceAsksTheRunningOneToRaiseItsWindow) {
    TSingleInstance running(Path("run"));
    ASSERT_EQ(running.Acquire(), TSingleInstance::Outcome::First) << running.ErrorText().toStdString();
    QSignalSpy raised(&running, &TSingleInstance::RaiseRequested);

    TSingleInstance second(Path("run"));
    EXPECT_EQ(second.Acquire(), TSingleInstance::Outcome::AlreadyRunning);

    // Only the exact request line counts; other text on the socket is read and dropped.
    QLocalSocket stranger;
    stranger.connectToServer(SocketPath());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("please raise\nRAISE\nraise\n");
    ASSERT_TRUE(stranger.waitForBytesWritten(2000));
    ASSERT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);

    EXPECT_TRUE(second.AskRunningToRaise());
    ASSERT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 2);
}

} // namespace

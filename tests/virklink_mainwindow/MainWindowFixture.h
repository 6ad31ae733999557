#pragma once
// The main window against real simulated cameras: brisa processes in one private simulated-camera
// folder, the driver library on the simulated transport, the settings and logs in a temporary
// folder. Waits run the event loop with a deadline; nothing sleeps.

#include "tests/support/BrisaProcess.h"
#include "tests/support/OperatorMessages.h"
#include "tests/support/QtTestApp.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/settings/Globals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mainwindow_test {

using kestryl::test::BrisaProcess;

constexpr int kConnectTimeoutMs = 60000;
constexpr int kEventTimeoutMs = 20000;

// The frame number the simulated sensor burns into the first 64 pixels of every frame: 32 bits
// and their complement, least significant first (bright = 1). -1 when the code is not intact.
inline int64_t FrameCode(const uint8_t* pixels) {
    uint32_t value = 0, complement = 0;
    for (int i = 0; i < 32; ++i) {
        value |= (pixels[i] > 127 ? 1u : 0u) << i;
        complement |= (pixels[32 + i] > 127 ? 1u : 0u) << i;
    }
    return value == ~complement ? int64_t{value} : -1;
}

// The code of the frame the camera object holds (the frame the live thread last fetched).
inline int64_t FrameCodeOf(const TBaseCamera& camera) {
    const TByteArray& p = camera.Buffers.Frame.Pixels;
    if (p.size() < static_cast<size_t>(camera.Buffers.Frame.PixelStart) + 64)
        return -1;
    return FrameCode(p.data() + camera.Buffers.Frame.PixelStart);
}

// The code in the first row of a displayed picture (grey levels), -1 when not readable.
inline int64_t FrameCodeOf(const QImage& shown) {
    if (shown.width() < 64 || shown.height() < 1)
        return -1;
    const QImage grey = shown.convertToFormat(QImage::Format_Grayscale8);
    return FrameCode(grey.constScanLine(0));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Signal arguments the spies record.
        qRegisterMetaType<TBaseCamera*>();
        qRegisterMetaType<TVIRKCamera*>();
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.filePath("system"));
        TVIRKRegistry& registry = VIRKRegistry();
        registry = TVIRKRegistry::InstallationDefaults(dir_.path() + "/data/");
        // Only VIRK cameras unless a test asks for the other families.
        registry.IncludeE = false;
        registry.IncludeCC = false;
        registry.DebugFileOn = 1;
        registry.DebugON = 0;
        registry.DebugPath = dir_.path() + "/logs/";
        QDir().mkpath(registry.DebugPath);
        simDir_ = dir_.filePath("sim").toStdString();
        QDir().mkpath(dir_.filePath("sim"));
        // The driver finds exactly the cameras of this test.
        setenv("VIRK_SIM_DIR", simDir_.c_str(), 1);
        setenv("VIRK_TRANSPORT", "sim", 1);
    }

    void TearDown() override {
        window_.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QApplication::processEvents();
        cameras_.clear();
        if (HasFailure())
            std::fprintf(stderr, "---- main log (end) ----\n%s\n",
                         MainLog().right(4000).toUtf8().constData());
        VIRKRegistry().DebugFileOn = 0;
    }

    // A simulated camera "cam<n>" in the test's folder, started and answering.
    BrisaProcess& StartCamera(int model = 512) {
        BrisaProcess::Options options;
        options.model = model;
        options.name = "cam" + std::to_string(cameras_.size());
        options.serial = "4B00000" + std::to_string(cameras_.size());
        options.simDir = simDir_;
        cameras_.push_back(std::make_unique<BrisaProcess>(options));
        EXPECT_TRUE(cameras_.back()->start()) << "the simulated camera did not start";
        return *cameras_.back();
    }

    TVIRKMain& Window() {
        if (!window_)
            window_ = std::make_unique<TVIRKMain>();
        return *window_;
    }

    // Shows the window and waits until its first-show work (the camera count) is done.
    TVIRKMain& ShowWindow() {
        TVIRKMain& window = Window();
        window.show();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return MainLog().contains("Application Started"); }, kEventTimeoutMs));
        QApplication::processEvents();
        return window;
    }

    // Runs the connect procedure (Connect button) and waits for its end.
    bool Connect() {
        QSignalSpy finished(&Window(), &TVIRKMain::ConnectFinished);
        Window().NewConnectButClick();
        return finished.wait(kConnectTimeoutMs);
    }

    QStringList RowTexts(int row) const {
        QStringList texts;
        const QTreeWidgetItem* cells = window_->ItemListView()->topLevelItem(row);
        if (cells == nullptr)
            return texts;
        for (int column = 0; column < TVIRKMain::colCount; ++column)
            texts << cells->text(column);
        return texts;
    }

    int SelectedRow() const {
        const QList<QTreeWidgetItem*> selected = window_->ItemListView()->selectedItems();
        return selected.size() == 1 ? window_->ItemListView()->indexOfTopLevelItem(selected.first()) : -1;
    }

    // Presses `button` on the visible question box; false when none is shown.
    static bool Answer(QMessageBox::StandardButton button) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->button(button)) {
                box->button(button)->click();
                QApplication::processEvents();
                return true;
            }
        return false;
    }

    // The visible window of type T (with that object name when one is given).
    template <typename T> static T* TopWindow(const char* objectName = nullptr) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<T*>(w);
                found && found->isVisible() && (objectName == nullptr || w->objectName() == objectName))
                return found;
        return nullptr;
    }

    // The main log's texts (date and time cut off), one per line.
    QString MainLog() const {
        QFile log(VIRKRegistry().DebugPath + "VIRK.log");
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList lines;
        QTextStream in(&log);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const qsizetype at = line.indexOf(QStringLiteral(" : "));
            lines << (at < 0 ? line : line.mid(at + 3));
        }
        return lines.join('\n') + '\n';
    }
    qsizetype MainLogLength() const { return MainLog().size(); }

#ifdef CAM600SIM_LIBRARY
    // Optronis cameras behind the simulated client library besides the VIRK ones. The library
    // reads `cameras` when it is first loaded, so a test program has one camera list.
    void UseSimulatedOptronis(const char* cameras) {
        setenv("CAM600SIM_CAMERAS", cameras, 1);
        setenv("CAM600SIM_MEMORY_MB", "32", 1);
        setenv("KESTRYL_CC_LIBRARY", CAM600SIM_LIBRARY, 1);
        VIRKRegistry().IncludeCC = true;
    }
#endif

    QTemporaryDir dir_;
    std::string simDir_;
    std::vector<std::unique_ptr<BrisaProcess>> cameras_;
    std::unique_ptr<TVIRKMain> window_;
};

} // namespace mainwindow_test

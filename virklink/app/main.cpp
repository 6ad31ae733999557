// The virklink program: one instance per session, settings loaded before any window, the
// splash faded in by a timer, then the main window.

#include "virklink/analysis/calibration/ui/TImageTools.h"
#include "virklink/analysis/graphs/ui/TWavePage.h"
#include "virklink/analysis/tracking/ui/TTrackingPart.h"
#include "virklink/app/TSingleInstance.h"
#include "virklink/app/TSplashForm.h"
#include "virklink/app/TTerminationSignals.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/engineering/TEngineeringWorkflow.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/TDebugForm.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/review/bulk/TBulkConvertCommand.h"
#include "virklink/review/save/TSaveWindows.h"
#include "virklink/review/ui/TReviewWorkflow.h"
#include "virklink/service/TServiceWorkflow.h"
#include "virklink/settings/Globals.h"
#include "virklink/settings/ServiceCode.h"
#include "virklink/viewer/TKYVForm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const char* const kAlreadyRunning = "Kestryl Link is already running.";
const char* const kApplicationTitle = "ORV Kestryl Link";
const char* const kAutoConnectVariable = "VIRKLINK_AUTOCONNECT";

struct StartOptions {
    bool splash = true;
    bool autoConnect = false;
    bool live = false;
    bool setServiceCode = false;
};

StartOptions ParseStartOptions(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestryl Link: control of Kestryl high-speed cameras."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption noSplash(QStringLiteral("no-splash"),
                                      QStringLiteral("Start without the splash window."));
    const QCommandLineOption autoConnect(
        QStringLiteral("auto-connect"),
        QStringLiteral("Connect to the cameras when the window opens, for this run only (the stored "
                       "AutoConnect setting is left as it is). %1=1 does the same.")
            .arg(QLatin1String(kAutoConnectVariable)));
    const QCommandLineOption live(
        QStringLiteral("live"),
        QStringLiteral(
            "With --auto-connect: put the cameras into VIEW (live video) once they are connected."));
    const QCommandLineOption setServiceCode(
        QStringLiteral("set-service-code"),
        QStringLiteral("Read a new service code from standard input, store its salted hash in the "
                       "settings and end."));
    parser.addOptions({noSplash, autoConnect, live, setServiceCode});
    parser.process(app);

    StartOptions options;
    options.splash = !parser.isSet(noSplash);
    options.autoConnect =
        parser.isSet(autoConnect) || qEnvironmentVariableIntValue(kAutoConnectVariable) == 1;
    options.live = parser.isSet(live);
    options.setServiceCode = parser.isSet(setServiceCode);
    return options;
}

bool HasScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// A message at start, before any window: on standard error always (scripts and headless runs
// see it), and in a message box when there is a screen to show it on.
void Tell(QMessageBox::Icon icon, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "virklink: %s\n", line.toLocal8Bit().constData());
    if (!HasScreen())
        return;
    QMessageBox box(icon, QStringLiteral("Kestryl Link"), text, QMessageBox::Ok);
    box.exec();
}

int StoreServiceCode() {
    QTextStream input(stdin);
    const QString code = input.readLine();
    QString error;
    if (!TServiceCode::Store(code, &error)) {
        std::fprintf(stderr, "virklink: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "virklink: service code stored\n");
    return 0;
}

// What a start without a screen (or from a script) needs to know on standard error: which
// cameras the connect procedure found and when live video reaches the window.
void ReportProgressOnStandardError(TVIRKMain& window) {
    QObject::connect(&window, &TVIRKMain::ConnectFinished, &window, [&window] {
        if (window.ItemCount() == 0) {
            std::fprintf(stderr, "virklink: no camera connected\n");
            return;
        }
        for (const TBaseCamera* item : window.Items())
            std::fprintf(stderr, "virklink: connected '%s' (camera id %d)\n",
                         item->Identity.Nickname.toLocal8Bit().constData(), item->Identity.CameraId);
    });
    // Once per camera the live video turns to.
    auto lastReported = std::make_shared<const TBaseCamera*>(nullptr);
    QObject::connect(&window, &TVIRKMain::LiveFrameShown, &window, [lastReported](TBaseCamera* camera) {
        if (*lastReported == camera)
            return;
        *lastReported = camera;
        std::fprintf(stderr, "virklink: live video from '%s' (camera id %d)\n",
                     camera->Identity.Nickname.toLocal8Bit().constData(), camera->Identity.CameraId);
    });
    QObject::connect(&window, &TVIRKMain::ItemClosing, &window, [lastReported](TBaseCamera* item) {
        if (*lastReported == item)
            *lastReported = nullptr;
    });
}

void BringToFront(QWidget* window) {
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRYL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("virklink"));
    const StartOptions options = ParseStartOptions(app);
    if (options.setServiceCode)
        return StoreServiceCode();

    // Ctrl-C and SIGTERM from here on end the program the orderly way (a request that comes
    // before the event loop runs is served when it starts), so the instance lock taken next is
    // always released.
    TTerminationSignals termination;

    // 1. One instance per session.
    TSingleInstance instance;
    switch (instance.Acquire()) {
    case TSingleInstance::Outcome::AlreadyRunning:
        instance.AskRunningToRaise();
        Tell(QMessageBox::Information, QString::fromLatin1(kAlreadyRunning));
        return 1;
    case TSingleInstance::Outcome::Failed:
        Tell(QMessageBox::Critical, instance.ErrorText());
        return 1;
    case TSingleInstance::Outcome::First:
        if (!instance.ErrorText().isEmpty())
            std::fprintf(stderr, "virklink: %s\n", instance.ErrorText().toLocal8Bit().constData());
        break;
    }

    // 2. The settings, before any window.
    TVIRKRegistry& registry = VIRKRegistry();
    for (const QString& message : registry.Load().messages)
        Tell(QMessageBox::Warning, message);
    registry.AutoConnectThisRun = options.autoConnect;
    // 3. Splash, then the windows. Everything below runs from the event loop.
    std::unique_ptr<TVIRKMain> mainWindow;
    std::unique_ptr<TKYVForm> viewer; // instead of the main window in the viewer variant
    std::unique_ptr<TDebugForm> debugForm;
    QPointer<TSplashForm> splash;
    const auto topWindow = [&]() -> QWidget* {
        if (mainWindow)
            return mainWindow.get();
        return viewer.get();
    };

    const auto createDebugForm = [&] {
        debugForm = std::make_unique<TDebugForm>();
        // Closing the main window ends the program, whatever else is open.
        debugForm->setAttribute(Qt::WA_QuitOnClose, false);
        VIRKLogs().SetDebugForm(debugForm.get());
        if (registry.DebugON == 1)
            debugForm->show();
    };

    const auto createWindows = [&] {
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
        if (registry.IsKYV) {
            viewer = std::make_unique<TKYVForm>();
            createDebugForm();
            viewer->show();
            if (splash)
                splash->close();
            return;
        }
        mainWindow = std::make_unique<TVIRKMain>();
        // The record controls and their hooks, before the window's first show connects.
        new TRecordWorkflow(*mainWindow);
        // Review and playback: the slider and play controls, Open File.
        new TReviewWorkflow(*mainWindow);
        // Download and export of recordings.
        new TSaveWindows(*mainWindow);
        // File > "Bulk Convert": several items exported in one run.
        new TBulkConvertCommand(*mainWindow);
        // The measuring tools of the image: "Measure" page, overlays, the reticle window.
        TImageTools::Install(*mainWindow);
        // The Auto Tracking window (Settings menu), after the review controls it shows frames with.
        new TTrackingPart(*mainWindow);
        // Engineering mode's pages, after the record controls that build the "Advanced" page.
        new TEngineeringWorkflow(*mainWindow);
        // The wave inserter page, its graph windows and the live histogram.
        new TWavePage(*mainWindow);
        // Memory segments, firmware update, camera information and DAC windows.
        new TServiceWorkflow(*mainWindow);
        mainWindow->SetGoLiveAfterAutoConnect(options.live);
        ReportProgressOnStandardError(*mainWindow);
        createDebugForm();
        mainWindow->show();
        if (splash)
            splash->close();
    };

    QObject::connect(&instance, &TSingleInstance::RaiseRequested, &app,
                     [&] { BringToFront(topWindow() != nullptr ? topWindow() : splash.data()); });

    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &app, [&] {
        if (QWidget* window = topWindow())
            window->close();
        else
            QCoreApplication::quit();
    });

    if (options.splash) {
        splash = new TSplashForm();
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(splash, &TSplashForm::FadeFinished, &app, createWindows);
        splash->StartFadeIn();
    } else {
        QTimer::singleShot(0, &app, createWindows);
    }

    const int result = QApplication::exec();

    // 4. Windows go before the application object; the lock goes with `instance`.
    VIRKLogs().SetDebugForm(nullptr);
    mainWindow.reset();
    viewer.reset();
    debugForm.reset();
    delete splash.data();
    return result;
}

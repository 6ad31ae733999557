// The main window end to end with real simulated cameras: connect, the rows and the current
// item, live video, cameras unplugged, hot keys, camera events, the service code, closing and
// Exit.

#include "MainWindowFixture.h"

#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/dialogs/ServiceCodePrompt.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/resources/AppResources.h"
#include "virklink/widgets/TImageView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace mainwindow_test {
namespace {

// True only when both the Connect tool button and the Connect menu action exist and are enabled. A
// widget missing under its object name counts as off, so an expectation of "on" fails instead of
// passing by accident.
bool ConnectEnabled(TVIRKMain& window) {
    auto* button = window.findChild<QToolButton*>("NewConnectBut");
    auto* action = window.findChild<QAction*>("Connect1");
    return button != nullptr && action != nullptr && button->isEnabled() && action->isEnabled();
}

// The Auto Run menu action, looked up by object name; a missing action reads as disabled. The
// tests below show it on with exactly one camera open and off with none or two.
bool AutoRunEnabled(TVIRKMain& window) {
    auto* action = window.findChild<QAction*>("AutoRunSettings1");
    return action != nullptr && action->isEnabled();
}

// Walks the Connect flow: first show, a connect that keeps the GUI thread answering, the row texts
// of each camera, the hot keys, Close Item, a reconnect and Close All. Cameras are numbered 0 and
// 1 in the order they were started.
TEST_F(MainWindowTest, ConnectListsEveryCameraWithItsRowAndMakesTheNewestCurrent) {
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    // MainLog drops each line's text up to its first " : ", so the three banner lines can be
    // matched as consecutive texts. A line such as "ID is : 0" keeps its own " : " because only
    // the first one is cut.
    EXPECT_TRUE(MainLog().contains("*******************\nApplication Started\n*******************\n"));
    EXPECT_TRUE(MainLog().contains("Found Camera @ [0] ID is : 0\n"));
    EXPECT_TRUE(ConnectEnabled(window));
    EXPECT_EQ(window.CurrentItem(), nullptr);

    // The window keeps answering while it connects: a timer of the GUI thread keeps firing and
    // the "Connecting ..." window is up.
    int ticksWhileConnecting = 0;
    bool connectingShown = false;
    // A 5 ms timer on the GUI thread. It can only fire if the event loop keeps running while
    // Connect is under way; ticks outside ConnectRunning() are not counted.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!window.ConnectRunning())
            return;
        ++ticksWhileConnecting;
        // Scans every top-level widget for a visible Tconform. The flag is only ever set, never
        // cleared, so one sighting of "Connecting ..." during the whole connect is enough.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<Tconform*>(w); form && form->isVisible())
                connectingShown = connectingShown || form->Text() == "Connecting ...";
    });
    probe.start(5);
    ASSERT_TRUE(Connect());
    probe.stop();
    // Three or more ticks of a 5 ms timer means the loop turned repeatedly, not just once at the
    // end of the connect.
    EXPECT_GE(ticksWhileConnecting, 3);
    EXPECT_TRUE(connectingShown);
    // After ConnectFinished both the connect and the window's busy state must be over, or later
    // commands in this test would meet a busy window.
    EXPECT_FALSE(window.ConnectRunning());
    EXPECT_FALSE(window.Busy());

    ASSERT_EQ(window.ItemCount(), 1);
    // The only camera found becomes current and its row is selected; the list index, the row and
    // CurrentItem agree.
    TBaseCamera* first = window.Items()[0];
    EXPECT_EQ(window.CurrentItem(), first);
    EXPECT_EQ(SelectedRow(), 0);
    QStringList row = RowTexts(0);
    EXPECT_EQ(row[TVIRKMain::colNickname], first->Identity.Nickname);
    EXPECT_EQ(row[TVIRKMain::colId], "0");
    // Model 512 of the simulated camera reports its type as "KY512SC"; the 1280 model below
    // reports "ZUDIVORI".
    EXPECT_EQ(row[TVIRKMain::colType], "KY512SC");
    EXPECT_EQ(row[TVIRKMain::colStatus], "READY");
    EXPECT_EQ(row[TVIRKMain::colMode], "M");
    EXPECT_TRUE(AutoRunEnabled(window)) << "exactly one camera open";
    EXPECT_TRUE(OperatorMessages().isEmpty()) << OperatorMessages().join('|').toStdString();

    // A second camera (the 1280 model) arrives and is connected as id 1; the loop also tries
    // id 2, as it runs once per counted camera, and says that no further camera answered.
    StartCamera(1280);
    // Connect runs only after the arrival is logged and the driver has listed id 1. Otherwise the
    // connect loop might count one camera and never try the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainLog().contains("New Camera Arrived!"); }, kEventTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainLog().contains("Found Camera @ [1] ID is : 1\n"); },
                                kEventTimeoutMs));
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 2);
    EXPECT_EQ(window.Items()[0], first);
    TBaseCamera* second = window.Items()[1];
    EXPECT_EQ(window.CurrentItem(), second);
    EXPECT_EQ(SelectedRow(), 1);
    row = RowTexts(1);
    EXPECT_EQ(row[TVIRKMain::colNickname], second->Identity.Nickname);
    EXPECT_EQ(row[TVIRKMain::colId], "1");
    EXPECT_EQ(row[TVIRKMain::colType], "ZUDIVORI");
    EXPECT_EQ(row[TVIRKMain::colStatus], "READY");
    EXPECT_EQ(row[TVIRKMain::colMode], "M");
    EXPECT_TRUE(MainLog().contains("Connect Failed -- Status : "));
    EXPECT_TRUE(
        OperatorMessages().contains("No {additonal} Cameras Found!\n\rPlease check Connection and Power"))
        << OperatorMessages().join('|').toStdString();
    // The Auto Run action is tied to the number of open cameras: on for one, off for two, on again
    // after a close, off at zero.
    EXPECT_FALSE(AutoRunEnabled(window)) << "two cameras open";
    CloseOperatorMessages();

    // Hot keys F1 to F4 select rows that exist; F3 and F5 change nothing here.
    const struct {
        Qt::Key key;
        int row;
    } keys[] = {{Qt::Key_F1, 0}, {Qt::Key_F2, 1}, {Qt::Key_F3, 1}, {Qt::Key_F1, 0}, {Qt::Key_F5, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(window.ItemListView(), k.key);
        EXPECT_EQ(SelectedRow(), k.row) << k.key;
        // The current item follows the selected row; the row number is cast because Items() is
        // indexed by size_t.
        EXPECT_EQ(window.CurrentItem(), window.Items()[static_cast<size_t>(k.row)]) << k.key;
    }

    // Close Item closes the current camera and selects the first remaining row.
    QSignalSpy closing(&window, &TVIRKMain::ItemClosing);
    window.SelectRow(1);
    ASSERT_EQ(window.CurrentItem(), second);
    window.CloseCamButClick();
    ASSERT_EQ(closing.count(), 1);
    // The signal argument is read back as TBaseCamera*, which works because SetUp registered that
    // pointer type as a metatype.
    EXPECT_EQ(closing.at(0).at(0).value<TBaseCamera*>(), second);
    ASSERT_EQ(window.ItemCount(), 1);
    EXPECT_EQ(window.CurrentItem(), first);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(AutoRunEnabled(window));

    // Connect finds the closed camera again; Close All empties the list.
    ASSERT_TRUE(Connect());
    // The reconnect raises the operator messages again; they are closed before Close All so they
    // don't leak into later checks.
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    window.CloseAllButClick();
    EXPECT_EQ(window.ItemCount(), 0);
    EXPECT_EQ(window.ItemListView()->topLevelItemCount(), 0);
    EXPECT_EQ(window.CurrentItem(), nullptr);
    EXPECT_FALSE(AutoRunEnabled(window));
}

// Two cameras, and Cancel is pressed as soon as the first one lands in the list. The camera whose
// connect was running still finishes, and the second is never tried.
TEST_F(MainWindowTest, CancelOnTheConnectingWindowFinishesTheCameraUnderWayAndSkipsTheRest) {
    StartCamera(512);
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    // Cancel as soon as the first camera is in the list.
    QObject::connect(&window, &TVIRKMain::CurrentItemChanged, &window, [&](TBaseCamera* item) {
        if (item == nullptr)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<Tconform*>(w); form && form->isVisible())
                if (auto* cancel = form->findChild<QPushButton*>("CancelBut"); cancel && cancel->isEnabled())
                    cancel->click();
    });
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    EXPECT_EQ(window.CurrentItem(), window.Items()[0]);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colStatus], "READY") << "the camera under way was connected fully";
    EXPECT_FALSE(window.Busy());
    EXPECT_TRUE(MainLog().contains("Connect cancelled\n"));
    EXPECT_TRUE(OperatorMessages().isEmpty()) << OperatorMessages().join('|').toStdString();
    // Every top-level widget is checked, so any Tconform still visible after the cancelled connect
    // fails here.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<Tconform*>(w) && w->isVisible()) << "the Connecting window closed";

    // The next Connect starts afresh and finds the camera skipped.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(window.ItemCount(), 2);
}

// With no simulated camera and the other families off, Connect stays disabled and no camera is
// ever reported as found.
TEST_F(MainWindowTest, WithoutCamerasConnectStaysOffUnlessAnotherFamilyIsAskedFor) {
    TVIRKMain& window = ShowWindow();
    EXPECT_FALSE(ConnectEnabled(window));
    EXPECT_FALSE(MainLog().contains("Found Camera"));
    // Destroys the first window so the next ShowWindow builds a fresh one that reads the registry
    // changes below.
    window_.reset();

    // With the Genie and Optronis cameras asked for, Connect is on. No Genie camera answers and
    // no Optronis client library is installed here, which the log and the status bar say.
    unsetenv("KESTRYL_CC_LIBRARY");
    VIRKRegistry().IncludeE = true;
    VIRKRegistry().IncludeCC = true;
    // Genie discovery is pointed at a loopback address where this test starts no fake camera.
    VIRKRegistry().GenieAddress = "127.0.0.254";
    TVIRKMain& second = ShowWindow();
    EXPECT_TRUE(ConnectEnabled(second));
    // Connect still reports finished when every family finds nothing; the outcome shows only in
    // the log, the status panel and the operator message.
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(MainLog().contains("No Genie Cameras Connected"));
    EXPECT_TRUE(MainLog().contains("Unable to load CC Camera Libraries\n"));
    auto* status = second.findChild<QLabel*>("StatusPanel");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith("Cannot load CC library. Ensure Libraries are installed"))
        << status->text().toStdString();
    EXPECT_TRUE(OperatorMessages().contains("No cameras found"))
        << OperatorMessages().join('|').toStdString();
    EXPECT_EQ(second.ItemCount(), 0);
    VIRKRegistry().IncludeE = false;
    VIRKRegistry().IncludeCC = false;
}

// Checks the window title, the texts of three menus in order, the tool button captions, the list
// header, and the message given by a command that has no window in this build.
TEST_F(MainWindowTest, MenusToolButtonsAndColumnsCarryTheirTexts) {
    TVIRKMain& window = ShowWindow();
    EXPECT_EQ(window.windowTitle(), "Kestryl Link");
    // Collects a menu's action texts, with separators left out. An unknown menu name gives an
    // empty list, so the comparison fails instead of being skipped.
    const auto entries = [&](const char* menuName) {
        QStringList texts;
        if (auto* menu = window.findChild<QMenu*>(menuName))
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text();
        return texts;
    };
    EXPECT_EQ(entries("File1"), (QStringList{"Connect", "Open File....", "Download", "Format Conversion",
                                             "Bulk Convert", "Close", "Exit"}));
    EXPECT_EQ(entries("Settings1"),
              (QStringList{"Preferences ...", "Auto Run ...", "Camera Info ...", "Show Histogram",
                           "Manual Tracking Reticule", "Firmware Upgrade", "Adjust DACs ..."}));
    EXPECT_EQ(entries("Help1"), (QStringList{"Hot Keys", "User Manual", "About"}));
    QStringList buttons;
    // A button missing under its object name is skipped, so the comparison fails on the list's
    // length and order.
    for (const char* name : {"NewConnectBut", "OpenFileBut", "DownloadBut", "FCBut", "BulkConvertBut",
                             "CloseCamBut", "CloseAllBut", "QuitBut", "ShowHistogramBut"})
        if (auto* button = window.findChild<QToolButton*>(name))
            buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Connect", "Open File", "Download", "Format Convert", "Bulk Convert",
                                    "Close Item", "Close All", "EXIT", "Show Histogram"}));
    // Only the first five header columns are compared: Nickname, ID, Type, Status and Mode.
    const QTreeWidgetItem* header = window.ItemListView()->headerItem();
    EXPECT_EQ(
        (QStringList{header->text(0), header->text(1), header->text(2), header->text(3), header->text(4)}),
        (QStringList{"Nickname", "ID", "Type", "Status", "Mode"}));

    // A command whose window is not part of this build says so instead of doing nothing.
    window.BulkConvertButClick();
    EXPECT_TRUE(OperatorMessages().contains("Bulk Convert is not available in this version."))
        << OperatorMessages().join('|').toStdString();
}

// With auto connect on, showing the window connects by itself and goes live. Frames keep reaching
// the image control, each carrying a higher burned-in frame number.
TEST_F(MainWindowTest, AutoConnectGoesLiveAndTheShownFrameNumberMovesOn) {
    StartCamera(512);
    // The flag and SetGoLiveAfterAutoConnect are set before show(), because showing the window is
    // what starts the automatic connect.
    VIRKRegistry().AutoConnectThisRun = true;
    TVIRKMain& window = Window();
    window.SetGoLiveAfterAutoConnect(true);
    // The spy exists before show() so a ConnectFinished emitted during the first show is not
    // missed.
    QSignalSpy finished(&window, &TVIRKMain::ConnectFinished);
    window.show();
    ASSERT_TRUE(finished.wait(kConnectTimeoutMs));
    VIRKRegistry().AutoConnectThisRun = false;
    ASSERT_EQ(window.ItemCount(), 1);
    TBaseCamera& camera = *window.CurrentItem();
    // The camera's state reaches csView first; the row's status text is waited for separately,
    // since it may show VIEW a little later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.Status.State == csView; }, kEventTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowTexts(0)[TVIRKMain::colStatus] == "VIEW"; }, kEventTimeoutMs))
        << RowTexts(0).join('|').toStdString();
    ASSERT_NE(window.LiveThread(), nullptr);
    EXPECT_FALSE(window.LiveThread()->IsSuspended());
    EXPECT_EQ(window.LiveThread()->Camera(), &camera);

    // Frames keep reaching the image control, each with a newer frame number than the last.
    TImageView* image = window.ImageControl();
    int64_t previous = -1;
    // Four rounds. Each waits for more than two new images, then checks that the fetched and shown
    // frames carry the same code and that the code went up. With previous at -1, any valid first
    // code passes.
    for (int round = 0; round < 4; ++round) {
        const int shown = image->ImagesShown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->ImagesShown() > shown + 2; }, kEventTimeoutMs))
            << "live frames stopped after " << shown;
        const int64_t code = FrameCodeOf(camera);
        ASSERT_GE(code, 0) << "the fetched frame carries a valid frame-number code";
        // The shown picture is converted to grey and its first row decoded. A match with the
        // camera buffer's code shows the image control displays the fetched frame, not a stale
        // one.
        EXPECT_EQ(FrameCodeOf(image->Image()), code) << "the image control shows the fetched frame";
        EXPECT_GT(code, previous);
        previous = code;
    }
    // The 512 model delivers 512 by 512 frames, so the image control shows them at that size.
    EXPECT_EQ(image->Image().size(), QSize(512, 512));
}

// Alt+V takes every camera to VIEW and Alt+H brings them back to READY. With record buttons
// present, Alt+T and Alt+H press Trigger and Stop, and only while those buttons are enabled.
TEST_F(MainWindowTest, AltKeysTakeEveryCameraToViewAndBackAndPressTheRecordButtonsOnlyWhenEnabled) {
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    TBaseCamera& camera = *window.CurrentItem();
    // Hot keys are sent to the item list view, the widget that has focus in normal use.
    QWidget* keys = window.ItemListView();

    QTest::keyClick(keys, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.Status.State == csView; }, kEventTimeoutMs));
    EXPECT_EQ(window.LiveThread()->Camera(), &camera);
    const int shown = window.ImageControl()->ImagesShown();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.ImageControl()->ImagesShown() > shown; }, kEventTimeoutMs));

    // Without the record controls Alt+H returns every camera to READY; live video stops.
    QTest::keyClick(keys, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.Status.State == csReady; }, kEventTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.LiveThread()->IsSuspended(); }, kEventTimeoutMs));

    // With them, Alt+T and Alt+H press their buttons, and only while the buttons are enabled.
    auto* trigger = new QPushButton("Trigger", window.ControlPage());
    trigger->setObjectName("TriggerBut");
    auto* stop = new QPushButton("Stop", window.ControlPage());
    stop->setObjectName("StopBut");
    QSignalSpy triggerPressed(trigger, &QPushButton::clicked);
    QSignalSpy stopPressed(stop, &QPushButton::clicked);
    // A disabled Trigger button must not be clicked by Alt+T; the spy count stays at zero.
    trigger->setEnabled(false);
    QTest::keyClick(keys, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(triggerPressed.count(), 0);
    trigger->setEnabled(true);
    QTest::keyClick(keys, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(triggerPressed.count(), 1);
    // Once Stop exists, Alt+H presses it, and Trigger's count stays at one, so the key presses
    // only Stop.
    QTest::keyClick(keys, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(stopPressed.count(), 1);
    EXPECT_EQ(triggerPressed.count(), 1);
}

// Two cameras of different frame sizes, both live. The image control follows the selected row, and
// when the live camera's process is killed its item closes and live video moves to the camera that
// stays.
TEST_F(MainWindowTest, LiveVideoFollowsTheSelectedRowAndSurvivesTheLiveCameraBeingUnplugged) {
    BrisaProcess& firstCamera = StartCamera(512);
    StartCamera(1280);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    TBaseCamera* first = window.Items()[0];
    TBaseCamera* second = window.Items()[1];
    QWidget* keys = window.ItemListView();
    // One Alt+V takes both cameras to VIEW; the wait needs both states before checking which
    // camera feeds the display.
    QTest::keyClick(keys, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first->Status.State == csView && second->Status.State == csView; }, kEventTimeoutMs));

    // The frames shown come from the current camera (its frame size) and move on.
    const auto liveFrom = [&](TBaseCamera* camera, QSize size) {
        SCOPED_TRACE(camera->Identity.Nickname.toStdString());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window.LiveThread()->Camera() == camera; }, kEventTimeoutMs));
        TImageView* image = window.ImageControl();
        int64_t previous = -1;
        for (int round = 0; round < 3; ++round) {
            const int shown = image->ImagesShown();
            ASSERT_TRUE(QTest::qWaitFor([&] { return image->ImagesShown() > shown + 1; }, kEventTimeoutMs));
            EXPECT_EQ(image->Image().size(), size);
            const int64_t code = FrameCodeOf(image->Image());
            EXPECT_EQ(code, FrameCodeOf(*camera));
            EXPECT_GT(code, previous);
            previous = code;
        }
    };
    // The newest camera, the 1280 one, is current after connect, so it is the first one checked.
    liveFrom(second, QSize(1280, 1024));
    QTest::keyClick(keys, Qt::Key_F1);
    ASSERT_EQ(window.CurrentItem(), first);
    liveFrom(first, QSize(512, 512));

    // The live camera goes: its item closes, the other camera becomes current and live.
    firstCamera.kill9();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ItemCount() == 1; }, kEventTimeoutMs));
    EXPECT_EQ(window.CurrentItem(), second);
    EXPECT_EQ(SelectedRow(), 0);
    liveFrom(second, QSize(1280, 1024));
}

// A second Close Item queued during the first close must not close a second row: only one
// ItemClosing, and the staying camera is left current and selected.
TEST_F(MainWindowTest, ASecondCloseItemArrivingWhileTheLiveItemClosesIsIgnored) {
    StartCamera(512);
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    TBaseCamera* staying = window.Items()[0];
    TBaseCamera* closed = window.Items()[1];
    QTest::keyClick(window.ItemListView(), Qt::Key_V, Qt::AltModifier);
    // The newest camera is current after connect, so Alt+V makes it the live one. That is the item
    // about to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.LiveThread()->Camera() == closed; }, kEventTimeoutMs));

    // The operator's second click waits in the event queue while the live item closes (letting
    // go of live video lets the event loop turn).
    QSignalSpy closing(&window, &TVIRKMain::ItemClosing);
    // The queued call is posted before the direct one. The direct close lets the event loop turn
    // while live video is released, so the queued click runs in the middle of the first close.
    QMetaObject::invokeMethod(&window, &TVIRKMain::CloseCamButClick, Qt::QueuedConnection);
    window.CloseCamButClick();
    // Drains whatever is still queued, so a second close that was merely delayed would still show
    // up in the counts below.
    QApplication::processEvents();
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).value<TBaseCamera*>(), closed);
    ASSERT_EQ(window.ItemCount(), 1);
    EXPECT_EQ(window.ItemListView()->topLevelItemCount(), 1);
    EXPECT_EQ(window.Items()[0], staying);
    EXPECT_EQ(window.CurrentItem(), staying);
    EXPECT_EQ(SelectedRow(), 0);
}

// The camera that live video is turning to departs during the turn. The departure must be handled
// once the turn ends, and the live thread must not end up holding the item that went.
TEST_F(MainWindowTest, ACameraThatDepartsWhileLiveVideoTurnsToItIsNotLeftWithTheLiveThread) {
    StartCamera(512);
    BrisaProcess& unplugged = StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    TBaseCamera* staying = window.Items()[0];
    TBaseCamera* leaving = window.Items()[1];
    QTest::keyClick(window.ItemListView(), Qt::Key_V, Qt::AltModifier);
    // F1 makes the first camera current, so live video moves to the staying camera before the
    // other one is unplugged.
    QTest::keyClick(window.ItemListView(), Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.LiveThread()->Camera() == staying; }, kEventTimeoutMs));
    // The thread must be running, not merely assigned, before the turn that is about to be
    // interrupted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.LiveThread()->IsSuspended(); }, kEventTimeoutMs));

    // The departure arrives while live video turns to the camera that went (the turn lets the
    // event loop run, inside the list view's selection change): it is handled right after.
    unplugged.kill9();
    // A camera event is posted before F2, so it waits in the queue when the turn to the departed
    // camera lets the event loop run inside the selection change.
    QCoreApplication::postEvent(&window, new TCameraEvent(1125, 0, 0));
    QTest::keyClick(window.ItemListView(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ItemCount() == 1; }, kEventTimeoutMs));
    // Whatever the live thread serves now, it is not the departed camera's item.
    EXPECT_NE(window.LiveThread()->Camera(), leaving);
    EXPECT_EQ(window.ItemListView()->topLevelItemCount(), 1);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(window.CurrentItem(), staying);
    // Live video goes on with the camera that stayed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.LiveThread()->Camera() == staying; }, kEventTimeoutMs));
    const int shown = window.ImageControl()->ImagesShown();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.ImageControl()->ImagesShown() > shown + 2; }, kEventTimeoutMs));
}

// Unplugging the current camera closes its item with a message naming it, and the first remaining
// row becomes selected and current. Plugged in again, the camera comes back under a different id
// from the staying one.
TEST_F(MainWindowTest, UnpluggingTheCurrentCameraClosesItAndSelectsTheNextRow) {
    StartCamera(512);
    BrisaProcess& unplugged = StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    TBaseCamera* staying = window.Items()[0];
    TBaseCamera* leaving = window.Items()[1];
    // The newest camera is current after connect, so the camera killed below is the current one.
    ASSERT_EQ(window.CurrentItem(), leaving);
    // The nickname is copied now because the item is closed before the operator message is
    // checked.
    const QString nickname = leaving->Identity.Nickname;

    QSignalSpy closing(&window, &TVIRKMain::ItemClosing);
    unplugged.kill9();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ItemCount() == 1; }, kEventTimeoutMs));
    EXPECT_TRUE(MainLog().contains("Camera Departed!\n"));
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).value<TBaseCamera*>(), leaving);
    EXPECT_TRUE(
        OperatorMessages().contains("Camera '" + nickname + "' has been disconnected and will be closed"))
        << OperatorMessages().join('|').toStdString();
    EXPECT_EQ(window.Items()[0], staying);
    EXPECT_EQ(window.CurrentItem(), staying);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colId], QString::number(staying->Identity.CameraId));
    CloseOperatorMessages();

    // Plugged in again, the camera is announced and connected under the id left free.
    const qsizetype mark = MainLogLength();
    ASSERT_TRUE(unplugged.restart());
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainLog().mid(mark).contains("New Camera Arrived!"); },
                                kEventTimeoutMs));
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    EXPECT_EQ(window.Items()[0], staying);
    TBaseCamera* back = window.Items()[1];
    EXPECT_EQ(window.CurrentItem(), back);
    // The returning camera must not share the staying camera's id, and its row shows that id.
    EXPECT_NE(back->Identity.CameraId, staying->Identity.CameraId);
    EXPECT_EQ(RowTexts(1)[TVIRKMain::colId], QString::number(back->Identity.CameraId));
    EXPECT_EQ(RowTexts(1)[TVIRKMain::colStatus], "READY");
}

// The second camera's process is killed as soon as the first camera enters the list, during the
// same connect. Either way the driver sees the departure, it must end up out of the list.
TEST_F(MainWindowTest, ACameraUnpluggedWhileConnectingIsNotLeftInTheList) {
    StartCamera(512);
    BrisaProcess& unplugged = StartCamera(512);
    TVIRKMain& window = ShowWindow();
    // The second camera goes as soon as the first one is in the list.
    QObject::connect(&window, &TVIRKMain::CurrentItemChanged, &window, [&](TBaseCamera* item) {
        if (item != nullptr && unplugged.running())
            unplugged.kill9();
    });
    ASSERT_TRUE(Connect());
    ASSERT_FALSE(unplugged.running());
    // Whether the driver saw it go before or after its connect, it ends up out of the list.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.ItemCount() == 1 && MainLog().contains("Camera Departed!"); }, kEventTimeoutMs));
    ASSERT_EQ(window.ItemCount(), 1);
    EXPECT_EQ(window.CurrentItem(), window.Items()[0]);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colId], "0");
}

// Losing a camera that is not current leaves the current one selected. Losing the last camera
// empties the list, detaches the live thread and brings back the idle picture.
TEST_F(MainWindowTest, UnpluggingAnotherCameraKeepsTheCurrentOneAndTheLastLeavesTheIdlePicture) {
    BrisaProcess& firstCamera = StartCamera(512);
    BrisaProcess& secondCamera = StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    CloseOperatorMessages();
    ASSERT_EQ(window.ItemCount(), 2);
    TBaseCamera* current = window.Items()[0];
    // F1 makes the first row current, since connect left the newest camera current.
    QTest::keyClick(window.ItemListView(), Qt::Key_F1);
    ASSERT_EQ(window.CurrentItem(), current);

    secondCamera.kill9();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ItemCount() == 1; }, kEventTimeoutMs));
    EXPECT_EQ(window.Items()[0], current);
    EXPECT_EQ(window.CurrentItem(), current);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(RowTexts(0)[TVIRKMain::colId], QString::number(current->Identity.CameraId));
    CloseOperatorMessages();

    firstCamera.kill9();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ItemCount() == 0; }, kEventTimeoutMs));
    EXPECT_EQ(window.CurrentItem(), nullptr);
    EXPECT_EQ(window.ItemListView()->topLevelItemCount(), 0);
    // With no camera left, the live thread holds no camera at all.
    EXPECT_FALSE(window.LiveThread()->Camera());
    // The idle picture is back in the image control.
    EXPECT_EQ(window.ImageControl()->Image().size(), AppResources::IdlePicture().size());
}

// Posts camera events and checks the log lines each one produces. The message id picks the camera
// family, and within 1125 the kind picks status, temperature or firmware progress, with unknown
// kinds logged as such.
TEST_F(MainWindowTest, CameraEventsAreRoutedByMessageIdAndKind) {
    TVIRKMain& window = ShowWindow();
    const struct {
        uint32_t message;
        int32_t cameraId;
        int32_t value;
        intptr_t kind;
        const char* lines;
    } cases[] = {
        {1125, 3, 5, 1, "Status Changed - EVENT\nEVENT Camera ID : 3\nEVENT Status : 5\n"},
        {1125, 0, -2, 1, "Status Changed - EVENT\nEVENT Camera ID : 0\nEVENT Status : -2\n"},
        {1125, 2, 41, 2, "Temperature Changed - EVENT\nEVENT Camera ID : 2\nEVENT Temperature : 41\n"},
        {1125, 1, 17, 3, "Firmware Update\nFW Update Camera ID : 1\nFW Status :  CPU Upgrade Busy\n"},
        {1125, 1, 35, 3, "Firmware Update\nFW Update Camera ID : 1\nFW Status :  IMG Upgrade Done\n"},
        {1125, 1, 66, 3, "FW Status :  MEM Upgrade Fail\n"},
        {1125, 1, 99, 3, "FW Status :  INIT FW Upgrade\n"},
        {1125, 1, 5, 3, "FW Status :  Unkown FUP Status : 5\n"},
        {1325, 4, 2, 31, "KY_E Status Changed - EVENT\nEVENT Camera ID : 4\nEVENT Status : 2\n"},
        {1425, 6, 3, 41, "CC Status Changed - EVENT\nCC EVENT Camera ID : 6\nCC EVENT Status : 3\n"},
        {1125, 0, 9, 7, "UNKNOWN CAMERA EVENT : 9\n"},
        {1225, 0, 77, 0, "77\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case searches only the log written after its own post, so lines left by earlier
        // cases cannot match.
        const qsizetype mark = MainLogLength();
        QCoreApplication::postEvent(
            &window, new TCameraEvent(c.message, MakeCameraEventParam(c.cameraId, c.value), c.kind));
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainLog().mid(mark).contains(c.lines); }, kEventTimeoutMs))
            << MainLog().mid(mark).toStdString();
        // Firmware events, kind 3, also store their value as the window's firmware progress.
        if (c.kind == 3) {
            EXPECT_EQ(window.FirmwareProgress(), c.value);
        }
    }

    // Dropped frames: the first panel in red; no Genie camera, so 0.
    QCoreApplication::postEvent(&window, new TCameraEvent(1325, MakeCameraEventParam(0, 1), 32));
    auto* panel = window.findChild<QLabel*>("StatusPanel");
    ASSERT_NE(panel, nullptr);
    // The dropped-frame count reads 0 because no Genie camera is open; the panel is turned red as
    // well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text() == "Dropped Frame : 0"; }, kEventTimeoutMs));
    EXPECT_TRUE(panel->styleSheet().contains("red"));

    QCoreApplication::postEvent(&window, new TCameraEvent(1525, 0, 0));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return OperatorMessages().contains("DUMMY Message"); }, kEventTimeoutMs));

    // Ids outside 1024..2000 are not the window's.
    EXPECT_FALSE(window.RouteCameraEvent(1023, 0, 1));
    EXPECT_FALSE(window.RouteCameraEvent(2001, 0, 1));
    EXPECT_TRUE(window.RouteCameraEvent(1999, 0, 1));
}

// Firmware Upgrade and Adjust DACs refuse without a VIRK camera. With one, they ask for the
// service code: accepted entries emit the matching request carrying the camera, and refused ones
// give a message and log no trace of what was typed.
TEST_F(MainWindowTest, ServiceCommandsNeedAVirkCameraAndTheCodeInAnyLetterCase) {
    TVIRKMain& window = ShowWindow();
    // With no camera open, each command shows only the connect-and-select message, and no prompt
    // appears.
    window.FirmwareUpgrade1Click();
    EXPECT_TRUE(
        OperatorMessages().contains("Please Connect and Select the camera to upgrade. Only for VIRK Series"));
    CloseOperatorMessages();
    window.AdjustDACs1Click();
    EXPECT_TRUE(
        OperatorMessages().contains("Please Connect and Select the camera to upgrade. Only for VIRK Series"));
    CloseOperatorMessages();

    StartCamera(512);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainLog().contains("New Camera Arrived!"); }, kEventTimeoutMs));
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    auto* camera = window.CurrentItem();

    // A member pointer to the command, the prompt's expected title, the entry typed, and whether
    // it is accepted. The accepted rows spell the same entry in different letter cases.
    const struct {
        void (TVIRKMain::*command)();
        const char* title;
        const char* entry;
        bool accepted;
    } cases[] = {
        {&TVIRKMain::FirmwareUpgrade1Click, "Firmware Upgrade", "r7QuAn", true},
        {&TVIRKMain::FirmwareUpgrade1Click, "Firmware Upgrade", "Wrong-Guess-1", false},
        {&TVIRKMain::AdjustDACs1Click, "Adjust DAQ", "R7QUAN", true},
        {&TVIRKMain::AdjustDACs1Click, "Adjust DAQ", "r7qua", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Fresh spies for each case, so their counts start at zero for every command run.
        QSignalSpy firmware(&window, &TVIRKMain::FirmwareUpgradeRequested);
        QSignalSpy dacs(&window, &TVIRKMain::AdjustDacsRequested);
        (window.*c.command)();
        TServiceCodePrompt* prompt = nullptr;
        // Finds the visible service-code prompt. The command returns while the prompt is still
        // open, so it cannot be running a blocking dialog loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TServiceCodePrompt*>(w); p && p->isVisible())
                prompt = p;
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), c.title);
        EXPECT_EQ(prompt->labelText(), "Enter Password");
        QSignalSpy refused(prompt, &TServiceCodePrompt::CodeRefused);
        const qsizetype mark = MainLogLength();
        // Setting the text and accepting acts as typing the entry and pressing OK.
        prompt->setTextValue(c.entry);
        prompt->accept();
        // The spy for the command under test; the other one must stay at zero, which the sum below
        // checks.
        QSignalSpy& requested = c.command == &TVIRKMain::FirmwareUpgrade1Click ? firmware : dacs;
        if (c.accepted) {
            ASSERT_TRUE(requested.wait(kEventTimeoutMs));
            EXPECT_EQ(requested.at(0).at(0).value<TVIRKCamera*>(), dynamic_cast<TVIRKCamera*>(camera));
            EXPECT_FALSE(OperatorMessages().contains("Password is Incorrect!"));
        } else {
            ASSERT_TRUE(refused.wait(kEventTimeoutMs));
            EXPECT_TRUE(OperatorMessages().contains("Password is Incorrect!"));
            const QString log = MainLog().mid(mark);
            EXPECT_TRUE(log.contains("Password is Incorrect!\n")) << log.toStdString();
            // The refused entry must not appear in the log in any letter case.
            EXPECT_FALSE(log.contains(c.entry, Qt::CaseInsensitive)) << log.toStdString();
            // Runs queued events, so a request emitted late would still be counted before the
            // check.
            QApplication::processEvents();
            EXPECT_EQ(requested.count(), 0);
        }
        EXPECT_EQ(firmware.count() + dacs.count(), c.accepted ? 1 : 0);
        CloseOperatorMessages();
    }
}

// Exit asks first. No changes nothing; Yes hides the window, closes the live camera, drops the
// driver and live thread, and leaves the camera READY for a new driver session.
TEST_F(MainWindowTest, ExitAsksFirstAndClosesEverything) {
    StartCamera(512);
    TVIRKMain& window = ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    // Live when the operator leaves.
    TBaseCamera& camera = *window.CurrentItem();
    // The segment id is saved now, because the camera object is gone by the time the state is
    // queried through a new driver.
    const int32_t segment = camera.Segment.SegmentId;
    QTest::keyClick(window.ItemListView(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.Status.State == csView; }, kEventTimeoutMs));

    // Presses Quit and answers the question box found by its object name. The box is found after
    // QuitButClick returns, so the question does not block the caller.
    const auto answer = [&](QMessageBox::StandardButton button) {
        window.QuitButClick();
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ExitQuestion" && w->isVisible())
                box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Are you Sure you want to Exit?");
        box->button(button)->click();
        QApplication::processEvents();
    };
    // No keeps the window shown and the camera open.
    answer(QMessageBox::No);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.ItemCount(), 1);

    // Yes ends in a hidden window with no items. The driver object and the live thread are both
    // released.
    answer(QMessageBox::Yes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kEventTimeoutMs));
    EXPECT_EQ(window.ItemCount(), 0);
    EXPECT_EQ(window.Driver(), nullptr) << "the driver object goes last at shut-down";
    EXPECT_EQ(window.LiveThread(), nullptr);

    // The camera was left READY: a new driver session finds it so.
    TCKyDrv driver;
    ASSERT_TRUE(driver.HasDriver());
    driver.VIRK_InitSys();
    int32_t status = -7;
    driver.VIRK_Connect(0, &status);
    ASSERT_EQ(status, 0);
    int32_t state = -7;
    // Read back with the saved segment id; READY shows the window took the camera out of VIEW
    // before it shut down.
    driver.VIRK_GetStatus(0, segment, &state);
    EXPECT_EQ(state, csReady);
}

} // namespace
} // namespace mainwindow_test

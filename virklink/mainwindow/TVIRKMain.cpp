// The main window's construction: controls, menus and tool buttons, the driver object, the
// live-video thread, and the first show.

#include "virklink/mainwindow/TVIRKMain.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/TStepQueue.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/resources/AppResources.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A stored colour (0x00BBGGRR, as the settings keep it) as a Qt colour.
QColor StoredColour(int32_t value) {
    // Each colour byte is taken by shift and mask: red from the lowest byte, green from the next,
    // blue from the third, and the top byte is ignored. For example, 0x00336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

// The order of the steps matters. BuildLayout creates image_, pageControl_ and itemlistview_, and
// the later steps use them: the palette, the live thread's target, setCurrentIndex and
// ShowIdlePicture. connectSteps_ also exists before the driver starts reporting events.
TVIRKMain::TVIRKMain(QWidget* parent) : TOwnerForm(parent) {
    setObjectName(QStringLiteral("VIRKMain"));
    setWindowTitle(QStringLiteral("Kestryl Link"));
    const TVIRKRegistry& registry = VIRKRegistry();

    // 1. Window flags start clear (members); the auxiliary window list is TOwnerForm's.
    BuildLayout();
    BuildMenus();

    // 3. Firmware reference versions from "virk.ini"; the image control's background.
    firmwareReference_ = TFirmwareReferenceVersions::Load();
    // The log line is written only when Load reports a source file; with an empty sourceFile
    // nothing is logged.
    if (!firmwareReference_.sourceFile.isEmpty())
        Log(QStringLiteral("Firmware reference versions from ") + firmwareReference_.sourceFile);
    // A widget's palette is handed out by value, so it is copied, its Window role changed, and the
    // copy set back on the image control.
    QPalette palette = image_->palette();
    palette.setColor(QPalette::Window, StoredColour(registry.Backcolor));
    image_->setPalette(palette);

    // 4. A fresh main log and camera call log when asked for.
    if (registry.OverwriteLog == 1)
        VIRKLogs().DeleteMainAndCallLogs();

    // 6. The driver object, registered for camera events.
    connectSteps_ = new TStepQueue(this);
    // The sink passes driver events to this window as posted events. They are delivered only once
    // the event loop turns, and by then the filter below is already in place.
    CreateDriver();

    // 7. The camera event hook (and the hot keys, which the window sees first).
    qApp->installEventFilter(this);
    // Installed on qApp, so eventFilter sees the events of every object, key presses included,
    // before the focused widget gets them.
    eventHookInstalled_ = true;

    // 8. The live-video thread, suspended.
    CreateLiveThread();

    // 9, 10. The first page of the page control; the idle picture.
    pageControl_->setCurrentIndex(0);
    // Needs image_ from BuildLayout. It shows the operator's picture or the built-in one before
    // any item exists.
    ShowIdlePicture();

    // 1008 x 760 client area, centred on the screen.
    resize(kClientWidth, kClientHeight);
    // With no primary screen the window keeps its default position. Example: an available area of
    // 1920 x 1040 at the origin has centre (959, 519); minus (504, 380) the window's top-left
    // becomes (455, 139).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

TVIRKMain::~TVIRKMain() {
    // Shutdown runs from the destructor too, so the items, the live thread and the driver are
    // released even when the window is destroyed without being closed.
    Shutdown();
}

void TVIRKMain::BuildLayout() {
    auto* central = new QWidget(this);

    // Left: the tool buttons above the item list.
    auto* left = new QWidget(central);
    left->setObjectName(QStringLiteral("ItemPanel"));
    // 260 is only a floor: once the column widths are known, the panel is widened below to fit
    // them.
    left->setFixedWidth(260);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget(left);
    BuildToolButtons(buttons);
    leftLayout->addWidget(buttons);

    // Rows can only be selected one at a time, as whole rows, and never edited in place; their
    // texts are written by code alone.
    itemlistview_ = new QTreeWidget(left);
    itemlistview_->setObjectName(QStringLiteral("itemlistview"));
    itemlistview_->setRootIsDecorated(false);
    itemlistview_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemlistview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemlistview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemlistview_->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("ID"), QStringLiteral("Type"),
                                    QStringLiteral("Status"), QStringLiteral("Mode")});
    // The classic widths, widened where this font needs more room for the widest usual text
    // (a truncated "RE..." would hide whether a camera is READY or holds a recording).
    const struct {
        int classicWidth;
        const char* widestText;
    } columns[colCount] = {{90, "Kestryl SC"}, {25, "00"}, {40, "ZUDIVORI"}, {40, "READY"}, {40, "Mode"}};
    const QFontMetrics metrics(itemlistview_->font());
    // The start value covers both frame edges and a vertical scroll bar's width, so every column
    // stays fully visible when the scroll bar appears.
    int listWidth =
        2 * itemlistview_->frameWidth() + itemlistview_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int column = 0; column < colCount; ++column) {
        // Each width is the widest usual text plus two average characters of padding; the nickname
        // column also gets the icon width, or 16 when the icon size reports none. Example: if
        // "READY" measures 38 px and an average character 6 px, the width is 38 + 12 = 50, which
        // beats the classic 40.
        int width = metrics.horizontalAdvance(QLatin1String(columns[column].widestText)) +
                    2 * metrics.averageCharWidth();
        if (column == colNickname)
            width += itemlistview_->iconSize().width() > 0 ? itemlistview_->iconSize().width() : 16;
        width = std::max(columns[column].classicWidth, width);
        itemlistview_->setColumnWidth(column, width);
        listWidth += width;
    }
    // The panel takes the larger of 260 and the summed column widths, and the tool button grid
    // above shares that width.
    left->setFixedWidth(std::max(260, listWidth));
    // itemSelectionChanged fires for selections made in code as well as by the operator, so
    // itemlistviewSelectItem sees both.
    connect(itemlistview_, &QTreeWidget::itemSelectionChanged, this, &TVIRKMain::itemlistviewSelectItem);
    leftLayout->addWidget(itemlistview_, 1);

    // Centre: the image control.
    image_ = new TImageView(central);
    image_->setObjectName(QStringLiteral("MainImage"));
    image_->setMinimumSize(320, 240);

    // Right: the page control; the record controls go on its first page.
    pageControl_ = new QTabWidget(central);
    pageControl_->setObjectName(QStringLiteral("PageControl"));
    pageControl_->setFixedWidth(280);
    controlPage_ = new QWidget(pageControl_);
    controlPage_->setObjectName(QStringLiteral("ControlPage"));
    // Created with controlPage_ as its parent, the layout becomes the page's layout; it stays
    // empty until the record controls are added.
    new QVBoxLayout(controlPage_);
    pageControl_->addTab(controlPage_, QStringLiteral("Control"));

    // Under the image: the review controls.
    auto* centre = new QWidget(central);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(2);
    centreLayout->addWidget(image_, 1);
    // The review strip gets no stretch, so the image control above takes all the spare height.
    reviewArea_ = new QWidget(centre);
    reviewArea_->setObjectName(QStringLiteral("ReviewArea"));
    auto* reviewLayout = new QVBoxLayout(reviewArea_);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(reviewArea_);

    // Only the centre column stretches; the item panel and the page control keep their fixed
    // widths.
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(left);
    layout->addWidget(centre, 1);
    layout->addWidget(pageControl_);
    setCentralWidget(central);

    // Status bar: messages (dropped frames), the current item, the live frame rate.
    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
    itemPanel_ = new QLabel(this);
    itemPanel_->setObjectName(QStringLiteral("ItemStatusPanel"));
    fpsPanel_ = new QLabel(this);
    fpsPanel_->setObjectName(QStringLiteral("FpsPanel"));
    // The message and item panels share the bar's left side two to one; the frame-rate panel is
    // permanent and sits at the right end.
    statusBar()->addWidget(statusPanel_, 2);
    statusBar()->addWidget(itemPanel_, 1);
    statusBar()->addPermanentWidget(fpsPanel_);
}

void TVIRKMain::BuildToolButtons(QWidget* panel) {
    struct Button {
        const char* text;
        const char* objectName;
        const char* glyph;
        void (TVIRKMain::*handler)();
    };
    // Table order fixes each button's grid cell: row index / 3, column index % 3. "Close Item" is
    // index 5, so row 1, column 2; the nine buttons fill three full rows.
    const Button buttons[] = {
        {"Connect", "NewConnectBut", "connect", &TVIRKMain::NewConnectButClick},
        {"Open File", "OpenFileBut", "openfile", &TVIRKMain::OpenFileButClick},
        {"Download", "DownloadBut", "download", &TVIRKMain::DownloadButClick},
        {"Format Convert", "FCBut", "formatconvert", &TVIRKMain::FCButClick},
        {"Bulk Convert", "BulkConvertBut", "bulkconvert", &TVIRKMain::BulkConvertButClick},
        {"Close Item", "CloseCamBut", "closeitem", &TVIRKMain::CloseCamButClick},
        {"Close All", "CloseAllBut", "closeall", &TVIRKMain::CloseAllButClick},
        {"EXIT", "QuitBut", "exit", &TVIRKMain::QuitButClick},
        {"Show Histogram", "ShowHistogramBut", "histogram", &TVIRKMain::ShowHistogram1Click},
    };
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    // Three buttons to a row: a slightly smaller font keeps "Format Convert" and "Show Histogram"
    // whole.
    QFont buttonFont = panel->font();
    // The button font is 90% of the panel font's point size.
    buttonFont.setPointSizeF(buttonFont.pointSizeF() * 0.9);
    int index = 0;
    for (const Button& b : buttons) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QLatin1String(b.objectName));
        button->setText(QLatin1String(b.text));
        button->setToolTip(QLatin1String(b.text));
        button->setIcon(AppResources::Glyph(QLatin1String(b.glyph)));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFont(buttonFont);
        // clicked carries a bool, but the handlers take no arguments; Qt drops the extra argument.
        connect(button, &QToolButton::clicked, this, b.handler);
        grid->addWidget(button, index / 3, index % 3);
        // The Connect button is found by comparing member pointers, not by its text.
        if (b.handler == &TVIRKMain::NewConnectButClick)
            connectButton_ = button;
        ++index;
    }
    // Enabled once a camera has been counted.
    connectButton_->setEnabled(false);
}

// The action is returned so that callers can keep the ones they enable or disable later.
QAction* TVIRKMain::AddCommand(QMenu* menu, const QString& text, const char* objectName,
                               void (TVIRKMain::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(objectName));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TVIRKMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    connectAction_ = AddCommand(file, QStringLiteral("Connect"), "Connect1", &TVIRKMain::NewConnectButClick);
    // Connect starts disabled, in step with the tool button, until WindowShown has counted
    // cameras.
    connectAction_->setEnabled(false);
    AddCommand(file, QStringLiteral("Open File...."), "OpenFile1", &TVIRKMain::OpenFileButClick);
    AddCommand(file, QStringLiteral("Download"), "Download1", &TVIRKMain::DownloadButClick);
    AddCommand(file, QStringLiteral("Format Conversion"), "FormatConversion1", &TVIRKMain::FCButClick);
    AddCommand(file, QStringLiteral("Bulk Convert"), "BulkConvert1", &TVIRKMain::BulkConvertButClick);
    AddCommand(file, QStringLiteral("Close"), "Close1", &TVIRKMain::CloseCamButClick);
    file->addSeparator();
    AddCommand(file, QStringLiteral("Exit"), "Exit1", &TVIRKMain::QuitButClick);

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->setObjectName(QStringLiteral("Settings1"));
    AddCommand(settings, QStringLiteral("Preferences ..."), "Preferences1", &TVIRKMain::Preferences1Click);
    autoRunAction_ = AddCommand(settings, QStringLiteral("Auto Run ..."), "AutoRunSettings1",
                                &TVIRKMain::AutoRunSettings1Click);
    autoRunAction_->setEnabled(false);
    AddCommand(settings, QStringLiteral("Camera Info ..."), "CameraInfo1", &TVIRKMain::CameraInfo1Click);
    // The menu item and the "Show Histogram" tool button call the same handler.
    AddCommand(settings, QStringLiteral("Show Histogram"), "ShowHistogram1", &TVIRKMain::ShowHistogram1Click);
    AddCommand(settings, QStringLiteral("Manual Tracking Reticule"), "RetMenu", &TVIRKMain::RetMenuClick);
    AddCommand(settings, QStringLiteral("Firmware Upgrade"), "FirmwareUpgrade1",
               &TVIRKMain::FirmwareUpgrade1Click);
    AddCommand(settings, QStringLiteral("Adjust DACs ..."), "AdjustDACs1", &TVIRKMain::AdjustDACs1Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    AddCommand(help, QStringLiteral("Hot Keys"), "HotKeys1", &TVIRKMain::HotKeys1Click);
    AddCommand(help, QStringLiteral("User Manual"), "Manual1", &TVIRKMain::Manual1Click);
    AddCommand(help, QStringLiteral("About"), "About1", &TVIRKMain::About1Click);
}

void TVIRKMain::CreateDriver() {
    driver_ = std::make_unique<TCKyDrv>();
    // The sink gets this window as its target; it must outlive every notification the driver
    // sends.
    sink_ = std::make_unique<TCameraEventSink>(this);
    LogCall(QStringLiteral("VIRK_InitSys"));
    // The driver is initialised first; only then are its notification target and event kinds set.
    driver_->VIRK_InitSys();
    driver_->VIRK_SetNotify(sink_.get(), CameraMessage::kVirk);
    // Status, temperature and device-change events; firmware progress (3) is switched on by the
    // firmware update commands.
    driver_->VIRK_MessageEnable(0);
    driver_->VIRK_MessageEnable(1);
    driver_->VIRK_MessageEnable(2);
}

void TVIRKMain::CreateLiveThread() {
    TFrameGrabThread::Callbacks callbacks;
    // The callbacks capture this, so the live thread has to stop before the window goes away.
    // OpenCameras hands over every item in row order, files included.
    callbacks.OpenCameras = [this] { return Items(); };
    callbacks.TriggerCameras = [this] {
        // A TriggerAllCameras hook replaces the plain trigger. Without one, each camera that is a
        // TAnyCamera gets a software trigger and any other camera is skipped.
        if (Hooks.TriggerAllCameras) {
            Hooks.TriggerAllCameras();
            return;
        }
        for (TBaseCamera* camera : Cameras())
            if (auto* live = dynamic_cast<TAnyCamera*>(camera))
                live->SoftwareTrigger();
    };
    callbacks.FrameShown = [this](TBaseCamera& camera) {
        // The frame rate is written only for a camera with FpsDebug set; otherwise the panel keeps
        // its last text.
        if (camera.Display.FpsDebug)
            fpsPanel_->setText(QString::number(camera.Acquisition.MeasuredFps) + " : XFPS");
        emit LiveFrameShown(&camera);
    };
    // Parented to this window, the thread is a Qt child of it; frames go into image_.
    liveThread_ = new TFrameGrabThread(image_, nullptr, nullptr, std::move(callbacks), false, this);
}

void TVIRKMain::ShowIdlePicture() {
    // The picture is looked up in "system" beside the executable. If the file is missing or fails
    // to load, idle stays null and the built-in picture is used.
    const QString operatorPicture =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("system/UserIdent.bmp"));
    QImage idle;
    if (QFileInfo::exists(operatorPicture))
        idle.load(operatorPicture);
    if (idle.isNull())
        idle = AppResources::IdlePicture();
    image_->ShowImage(idle);
}

void TVIRKMain::showEvent(QShowEvent* event) {
    TOwnerForm::showEvent(event);
    // showEvent runs on every show, for example after a restore; shown_ limits the start-up work
    // to the first show.
    if (shown_)
        return;
    shown_ = true;
    // After the window is on the screen.
    QTimer::singleShot(0, this, &TVIRKMain::WindowShown);
}

void TVIRKMain::WindowShown() {
    // A queued call can arrive after Shutdown; it then does nothing.
    if (shutDown_)
        return;
    // Playback stays disabled while no item is open.
    if (Hooks.EnablePlayback)
        Hooks.EnablePlayback(false);
    Log(QStringLiteral("*******************"));
    Log(QStringLiteral("Application Started"));
    Log(QStringLiteral("*******************"));
    const TVIRKRegistry& registry = VIRKRegistry();
    const int found = CountVirkCameras();
    // Connect stays disabled only when no VIRK camera was counted and neither IncludeE nor
    // IncludeCC is set. With IncludeCC on, zero VIRK cameras still enable Connect.
    if (found == 0 && !registry.IncludeE && !registry.IncludeCC)
        return;
    connectButton_->setEnabled(true);
    connectAction_->setEnabled(true);
    if (registry.AutoConnect == 1 || registry.AutoConnectThisRun) {
        // The flag is set before NewConnectButClick, so the connect procedure can tell an
        // automatic start from an operator's click.
        autoConnectRunning_ = true;
        NewConnectButClick();
    }
}

void TVIRKMain::TellOperator(TMessageKind kind, const QString& text) {
    Log(text);
    // Error maps to Critical and Warning to Warning; any other kind shows as Information.
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == TMessageKind::Error)
        icon = QMessageBox::Critical;
    if (kind == TMessageKind::Warning)
        icon = QMessageBox::Warning;
    ShowOperatorMessage(this, icon, text);
}

// When the hook is empty, the operator gets a notice built from the command name, for example
// "Download is not available in this version."
void TVIRKMain::RunOptionalCommand(const std::function<void()>& hook, const QString& command) {
    if (hook) {
        hook();
        return;
    }
    TellOperator(TMessageKind::Information, command + QStringLiteral(" is not available in this version."));
}

void TVIRKMain::SwitchEngineeringModeOn() {
    // A second call returns without logging or emitting, so EngineeringModeSwitchedOn fires at
    // most once per window.
    if (engineeringMode_)
        return;
    engineeringMode_ = true;
    Log(QStringLiteral("Engineering mode on"));
    emit EngineeringModeSwitchedOn();
}

void TVIRKMain::SetSubSampledLocked(bool locked) {
    // Only a real change is stored and emitted; review can set the same value on every range
    // change without triggering SubSampledRuleChanged.
    if (subSampledLocked_ == locked)
        return;
    subSampledLocked_ = locked;
    emit SubSampledRuleChanged(locked);
}

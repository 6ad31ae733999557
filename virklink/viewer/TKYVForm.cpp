/*
 * Builds the KYV viewer window and drives its single Genie camera connection. Construction lays
 * out the controls, creates the event sink and starts the live-video thread on the image control.
 * The first show, or the Connect button, calls StartConnect, which builds the camera on a
 * std::thread into a shared ConnectResult. WaitForConnect polls the result's done flag with
 * single-shot timers, joins the worker and passes the camera to ConnectDone, which keeps it only
 * when it was found and none is held. Camera messages arrive as TCameraEvent through event(), and
 * FreeCamera detaches the camera from the live thread before disconnecting it.
 */
#include "virklink/viewer/TKYVForm.h"

#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/mainwindow/dialogs/TAboutform.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/settings/Globals.h"
#include "virklink/settings/LogHelpers.h"
#include "virklink/widgets/TFrameSlider.h"
#include "virklink/widgets/TImageView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The GUI thread checks whether the connect worker has finished every 50 ms, about 20 checks a
// second while discovery runs.
constexpr int kConnectPollMs = 50;

// These lists are for display only; each one is created disabled.
QComboBox* List(QWidget* parent, const QStringList& entries) {
    auto* combo = new QComboBox(parent);
    combo->addItems(entries);
    combo->setEnabled(false); // the viewer sets nothing on the camera
    return combo;
}

} // namespace

// The worker and the GUI thread share this object through a shared_ptr. The worker fills camera
// first and then sets done, and the GUI thread reads camera only after it sees done true, so the
// atomic store orders the handoff.
struct TKYVForm::ConnectResult {
    std::unique_ptr<TKYGenieCamera> camera;
    std::atomic<bool> done{false};
};

TKYVForm::TKYVForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("KYVForm"));
    setWindowTitle(QStringLiteral("KYV"));
    BuildWindow();
    BuildMenus();
    sink_ = std::make_unique<TCameraEventSink>(this);

    // The viewer's own live-video thread, on its image control with a 640 x 480 frame.
    TFrameGrabThread::Callbacks callbacks;
    // ConnectDone later hands this thread the camera with SetCamera.
    liveThread_ = new TFrameGrabThread(image_, nullptr, nullptr, callbacks, false, this);
    liveThread_->start();

    resize(kWidth, kHeight);
    // The window is centred on the primary screen's available area; with no primary screen it
    // stays where the system places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

TKYVForm::~TKYVForm() {
    // A running connect worker is waited for here, because destroying a joinable std::thread
    // terminates the program.
    if (worker_.joinable())
        worker_.join();
    FreeCamera();
    if (liveThread_ != nullptr) {
        liveThread_->Stop();
        liveThread_->wait();
    }
    sink_->Detach();
}

void TKYVForm::BuildWindow() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);

    auto* left = new QVBoxLayout;
    image_ = new TImageView(central);
    image_->setObjectName(QStringLiteral("ImageControl"));
    image_->setMinimumSize(640, 480);
    // A black 640 x 480 frame is shown until live video arrives.
    image_->ShowImage([] {
        QImage black(640, 480, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }());
    left->addWidget(image_, 1);

    auto* tools = new QHBoxLayout;
    for (const char* text :
         {"Rewind", "Step", "Play Rev", "Stop", "Play", "Step Fwd", "Fast Fwd", "LIVE", "Record"}) {
        auto* button = new QPushButton(QLatin1String(text), central);
        // Each object name is the button text without spaces plus "But", so "Play Rev" becomes
        // "PlayRevBut" and "Step Fwd" becomes "StepFwdBut".
        button->setObjectName(QLatin1String(text).toString().remove(QLatin1Char(' ')) +
                              QStringLiteral("But"));
        button->setEnabled(false);
        tools->addWidget(button);
        if (QLatin1String(text) == QLatin1String("LIVE"))
            LiveBut = button;
        else if (QLatin1String(text) == QLatin1String("Stop"))
            StopBut = button;
    }
    // LiveBut and StopBut are only set by the loop above, so the list must keep "LIVE" and "Stop"
    // or these lines dereference null.
    LiveBut->setEnabled(true);
    StopBut->setEnabled(true);
    left->addLayout(tools);

    slider_ = new TFrameSlider(central);
    slider_->setObjectName(QStringLiteral("ExSlider1"));
    slider_->setEnabled(false);
    left->addWidget(slider_);

    auto* boxes = new QHBoxLayout;
    // The three frame boxes are read-only and are not kept in members.
    for (const char* label : {"Start Frame", "End Frame", "Current Frame"}) {
        boxes->addWidget(new QLabel(QLatin1String(label), central));
        auto* edit = new QLineEdit(central);
        edit->setReadOnly(true);
        edit->setMaximumWidth(80);
        boxes->addWidget(edit);
    }
    boxes->addWidget(new QLabel(QStringLiteral("Play Speed"), central));
    auto* speed = new QSpinBox(central);
    speed->setRange(-500, 500);
    speed->setValue(25);
    speed->setEnabled(false);
    boxes->addWidget(speed);
    left->addLayout(boxes);

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(QStringLiteral("DISCONNECTED"), central);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom->addWidget(status_, 1);
    auto* saveAs = new QPushButton(QStringLiteral("save As.."), central);
    saveAs->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Close"), central);
    SettingsToggle = new QPushButton(QStringLiteral("Settings ->"), central);
    SettingsToggle->setObjectName(QStringLiteral("SettingsToggle"));
    bottom->addWidget(saveAs);
    bottom->addWidget(close);
    bottom->addWidget(SettingsToggle);
    left->addLayout(bottom);
    outer->addLayout(left, 1);

    // The settings panel creates ConnectBut, so it must be built before the connect() calls below
    // use it.
    SettingsPanel = BuildSettingsPanel(central);
    outer->addWidget(SettingsPanel);
    setCentralWidget(central);

    connect(LiveBut, &QPushButton::clicked, this, &TKYVForm::LiveClick);
    connect(StopBut, &QPushButton::clicked, this, &TKYVForm::StopClick);
    connect(ConnectBut, &QPushButton::clicked, this, &TKYVForm::ConnectClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(SettingsToggle, &QPushButton::clicked, this,
            [this] { SettingsPanel->setVisible(!SettingsPanel->isVisible()); });
}

QWidget* TKYVForm::BuildSettingsPanel(QWidget* parent) {
    auto* panel = new QGroupBox(QStringLiteral("Settings"), parent);
    panel->setObjectName(QStringLiteral("SettingsPanel"));
    panel->setFixedWidth(260);
    auto* layout = new QVBoxLayout(panel);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Frame Rate"), List(panel, {"100", "125", "200", "250", "500"}));
    form->addRow(QStringLiteral("Shutter"), List(panel, {"OPEN", "1/250", "1/500", "1/1000", "1/2000"}));
    form->addRow(QStringLiteral("Gain"), List(panel, {"0dB", "3dB", "6dB", "12dB"}));
    form->addRow(QStringLiteral("Enhance"), List(panel, {"OFF", "LOW", "MEDIUM", "HIGH", "XHIGH"}));
    layout->addLayout(form);

    auto* streamRow = new QHBoxLayout;
    StreamFileEdit = new QLineEdit(panel);
    StreamFileEdit->setObjectName(QStringLiteral("StreamFile"));
    StreamFileEdit->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("..."), panel);
    browse->setEnabled(false);
    browse->setMaximumWidth(30);
    streamRow->addWidget(StreamFileEdit);
    streamRow->addWidget(browse);
    layout->addWidget(new QLabel(QStringLiteral("StreamFile"), panel));
    layout->addLayout(streamRow);
    layout->addWidget(new QLabel(QStringLiteral("Stream File Option"), panel));
    layout->addWidget(List(panel, {"Auto Increment", "Overwrite", "Ask"}));

    ItemList = new QTreeWidget(panel);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    ItemList->setRootIsDecorated(false);
    ItemList->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("ID"), QStringLiteral("Type"),
                               QStringLiteral("Status"), QStringLiteral("Mode")});
    layout->addWidget(ItemList, 1);
    ConnectBut = new QPushButton(QStringLiteral("Connect"), panel);
    ConnectBut->setObjectName(QStringLiteral("ConnectBut"));
    layout->addWidget(ConnectBut);
    return panel;
}

void TKYVForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Save As..."))->setEnabled(false);
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    QMenu* settings = menuBar()->addMenu(QStringLiteral("Settings"));
    settings->addAction(QStringLiteral("RE-Connect"))->setEnabled(false);
    settings->addAction(QStringLiteral("Record Settings"))->setEnabled(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    // The About box gets empty camera info and deletes itself when closed.
    help->addAction(QStringLiteral("About"), this, [this] {
        auto* about = new TAboutform(TAboutCameraInfo{}, QCoreApplication::applicationVersion(), this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });
}

QString TKYVForm::StatusText() const {
    return status_->text();
}

void TKYVForm::SetStatusText(const QString& text) {
    status_->setText(text);
}

void TKYVForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show starts the automatic connect; showing the window again does nothing
    // more.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // After the first paint: the stream file name, then the camera.
    QTimer::singleShot(0, this, [this] {
        StreamFileEdit->setText(VIRKRegistry().StreamFile);
        StartConnect(false);
    });
}

void TKYVForm::ConnectClick() {
    // A click while a connect is running is ignored.
    if (connecting_)
        return;
    // connectingForm_ becomes null once the wait window deletes itself, so a later click creates a
    // new one.
    if (connectingForm_ == nullptr) {
        connectingForm_ = new Tconform(QStringLiteral("CONNECT"), QStringLiteral("Connecting ..."), this);
        connectingForm_->setAttribute(Qt::WA_DeleteOnClose);
        connectingForm_->show();
    }
    // ConnectDone restores this cursor when it finishes the wait window.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StartConnect(true);
}

void TKYVForm::StartConnect(bool tellWhenNone) {
    // With a camera already held, or with IncludeE off, no search runs. ConnectDone runs at once
    // with no camera, which still refreshes the status and finishes the wait window.
    if (camera_ != nullptr || !VIRKRegistry().IncludeE) {
        if (!VIRKRegistry().IncludeE)
            Log(QStringLiteral("Genie cameras are not included (IncludeE): nothing to connect"));
        ConnectDone(nullptr, tellWhenNone);
        return;
    }
    connecting_ = true;
    // A fresh result is made for each attempt; the worker captures its own copy, so the object
    // outlives result_.reset().
    result_ = std::make_shared<ConnectResult>();
    // The settings are read on the GUI thread and captured by value, so the worker never touches
    // the registry.
    const GenieSettings genie = GenieSettings::FromRegistry(VIRKRegistry());
    const CameraSettings settings = CameraSettings::FromRegistry(VIRKRegistry());
    TCameraEventSink* sink = sink_.get();
    // The worker only builds the camera; the camera's message callback posts through the sink,
    // which is how camera threads reach the window.
    worker_ = std::thread([result = result_, genie, settings, sink] {
        result->camera = std::make_unique<TKYGenieCamera>(
            genie, settings,
            [sink](uint32_t id, uintptr_t wParam, intptr_t lParam) { sink->post(id, wParam, lParam); });
        result->done = true;
    });
    WaitForConnect(tellWhenNone);
}

void TKYVForm::WaitForConnect(bool tellWhenNone) {
    // The timer re-arms itself every kConnectPollMs until done is set.
    QTimer::singleShot(kConnectPollMs, this, [this, tellWhenNone] {
        if (!result_->done) {
            WaitForConnect(tellWhenNone);
            return;
        }
        // Joining here also lets a later StartConnect assign worker_ again, because assigning to a
        // joinable std::thread terminates the program.
        worker_.join();
        std::unique_ptr<TKYGenieCamera> camera = std::move(result_->camera);
        result_.reset();
        connecting_ = false;
        ConnectDone(std::move(camera), tellWhenNone);
    });
}

void TKYVForm::ConnectDone(std::unique_ptr<TKYGenieCamera> camera, bool tellWhenNone) {
    // A found camera is kept only when none is held, and a camera that was not found has its
    // reason logged. A null camera (no search ran) or one arriving while another is held is simply
    // dropped below.
    if (camera != nullptr && camera->Found() && camera_ == nullptr) {
        camera_ = std::move(camera);
        camera_->Windows.LiveThread = liveThread_;
        camera_->Windows.ShowMessage = [this](TMessageKind kind, const QString& text) {
            ShowOperatorMessage(
                this, kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, text);
        };
        // The row takes the camera's own texts, then type "KY-E" and status "Init"; kGenieStatus
        // events later rewrite the status column.
        QStringList texts = ItemRowTexts(*camera_);
        texts[TVIRKMain::colType] = QStringLiteral("KY-E");
        texts[TVIRKMain::colStatus] = QStringLiteral("Init");
        ItemList->addTopLevelItem(new QTreeWidgetItem(texts));
        // The live thread gets only a raw pointer, and the window keeps ownership in camera_.
        liveThread_->SetCamera(camera_.get());
        Log(QStringLiteral("Viewer connected '") + camera_->Identity.Nickname + QStringLiteral("'"));
    } else if (camera != nullptr && !camera->Found()) {
        Log(camera->NotFoundReason());
    }
    // camera (when not kept) is freed here, on the GUI thread that owns camera objects.
    camera.reset();
    // The status reads "IDLE" with a camera and "OFFLINE" otherwise, for example after a failed
    // search.
    SetStatusText(camera_ != nullptr ? QStringLiteral("IDLE") : QStringLiteral("OFFLINE"));
    // This runs only while a wait window exists, that is after a Connect click; the automatic
    // connect at first show opens none and so shows no message.
    if (connectingForm_ != nullptr) {
        connectingForm_->Finish();
        QApplication::restoreOverrideCursor();
        if (tellWhenNone && ItemList->topLevelItemCount() == 0)
            ShowOperatorMessage(this, QMessageBox::Information, QStringLiteral("No cameras found"));
    }
    // The signal is emitted on every path, including when no search ran.
    emit ConnectFinished();
}

void TKYVForm::LiveClick() {
    // Without a camera there is nothing to show.
    if (camera_ == nullptr)
        return;
    // The live thread is resumed only if it is suspended, and StopClick suspends only a running
    // thread, so repeated clicks change nothing.
    camera_->EnterView();
    if (liveThread_->IsSuspended())
        liveThread_->Resume();
}

void TKYVForm::StopClick() {
    if (!liveThread_->IsSuspended())
        liveThread_->Suspend();
}

bool TKYVForm::event(QEvent* event) {
    if (event->type() != TCameraEvent::EventType())
        return QMainWindow::event(event);
    const auto* message = static_cast<TCameraEvent*>(event);
    // Camera events are always consumed (true) even when ignored, so they never reach
    // QMainWindow::event; only kGenie messages are acted on.
    if (camera_ == nullptr || message->MessageId() != CameraMessage::kGenie)
        return true;
    if (message->LParam() == CameraEventKind::kGenieStatus) {
        camera_->UpdateState(CameraEventValue(message->WParam()));
        // Only the first row's status column is updated.
        if (QTreeWidgetItem* row = ItemList->topLevelItem(0))
            row->setText(TVIRKMain::colStatus, CameraStateName(camera_->Status.State));
    } else if (message->LParam() == CameraEventKind::kDroppedFrame) {
        Log(QStringLiteral("Dropped frames : ") + QString::number(CameraEventValue(message->WParam())));
    }
    return true;
}

void TKYVForm::FreeCamera() {
    if (camera_ == nullptr)
        return;
    // The live thread holds a raw pointer to the camera, so it is handed null before the camera is
    // disconnected and destroyed.
    liveThread_->SetCamera(nullptr);
    camera_->Disconnect();
    camera_.reset();
}

void TKYVForm::closeEvent(QCloseEvent* event) {
    // Closing frees the camera at once; the live thread keeps running until the destructor stops
    // it.
    FreeCamera();
    QMainWindow::closeEvent(event);
}

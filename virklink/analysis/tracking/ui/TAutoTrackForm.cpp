/*
 * A tool window that drives tracking of points on the frames of the current camera item. Session()
 * creates one TTrackingSession per camera on first use and keeps it in sessions_. FrameSource
 * reads and shows frames for that camera. The user picks a method tool and clicks the image, which
 * the event filter turns into a new point. Points can also be dragged, confirmed and edited. Auto
 * Track starts the session, and a single-shot timer calls RunStep for each frame; RunStep re-arms
 * the timer while steps advance. RebuildList keeps one marker on the image control per point, and
 * RedrawMarkers places them. Most handlers act on the point whose index is currentPoint_. The
 * results page plots or exports series for that point.
 */
#include "virklink/analysis/tracking/ui/TAutoTrackForm.h"

#include "virklink/analysis/calibration/AnalysisRecords.h"
#include "virklink/analysis/tracking/TrackExport.h"
#include "virklink/analysis/tracking/ui/TAdjustParamForm.h"
#include "virklink/analysis/tracking/ui/TQRZShape.h"
#include "virklink/analysis/tracking/ui/TQuickGraphFrm.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/review/ui/TReviewWorkflow.h"
#include "virklink/widgets/TImageView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace tracking;

namespace {

// Delay before the first step of a run and before resuming after Confirm.
constexpr int kResumeDelayMs = 500;
// Indexed by TrackMethod value: tool button k, and context action k, set method
// static_cast<TrackMethod>(k), so this order is tied to the enum.
const char* const kMethodNames[4] = {"Quadrant", "Light Spot", "Dark Spot", "Correlation"};
const char* const kTargetNames[3] = {"Automatic", "Confirm", "Place"};
// Entry 0 is empty, so plot kinds 1 to 5 index the array directly; result button k plots kind k +
// 1.
const char* const kKindNames[6] = {"", "Position", "Displacement", "Velocity", "Acceleration", "RPM"};
// Column indices in the order of the header labels set in BuildPointsPage.
enum Column { colPoint, colTarget, colMethod, colId, colGraph, colStatus };

} // namespace

// The frames of the current item as the main image control shows them.
class TAutoTrackForm::FrameSource : public TFrameSource {
public:
    // Holds references, so it must not outlive the camera; ItemClosing drops it first. A shown_ of
    // -1 means no frame has been shown yet.
    FrameSource(TVIRKMain& main, TBaseCamera& camera) : main_(main), camera_(camera) {}
    int ShownFrame() const override { return shown_; }
    bool ShowFrame(int frame, QString& error) override {
        // Through the review controls when they are there, so the slider follows the run;
        // their FrameShown brings the frame here (Follow).
        if (auto* review = main_.findChild<TReviewWorkflow*>();
            review != nullptr && main_.CurrentItem() == &camera_) {
            // When the review controls handle it, their FrameShown reaches
            // TAutoTrackForm::FrameShown, which calls Follow. The check below then skips a second
            // read of the same frame.
            review->ShowFrame(frame);
            if (shown_ == frame && !image_.IsNull())
                return true;
        }
        // A nonzero return is a read failure; the error text names the frame.
        if (camera_.GetFrame(frame) != 0) {
            error = QStringLiteral("E:3477CO Error reading Image Data From Camera (frame %1)").arg(frame);
            return false;
        }
        // Follow runs before FrameShown is emitted. TAutoTrackForm::FrameShown then sees the frame
        // already current and does not copy the image again.
        Follow(frame);
        if (main_.ImageControl() != nullptr)
            main_.ImageControl()->ShowImage(camera_.Buffers.DisplayImage);
        emit main_.FrameShown(&camera_, frame);
        return true;
    }
    // The playback showed `frame`: its image is the camera's display image.
    void Follow(int frame) {
        shown_ = frame;
        // The luma copy is what MakePoint, Confirm and the tracking steps read through Image().
        image_ = LumaImage(camera_.Buffers.DisplayImage);
    }
    const LumaImage& Image() const override { return image_; }

private:
    TVIRKMain& main_;
    TBaseCamera& camera_;
    int shown_ = -1;
    LumaImage image_;
};

// The markers are children of the image control: when it goes first, they are gone already.
struct TAutoTrackForm::Markers {
    // QPointer turns null when the image control deletes its children, so the destructor's deletes
    // do nothing in that case.
    QPointer<TQRZShape> marker;
    QPointer<TQRZShape> ghost;
    QPointer<QLabel> label;
    ~Markers() {
        delete marker.data();
        delete ghost.data();
        delete label.data();
    }
};

TAutoTrackForm::TAutoTrackForm(TVIRKMain& main, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), main_(main) {
    setWindowTitle(QStringLiteral("Auto Tracking"));
    setObjectName(QStringLiteral("AutoTrackForm"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    auto* points = new QWidget;
    auto* results = new QWidget;
    BuildPointsPage(points);
    BuildResultsPage(results);
    Pages->addTab(points, QStringLiteral("Tracking Points"));
    Pages->addTab(results, QStringLiteral("Results"));
    layout->addWidget(Pages);

    // Single-shot, so each step schedules the next one itself and steps never overlap.
    stepTimer_.setSingleShot(true);
    connect(&stepTimer_, &QTimer::timeout, this, &TAutoTrackForm::RunStep);
    connect(&main_, &TVIRKMain::CurrentItemChanged, this, &TAutoTrackForm::CurrentItemChanged);
    connect(&main_, &TVIRKMain::ItemClosing, this, &TAutoTrackForm::ItemClosing);
    connect(&main_, &TVIRKMain::FrameShown, this, &TAutoTrackForm::FrameShown);
    // Kept so the filter can be removed in the destructor and so eventFilter can compare against
    // it without asking the main window.
    view_ = main_.ImageControl();
    if (view_)
        view_->installEventFilter(this);
    // The result buttons stay disabled until a run starts.
    SetResultsEnabled(false);
    CurrentItemChanged(main_.CurrentItem());
}

TAutoTrackForm::~TAutoTrackForm() {
    if (view_)
        view_->removeEventFilter(this);
    // Clearing markers_ deletes the marker widgets that still exist, through the Markers
    // destructor.
    markers_.clear();
    delete graph_.data();
}

void TAutoTrackForm::BuildPointsPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    const char* hints[4] = {"Set Quadrant Tracking Point", "Set Light Spot Tracking Point",
                            "Set Dark Spot Tracking Point", "Set Feature Tracking"};
    // Button k passes k to ChoosePlacingTool, which later becomes the new point's TrackMethod.
    for (int k = 0; k < 4; ++k) {
        auto* b = new QToolButton(page);
        b->setText(QString::fromLatin1(kMethodNames[k]));
        b->setToolTip(QString::fromLatin1(hints[k]));
        b->setCheckable(true);
        connect(b, &QToolButton::toggled, this, [this, k](bool on) { ChoosePlacingTool(k, on); });
        PlaceButtons[k] = b;
        tools->addWidget(b);
    }
    tools->addSpacing(12);
    for (int k = 0; k < 3; ++k) {
        auto* b = new QToolButton(page);
        b->setText(QString::fromLatin1(kTargetNames[k]));
        // Changes the target type of currentPoint_, not of every selected row.
        connect(b, &QToolButton::clicked, this, [this, k] {
            TTrackingSession* s = Session();
            if (s != nullptr && currentPoint_ >= 0) {
                s->Points()[static_cast<size_t>(currentPoint_)].point->targetType =
                    static_cast<TargetType>(k);
                RebuildList();
            }
        });
        TargetButtons[k] = b;
        tools->addWidget(b);
    }
    tools->addStretch();
    layout->addLayout(tools);

    PointList = new QTreeWidget(page);
    PointList->setHeaderLabels({QStringLiteral("Point"), QStringLiteral("Target Type"),
                                QStringLiteral("Method"), QStringLiteral("ID"), QStringLiteral("Graph"),
                                QStringLiteral("Status")});
    PointList->setRootIsDecorated(false);
    PointList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Right-click lists one action per method; each action changes the method of currentPoint_,
    // which need not be the row under the cursor.
    PointList->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (int k = 0; k < 4; ++k) {
        auto* action = new QAction(QString::fromLatin1(kMethodNames[k]), PointList);
        connect(action, &QAction::triggered, this, [this, k] {
            TTrackingSession* s = Session();
            if (s != nullptr && currentPoint_ >= 0) {
                s->Points()[static_cast<size_t>(currentPoint_)].point->method = static_cast<TrackMethod>(k);
                RebuildList();
            }
        });
        PointList->addAction(action);
    }
    connect(PointList, &QTreeWidget::itemSelectionChanged, this, &TAutoTrackForm::SelectionChanged);
    // Handles edits to the name and check box in the first column; the name is cut to 255
    // characters. RebuildList and RefreshStatuses block this list's signals, so their own updates
    // do not come back here.
    connect(PointList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        TTrackingSession* s = Session();
        const int index = PointList->indexOfTopLevelItem(item);
        if (s == nullptr || index < 0 || index >= static_cast<int>(s->Points().size()))
            return;
        PointEntry& e = s->Points()[static_cast<size_t>(index)];
        if (column == colPoint) {
            e.point->name = item->text(colPoint).left(255);
            e.active = item->checkState(colPoint) == Qt::Checked;
            RefreshStatuses();
            RedrawMarkers();
        }
    });
    layout->addWidget(PointList);

    auto* buttons = new QHBoxLayout;
    ConfirmBut = new QPushButton(QStringLiteral("Confirm"), page);
    UndoBut = new QPushButton(QStringLiteral("Undo"), page);
    DeletePointBut = new QPushButton(QStringLiteral("Delete Tracking Point"), page);
    DeleteDataBut = new QPushButton(QStringLiteral("Delete Tracked Data"), page);
    SettingsBut = new QPushButton(QStringLiteral("Settings"), page);
    AutoTrackBut = new QPushButton(QStringLiteral("Auto Track"), page);
    // Checkable, so clicked passes the new checked state to SetAutoTrack.
    AutoTrackBut->setCheckable(true);
    connect(ConfirmBut, &QPushButton::clicked, this, &TAutoTrackForm::Confirm);
    connect(UndoBut, &QPushButton::clicked, this, &TAutoTrackForm::Undo);
    connect(DeletePointBut, &QPushButton::clicked, this, &TAutoTrackForm::DeletePoint);
    connect(DeleteDataBut, &QPushButton::clicked, this, &TAutoTrackForm::DeleteTrackedData);
    connect(SettingsBut, &QPushButton::clicked, this, &TAutoTrackForm::Settings);
    connect(AutoTrackBut, &QPushButton::clicked, this, &TAutoTrackForm::SetAutoTrack);
    for (QPushButton* b : {ConfirmBut, UndoBut, DeletePointBut, DeleteDataBut, SettingsBut, AutoTrackBut})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    MessagePanel = new QFrame(page);
    MessagePanel->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QGridLayout(MessagePanel);
    MessageLine = new QLabel(MessagePanel);
    FrameLine = new QLabel(MessagePanel);
    PercentLine = new QLabel(MessagePanel);
    ScoreLine = new QLabel(MessagePanel);
    Progress = new QProgressBar(MessagePanel);
    Progress->setRange(0, 100);
    panel->addWidget(MessageLine, 0, 0, 1, 2);
    panel->addWidget(FrameLine, 1, 0);
    panel->addWidget(PercentLine, 1, 1);
    panel->addWidget(Progress, 2, 0, 1, 2);
    panel->addWidget(ScoreLine, 3, 0, 1, 2);
    // Hidden until ShowPanel runs and again after RunEnded.
    MessagePanel->hide();
    layout->addWidget(MessagePanel);
}

void TAutoTrackForm::BuildResultsPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* graphs = new QHBoxLayout;
    // Button k plots kind k + 1: Position, Displacement, Velocity, Acceleration or RPM.
    for (int k = 0; k < 5; ++k) {
        ResultButtons[k] = new QPushButton(QString::fromLatin1(kKindNames[k + 1]), page);
        ResultButtons[k]->setToolTip(QString::fromLatin1(kKindNames[k + 1]));
        connect(ResultButtons[k], &QPushButton::clicked, this, [this, k] { PlotResult(k + 1); });
        graphs->addWidget(ResultButtons[k]);
    }
    layout->addLayout(graphs);

    auto* axes = new QHBoxLayout;
    auto* axisGroup = new QButtonGroup(page);
    const char* axisNames[3] = {"X", "Y", "Y/X"};
    for (int k = 0; k < 3; ++k) {
        AxisButtons[k] = new QToolButton(page);
        AxisButtons[k]->setText(QString::fromLatin1(axisNames[k]));
        AxisButtons[k]->setCheckable(true);
        axisGroup->addButton(AxisButtons[k], k);
        axes->addWidget(AxisButtons[k]);
    }
    AxisButtons[0]->setChecked(true);
    // axisMode_ is 0 for X, 1 for Y and 2 for Y against X; PlotResult reads it.
    connect(axisGroup, &QButtonGroup::idClicked, this, [this](int id) { axisMode_ = id; });
    auto* yGroup = new QGroupBox(QStringLiteral("Y direction"), page);
    auto* yLayout = new QHBoxLayout(yGroup);
    YUpBut = new QRadioButton(QStringLiteral("Up"), yGroup);
    YDownBut = new QRadioButton(QStringLiteral("Down"), yGroup);
    // Up sets yFromBottom in CurrentResultSettings.
    YUpBut->setChecked(true);
    yLayout->addWidget(YUpBut);
    yLayout->addWidget(YDownBut);
    axes->addWidget(yGroup);
    layout->addLayout(axes);

    auto* origin = new QHBoxLayout;
    OriginBut = new QToolButton(page);
    OriginBut->setText(QStringLiteral("Place Origin"));
    OriginBut->setToolTip(QStringLiteral("Place Origin"));
    OriginBut->setCheckable(true);
    OriginBox = new QLabel(QStringLiteral("X : 0; Y : 0 "), page);
    origin->addWidget(OriginBut);
    origin->addWidget(OriginBox);
    origin->addStretch();
    layout->addLayout(origin);

    auto* exports = new QHBoxLayout;
    CsvBut = new QPushButton(QStringLiteral("CSV"), page);
    CsvBut->setToolTip(QStringLiteral("Export Results to CSV file"));
    ExcelBut = new QPushButton(QStringLiteral("EXCEL"), page);
    ExcelBut->setToolTip(QStringLiteral("Send Results to Excel"));
    connect(CsvBut, &QPushButton::clicked, this, [this] { ExportWithDialog(true); });
    connect(ExcelBut, &QPushButton::clicked, this, [this] { ExportWithDialog(false); });
    exports->addWidget(CsvBut);
    exports->addWidget(ExcelBut);
    exports->addStretch();
    layout->addLayout(exports);
    layout->addStretch();
}

// Returns null with no camera. The first call for a camera creates its session from the camera's
// segment and frame rate at that moment, and later calls reuse it until ItemClosing erases it.
TTrackingSession* TAutoTrackForm::Session() {
    if (camera_ == nullptr)
        return nullptr;
    // operator[] inserts an empty slot for a new camera, which is filled just below.
    auto& slot = sessions_[camera_];
    if (!slot)
        slot = std::make_unique<TTrackingSession>(camera_->Segment.FirstFrame, camera_->Segment.LastFrame,
                                                  camera_->Acquisition.Fps);
    return slot.get();
}

int TAutoTrackForm::ShownFrame() const {
    return source_ ? source_->ShownFrame() : -1;
}

// With no source the call fails silently, because the error text stays empty.
bool TAutoTrackForm::ShowFrame(int frame) {
    QString error;
    if (!source_ || !source_->ShowFrame(frame, error)) {
        if (!error.isEmpty())
            Tell(error, true);
        return false;
    }
    return true;
}

void TAutoTrackForm::CurrentItemChanged(TBaseCamera* item) {
    if (camera_ == item)
        return;
    // Session() still answers for the old camera here, so a run of the old item is stopped before
    // camera_ changes.
    if (TTrackingSession* s = Session(); s != nullptr && s->Running()) {
        s->Stop(ShownFrame());
        RunEnded();
    }
    camera_ = item;
    // A new source starts with no shown frame, so the first click or start shows one.
    source_.reset(item != nullptr ? new FrameSource(main_, *item) : nullptr);
    currentPoint_ = -1;
    markers_.clear();
    RebuildList();
    // An origin of (0, 0) counts as unset and shows the default text.
    const QPointF origin = item != nullptr ? QPointF(calibration::ItemAnalysis(item).OriginX,
                                                     calibration::ItemAnalysis(item).OriginY)
                                           : QPointF();
    OriginBox->setText(
        origin.isNull()
            ? QStringLiteral("X : 0; Y : 0 ")
            : QStringLiteral(" X : %1 ;  Y : %2").arg(origin.x(), 0, 'f', 2).arg(origin.y(), 0, 'f', 2));
}

void TAutoTrackForm::ItemClosing(TBaseCamera* item) {
    // Switching away first stops any run and drops the source, which refers to the camera, before
    // its session is erased.
    if (item == camera_)
        CurrentItemChanged(nullptr);
    sessions_.erase(item);
}

void TAutoTrackForm::FrameShown(TBaseCamera* item, int32_t frame) {
    if (item != camera_ || !source_)
        return;
    // Copies the image only when the frame differs, because FrameSource::ShowFrame has already
    // called Follow for frames it showed itself.
    if (source_->ShownFrame() != frame)
        source_->Follow(frame);
    // Outside a run, each point moves to its stored position for the shown frame. During a run the
    // steps place the points.
    if (TTrackingSession* s = Session(); s != nullptr && !s->Running())
        for (PointEntry& e : s->Points())
            e.point->ShowFrame(frame);
    RedrawMarkers();
}

QPointF TAutoTrackForm::ToScreen(double x, double y) const {
    const TImageView* view = main_.ImageControl();
    // With no image control, coordinates pass through unchanged.
    return view != nullptr ? view->ImageToScreen(QPointF(x, y)) : QPointF(x, y);
}

QPointF TAutoTrackForm::ToImage(const QPointF& screen) const {
    const TImageView* view = main_.ImageControl();
    return view != nullptr ? view->ScreenToImage(screen) : screen;
}

TQRZShape* TAutoTrackForm::Marker(int index) const {
    // Null for an index out of range, or when the widget has already been destroyed.
    return index >= 0 && index < static_cast<int>(markers_.size())
               ? markers_[static_cast<size_t>(index)]->marker
               : nullptr;
}

bool TAutoTrackForm::eventFilter(QObject* watched, QEvent* event) {
    // The image control as kept at construction: this filter also sees the events the image
    // control gets while the main window is being destroyed, when the window may not be asked.
    if (watched == view_.data() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press is taken only while a placing tool or Place Origin is active; any other
        // press reaches the image control.
        if (mouse->button() == Qt::LeftButton && (placingTool_ >= 0 || OriginBut->isChecked())) {
            ClickImage(ToImage(mouse->position()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TAutoTrackForm::closeEvent(QCloseEvent* event) {
    if (TTrackingSession* s = Session(); s != nullptr && s->Running())
        SetAutoTrack(false);
    // Unchecking the buttons goes through ChoosePlacingTool, which clears placingTool_.
    for (QToolButton* b : PlaceButtons)
        b->setChecked(false);
    QWidget::closeEvent(event);
}

void TAutoTrackForm::ChoosePlacingTool(int tool, bool on) {
    // Only the active tool clears placingTool_. When a new tool is chosen, the others are
    // unchecked below and each calls this with on false, which must not undo the new choice.
    if (!on) {
        if (placingTool_ == tool)
            placingTool_ = -1;
        return;
    }
    TTrackingSession* s = Session();
    QString refusal;
    // A non-null session implies camera_ is non-null, because Session() returns null otherwise.
    if (s == nullptr || camera_->Buffers.DisplayImage.isNull())
        refusal = QStringLiteral("No Image to Track!");
    else if (s->Points().size() >= static_cast<size_t>(kMaxTrackingPoints))
        refusal = TTrackingSession::MaximumPointsMessage();
    if (!refusal.isEmpty()) {
        // This re-enters with on false; placingTool_ is not yet this tool, so it is left as it
        // was.
        PlaceButtons[tool]->setChecked(false);
        Tell(refusal);
        return;
    }
    placingTool_ = tool;
    // Keeps at most one placing tool checked.
    for (int k = 0; k < 4; ++k)
        if (k != tool)
            PlaceButtons[k]->setChecked(false);
}

void TAutoTrackForm::ClickImage(const QPointF& at) {
    TTrackingSession* s = Session();
    if (s == nullptr)
        return;
    // Place Origin takes priority over a placing tool and uses the click only for the origin.
    if (OriginBut->isChecked()) {
        calibration::ItemAnalysis(camera_).OriginX = static_cast<float>(at.x());
        calibration::ItemAnalysis(camera_).OriginY = static_cast<float>(at.y());
        OriginBut->setChecked(false);
        OriginBox->setText(QStringLiteral(" X : %1 ;  Y : %2").arg(at.x(), 0, 'f', 2).arg(at.y(), 0, 'f', 2));
        return;
    }
    if (placingTool_ < 0)
        return;
    if (source_->ShownFrame() < 0) {
        QString error;
        // Shows 0 clamped into the session's range, for example first 10 and last 200 give frame
        // 10. std::clamp needs FirstFrame not above LastFrame.
        if (!source_->ShowFrame(std::clamp(0, s->FirstFrame(), s->LastFrame()), error)) {
            Tell(error, true);
            return;
        }
    }
    QString refusal;
    // Returns null and fills refusal when the point cannot be made.
    TTrackingPoint* p = s->MakePoint(source_->Image(), source_->ShownFrame(), at.x(), at.y(),
                                     static_cast<TrackMethod>(placingTool_), &refusal);
    if (p == nullptr) {
        Tell(refusal);
    } else {
        currentPoint_ = s->IndexOf(p);
    }
    // One click places at most one point; all tools are turned off whether or not it succeeded.
    for (QToolButton* b : PlaceButtons)
        b->setChecked(false);
    placingTool_ = -1;
    RebuildList();
}

void TAutoTrackForm::RebuildList() {
    // Signals are blocked, so clearing and refilling the list, including reselecting
    // currentPoint_, does not call SelectionChanged or the itemChanged handler.
    const QSignalBlocker blocker(PointList);
    PointList->clear();
    TTrackingSession* s = Session();
    // Markers follow the points one to one.
    const size_t count = s != nullptr ? s->Points().size() : 0;
    // Markers are added or removed only at the end, so marker k stays with point k. The index
    // captured in each lambda stays valid; after a middle point is deleted, the remaining markers
    // are reused by position.
    while (markers_.size() > count)
        markers_.pop_back();
    while (markers_.size() < count) {
        auto m = std::make_unique<Markers>();
        const int index = static_cast<int>(markers_.size());
        QWidget* view = main_.ImageControl();
        // The ghost ignores the mouse and stays hidden; MarkerDragStarted shows it at the marker's
        // old place.
        m->ghost = new TQRZShape(view);
        m->ghost->SetDraggable(false);
        m->ghost->SetShape(stMPLost);
        m->ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        m->ghost->hide();
        m->marker = new TQRZShape(view);
        m->label = new QLabel(view);
        m->label->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m->marker, &TQRZShape::DragStarted, this, [this, index] { MarkerDragStarted(index); });
        connect(m->marker, &TQRZShape::DragMoved, this, [this, index] { MarkerDragMoved(index); });
        connect(m->marker, &TQRZShape::DragEnded, this,
                [this, index](bool back) { MarkerDragEnded(index, back); });
        connect(m->marker, &TQRZShape::Clicked, this, [this, index] {
            if (QTreeWidgetItem* item = PointList->topLevelItem(index)) {
                PointList->clearSelection();
                item->setSelected(true);
            }
        });
        markers_.push_back(std::move(m));
    }
    if (s == nullptr)
        return;
    for (size_t k = 0; k < count; ++k) {
        const PointEntry& e = s->Points()[k];
        auto* item = new QTreeWidgetItem(PointList);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setText(colPoint, e.point->name);
        item->setCheckState(colPoint, e.active ? Qt::Checked : Qt::Unchecked);
        item->setText(colTarget, QString::fromLatin1(kTargetNames[e.point->targetType]));
        item->setText(colMethod, QString::fromLatin1(kMethodNames[e.point->method]));
        item->setText(colId, QString::number(e.point->id));
        // A filled square drawn in the point's colour identifies its graph.
        item->setText(colGraph, QStringLiteral("\u25A0"));
        item->setForeground(colGraph, e.point->colour);
        if (static_cast<int>(k) == currentPoint_)
            item->setSelected(true);
    }
    RefreshStatuses();
    RedrawMarkers();
}

void TAutoTrackForm::RefreshStatuses() {
    TTrackingSession* s = Session();
    if (s == nullptr)
        return;
    const QSignalBlocker blocker(PointList);
    for (size_t k = 0; k < s->Points().size(); ++k) {
        const PointEntry& e = s->Points()[k];
        if (QTreeWidgetItem* item = PointList->topLevelItem(static_cast<int>(k))) {
            // A ready point that is unticked is shown as disabled.
            const int status = e.status == psReady && !e.active ? psDisabled : e.status;
            item->setText(colStatus, PointStatusText(status));
        }
    }
}

void TAutoTrackForm::SelectionChanged() {
    TTrackingSession* s = Session();
    if (s == nullptr)
        return;
    const QList<QTreeWidgetItem*> chosen = PointList->selectedItems();
    // Each point's selected flag mirrors its row, which relies on RebuildList making exactly one
    // row per point.
    for (size_t k = 0; k < s->Points().size(); ++k)
        s->Points()[k].point->selected = PointList->topLevelItem(static_cast<int>(k))->isSelected();
    // currentPoint_ changes only when exactly one row is selected; a multiple selection keeps the
    // previous current point.
    if (chosen.size() == 1)
        currentPoint_ = PointList->indexOfTopLevelItem(chosen.front());
    RedrawMarkers();
}

void TAutoTrackForm::RedrawMarkers() {
    TTrackingSession* s = Session();
    const TImageView* view = main_.ImageControl();
    // Falls back to zoom 1 when there is no view or its zoom is not positive.
    const double z = view != nullptr && view->Zoom() > 0.0 ? view->Zoom() : 1.0;
    for (size_t k = 0; k < markers_.size(); ++k) {
        Markers& m = *markers_[k];
        if (s == nullptr || k >= s->Points().size()) {
            m.marker->hide();
            m.label->hide();
            continue;
        }
        const PointEntry& e = s->Points()[k];
        const TTrackingPoint& p = *e.point;
        const TrackSample* sample = p.SampleAt(ShownFrame());
        // A point being placed or awaiting confirmation is drawn even without tracked data for the
        // shown frame.
        const bool dragged = p.markState == msUnconfirmed || e.needsPlacing;
        const bool visible =
            e.active && (dragged || (sample != nullptr && sample->hasData && p.x != kNoPosition));
        if (!visible) {
            m.marker->hide();
            m.label->hide();
            continue;
        }
        // Marker size is the template scaled by zoom, at least 1 pixel. Template 31 by 21 at zoom
        // 0.25 gives w = lround(7.75) = 8 and h = lround(5.25) = 5. Because w is below 16, h
        // becomes lround(5 * 16 / 8) = 10 and w becomes 16, so the result is 16 by 10.
        int w = std::max(1, static_cast<int>(std::lround(z * p.templateWidth)));
        int h = std::max(1, static_cast<int>(std::lround(z * p.templateHeight)));
        if (w < 16) {
            h = static_cast<int>(std::lround(h * 16.0 / w));
            w = 16;
        } else if (h < 16) {
            w = static_cast<int>(std::lround(w * 16.0 / h));
            h = 16;
        }
        // The marker is centred on the point's screen position.
        const QPointF c = ToScreen(static_cast<double>(p.x), static_cast<double>(p.y));
        const int left = static_cast<int>(std::lround(c.x() - w / 2.0));
        const int top = static_cast<int>(std::lround(c.y() - h / 2.0));
        // Red marks a selected point and blue any other; the label uses the same colour.
        const QColor colour = p.selected ? Qt::red : Qt::blue;
        m.marker->setGeometry(left, top, w, h);
        m.marker->SetPen(QPen(colour));
        m.marker->SetShape(p.markState == msConfirmed
                               ? stMPconfirm
                               : (p.markState == msUnconfirmed ? stMPUnconfirm : stMPLost));
        m.marker->show();
        m.marker->raise();
        m.label->setText(p.name);
        m.label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        m.label->adjustSize();
        // The label sits at the marker's right edge, 10 pixels above its top.
        m.label->move(left + w, top - 10);
        m.label->show();
    }
}

void TAutoTrackForm::MarkerDragStarted(int index) {
    TTrackingSession* s = Session();
    if (s == nullptr || index >= static_cast<int>(s->Points().size()))
        return;
    // Does nothing while a run is stepping; a paused run allows corrections.
    if (s->Running() && !s->Paused())
        return;
    Markers& m = *markers_[static_cast<size_t>(index)];
    // The ghost copies the marker before it moves, so the old place stays visible during the drag.
    m.ghost->setGeometry(m.marker->geometry());
    m.ghost->SetPen(m.marker->Pen());
    m.ghost->show();
    currentPoint_ = index;
    PointList->clearSelection();
    PointList->topLevelItem(index)->setSelected(true);
    PointEntry& e = s->Points()[static_cast<size_t>(index)];
    // The point is set to unconfirmed and its status to need-confirm.
    e.point->markState = msUnconfirmed;
    e.status = psNeedConfirm;
    m.marker->SetShape(stMPUnconfirm);
    RefreshStatuses();
}

void TAutoTrackForm::MarkerDragMoved(int index) {
    TTrackingSession* s = Session();
    if (s == nullptr || index >= static_cast<int>(s->Points().size()))
        return;
    Markers& m = *markers_[static_cast<size_t>(index)];
    // Converts the marker's centre, plus half a pixel, back to image coordinates.
    const QPointF at = ToImage(QRectF(m.marker->geometry()).center() + QPointF(0.5, 0.5));
    TTrackingPoint& p = *s->Points()[static_cast<size_t>(index)].point;
    p.x = at.x();
    p.y = at.y();
    m.label->move(m.marker->x() + m.marker->width(), m.marker->y() - 10);
}

void TAutoTrackForm::MarkerDragEnded(int index, bool back) {
    TTrackingSession* s = Session();
    if (s == nullptr || index >= static_cast<int>(s->Points().size()))
        return;
    Markers& m = *markers_[static_cast<size_t>(index)];
    // When the drag ends with back set, the ghost is hidden.
    if (back)
        m.ghost->hide();
    if (s->Running() && !s->Paused())
        return;
    const TTrackingPoint& p = *s->Points()[static_cast<size_t>(index)].point;
    // Commits the dropped position through the session.
    s->MovePoint(index, static_cast<double>(p.x), static_cast<double>(p.y));
    RefreshStatuses();
}

void TAutoTrackForm::Confirm() {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size()) ||
        !source_)
        return;
    // Confirms at the shown frame using the current luma image.
    s->Confirm(currentPoint_, source_->Image(), source_->ShownFrame());
    if (currentPoint_ < static_cast<int>(markers_.size()))
        markers_[static_cast<size_t>(currentPoint_)]->ghost->hide();
    RefreshStatuses();
    RedrawMarkers();
    // After a confirmation during a run that is not paused, stepping resumes after the delay.
    if (s->Running() && !s->Paused())
        stepTimer_.start(kResumeDelayMs);
}

void TAutoTrackForm::Undo() {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size()))
        return;
    TTrackingPoint& p = *s->Points()[static_cast<size_t>(currentPoint_)].point;
    // Puts the point back at its stored position for the shown frame, then commits that position.
    p.ShowFrame(ShownFrame());
    s->MovePoint(currentPoint_, static_cast<double>(p.x), static_cast<double>(p.y));
    markers_[static_cast<size_t>(currentPoint_)]->ghost->hide();
    RefreshStatuses();
    RedrawMarkers();
}

void TAutoTrackForm::DeletePoint() {
    TTrackingSession* s = Session();
    if (s == nullptr) {
        Tell(QStringLiteral("No Point Defined!!"));
        return;
    }
    if (s->Points().empty() || currentPoint_ < 0) {
        Tell(QStringLiteral("No Point to Delete!!"));
        return;
    }
    // The question box is non-blocking, so the callback checks the session and currentPoint_ again
    // when the answer comes.
    Ask(QStringLiteral("Are you Sure you want to Delete the Tracking Point?"), [this] {
        TTrackingSession* session = Session();
        if (session == nullptr || currentPoint_ < 0)
            return;
        session->DeletePoint(currentPoint_);
        // After a deletion the first point becomes current, or -1 when none remain.
        currentPoint_ = session->Points().empty() ? -1 : 0;
        SetResultsEnabled(false);
        RebuildList();
    });
}

void TAutoTrackForm::DeleteTrackedData() {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0) {
        Tell(QStringLiteral("No Point Defined!!"));
        return;
    }
    // Confirmed through a non-blocking question, like DeletePoint.
    Ask(QStringLiteral("Are you Sure you want to Delete data for this Tracking Point?"), [this] {
        TTrackingSession* session = Session();
        if (session == nullptr || currentPoint_ < 0)
            return;
        session->DeleteTrackedData(currentPoint_);
        SetResultsEnabled(false);
        RedrawMarkers();
    });
}

void TAutoTrackForm::Settings() {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size())) {
        Tell(QStringLiteral("No Point Defined"));
        return;
    }
    // Window-modal and opened without blocking; the dialog deletes itself on close.
    auto* dialog = new TAdjustParamForm(*s->Points()[static_cast<size_t>(currentPoint_)].point, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    TTrackingPoint* point = s->Points()[static_cast<size_t>(currentPoint_)].point.get();
    // The point is kept as a raw pointer. On OK, IndexOf checks that it still belongs to the
    // current session before Store writes into it.
    connect(dialog, &QDialog::accepted, this, [this, dialog, point] {
        TTrackingSession* session = Session();
        if (session == nullptr || session->IndexOf(point) < 0 || !source_)
            return;
        dialog->Store(*point);
        // Re-grabs the template from the shown image so a new template size takes effect.
        point->GrabPlacedTemplate(source_->Image());
        RedrawMarkers();
    });
    dialog->open();
}

void TAutoTrackForm::SetAutoTrack(bool on) {
    TTrackingSession* s = Session();
    // Blocks the button's signals while its checked state is set from code here.
    const QSignalBlocker blocker(AutoTrackBut);
    if (!on) {
        if (s != nullptr && s->Running()) {
            // Stopping the timer first keeps a pending step from firing after the stop.
            stepTimer_.stop();
            s->Stop(ShownFrame());
        }
        RunEnded();
        return;
    }
    AutoTrackBut->setChecked(true);
    const auto refuse = [this](const QString& text) {
        AutoTrackBut->setChecked(false);
        Tell(text);
    };
    if (s == nullptr || !source_) {
        refuse(StartMessage(StartResult::NoRecording));
        return;
    }
    // A run needs a shown frame; with none, the session's first frame is shown.
    if (source_->ShownFrame() < 0) {
        QString error;
        if (!source_->ShowFrame(s->FirstFrame(), error)) {
            refuse(error);
            return;
        }
    }
    const StartResult start = s->Start(*source_);
    switch (start) {
    case StartResult::Started:
        break;
    // The session is left running while the question is open. Yes defines the missing points on
    // the shown frame and steps at once; No stops the run.
    case StartResult::PointsWithoutData:
        Ask(
            s->UndefinedPointsQuestion(),
            [this] {
                TTrackingSession* session = Session();
                if (session == nullptr || !session->Running())
                    return;
                session->DefineOnShownFrame(*source_);
                RebuildList();
                AutoTrackBut->setText(QStringLiteral("Stop Tracking"));
                SetResultsEnabled(true);
                stepTimer_.start(0);
            },
            [this] {
                if (TTrackingSession* session = Session())
                    session->Stop(ShownFrame());
                RunEnded();
            });
        return;
    default:
        refuse(StartMessage(start));
        return;
    }
    AutoTrackBut->setText(QStringLiteral("Stop Tracking"));
    SetResultsEnabled(true);
    ShowPanel(pcSearching, PanelMessage(pcSearching, {}));
    // The first step comes after kResumeDelayMs.
    stepTimer_.start(kResumeDelayMs);
}

void TAutoTrackForm::RunStep() {
    TTrackingSession* s = Session();
    // A timer firing after a stop or pause does nothing. inStep_ keeps a second step from starting
    // while one is in progress.
    if (inStep_ || s == nullptr || !s->Running() || s->Paused() || !source_)
        return;
    inStep_ = true;
    const StepResult step = s->Step(*source_);
    inStep_ = false;
    RefreshStatuses();
    RedrawMarkers();
    switch (step.kind) {
    case StepResult::Advanced:
        ShowPanel(step.panelCode, step.message);
        // The next frame after the events queued meanwhile (a Stop click among them).
        stepTimer_.start(0);
        break;
    // The point that needs attention becomes current. The timer is not re-armed, so stepping waits
    // for Confirm or Auto Track.
    case StepResult::Paused:
        if (step.pointIndex >= 0) {
            currentPoint_ = step.pointIndex;
            // Because signals are blocked, the points' selected flags are not updated here.
            const QSignalBlocker blocker(PointList);
            PointList->clearSelection();
            if (QTreeWidgetItem* item = PointList->topLevelItem(step.pointIndex))
                item->setSelected(true);
        }
        ShowPanel(step.panelCode, step.message);
        emit RunStateChanged();
        break;
    case StepResult::Finished:
        RunEnded();
        break;
    // The session is stopped before the error message is shown.
    case StepResult::FrameError:
        s->Stop(ShownFrame());
        RunEnded();
        Tell(step.message, true);
        break;
    case StepResult::Stopped:
        RunEnded();
        break;
    }
}

void TAutoTrackForm::ShowPanel(int code, const QString& message) {
    TTrackingSession* s = Session();
    // Colour by panel code; codes outside 0 to 5 are clamped.
    static const QColor colours[6] = {
        Qt::darkGreen, Qt::darkGreen, QColor(0x80, 0x80, 0x00), Qt::red, QColor(0x80, 0x80, 0x00), Qt::blue};
    MessageLine->setText(message);
    MessageLine->setStyleSheet(QStringLiteral("color: %1;").arg(colours[std::clamp(code, 0, 5)].name()));
    const int shown = ShownFrame();
    FrameLine->setText(QStringLiteral("Auto Tracking Frame # %1").arg(shown));
    if (s != nullptr) {
        // Progress runs from the first frame: first 100, last 300 and shown 150 give total 200,
        // done 50 and 25%. An empty range shows 100%.
        const int total = s->LastFrame() - s->FirstFrame();
        const int done = shown - s->FirstFrame();
        const int percent = total > 0 ? static_cast<int>(std::trunc(100.0 * done / total)) : 100;
        PercentLine->setText(QStringLiteral("%1% (%2 / %3)").arg(percent).arg(done).arg(total));
        Progress->setValue(std::clamp(percent, 0, 100));
        // The current point's score is shown with 3 decimals, right-justified to 7 characters.
        if (currentPoint_ >= 0 && currentPoint_ < static_cast<int>(s->Points().size()))
            ScoreLine->setText(
                QString::number(s->Points()[static_cast<size_t>(currentPoint_)].point->score, 'f', 3)
                    .rightJustified(7));
    }
    MessagePanel->show();
}

QString TAutoTrackForm::PanelText() const {
    // Message, frame and percent lines, without the score.
    return MessageLine->text() + QLatin1Char('\n') + FrameLine->text() + QLatin1Char('\n') +
           PercentLine->text();
}

void TAutoTrackForm::RunEnded() {
    // Resets the button without signals, hides the panel and notifies listeners that the run state
    // changed.
    const QSignalBlocker blocker(AutoTrackBut);
    AutoTrackBut->setChecked(false);
    AutoTrackBut->setText(QStringLiteral("Auto Track"));
    MessagePanel->hide();
    RefreshStatuses();
    RedrawMarkers();
    emit RunStateChanged();
}

void TAutoTrackForm::SetResultsEnabled(bool on) {
    for (QPushButton* b : ResultButtons)
        b->setEnabled(on);
    CsvBut->setEnabled(on);
    ExcelBut->setEnabled(on);
}

ResultSettings TAutoTrackForm::CurrentResultSettings() const {
    ResultSettings settings;
    // With no camera, the default-constructed settings are returned.
    if (camera_ == nullptr)
        return settings;
    settings.scale = camera_->Analysis.Calibration.Scale;
    settings.unit = camera_->Analysis.Calibration.Unit;
    settings.originX = calibration::ItemAnalysis(camera_).OriginX;
    settings.originY = calibration::ItemAnalysis(camera_).OriginY;
    settings.imageWidth = camera_->Buffers.DisplayImage.width();
    settings.imageHeight = camera_->Buffers.DisplayImage.height();
    settings.yFromBottom = YUpBut->isChecked();
    settings.nickname = camera_->Identity.Nickname;
    settings.fps = camera_->Acquisition.Fps;
    return settings;
}

void TAutoTrackForm::PlotResult(int kind) {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size()))
        return;
    const TTrackingPoint& p = *s->Points()[static_cast<size_t>(currentPoint_)].point;
    const ResultSettings settings = CurrentResultSettings();
    XYSeries series;
    // RPM comes from the point's angle series. After smoothing with 5 the values are copied into
    // Y, so both axes carry RPM.
    if (kind == 5) {
        const AngleSeries rpm = Rpm(Angle(p, settings));
        series = XYSeries{rpm.T, rpm.A, rpm.A};
        Smooth(series.X, 5);
        series.Y = series.X;
    } else {
        const PositionSeries position = Position(p, settings);
        // Kind 1 is position; kinds 2 to 4 are derived from position. Velocity is smoothed with 3
        // and acceleration with 5.
        series = kind == 1   ? XYSeries{position.T, position.X, position.Y}
                 : kind == 2 ? Displacement(position)
                 : kind == 3 ? Velocity(position)
                             : Acceleration(position);
        if (kind >= 3) {
            Smooth(series.X, kind == 3 ? 3 : 5);
            Smooth(series.Y, kind == 3 ? 3 : 5);
        }
    }
    const QString title = QString::fromLatin1(kKindNames[kind]);
    // Unit "mm" gives " [mm]" for kinds 1 and 2, " [mm/sec]" for velocity and " [mm/sec²]" for
    // acceleration.
    QString unit = QStringLiteral(" [") + settings.unit + (kind >= 3 ? QStringLiteral("/sec") : QString()) +
                   (kind == 4 ? QString(QChar(0xB2)) : QString()) + QStringLiteral("]");
    QString xLabel = QStringLiteral("Time [s]"), yLabel;
    const std::vector<float>* xs = &series.T;
    const std::vector<float>* ys = &series.X;
    // RPM ignores the axis choice. Y/X mode plots Y against X instead of against time.
    if (kind == 5) {
        yLabel = QStringLiteral("RPM");
    } else if (axisMode_ == 0) {
        yLabel = QStringLiteral("X ") + title + unit;
    } else if (axisMode_ == 1) {
        yLabel = QStringLiteral("Y ") + title + unit;
        ys = &series.Y;
    } else {
        xLabel = QStringLiteral("X ") + title + unit;
        yLabel = QStringLiteral("Y ") + title + unit;
        xs = &series.X;
        ys = &series.Y;
    }
    // One graph window is reused and created again only when none exists.
    if (!graph_)
        graph_ = new TQuickGraphFrm(this);
    graph_->Plot(*xs, *ys, title, xLabel, yLabel,
                 QStringLiteral("VIRK Link Graph - ") + p.name + " : " + title);
}

QString TAutoTrackForm::ExportCsv(const QString& path) {
    TTrackingSession* s = Session();
    // Returns error text; an empty string means success, which ExportWithDialog relies on.
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size()))
        return QStringLiteral("No Point Defined");
    return WriteResultsCsv(path, *s->Points()[static_cast<size_t>(currentPoint_)].point,
                           CurrentResultSettings());
}

QString TAutoTrackForm::ExportXlsx(const QString& path) {
    TTrackingSession* s = Session();
    if (s == nullptr || currentPoint_ < 0 || currentPoint_ >= static_cast<int>(s->Points().size()))
        return QStringLiteral("No Point Defined");
    return WriteResultsXlsx(path, *s->Points()[static_cast<size_t>(currentPoint_)].point,
                            CurrentResultSettings());
}

void TAutoTrackForm::ExportWithDialog(bool csv) {
    if (camera_ == nullptr)
        return;
    // Non-blocking save dialog; the export runs when a file is chosen.
    auto* dialog = new QFileDialog(this, csv ? QStringLiteral("Save") : QStringLiteral("Save Spreadsheet"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(csv ? QStringLiteral("Comma Seperated Variable File (*.csv)")
                              : QStringLiteral("Excel Workbook (*.xlsx)"));
    dialog->setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    connect(dialog, &QFileDialog::fileSelected, this, [this, csv](const QString& path) {
        const QString error = csv ? ExportCsv(path) : ExportXlsx(path);
        if (!error.isEmpty()) {
            Tell(error, true);
            return;
        }
        // After a successful export, offers to open the file in the desktop's default application.
        Ask(QStringLiteral("Results saved to %1. Open it now?").arg(path),
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    });
    dialog->open();
}

void TAutoTrackForm::Ask(const QString& text, const std::function<void()>& yes,
                         const std::function<void()>& no) {
    auto* box =
        new QMessageBox(QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("AutoTrackQuestion"));
    // The callbacks are copied into the lambda, so they outlive the caller. Yes runs only on the
    // Yes button, and any other way of closing runs no when it is set.
    connect(box, &QMessageBox::finished, this, [box, yes, no](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes)) {
            if (yes)
                yes();
        } else if (no) {
            no();
        }
    });
    box->open();
}

void TAutoTrackForm::Tell(const QString& text, bool error) {
    // Errors use a critical icon, and other messages use an information icon.
    ShowOperatorMessage(this, error ? QMessageBox::Critical : QMessageBox::Information, text);
}

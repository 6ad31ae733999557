/*
 * Shows a set of measured channels in one top-level window, as a chart with a clickable legend,
 * plus a list page that shows the first channel's samples. AddChannel and RemoveSelected change
 * the channel list, and Rebuild then redoes the chart, legend, list and read-outs in that order.
 * RedrawSeries re-decimates every channel for the visible X range and the plot width after each
 * zoom, scroll or resize, and the redrawing_ flag blocks nested calls. The vectors channels_,
 * selected_, series_ and legend_ share one index per channel. A drag between windows carries the
 * source window's address, which is matched against the registry of open windows before use.
 */
#include "virklink/analysis/graphs/ui/TABgraph.h"

#include "virklink/analysis/graphs/Decimation.h"
#include "virklink/analysis/graphs/THisExport.h"
#include "virklink/analysis/graphs/ui/TGraphDialogs.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDrag>
#include <QFileDialog>
#include <QFontDialog>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Custom drag format for channels moving between graph windows; the payload is the source window's
// address written as a decimal number.
constexpr const char* kChannelMime = "application/x-kestryl-graph-channels";

// Every open graph window, so a drop can tell a window of this program from stale data.
std::vector<TABgraph*>& OpenGraphs() {
    // A function-local static, so it exists before the first constructor registers a window; the
    // destructor removes each window again.
    static std::vector<TABgraph*> graphs;
    return graphs;
}

// Returns the open window named by the drag payload, or nullptr when the format is missing, the
// payload is not a number, or no registered window has that address.
TABgraph* GraphFromMime(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(kChannelMime)))
        return nullptr;
    bool ok = false;
    // The ok flag turns a non-numeric payload into a plain rejection instead of an id of zero
    // being searched for.
    const quintptr id = mime->data(QString::fromLatin1(kChannelMime)).toULongLong(&ok);
    if (!ok)
        return nullptr;
    // The id is only compared with live windows and never cast back, so a payload naming a closed
    // window yields nullptr rather than a dangling pointer.
    for (TABgraph* g : OpenGraphs())
        if (reinterpret_cast<quintptr>(g) == id)
            return g;
    return nullptr;
}

// Hourglass while the window rebuilds; restored however the block ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each override set in the constructor is matched by exactly one restore.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Picks readable legend text for a channel colour on Qt's 0–255 lightness scale: white (255) gets
// black text, and navy (0,0,128), with lightness (128+0)/2 = 64, gets white text.
QColor TextColourOn(const QColor& background) {
    return background.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

// ---- the pieces of the window ------------------------------------------------------------------

// The chart: a rubber band while zoom is enabled, otherwise a drag of the selected channels;
// drops from other graph windows; the pop-up menu; a double click beside an axis opens its
// dialog.
class TGraphChartView : public QChartView {
public:
    // The live view draws without antialiasing; RenderImage switches it on for its own painter
    // when it makes images.
    TGraphChartView(QChart* chart, TABgraph& owner) : QChartView(chart), owner_(owner) {
        setAcceptDrops(true);
        setRenderHint(QPainter::Antialiasing, false);
    }

protected:
    // Remembers where the button went down, so mouseMoveEvent can measure how far the pointer has
    // moved since.
    void mousePressEvent(QMouseEvent* event) override {
        pressAt_ = event->position().toPoint();
        QChartView::mousePressEvent(event);
    }
    // With zoom off, a left-button move of at least the platform drag distance starts a channel
    // drag instead of reaching QChartView; with a distance of 10, a move from (100,50) to (106,55)
    // has a Manhattan length of 11 and starts one. With zoom on, the move goes to the base class,
    // which draws the rubber band.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!owner_.zoom_ && (event->buttons() & Qt::LeftButton) &&
            (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(QString::fromLatin1(kChannelMime),
                          QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(&owner_))));
            drag->setMimeData(mime);
            // exec returns only after the drop or a cancel; the early return keeps the base class
            // from also handling this move.
            drag->exec(Qt::CopyAction | Qt::MoveAction);
            return;
        }
        QChartView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class applies the rubber-band zoom first, so RedrawSeries reads the new axis
        // range.
        QChartView::mouseReleaseEvent(event);
        // The rubber band changed the ranges: draw the new range in detail.
        if (owner_.zoom_)
            owner_.RedrawSeries();
    }
    // Maps the click into chart coordinates and picks an axis by where it falls outside the plot
    // area: below means the X axis, left means the left Y axis, and right means the right Y axis
    // when there is one. A click inside the plot goes to the base class.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const QRectF plot = chart()->plotArea();
        const QPointF p = chart()->mapFromScene(mapToScene(event->position().toPoint()));
        if (p.y() > plot.bottom())
            owner_.OpenAxisDialog(TABgraph::TAxisId::X);
        else if (p.x() < plot.left())
            owner_.OpenAxisDialog(TABgraph::TAxisId::LeftY);
        else if (p.x() > plot.right() && owner_.axisRight_ != nullptr)
            owner_.OpenAxisDialog(TABgraph::TAxisId::RightY);
        else
            QChartView::mouseDoubleClickEvent(event);
    }
    // With zoom scrolling on, each 120 units of wheel angle count as one step of a tenth of the
    // plot size. A delta of -240 gives steps = -2 and a horizontal scroll of 0.2 of the plot
    // width; Shift scrolls vertically instead. Because of integer division, deltas smaller than
    // 120 give zero steps.
    void wheelEvent(QWheelEvent* event) override {
        if (owner_.zoomScrolling_) {
            const int steps = event->angleDelta().y() / 120;
            if (event->modifiers() & Qt::ShiftModifier)
                chart()->scroll(0, steps * chart()->plotArea().height() / 10);
            else
                chart()->scroll(-steps * chart()->plotArea().width() / 10, 0);
            // Scrolling moved the X range, so the series are decimated again for the newly visible
            // part.
            owner_.RedrawSeries();
            return;
        }
        QChartView::wheelEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override { owner_.ShowPopupMenu(event->globalPos()); }
    // The base class resizes first, so the plot area already has the new width that RedrawSeries
    // turns into its column count.
    void resizeEvent(QResizeEvent* event) override {
        QChartView::resizeEvent(event);
        owner_.RedrawSeries();
    }
    // Accepts drags from any registered window, this one included; for the own window dropEvent
    // goes on to DropFrom, which refuses with a message.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (GraphFromMime(event->mimeData()) != nullptr)
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (GraphFromMime(event->mimeData()) != nullptr)
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        if (TABgraph* source = GraphFromMime(event->mimeData())) {
            event->acceptProposedAction();
            owner_.DropFrom(*source);
        }
    }

private:
    // The window that built this view in BuildWindow; its zoom flags and axes are read directly.
    TABgraph& owner_;
    QPoint pressAt_;
};

// The trash can of the legend: the window's own chart dropped here removes its selected
// channels.
class TTrashCan : public QLabel {
public:
    // Accepts drops, but dragEnterEvent lets through only drags that started in this same window.
    explicit TTrashCan(TABgraph& owner) : owner_(owner) {
        setAcceptDrops(true);
        setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(32, 32));
        setAlignment(Qt::AlignCenter);
        setToolTip(QStringLiteral("Drag the graph here to remove the selected channels"));
    }

protected:
    // Drags from other windows are not accepted here, so the trash can removes channels only from
    // the window they belong to.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (GraphFromMime(event->mimeData()) == &owner_)
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        if (GraphFromMime(event->mimeData()) == &owner_) {
            event->acceptProposedAction();
            owner_.RemoveSelected();
        }
    }

private:
    TABgraph& owner_;
};

// One channel in the legend: its colour, its name and the two cursor read-outs; a click
// toggles the selection (a lowered bevel is selected).
class TLegendPanel : public QFrame {
public:
    // The panel's background is the channel colour and its text colour comes from TextColourOn.
    // The two read-outs show placeholders until UpdateReadouts fills them.
    TLegendPanel(TABgraph& owner, int index, const TABChannel& channel) : owner_(owner), index_(index) {
        setFrameShape(QFrame::Panel);
        setLineWidth(2);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, channel.Colour);
        p.setColor(QPalette::WindowText, TextColourOn(channel.Colour));
        setPalette(p);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(0);
        name = new QLabel(channel.Name, this);
        name->setWordWrap(true);
        y = new QLabel(QStringLiteral(" Y:0.0"), this);
        x = new QLabel(QStringLiteral("X:0.0"), this);
        for (QLabel* l : {name, y, x})
            layout->addWidget(l);
        ShowSelected(false);
    }
    // A sunken frame marks a selected channel and a raised one an unselected channel.
    void ShowSelected(bool selected) { setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised); }

    // Left public so the window's UpdateReadouts can write the name and cursor values without
    // accessors.
    QLabel* name = nullptr;
    QLabel* y = nullptr;
    QLabel* x = nullptr;

protected:
    // The window flips the flag in selected_, and SetSelected then updates this panel's bevel, so
    // the state is held in one place.
    void mousePressEvent(QMouseEvent*) override { owner_.SetSelected(index_, !owner_.IsSelected(index_)); }

private:
    TABgraph& owner_;
    // Position in channels_ when the panel was built. Rebuild, which AddChannel and RemoveSelected
    // call after reordering, replaces every panel, so the index matches again after each change.
    int index_;
};

// The list view of one channel: rows of (row time, sample time, value), step-decimated.
class TChannelListModel : public QAbstractTableModel {
public:
    // The reset makes attached views drop their cached rows. The channel is not owned here: it
    // points into the window's channels_ and is set again by RebuildList.
    void SetChannel(const TABChannel* channel) {
        beginResetModel();
        channel_ = channel;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        // Rows come from the channel's decimated count, not its raw sample count; with no channel
        // the table is empty.
        return parent.isValid() || channel_ == nullptr ? 0 : channel_->DecimatedCount();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || channel_ == nullptr)
            return {};
        // ListRowCells counts rows from 1, so view row 0 asks for row 1.
        const TListRow cells = ListRowCells(*channel_, index.row() + 1);
        return index.column() == 0 ? cells.RowTime : index.column() == 1 ? cells.Time : cells.Value;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Row headers are 1-based to match the rows ListRowCells numbers; column headers are
        // "Time", then the channel's time unit and value unit.
        if (orientation == Qt::Vertical)
            return section + 1;
        if (channel_ == nullptr)
            return {};
        return section == 0   ? QStringLiteral("Time")
               : section == 1 ? channel_->TimeUnit
                              : channel_->ValueUnit;
    }

private:
    const TABChannel* channel_ = nullptr;
};

// ---- the window ---------------------------------------------------------------------------------

TABgraph::TABgraph(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Closing deletes the window, and the destructor then takes it out of the drag registry.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("VIRKGraph"));
    resize(760, 480);
    BuildWindow();
    // Registered only after BuildWindow has finished.
    OpenGraphs().push_back(this);
}

TABgraph::~TABgraph() {
    auto& graphs = OpenGraphs();
    // After this, drags that still carry this window's address match nothing and are refused.
    graphs.erase(std::remove(graphs.begin(), graphs.end(), this), graphs.end());
}

QChartView* TABgraph::ChartView() const {
    return view_;
}

// Builds the toolbar, a two-tab page set (chart with legend, and list) and the cursor items in the
// chart scene. Later rebuilds replace axes, series and legend panels but leave these widgets in
// place.
void TABgraph::BuildWindow() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* tools = new QHBoxLayout;
    outer->addLayout(tools);
    // Checkable buttons connect toggled(bool), so their handler takes the new state; the others
    // connect clicked. The tooltip is also used as the object name.
    auto addTool = [&](const QString& hint, QStyle::StandardPixmap icon, auto handler,
                       bool checkable = false) {
        auto* b = new QToolButton(this);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setCheckable(checkable);
        b->setObjectName(hint);
        if (checkable)
            connect(b, &QToolButton::toggled, this, handler);
        else
            connect(b, &QToolButton::clicked, this, handler);
        tools->addWidget(b);
        return b;
    };
    addTool(QStringLiteral("Export Graph"), QStyle::SP_DialogSaveButton, [this] { OpenExportGraphDialog(); });
    addTool(QStringLiteral("Print / Export"), QStyle::SP_FileDialogDetailedView,
            [this] { OpenPrintDialog(); });
    addTool(QStringLiteral("Copy Image to Clipboard"), QStyle::SP_FileDialogContentsView,
            [this] { CopyImageToClipboard(); });
    // Kept so SetZoomEnabled can keep the button's check state in step when zoom is changed from
    // code.
    zoomButton_ = addTool(
        QStringLiteral("Enable Zoom"), QStyle::SP_FileDialogListView, [this](bool on) { SetZoomEnabled(on); },
        true);
    addTool(QStringLiteral("Undo Zoom"), QStyle::SP_BrowserReload, [this] { UndoZoom(); });
    scrollButton_ = addTool(
        QStringLiteral("Zoom Scrolling"), QStyle::SP_ArrowRight, [this](bool on) { SetZoomScrolling(on); },
        true);
    addTool(QStringLiteral("Invert"), QStyle::SP_ArrowDown, [this] { InvertSelected(); });
    addTool(QStringLiteral("List Font"), QStyle::SP_FileDialogInfoView, [this] { OpenListFontDialog(); });
    addTool(QStringLiteral("Rename"), QStyle::SP_FileLinkIcon, [this] { OpenRenameDialog(); });
    addTool(QStringLiteral("Scale"), QStyle::SP_TitleBarMaxButton, [this] { OpenScaleDialogs(); });
    tools->addStretch();

    pages_ = new QTabWidget(this);
    outer->addWidget(pages_, 1);

    // "Graph View": chart, splitter, legend with the trash can.
    auto* graphPage = new QWidget;
    auto* graphLayout = new QHBoxLayout(graphPage);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, graphPage);
    graphLayout->addWidget(splitter);
    // The view built below shows this chart; its axes and series are replaced on each
    // RebuildChart.
    chart_ = new QChart;
    chart_->setTheme(QChart::ChartThemeDark);
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    view_ = new TGraphChartView(chart_, *this);
    splitter->addWidget(view_);
    auto* legendScroll = new QScrollArea;
    legendScroll->setWidgetResizable(true);
    auto* legendBox = new QWidget;
    legendLayout_ = new QVBoxLayout(legendBox);
    legendLayout_->setContentsMargins(2, 2, 2, 2);
    auto* legendTitle = new QLabel(QStringLiteral("Legend"));
    legendTitle->setAlignment(Qt::AlignCenter);
    legendLayout_->addWidget(legendTitle);
    // Title at index 0 and a stretch at index 1: RebuildLegend inserts panel c at 1 + c, ahead of
    // the stretch, so the trash can stays at the bottom.
    legendLayout_->addStretch();
    trash_ = new TTrashCan(*this);
    legendLayout_->addWidget(trash_);
    legendScroll->setWidget(legendBox);
    splitter->addWidget(legendScroll);
    // The chart gets four parts of the splitter width for each part the legend gets.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    pages_->addTab(graphPage, QStringLiteral("Graph View"));

    // "List View": the channel's title line and the grid.
    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listTitle_ = new QLabel(listPage);
    listLayout->addWidget(listTitle_);
    list_ = new QTableView(listPage);
    // Parented to the table so it is deleted with it; stored as a base pointer and cast back in
    // RebuildList.
    auto* model = new TChannelListModel;
    model->setParent(list_);
    listModel_ = model;
    list_->setModel(model);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height is the font height plus 4, the same rule OpenListFontDialog applies after the
    // font changes.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setStretchLastSection(true);
    listLayout->addWidget(list_);
    pages_->addTab(listPage, QStringLiteral("List View"));

    // The cursor lives in the chart's scene, above the series.
    cursorLine_ = new QGraphicsLineItem(chart_);
    cursorCross_ = new QGraphicsLineItem(chart_);
    cursorRect_ = new QGraphicsRectItem(chart_);
    const QPen cursorPen(QColor(255, 255, 0), 1);
    for (QAbstractGraphicsShapeItem* i : {static_cast<QAbstractGraphicsShapeItem*>(cursorRect_)})
        i->setPen(cursorPen);
    cursorLine_->setPen(cursorPen);
    cursorCross_->setPen(cursorPen);
    for (QGraphicsItem* i : std::initializer_list<QGraphicsItem*>{cursorLine_, cursorCross_, cursorRect_}) {
        i->setZValue(100);
        i->hide();
    }
    // Cursor positions are in scene coordinates, so any change in the plot area means placing them
    // again.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { UpdateCursorGraphics(); });
}

// ---- channels -----------------------------------------------------------------------------------

void TABgraph::AddChannel(std::unique_ptr<TABChannel> channel) {
    // A null channel is ignored.
    if (!channel)
        return;
    // An invalid colour or pure black is replaced by a table colour chosen by position before the
    // insert, so a third channel without a colour gets ChannelTableColour(2).
    if (!channel->Colour.isValid() || channel->Colour == QColor(0, 0, 0))
        channel->Colour = ChannelTableColour(static_cast<int>(channels_.size()));
    channel->EnsureData();
    channels_.push_back(std::move(channel));
    selected_.push_back(false);
    // Channels keep the order of their names (stable, so equal names keep their arrival).
    if (channels_.size() > 1) {
        std::vector<std::size_t> order(channels_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return QString::localeAwareCompare(channels_[a]->Name, channels_[b]->Name) < 0;
        });
        std::vector<std::unique_ptr<TABChannel>> sorted;
        std::vector<bool> sel;
        for (std::size_t i : order) {
            sorted.push_back(std::move(channels_[i]));
            sel.push_back(selected_[i]);
        }
        channels_ = std::move(sorted);
        selected_ = std::move(sel);
    }
    // The largest sample count across channels is recomputed from scratch.
    largestCount_ = 0;
    for (const auto& c : channels_)
        largestCount_ = std::max(largestCount_, c->SampleCount);
    // A single channel names the window and the chart; with more channels a fixed title is used.
    const QString title = channels_.size() == 1 ? channels_.front()->Name : QStringLiteral("VIRK Graph");
    setWindowTitle(title);
    chart_->setTitle(title);
    Rebuild();
}

bool TABgraph::IsSelected(int i) const {
    // Out-of-range indices count as not selected.
    return i >= 0 && i < ChannelCount() && selected_[static_cast<std::size_t>(i)];
}

void TABgraph::SetSelected(int i, bool selected) {
    if (i < 0 || i >= ChannelCount())
        return;
    selected_[static_cast<std::size_t>(i)] = selected;
    // The legend can have fewer panels than there are channels before the next rebuild, so only an
    // existing panel is updated.
    if (static_cast<std::size_t>(i) < legend_.size())
        legend_[static_cast<std::size_t>(i)]->ShowSelected(selected);
}

void TABgraph::Rebuild() {
    BusyCursor busy;
    // Order matters: UpdateReadouts writes into the panels that RebuildLegend has just made.
    RebuildChart();
    RebuildLegend();
    RebuildList();
    UpdateReadouts();
}

// Computes the unzoomed extents: X from the first and last sample times, and each Y axis from the
// non-gap shown values and reference lines of the channels on that side. The count is capped at
// the size of Values, and a ReferenceLine of -1 means the channel has none.
void TABgraph::FullRanges(double& x0, double& x1, double& left0, double& left1, double& right0,
                          double& right1) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    x0 = inf, x1 = -inf, left0 = inf, left1 = -inf, right0 = inf, right1 = -inf;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const TABChannel& ch = *channels_[c];
        // A channel with no side entry in axes_ counts as left.
        const bool right = c < axes_.Sides.size() && axes_.Sides[c] == TAxisSide::Right;
        double& lo = right ? right0 : left0;
        double& hi = right ? right1 : left1;
        const int64_t n = std::min<int64_t>(ch.SampleCount, static_cast<int64_t>(ch.Values.size()));
        if (n > 0) {
            x0 = std::min(x0, ch.TimeAt(0));
            x1 = std::max(x1, ch.TimeAt(n - 1));
        }
        for (int64_t i = 0; i < n; ++i) {
            if (ch.IsGap(i))
                continue;
            const double v = ch.ShownValue(i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (ch.ReferenceLine != -1) {
            lo = std::min(lo, double(ch.ReferenceLine));
            hi = std::max(hi, double(ch.ReferenceLine));
        }
    }
    // Y ranges with no data (still +inf..-inf) become 0..1, flat ones widen by 0.5 each way, and
    // then 5% of the span is added at each end. Values 2..12 give a pad of 0.5 and a range of
    // 1.5..12.5; a flat 3 gives 2.45..3.55; no data gives -0.05..1.05.
    auto fix = [](double& a, double& b) {
        if (!(a <= b))
            a = 0.0, b = 1.0;
        if (a == b)
            a -= 0.5, b += 0.5;
        // A little room above and below the lines.
        const double pad = (b - a) * 0.05;
        a -= pad, b += pad;
    };
    // X gets no padding: no samples gives 0..1, and a single time t gives t..t+1.
    if (!(x0 <= x1))
        x0 = 0.0, x1 = 1.0;
    if (x0 == x1)
        x1 = x0 + 1.0;
    fix(left0, left1);
    fix(right0, right1);
}

void TABgraph::RebuildChart() {
    // Stops RedrawSeries from running while the axes and series are half rebuilt; the flag is
    // cleared before the final redraw.
    redrawing_ = true;
    chart_->removeAllSeries();
    series_.clear();
    referenceLines_.clear();
    // removeAxis hands the axis back to the caller, so it is deleted here to free it.
    for (QAbstractAxis* a : chart_->axes())
        chart_->removeAxis(a), delete a;
    axisX_ = axisLeft_ = axisRight_ = nullptr;

    std::vector<const TABChannel*> list;
    for (const auto& c : channels_)
        list.push_back(c.get());
    // LayoutAxes decides the axis titles, whether a right axis exists and which side each channel
    // uses.
    axes_ = LayoutAxes(list);

    axisX_ = new QValueAxis;
    axisX_->setTitleText(axes_.TimeLabel);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    axisLeft_ = new QValueAxis;
    axisLeft_->setTitleText(axes_.LeftLabel);
    chart_->addAxis(axisLeft_, Qt::AlignLeft);
    if (axes_.HasRight) {
        axisRight_ = new QValueAxis;
        axisRight_->setTitleText(axes_.RightLabel);
        chart_->addAxis(axisRight_, Qt::AlignRight);
    }
    double x0, x1, l0, l1, r0, r1;
    FullRanges(x0, x1, l0, l1, r0, r1);
    // A manual range saved through SetAxis replaces the computed one, and it survives this
    // rebuild, so UndoZoom keeps manual ranges.
    auto apply = [this](QValueAxis* axis, TAxisId id, double lo, double hi) {
        const ManualRange& m = manual_[static_cast<int>(id)];
        if (m.manual)
            axis->setRange(m.min, m.max);
        else
            axis->setRange(lo, hi);
    };
    apply(axisX_, TAxisId::X, x0, x1);
    apply(axisLeft_, TAxisId::LeftY, l0, l1);
    if (axisRight_ != nullptr)
        apply(axisRight_, TAxisId::RightY, r0, r1);
    // One empty series list per channel; RedrawSeries fills them.
    series_.resize(channels_.size());

    // Each reference line is a dashed two-point series across the full unpadded X range, attached
    // to its channel's Y axis.
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const TABChannel& ch = *channels_[c];
        if (ch.ReferenceLine == -1)
            continue;
        auto* line = new QLineSeries;
        line->append(x0, ch.ReferenceLine);
        line->append(x1, ch.ReferenceLine);
        line->setPen(QPen(ch.Colour, 1, Qt::DashLine));
        chart_->addSeries(line);
        line->attachAxis(axisX_);
        line->attachAxis(c < axes_.Sides.size() && axes_.Sides[c] == TAxisSide::Right ? axisRight_
                                                                                      : axisLeft_);
        referenceLines_.push_back(line);
    }
    redrawing_ = false;
    // Connected after the ranges are set; the old axis was deleted, and its connection with it.
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] { UpdateCursorGraphics(); });
    RedrawSeries();
}

// Decimates each channel for the current X range into columns equal to the plot width, with at
// least 64: a 500-pixel plot gives 500 columns and a 30-pixel one gives 64. Each returned run
// becomes one series, so series are added or removed to match the run count and reused otherwise.
void TABgraph::RedrawSeries() {
    if (redrawing_ || axisX_ == nullptr)
        return;
    redrawing_ = true;
    const double from = axisX_->min(), to = axisX_->max();
    const int columns = std::max(64, static_cast<int>(chart_->plotArea().width()));
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const TABChannel& ch = *channels_[c];
        const std::vector<TDrawRun> runs = DecimateForDrawing(ch, from, to, columns);
        std::vector<QLineSeries*>& lines = series_[c];
        // The new series attach to the same Y axis side that FullRanges used for this channel.
        QValueAxis* y = c < axes_.Sides.size() && axes_.Sides[c] == TAxisSide::Right ? axisRight_ : axisLeft_;
        while (lines.size() < runs.size()) {
            auto* line = new QLineSeries;
            line->setPen(QPen(ch.Colour, 1));
            line->setName(ch.Name);
            chart_->addSeries(line);
            line->attachAxis(axisX_);
            line->attachAxis(y);
            lines.push_back(line);
        }
        while (lines.size() > runs.size()) {
            chart_->removeSeries(lines.back());
            delete lines.back();
            lines.pop_back();
        }
        // replace swaps in the whole point list in one call rather than appending point by point.
        for (std::size_t r = 0; r < runs.size(); ++r)
            lines[r]->replace(QList<QPointF>(runs[r].begin(), runs[r].end()));
    }
    redrawing_ = false;
    // New points can move the cursor's anchor point, so the cursor is placed again.
    UpdateCursorGraphics();
}

// Copies the points the chart is showing for channel i, one vector per series; an index out of
// range gives an empty result.
std::vector<std::vector<QPointF>> TABgraph::DrawnRuns(int i) const {
    std::vector<std::vector<QPointF>> runs;
    if (i < 0 || static_cast<std::size_t>(i) >= series_.size())
        return runs;
    for (const QLineSeries* s : series_[static_cast<std::size_t>(i)]) {
        const QList<QPointF> points = s->points();
        runs.emplace_back(points.begin(), points.end());
    }
    return runs;
}

// Deleting a panel also takes it out of the layout; new panels reflect the current colours, names
// and selection.
void TABgraph::RebuildLegend() {
    for (TLegendPanel* p : legend_)
        delete p;
    legend_.clear();
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        auto* panel = new TLegendPanel(*this, static_cast<int>(c), *channels_[c]);
        panel->ShowSelected(selected_[c]);
        legendLayout_->insertWidget(1 + static_cast<int>(c), panel);
        legend_.push_back(panel);
    }
}

// The list page shows only the first channel in name order, or nothing when the window is empty.
void TABgraph::RebuildList() {
    const TABChannel* first = channels_.empty() ? nullptr : channels_.front().get();
    static_cast<TChannelListModel*>(listModel_)->SetChannel(first);
    listTitle_->setText(first != nullptr ? first->Name : QString());
}

QString TABgraph::ListTitle() const {
    return listTitle_->text();
}

// ---- the time cursor ----------------------------------------------------------------------------

void TABgraph::SetTimeCursor(double seconds) {
    // The time is kept even when there are no channels, so the read-outs use it once channels
    // arrive.
    cursorTime_ = seconds;
    if (!channels_.empty()) {
        const int64_t d = CursorSampleIndex(*channels_.front(), seconds);
        // Before the start the list keeps its selection.
        if (const std::optional<int32_t> row = CursorListRow(*channels_.front(), d))
            list_->selectRow(*row - 1);
    }
    UpdateCursorGraphics();
    UpdateReadouts();
}

int64_t TABgraph::CursorIndex(int i) const {
    return CursorSampleIndex(Channel(i), cursorTime_);
}

void TABgraph::SetCursorStyle(TCursorStyle style) {
    cursorStyle_ = style;
    UpdateCursorGraphics();
}

void TABgraph::UpdateCursorGraphics() {
    // Returns early while BuildWindow has not made the cursor items yet.
    if (cursorLine_ == nullptr)
        return;
    for (QGraphicsItem* i : std::initializer_list<QGraphicsItem*>{cursorLine_, cursorCross_, cursorRect_})
        i->hide();
    if (channels_.empty() || axisX_ == nullptr)
        return;
    // The cursor follows the first channel: its sample at the cursor index gives X, and its shown
    // value gives Y, with 0 on a gap.
    const TABChannel& first = *channels_.front();
    const int64_t d = CursorSampleIndex(first, cursorTime_);
    const double t = first.TimeAt(d);
    const QRectF plot = chart_->plotArea();
    const QValueAxis* y = axes_.Sides.empty() || axes_.Sides[0] == TAxisSide::Left ? axisLeft_ : axisRight_;
    const double v = first.IsGap(d) ? 0.0 : first.ShownValue(d);
    QList<QAbstractSeries*> all = chart_->series();
    // mapToPosition uses the axes attached to the series it is given, so the first series of
    // channel 0 must exist and still belong to the chart.
    QAbstractSeries* anchor = series_.empty() || series_[0].empty() ? nullptr : series_[0].front();
    if (anchor == nullptr || y == nullptr || !all.contains(anchor))
        return;
    const QPointF at = chart_->mapToPosition(QPointF(t, v), anchor);
    // A point more than half a pixel outside the plot hides the cursor instead of drawing it past
    // the axes.
    if (at.x() < plot.left() - 0.5 || at.x() > plot.right() + 0.5)
        return;
    switch (cursorStyle_) {
    case TCursorStyle::VerticalLine:
        cursorLine_->setLine(at.x(), plot.top(), at.x(), plot.bottom());
        cursorLine_->show();
        break;
    case TCursorStyle::CrossHair:
        cursorLine_->setLine(at.x(), plot.top(), at.x(), plot.bottom());
        cursorCross_->setLine(plot.left(), at.y(), plot.right(), at.y());
        cursorLine_->show();
        cursorCross_->show();
        break;
    case TCursorStyle::Rectangle:
        // A 10×10 box centred on the sample point.
        cursorRect_->setRect(at.x() - 5, at.y() - 5, 10, 10);
        cursorRect_->show();
        break;
    }
}

void TABgraph::UpdateReadouts() {
    // Bounded by both sizes, because legend and channels can differ in length between a change and
    // the next rebuild.
    for (std::size_t c = 0; c < legend_.size() && c < channels_.size(); ++c) {
        legend_[c]->y->setText(LegendY(static_cast<int>(c)));
        legend_[c]->x->setText(LegendX(static_cast<int>(c)));
    }
}

QString TABgraph::LegendY(int i) const {
    return LegendYText(Channel(i), CursorIndex(i), decimals_);
}

QString TABgraph::LegendX(int i) const {
    return LegendXText(Channel(i), CursorIndex(i), decimals_);
}

// ---- commands -----------------------------------------------------------------------------------

QValueAxis* TABgraph::Axis(TAxisId axis) const {
    // RightY gives nullptr when the chart has no right axis, and callers check for that.
    return axis == TAxisId::X ? axisX_ : axis == TAxisId::LeftY ? axisLeft_ : axisRight_;
}

void TABgraph::SetZoomEnabled(bool on) {
    zoom_ = on;
    view_->setRubberBand(on ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
    // setChecked emits toggled, which calls this again; by then the states match, so the loop ends
    // after one round.
    if (zoomButton_->isChecked() != on)
        zoomButton_->setChecked(on);
}

void TABgraph::ZoomTo(double from, double to) {
    // Needs to > from; an empty, reversed or NaN range is ignored.
    if (axisX_ == nullptr || !(to > from))
        return;
    axisX_->setRange(from, to);
    RedrawSeries();
}

void TABgraph::UndoZoom() {
    // A full rebuild works out the unzoomed ranges again, but any manual ranges stay in force.
    RebuildChart();
}

// Flips the Inverted flag of each selected channel and rebuilds only when at least one was
// selected.
void TABgraph::InvertSelected() {
    bool any = false;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        if (selected_[c]) {
            channels_[c]->Inverted = !channels_[c]->Inverted;
            any = true;
        }
    }
    if (any)
        Rebuild();
}

void TABgraph::Rename(const QString& title) {
    setWindowTitle(title);
    chart_->setTitle(title);
    // With a single channel the channel's name follows the title, so legend, list and read-outs
    // are refreshed; the chart series keep their names.
    if (channels_.size() == 1) {
        channels_.front()->Name = title;
        RebuildLegend();
        RebuildList();
        UpdateReadouts();
    }
}

// Keeps the unselected channels, so every flag in the new selected_ is false; nothing selected
// means no change and no rebuild.
void TABgraph::RemoveSelected() {
    std::vector<std::unique_ptr<TABChannel>> kept;
    std::vector<bool> keptSelected;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        if (!selected_[c]) {
            kept.push_back(std::move(channels_[c]));
            keptSelected.push_back(false);
        }
    }
    if (kept.size() == channels_.size())
        return;
    channels_ = std::move(kept);
    selected_ = std::move(keptSelected);
    largestCount_ = 0;
    for (const auto& c : channels_)
        largestCount_ = std::max(largestCount_, c->SampleCount);
    Rebuild();
}

void TABgraph::DropFrom(TABgraph& source) {
    if (&source == this) {
        ShowMessage(true, QStringLiteral("You cannot drop a channel onto it's own graph"));
        return;
    }
    // Copies first: adding re-sorts this window only, but the source must not change meanwhile.
    std::vector<std::unique_ptr<TABChannel>> copies;
    // Copies are made from the source's current order before any AddChannel re-sorts this window.
    for (int i = 0; i < source.ChannelCount(); ++i)
        if (source.IsSelected(i))
            copies.push_back(std::make_unique<TABChannel>(TABChannel::CopyOf(source.Channel(i))));
    for (auto& c : copies)
        AddChannel(std::move(c));
}

// Sets the title, saves the range as manual only when max > min (min 5 and max 5 leave the axis
// automatic), then rebuilds so the range applies.
void TABgraph::SetAxis(TAxisId axis, const QString& label, bool manual, double min, double max) {
    QValueAxis* a = Axis(axis);
    if (a == nullptr)
        return;
    a->setTitleText(label);
    ManualRange& m = manual_[static_cast<int>(axis)];
    m.manual = manual && max > min;
    m.min = min;
    m.max = max;
    RebuildChart();
    // The label outlives a rebuild only through the channels' units; keep the one chosen.
    if (QValueAxis* again = Axis(axis))
        again->setTitleText(label);
}

// Ignores indices out of range; units are set before Scale and the whole window is rebuilt
// afterwards.
void TABgraph::ScaleChannel(int i, const QString& timeUnit, double timeFactor, const QString& valueUnit,
                            double valueFactor) {
    if (i < 0 || i >= ChannelCount())
        return;
    TABChannel& c = *channels_[static_cast<std::size_t>(i)];
    c.TimeUnit = timeUnit;
    c.ValueUnit = valueUnit;
    c.Scale(timeFactor, valueFactor);
    Rebuild();
}

// Fills with the chart background colour so areas the chart leaves unpainted keep its colour.
QImage TABgraph::RenderImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(chart_->backgroundBrush().color());
    const QSize old = view_->size();
    // The chart is laid out for the image size, then back for the window.
    view_->resize(size);
    // Decimates again for the image width, so a large image gets matching detail; the second call
    // restores the window's detail.
    RedrawSeries();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        view_->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRect(QPoint(0, 0), size));
    }
    view_->resize(old);
    RedrawSeries();
    return image;
}

// Picks the output from the lower-case suffix: svg and pdf are vector or page formats, jpg and
// jpeg are saved as JPG, and any other suffix (for example "plot.bmp") is written as PNG data.
// Errors go to *error when it is given.
bool TABgraph::SaveImage(const QString& path, QSize size, QString* error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(windowTitle());
        const QSize old = view_->size();
        view_->resize(size);
        RedrawSeries();
        QPainter painter;
        const bool ok = painter.begin(&svg);
        if (ok) {
            view_->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRect(QPoint(0, 0), size));
            painter.end();
        }
        view_->resize(old);
        RedrawSeries();
        // The SVG painter gives no write status, so success is judged by a non-empty file existing
        // afterwards.
        if (!ok || !QFileInfo(path).exists() || QFileInfo(path).size() == 0) {
            if (error != nullptr)
                *error = QStringLiteral("Cannot write ") + path;
            return false;
        }
        return true;
    }
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(path);
        pdf.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&pdf)) {
            if (error != nullptr)
                *error = QStringLiteral("Cannot write ") + path;
            return false;
        }
        const QImage image = RenderImage(size);
        const QRect page = painter.viewport();
        // The image is scaled to fit the page viewport with its aspect ratio kept, anchored at the
        // page's top-left corner.
        QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), fitted), image);
        painter.end();
        return true;
    }
    const QImage image = RenderImage(size);
    if (!image.save(path,
                    suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPG" : "PNG")) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot write ") + path;
        return false;
    }
    return true;
}

void TABgraph::CopyImageToClipboard() {
    // Clipboard images have a fixed size of 800×600, whatever the window size.
    QApplication::clipboard()->setImage(RenderImage(QSize(800, 600)));
}

// ---- dialogs ------------------------------------------------------------------------------------

void TABgraph::ShowMessage(bool error, const QString& text) {
    // Non-modal and deleted on close; the text is also logged and sent out through MessageShown.
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("GraphMessage"));
    box->open();
    qInfo("%s", qPrintable(text));
    emit MessageShown(text);
}

void TABgraph::ShowPopupMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once it closes, so one is made per right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The axis dialog shows as many decimals as the chart's read-outs at the time the menu opens.
    decimals_ = std::max(decimals_, 0);
    menu->addAction(QStringLiteral("Cursor as Vertical Line"), this,
                    [this] { SetCursorStyle(TCursorStyle::VerticalLine); });
    menu->addAction(QStringLiteral("Cursor as Cross Hair"), this,
                    [this] { SetCursorStyle(TCursorStyle::CrossHair); });
    menu->addAction(QStringLiteral("Cursor as Rectangle"), this,
                    [this] { SetCursorStyle(TCursorStyle::Rectangle); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Undo Zoom"), this, [this] { UndoZoom(); });
    menu->addAction(QStringLiteral("Invert"), this, [this] { InvertSelected(); });
    menu->addAction(QStringLiteral("List Font..."), this, [this] { OpenListFontDialog(); });
    menu->addAction(QStringLiteral("Copy"), this, [this] { CopyImageToClipboard(); });
    menu->addAction(QStringLiteral("Print / Export..."), this, [this] { OpenPrintDialog(); });
    menu->addAction(QStringLiteral("Export T/HIS..."), this, [this] { ExportTHis(); });
    menu->addAction(QStringLiteral("Rename..."), this, [this] { OpenRenameDialog(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("X Axis..."), this, [this] { OpenAxisDialog(TAxisId::X); });
    menu->addAction(QStringLiteral("Left Axis..."), this, [this] { OpenAxisDialog(TAxisId::LeftY); });
    // The right-axis entry appears only when the chart has a right axis.
    if (axisRight_ != nullptr)
        menu->addAction(QStringLiteral("Right Axis..."), this, [this] { OpenAxisDialog(TAxisId::RightY); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close"), this, [this] { close(); });
    menu->popup(globalPos);
}

void TABgraph::OpenExportGraphDialog() {
    auto* dialog = new QFileDialog(this, QStringLiteral("Export Graph"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)"),
                            QStringLiteral("PDF document (*.pdf)")});
    // A name without a suffix takes one from the chosen filter: "run1" with the SVG filter becomes
    // "run1.svg".
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](QString path) {
        if (QFileInfo(path).suffix().isEmpty()) {
            const QString filter = dialog->selectedNameFilter();
            path += filter.contains(QLatin1String("svg"))   ? QStringLiteral(".svg")
                    : filter.contains(QLatin1String("pdf")) ? QStringLiteral(".pdf")
                                                            : QStringLiteral(".png");
        }
        QString error;
        // Each dimension is at least 800×600: a 1000×500 view exports at 1000×600.
        if (!SaveImage(path, view_->size().expandedTo(QSize(800, 600)), &error))
            ShowMessage(true, error);
    });
    dialog->open();
}

void TABgraph::OpenPrintDialog() {
    // Shared so the accepted handler keeps the printer alive after this function returns; the
    // dialog holds only a raw pointer to it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        QPainter painter;
        if (!painter.begin(printer.get())) {
            ShowMessage(true, QStringLiteral("The printer could not be started"));
            return;
        }
        const QRect page = painter.viewport();
        // Renders at a fixed 1600×1200 and scales that onto the page, aspect ratio kept.
        const QImage image = RenderImage(QSize(1600, 1200));
        painter.drawImage(QRect(page.topLeft(), image.size().scaled(page.size(), Qt::KeepAspectRatio)),
                          image);
        painter.end();
    });
    dialog->open();
}

void TABgraph::OpenListFontDialog() {
    auto* dialog = new QFontDialog(list_->font(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the row height in step with the new font, using the same rule as BuildWindow.
    connect(dialog, &QFontDialog::fontSelected, this, [this](const QFont& font) {
        list_->setFont(font);
        list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    });
    dialog->open();
}

void TABgraph::OpenRenameDialog() {
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Rename Graph Form"));
    dialog->setLabelText(QStringLiteral("Enter a new name"));
    dialog->setTextValue(windowTitle());
    // Only an accepted dialog renames; a cancel leaves the title as it was.
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& text) { Rename(text); });
    dialog->open();
}

// Opens one dialog for each selected channel, all at once. Each keeps the channel's pointer rather
// than its index, so a reorder while the dialogs are open still scales the right channel.
void TABgraph::OpenScaleDialogs() {
    for (int i = 0; i < ChannelCount(); ++i) {
        if (!IsSelected(i))
            continue;
        auto* dialog = new TScaleGraphFrm(Channel(i), this);
        const TABChannel* channel = channels_[static_cast<std::size_t>(i)].get();
        connect(dialog, &TScaleGraphFrm::Applied, this,
                [this, channel](const QString& tu, double tf, const QString& vu, double vf) {
                    // The channel may have moved or gone while the dialog was open.
                    for (int k = 0; k < ChannelCount(); ++k)
                        if (channels_[static_cast<std::size_t>(k)].get() == channel)
                            ScaleChannel(k, tu, tf, vu, vf);
                });
        dialog->open();
    }
}

void TABgraph::OpenAxisDialog(TAxisId axis) {
    QValueAxis* a = Axis(axis);
    if (a == nullptr)
        return;
    // The dialog starts from the axis's current title, visible range, manual flag and decimal
    // count.
    auto* dialog = new TSetAxisFrm(a->titleText(), a->min(), a->max(), manual_[static_cast<int>(axis)].manual,
                                   decimals_, this);
    connect(dialog, &TSetAxisFrm::Applied, this,
            [this, axis](const QString& label, bool manual, double lo, double hi) {
                SetAxis(axis, label, manual, lo, hi);
            });
    dialog->open();
}

void TABgraph::ExportTHis() {
    // Saves channels one after another, starting with the first.
    ExportNext(0);
}

// Opens one save dialog, and its finished handler opens the next one. A cancel gives a note and
// moves on; an invalid name, a changed channel list or a failed write ends the chain. The name is
// copied so messages still have it after the channel is gone.
void TABgraph::ExportNext(std::size_t index) {
    if (index >= channels_.size())
        return;
    const TABChannel* channel = channels_[index].get();
    const QString name = channel->Name;
    auto* dialog = new QFileDialog(this, QStringLiteral("Save ") + name + QStringLiteral(" as..."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("THisSaveDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Time History T/HIS (*.dat)"));
    dialog->setDefaultSuffix(QStringLiteral("dat"));
    connect(dialog, &QFileDialog::finished, this, [this, dialog, index, channel, name](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            ShowMessage(false, QStringLiteral("Save of ") + name + QStringLiteral(" Cancelled"));
            ExportNext(index + 1);
            return;
        }
        const QString path = dialog->selectedFiles().front();
        if (!IsValidExportFileName(path)) {
            ShowMessage(true, QStringLiteral("Filename not valid"));
            return;
        }
        // The channel list may have changed while the dialog was open.
        if (index >= channels_.size() || channels_[index].get() != channel)
            return;
        QString error;
        if (!WriteTHisFile(*channel, path, &error)) {
            ShowMessage(true, QStringLiteral("Save of ") + name + QStringLiteral(" failed: ") + error);
            return;
        }
        ExportNext(index + 1);
    });
    dialog->open();
}

void TABgraph::closeEvent(QCloseEvent* event) {
    // Listeners hear about the close before the base class accepts it; with WA_DeleteOnClose the
    // window is deleted afterwards.
    emit Closing(this);
    QWidget::closeEvent(event);
}

/*
 * The manual tracking window: a tool dialog that lists the reticle points of the shown item's
 * current frame, stores a clicked image point into the selected row, and loads, saves and clears
 * the item's reticle records. Clicks arrive through ImageClick, which writes into
 * ItemAnalysis(item_).Reticle. Refresh then reads the current frame's record back into the list
 * and emits MarkersChanged so listeners can redraw. Every action returns early while no item is
 * set with SetItem. Dialogs and messages open without blocking and delete themselves when closed,
 * and the zoom and frame-advance callbacks are skipped when empty.
 */
#include "virklink/analysis/calibration/ui/TRetForm.h"

#include "virklink/analysis/calibration/Calibration.h"
#include "virklink/analysis/calibration/Reticle.h"
#include "virklink/camera/TBaseCamera.h"
#include "virklink/settings/Globals.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace calibration;

namespace {

// Names the widget and returns the same pointer, so creating and naming fit in one expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The button's text also serves as its tooltip.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolTip(text);
    return button;
}

} // namespace

// Qt::Tool with the stays-on-top hint keeps this window above the main image while the user clicks
// into the image.
TRetForm::TRetForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("RetForm"));
    setWindowTitle(QStringLiteral("Reticule"));

    OpenBut = ToolButton(this, "OpenBut", QStringLiteral("Open Reticle File"));
    SaveBut = ToolButton(this, "SaveBut", QStringLiteral("Save File"));
    SaveAsBut = ToolButton(this, "SaveAsBut", QStringLiteral("Save As"));
    ZoomInBut = ToolButton(this, "ZoomInBut", QStringLiteral("Zoom in"));
    ZoomOutBut = ToolButton(this, "ZoomOutBut", QStringLiteral("Zoom out"));
    ResetZoomBut = ToolButton(this, "ResetZoomBut", QStringLiteral("Reset Zoom"));
    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {OpenBut, SaveBut, SaveAsBut, ZoomInBut, ZoomOutBut, ResetZoomBut})
        tools->addWidget(b);
    tools->addStretch(1);

    XEdit = Named(new QLineEdit(this), "XEdit");
    YEdit = Named(new QLineEdit(this), "YEdit");
    for (QLineEdit* e : {XEdit, YEdit}) {
        e->setReadOnly(true);
        e->setMaximumWidth(80);
    }
    auto* position = new QHBoxLayout;
    position->addWidget(new QLabel(QStringLiteral("X "), this));
    position->addWidget(XEdit);
    position->addWidget(new QLabel(QStringLiteral("Y"), this));
    position->addWidget(YEdit);
    position->addStretch(1);

    PointList = Named(new QTreeWidget(this), "PointList");
    PointList->setRootIsDecorated(false);
    PointList->setHeaderLabels({QStringLiteral("Point No"), QStringLiteral("X"), QStringLiteral("Y")});
    PointList->setSelectionMode(QAbstractItemView::SingleSelection);
    // One fixed row per point slot, numbered from 0. Rows are never added or removed later; only
    // their X and Y cells change.
    for (int i = 0; i < RetFrame::kPoints; ++i)
        PointList->addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString(), QString()}));
    PointList->header()->setSectionResizeMode(QHeaderView::Stretch);
    // Height for kPoints rows plus one more row height for the header, and 8 pixels of margin.
    PointList->setMinimumHeight(PointList->sizeHintForRow(0) * (RetFrame::kPoints + 1) + 8);

    DeleteBut = Named(new QPushButton(QStringLiteral("Delete"), this), "DeleteBut");
    DeleteAllBut = Named(new QPushButton(QStringLiteral("Delete ALL"), this), "DeleteAllBut");
    ClearAllBut = Named(new QPushButton(QStringLiteral("Clear All Frames"), this), "ClearAllBut");
    auto* edits = new QHBoxLayout;
    edits->addWidget(DeleteBut);
    edits->addWidget(DeleteAllBut);
    edits->addWidget(ClearAllBut);

    AdvanceSpin = Named(new QSpinBox(this), "AdvanceSpin");
    // 0 never advances the frame; a value n from 1 to kPoints advances once the point in row n-1
    // is set.
    AdvanceSpin->setRange(0, RetFrame::kPoints);
    auto* advance = new QHBoxLayout;
    advance->addWidget(new QLabel(QStringLiteral("Advance Frame After"), this));
    advance->addWidget(AdvanceSpin);
    advance->addWidget(new QLabel(QStringLiteral("Points"), this));
    advance->addStretch(1);

    PointColourBox = Named(new QPushButton(this), "PointColourBox");
    CurrentColourBox = Named(new QPushButton(this), "CurrentColourBox");
    PaintBox(PointColourBox, pointColour_);
    PaintBox(CurrentColourBox, currentColour_);
    HideBut = Named(new QPushButton(QStringLiteral("Hide"), this), "HideBut");
    auto* colours = new QHBoxLayout;
    colours->addWidget(new QLabel(QStringLiteral("Point"), this));
    colours->addWidget(PointColourBox);
    colours->addWidget(new QLabel(QStringLiteral("Current"), this));
    colours->addWidget(CurrentColourBox);
    colours->addStretch(1);
    colours->addWidget(HideBut);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(position);
    layout->addWidget(PointList, 1);
    layout->addLayout(edits);
    layout->addLayout(advance);
    layout->addLayout(colours);

    connect(OpenBut, &QToolButton::clicked, this, &TRetForm::OpenClick);
    connect(SaveBut, &QToolButton::clicked, this, &TRetForm::SaveClick);
    connect(SaveAsBut, &QToolButton::clicked, this, &TRetForm::SaveAsClick);
    // The zoom callbacks are optional; while one is empty its button does nothing.
    connect(ZoomInBut, &QToolButton::clicked, this, [this] {
        if (ZoomIn)
            ZoomIn();
    });
    connect(ZoomOutBut, &QToolButton::clicked, this, [this] {
        if (ZoomOut)
            ZoomOut();
    });
    connect(ResetZoomBut, &QToolButton::clicked, this, [this] {
        if (ResetZoom)
            ResetZoom();
    });
    connect(DeleteBut, &QPushButton::clicked, this, &TRetForm::DeleteClick);
    connect(DeleteAllBut, &QPushButton::clicked, this, &TRetForm::DeleteAllClick);
    connect(ClearAllBut, &QPushButton::clicked, this, &TRetForm::ClearAllClick);
    connect(PointColourBox, &QPushButton::clicked, this,
            [this] { PickColour(PointColourBox, pointColour_); });
    connect(CurrentColourBox, &QPushButton::clicked, this,
            [this] { PickColour(CurrentColourBox, currentColour_); });
    connect(HideBut, &QPushButton::clicked, this, &QDialog::hide);
    // A change of the selected row is reported like a change of the points, so the overlay can be
    // redrawn.
    connect(PointList, &QTreeWidget::itemSelectionChanged, this, &TRetForm::MarkersChanged);
}

// The colour buttons carry no text; a fixed size and a style-sheet background turn them into
// colour swatches.
void TRetForm::PaintBox(QPushButton* box, const QColor& colour) {
    box->setFixedSize(28, 18);
    box->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(colour.name()));
}

// Refresh runs first so the rows show the current frame. Row 0 is then selected, so the first
// click fills point 0.
void TRetForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
    SelectRow(0);
    emit VisibilityChanged(true);
}

void TRetForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit VisibilityChanged(false);
}

void TRetForm::SetItem(TBaseCamera* item) {
    item_ = item;
    Refresh();
}

// Null when no item is set or the item's current frame has no reticle record.
const RetFrame* TRetForm::CurrentRecord() const {
    if (item_ == nullptr)
        return nullptr;
    return FindRetFrame(ItemAnalysisOrInitial(item_).Reticle, item_->Segment.CurrentFrame);
}

void TRetForm::Refresh() {
    const RetFrame* record = CurrentRecord();
    for (int i = 0; i < RetFrame::kPoints; ++i) {
        QTreeWidgetItem* row = PointList->topLevelItem(i);
        const RetPoint* p = record != nullptr ? &record->points[static_cast<size_t>(i)] : nullptr;
        // A point with a NaN coordinate counts as unset and shows empty cells.
        const bool set = p != nullptr && !std::isnan(p->x) && !std::isnan(p->y);
        row->setText(1, set ? FormatGeneral5(p->x) : QString());
        row->setText(2, set ? FormatGeneral5(p->y) : QString());
    }
    // Every edit path ends in Refresh, so this one emit keeps listeners in step with the list.
    emit MarkersChanged();
}

// -1 while no row is selected.
int TRetForm::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = PointList->selectedItems();
    return selected.isEmpty() ? -1 : PointList->indexOfTopLevelItem(selected.front());
}

void TRetForm::SelectRow(int row) {
    if (QTreeWidgetItem* item = PointList->topLevelItem(row)) {
        PointList->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Example: with AdvanceSpin at 3 and row 2 selected, point 2 is set, n == i + 1 holds,
// AdvanceFrame runs and row 0 is selected for the next frame. With row 1 selected, row 2 is
// selected next. On the last row, std::min keeps the selection there, so further clicks overwrite
// that point.
void TRetForm::ImageClick(QPointF image, QRgb colour) {
    if (item_ == nullptr)
        return;
    const int32_t frame = item_->Segment.CurrentFrame;
    std::vector<RetFrame>& records = ItemAnalysis(item_).Reticle;
    // This runs before the selection check, so it also runs for a click that sets no point.
    FindOrAddRetFrame(records, frame);
    const int i = SelectedRow();
    if (i >= 0) {
        // The item's frame rate and the pixel colour under the click go to SetRetPoint together
        // with the point.
        SetRetPoint(records, frame, item_->Acquisition.Fps, i, image, colour);
        Refresh();
        const int n = AdvanceSpin->value();
        if (n > 0 && n == i + 1) {
            if (AdvanceFrame)
                AdvanceFrame();
            // AdvanceFrame may change the current frame, so the list is read again before row 0 is
            // selected.
            Refresh();
            SelectRow(0);
        } else {
            SelectRow(std::min(i + 1, RetFrame::kPoints - 1));
        }
    } else {
        Refresh();
    }
}

void TRetForm::ShowPosition(QPointF image) {
    XEdit->setText(FormatGeneral5(image.x()));
    YEdit->setText(FormatGeneral5(image.y()));
}

// Removes the selected point of the current frame. With no selection, DeleteRetPoint receives -1
// as it stands.
void TRetForm::DeleteClick() {
    if (item_ == nullptr)
        return;
    DeleteRetPoint(ItemAnalysis(item_).Reticle, item_->Segment.CurrentFrame, SelectedRow());
    Refresh();
}

void TRetForm::DeleteAllClick() {
    if (item_ == nullptr)
        return;
    // Drops the whole record of the current frame only. ClearAllClick below drops the records of
    // every frame.
    DeleteRetFrame(ItemAnalysis(item_).Reticle, item_->Segment.CurrentFrame);
    Refresh();
}

void TRetForm::ClearAllClick() {
    if (item_ == nullptr)
        return;
    ItemAnalysis(item_).Reticle.clear();
    Refresh();
}

// `colour` refers to a member of this form. The connection's context is this form, so the lambda
// cannot run after the form is gone. The new colour applies only when one is chosen; cancelling
// changes nothing.
void TRetForm::PickColour(QPushButton* box, QColor& colour) {
    auto* dialog = new QColorDialog(colour, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this, box, &colour](const QColor& chosen) {
        colour = chosen;
        PaintBox(box, chosen);
        emit MarkersChanged();
    });
    dialog->open();
}

// Opened without blocking; the box deletes itself when closed.
void TRetForm::Tell(bool error, const QString& text) {
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The file header takes the item's calibration scale and unit, its colour flag, its segment's
// first and last frame, and the current time. ReticleFile is remembered only after a successful
// write, so a failed save leaves the Save target unchanged.
bool TRetForm::SaveTo(const QString& path) {
    if (item_ == nullptr)
        return false;
    TItemAnalysis& analysis = ItemAnalysis(item_);
    TReticleFileHeader header;
    header.scale = item_->Analysis.Calibration.Scale;
    header.unit = item_->Analysis.Calibration.Unit;
    header.colour = item_->Identity.IsColour;
    header.firstFrame = item_->Segment.FirstFrame;
    header.lastFrame = item_->Segment.LastFrame;
    header.now = QDateTime::currentDateTime();
    const QString error = WriteReticleFile(path, analysis.Reticle, header);
    if (!error.isEmpty()) {
        Tell(true, QStringLiteral("Could not save the reticle file %1: %2").arg(path, error));
        return false;
    }
    analysis.ReticleFile = path;
    Tell(false, QStringLiteral("Reticle File Saved"));
    return true;
}

void TRetForm::LoadFrom(const QString& path) {
    if (item_ == nullptr)
        return;
    // ReadReticleFile fills the item's records in place. The list is refreshed before any error
    // message, so it shows the records as they stand after the read.
    const TReticleLoad load = ReadReticleFile(path, ItemAnalysis(item_).Reticle);
    Refresh();
    if (!load.message.isEmpty())
        Tell(true, load.message);
}

// The dialog starts in the registry's save path when that folder exists, otherwise in the home
// directory. The non-native Qt dialog is used, and the chosen file goes to SaveTo.
void TRetForm::AskSavePath() {
    const QString saved = VIRKRegistry().savepath;
    const QString folder = !saved.isEmpty() && QDir(saved).exists() ? saved : QDir::homePath();
    auto* dialog = new QFileDialog(this, QStringLiteral("Save Reticle File as..."), folder,
                                   QStringLiteral("reticle csv (*.csv)"));
    dialog->setObjectName(QStringLiteral("RetSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { SaveTo(path); });
    dialog->open();
}

void TRetForm::SaveClick() {
    if (item_ == nullptr)
        return;
    const QString path = ItemAnalysis(item_).ReticleFile;
    // Save falls back to Save As when no file is remembered or the remembered file no longer
    // exists on disk.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        AskSavePath();
        return;
    }
    SaveTo(path);
}

void TRetForm::SaveAsClick() {
    if (item_ != nullptr)
        AskSavePath();
}

void TRetForm::OpenClick() {
    if (item_ == nullptr)
        return;
    // The dialog starts at the registry's OpenPath, and the chosen file goes to LoadFrom.
    auto* dialog = new QFileDialog(this, QStringLiteral("Open reticle File"), VIRKRegistry().OpenPath,
                                   QStringLiteral("reticle File (*.csv)"));
    dialog->setObjectName(QStringLiteral("RetOpenDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { LoadFrom(path); });
    dialog->open();
}

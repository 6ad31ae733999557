#pragma once
// The measuring tools of the main image: the "Measure" page (scene calibration, distance
// measurement, grid, centre reticule, overlay colours, position and colour read-out), the user
// white balance pick, the trigger and auto-exposure areas, and the manual tracking window
// (TRetForm). Mouse presses on the image go, in this order, to: the calibration clicks, the grid
// origin, the measure start, the trigger area, the auto-exposure area, the white balance pick,
// the reticle window while it is shown, and then to the registered TImageClickSinks (the
// tracking windows). A press a mouse mode used goes no further.
//
// All positions are display-image points (the image as shown, after rotation); see
// calibration/ImageMapping.h for the frame as recorded.
//
// For the tracking windows: get the tools of the main window with TImageTools::Of(main), then
// AddClickSink(sink) while the window is open and RemoveClickSink(sink) before it goes away. A
// sink that answers WantsImageClicks() true makes the cursor a cross and receives every press
// the tools did not use. Overlay drawing: connect to TImageView::PaintOverlay.
//
// Threading: GUI thread only. Nothing waits: the calibration dialog, colour dialogs and messages
// are opened without blocking; the 500 ms pause after an area is a timer.

#include "virklink/analysis/calibration/ImageMapping.h"
#include "virklink/analysis/calibration/ui/TCalform.h"
#include "virklink/analysis/calibration/ui/TRetForm.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TBaseCamera;
class TImageView;
class TVIRKMain;

class TImageClickSink {
public:
    virtual ~TImageClickSink() = default;
    // True while the sink wants image clicks (the cursor is then a cross).
    virtual bool WantsImageClicks() const = 0;
    // A press on the main image at display-image point `image`; true when the sink used it.
    virtual bool ImageClicked(QPointF image, Qt::MouseButton button) = 0;
};

class TImageTools : public QObject {
    Q_OBJECT
public:
    // `pages`: where the "Measure" page goes (may be null: the page is then a free widget);
    // `currentItem` answers the item shown in `view`.
    TImageTools(TImageView& view, QTabWidget* pages, std::function<TBaseCamera*()> currentItem,
                QWidget* windowParent);
    ~TImageTools() override;

    // Creates the tools for the main window: the "Measure" page, the Reticle hook, the trigger
    // area button of the record controls, item changes and closing.
    static TImageTools* Install(TVIRKMain& main);
    // The tools installed in `main`, or null.
    static TImageTools* Of(TVIRKMain& main);

    void AddClickSink(TImageClickSink* sink);
    void RemoveClickSink(TImageClickSink* sink);

    // The item shown changed: its settings go into the controls.
    void ItemChanged();
    // Shows or hides the manual tracking window (the menu item and RetBut).
    void ToggleReticle();
    TRetForm* ReticleWindow() const { return retForm_; }
    // The calibration dialog while it is open.
    TCalform* CalibrationDialog() const { return calForm_; }
    // The mapping of the image control now.
    calibration::TViewMapping ViewMapping() const;

    // Shows frame `frame` of `item` in the image control; empty: GetFrame and ShowImage.
    std::function<void(TBaseCamera& item, int32_t frame)> ShowFrame;
    // The trigger-area reference was taken (true) or could not be (false).
    std::function<void(bool taken)> TriggerAreaTaken;
    // The item's display settings changed here (the white balance pick): the other controls
    // show them again.
    std::function<void()> ItemSettingsChanged;
    // True while the item's live monitor is on: the trigger meter then follows every picture.
    std::function<bool()> LiveMonitorOn;

    // ---- controls of the "Measure" page, under the names the operators' notes use ----
    QWidget* MeasurePage = nullptr;
    QToolButton* CalibrateSpeed2 = nullptr;
    QLabel* CalInfo = nullptr;
    QLabel* CalStatic = nullptr;
    QToolButton* MeasuringSpeed2 = nullptr;
    QLabel* Measurestatic = nullptr;
    QToolButton* GridOnSpeed = nullptr;
    QToolButton* SetPolarCentreSpeed = nullptr;
    QButtonGroup* GridTypeRadio = nullptr;
    QLineEdit* FreqSpin = nullptr;
    QLabel* FreqUnit = nullptr;
    QDoubleSpinBox* rotategridspin = nullptr;
    QToolButton* CrossHairBut = nullptr;
    QPushButton* MTcrossColourPanel = nullptr;
    QPushButton* GRColourPanel = nullptr;
    QPushButton* CRColourPanel = nullptr;
    QLabel* XlocStatic = nullptr;
    QLabel* YlocStatic = nullptr;
    QLabel* RedStatic = nullptr;
    QLabel* GrnStatic = nullptr;
    QLabel* BluStatic = nullptr;
    QToolButton* WBSpeed1 = nullptr;
    QToolButton* ATSpeed = nullptr;
    QLabel* ATPreview = nullptr; // the "Auto Trigger" reference image
    QProgressBar* ATProgressBar = nullptr;
    QToolButton* AESPeed = nullptr;
    QLabel* AETargetLabel = nullptr;
    QToolButton* RetBut = nullptr;

private:
    void BuildPage();
    void MousePress(QPointF image, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void MouseMove(QPointF image, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void MouseRelease(QPointF image, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void PaintOverlay(class QPainter& painter);
    void ImageChanged();

    void CalibrateClick(bool on);
    void CalibrationClick(TBaseCamera& item, QPointF image);
    void ShowCalibration(const TBaseCamera& item);
    void MeasureClick(bool on);
    void GridOnClick(bool on);
    void GridOriginClick(bool on);
    void GridTypeClick(int type);
    void FrequencyEntered();
    void RotationChanged(double value);
    void CrossHairClick(bool on);
    void PickColour(QPushButton* panel, QColor& colour);
    void WhiteBalancePick(TBaseCamera& item, QPointF image);
    void AreaDone(TBaseCamera& item, bool trigger, QRectF area);
    void AdvanceFrame();
    void UpdateCursor();
    void Redraw();
    void Tell(bool error, const QString& text);
    bool AnyMode() const;

    TImageView& view_;
    std::function<TBaseCamera*()> currentItem_;
    QPointer<TRetForm> retForm_; // owned by the window parent when there is one
    QPointer<QWidget> page_;
    QPointer<TCalform> calForm_;
    std::vector<TImageClickSink*> sinks_;

    // Mouse modes.
    bool calibrating_ = false;
    bool measuring_ = false;
    bool gridOrigin_ = false;
    bool whiteBalance_ = false;
    bool triggerArea_ = false;
    bool aeArea_ = false;

    bool lineShown_ = false;
    QPointF measureStart_, measureEnd_;
    bool banding_ = false;
    QPointF bandStart_, bandEnd_;
    int32_t listedFrame_ = 0;
    const TBaseCamera* listedItem_ = nullptr;

    QColor MTcrossColour = Qt::yellow;
    QColor GRColour = Qt::yellow;
    QColor CRColour = Qt::yellow;
};

#pragma once
// The manual tracking window "Reticule": the operator clicks up to ten points per frame on the
// main image; the window lists the points of the frame shown, keeps them in the item's reticle
// records (calibration::ItemAnalysis) and reads and writes reticle files.
//
// It does not see the main window: TImageTools hands it the current item, the image clicks and
// the cursor position, and answers its requests (frame advance, zoom) through the std::function
// members. Messages and file dialogs are opened without waiting.
//
// Threading: GUI thread only.

#include <QColor>
#include <QDialog>
#include <QPointF>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class TBaseCamera;
namespace calibration {
struct RetFrame;
}

class TRetForm : public QDialog {
    Q_OBJECT
public:
    explicit TRetForm(QWidget* parent = nullptr);

    // The item whose records the window shows (null: none); refreshes the list.
    void SetItem(TBaseCamera* item);
    TBaseCamera* Item() const { return item_; }
    // Fills the list with the current frame's points (the item's CurrentFrame).
    void Refresh();
    // A click on the main image at display-image point `image`; `colour` is the shown pixel there.
    void ImageClick(QPointF image, QRgb colour);
    // The cursor's image position for the "X " and "Y" boxes.
    void ShowPosition(QPointF image);

    int SelectedRow() const;
    void SelectRow(int row);
    QColor PointColour() const { return pointColour_; }
    QColor CurrentColour() const { return currentColour_; }
    // The record of the frame shown, or null.
    const calibration::RetFrame* CurrentRecord() const;

    // Writes / reads the item's reticle file; the messages go to the operator. Used by the file
    // commands after their dialogs.
    bool SaveTo(const QString& path);
    void LoadFrom(const QString& path);

    // Requests to the main window: one frame forward; the zoom buttons.
    std::function<void()> AdvanceFrame;
    std::function<void()> ZoomIn;
    std::function<void()> ZoomOut;
    std::function<void()> ResetZoom;

    QToolButton* OpenBut = nullptr;
    QToolButton* SaveBut = nullptr;
    QToolButton* SaveAsBut = nullptr;
    QToolButton* ZoomInBut = nullptr;
    QToolButton* ZoomOutBut = nullptr;
    QToolButton* ResetZoomBut = nullptr;
    QLineEdit* XEdit = nullptr;
    QLineEdit* YEdit = nullptr;
    QPushButton* DeleteBut = nullptr;
    QPushButton* DeleteAllBut = nullptr;
    QPushButton* ClearAllBut = nullptr;
    QTreeWidget* PointList = nullptr;
    QSpinBox* AdvanceSpin = nullptr;
    QPushButton* PointColourBox = nullptr;
    QPushButton* CurrentColourBox = nullptr;
    QPushButton* HideBut = nullptr;

signals:
    // The records or the selection changed: the markers are to be drawn again.
    void MarkersChanged();
    // Shown or hidden.
    void VisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SaveClick();
    void SaveAsClick();
    void OpenClick();
    void AskSavePath();
    void DeleteClick();
    void DeleteAllClick();
    void ClearAllClick();
    void PickColour(QPushButton* box, QColor& colour);
    void Tell(bool error, const QString& text);
    static void PaintBox(QPushButton* box, const QColor& colour);

    TBaseCamera* item_ = nullptr;
    QColor pointColour_ = Qt::red;
    QColor currentColour_ = Qt::green;
};

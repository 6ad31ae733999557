#pragma once
// A small graphic control that draws one shape in its bounds: the tracking point markers on the
// main image. A press on it arms a drag; moving 3 pixels or more drags it (drag start, moves,
// drag end notifications); a press and release that moved less is a click.
//
// Threading: GUI thread only.

#include <QBrush>
#include <QPen>
#include <QWidget>

enum TQRZShapeType {
    stRectangle,
    stSquare,
    stRoundRect,
    stRoundSquare,
    stEllipse,
    stCircle,
    stCross,
    stMPconfirm,
    stMPUnconfirm,
    stMPLost,
    stMPVanish,
    stDefault,
};

class TQRZShape : public QWidget {
    Q_OBJECT
public:
    explicit TQRZShape(QWidget* parent = nullptr);

    TQRZShapeType Shape() const { return shape_; }
    void SetShape(TQRZShapeType shape);
    void SetPen(const QPen& pen);
    const QPen& Pen() const { return pen_; }
    void SetBrush(const QBrush& brush);
    // Allows dragging with the mouse (the ghost and reticle markers stay put).
    void SetDraggable(bool on) { draggable_ = on; }

signals:
    void Clicked();
    void DragStarted();
    void DragMoved();
    void DragEnded(bool backWhereItStarted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TQRZShapeType shape_ = stDefault;
    QPen pen_;
    QBrush brush_ = Qt::NoBrush;
    bool draggable_ = true;
    bool armed_ = false, dragging_ = false;
    QPoint pressGlobal_, startPos_;
};

/*
 * Draws one outline shape inside the widget's bounds and turns left-button mouse input into click
 * or drag notifications. Painting insets the bounds by the pen width and, for the square, round
 * square and circle shapes, centres the largest square that fits. A left press records the global
 * press point and the widget's position; moves past the threshold start a drag that keeps the
 * widget at that position plus the cursor's travel. The release then reports either the drag's
 * end, saying whether it came back to its start, or a click.
 */
#include "virklink/analysis/tracking/ui/TQRZShape.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {
// Measured as the larger of the x and y travel: a travel of (2, 2) stays a click, (0, 3) starts a
// drag.
constexpr int kDragThreshold = 3;
}

TQRZShape::TQRZShape(QWidget* parent) : QWidget(parent) {
    // The translucent attributes let the image under the marker show around its lines.
    resize(65, 65);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TQRZShape::SetShape(TQRZShapeType shape) {
    // Repaints only when the shape really changes.
    if (shape_ != shape) {
        shape_ = shape;
        update();
    }
}

void TQRZShape::SetPen(const QPen& pen) {
    pen_ = pen;
    update();
}

void TQRZShape::SetBrush(const QBrush& brush) {
    brush_ = brush;
    update();
}

void TQRZShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(pen_);
    painter.setBrush(brush_);
    // The stroke is centred on the outline, so the rect is pulled in to keep it inside the widget;
    // width 3 gives 1 at the top left and 2 at the bottom right, and width 0 counts as 1.
    const int pw = std::max(1, pen_.width());
    QRect r = rect().adjusted(pw / 2, pw / 2, -(pw + 1) / 2, -(pw + 1) / 2);
    if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
        // For an 80 by 60 widget with a 1 pixel pen, r is 79 by 59, so side is 59 and the square
        // starts 10 pixels in from the left.
        const int side = std::min(r.width(), r.height());
        r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    const QPoint c = r.center();
    switch (shape_) {
    case stRectangle:
    case stSquare:
    case stMPLost:
    case stDefault:
        painter.drawRect(r);
        break;
    case stRoundRect:
    case stRoundSquare: {
        const int radius = std::min(r.width(), r.height()) / 4;
        painter.drawRoundedRect(r, radius, radius);
        break;
    }
    case stEllipse:
    case stCircle:
        painter.drawEllipse(r);
        break;
    case stCross:
        painter.drawLine(r.left(), c.y(), r.right(), c.y());
        painter.drawLine(c.x(), r.top(), c.x(), r.bottom());
        break;
    case stMPconfirm:
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        break;
    case stMPUnconfirm:
        // No fill here, so the cross stays visible inside the square.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.drawLine(r.left(), c.y(), r.right(), c.y());
        painter.drawLine(c.x(), r.top(), c.x(), r.bottom());
        break;
    case stMPVanish:
        painter.drawLine(r.topLeft(), QPoint(c.x(), r.bottom()));
        painter.drawLine(r.topRight(), QPoint(c.x(), r.bottom()));
        break;
    }
}

void TQRZShape::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    armed_ = true;
    dragging_ = false;
    pressGlobal_ = event->globalPosition().toPoint();
    startPos_ = pos();
}

void TQRZShape::mouseMoveEvent(QMouseEvent* event) {
    // Moves over a marker also reach the image under it (position read-outs).
    if (parentWidget() != nullptr) {
        // Only the local position is mapped into the parent's coordinates; the scene and global
        // positions pass through unchanged.
        QMouseEvent moved(QEvent::MouseMove, mapToParent(event->position()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QApplication::sendEvent(parentWidget(), &moved);
    }
    if (!armed_ || !draggable_)
        return;
    // Global coordinates are used because the widget itself moves under the cursor during a drag.
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    if (!dragging_ && std::max(std::abs(delta.x()), std::abs(delta.y())) >= kDragThreshold) {
        dragging_ = true;
        emit DragStarted();
    }
    if (dragging_) {
        // Placing at start plus travel, not step by step, means returning to the press point
        // restores startPos_ exactly.
        move(startPos_ + delta);
        emit DragMoved();
    }
}

void TQRZShape::mouseReleaseEvent(QMouseEvent* event) {
    // A release without an earlier left press on this widget is ignored.
    if (event->button() != Qt::LeftButton || !armed_)
        return;
    armed_ = false;
    if (dragging_) {
        dragging_ = false;
        emit DragEnded(pos() == startPos_);
    } else {
        // Also reached when dragging is off, since dragging_ then never becomes true.
        emit Clicked();
    }
}

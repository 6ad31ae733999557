/*
 * Shows a QImage either fitted into the widget with its aspect kept, or at a fixed scale_ drawn
 * from the top-left and scrolled by scroll_, and reports mouse events as image points. ShowImage
 * stores the image and marks screen_ stale; the next paint converts it once through
 * display::toScreenImage, fills only the margins, draws the image and the optional cross-hair,
 * then emits PaintOverlay. NoteZoom emits ZoomChanged only when Zoom() differs from the value last
 * reported. Middle-button drags at a fixed scale pan by passing new positions to ScrollTo, which
 * clamps them.
 */
#include "virklink/widgets/TImageView.h"

#include "virklink/display/ScreenImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

TImageView::TImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageView"));
    // The image covers most of the view: paintEvent fills only the margins around it instead
    // of clearing the whole view before every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The position read-out follows the mouse without a button held.
    setMouseTracking(true);
}

void TImageView::ShowImage(const QImage& image) {
    // Compared before the assignment, which would make the sizes equal.
    const bool resized = image.size() != image_.size();
    image_ = image;
    screenStale_ = true;
    // Each new image clears the cross-hair, so ShowCrossHair must be called again after ShowImage.
    crossHairOn_ = false;
    ++imagesShown_;
    update();
    emit ImageChanged();
    // An image of the same size leaves the fitted zoom unchanged, so the check is skipped.
    if (resized)
        NoteZoom();
}

void TImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    NoteZoom();
}

void TImageView::NoteZoom() {
    const double zoom = Zoom();
    // lastZoom_ starts at 0, so the first nonzero zoom is always reported.
    if (zoom == lastZoom_)
        return;
    lastZoom_ = zoom;
    emit ZoomChanged(zoom);
}

void TImageView::ShowCrossHair(const QColor& colour) {
    crossHair_ = colour;
    crossHairOn_ = true;
    update();
}

QRect TImageView::ImageRect() const {
    if (image_.isNull())
        return {};
    // At a fixed scale, the scroll is converted to screen pixels: scale 2 with scroll (100, 50)
    // puts the image's corner at (-200, -100).
    if (scale_ > 0.0) {
        const QSize scaled(static_cast<int>(std::lround(image_.width() * scale_)),
                           static_cast<int>(std::lround(image_.height() * scale_)));
        const QPoint shift(static_cast<int>(std::lround(scroll_.x() * scale_)),
                           static_cast<int>(std::lround(scroll_.y() * scale_)));
        return QRect(-shift, scaled);
    }
    // Fitting: a 640x480 image in an 800x400 widget becomes about 533x400, centred with margins of
    // about 133 pixels left and right.
    const QSize scaled = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

double TImageView::Zoom() const {
    if (scale_ > 0.0)
        return scale_;
    // Guards the division below.
    if (image_.isNull() || image_.width() == 0)
        return 1.0;
    return static_cast<double>(ImageRect().width()) / image_.width();
}

QPointF TImageView::ScreenToImage(QPointF screen) const {
    return (screen - ImageOrigin()) / Zoom() + Scroll();
}

QPointF TImageView::ImageToScreen(QPointF image) const {
    return (image - Scroll()) * Zoom() + ImageOrigin();
}

void TImageView::mousePressEvent(QMouseEvent* event) {
    // Panning only exists at a fixed scale; the press is reported in any case.
    if (scale_ > 0.0 && event->button() == Qt::MiddleButton) {
        panning_ = true;
        panFrom_ = event->position().toPoint();
        scrollFrom_ = scroll_;
    }
    emit ImageMousePress(ScreenToImage(event->position()), event->button(), event->modifiers());
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_ && scale_ > 0.0) {
        const QPoint moved = event->position().toPoint() - panFrom_;
        // Screen movement is turned into image pixels and moves the scroll the opposite way:
        // dragging 40 pixels right at scale 2 scrolls 20 image pixels left.
        ScrollTo(scrollFrom_ - QPoint(static_cast<int>(std::lround(moved.x() / scale_)),
                                      static_cast<int>(std::lround(moved.y() / scale_))));
    }
    emit ImageMouseMove(ScreenToImage(event->position()), event->buttons(), event->modifiers());
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton)
        panning_ = false;
    emit ImageMouseRelease(ScreenToImage(event->position()), event->button(), event->modifiers());
}

void TImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect target = ImageRect();
    const QBrush background = palette().brush(backgroundRole());
    // With WA_OpaquePaintEvent set, Qt does not clear the widget, so the margins must be filled
    // here.
    for (const QRect& margin : QRegion(rect()).subtracted(QRegion(target))) {
        painter.fillRect(margin, background);
    }
    if (image_.isNull())
        return;
    if (screenStale_) {
        // The conversion is deferred to painting, so several images shown between paints are
        // converted only once.
        display::toScreenImage(image_, screen_);
        screenStale_ = false;
    }
    painter.drawImage(target, screen_);
    if (crossHairOn_) {
        // 21 pixels across, one pixel wide, centred on the image as shown.
        const QPoint c = target.center();
        painter.setPen(QPen(crossHair_, 1));
        painter.drawLine(c.x() - 10, c.y(), c.x() + 10, c.y());
        painter.drawLine(c.x(), c.y() - 10, c.x(), c.y() + 10);
    }
    emit PaintOverlay(painter);
}

void TImageView::SetScale(double scale) {
    scale_ = std::max(0.0, scale);
    // The scroll limit depends on the scale, so the scroll position is clamped again.
    ScrollTo(scroll_);
    NoteZoom();
}

void TImageView::ScrollTo(const QPoint& topLeft) {
    QPoint clamped;
    if (scale_ > 0.0 && !image_.isNull()) {
        // No further than the image's far edge reaching the control's far edge.
        const int maxX = std::max(0, image_.width() - static_cast<int>(std::floor(width() / scale_)));
        const int maxY = std::max(0, image_.height() - static_cast<int>(std::floor(height() / scale_)));
        clamped = QPoint(std::clamp(topLeft.x(), 0, maxX), std::clamp(topLeft.y(), 0, maxY));
    }
    // Reset to (0, 0) while fitting or when there is no image.
    scroll_ = clamped;
    update();
}

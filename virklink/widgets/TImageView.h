#pragma once
// A plain image control: shows a camera's display image scaled to fit (keeping its aspect),
// with an optional cross-hair drawn at the image centre in the zoomed coordinates. The review
// controls may set a fixed scale instead (zoom): the image is then drawn from the top-left corner
// at that scale, scrolled by ScrollTo or by dragging with the middle mouse button.
//
// It is also the measuring surface of the tools on the main image: mouse presses, moves and
// releases are reported as display-image points (ScreenToImage), and every paint ends with
// PaintOverlay so the tools draw their overlays (grid, markers, lines) over the frame.
//
// Threading: GUI thread only.

#include "virklink/camera/TImageTarget.h"

#include <QWidget>

class TImageView : public QWidget, public TImageTarget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    void ShowImage(const QImage& image) override;
    void ShowCrossHair(const QColor& colour) override;
    bool IsShown() const override { return isVisible(); }

    const QImage& Image() const { return image_; }
    int ImagesShown() const { return imagesShown_; }
    // Where the image lies in the widget.
    QRect ImageRect() const;

    // Mapping between the control and the shown image: an image point p is drawn at
    // ImageOrigin() + (p - Scroll()) * Zoom().
    double Zoom() const;
    QPointF Scroll() const { return scale_ > 0.0 ? QPointF(scroll_) : QPointF(); }
    QPointF ImageOrigin() const { return scale_ > 0.0 ? QPointF() : QPointF(ImageRect().topLeft()); }

    // The zoom: 0 fits the image into the control (the start); above 0 a fixed scale (1.0 = one
    // image pixel per screen pixel). A new scale keeps the scroll position, clamped.
    double Scale() const { return scale_; }
    void SetScale(double scale);
    // The image pixel at the control's top-left corner while a fixed scale is set.
    QPoint ScrollPosition() const { return scroll_; }
    void ScrollTo(const QPoint& topLeft);
    QPointF ScreenToImage(QPointF screen) const;
    QPointF ImageToScreen(QPointF image) const;

signals:
    // Mouse events over the control, as image points (they may lie outside the image).
    void ImageMousePress(QPointF image, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ImageMouseMove(QPointF image, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void ImageMouseRelease(QPointF image, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // A new image was put into the control (ShowImage).
    void ImageChanged();
    // The effective zoom (Zoom()) changed: a new scale, or, while fitting, a new control or
    // image size.
    void ZoomChanged(double zoom);
    // Emitted at the end of every paint with the control's painter (direct connections only).
    void PaintOverlay(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void NoteZoom();

    QImage image_;
    // image_ as painted; converted again on the first paint after a new image.
    QImage screen_;
    bool screenStale_ = false;
    QColor crossHair_;
    bool crossHairOn_ = false;
    int imagesShown_ = 0;
    double scale_ = 0.0;
    double lastZoom_ = 0.0; // as last reported by ZoomChanged
    QPoint scroll_;
    bool panning_ = false;
    QPoint panFrom_;
    QPoint scrollFrom_;
};

#pragma once
// A plain image control: shows a camera's display image scaled to fit (keeping its aspect),
// with an optional cross-hair drawn at the image centre in the zoomed coordinates.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    // image_ as painted; converted again on the first paint after a new image.
    QImage screen_;
    bool screenStale_ = false;
    QColor crossHair_;
    bool crossHairOn_ = false;
    int imagesShown_ = 0;
};

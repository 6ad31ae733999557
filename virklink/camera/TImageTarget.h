#pragma once
// Where the live-video thread puts a camera's display image: the main window's image control,
// the full-screen view or a camera's own viewer window. GUI thread only.

#include <QColor>
#include <QImage>

class TImageTarget {
public:
    virtual ~TImageTarget() = default;
    virtual void ShowImage(const QImage& image) = 0;
    // Draws a 21-pixel cross at the image centre in the target's zoomed coordinates until
    // the next image arrives.
    virtual void ShowCrossHair(const QColor& colour) = 0;
    virtual bool IsShown() const = 0;
};

#pragma once
// Small synthetic frames for the locator and run cases, and a frame source over a list of them.

#include "virklink/analysis/tracking/TTrackingSession.h"

#include <QImage>

class QGuiApplication;

#include <functional>
#include <vector>

QGuiApplication* TrackingTestApp();

// A grey image whose pixel (i, j) has the value f(i + 0.5, j + 0.5) (rounded, clamped 0..255),
// averaged over 4 x 4 sub-samples so edges are anti-aliased.
QImage GreyImage(int width, int height, const std::function<double(double, double)>& f);
// A Gaussian blob of peak `peak` over `background`, centred at (cx, cy), sigma `sigma`.
QImage BlobImage(int width, int height, double cx, double cy, double sigma = 2.5, double peak = 200,
                 double background = 20);
// Four alternating quadrants (light 200 / dark 30) around (cx, cy), turned by `degrees`.
QImage QuadrantImage(int width, int height, double cx, double cy, double degrees);

class FrameList : public tracking::TFrameSource {
public:
    // Frame f of the list is frames[f - first].
    FrameList(std::vector<QImage> frames, int first = 0);
    int ShownFrame() const override { return shown_; }
    bool ShowFrame(int frame, QString& error) override;
    const tracking::LumaImage& Image() const override { return image_; }
    std::vector<int> shownLog; // every frame shown, in order

private:
    std::vector<QImage> frames_;
    int first_;
    int shown_ = -1;
    tracking::LumaImage image_;
};

#pragma once
// Frames of a camera item for a tracking run: GetFrame builds the display image the points read.

#include "virklink/analysis/tracking/TTrackingSession.h"

class TBaseCamera;

namespace tracking {

class TCameraFrameSource : public TFrameSource {
public:
    explicit TCameraFrameSource(TBaseCamera& camera) : camera_(camera) {}
    int ShownFrame() const override { return shown_; }
    bool ShowFrame(int frame, QString& error) override;
    const LumaImage& Image() const override { return image_; }

private:
    TBaseCamera& camera_;
    int shown_ = -1;
    LumaImage image_;
};

} // namespace tracking

#pragma once
// Sub-pixel alignment of a template patch to a frame by a small rigid motion (shift and turn)
// with a linear brightness change, for the correlation points. A translation-only correlation
// peak on a turning feature settles on the middle of what the template and the frame share, not
// on the tracked point; fitting the turn as well keeps the point itself.

#include "virklink/analysis/tracking/LumaImage.h"

namespace tracking {

// A template's pixels (row-major, width x height) and where the tracked point lies on it, in
// patch coordinates: pixel (c, r) covers [c, c + 1) x [r, r + 1).
struct TemplatePatch {
    const double* pixels = nullptr;
    int width = 0, height = 0;
    double pointX = 0.0, pointY = 0.0;
};

// Where the patch's point lies in the frame (tracking coordinates, pixel (i, j) covers
// [i, i + 1) x [j, j + 1)) and how far the patch is turned there, radians from the x axis towards
// the y axis (clockwise on screen, as rows grow downwards).
struct RigidPose {
    double x = 0.0, y = 0.0;
    double angle = 0.0;
};

struct RigidFit {
    RigidPose pose;
    double correlation = 0.0; // normalised cross-correlation of the patch and the frame at pose
    bool converged = false;
};

// Gauss-Newton from `start`; the fit is trusted only when it converged and its correlation is
// good. A uniform patch cannot be aligned and never converges.
RigidFit AlignRigid(const LumaImage& image, const TemplatePatch& patch, const RigidPose& start);

} // namespace tracking

#include "virklink/camera/virk/SegmentLayout.h"

#include "virklink/camera/CameraRecords.h"

namespace {
constexpr int32_t kReservedFrames = 20;
} // namespace

int32_t FramesPerSegment(int32_t framesAtFullAoi, double memoryShare, int32_t segments) {
    if (segments < kMinLayoutSegments || segments > kMaxLayoutSegments)
        return 0;
    // A failed SetAoi answers with a negative status, not a frame count.
    if (framesAtFullAoi <= kReservedFrames)
        return 0;
    const double usable = double(framesAtFullAoi - kReservedFrames) * memoryShare;
    int32_t perSegment = RoundHalfEven(usable) / segments;
    if (perSegment % 2 == 0)
        perSegment -= 1;
    return perSegment < 0 ? 0 : perSegment;
}

#pragma once
// Test data: switching the image FPGA of every segment between the camera's pixels and a test
// pattern. The pattern travels in the digital shift word; the shift a segment had before is kept
// and comes back when test data is switched off.

#include <cstdint>

#include "brisa/vmmgr/SegmentFile.h"

namespace brisa {

// Applies the host's GenerateTestData request (on or off, pattern) to the segment table. False
// when the request is ignored (patterns 2 to 5 switch nothing on); otherwise the caller applies
// the view segment's settings again.
bool switchTestData(SegmentTable& slots, int32_t enable, int32_t pattern);

} // namespace brisa

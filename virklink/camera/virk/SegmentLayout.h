#pragma once
// How many frames each of n equal recording segments gets when a VIRK camera's memory is laid
// out again: what the whole memory holds at the full-sensor AOI, less the 20 frames the camera
// keeps for itself, scaled by the share of the memory in use, divided by n, and made odd (the
// camera's ring of frames wants an odd length).
//
// Threading: plain functions; any thread.

#include <cstdint>

// Segment counts the camera can hold (segment 0, the whole memory, not counted).
inline constexpr int32_t kMinLayoutSegments = 1;
inline constexpr int32_t kMaxLayoutSegments = 32;

// Frames per segment for `segments` segments; 0 or less when the memory cannot hold that many
// (the caller then creates none), and 0 for a segment count outside 1..32.
int32_t FramesPerSegment(int32_t framesAtFullAoi, double memoryShare, int32_t segments);

#pragma once
// The information block every AVI the application exports carries as its "qrvc" chunk: where the exported
// range sits relative to the trigger, the frame rate and shutter, and the camera model. File readers take the
// start frame (offset 776) and frame rate (offset 780) from it.

#include <cstdint>
#include <string>
#include <vector>

namespace filecam {

inline constexpr std::size_t kAviInfoBlockSize = 8378;
inline constexpr char kAviInfoChunkId[] = "qrvc";

struct AviInfoFields {
    int32_t firstFrame = 0; // first and last frame of the recording, relative to the trigger
    int32_t lastFrame = 0;
    int32_t saveStart = 0; // the exported range
    int32_t saveEnd = 0;
    int32_t fps = 0;
    double shutterUs = 0;
    std::string modelName;
};

// Offsets inside the block (little-endian values; texts are one length byte and the characters).
namespace aviinfo {
inline constexpr std::size_t kStartFrame = 776; // -saveStart
inline constexpr std::size_t kFrameRate = 780;
inline constexpr std::size_t kShutterSeconds = 1304; // 32-bit float
inline constexpr std::size_t kMakerText = 1326;
inline constexpr std::size_t kModelName = 1582;
inline constexpr std::size_t kFirstFrame = 8106;
inline constexpr std::size_t kLastFrame = 8110;
inline constexpr std::size_t kSaveStart = 8114;
inline constexpr std::size_t kSaveEnd = 8118;
inline constexpr char kMakerName[] = "ORV Kestryl SC";
} // namespace aviinfo

// The 8378 bytes; every byte not named above is 0. A model name longer than 255 characters is cut.
std::vector<uint8_t> BuildAviInfoBlock(const AviInfoFields& fields);

} // namespace filecam

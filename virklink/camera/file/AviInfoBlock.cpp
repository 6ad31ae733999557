/*
 * Serialises AviInfoFields into a zero-filled block of kAviInfoBlockSize bytes at the offsets
 * named in aviinfo. Integers are written little-endian one byte at a time, and texts as a length
 * byte followed by their characters.
 */
#include "virklink/camera/file/AviInfoBlock.h"

#include <algorithm>
#include <cstring>

namespace filecam {
namespace {

void PutInt32(std::vector<uint8_t>& block, std::size_t offset, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The float's bit pattern is copied unchanged and then stored like an integer, giving
// little-endian IEEE bytes.
void PutFloat(std::vector<uint8_t>& block, std::size_t offset, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutInt32(block, offset, static_cast<int32_t>(bits));
}

void PutText(std::vector<uint8_t>& block, std::size_t offset, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    block[offset] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, block.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

} // namespace

std::vector<uint8_t> BuildAviInfoBlock(const AviInfoFields& fields) {
    using namespace aviinfo;
    std::vector<uint8_t> block(kAviInfoBlockSize, 0);
    // The start frame is stored negated: a saveStart of -120 is written as 120. The shutter is
    // stored in seconds, so 500 µs becomes 0.0005.
    PutInt32(block, kStartFrame, -fields.saveStart);
    PutInt32(block, kFrameRate, fields.fps);
    PutFloat(block, kShutterSeconds, static_cast<float>(fields.shutterUs / 1000000.0));
    PutText(block, kMakerText, kMakerName);
    PutText(block, kModelName, fields.modelName);
    PutInt32(block, kFirstFrame, fields.firstFrame);
    PutInt32(block, kLastFrame, fields.lastFrame);
    PutInt32(block, kSaveStart, fields.saveStart);
    PutInt32(block, kSaveEnd, fields.saveEnd);
    return block;
}

} // namespace filecam

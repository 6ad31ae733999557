/*
 * Copies a processor stream's payload into a wire buffer and zero-fills it up to the next 512-byte
 * packet boundary.
 */
#include "common/link/DataStream.h"

#include <algorithm>

namespace kestryl::link {

bool frameProcessorStream(std::span<const std::uint8_t> data, std::span<std::uint8_t> wire) {
    const std::size_t wireSize = dataStreamWireSize(data.size());
    if (wire.size() < wireSize) {
        return false;
    }
    std::copy(data.begin(), data.end(), wire.begin());
    // Only the padding is zeroed; a 100-byte payload clears bytes 100..511.
    std::fill(wire.begin() + static_cast<std::ptrdiff_t>(data.size()),
              wire.begin() + static_cast<std::ptrdiff_t>(wireSize), std::uint8_t{0});
    return true;
}

} // namespace kestryl::link

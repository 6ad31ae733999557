#pragma once
// Assembles an image of a known size from the firmware blocks the host sends on
// the command pipe after UpdateFirmware. Every block's checksum, index, kind
// and byte count is checked: a corrupt or missing block makes the image
// unusable (the rest of the blocks is still read, so that none of them is
// taken for a command), instead of letting a shifted image be installed.
//
// Threading: main thread (it reads the USB FIFO).

#include <cstdint>
#include <string>
#include <vector>

namespace brisa {
class UsbFifo;
class DebugOutput;
} // namespace brisa

namespace brisa::firmware {

struct ReceivedImage {
    bool complete = false; // every block arrived intact and in order
    std::vector<uint8_t> bytes;
};

class ImageReceiver {
public:
    // Longest wait for the next block before the host is taken to be gone.
    static constexpr uint32_t kBlockTimeoutMs = 10000;

    ImageReceiver(UsbFifo& fifo, DebugOutput& debug) : fifo_(fifo), debug_(debug) {}
    ReceivedImage receive(size_t size);

private:
    UsbFifo& fifo_;
    DebugOutput& debug_;
};

} // namespace brisa::firmware

#pragma once
// The update status word returned by GetFpgaStatus: 0 until an FPGA image was
// written, target + 0x10 while the writer thread runs (busy), target + 0x20
// after success, target + 0x40 after a failure.
//
// Threading: written by the FPGA writer thread, read by the main thread.

#include <atomic>
#include <cstdint>

namespace brisa {

class FirmwareUpdateStatus {
public:
    static constexpr int32_t kBusy = 0x10;
    static constexpr int32_t kDone = 0x20;
    static constexpr int32_t kFailed = 0x40;

    int32_t word() const { return word_.load(); }
    void setWord(int32_t word) { word_.store(word); }
    bool busy() const { return (word_.load() & kBusy) != 0; }

private:
    std::atomic<int32_t> word_{0};
};

} // namespace brisa

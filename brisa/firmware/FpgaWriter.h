#pragma once
// Writes an FPGA image into the configuration flash of its FPGA on a thread of
// its own: signature check, MD5 line, test of the top sector, chip erase, page
// programming and a byte-by-byte verify, with the progress pattern on the ARM
// and REC lamps, the closing beeps and the update status word.
//
// Threading: start() and the destructor run on the main thread; the thread
// owns the image, the FPGA's flash port and the ARM/REC lamps until it sets
// the final status word. Only one write runs at a time (start() is refused
// while the status word says busy).

#include <cstdint>
#include <thread>
#include <vector>

#include "brisa/board/ICameraBoard.h"

namespace brisa {
class DebugOutput;
class FrontPanel;
class FirmwareUpdateStatus;
} // namespace brisa

namespace brisa::firmware {

class FpgaWriter {
public:
    FpgaWriter(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel, FirmwareUpdateStatus& status);
    ~FpgaWriter();
    FpgaWriter(const FpgaWriter&) = delete;
    FpgaWriter& operator=(const FpgaWriter&) = delete;

    // Sets the status word to target + 0x10 and starts the thread (target 1
    // to 3). False when a write is still running.
    bool start(int target, std::vector<uint8_t> image);

    // Ends the update as failed without writing: log, beep, status word.
    void reportFailure(int target);

    static constexpr uint32_t kTestSectorAddress = 0x0F0000;
    static constexpr uint32_t kTestPageAddress = 0x0FFF00;

private:
    void run(int target, std::vector<uint8_t> image);
    bool write(Fpga fpga, const std::vector<uint8_t>& image);
    bool verify(class SerialFlash& flash, uint32_t address, const uint8_t* expected, size_t length);
    void showProgress();
    void showResult(bool ok);
    void finish(int target, bool ok);

    ICameraBoard& board_;
    DebugOutput& debug_;
    FrontPanel& panel_;
    FirmwareUpdateStatus& status_;
    std::thread thread_;
    uint32_t progressStartMs_ = 0;
};

} // namespace brisa::firmware

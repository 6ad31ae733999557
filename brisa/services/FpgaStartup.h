#pragma once
// FPGA start sequence and self-test at power-on.
//
// Threading: main thread only (start-up).

#include <cstdint>

#include "brisa/HardwareOptions.h"

namespace brisa {

class ICameraBoard;
class DebugOutput;
class FrontPanel;

class FpgaStartup {
public:
    static constexpr uint32_t kWaitLimitMs = 10000;

    FpgaStartup(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel)
        : board_(board), debug_(debug), panel_(panel) {}

    void runStartSequence();
    HardwareOptions readHardwareOptions();
    // true when every register read back as written.
    bool runSelfTest(const HardwareOptions& options);

private:
    void waitForInput(int line);
    bool testRegister(int fpga, uint32_t offset, uint16_t pattern, const char* failureText);

    ICameraBoard& board_;
    DebugOutput& debug_;
    FrontPanel& panel_;
};

} // namespace brisa

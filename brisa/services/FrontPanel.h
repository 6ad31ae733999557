#pragma once
// Front-panel lamps, light patterns, warning lamp and beeper.
//
// Threading: safe from the main thread and the FPGA writer thread (each call
// drives GPIO lines only).

#include <cstdint>

namespace brisa {

class ICameraBoard;

class FrontPanel {
public:
    explicit FrontPanel(ICameraBoard& board) : board_(board) {}

    void setLamp(int line, bool on);
    // Start-up light patterns 1..10; any other value is the idle pattern.
    void lightPattern(int pattern);
    void idlePattern() { lightPattern(0); }
    void setWarningLamp(bool on);
    // Beep patterns: 0 self-test passed, 1 failure, 2 FPGA upgrade complete.
    void beep(int pattern);

private:
    void tone(uint32_t periodUs, uint32_t durationMs);

    ICameraBoard& board_;
};

} // namespace brisa

#pragma once
// Debug output on COM1: printf-style messages of at most 256 characters. Most
// messages are always written; leveled ones only when their level is not above
// the message level.
//
// Threading: safe from any thread (the FPGA writer thread logs too).

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

namespace brisa {

class ICameraBoard;

class DebugOutput {
public:
    static constexpr size_t kMaxMessage = 256;

    explicit DebugOutput(ICameraBoard& board) : board_(board) {}

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void printLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    int messageLevel() const { return messageLevel_.load(); }
    void setMessageLevel(uint8_t level) { messageLevel_.store(level); }

private:
    void write(const char* format, va_list args);

    ICameraBoard& board_;
    std::mutex mutex_;
    std::atomic<int> messageLevel_{0};
};

} // namespace brisa

/*
 * Formats printf-style messages in a stack buffer and writes them to the board's serial port under
 * a mutex. print always writes, while printLevel writes only when its level is not above the
 * current message level.
 */
#include "brisa/services/DebugOutput.h"

#include <cstdio>
#include <string>

#include "brisa/board/ICameraBoard.h"

namespace brisa {

void DebugOutput::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void DebugOutput::printLevel(int level, const char* format, ...) {
    if (level > messageLevel_.load()) {
        return;
    }
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void DebugOutput::write(const char* format, va_list args) {
    char text[kMaxMessage + 1];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) {
        return;
    }
    // vsnprintf returns the untruncated length, so a 300-character message is cut to 256
    // characters.
    const size_t used = std::min(static_cast<size_t>(length), kMaxMessage);
    std::lock_guard lock(mutex_);
    board_.serialWrite(std::string(text, used));
}

} // namespace brisa

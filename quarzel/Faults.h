// Internal fault reporting of the library.
//
// Inside the library an operation aborts by throwing RangeFault or OverflowFault;
// every export runs its body through runGuarded(), which turns the exception into
// a status code and records it as the calling thread's last error. No exception
// ever leaves the library.
#pragma once

#include "quarzel/Quarzel.h"

#include <cstdint>
#include <exception>

namespace quarzel {

class Fault : public std::exception {
public:
    Fault(int32_t status, const char* message) : status_(status), message_(message) {}
    int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override { return message_; }

private:
    int32_t status_;
    const char* message_; // always a string literal
};

// An index or a narrowing store out of range.
class RangeFault : public Fault {
public:
    explicit RangeFault(const char* message) : Fault(QRZL_E_RANGE, message) {}
};

// Integer arithmetic that overflows 32 bits.
class OverflowFault : public Fault {
public:
    explicit OverflowFault(const char* message) : Fault(QRZL_E_OVERFLOW, message) {}
};

// A null pointer or a record whose dimension block does not fit its planes.
class InvalidArgument : public Fault {
public:
    explicit InvalidArgument(const char* message) : Fault(QRZL_E_INVALID, message) {}
};

// A bitmap view asked to change its size.
class FixedSizeFault : public Fault {
public:
    FixedSizeFault() : Fault(QRZL_E_FIXED_SIZE, "a bitmap view cannot be resized") {}
};

// Records the calling thread's last status.
void setLastError(int32_t status, const char* message) noexcept;

// Called inside a catch block: turns the exception being handled into a status
// and records it as the thread's last error.
int32_t reportException() noexcept;

// Runs `body` (returning an int32_t status) and converts any exception into a
// status; the result is also stored as the thread's last error.
template <typename Body> int32_t runGuarded(Body&& body) noexcept {
    try {
        const int32_t status = body();
        setLastError(status, status == QRZL_NOT_APPLIED ? "argument outside its range: nothing changed" : "");
        return status;
    } catch (...) {
        return reportException();
    }
}

} // namespace quarzel

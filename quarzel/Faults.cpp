/*
 * Keeps each thread's last status and message; reportException rethrows the exception being
 * handled and maps a Fault to its own status, std::bad_alloc to no-memory and anything else to
 * invalid.
 */
#include "quarzel/Faults.h"

#include <new>

namespace quarzel {
namespace {

// Per-thread, so parallel callers on different bitmaps never see each other's faults.
thread_local int32_t lastStatus = QRZL_OK;
thread_local const char* lastMessage = "";

} // namespace

void setLastError(int32_t status, const char* message) noexcept {
    lastStatus = status;
    lastMessage = message != nullptr ? message : "";
}

int32_t reportException() noexcept {
    try {
        // A bare rethrow needs an active exception; outside a catch block it ends the program
        // through std::terminate.
        throw;
    } catch (const Fault& fault) {
        setLastError(fault.status(), fault.what());
    } catch (const std::bad_alloc&) {
        setLastError(QRZL_E_NO_MEMORY, "out of memory");
    } catch (...) {
        setLastError(QRZL_E_INVALID, "unexpected internal error");
    }
    return lastStatus;
}

} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_LastError(void) {
    return quarzel::lastStatus;
}

QRZL_API const char* QRZL_LastErrorMessage(void) {
    return quarzel::lastMessage;
}

} // extern "C"

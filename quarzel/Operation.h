// Frame shared by the bitmap exports: null check, fault conversion, last error.
#pragma once

#include "quarzel/Bitmap.h"
#include "quarzel/Faults.h"

namespace quarzel {

// Runs body(Bitmap&) -> int32_t status for a caller's bitmap; never throws.
template <typename Body> int32_t bitmapOperation(QRZL_Bitmap* bitmap, Body&& body) noexcept {
    return runGuarded([&]() -> int32_t {
        if (bitmap == nullptr)
            throw InvalidArgument("null bitmap");
        return body(*bitmap);
    });
}

} // namespace quarzel

#pragma once
// The processor data stream of one command: a handler that answers with
// status 1001 leaves the bytes here, and the main loop writes them to the USB
// FIFO right after the reply. The bytes belong to the handler's owner and must
// stay valid until then.
//
// Threading: main thread only.

#include <cstdint>
#include <span>

namespace brisa {

class ProcessorStream {
public:
    void prepare(std::span<const uint8_t> data) { data_ = data; }
    void clear() { data_ = {}; }
    std::span<const uint8_t> data() const { return data_; }

private:
    std::span<const uint8_t> data_;
};

} // namespace brisa

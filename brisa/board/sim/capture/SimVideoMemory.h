#pragma once
// Video memory of the simulated camera: a sparse file in the camera's state folder, so that
// untouched memory costs no disk space and recordings survive a restart of brisa.
// Threading: not synchronised; the owner (SimCaptureHardware) serialises all calls.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisa::sim {

class SimVideoMemory {
public:
    SimVideoMemory() = default;
    ~SimVideoMemory();
    SimVideoMemory(const SimVideoMemory&) = delete;
    SimVideoMemory& operator=(const SimVideoMemory&) = delete;

    // Opens (creating when missing) the backing file and makes it `bytes` long. A file that is
    // shorter than that (lost or truncated) is extended with zeros; its existing contents stay.
    // Returns 0 or -1 with `error()` describing why.
    int32_t open(const std::string& path, uint64_t bytes);
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    const std::string& error() const { return error_; }

    // Reads n bytes at `address`. Bytes the memory cannot give (no file, a read error, beyond
    // the end of memory) read as zero and make the result -1; else 0. `error()` says why.
    int32_t read(uint64_t address, void* out, size_t n);
    // Writes n bytes at `address`: 0, or -1 (nothing or part written) when the file is missing,
    // refuses the write (a full disk) or the bytes reach beyond the end of memory.
    int32_t write(uint64_t address, const void* data, size_t n);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string error_;
};

} // namespace brisa::sim

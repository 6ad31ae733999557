#pragma once
// The simulated board's serial port COM1 captured in a file, as a serial console capture
// keeps it: every message is appended and flushed at once; a message that would take the file
// beyond its limit first moves the file to "<name>.1" (replacing the one kept before) and
// starts a new one, so the capture never takes more than about twice the limit on disk.
//
// Threading: not synchronised; the owner serialises the calls.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace brisa::sim {

class SerialLogFile {
public:
    static constexpr uint64_t kDefaultLimitBytes = 8ull << 20;

    explicit SerialLogFile(std::filesystem::path path, uint64_t limitBytes = kDefaultLimitBytes);
    ~SerialLogFile();
    SerialLogFile(const SerialLogFile&) = delete;
    SerialLogFile& operator=(const SerialLogFile&) = delete;

    void write(std::string_view text);

    // "<name>.1": the part written before the last change of file.
    std::filesystem::path previousPath() const;

private:
    void open();
    void startNewFile();

    std::filesystem::path path_;
    uint64_t limit_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace brisa::sim

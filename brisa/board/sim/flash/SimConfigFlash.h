#pragma once
// One simulated serial configuration flash (1 MiB) behind an FPGA, as a serial
// flash chip behaves on its SPI lines: write enable, chip and sector erase,
// page program, read and read status. Erase and program run after chip select
// goes inactive and keep the busy bit set for a while; meanwhile every command
// but read status is ignored. A read-status command returns the current status
// in every byte for as long as chip select stays active.
//
// Content lives in the file handed in (created erased, 0xFF). Fault hook: a
// file beside it named "<file>.fault" (e.g. fpga2.flash.fault), read when an
// erase or program starts, holding
//   busy    the chip stays busy forever (status bit 0 never clears)
//   verify  page programs are accepted but store nothing (cells stay erased)
//
// Threading: one caller at a time (SimFlashPorts serialises).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace brisa::sim {

class SimConfigFlash {
public:
    static constexpr uint64_t kPageProgramUs = 300;
    static constexpr uint64_t kSectorEraseUs = 20000;
    static constexpr uint64_t kChipEraseUs = 60000;

    // nowUs: the board's microsecond clock (busy times follow it).
    SimConfigFlash(std::filesystem::path file, std::function<uint64_t()> nowUs);

    void select(bool active);
    // One full-duplex byte: returns what the chip drives while `in` arrives.
    uint8_t exchange(uint8_t in);
    // What the chip will drive during the next byte (bit-banged ports shift it
    // out before the byte's bits arrive).
    uint8_t nextOutput() const;
    // Takes one byte from the host (nextOutput() was its answer).
    void consume(uint8_t in);

    // Stored content, as the FPGA loads it at power-on.
    const std::vector<uint8_t>& content() const { return bytes_; }

private:
    enum class Fault { None, StuckBusy, NoProgram };

    bool busy() const;
    uint8_t status() const;
    void execute();
    void startBusy(uint64_t durationUs);
    Fault readFault() const;
    void persist(size_t offset, size_t length);
    uint32_t commandAddress() const;

    std::filesystem::path file_;
    std::function<uint64_t()> nowUs_;
    std::vector<uint8_t> bytes_;
    bool selected_ = false;
    bool writeEnabled_ = false;
    bool stuckBusy_ = false;
    uint64_t busyUntilUs_ = 0;
    std::vector<uint8_t> command_; // bytes since chip select went active
    uint32_t readAddress_ = 0;
};

} // namespace brisa::sim

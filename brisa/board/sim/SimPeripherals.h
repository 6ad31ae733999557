#pragma once
// Bus devices of the simulated board, each backed by a file in the state
// folder where it must survive a restart:
//   nvram.bin     8 KiB I2C EEPROM (0xA2 write / 0xA3 read, 16-bit addresses)
//   temperature   sensor temperature in degrees Celsius as text (e.g. "58" or
//                 "58.5"), read at every sensor access; missing file: 23 C;
//                 the word "fail" makes the sensor stop answering
//   fpga<N>.flash 1 MiB serial configuration flash of FPGA N (1..3)
//   arm_input     external arm input of the CPU FPGA: "1" active, anything
//                 else (or no file) inactive
// The 1-wire DS2401 answers with the serial number given at start.
//
// Threading: main thread, except the flash (FPGA writer thread while the main
// loop keeps away from it).

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace brisa::sim {

class SimEeprom {
public:
    static constexpr size_t kBytes = 8192;
    static constexpr size_t kPageBytes = 32;

    explicit SimEeprom(std::filesystem::path file);
    // I2C write: two address bytes (high first) and up to one page of data;
    // a write of no bytes is an acknowledge poll.
    int32_t write(std::span<const uint8_t> bytes);
    // I2C read from the address set by the last write.
    int32_t read(std::span<uint8_t> bytes);
    uint32_t pageWrites() const { return pageWrites_; }
    uint32_t byteWrites() const { return byteWrites_; }

private:
    void save();

    std::filesystem::path file_;
    std::vector<uint8_t> bytes_;
    uint32_t address_ = 0;
    uint32_t pageWrites_ = 0;
    uint32_t byteWrites_ = 0;
};

class SimTemperatureSensor {
public:
    explicit SimTemperatureSensor(std::filesystem::path file) : file_(std::move(file)) {}
    // Sets the register pointer; reads continue byte by byte from there.
    int32_t write(std::span<const uint8_t> bytes);
    // Temperature register: two bytes, high first, degrees * 256 (value =
    // raw / 2 in 1/128 degrees), sampled when the pointer is set.
    int32_t read(std::span<uint8_t> bytes);

private:
    std::filesystem::path file_;
    std::array<uint8_t, 2> sample_{};
    size_t position_ = 0;
};

// The external arm input, driven from outside through its file. The file is
// looked at no more often than every kPollUs of board time, so a main loop
// that reads the status register on every pass does not stat() each time.
class SimArmInput {
public:
    static constexpr uint64_t kPollUs = 2000;

    explicit SimArmInput(std::filesystem::path file) : file_(std::move(file)) {}
    // Level of the input at board time nowUs.
    bool active(uint64_t nowUs);

private:
    std::filesystem::path file_;
    bool active_ = false;
    bool polled_ = false;
    uint64_t lastPollUs_ = 0;
};

class SimOneWire {
public:
    explicit SimOneWire(uint64_t serialNumber);
    int32_t reset();
    void writeByte(uint8_t value);
    uint8_t readByte();
    static uint8_t crc8(std::span<const uint8_t> bytes);

private:
    bool present_;
    std::array<uint8_t, 8> rom_{};
    int readIndex_ = 8;
};

} // namespace brisa::sim

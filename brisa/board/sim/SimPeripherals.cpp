#include "brisa/board/sim/SimPeripherals.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace brisa::sim {

namespace {

std::vector<uint8_t> loadFile(const std::filesystem::path& file, size_t size, uint8_t fill) {
    std::vector<uint8_t> bytes(size, fill);
    std::ifstream in(file, std::ios::binary);
    if (in) {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    }
    return bytes;
}

void saveFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    // Write beside and rename, so a crash never leaves a half-written image.
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
}

} // namespace

// --- EEPROM ---------------------------------------------------------------

SimEeprom::SimEeprom(std::filesystem::path file)
    : file_(std::move(file)), bytes_(loadFile(file_, kBytes, 0xFF)) {}

int32_t SimEeprom::write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return 0; // acknowledge poll: the simulated device is never busy
    }
    if (bytes.size() < 2) {
        return -1;
    }
    address_ = ((static_cast<uint32_t>(bytes[0]) << 8) | bytes[1]) % kBytes;
    const auto data = bytes.subspan(2);
    if (data.empty()) {
        return 0; // address set for a following read
    }
    if (data.size() > kPageBytes) {
        return -1;
    }
    // Like the real part, a page write wraps inside its 32-byte page.
    const uint32_t pageStart = address_ - address_ % kPageBytes;
    for (size_t i = 0; i < data.size(); ++i) {
        const uint32_t offset = (address_ - pageStart + static_cast<uint32_t>(i)) % kPageBytes;
        bytes_[pageStart + offset] = data[i];
    }
    if (data.size() == 1) {
        ++byteWrites_;
    } else {
        ++pageWrites_;
    }
    save();
    return 0;
}

int32_t SimEeprom::read(std::span<uint8_t> bytes) {
    for (auto& byte : bytes) {
        byte = bytes_[address_];
        address_ = (address_ + 1) % kBytes;
    }
    return 0;
}

void SimEeprom::save() {
    saveFile(file_, bytes_);
}

// --- temperature sensor ---------------------------------------------------

int32_t SimTemperatureSensor::write(std::span<const uint8_t> bytes) {
    double celsius = 23.0;
    std::ifstream in(file_);
    std::string text;
    if (in && (in >> text)) {
        if (text == "fail") {
            return -1; // the sensor does not acknowledge
        }
        try {
            celsius = std::stod(text);
        } catch (...) {
            celsius = 23.0;
        }
    }
    if (bytes.size() > 1) {
        return -1; // the temperature register is read-only here
    }
    const long raw = std::clamp(std::lround(celsius * 256.0), -32768L, 32767L);
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(raw));
    sample_ = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
    position_ = 0;
    return 0;
}

int32_t SimTemperatureSensor::read(std::span<uint8_t> bytes) {
    for (auto& byte : bytes) {
        byte = sample_[position_ % sample_.size()];
        ++position_;
    }
    return 0;
}

// --- external arm input ---------------------------------------------------

bool SimArmInput::active(uint64_t nowUs) {
    if (polled_ && nowUs - lastPollUs_ < kPollUs) {
        return active_;
    }
    polled_ = true;
    lastPollUs_ = nowUs;
    // Read every time rather than trusting the file's time stamp: two writes within one tick
    // of a coarse file-system clock would look alike.
    std::ifstream in(file_);
    char level = '0';
    active_ = in.get(level) && level == '1';
    return active_;
}

// --- 1-wire serial number -------------------------------------------------

SimOneWire::SimOneWire(uint64_t serialNumber) : present_(serialNumber != 0) {
    rom_[0] = 0x01; // DS2401 family code
    for (int i = 0; i < 6; ++i) {
        rom_[1 + i] = static_cast<uint8_t>(serialNumber >> (8 * i));
    }
    rom_[7] = crc8(std::span<const uint8_t>(rom_.data(), 7));
}

uint8_t SimOneWire::crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) {
                crc ^= 0x8C;
            }
            byte >>= 1;
        }
    }
    return crc;
}

int32_t SimOneWire::reset() {
    readIndex_ = static_cast<int>(rom_.size());
    return present_ ? 1 : 0;
}

void SimOneWire::writeByte(uint8_t value) {
    if (present_ && value == 0x33) {
        readIndex_ = 0;
    }
}

uint8_t SimOneWire::readByte() {
    if (!present_ || readIndex_ >= static_cast<int>(rom_.size())) {
        return 0xFF; // idle bus reads as ones
    }
    return rom_[static_cast<size_t>(readIndex_++)];
}

} // namespace brisa::sim

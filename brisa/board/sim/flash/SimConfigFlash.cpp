/*
 * Emulates a serial flash byte by byte: exchange answers from nextOutput and then hands the
 * incoming byte to consume, which collects the command in command_, and deselecting through select
 * runs the collected command in execute. Reads and status are served while bytes flow; erase and
 * program change bytes_ only at deselect, write the changed range to the file through persist and
 * start a busy period on the injected clock. The fault file is read again at each erase or program
 * start, so it can be added or removed while running.
 */
#include "brisa/board/sim/flash/SimConfigFlash.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "brisa/board/FlashPortRegisters.h"

namespace brisa::sim {

namespace sf = brisa::spiflash;

namespace {

// The buffer starts erased so that a missing or short file leaves the remainder at 0xFF.
std::vector<uint8_t> loadOrCreate(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes(sf::kBytes, 0xFF);
    std::ifstream in(file, std::ios::binary);
    if (in) {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return bytes; // a short or missing file leaves the rest erased
}

} // namespace

SimConfigFlash::SimConfigFlash(std::filesystem::path file, std::function<uint64_t()> nowUs)
    : file_(std::move(file)), nowUs_(std::move(nowUs)), bytes_(loadOrCreate(file_)) {
    // Checked after loading: a missing file is written out whole as the erased image, while an
    // existing one is not rewritten.
    if (!std::filesystem::exists(file_)) {
        persist(0, bytes_.size());
    }
}

bool SimConfigFlash::busy() const {
    return stuckBusy_ || nowUs_() < busyUntilUs_;
}

uint8_t SimConfigFlash::status() const {
    return static_cast<uint8_t>((busy() ? sf::kStatusBusy : 0) |
                                (writeEnabled_ ? sf::kStatusWriteEnabled : 0));
}

void SimConfigFlash::select(bool active) {
    // Only the active-to-inactive edge runs the command; both edges empty the buffer, so each
    // selection starts a new command.
    if (selected_ && !active) {
        execute();
    }
    selected_ = active;
    command_.clear();
}

uint8_t SimConfigFlash::nextOutput() const {
    if (!selected_ || command_.empty()) {
        return 0xFF;
    }
    const uint8_t opcode = command_[0];
    if (opcode == sf::kReadStatus) {
        return status();
    }
    // Data comes only once the opcode and three address bytes are in; a read while busy drives
    // 0xFF, though consume still advances the address.
    if (opcode == sf::kRead && command_.size() >= 4 && !busy()) {
        return bytes_[readAddress_ % sf::kBytes];
    }
    return 0xFF;
}

void SimConfigFlash::consume(uint8_t in) {
    if (!selected_) {
        return;
    }
    const bool reading = !command_.empty() && command_[0] == sf::kRead && command_.size() >= 4;
    if (reading) {
        ++readAddress_; // the byte just answered was read; the rest is not kept
        return;
    }
    if (!command_.empty() && command_[0] == sf::kReadStatus) {
        return;
    }
    // A page program carries at most 4 + 256 bytes worth keeping.
    if (command_.size() < 4 + sf::kPageBytes) {
        command_.push_back(in);
    }
    // For a read at 0x000010 the fourth byte sets readAddress_ to 0x10 and drives 0xFF; the next
    // exchange drives the byte at 0x10 and its consume moves on to 0x11.
    if (command_.size() == 4 && command_[0] == sf::kRead) {
        readAddress_ = commandAddress();
    }
}

uint8_t SimConfigFlash::exchange(uint8_t in) {
    const uint8_t out = nextOutput();
    consume(in);
    return out;
}

uint32_t SimConfigFlash::commandAddress() const {
    if (command_.size() < 4) {
        return 0;
    }
    // The address is big-endian in bytes 1 to 3: 01 02 03 gives 0x010203, then folded into the
    // chip size.
    const uint32_t address = uint32_t{command_[1]} << 16 | uint32_t{command_[2]} << 8 | command_[3];
    return static_cast<uint32_t>(address % sf::kBytes);
}

SimConfigFlash::Fault SimConfigFlash::readFault() const {
    std::ifstream in(file_.string() + ".fault");
    std::string word;
    // Only the first word of the file counts; an empty, missing or unknown file means no fault.
    if (!(in >> word)) {
        return Fault::None;
    }
    if (word == "busy") {
        return Fault::StuckBusy;
    }
    if (word == "verify") {
        return Fault::NoProgram;
    }
    return Fault::None;
}

void SimConfigFlash::startBusy(uint64_t durationUs) {
    busyUntilUs_ = nowUs_() + durationUs;
    if (readFault() == Fault::StuckBusy) {
        // Nothing in this class clears stuckBusy_, so once set the chip stays busy for the life of
        // this object.
        stuckBusy_ = true;
    }
}

void SimConfigFlash::execute() {
    if (command_.empty() || busy()) {
        return; // a busy chip ignores everything but read status
    }
    const uint8_t opcode = command_[0];
    // A write enable followed by extra bytes is ignored.
    if (opcode == sf::kWriteEnable && command_.size() == 1) {
        writeEnabled_ = true;
        return;
    }
    const bool modifies =
        opcode == sf::kChipErase || opcode == sf::kSectorErase || opcode == sf::kPageProgram;
    if (!modifies || !writeEnabled_) {
        return;
    }
    if (opcode == sf::kChipErase && command_.size() == 1) {
        std::fill(bytes_.begin(), bytes_.end(), uint8_t{0xFF});
        persist(0, bytes_.size());
        startBusy(kChipEraseUs);
    } else if (opcode == sf::kSectorErase && command_.size() == 4) {
        // Masking rounds down to the sector start, which holds only if the sector size is a power
        // of two.
        const uint32_t sector = commandAddress() & ~static_cast<uint32_t>(sf::kSectorBytes - 1);
        std::fill_n(bytes_.begin() + sector, sf::kSectorBytes, uint8_t{0xFF});
        persist(sector, sf::kSectorBytes);
        startBusy(kSectorEraseUs);
    } else if (opcode == sf::kPageProgram && command_.size() > 4) {
        if (readFault() != Fault::NoProgram) {
            // Programming only clears bits; the address wraps inside its page.
            const uint32_t start = commandAddress();
            const uint32_t page = start & ~static_cast<uint32_t>(sf::kPageBytes - 1);
            for (size_t i = 4; i < command_.size(); ++i) {
                // Data wraps inside the page: starting 0xF0 into a 256-byte page, 20 bytes fill
                // 0xF0 to 0xFF and then 0x00 to 0x03.
                const uint32_t offset = (start - page + static_cast<uint32_t>(i - 4)) % sf::kPageBytes;
                bytes_[page + offset] &= command_[i];
            }
            persist(page, sf::kPageBytes);
        }
        startBusy(kPageProgramUs);
    } else {
        return; // malformed: ignored, the write enable latch stays
    }
    // The latch clears after every accepted erase or program, also when the verify fault dropped
    // the data, so each one needs its own write enable.
    writeEnabled_ = false;
}

void SimConfigFlash::persist(size_t offset, size_t length) {
    // Without O_TRUNC only the given range is overwritten and the rest of the file stays.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return; // the content stays in memory; the state folder is not writable
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pwrite(fd, bytes_.data() + offset + done, length - done, static_cast<off_t>(offset + done));
        // An error or a zero-length write ends the loop, leaving the file partly written while
        // bytes_ holds the full content.
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

} // namespace brisa::sim

// The configuration flash model and the camera program's flash driver, in
// process on a simulated board with a virtual clock: what a serial flash must
// refuse or keep, and the same results through the SPI bridge and the
// bit-banged port.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <unistd.h>
#include <vector>

#include "brisa/board/sim/SimBoard.h"
#include "brisa/board/sim/flash/SimConfigFlash.h"
#include "brisa/firmware/ConfigFlashPort.h"
#include "brisa/firmware/SerialFlash.h"

namespace brisa {
namespace {

namespace fs = std::filesystem;

// Makes a unique folder under the system temp directory with mkdtemp and removes it, with
// everything inside, on destruction; if mkdtemp fails the path stays empty, which every user
// checks with ASSERT_FALSE before going on.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "brisa-flash-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code error;
        // The error_code overload keeps remove_all from throwing inside a destructor.
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Drives the model byte by byte as the port does; time moves only when told.
class FlashFixture : public ::testing::Test {
protected:
    // Stops the test when no temporary folder could be made; otherwise file() would be a bare
    // relative name in the working directory.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // Creates the model lazily on first use, backed by the file in the temp folder and reading the
    // fixture's nowUs as its clock; resetting flash_ makes the next call reopen the same file, as
    // a board restart would.
    sim::SimConfigFlash& flash() {
        if (!flash_) {
            flash_ = std::make_unique<sim::SimConfigFlash>(file(), [this] { return nowUs; });
        }
        return *flash_;
    }
    fs::path file() const { return dir.path() / "fpga2.flash"; }

    // Sends one whole command inside a single selection: opcode and address bytes first, then any
    // payload, then deselects.
    void command(std::initializer_list<uint8_t> bytes, std::span<const uint8_t> data = {}) {
        flash().select(true);
        for (const uint8_t b : bytes) {
            flash().exchange(b);
        }
        for (const uint8_t b : data) {
            flash().exchange(b);
        }
        flash().select(false);
    }
    // Issues read (0x03) with a 24-bit big-endian address, then clocks out n bytes by sending
    // zeros; e.g. 0x0FFF00 goes out as 0x0F, 0xFF, 0x00.
    std::vector<uint8_t> read(uint32_t address, size_t n) {
        flash().select(true);
        for (const uint8_t b :
             {uint8_t{0x03}, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}) {
            flash().exchange(b);
        }
        std::vector<uint8_t> out(n);
        for (auto& b : out) {
            b = flash().exchange(0);
        }
        flash().select(false);
        return out;
    }
    // Reads the status register (0x05); bit 0 is the busy flag and bit 1 the write enable latch,
    // as the tests below check.
    uint8_t status() {
        flash().select(true);
        flash().exchange(0x05);
        const uint8_t first = flash().exchange(0);
        EXPECT_EQ(flash().exchange(0), first) << "status repeats while selected";
        flash().select(false);
        return first;
    }
    // Moves the virtual clock on by the chip erase time, which the tests treat as long enough for
    // any pending program or erase to finish.
    void settle() { nowUs += sim::SimConfigFlash::kChipEraseUs; }

    TempDir dir;
    uint64_t nowUs = 0;
    std::unique_ptr<sim::SimConfigFlash> flash_;
};

// The three writes at 0x100 use 0xF0 then 0x0F: programmed over each other they must give 0x00,
// since programming can only turn bits from 1 to 0.
TEST_F(FlashFixture, WriteEnableBusyBitsAndPageWrap) {
    const std::vector<uint8_t> ones(4, 0xF0), lows(4, 0x0F);
    command({0x02, 0x00, 0x01, 0x00}, ones);
    settle();
    EXPECT_EQ(read(0x100, 4), std::vector<uint8_t>(4, 0xFF)) << "no write enable, no program";

    command({0x06});
    EXPECT_EQ(status() & 0x02, 0x02) << "write enable latch";
    command({0x02, 0x00, 0x01, 0x00}, ones);
    EXPECT_EQ(status() & 0x01, 0x01) << "busy right after the program";
    command({0x06});
    // Sent while the first program is still busy, so this write enable and program must be
    // dropped; after kPageProgramUs the status reads 0.
    command({0x02, 0x00, 0x01, 0x00}, lows);
    nowUs += sim::SimConfigFlash::kPageProgramUs;
    EXPECT_EQ(status(), 0) << "ready, latch cleared by the program";
    EXPECT_EQ(read(0x100, 4), ones) << "commands sent while busy were ignored";

    command({0x06});
    command({0x02, 0x00, 0x01, 0x00}, lows);
    settle();
    EXPECT_EQ(read(0x100, 4), std::vector<uint8_t>(4, 0x00)) << "programming only clears bits";

    // 32 bytes starting at offset 0xF0 of the page at 0x200: the first 16 fill 0x2F0 to 0x2FF and
    // the other 16 wrap to 0x200, leaving 0x300 on the next page erased.
    std::vector<uint8_t> run(32);
    std::iota(run.begin(), run.end(), uint8_t{1});
    command({0x06});
    command({0x02, 0x00, 0x02, 0xF0}, run);
    settle();
    EXPECT_EQ(read(0x2F0, 16), std::vector<uint8_t>(run.begin(), run.begin() + 16));
    EXPECT_EQ(read(0x200, 16), std::vector<uint8_t>(run.begin() + 16, run.end())) << "wraps inside its page";
    EXPECT_EQ(read(0x300, 1)[0], 0xFF);

    command({0x06});
    // Sector erase with address 0x000123, inside the first 64 KiB sector, so it also erases the
    // bytes at 0x100.
    command({0xD8, 0x00, 0x01, 0x23});
    EXPECT_EQ(status() & 0x01, 0x01);
    settle();
    EXPECT_EQ(read(0x100, 4), std::vector<uint8_t>(4, 0xFF)) << "the whole 64 KiB sector is erased";

    // The content survives a restart of the board.
    command({0x06});
    // Programs the page at 0x0FFF00, then drops the model; the following read reopens the backing
    // file through flash().
    command({0x02, 0x0F, 0xFF, 0x00}, run);
    settle();
    flash_.reset();
    EXPECT_EQ(read(0x0FFF00, 32), run);
}

TEST_F(FlashFixture, FaultHooks) {
    // A file named like the flash file plus .fault injects a fault; with verify the program is
    // accepted and finishes but leaves the bytes erased.
    std::ofstream(file().string() + ".fault") << "verify";
    command({0x06});
    command({0x02, 0x00, 0x00, 0x00}, std::vector<uint8_t>(8, 0x00));
    settle();
    EXPECT_EQ(status(), 0) << "accepted";
    EXPECT_EQ(read(0, 8), std::vector<uint8_t>(8, 0xFF)) << "but nothing stored";

    // With busy, a chip erase (0xC7) never completes: a thousand chip erase times later the busy
    // bit is still set.
    std::ofstream(file().string() + ".fault") << "busy";
    command({0x06});
    command({0xC7});
    nowUs += 1000 * sim::SimConfigFlash::kChipEraseUs;
    EXPECT_EQ(status() & 0x01, 0x01) << "stays busy";
}

// The camera program's driver against the simulated board: the memory FPGA
// through its SPI bridge, the image FPGA bit by bit, the same bytes either way.
TEST(FlashPortTest, BridgeAndBitBangedPortsProgramAndReadTheSameBytes) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    sim::SimBoardConfig config;
    config.stateDir = dir.path();
    config.virtualTime = true;
    sim::SimBoard board(config, sim::SimBoard::Parts{});

    std::vector<uint8_t> page(256);
    // A fixed seed gives the same page on every run.
    std::mt19937 random(7);
    for (auto& b : page) {
        b = static_cast<uint8_t>(random());
    }
    // The Memory FPGA must report an SPI bridge and the Image FPGA must not; both must return the
    // random page after programming and all 0xFF after a chip erase.
    for (const auto& [fpga, bridge] : {std::pair{Fpga::Memory, true}, std::pair{Fpga::Image, false}}) {
        SCOPED_TRACE(static_cast<int>(fpga));
        firmware::ConfigFlashPort port(board, fpga);
        EXPECT_EQ(port.probeBridge(), bridge);
        int ticks = 0;
        // The callback counts how often the driver yields while waiting on busy; only the bridge
        // path is required to call it.
        firmware::SerialFlash flash(port, [&] { ++ticks; });
        // Erases the 64 KiB sector at 0x0F0000, which holds the page at 0x0FFF00, so programming
        // starts from erased bytes.
        ASSERT_TRUE(flash.sectorErase(0x0F0000));
        ASSERT_TRUE(flash.pageProgram(0x0FFF00, page));
        std::vector<uint8_t> back(256);
        flash.read(0x0FFF00, back);
        EXPECT_EQ(back, page);
        ASSERT_TRUE(flash.chipErase());
        flash.read(0x0FFF00, back);
        EXPECT_EQ(back, std::vector<uint8_t>(256, 0xFF));
        if (bridge) {
            EXPECT_GT(ticks, 0) << "long busy waits give the progress lamps a turn";
        }
    }
}

} // namespace
} // namespace brisa

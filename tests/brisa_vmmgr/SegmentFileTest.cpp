/*
 * Exercises SegmentFile, which saves, loads and updates the segment descriptor file SegRecrd.bin,
 * in a temporary folder made fresh for each test. Every test builds a new SegmentFile through
 * file(), whose log callback appends to log_, so a test can check both the status a call returns
 * and the message it logged. The layout test decodes raw little-endian words of a saved file. The
 * other tests check that a wrong magic, a short file or a missing file fail with -1 and their own
 * message, and that update creates or heals the file. The last test checks that a write the file
 * system refuses part way leaves the previous file whole.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "brisa/vmmgr/SegmentFile.h"

using namespace brisa;

namespace {

class SegmentFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name go into the folder name, so tests and parallel runs
        // never share a folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("brisa_vmmgr_segfile_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name by an earlier run that ended before TearDown.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The callback captures this, so a SegmentFile made here must not outlive the fixture.
    SegmentFile file() {
        return SegmentFile(dir_ / "SegRecrd.bin", [this](const char* text) { log_ += text; });
    }
    // Slots 0 to 2 are in use, and each slot gets its own values so a record written to the wrong
    // slot shows: slot 2 has capacity 102 and start address 0x2'00001234, its number in the high
    // 32 bits.
    static SegmentTable table() {
        SegmentTable t{};
        for (int i = 0; i < kSegmentSlots; ++i) {
            t[size_t(i)].inUse = i < 3 ? 1 : 0;
            t[size_t(i)].segmentNumber = i;
            t[size_t(i)].frameCapacity = 100 + i;
            t[size_t(i)].startAddress = uint64_t(i) << 32 | 0x1234;
        }
        return t;
    }

    std::filesystem::path dir_;
    std::string log_;
};

} // namespace

TEST_F(SegmentFileTest, LayoutOfTheSavedFile) {
    const SegmentTable t = table();
    ASSERT_EQ(file().save(3, t), 0);
    // 4632 equals 144 + 33 * 136, with records starting at offset 144 as the offsets below use.
    ASSERT_EQ(std::filesystem::file_size(dir_ / "SegRecrd.bin"), 4632u);
    std::ifstream in(dir_ / "SegRecrd.bin", std::ios::binary);
    std::vector<uint8_t> bytes(4632);
    in.read(reinterpret_cast<char*>(bytes.data()), 4632);
    // Assembles a little-endian 32-bit word, so the test does not depend on the host's byte order.
    const auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), 0xD00DF00Du);
    EXPECT_EQ(word(4), 3u);
    EXPECT_EQ(word(8 + 4 * 2), 102u);          // capacity of slot 2
    // Slot 2's record begins at 144 + 272 = 416; the segment number is 12 bytes into it and the
    // capacity 44 bytes into it.
    EXPECT_EQ(word(144 + 136 * 2 + 12), 2u);   // segment number inside slot 2's record
    EXPECT_EQ(word(144 + 136 * 2 + 44), 102u); // capacity inside the record
    EXPECT_EQ(word(8 + 4 * 3), 0u) << "slots beyond the count are not written";

    SegmentFileContents back;
    ASSERT_EQ(file().load(back), 0);
    EXPECT_EQ(back.count, 3u);
    EXPECT_EQ(back.records[1], t[1]);
}

TEST_F(SegmentFileTest, WrongMagicAndShortFilesAreRejectedWithTheirMessages) {
    const SegmentTable t = table();
    ASSERT_EQ(file().save(3, t), 0);
    {
        std::fstream f(dir_ / "SegRecrd.bin", std::ios::binary | std::ios::in | std::ios::out);
        // Opening with in|out and no trunc replaces only the first four bytes, so the rest of the
        // file stays valid and only the magic is wrong.
        f.write("\x0D\xF0\x0D\xD1", 4);
    }
    SegmentFileContents back;
    EXPECT_EQ(file().load(back), -1);
    EXPECT_NE(log_.find("CVmMgr::VmCreateSegmentsFromStore: magic number is incorrect\r\n"),
              std::string::npos);

    // 1000 bytes is shorter than the 4632 a whole file needs, so the read fails with a different
    // message than the wrong magic.
    std::filesystem::resize_file(dir_ / "SegRecrd.bin", 1000);
    log_.clear();
    EXPECT_EQ(file().load(back), -1);
    EXPECT_NE(log_.find("could not be read"), std::string::npos);

    std::filesystem::remove(dir_ / "SegRecrd.bin");
    log_.clear();
    EXPECT_EQ(file().load(back), -1);
    EXPECT_NE(log_.find("could not be opened"), std::string::npos);
}

TEST_F(SegmentFileTest, UpdateCreatesThenHealsAndRewritesOneSlot) {
    SegmentTable t = table();
    // Missing file: created empty, nothing else.
    ASSERT_EQ(file().update(2, 1, 101, t), 0);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "SegRecrd.bin"), 0u);
    // An empty (short) file cannot be read: it is rewritten whole, so later updates work again.
    EXPECT_EQ(file().update(3, 2, 102, t), 0);
    EXPECT_NE(log_.find("CVmMgr::UpdateSegmentFile: The segment descriptor file could not be read.\r\n"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "SegRecrd.bin"), 4632u);
    // A normal update changes the count and only the named slot.
    t[2].frameCapacity = 555;
    t[1].frameCapacity = 777;
    ASSERT_EQ(file().update(3, 2, 555, t), 0);
    SegmentFileContents back;
    ASSERT_EQ(file().load(back), 0);
    EXPECT_EQ(back.capacities[2], 555u);
    EXPECT_EQ(back.records[2].frameCapacity, 555);
    // Slot 1 holds 101 because the full rewrite above took table() values, and this update writes
    // only slot 2, so t[1] set to 777 never reaches the file.
    EXPECT_EQ(back.records[1].frameCapacity, 101) << "slot 1 keeps what the file had";
}

// A write that the file system refuses part way (here: a file size limit of 1000 bytes for this
// process, as a full disk would) leaves the file that was there before, whole.
TEST_F(SegmentFileTest, AWriteThatFailsPartWayLeavesThePreviousFileWhole) {
    struct Case {
        const char* name;
        std::function<int32_t(SegmentFile&, const SegmentTable&)> write;
        const char* logged;
    };
    const Case cases[] = {
        {"full save", [](SegmentFile& f, const SegmentTable& t) { return f.save(3, t); },
         "CVmMgr::SaveSegmentFile: The segment descriptor file could not be written.\r\n"},
        {"update of one slot", [](SegmentFile& f, const SegmentTable& t) { return f.update(3, 2, 999, t); },
         "CVmMgr::UpdateSegmentFile: The segment descriptor file could not be written.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every capacity in changed is 999, so any part of it that reached the file would show in
        // the comparison with before.
        const SegmentTable before = table();
        ASSERT_EQ(file().save(3, before), 0);
        SegmentTable changed = before;
        for (auto& r : changed)
            r.frameCapacity = 999;

        log_.clear();
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ, whose default action ends the process, is ignored so that going past the limit
        // makes the write fail with an error instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The limit stays below the 4632 bytes a whole file needs, so neither a full save nor an
        // update can finish.
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // No ASSERT runs between setting the limit and restoring it, so the limit and the handler
        // are always put back before checks that write files.
        SegmentFile f = file();
        const int32_t status = c.write(f, changed);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(status, -1);
        EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
        EXPECT_EQ(std::filesystem::file_size(dir_ / "SegRecrd.bin"), 4632u);
        SegmentFileContents back;
        EXPECT_EQ(file().load(back), 0);
        EXPECT_EQ(back.count, 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(back.records[i], before[i]) << "slot " << i;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "SegRecrd.bin.new")) << "no half-written file is left";
    }
}

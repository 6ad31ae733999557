// DMA queue and engine: step sizes, the bytes that reach the data pipe, the
// 64-entry limit.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/brisa_core/InProcessCamera.h"

namespace brisa::test {
namespace {

// Each test gets a fresh state folder and a camera started on it. Members are built in declaration
// order and destroyed in reverse, so the folder exists before the camera is created and is removed
// only after the camera is gone.
class DmaTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InProcessCamera camera{folder.path()};
};

TEST_F(DmaTest, TransfersRunInStepsOf1024ThenStepsOf512) {
    struct Case {
        uint32_t bytes;
        std::vector<uint32_t> channels;
    };
    // Worked trace for 1536 bytes: one 1024-byte step is logged as two 512 entries, then one
    // 512-byte step as two 256 entries. The data pipe gets 1536 / 512 = 3 packets.
    const Case cases[] = {
        {512, {256, 256}},
        {1024, {512, 512}},
        {1536, {512, 512, 256, 256}},
        {2048, {512, 512, 512, 512}},
        {2560, {512, 512, 512, 512, 256, 256}},
    };
    for (const Case& c : cases) {
        // The channel log keeps growing across cases, so only the entries after this index belong
        // to the current transfer.
        const size_t before = camera.board().dmaChannelLog().size();
        camera.link().data().clear();
        EXPECT_EQ(camera.program().dma().transfer(0x100, c.bytes, 20000), 0);
        camera.idle(1); // the link flushes what the FIFO collected
        const auto& log = camera.board().dmaChannelLog();
        EXPECT_EQ(std::vector<uint32_t>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
                  c.channels)
            << c.bytes;
        // One packet is expected per 512 bytes, so every size in the table is a multiple of 512.
        EXPECT_EQ(camera.link().data().size(), c.bytes / 512) << c.bytes;
    }
    // The FIFO is handed back to the processor and read-out mode is left.
    EXPECT_EQ((camera.board().readFpga(Fpga::Cpu, 0x04) >> 4) & 0xF, 7);
    EXPECT_EQ(camera.board().readFpga(Fpga::Memory, 0x004) & 0x10, 0);
}

TEST_F(DmaTest, DataPipeCarriesVideoMemoryFromTheGivenAddress) {
    const uint64_t address8 = 0x2000;
    std::vector<uint8_t> expected(1536);
    // The expected bytes are read at address8 * 8, so the test treats the queue address as
    // counting 8-byte units: 0x2000 maps to byte 0x10000.
    camera.board().readVideoMemory(address8 * 8, expected);
    camera.link().data().clear();
    ASSERT_EQ(camera.program().dma().queue(address8, 1536), 0);
    camera.idle(20); // the main loop drains the queue
    EXPECT_FALSE(camera.program().dma().hasPending());
    std::vector<uint8_t> received;
    // Packet boundaries are ignored. Only the concatenated byte stream, in arrival order, is
    // compared.
    for (const auto& packet : camera.link().data()) {
        received.insert(received.end(), packet.begin(), packet.end());
    }
    EXPECT_EQ(received, expected);
}

TEST_F(DmaTest, QueueHoldsSixtyFourTransfersAndFreesEntriesAfterRunning) {
    DmaQueue& queue = camera.program().dma();
    for (int i = 0; i < DmaQueue::kEntries; ++i) {
        // Every entry gets a distinct address, 64 units apart, and all kEntries queue calls must
        // succeed.
        ASSERT_EQ(queue.queue(static_cast<uint64_t>(i) * 64, 512), 0) << i;
    }
    // A request beyond the capacity returns -1 and leaves a message in the COM1 log in the state
    // folder.
    EXPECT_EQ(queue.queue(0, 512), -1);
    std::ifstream in(folder.path() / "com1.log");
    std::ostringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("free queue is empty\r\n"), std::string::npos);

    EXPECT_EQ(queue.pendingCount(), 64);
    // Running the first pending entry puts it back on the free list, which is why the next queue
    // call succeeds again.
    EXPECT_EQ(queue.runFirstPending(20000), 0);
    EXPECT_EQ(queue.pendingCount(), 63);
    EXPECT_EQ(queue.queue(0, 512), 0) << "the entry that ran is free again";
}

} // namespace
} // namespace brisa::test

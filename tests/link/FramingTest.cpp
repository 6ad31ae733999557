// Data stream framing and firmware image splitting.

#include "common/link/DataStream.h"
#include "common/link/FirmwareBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using namespace kestryl::link;

TEST(DataStreamTest, PacketCountPaddingAndPacketsBeforeLast) {
    struct Case {
        std::size_t n;
        std::size_t packets;
        std::size_t padding;
        std::size_t beforeLast;
    };
    // Data is sent in 512-byte packets: packets = ceil(n / 512), padding fills the last packet,
    // and beforeLast is packets - 1, or 0 when empty. For example, 513 bytes give 2 packets with
    // 1024 - 513 = 511 padding bytes, and 1280 * 1024 + 384 = 1311104 bytes give 2561 packets with
    // 2561 * 512 - 1311104 = 128 padding bytes.
    const std::vector<Case> cases = {
        {0, 0, 0, 0},    {100, 1, 412, 0},
        {512, 1, 0, 0},  {513, 2, 511, 1},
        {1024, 2, 0, 1}, {1280 * 1024 + 384, 2561, 128, 2560}, // full 1280 x 1024 frame with its header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(dataStreamPacketCount(c.n), c.packets);
        EXPECT_EQ(dataStreamPadding(c.n), c.padding);
        EXPECT_EQ(dataStreamWireSize(c.n), c.packets * 512);
        EXPECT_EQ(dataStreamPacketsBeforeLast(c.n), c.beforeLast);
    }
    // The largest frame's wire size is exactly the staging buffer size, with no spare packet.
    EXPECT_EQ(dataStreamWireSize(1280 * 1024 + 384), kStagingBufferSize);
}

TEST(DataStreamTest, ProcessorStreamIsZeroPadded) {
    for (std::size_t n : {std::size_t{100}, std::size_t{512}, std::size_t{513}}) {
        std::vector<std::uint8_t> data(n);
        std::iota(data.begin(), data.end(), std::uint8_t{1});
        // Filling with 0xCC first means the zero check below shows the padding was written and not
        // left over.
        std::vector<std::uint8_t> wire(dataStreamWireSize(n), 0xCC);
        ASSERT_TRUE(frameProcessorStream(data, wire));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), wire.begin()));
        for (std::size_t i = n; i < wire.size(); ++i) {
            ASSERT_EQ(wire[i], 0) << "n " << n << " byte " << i;
        }
        // A buffer one byte short of the wire size must be refused, and the untouched first byte
        // shows nothing was copied before the size check.
        std::vector<std::uint8_t> small(dataStreamWireSize(n) - 1, 0xCC);
        EXPECT_FALSE(frameProcessorStream(data, small));
        EXPECT_EQ(small.front(), 0xCC); // nothing written
    }
}

// The values repeat every 251 bytes, which does not divide the 500-byte block size, so blocks at
// different positions hold different bytes.
std::vector<std::uint8_t> imageOf(std::size_t size) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = static_cast<std::uint8_t>((i * 131 + 7) % 251);
    }
    return image;
}

TEST(FirmwareBlockTest, ImageSplitsIntoDataBlocksAndOneLastBlock) {
    struct Case {
        std::size_t size;
        std::size_t dataBlocks;
        std::size_t lastCount;
    };
    // Images split into 500-byte data blocks plus one last block with the remainder, which can be
    // empty. 1000 bytes give 2 full blocks and an empty last block, 1001 a 1-byte last block, 499
    // no data block and a 499-byte last block, and 0 only an empty last block.
    for (const Case c :
         {Case{1000, 2, 0}, Case{1001, 2, 1}, Case{0, 0, 0}, Case{499, 0, 499}, Case{500, 1, 0}}) {
        SCOPED_TRACE(c.size);
        const auto image = imageOf(c.size);
        const auto blocks = splitFirmwareImage(image);
        ASSERT_EQ(blocks.size(), c.dataBlocks + 1);
        ASSERT_EQ(firmwareBlockCount(c.size), blocks.size());
        std::vector<std::uint8_t> reassembled;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const FirmwareBlock& block = blocks[i];
            EXPECT_EQ(block.index(), i);
            EXPECT_EQ(block.isLast(), i == c.dataBlocks);
            EXPECT_EQ(block.data().size(), block.isLast() ? c.lastCount : 500);
            EXPECT_TRUE(block.checksumMatches());
            // Joining the payloads in index order must rebuild the image exactly.
            reassembled.insert(reassembled.end(), block.data().begin(), block.data().end());
        }
        EXPECT_EQ(reassembled, image);
    }
}

TEST(FirmwareBlockTest, WireLayoutMatchesHandBuiltBytes) {
    const auto image = imageOf(1001);
    // Block 2 of a 1001-byte image is the last block and holds only byte 1000.
    const FirmwareBlock last = firmwareBlockOf(image, 2);
    const PacketBytes bytes = last.toBytes();
    // The expected layout: sum of the data bytes as a little-endian word at 0, block kind at 4,
    // index at 6, data count at 8 and data from 12, with every other byte zero.
    PacketBytes expected{};
    // With one data byte the checksum is that byte, which fits in expected[0].
    const std::uint32_t sum = image[1000];
    expected[0] = static_cast<std::uint8_t>(sum);
    expected[4] = 0x12;
    expected[6] = 2;
    expected[8] = 1;
    expected[12] = image[1000];
    EXPECT_EQ(bytes, expected);

    const FirmwareBlock first = firmwareBlockOf(image, 0);
    const PacketBytes firstBytes = first.toBytes();
    // The first block's checksum is the plain 32-bit sum of its 500 bytes.
    std::uint32_t firstSum = 0;
    for (std::size_t i = 0; i < 500; ++i) {
        firstSum += image[i];
    }
    EXPECT_EQ(firstBytes[0] | (firstBytes[1] << 8) | (firstBytes[2] << 16) | (firstBytes[3] << 24),
              static_cast<std::int32_t>(firstSum));
    EXPECT_EQ(firstBytes[4], 0x11);
    EXPECT_EQ(firstBytes[5], 0);
    EXPECT_EQ(firstBytes[8] | (firstBytes[9] << 8), 500);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 500, firstBytes.begin() + 12));

    // Parsing the checked bytes back must recover the kind, the index and the single data byte.
    const auto parsed = FirmwareBlock::fromBytes(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->isLast());
    EXPECT_EQ(parsed->index(), 2);
    ASSERT_EQ(parsed->data().size(), 1u);
    EXPECT_EQ(parsed->data()[0], image[1000]);
}

TEST(FirmwareBlockTest, ReceivedBlocksThatCannotBeAppendedAreRejected) {
    PacketBytes bytes = firmwareBlockOf(imageOf(600), 0).toBytes();
    ASSERT_TRUE(FirmwareBlock::fromBytes(bytes).has_value());

    PacketBytes tooLong = bytes;
    // 0x01F5 = 501, one more than a block can carry.
    tooLong[8] = 0xF5; // 501 data bytes
    tooLong[9] = 0x01;
    EXPECT_FALSE(FirmwareBlock::fromBytes(tooLong).has_value());

    PacketBytes unknownKind = bytes;
    // 0x13 is neither the data-block kind 0x11 nor the last-block kind 0x12 used above.
    unknownKind[4] = 0x13;
    EXPECT_FALSE(FirmwareBlock::fromBytes(unknownKind).has_value());

    // The camera does not check the checksum: a wrong one is kept, and reported on request.
    PacketBytes badSum = bytes;
    badSum[0] ^= 0xFF;
    const auto parsed = FirmwareBlock::fromBytes(badSum);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->checksumMatches());
}

} // namespace

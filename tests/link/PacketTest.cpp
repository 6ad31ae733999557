// Command and reply packets against byte arrays built by hand from the documented offsets.

#include "common/link/CommandPacket.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"
#include "common/link/ReplyPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using namespace kestryl::link;

// Writes a little-endian signed word into a packet built by hand.
void putWord(PacketBytes& bytes, std::size_t offset, std::int32_t value) {
    // Casting to unsigned first keeps the shifts of negative values well defined; the low byte is
    // stored first.
    const auto u = static_cast<std::uint32_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(u);
    bytes[offset + 1] = static_cast<std::uint8_t>(u >> 8);
    bytes[offset + 2] = static_cast<std::uint8_t>(u >> 16);
    bytes[offset + 3] = static_cast<std::uint8_t>(u >> 24);
}

TEST(CommandPacketTest, ShortFormMatchesHandBuiltBytes) {
    struct Case {
        LinkCommand command;
        ShortParams params;
        std::int32_t marker;
        std::int32_t reserved;
    };
    // Each case lists the marker and reserved word expected for its command: 6 and 0 for most, 8
    // and -1 for the two AOI commands. Params not named in the designated initialiser stay 0, so
    // GetAoi sets only p5.
    const std::vector<Case> cases = {
        {LinkCommand::GetStatus, {.p1 = 0}, 6, 0},
        {LinkCommand::SetAoi, {.p1 = 10, .p2 = 20, .p3 = 521, .p4 = 531, .p5 = 3}, 8, -1},
        {LinkCommand::GetAoi, {.p5 = 32}, 8, -1},
        {LinkCommand::GetImage, {.p1 = -1, .p2 = -250, .p3 = 0, .p4 = 512}, 6, 0},
        {LinkCommand::SetClock,
         {.p1 = 0x0005'07EA, .p2 = 0x000D'0000, .p3 = 0x0030'0002, .p4 = 0x01F4'0007},
         6,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(linkCommandName(c.command)));
        // Short form: marker, command id and reserved word at 0, 4 and 8, then p1 to p5 at 12
        // through 28, with the rest of the packet zero.
        PacketBytes expected{};
        putWord(expected, 0, c.marker);
        putWord(expected, 4, toId(c.command));
        putWord(expected, 8, c.reserved);
        putWord(expected, 12, c.params.p1);
        putWord(expected, 16, c.params.p2);
        putWord(expected, 20, c.params.p3);
        putWord(expected, 24, c.params.p4);
        putWord(expected, 28, c.params.p5);
        // Only the command and params are passed, so makeShort has to choose the marker and
        // reserved word itself.
        const CommandPacket packet = CommandPacket::makeShort(c.command, c.params);
        EXPECT_EQ(packet.bytes(), expected);

        // Parsing the hand-built bytes checks the reader against the same offsets.
        const CommandPacket parsed = CommandPacket::fromBytes(expected);
        EXPECT_EQ(parsed.marker(), c.marker);
        EXPECT_EQ(parsed.command(), c.command);
        EXPECT_EQ(parsed.reserved(), c.reserved);
        EXPECT_EQ(parsed.p1(), c.params.p1);
        EXPECT_EQ(parsed.p2(), c.params.p2);
        EXPECT_EQ(parsed.p3(), c.params.p3);
        EXPECT_EQ(parsed.p4(), c.params.p4);
        EXPECT_EQ(parsed.p5(), c.params.p5);
    }
}

TEST(CommandPacketTest, LongFormCarriesBlockAtOffset20) {
    // 0xA0 + i wraps past 0xFF as the uint8_t cast truncates, giving a known 216-byte sequence.
    std::vector<std::uint8_t> block(216);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    PacketBytes expected{};
    // Long form: marker 6, command id 22 for WriteEprom, reserved 0, p1 0, block length at 16 and
    // block bytes from 20.
    putWord(expected, 0, 6);
    putWord(expected, 4, 22);
    putWord(expected, 8, 0);
    putWord(expected, 12, 0);
    putWord(expected, 16, 216);
    std::copy(block.begin(), block.end(), expected.begin() + 20);

    const CommandPacket packet = CommandPacket::makeLong(LinkCommand::WriteEprom, 0, block);
    EXPECT_EQ(packet.bytes(), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.block().begin(), packet.block().end()), block);

    // The largest block that survives the camera's 256-byte copy, and one byte more.
    EXPECT_NO_THROW(CommandPacket::makeLong(LinkCommand::SetUserData, 0, std::vector<std::uint8_t>(236, 1)));
    EXPECT_THROW(CommandPacket::makeLong(LinkCommand::SetUserData, 0, std::vector<std::uint8_t>(237, 1)),
                 std::length_error);

    // The request form sets p1 and p2, here 896 and 128, with no block, and uses the same marker
    // 6.
    const CommandPacket request = CommandPacket::makeLongWithoutBlock(LinkCommand::GetUserData, 896, 128);
    EXPECT_EQ(request.p1(), 896);
    EXPECT_EQ(request.p2(), 128);
    EXPECT_EQ(request.marker(), 6);
}

TEST(CommandPacketTest, ReceivedBlockLengthIsClampedToTheWorkArea) {
    struct Case {
        std::int32_t declared;
        std::size_t expected;
    };
    // The declared length at 16 is clamped to [0, 236]: negative values, including INT32_MIN, give
    // 0 and anything above 236 gives 236. The 0x5A fill keeps the rest of the packet non-zero.
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{128, 128}, Case{236, 236}, Case{237, 236},
                         Case{0x7FFFFFFF, 236}, Case{INT32_MIN, 0}}) {
        PacketBytes bytes{};
        bytes.fill(0x5A);
        putWord(bytes, 16, c.declared);
        EXPECT_EQ(CommandPacket::fromBytes(bytes).block().size(), c.expected) << c.declared;
    }
}

TEST(ReplyPacketTest, AnsweringKeepsFirst256RequestBytesAndSetsMarker) {
    PacketBytes request{};
    for (std::size_t i = 0; i < request.size(); ++i) {
        request[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    // Only marker and command are overwritten; every other byte keeps i * 7 + 1, so the copy can
    // be traced byte by byte.
    putWord(request, 0, 6);
    putWord(request, 4, toId(LinkCommand::GetAoi));
    ReplyPacket reply = ReplyPacket::answering(CommandPacket::fromBytes(request));
    // answering changes marker 6 to 1, keeps the command, copies bytes 4..255 of the request and
    // leaves 256..511 zero.
    EXPECT_EQ(reply.marker(), 1);
    EXPECT_EQ(reply.command(), LinkCommand::GetAoi);
    for (std::size_t i = 4; i < 256; ++i) {
        ASSERT_EQ(reply.bytes()[i], request[i]) << "byte " << i;
    }
    for (std::size_t i = 256; i < 512; ++i) {
        ASSERT_EQ(reply.bytes()[i], 0) << "byte " << i;
    }

    reply.setStatus(LINK_OK);
    reply.setR1(10);
    reply.setR2(-20);
    reply.setR3(30);
    reply.setR4(40);
    reply.setR5(-50);
    // expected is a copy of the reply with only these words rewritten, so the comparison checks
    // that status is at 8 and R1 to R5 at 12 through 28.
    PacketBytes expected = reply.bytes();
    putWord(expected, 8, 0);
    putWord(expected, 12, 10);
    putWord(expected, 16, -20);
    putWord(expected, 20, 30);
    putWord(expected, 24, 40);
    putWord(expected, 28, -50);
    EXPECT_EQ(reply.bytes(), expected);
    EXPECT_EQ(reply.r2(), -20);
    EXPECT_EQ(reply.r5(), -50);
}

TEST(ReplyPacketTest, BlockReplacesWholeBlockArea) {
    ReplyPacket reply =
        ReplyPacket::answering(CommandPacket::makeShort(LinkCommand::GetSerialNumber, {.p1 = 0xFFFF}));
    std::vector<std::uint8_t> filler(256, 0xEE);
    // A full 256-byte filler goes in first, so the zero check below shows that the shorter block
    // clears the rest of the area instead of only overwriting its first bytes.
    reply.setBlock(filler);
    const std::vector<std::uint8_t> serial = {'0', '1', 'A', 'B'};
    reply.setBlock(serial);
    // R1 is at 12, before the block area at 20, so setting it leaves the block as it is.
    reply.setR1(4);
    EXPECT_EQ(reply.bytes()[20], '0');
    EXPECT_EQ(reply.bytes()[23], 'B');
    // Bytes 24..275 are what is left of the 256-byte block area that starts at 20.
    for (std::size_t i = 24; i < 276; ++i) {
        ASSERT_EQ(reply.bytes()[i], 0) << "byte " << i;
    }
    EXPECT_EQ(reply.r1(), 4);
    // A reply block may be up to 256 bytes, more than a command's 236; 257 throws.
    EXPECT_THROW(reply.setBlock(std::vector<std::uint8_t>(257)), std::length_error);
}

TEST(ReplyPacketTest, ValidOnlyWithMarkerOneAndTheSentCommand) {
    struct Case {
        std::int32_t marker;
        std::int32_t command;
        bool valid;
    };
    // A reply must carry marker 1 and the command it answers; marker 6 is the request marker, so
    // an echoed request is refused.
    const std::vector<Case> cases = {
        {1, toId(LinkCommand::GetStatus), true},
        {6, toId(LinkCommand::GetStatus), false}, // an echoed request is not a reply
        {0, toId(LinkCommand::GetStatus), false},
        {1, toId(LinkCommand::GetTemp), false}, // the reply of another command
        {1, 0, false},
        {-1, toId(LinkCommand::GetStatus), false},
    };
    for (const Case& c : cases) {
        PacketBytes bytes{};
        putWord(bytes, 0, c.marker);
        putWord(bytes, 4, c.command);
        EXPECT_EQ(ReplyPacket::fromBytes(bytes).isValidReplyTo(LinkCommand::GetStatus), c.valid)
            << "marker " << c.marker << " command " << c.command;
    }
}

TEST(LinkCommandTest, IdsNamesAndUnusedIds) {
    EXPECT_EQ(toId(LinkCommand::Connect), 1);
    EXPECT_EQ(toId(LinkCommand::Trigger), 16);
    EXPECT_EQ(toId(LinkCommand::GetImage), 33);
    EXPECT_EQ(toId(LinkCommand::ReadFrames), 68);
    EXPECT_EQ(toId(LinkCommand::GetWaveInserterDigitalControl), 87);
    EXPECT_EQ(linkCommandName(LinkCommand::SetTriggerValP), "SetTriggerValP");
    EXPECT_EQ(linkCommandName(static_cast<LinkCommand>(27)), "Unknown");
    // Ids left unused inside 1..87, plus 0, 88 and -1 outside it, must all be unknown.
    for (std::int32_t unused : {27, 36, 37, 38, 39, 40, 41, 44, 45, 46, 53, 60, 63, 0, 88, -1}) {
        EXPECT_FALSE(isKnownLinkCommand(unused)) << unused;
    }
    // Every id from 1 to 87 has to be either named or on the same unused list.
    for (std::int32_t id = 1; id <= 87; ++id) {
        const bool unused =
            id == 27 || (id >= 36 && id <= 41) || (id >= 44 && id <= 46) || id == 53 || id == 60 || id == 63;
        EXPECT_EQ(isKnownLinkCommand(id), !unused) << id;
        if (!unused) {
            EXPECT_NE(linkCommandName(static_cast<LinkCommand>(id)), "Unknown") << id;
        }
    }
    // Trigger gets no reply; GetFpgaStatus is served while firmware is being written, GetImage is
    // not.
    EXPECT_FALSE(expectsReply(LinkCommand::Trigger));
    EXPECT_TRUE(expectsReply(LinkCommand::GetStatus));
    EXPECT_TRUE(isServedDuringFirmwareWrite(LinkCommand::GetFpgaStatus));
    EXPECT_FALSE(isServedDuringFirmwareWrite(LinkCommand::GetImage));
}

TEST(LinkStatusTest, StreamAndFirmwareAnnouncements) {
    // 1001 and 1006 announce a data stream and 1002 to 1005 a firmware image; the negative checks
    // show the two sets do not overlap.
    EXPECT_TRUE(announcesDataStream(1001));
    EXPECT_TRUE(announcesDataStream(1006));
    for (std::int32_t status : {0, -1, 6, 1002, 1005, 1007}) {
        EXPECT_FALSE(announcesDataStream(status)) << status;
    }
    for (std::int32_t status : {1002, 1003, 1004, 1005}) {
        EXPECT_TRUE(announcesFirmwareImage(status)) << status;
    }
    EXPECT_FALSE(announcesFirmwareImage(1001));
    EXPECT_FALSE(announcesFirmwareImage(1006));
    EXPECT_EQ(linkStatusName(-99), "LINK_UNKNOWN_COMMAND");
    EXPECT_EQ(cameraStateName(4), "RECD");
    // State 7 has no name and gives an empty string rather than a placeholder.
    EXPECT_TRUE(cameraStateName(7).empty());
}

} // namespace

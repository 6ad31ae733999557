// Byte layouts of the frame header, the host data block and the segment record copy,
// checked against hand-built arrays.

#include "virklink/camera/FrameHeader.h"
#include "virklink/camera/HostDataBlock.h"
#include "virklink/camera/SegmentInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Writes little-endian, so 0x01020304 at offset 0 becomes bytes 04 03 02 01.
template <std::size_t N> void Put32(std::array<uint8_t, N>& b, std::size_t at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
    b[at + 2] = (v >> 16) & 0xFF;
    b[at + 3] = (v >> 24) & 0xFF;
}

// Little-endian 16-bit write: low byte first.
template <std::size_t N> void Put16(std::array<uint8_t, N>& b, std::size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

// Length-prefixed text with no terminator: "Bench Cam" puts 9 at the offset and the characters in
// the next 9 bytes.
template <std::size_t N> void PutText(std::array<uint8_t, N>& b, std::size_t at, const char* text) {
    b[at] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(b.data() + at + 1, text, std::strlen(text));
}

TEST(CameraRecords, FrameHeaderFieldsSitAtTheirOffsetsAndKeptBytesSurvive) {
    // A distinct filler in every byte lets the Encode checks tell kept bytes from rewritten or
    // zeroed ones.
    std::array<uint8_t, 384> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    Put32(bytes, 0, 0x01020304);   // time stamp
    // Read as signed 32-bit, 0xFFFFFFFE is -2.
    Put32(bytes, 8, 0xFFFFFFFE);   // frame counter -2
    // The waveform area spans bytes 16..95, the 80 entries of WaveBytes.
    bytes[16] = 0xAB;              // first waveform byte
    bytes[95] = 0xCD;              // last waveform byte
    bytes[96] = 4;                 // channels
    bytes[97] = 100;               // range
    bytes[104] = 10;               // samples per frame
    // In IEEE 754 single precision, 0x3FC00000 is 1.5.
    Put32(bytes, 112, 0x3FC00000); // 1.5f
    Put32(bytes, 116, 12345);      // measured fps

    const FrameHeader h = FrameHeader::Decode(bytes);
    EXPECT_EQ(h.TimeStampUs, 0x01020304);
    EXPECT_EQ(h.FrameCounter, -2);
    EXPECT_EQ(h.WaveBytes[0], 0xAB);
    EXPECT_EQ(h.WaveBytes[79], 0xCD);
    EXPECT_EQ(h.WaveChannels, 4);
    EXPECT_EQ(h.WaveRange, 100);
    EXPECT_EQ(h.WaveSamplesPerFrame, 10);
    EXPECT_FLOAT_EQ(h.FrameTimeMs, 1.5f);
    EXPECT_EQ(h.MeasuredFps, 12345);

    // Encode must rebuild all 384 bytes, including every byte that maps to no decoded field.
    EXPECT_EQ(h.Encode(), bytes); // every kept byte comes back unchanged

    FrameHeader changed = h;
    // -1 encodes as four 0xFF bytes at offsets 0..3.
    changed.TimeStampUs = -1;
    changed.FrameTimeMs = -2.0f;
    changed.WaveSamplesPerFrame = 7;
    const auto out = changed.Encode();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], 0xFF);
    EXPECT_EQ(out[104], 7);
    EXPECT_EQ(out[112], 0x00);
    EXPECT_EQ(out[115], 0xC0); // -2.0f = 0xC0000000
    // Spot checks between and after fields confirm that filler bytes pass through unchanged.
    for (std::size_t i : {4u, 12u, 98u, 100u, 105u, 108u, 120u, 383u})
        EXPECT_EQ(out[i], bytes[i]) << i;
}

TEST(CameraRecords, HostDataBlockOffsets) {
    std::array<uint8_t, 1024> b{};
    // The filler runs 0x40..0x5E and never reaches zero, so every zero in the output is a byte
    // Encode cleared.
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(0x40 + i % 31);
    // Major 7 and minor 1 read back as version 71.
    b[0] = 7;
    b[1] = 1;
    // The nickname field starts at 2 with a length byte; its text area runs up to 52, and Chroma
    // starts at 53.
    PutText(b, 2, "Bench Cam");
    Put32(b, 53, 150);
    Put32(b, 57, 2);
    Put32(b, 61, 5);
    Put32(b, 65, 3);
    Put32(b, 69, 1076);
    Put32(b, 128, 137);
    Put32(b, 136, 270);
    Put32(b, 140, 1);
    Put32(b, 144, 1);
    Put32(b, 148, 150);
    Put32(b, 152, 4000);
    Put32(b, 156, 4);
    Put32(b, 160, 100);
    // The caption field has the same shape: a length byte at 164 and text up to 214, then
    // DoubleExposure at 215.
    PutText(b, 164, "Crash test 7");
    Put32(b, 215, 1);
    Put32(b, 223, 1);
    Put32(b, 227, 12);

    const HostDataBlock h = HostDataBlock::Decode(b);
    EXPECT_EQ(h.VersionNumber(), 71);
    EXPECT_EQ(h.Nickname, "Bench Cam");
    EXPECT_EQ(h.Chroma, 150);
    EXPECT_EQ(h.Gamma, 2);
    EXPECT_EQ(h.WhiteBalanceMode, 5);
    EXPECT_EQ(h.Enhance, 3);
    EXPECT_EQ(h.LayoutLevel, 1076);
    EXPECT_TRUE(h.SubtractBlack());
    EXPECT_EQ(h.Rotation, 270);
    EXPECT_EQ(h.KeepFrame1024, 1);
    EXPECT_EQ(h.ShutterDisplayMode, 1);
    EXPECT_EQ(h.AutoExposureTarget, 150);
    EXPECT_EQ(h.LastShutterUs, 4000);
    EXPECT_EQ(h.WaveChannels, 4);
    EXPECT_EQ(h.WaveRange, 100);
    EXPECT_EQ(h.Caption, "Crash test 7");
    EXPECT_EQ(h.DoubleExposure, 1);
    EXPECT_EQ(h.BayerPhase, 1);
    EXPECT_EQ(h.OutputSize, 12);

    const auto out = h.Encode();
    // Fields and kept bytes come back, unused text characters are zero, the marker is
    // rewritten and the tail is zero.
    const std::size_t nicknameEnd = 2 + 1 + 9, captionEnd = 164 + 1 + 12;
    for (std::size_t i = 0; i < 77; ++i)
        EXPECT_EQ(out[i], i < nicknameEnd || i >= 53 ? b[i] : 0) << i;
    // Encode writes the length 13 at 77 and the marker text at 78..90, replacing the filler.
    EXPECT_EQ(out[77], 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 78), 13), HostDataBlock::kMarkerText);
    for (std::size_t i = 91; i < 239; ++i)
        EXPECT_EQ(out[i], i < captionEnd || i >= 215 ? b[i] : 0) << i;
    // From 239 to 1023 the output is all zero even though the input filler there was not.
    for (std::size_t i = 239; i < 1024; ++i)
        ASSERT_EQ(out[i], 0) << i;
}

TEST(CameraRecords, HostDataBlockTextsAreBoundedAndVersionReadsAsDecimalText) {
    struct Version {
        uint8_t major, minor;
        int number;
    };
    // 6.9 reads as 69 and 10.2 as 102, so the minor digit is appended to the major number.
    for (const Version v : {Version{6, 9, 69}, Version{7, 0, 70}, Version{7, 1, 71}, Version{10, 2, 102}}) {
        HostDataBlock h;
        h.VersionMajor = v.major;
        h.VersionMinor = v.minor;
        EXPECT_EQ(h.VersionNumber(), v.number);
    }

    HostDataBlock h;
    // An 80-character nickname is cut to 50 on Encode, and the length byte records 50.
    h.Nickname = std::string(80, 'N');
    h.Caption = "short";
    auto out = h.Encode();
    EXPECT_EQ(out[2], 50);
    EXPECT_EQ(out[53], 100); // Chroma right after the 51-byte field, untouched by the long name
    EXPECT_EQ(HostDataBlock::Decode(out).Nickname, std::string(50, 'N'));
    // "short" fills 165..169, and the rest of the caption field up to 214 is zero.
    for (std::size_t i = 164 + 1 + 5; i < 215; ++i)
        EXPECT_EQ(out[i], 0) << i;

    // A damaged length byte cannot read past the field.
    out[164] = 200;
    // A length of 200 is clamped to the 50-character field.
    EXPECT_EQ(HostDataBlock::Decode(out).Caption.size(), 50u);

    // A fresh block carries the current version and layout level.
    const HostDataBlock fresh = HostDataBlock::Decode(HostDataBlock().Encode());
    EXPECT_EQ(fresh.VersionNumber(), 71);
    // A default block has layout level 1074, unlike the 1076 decoded in the earlier test.
    EXPECT_EQ(fresh.LayoutLevel, 1074);
}

TEST(CameraRecords, SegmentInfoCopiesTheControlRecord) {
    std::array<uint8_t, 136> r{};
    // The 34 words fill offsets 0..135 before the single-byte and stamp writes below overwrite
    // parts of them.
    const uint32_t words[34] = {1,     1,    100,   3, 0x10,  0x2, 900,  8, 16, 519, 527,   4000,
                                1234,  5000, 200,   6, 1,     1,   0x22, 1, 50, 777, 0x100, 0,
                                0x200, 0,    0x300, 0, 0x500, 0,   0,    0, 0,  0};
    for (std::size_t i = 0; i < 34; ++i)
        Put32(r, 4 * i, words[i]);
    // Byte 73 is the second byte of word 18, whose low byte 0x22 stays at 72, so the two option
    // bytes come from 72 and 73.
    r[73] = 0x5A;
    // The eight 16-bit stamp values occupy 120..135 and overwrite the last four words.
    const uint16_t stamp[8] = {2026, 12, 0, 13, 1, 2, 3, 456};
    for (std::size_t i = 0; i < 8; ++i)
        Put16(r, 120 + 2 * i, stamp[i]);

    SegmentInfo s;
    s.FirstFrame = -10; // host values stay as they are
    s.CopyFromControlRecord(r);
    EXPECT_EQ(s.InUse, 1);
    EXPECT_EQ(s.HasData, 1);
    EXPECT_EQ(s.PreTriggerFrames, 100);
    // The trigger address joins word 4 (0x10) as the low half with word 5 (0x2) as the high half.
    EXPECT_EQ(s.TriggerFrameAddress, 0x200000010ull);
    EXPECT_EQ(s.PostTriggerFrames, 900);
    EXPECT_EQ(s.AoiTop, 8);
    EXPECT_EQ(s.AoiLeft, 16);
    EXPECT_EQ(s.AoiBottom, 519);
    EXPECT_EQ(s.AoiRight, 527);
    EXPECT_EQ(s.Capacity, 4000);
    // Word 12 holds 1234, so a copy reading 4000 shows the field is not taken from that word.
    EXPECT_EQ(s.CapacityCopy, 4000); // in place of the word at 48
    EXPECT_EQ(s.Fps, 5000);
    EXPECT_EQ(s.ShutterUs, 200);
    EXPECT_EQ(s.GainCode, 6);
    EXPECT_EQ(s.DigitalShiftRequested, 1);
    EXPECT_EQ(s.DigitalShiftApplied, 1);
    EXPECT_EQ(s.OptionByte0, 0x22);
    EXPECT_EQ(s.OptionByte1, 0x5A);
    EXPECT_EQ(s.TriggerPosition, 50);
    EXPECT_EQ(s.TriggerMicroseconds, 777);
    EXPECT_EQ(s.MemoryStart, 0x100u);
    EXPECT_EQ(s.RingBase, 0x200u);
    EXPECT_EQ(s.MemorySize, 0x300u);
    EXPECT_EQ(s.MemoryEnd, 0x500u);
    EXPECT_EQ(s.TriggerStamp.Year, 2026);
    EXPECT_EQ(s.TriggerStamp.Day, 13);
    EXPECT_EQ(s.TriggerStamp.Millisecond, 456);
    EXPECT_EQ(s.FirstFrame, -10);
}

} // namespace

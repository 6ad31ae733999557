// The rules the service windows apply before anything reaches a camera: the segment layout at
// the memory limits, the settings record cells, the firmware file check and the DAC read-out.
#include "virklink/camera/virk/SegmentLayout.h"
#include "virklink/service/EepromRows.h"
#include "virklink/service/FirmwareTargets.h"
#include "virklink/service/TDACForm.h"

#include <gtest/gtest.h>

namespace {

// The expected numbers fit (frames − 20) × share ÷ segments, rounded with halves to even and then
// lowered to an odd count. For example, 32 segments of 8021 frames give 8001 ÷ 32 ≈ 250.03, which
// rounds to 250 and becomes 249. For half the memory with 27 frames, 3.5 rounds to 4 and becomes
// 3. Counts of segments outside 1 to 32 and negative frame counts give 0.
TEST(SegmentLayout, FramesPerSegmentAtTheMemoryLimits) {
    struct Case {
        const char* name;
        int32_t frames;
        double share;
        int32_t segments;
        int32_t expected;
    };
    const Case cases[] = {
        {"two segments of 8021 frames: 4000 made odd", 8021, 1.0, 2, 3999},
        {"one segment keeps an odd count", 8021, 1.0, 1, 8001},
        {"32 segments", 8021, 1.0, 32, 249},
        {"half the memory, halves to even: 2.5 -> 2 -> 1", 25, 0.5, 1, 1},
        {"half the memory, 3.5 -> 4 -> 3", 27, 0.5, 1, 3},
        {"only the reserved frames: no segment", 20, 1.0, 1, 0},
        {"one frame beyond the reserve", 21, 1.0, 1, 1},
        {"two frames beyond the reserve become one", 22, 1.0, 1, 1},
        {"more segments than frames", 40, 1.0, 32, 0},
        {"a failed SetAoi (negative status)", -1, 1.0, 1, 0},
        {"no segments", 8021, 1.0, 0, 0},
        {"more than 32 segments", 8021, 1.0, 33, 0},
        {"largest memory", 2147483647, 1.0, 32, 67108863},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t perSegment = FramesPerSegment(c.frames, c.share, c.segments);
        EXPECT_EQ(perSegment, c.expected);
        // A result of 0 means no segment, so the odd-count and fit checks only apply to positive
        // results.
        if (perSegment > 0) {
            EXPECT_EQ(perSegment % 2, 1);
            // Both sides are widened to 64 bits so the product of per-segment frames and segment
            // count cannot overflow int32. Every segment together must leave the 20 reserved
            // frames free.
            EXPECT_LE(int64_t{perSegment} * c.segments, int64_t{c.frames} - 20);
        }
    }
}

// Finds a row by its exact item text with a linear search. A misspelt name in the table below
// throws, so it fails the test loudly rather than checking a different row.
const TEepromRow& Row(const char* item) {
    for (const TEepromRow& row : EepromRows())
        if (std::string_view(row.Item) == item)
            return row;
    throw std::logic_error(item);
}

TEST(EepromRows, CellsAreCheckedBeforeTheRecordChanges) {
    // Pins the table at 54 rows, so adding or dropping a row makes this test fail until the cases
    // are reviewed.
    ASSERT_EQ(EepromRows().size(), 54u);
    struct Case {
        const char* item;
        const char* text;
        const char* problem; // empty: stored
        const char* shownAfter;
    };
    const Case cases[] = {
        {"PXA FW Version", "8123", "", "8123"},
        {"PXA FW Version", "81a3", "must be a number", nullptr},
        {"CPU FW Version", "40A0", "", "40A0"},
        {"CPU FW Version", "1FFFF", "between 0 and 65535", nullptr},
        {"Vid Mem Size", "-1", "between 0 and 65535", nullptr},
        {"Temp High Threshold", "-40", "", "-40"},
        {"Temp Fault Threshold", "40000", "between -32768 and 32767", nullptr},
        {"Temp Fault Threshold", "", "must be a number", nullptr},
        {"Pixel Clock", "7o312", "must be a number", nullptr},
        {"Pixel Clock", "703125", "", "70312"}, // cut to the field
        {"Model", "VI", "", "VI"},              // padded with zero bytes
        {"Serial No", "12\t4", "plain text", nullptr},
        {"AOI Top", "0", "cannot be written", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " = " + c.text);
        // The record is filled with the repeating ASCII digits '0' to '9'. Any byte a refused
        // value touched would then differ from the copy in before.
        TSettingsBytes record{};
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<uint8_t>(0x30 + i % 10);
        const TSettingsBytes before = record;
        const QString problem = StoreEepromValue(Row(c.item), QString::fromUtf8(c.text), record);
        // An empty problem text marks a value that must be stored and then read back as
        // shownAfter.
        if (*c.problem == '\0') {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_EQ(EepromValueText(Row(c.item), record).toStdString(), c.shownAfter);
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
            // Each refusal message must also name the item, not only the rule it broke.
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.item)));
            EXPECT_EQ(record, before) << "a refused value leaves the record alone";
        }
    }
}

// This image is 300 bytes of filler, and its first two bytes differ from those of Program().
QByteArray Bitstream() {
    QByteArray image(300, '\x11');
    image[0] = '\xFF';
    image[1] = '\0';
    return image;
}

// This image is 1200 bytes of filler that starts with the letters M and Z.
QByteArray Program() {
    QByteArray image(1200, '\x22');
    image[0] = 'M';
    image[1] = 'Z';
    return image;
}

TEST(FirmwareFiles, OnlyImagesOfTheirPartAreSent) {
    struct Case {
        const char* name;
        TFirmwarePart part;
        QByteArray image;
        const char* problem; // empty: accepted
    };
    const Case cases[] = {
        {"bitstream to the CPU FPGA", TFirmwarePart::Cpu, Bitstream(), ""},
        {"bitstream to the image FPGA", TFirmwarePart::Img, Bitstream(), ""},
        {"program to the camera", TFirmwarePart::Pxa, Program(), ""},
        {"program to an FPGA", TFirmwarePart::Mem, Program(),
         "not a bitstream for the MEM FPGA (memfpga-****.bit)"},
        {"bitstream as program", TFirmwarePart::Pxa, Bitstream(), "not a PXA firmware image"},
        {"text file", TFirmwarePart::Img, QByteArray("imgfpga version 2\n").repeated(10),
         "not a bitstream for the IMG FPGA"},
        {"empty file", TFirmwarePart::Cpu, QByteArray(), "empty"},
        {"bitstream larger than the flash", TFirmwarePart::Mem, Bitstream() + QByteArray(1024 * 1024, '\0'),
         "larger than the FPGA flash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes the target part and the whole image, and returns an empty string when
        // the file may be sent. A non-empty result only has to contain the case's expected text.
        const QString problem = FirmwareFileProblem(c.part, c.image);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    }
}

TEST(DacWindow, VoltageReadOutAndPresets) {
    // The read-outs fit code × 3.3 ÷ 1023 shown to three decimals, followed by two spaces and the
    // raw code. For example, 512 × 3.3 ÷ 1023 ≈ 1.6516, shown as 1.652.
    EXPECT_EQ(TDACForm::VoltageText(1023), QStringLiteral("3.300V  1023"));
    EXPECT_EQ(TDACForm::VoltageText(0), QStringLiteral("0.000V  0"));
    EXPECT_EQ(TDACForm::VoltageText(512), QStringLiteral("1.652V  512"));
    ASSERT_TRUE(TDACForm::Preset(QStringLiteral("TQ Default")));
    // Entry 13 of the default preset is checked as a sample value.
    EXPECT_EQ((*TDACForm::Preset(QStringLiteral("TQ Default")))[13], 258);
    // The two Mega presets hold equal values.
    EXPECT_EQ(TDACForm::Preset(QStringLiteral("Mega Colour")), TDACForm::Preset(QStringLiteral("Mega Mono")));
    // An unknown preset name yields a false result instead of a table.
    EXPECT_FALSE(TDACForm::Preset(QStringLiteral("Factory")));
}

} // namespace

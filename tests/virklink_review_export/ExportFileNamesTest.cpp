/*
 * Tests of export naming: NumberedFileName pads a frame number to the digit count of the longer of
 * start and end and puts a minus before negatives; ExportExtension gives each format's extension,
 * RemoveExtension strips only a final extension, and IsKnownExportFormat accepts codes 1-5 and 9.
 */
#include <gtest/gtest.h>

#include "virklink/review/export/ExportFileNames.h"

namespace {

using review::ExportExtension;
using review::ExportFormat;
using review::NumberedFileName;

// -5..12 gives two digits, so -5 becomes -05 and 0 becomes 00.
TEST(ExportFileNames, SequenceNamesArePaddedToTheLongerEndWithASignForNegativeFrames) {
    std::vector<std::string> names;
    for (int frame = -5; frame <= 12; ++frame)
        names.push_back(NumberedFileName("/x/path", frame, -5, 12, ".tif"));
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names.front(), "/x/path-05.tif");
    EXPECT_EQ(names[4], "/x/path-01.tif");
    EXPECT_EQ(names[5], "/x/path00.tif");
    EXPECT_EQ(names[6], "/x/path01.tif");
    EXPECT_EQ(names.back(), "/x/path12.tif");

    struct Case {
        int frame, start, end;
        const char* expected;
    };
    // -500..499 gives width 3, so 3 is 003 and -500 needs no padding; -1000..20 gives width 4, so
    // -3 is -0003.
    const Case cases[] = {
        {0, 0, 0, "shot0.JPG"},
        {7, 7, 8, "shot7.JPG"},
        {-500, -500, 499, "shot-500.JPG"},
        {3, -500, 499, "shot003.JPG"},
        {-3, -1000, 20, "shot-0003.JPG"},
        {20, -1000, 20, "shot0020.JPG"},
        {123456, 0, 123456, "shot123456.JPG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberedFileName("shot", c.frame, c.start, c.end, ".JPG"), c.expected);
}

TEST(ExportFileNames, ExtensionsAndPathsWithoutExtension) {
    EXPECT_EQ(ExportExtension(ExportFormat::Avi), ".AVI");
    EXPECT_EQ(ExportExtension(ExportFormat::AviGrey), ".AVI");
    EXPECT_EQ(ExportExtension(ExportFormat::TiffSequence), ".tif");
    EXPECT_EQ(ExportExtension(ExportFormat::MultiPageTiff), ".tif");
    EXPECT_EQ(ExportExtension(ExportFormat::JpegSequence), ".JPG");
    EXPECT_EQ(ExportExtension(ExportFormat::BmpSequence), ".bmp");
    // Only an extension after the last slash is removed, so "b.c" keeps its dot, ".hidden" stays
    // whole, and "run.2.AVI" loses only ".AVI".
    EXPECT_EQ(review::RemoveExtension("/a/b.c/shot.tif"), "/a/b.c/shot");
    EXPECT_EQ(review::RemoveExtension("/a/b.c/shot"), "/a/b.c/shot");
    EXPECT_EQ(review::RemoveExtension("/a/.hidden"), "/a/.hidden");
    EXPECT_EQ(review::RemoveExtension("run.2.AVI"), "run.2");
    // Codes 1-5 and 9 are known; 0, 6, 7, 8, 10 and -1 are not.
    for (int index : {1, 2, 3, 4, 5, 9})
        EXPECT_TRUE(review::IsKnownExportFormat(index));
    for (int index : {0, 6, 7, 8, 10, -1})
        EXPECT_FALSE(review::IsKnownExportFormat(index));
}

} // namespace

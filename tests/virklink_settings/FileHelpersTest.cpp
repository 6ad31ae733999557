// File-name, disk-space and frame-period helpers.

#include "virklink/settings/FileHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(ShellFileHelpers, UniqueFileNameCountsPastExistingFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + "/x";

    QString path = base + ".kyf";
    MakeFileNameUnique(path);
    EXPECT_EQ(path, base + "_0000.kyf");

    Touch(base + "_0000.kyf");
    path = base + ".kyf";
    MakeFileNameUnique(path);
    EXPECT_EQ(path, base + "_0001.kyf");

    // A gap is filled first; the plain name existing does not matter.
    Touch(base + ".kyf");
    Touch(base + "_0001.kyf");
    Touch(base + "_0003.kyf");
    path = base + ".kyf";
    MakeFileNameUnique(path);
    EXPECT_EQ(path, base + "_0002.kyf");

    for (int i = 0; i <= 9; ++i)
        Touch(base + QString("_%1.avi").arg(i, 4, 10, QChar('0')));
    path = base + ".avi";
    MakeFileNameUnique(path);
    EXPECT_EQ(path, base + "_0010.avi");

    // Without a dotted extension the counter goes at the end.
    path = dir.path() + "/clip";
    MakeFileNameUnique(path);
    EXPECT_EQ(path, dir.path() + "/clip_0000");
}

TEST(ShellFileHelpers, FramePeriodRoundsHalvesToEven) {
    struct Case {
        int32_t fps;
        int32_t periodUs;
    };
    const Case cases[] = {
        {2000, 500},  {0, 2000}, {-5, 2000}, {1000, 1000}, {3000, 333}, {6000, 167}, // 166.67
        {400000, 2},                                                                 // 2.5 rounds to even
        {133333, 8},                                                                 // 7.50002 rounds up
        {1, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramePeriodUs(c.fps), c.periodUs) << c.fps;
}

TEST(ShellFileHelpers, DiskSpaceComparesAvailableBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(EnoughDiskSpace(0, dir.path()));
    EXPECT_TRUE(EnoughDiskSpace(1, dir.path()));
    EXPECT_FALSE(EnoughDiskSpace(std::numeric_limits<int64_t>::max(), dir.path()));
    // Compared as 64-bit numbers: 2^62 bytes must not wrap into a small figure.
    EXPECT_FALSE(EnoughDiskSpace(int64_t{1} << 62, dir.path()));
    EXPECT_FALSE(EnoughDiskSpace(1, dir.path() + "/does/not/exist"));
}

} // namespace

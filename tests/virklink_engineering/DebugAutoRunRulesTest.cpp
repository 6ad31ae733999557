// The arithmetic of the debug auto run: the saved range, the file names and the random delay.
#include "virklink/engineering/DebugAutoRunRules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace engineering;

TEST(DebugAutoRunRules, SaveRangeIsCutToTheRecording) {
    struct Case {
        int32_t wantedStart, wantedEnd, first, last, start, end;
    };
    const Case cases[] = {
        {-50, 300, -1000, 1000, -50, 300}, // inside the recording
        {-50, 300, -20, 100, -20, 100},    // wider on both sides
        {-50, 300, 0, 5000, 0, 300},       // trigger at the first frame
        {-50, 300, -5000, -10, -50, -10},  // trigger at the end
    };
    for (const Case& c : cases) {
        const SaveRange range = ClampSaveRange(c.wantedStart, c.wantedEnd, c.first, c.last);
        EXPECT_EQ(range.start, c.start) << c.first << ".." << c.last;
        EXPECT_EQ(range.end, c.end) << c.first << ".." << c.last;
    }
}

TEST(DebugAutoRunRules, FileNamesCountUpUnlessOverwriting) {
    std::set<QString> taken;
    const auto exists = [&](const QString& path) { return taken.count(path) > 0; };
    EXPECT_EQ(AutoRunFileName("/data/", "Autorun", false, exists), "/data/Autorun0000.kyf");
    taken = {"/data/Autorun0000.kyf", "/data/Autorun0001.kyf", "/data/Autorun0003.kyf"};
    // The first free number, not one past the highest.
    EXPECT_EQ(AutoRunFileName("/data/", "Autorun", false, exists), "/data/Autorun0002.kyf");
    // Overwriting always writes the same file, taken or not.
    EXPECT_EQ(AutoRunFileName("/data/", "Autorun", true, exists), "/data/Autorun0000.kyf");
}

TEST(DebugAutoRunRules, RandomDelayIsNeverZero) {
    struct Case {
        int32_t minimum, maximum, drawn, seconds, bound;
    };
    const Case cases[] = {
        {10, 18, 5, 5, 8},  // 0..7 drawn
        {10, 18, 0, 1, 8},  // a zero becomes one second
        {10, 10, 0, 1, -1}, // nothing to draw from: one second, no draw
        {18, 10, 0, 1, -1}, // minimum above maximum: the same
    };
    for (const Case& c : cases) {
        int32_t boundSeen = -1;
        const int32_t seconds = RandomTriggerDelaySeconds(c.minimum, c.maximum, [&](int32_t bound) {
            boundSeen = bound;
            return c.drawn;
        });
        EXPECT_EQ(seconds, c.seconds) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(boundSeen, c.bound) << c.minimum << ".." << c.maximum;
    }
}

} // namespace

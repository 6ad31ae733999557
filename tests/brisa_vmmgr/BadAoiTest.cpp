// Areas of interest a host may send with any 32-bit corners: refused with the exact size in the
// log, nothing changed, and no arithmetic that overflows on the way (the sanitizer build of this
// test stops the camera at the first undefined operation).

#include <climits>
#include <string>

#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

class BadAoiTest : public CameraFixture {};

TEST_F(BadAoiTest, RefusedWithTheirExactSizeAndNothingChanges) {
    startCamera();
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {10}).status(), 1);
    const auto before = cmd(LinkCommand::GetAoi, {0, 0, 0, 0, 1});
    ASSERT_EQ(before.status(), 0);

    struct Case {
        int seg, top, left, bottom, right;
        const char* logged; // the message after "CVmMgr::CamSetAoi: INVALID "
    };
    const Case cases[] = {
        {1, -5, -5, 100000, 100000, "T:-5 B:100000 L:-5 R:100000 W:100006 H:100006 B:10001200036"},
        {1, INT_MIN, INT_MIN, INT_MAX, INT_MAX,
         "T:-2147483648 B:2147483647 L:-2147483648 R:2147483647 W:4294967296 H:4294967296 "
         "B:9223372036854775807"},
        {1, INT_MAX, INT_MAX, INT_MIN, INT_MIN,
         "T:2147483647 B:-2147483648 L:2147483647 R:-2147483648 W:-4294967294 H:-4294967294 "
         "B:9223372036854775807"},
        {1, 0, INT_MIN, 511, INT_MAX,
         "T:0 B:511 L:-2147483648 R:2147483647 W:4294967296 H:512 B:2199023255552"},
        {0, INT_MAX, 0, INT_MIN, 511,
         "T:2147483647 B:-2147483648 L:0 R:511 W:512 H:-4294967294 B:-2199023254528"},
        {7, 0, 0, 511, 511 + 1024, "T:0 B:511 L:0 R:1535 W:1536 H:512 B:786432"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(setAoi(c.seg, c.top, c.left, c.bottom, c.right), -2);
        EXPECT_TRUE(camera_->waitForLog(std::string("CVmMgr::CamSetAoi: INVALID ") + c.logged + "\r\n"));
    }

    const auto after = cmd(LinkCommand::GetAoi, {0, 0, 0, 0, 1});
    ASSERT_EQ(after.status(), 0);
    for (int word = 1; word <= 4; ++word)
        EXPECT_EQ(after.result(word), before.result(word)) << "corner " << word;
    EXPECT_EQ(cmd(LinkCommand::GetFrameSize, {1}).status(), 512 * 512 + 384);
    EXPECT_EQ(cmd(LinkCommand::GetStatus, {0}).status(), 0) << "the camera still serves";
}

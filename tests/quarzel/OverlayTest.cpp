// Two-image overlay and paste: blend modes against the double-exposure overlay,
// the reflecting edge rule, aliasing, empty overlays and clipping.
#include "tests/quarzel/TestBitmaps.h"

#include <gtest/gtest.h>

using namespace quarzel_test;

TEST(Overlay, BlendModesMatchTheDoubleExposureOverlayWhereBothRulesAgree) {
    const cv::Mat base = noisePicture(20, 30, 21);
    const cv::Mat over = noisePicture(12, 17, 22);
    // Non-negative offsets: reflection and wrap-around read the same overlay pixels.
    for (auto [dx, dy] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{40, 25}}) {
        for (int mode = 0; mode <= 6; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " offset " << dx << "," << dy);
            BitmapPtr b = fromMat(base);
            BitmapPtr o = fromMat(over);
            // The 1 x 1 output has to come back at the base's 30 x 20 size to compare equal with
            // the reference.
            BitmapPtr output(QRZL_BitmapCreate(1, 1));
            BitmapPtr reference(QRZL_BitmapCreate(30, 20));
            ASSERT_EQ(QRZL_Overlay(mode, dx, dy, b.get(), o.get(), output.get()), QRZL_OK);
            // Mk2 takes the offsets before the output and the mode last, and edge mode 0 is its
            // wrap-around rule.
            ASSERT_EQ(QRZL_Overlay_Mk2(b.get(), o.get(), dx, dy, reference.get(), 0, mode), QRZL_OK);
            EXPECT_TRUE(samePixels(toMat(output.get()), toMat(reference.get())));
            EXPECT_TRUE(samePixels(toMat(b.get()), base)) << "the base is only read";
        }
    }
}

TEST(Overlay, NegativeOffsetsReflectWhereTheDoubleExposureOverlayWraps) {
    const cv::Mat base(4, 4, CV_8UC3, cv::Scalar::all(0));
    cv::Mat over(5, 5, CV_8UC3);
    for (int r = 0; r < 5; ++r)
        over.row(r).setTo(cv::Scalar::all(10 * (r + 1))); // row r has grey 10(r+1)
    BitmapPtr b = fromMat(base);
    BitmapPtr o = fromMat(over);
    BitmapPtr output(QRZL_BitmapCreate(4, 4));
    // With dy = -1, output row 0 reads overlay row -1, which reflects to row 1 (grey 20) without
    // repeating row 0; output row 1 reads row 0 (grey 10).
    ASSERT_EQ(QRZL_Overlay(5, 0, -1, b.get(), o.get(), output.get()), QRZL_OK); // max(b, o) = o
    EXPECT_EQ(toMat(output.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(20, 20, 20)) << "row -1 reads row 1";
    EXPECT_EQ(toMat(output.get()).at<cv::Vec3b>(1, 0), cv::Vec3b(10, 10, 10));
    // The same offset under Mk2 wraps row -1 to row 4, whose grey is 10 x 5 = 50, so the two rules
    // really differ here.
    ASSERT_EQ(QRZL_Overlay_Mk2(b.get(), o.get(), 0, -1, output.get(), 0, 5), QRZL_OK);
    EXPECT_EQ(toMat(output.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(50, 50, 50)) << "wraps to the last row";

    // Offsets far beyond the overlay end at once.
    ASSERT_EQ(QRZL_Overlay(5, INT32_MIN, INT32_MAX, b.get(), o.get(), output.get()), QRZL_OK);
}

// Unlike Mk2, which returns QRZL_OK for an unknown mode, this function reports QRZL_NOT_APPLIED
// for modes 7 and -1 and for a zero-width overlay.
TEST(Overlay, UnknownModesAndEmptyOverlaysLeaveTheOutputAlone) {
    const cv::Mat base = noisePicture(6, 7, 1);
    const cv::Mat previous = noisePicture(3, 3, 2);
    BitmapPtr b = fromMat(base);
    BitmapPtr o = fromMat(noisePicture(4, 4, 3));
    BitmapPtr empty(QRZL_BitmapCreate(0, 5));
    struct Case {
        int mode;
        QRZL_Bitmap* overlay;
    };
    for (const Case& k : {Case{7, o.get()}, Case{-1, o.get()}, Case{3, empty.get()}}) {
        BitmapPtr output = fromMat(previous);
        EXPECT_EQ(QRZL_Overlay(k.mode, 0, 0, b.get(), k.overlay, output.get()), QRZL_NOT_APPLIED);
        // The output must keep both its previous 3 x 3 size and its pixels, so nothing may be
        // resized before the request is rejected.
        EXPECT_TRUE(samePixels(toMat(output.get()), previous)) << k.mode;
    }
    // A null output is a fault, not merely a request that is not applied.
    EXPECT_EQ(QRZL_Overlay(3, 0, 0, b.get(), o.get(), nullptr), QRZL_E_INVALID);
}

TEST(Overlay, OutputMayBeTheOverlayItself) {
    const cv::Mat base = noisePicture(8, 8, 4);
    const cv::Mat over = noisePicture(8, 8, 5);
    BitmapPtr b = fromMat(base);
    BitmapPtr o = fromMat(over);
    BitmapPtr separate(QRZL_BitmapCreate(8, 8));
    // The separate result is taken first, while the overlay still holds its original pixels.
    ASSERT_EQ(QRZL_Overlay(3, 3, 2, b.get(), o.get(), separate.get()), QRZL_OK);
    // With offset 3, 2 each output pixel reads a different overlay pixel, so overwriting the
    // overlay as it goes would change later reads.
    ASSERT_EQ(QRZL_Overlay(3, 3, 2, b.get(), o.get(), o.get()), QRZL_OK);
    EXPECT_TRUE(samePixels(toMat(o.get()), toMat(separate.get())));
}

TEST(OverlayEarImage, PastesEachModeInsideTheBase) {
    const cv::Mat base = noisePicture(10, 12, 6);
    const cv::Mat over = noisePicture(4, 5, 7);
    const int startCol = 3;
    const int startRow = 2;
    using Blend = std::function<cv::Vec3b(const cv::Vec3b&, const cv::Vec3b&, int, int)>;
    // Paste modes are numbered differently from the overlay modes: 1 is a plain copy, 2 a
    // truncated average, 3 the minimum and 4 the maximum.
    const std::pair<int, Blend> modes[] = {
        {0, [](const cv::Vec3b& b, const cv::Vec3b& o, int r, int c) { return (r + c) % 2 ? o : b; }},
        {1, [](const cv::Vec3b&, const cv::Vec3b& o, int, int) { return o; }},
        {2,
         [](const cv::Vec3b& b, const cv::Vec3b& o, int, int) {
             return cv::Vec3b(uint8_t((b[0] + o[0]) / 2), uint8_t((b[1] + o[1]) / 2),
                              uint8_t((b[2] + o[2]) / 2));
         }},
        {3, [](const cv::Vec3b& b, const cv::Vec3b& o, int,
               int) { return cv::Vec3b(std::min(b[0], o[0]), std::min(b[1], o[1]), std::min(b[2], o[2])); }},
        {4, [](const cv::Vec3b& b, const cv::Vec3b& o, int,
               int) { return cv::Vec3b(std::max(b[0], o[0]), std::max(b[1], o[1]), std::max(b[2], o[2])); }},
    };
    for (const auto& [mode, blend] : modes) {
        BitmapPtr b = fromMat(base);
        BitmapPtr o = fromMat(over);
        ASSERT_EQ(QRZL_OverlayEarImage(b.get(), o.get(), startCol, startRow, mode), QRZL_OK);
        // Pixels outside the pasted rectangle stay as the base had them.
        cv::Mat expected = base.clone();
        for (int r = startRow; r < startRow + over.rows; ++r) {
            for (int c = startCol; c < startCol + over.cols; ++c) {
                expected.at<cv::Vec3b>(r, c) =
                    blend(base.at<cv::Vec3b>(r, c), over.at<cv::Vec3b>(r - startRow, c - startCol), r, c);
            }
        }
        EXPECT_TRUE(samePixels(toMat(b.get()), expected)) << "mode " << mode;
    }
}

TEST(OverlayEarImage, EdgesClipAndUndefinedRequestsChangeNothing) {
    const cv::Mat base = noisePicture(10, 12, 8);
    const cv::Mat over = noisePicture(4, 5, 9);
    struct Case {
        int startCol, startRow, mode;
        int32_t status;
        int changedAtMost;
    };
    const Case cases[] = {
        {11, 9, 1, QRZL_OK, 1},      // bottom-right pixel: only that pixel
        {12, 0, 1, QRZL_OK, 0},      // beyond the last column
        {0, 10, 1, QRZL_OK, 0},      // beyond the last row
        {-3, -2, 1, QRZL_OK, 2 * 2}, // only the overlay's visible corner
        {INT32_MIN, INT32_MAX, 1, QRZL_OK, 0},
        {2, 2, 5, QRZL_NOT_APPLIED, 0},
        {2, 2, -1, QRZL_NOT_APPLIED, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.startCol << "," << k.startRow << " mode " << k.mode);
        BitmapPtr b = fromMat(base);
        BitmapPtr o = fromMat(over);
        ASSERT_EQ(QRZL_OverlayEarImage(b.get(), o.get(), k.startCol, k.startRow, k.mode), k.status);
        const cv::Mat result = toMat(b.get());
        int changed = 0;
        for (int r = 0; r < base.rows; ++r) {
            for (int c = 0; c < base.cols; ++c)
                changed += result.at<cv::Vec3b>(r, c) != base.at<cv::Vec3b>(r, c);
        }
        // The check is an upper bound because a pasted noise pixel can equal the base pixel it
        // replaces.
        EXPECT_LE(changed, k.changedAtMost);
        if (k.startCol == -3) {
            EXPECT_EQ(result.at<cv::Vec3b>(0, 0), over.at<cv::Vec3b>(2, 3));
            EXPECT_EQ(result.at<cv::Vec3b>(1, 1), over.at<cv::Vec3b>(3, 4));
        }
    }
    BitmapPtr b = fromMat(base);
    BitmapPtr empty(QRZL_BitmapCreate(3, 0));
    // A zero-height overlay is rejected like an unknown mode, not treated as a paste that changes
    // nothing.
    EXPECT_EQ(QRZL_OverlayEarImage(b.get(), empty.get(), 0, 0, 1), QRZL_NOT_APPLIED);
    // Pasting a bitmap into itself reads the overlay as it was before the paste.
    BitmapPtr self = fromMat(base);
    ASSERT_EQ(QRZL_OverlayEarImage(self.get(), self.get(), 1, 1, 1), QRZL_OK);
    cv::Mat expected = base.clone();
    // Pasting at 1, 1 shifts the whole 12 x 10 picture, so its top 11 x 9 block moves down and
    // right by one. The top row and left column keep their base pixels.
    base(cv::Rect(0, 0, 11, 9)).copyTo(expected(cv::Rect(1, 1, 11, 9)));
    EXPECT_TRUE(samePixels(toMat(self.get()), expected));
}

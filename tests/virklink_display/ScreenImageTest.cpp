// The screen form of the display image: the same colours as the image itself, for every width
// (the fast path takes four pixels at a time and finishes a row one by one).
#include "virklink/display/ScreenImage.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace display {
namespace {

// The crop starts at (17, 9), so the 480 × 320 case needs a photograph of at least 497 × 329.
QImage photoCrop(int width, int height) {
    const QImage photo = test::toImage(test::loadPhoto("astronaut.png"));
    return photo.copy(17, 9, width, height);
}

TEST(ScreenImage, KeepsEveryPixelForAnyWidth) {
    // Against four-pixel groups these widths leave remainders 1, 1, 2, 3, 1 and 0, covering the
    // one-by-one tail and a row with no tail.
    for (const QSize size :
         {QSize(1, 1), QSize(5, 3), QSize(6, 2), QSize(7, 4), QSize(33, 5), QSize(480, 320)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const QImage image = photoCrop(size.width(), size.height());
        ASSERT_EQ(image.format(), QImage::Format_BGR888);
        QImage screen;
        toScreenImage(image, screen);
        ASSERT_EQ(screen.format(), QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), size);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // pixel() compares as QRgb, so BGR888 and RGB32 are compared by colour rather than
                // by bytes.
                ASSERT_EQ(screen.pixel(x, y), image.pixel(x, y)) << "at " << x << ", " << y;
            }
        }
    }
}

// The mirrored image has the same size, so a second call may write into the first call's buffer.
// Once kept shares that buffer, the third call must write elsewhere, so kept still shows the
// second image.
TEST(ScreenImage, ReusesItsBufferButNeverOneThatIsShared) {
    const QImage first = photoCrop(64, 32);
    const QImage second = first.mirrored(true, false);
    QImage screen;
    toScreenImage(first, screen);
    const uchar* buffer = screen.constBits();
    toScreenImage(second, screen);
    EXPECT_EQ(screen.constBits(), buffer);
    EXPECT_EQ(screen, second.convertToFormat(QImage::Format_RGB32));

    const QImage kept = screen; // shares the buffer
    toScreenImage(first, screen);
    EXPECT_EQ(kept, second.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(screen, first.convertToFormat(QImage::Format_RGB32));
}

TEST(ScreenImage, OtherFormatsAreConverted) {
    QImage grey(9, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = static_cast<uchar>(x * 25 + y);
    QImage screen;
    toScreenImage(grey, screen);
    EXPECT_EQ(screen, grey.convertToFormat(QImage::Format_RGB32));
}

} // namespace
} // namespace display

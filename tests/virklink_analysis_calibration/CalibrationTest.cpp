// Calibration maths and texts, the mapping between image control and image, and the grid lines.

#include "virklink/analysis/calibration/Calibration.h"
#include "virklink/analysis/calibration/ImageMapping.h"
#include "virklink/analysis/calibration/MeasureOverlay.h"
#include "virklink/display/Rotation.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

using namespace calibration;

TEST(Calibration, HundredPixelsAreFiveMillimetres) {
    const std::optional<double> distance = ParseDistance(QStringLiteral("5"));
    ASSERT_TRUE(distance);
    const std::optional<float> scale = ScaleFromDistance(*distance, PixelDistance({10, 20}, {70, 100}));
    ASSERT_TRUE(scale);
    EXPECT_EQ(*scale, 0.05f);
    EXPECT_EQ(DialogStatusText(*scale, QStringLiteral("mm")), QStringLiteral("1 pixel = 0.050 mm"));
    // Two clicks 100 pixels apart and 50 mm: 0.5 mm per pixel, four decimals on the page.
    EXPECT_EQ(CalibrationLabelText(*ScaleFromDistance(50, 100), QStringLiteral("mm")),
              QStringLiteral("1 Pixel = 0.5000 mm"));
    // Coinciding clicks or a zero distance give no scale instead of an infinite or zero one.
    EXPECT_FALSE(ScaleFromDistance(5, 0));
    EXPECT_FALSE(ScaleFromDistance(0, 100));
}

TEST(Calibration, PositionsFromTheOrigin) {
    const struct {
        QPointF image, origin;
        double height; // 0: the plain Y direction
        QPointF expected;
    } cases[] = {
        {{40, 99}, {0, 0}, 100, {2, 0.05}},    // the bottom row of a 100-row image: one pixel up
        {{40, 0}, {0, 0}, 100, {2, 5}},        // the top row
        {{40, 30}, {10, 20}, 100, {1.5, 4.5}}, // origin placed at (10, 20)
        {{40, 30}, {10, 20}, 0, {1.5, -0.5}},  // the other direction: minus the rows below the origin
        {{10, 20}, {10, 20}, 0, {0, 0}},       // the origin itself
    };
    for (const auto& c : cases) {
        const QPointF p = CalibratedPosition(c.image, 0.05, c.origin, c.height);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-12) << c.image.x() << "," << c.image.y();
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-12) << c.image.x() << "," << c.image.y();
    }
}

TEST(Calibration, DistanceTexts) {
    // The text is read the same way whatever the operator's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* text;
        bool number;   // read as a number while typing
        bool accepted; // "OK" closes the dialog
        const char* message;
        bool clears;
    };
    const Case cases[] = {
        {"5", true, true, "", false},
        {"5.0", true, true, "", false},
        {"0.25", true, true, "", false},
        {"5,0", false, false, "Please enter a number only.", true},
        {"5,000", false, false, "Please enter a number only.", true},
        {"", false, false, "Please enter the calibration distance.", false},
        {"-5", true, false, "Please enter a number only.", true},
        {"1e3", true, false, "Please enter a number only.", true},
        {"5 mm", false, false, "Please enter a number only.", true},
        {"1.2.3", false, false, "Please enter a number only.", true},
        {".", false, false, "Please enter a number only.", true},
        {"0", true, false, "The calibration distance must be greater than 0.", false},
        {"\xd9\xa5", false, false, "Please enter a number only.", true}, // Arabic-Indic five
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ParseDistance(text).has_value(), c.number) << c.text;
        const TDistanceCheck check = CheckDistanceForOk(text);
        EXPECT_EQ(check.accepted, c.accepted) << c.text;
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(check.clearEdit, c.clears) << c.text;
    }
    EXPECT_TRUE(CheckDistanceForOk(QStringLiteral("")).error == false);
    QLocale::setDefault(QLocale::c());
}

TEST(Calibration, NumberTexts) {
    struct Case {
        double value;
        int precision, digits;
        const char* text;
    };
    const Case cases[] = {
        {0.24, 4, 7, "0.2400000"}, {123.456789, 4, 7, "123.5000000"}, {0.05f, 8, 3, "0.050"},
        {1.0, 4, 7, "1.0000000"},  {1279.96, 4, 7, "1280.0000000"},   {-0.00001, 4, 7, "-0.0000100"},
        {-0.0, 4, 7, "0.0000000"}, {12345.6, 4, 7, "1.235E+04"},      {25.0, 15, 4, "25.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.precision, c.digits), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(FormatGeneral5(123.456789), QStringLiteral("123.46"));
    EXPECT_EQ(FormatGeneral5(60.0), QStringLiteral("60"));
    EXPECT_EQ(FormatGeneral5(std::nan("")), QString());
    EXPECT_EQ(MeasureText({0, 0}, {30, 40}, 0.5, QStringLiteral("mm")), QStringLiteral("25.0000 mm"));
}

TEST(Calibration, GridControls) {
    const std::pair<const char*, int> frequencies[] = {{"1a", 10}, {"-3", 10}, {"0", 10},          {"", 10},
                                                       {"25", 25}, {" 7 ", 7}, {"99999999999", 10}};
    for (const auto& [text, value] : frequencies)
        EXPECT_EQ(GridFrequencyFromText(QString::fromLatin1(text)), value) << text;
    const std::pair<double, double> rotations[] = {{90.0, 0.0},  {95.0, 0.0},  {-1.1, 89.0},
                                                   {-1.0, -1.0}, {45.5, 45.5}, {89.9, 89.9}};
    for (const auto& [in, out] : rotations)
        EXPECT_DOUBLE_EQ(WrapGridRotation(in), out) << in;
}

TEST(ImageMapping, ZoomAndScroll) {
    // Zoom 2, scrolled by (10, 20): screen (100, 50) is image (60, 45).
    const TViewMapping view{2.0, {10, 20}, {0, 0}};
    EXPECT_EQ(view.ScreenToImage({100, 50}), QPointF(60, 45));
    EXPECT_EQ(view.ImageToScreen({60, 45}), QPointF(100, 50));
    // Negative scroll offsets count as 0; a centring margin moves the origin.
    const TViewMapping centred{0.5, {-4, -8}, {30, 12}};
    EXPECT_EQ(centred.ScreenToImage({80, 62}), QPointF(100, 100));
}

TEST(ImageMapping, ZoomTimesRotationFindsTheSamePixel) {
    // A frame whose every pixel is unique; whatever the zoom and rotation, the image point under
    // the mouse maps back to the frame pixel the display image shows there.
    const QSize frameSize(40, 24);
    QImage frame(frameSize, QImage::Format_BGR888);
    for (int y = 0; y < frameSize.height(); ++y)
        for (int x = 0; x < frameSize.width(); ++x)
            frame.setPixel(x, y, qRgb(x * 6, y * 10, 77));
    const struct {
        int rotation;
        QPointF frameOfDisplayOrigin; // the frame point under display (0.5, 0.5)
    } rotations[] = {{0, {0.5, 0.5}}, {90, {0.5, 23.5}}, {180, {39.5, 23.5}}, {270, {39.5, 0.5}}};
    for (const auto& r : rotations) {
        const QImage shown = display::rotateDisplayImage(frame, r.rotation);
        ASSERT_EQ(shown.size(), DisplaySize(frameSize, r.rotation));
        EXPECT_EQ(DisplayToFrame({0.5, 0.5}, r.rotation, frameSize), r.frameOfDisplayOrigin) << r.rotation;
        for (const double zoom : {0.5, 1.0, 2.0}) {
            const TViewMapping view{zoom, {3, 2}, {7, 5}};
            for (int sy = 0; sy < 30; sy += 3) {
                for (int sx = 0; sx < 30; sx += 3) {
                    // Off the pixel edges, where either neighbour would be right.
                    const QPointF d = view.ScreenToImage({sx + 7.3, sy + 5.3});
                    if (d.x() >= shown.width() || d.y() >= shown.height())
                        continue;
                    const QPointF f = DisplayToFrame(d, r.rotation, frameSize);
                    const QPoint dp(static_cast<int>(d.x()), static_cast<int>(d.y()));
                    const QPoint fp(static_cast<int>(std::floor(f.x())), static_cast<int>(std::floor(f.y())));
                    ASSERT_EQ(shown.pixel(dp), frame.pixel(fp))
                        << "rotation " << r.rotation << " zoom " << zoom << " screen " << sx << "," << sy;
                    const QPointF back = FrameToDisplay(f, r.rotation, frameSize);
                    EXPECT_NEAR(back.x(), d.x(), 1e-9);
                    EXPECT_NEAR(back.y(), d.y(), 1e-9);
                    EXPECT_NEAR(view.ImageToScreen(d).x(), sx + 7.3, 1e-9);
                }
            }
        }
    }
}

TEST(Grid, LinesAndCircles) {
    const QSize image(200, 100);
    const TViewMapping view{1.0, {0, 0}, {0, 0}};
    TGridSettings grid;
    grid.On = true;
    grid.Frequency = 10;
    grid.OriginX = 5;
    grid.OriginY = 5;
    // "X": horizontal lines every 10 / 0.5 = 20 pixels through the origin's row.
    std::vector<QLineF> lines = GridLines(grid, 0.5, view, image);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].y1(), 5 + 20.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(lines[i].y2(), lines[i].y1());
        EXPECT_DOUBLE_EQ(lines[i].x1(), 0);
        EXPECT_DOUBLE_EQ(lines[i].x2(), 200);
    }
    // "X and Y" at 30 degrees, zoom 2: two perpendicular families, spaced 10 x 2 / cos 30 = 23
    // pixels along the frame edges, each line meeting the frame.
    grid.Type = 2;
    grid.Rotation = 30;
    const TViewMapping zoomed{2.0, {0, 0}, {0, 0}};
    lines = GridLines(grid, 1.0, zoomed, image);
    const QRectF frame(0, 0, 400, 200);
    int horizontalish = 0, verticalish = 0;
    for (const QLineF& l : lines) {
        const double angle = l.angle(); // counter-clockwise degrees
        if (std::fabs(std::fmod(angle + 360, 180) - 30) < 1e-6) {
            ++horizontalish;
        } else {
            EXPECT_NEAR(std::fmod(angle + 360, 180), 120, 1e-6);
            ++verticalish;
        }
        EXPECT_TRUE(l.p1().y() <= frame.bottom() || l.p2().y() <= frame.bottom());
    }
    // Lines across the frame: the frame's extent square to the lines over the 20-pixel pitch.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_NEAR(horizontalish, (400 * s + 200 * c) / 20, 1.5);
    EXPECT_NEAR(verticalish, (400 * c + 200 * s) / 20, 1.5);
    // Polar: radii 0, 20, 40, ... below both the frame's width and height (200 screen pixels).
    grid.Type = 3;
    const TPolarGrid polar = GridCircles(grid, 1.0, zoomed, image);
    EXPECT_EQ(polar.centre, QPointF(10, 10));
    ASSERT_EQ(polar.radii.size(), 10u);
    EXPECT_DOUBLE_EQ(polar.radii.back(), 180);
    // Nothing below zoom 0.1.
    EXPECT_TRUE(GridCircles(grid, 1.0, TViewMapping{0.05, {}, {}}, image).radii.empty());
}

TEST(Grid, DrawnPixels) {
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    TGridSettings grid;
    grid.Type = 2;
    grid.Frequency = 5;
    grid.OriginX = 10;
    grid.OriginY = 10;
    {
        QPainter painter(&canvas);
        DrawGrid(painter, grid, 0.5, TViewMapping{}, canvas.size(), Qt::yellow);
        DrawReticule(painter, TViewMapping{}, canvas.size(), Qt::red);
    }
    const QRgb yellow = QColor(Qt::yellow).rgb();
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y) {
            const bool onGrid = (x - 10) % 10 == 0 || (y - 10) % 10 == 0;
            const bool onCross = (y == 50 && x >= 90 && x <= 110) || (x == 100 && y >= 40 && y <= 60);
            if (onCross)
                continue;
            ASSERT_EQ(canvas.pixel(x, y) == yellow, onGrid) << x << "," << y;
        }
    EXPECT_EQ(canvas.pixel(95, 51), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(95, 50), QColor(Qt::red).rgb());
}

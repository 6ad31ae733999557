// How one point is located in one frame: the correlation search, the quadrant and spot centres.

#include "tests/virklink_analysis_tracking/TrackingTestImages.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace tracking;

namespace {

class LocatorTest : public ::testing::Test {
protected:
    void SetUp() override { TrackingTestApp(); }

    // A correlation point with its template grabbed at (x, y) of `image`.
    static TTrackingPoint CorrelationPoint(const LumaImage& image, double x, double y, int size,
                                           int percent = 180) {
        TTrackingPoint p(0, tmCorrelation, 0, 0, 100.0);
        p.templateWidth = p.templateHeight = size;
        p.searchPercent = percent;
        p.RecomputeSearchArea();
        p.x = p.refX = x;
        p.y = p.refY = y;
        p.GrabTemplate(image);
        return p;
    }
};

TEST_F(LocatorTest, CorrelationSearchWindowAtTheFrameBorder) {
    const LumaImage image(BlobImage(40, 40, 20, 20, 6));
    struct Case {
        double x, y;
        bool searched;
    } cases[] = {
        {4.5, 20.5, true},   // template touches the left border
        {3.5, 20.5, false},  // one column beyond it
        {35.5, 20.5, true},  // touches the right border
        {36.5, 20.5, false}, // beyond it
        {20.5, 4.5, true},   // touches the top
        {20.5, 36.5, false}, // beyond the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        TTrackingPoint p = CorrelationPoint(image, c.x, c.y, 9);
        p.score = 0.5;
        EXPECT_EQ(p.CorrelationSearch(image, 0), c.searched);
        if (c.searched) {
            // The clipped search at the right and bottom borders may not reach the template's own
            // place; it still searches and stores a position.
            EXPECT_NEAR(static_cast<double>(p.x), c.x, 2.5);
            EXPECT_NEAR(static_cast<double>(p.y), c.y, 2.5);
            EXPECT_NE(p.score, 0.0);
            EXPECT_TRUE(p.HasData(0));
        } else {
            EXPECT_EQ(p.score, 0.0);
            EXPECT_EQ(static_cast<double>(p.x), c.x); // unchanged
            EXPECT_FALSE(p.HasData(0));
        }
    }
}

TEST_F(LocatorTest, CorrelationFindsAStillFeatureWhereItWasForAnyTemplateWidth) {
    // The odd-width half-pixel correction and the template fraction must cancel exactly.
    const LumaImage image(BlobImage(64, 64, 30.3, 25.7, 3));
    struct Case {
        int size;
        double x, y;
    } cases[] = {{9, 30.25, 25.75}, {10, 30.25, 25.75}, {11, 30.8, 25.1}, {12, 30.5, 25.5}, {15, 29.9, 26.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.size << " at " << c.x << ", " << c.y);
        TTrackingPoint p = CorrelationPoint(image, c.x, c.y, c.size);
        ASSERT_TRUE(p.CorrelationSearch(image, 0));
        EXPECT_NEAR(static_cast<double>(p.x), c.x, 0.15);
        EXPECT_NEAR(static_cast<double>(p.y), c.y, 0.15);
    }
    // And a moved feature is found moved by the same amount.
    const LumaImage moved(BlobImage(64, 64, 33.3, 23.7, 3));
    TTrackingPoint p = CorrelationPoint(image, 30.3, 25.7, 15);
    ASSERT_TRUE(p.CorrelationSearch(moved, 0));
    EXPECT_NEAR(static_cast<double>(p.x), 33.3, 0.25);
    EXPECT_NEAR(static_cast<double>(p.y), 23.7, 0.25);
}

TEST_F(LocatorTest, CorrelationScoreOfDegenerateSearches) {
    const LumaImage image(BlobImage(64, 64, 30, 30, 3));
    // A search area of 100 % evaluates no offset: the search rectangle's origin plus half the
    // template, plus the fraction, less the odd-width half pixel.
    TTrackingPoint whole = CorrelationPoint(image, 20.25, 22.75, 9, 100);
    ASSERT_TRUE(whole.CorrelationSearch(image, 0));
    EXPECT_EQ(whole.score, -999.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(whole.x), 4.5 + 15 + 0.25 - 0.5); // left trunc(20 - 4.5) = 15
    EXPECT_DOUBLE_EQ(static_cast<double>(whole.y), 4.5 + 18 + 0.75 - 0.5); // top trunc(23 - 4.5) = 18

    // A uniform window scores 0 against any template (its variance is taken as 1).
    const LumaImage uniform(GreyImage(64, 64, [](double, double) { return 100.0; }));
    TTrackingPoint flat = CorrelationPoint(image, 30.5, 30.5, 9);
    ASSERT_TRUE(flat.CorrelationSearch(uniform, 0));
    EXPECT_NEAR(flat.score, 0.0, 1e-9);
}

TEST_F(LocatorTest, QuadrantCentre) {
    const double cx = 32.3, cy = 31.6;
    struct Case {
        const char* what;
        QImage image;
        bool found;
    } cases[] = {
        {"upright quadrants", QuadrantImage(64, 64, cx, cy, 0), true},
        {"quadrants turned 30 degrees", QuadrantImage(64, 64, cx, cy, 30), true},
        {"quadrants turned 45 degrees", QuadrantImage(64, 64, cx, cy, 45), true},
        {"a plain edge", GreyImage(64, 64, [cx](double x, double) { return x < cx ? 30.0 : 200.0; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LumaImage image(c.image);
        double ox = 0, oy = 0;
        int rising = 0, falling = 0;
        EXPECT_EQ(TTrackingPoint::QuadrantCircle(image, cx + 0.8, cy - 0.6, 8.4, ox, oy, &rising, &falling),
                  c.found);
        if (c.found) {
            EXPECT_EQ(rising, 2);
            EXPECT_EQ(falling, 2);
            EXPECT_NEAR(ox, cx, 0.25);
            EXPECT_NEAR(oy, cy, 0.25);
        } else {
            EXPECT_EQ(rising, 1);
            EXPECT_EQ(falling, 1);
        }
        // Placing a quadrant point 5 pixels off finds the centre through the ring search.
        TTrackingPoint p(0, tmQuadrant, 0, 0, 100.0);
        p.templateWidth = p.templateHeight = 21;
        p.RecomputeSearchArea();
        EXPECT_EQ(p.Place(image, 0, cx - 3.0, cy + 4.0), c.found);
        if (c.found) {
            EXPECT_NEAR(static_cast<double>(p.x), cx, 0.25);
            EXPECT_NEAR(static_cast<double>(p.y), cy, 0.25);
        }
    }
    // The centre may move no further than maxCentreMove in one frame.
    const LumaImage image(QuadrantImage(64, 64, cx, cy, 0));
    TTrackingPoint p(0, tmQuadrant, 0, 0, 100.0);
    p.templateWidth = p.templateHeight = 21;
    p.maxCentreMove = 0;
    p.x = cx + 1.5;
    p.y = cy;
    EXPECT_FALSE(p.QuadrantCentre(image, false));
    EXPECT_EQ(static_cast<double>(p.x), cx + 1.5);
}

TEST_F(LocatorTest, SpotCentre) {
    const double cx = 20.3, cy = 20.8;
    const QImage light = BlobImage(48, 48, cx, cy, 2.5, 200, 20);
    const QImage dark = BlobImage(48, 48, cx, cy, 2.5, -180, 220);
    struct Case {
        const char* what;
        const QImage& image;
        TrackMethod method;
        int percent;
        bool weighted;
        double x, y, tolerance;
    } cases[] = {
        // Threshold 0 takes the whole window: its centre plus 0.5 (window at 15, 16).
        {"light, threshold 0", light, tmLightSpot, 0, false, 15 + 4 + 0.5, 16 + 4 + 0.5, 1e-9},
        {"light, 50 %", light, tmLightSpot, 50, false, cx, cy, 0.2},
        {"light, weighted", light, tmLightSpot, 30, true, cx, cy, 0.25},
        {"dark, 50 %", dark, tmDarkSpot, 50, false, cx, cy, 0.2},
        {"dark, weighted", dark, tmDarkSpot, 30, true, cx, cy, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LumaImage image(c.image);
        TTrackingPoint p(0, c.method, 0, 0, 100.0);
        p.spotPercent = c.percent;
        p.weightedCog = c.weighted;
        p.x = cx;
        p.y = cy;
        ASSERT_TRUE(p.SpotCentre(image, false));
        EXPECT_NEAR(static_cast<double>(p.x), c.x, c.tolerance);
        EXPECT_NEAR(static_cast<double>(p.y), c.y, c.tolerance);
    }
    // A fixed range that no pixel matches fails, and leaves the point where it was.
    TTrackingPoint p(0, tmLightSpot, 0, 0, 100.0);
    p.spotFixed = true;
    p.spotMin = p.spotMax = 250;
    p.x = cx;
    p.y = cy;
    EXPECT_FALSE(p.SpotCentre(LumaImage(light), true));
    EXPECT_FALSE(p.centreFound);
    EXPECT_EQ(static_cast<double>(p.x), cx);
}

} // namespace

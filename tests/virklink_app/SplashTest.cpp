// The splash fade runs to its end from the event loop: every alpha step in order, and other
// work of the loop keeps running meanwhile.

#include "virklink/app/TSplashForm.h"

#include "tests/support/QtTestApp.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Splash, FadesInStepByStepFromTheEventLoop) {
    TestApp();
    TSplashForm splash;
    QList<int> alphas;
    QObject::connect(&splash, &TSplashForm::AlphaChanged, [&](int alpha) { alphas << alpha; });
    QSignalSpy finished(&splash, &TSplashForm::FadeFinished);

    // Work queued while the splash fades must run before the fade is over.
    int ticksDuringFade = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (finished.isEmpty())
            ++ticksDuringFade;
    });
    ticker.start(100);

    splash.StartFadeIn();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.Alpha(), 0);
    ASSERT_TRUE(finished.wait(20000));

    const QList<int> expected = {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255};
    EXPECT_EQ(alphas, expected);
    EXPECT_EQ(splash.Alpha(), 255);
    EXPECT_EQ(finished.count(), 1);
    // The fade takes 11 x 250 ms + 1000 ms; the 100 ms ticker ran all along.
    EXPECT_GT(ticksDuringFade, 10);
}

} // namespace

// Temperature monitor: the transition rule with its absolute limits, rounding,
// the 10 s reading period, SetTempThresh taking effect at once, the lamps.

#include <gtest/gtest.h>

#include <fstream>

#include "brisa/board/BoardWiring.h"
#include "tests/brisa_core/InProcessCamera.h"

namespace brisa::test {
namespace {

using kestryl::link::LinkCommand;

TEST(TemperatureRule, TransitionsAtTheThresholdsAndAbsoluteLimits) {
    // The fields are ordered high, fault, highClear, faultClear, as in setThresholds. hotFault
    // raises only fault, to 70.
    const TemperatureThresholds defaults; // 38, 58, 35, 57
    const TemperatureThresholds hotFault{38, 70, 35, 57};
    struct Case {
        int from;
        int celsius;
        TemperatureThresholds thresholds;
        int to;
    };
    // Traced rules: from 0, 39 goes to 1 and 59 to 2. From 1, 34 goes to 0 but 35 stays. From 2,
    // 56 drops to 1 and 34 to 0. With fault 70, 60 still gives 2 while 59 gives 1, and from 2 a 58
    // stays 2.
    const Case cases[] = {
        {0, 38, defaults, 0}, {0, 39, defaults, 1}, {0, 58, defaults, 1}, {0, 59, defaults, 2},
        {0, 60, hotFault, 2}, {0, 59, hotFault, 1}, {1, 35, defaults, 1}, {1, 34, defaults, 0},
        {1, 59, defaults, 2}, {1, 60, hotFault, 2}, {2, 57, defaults, 2}, {2, 56, defaults, 1},
        {2, 34, defaults, 0}, {2, 58, hotFault, 2}, {2, 56, hotFault, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemperatureMonitor::nextState(c.from, c.celsius, c.thresholds), c.to)
            << "from " << c.from << " at " << c.celsius << " C, fault " << c.thresholds.fault;
    }
}

TEST(TemperatureRule, RoundsUpWhenTheSixteenthsAreAboveSeven) {
    // The input is in sixteenths of a degree: 58 * 16 + 7 stays 58, while 58 * 16 + 8 rounds up to
    // 59.
    EXPECT_EQ(TemperatureMonitor::roundCelsius(58 * 16 + 7), 58);
    EXPECT_EQ(TemperatureMonitor::roundCelsius(58 * 16 + 8), 59);
    EXPECT_EQ(TemperatureMonitor::roundCelsius(23 * 16), 23);
}

class TemperatureCamera : public ::testing::Test {
protected:
    TemporaryFolder folder;
    InProcessCamera camera{folder.path()};

    // Writes the text the simulated board returns as the sensor reading. The temporary ofstream
    // flushes and closes at the end of the statement.
    void setSensor(const std::string& text) { std::ofstream(folder.path() / "temperature") << text << "\n"; }
    int getTemp() {
        const auto reply = camera.command(LinkCommand::GetTemp);
        // Word 3 of the GetTemp reply is the rounded temperature. -1000 marks a missing reply.
        return reply ? InProcessCamera::word(*reply, 3) : -1000;
    }
    void setThresholds(int high, int fault, int highClear, int faultClear) {
        const auto reply = camera.command(LinkCommand::SetTempThresh,
                                          {.p1 = high, .p2 = fault, .p3 = highClear, .p4 = faultClear});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(InProcessCamera::word(*reply, 2), 0);
        // A few passes run so that state and lamps are read after the camera has handled the
        // command.
        camera.idle(20);
    }
    bool lamp(int line) { return camera.board().gpioLevel(line); }
};

TEST_F(TemperatureCamera, SetTempThreshReevaluatesAtOnceAndLampsFollowTheState) {
    // A fresh camera reports 23 C.
    EXPECT_EQ(getTemp(), 23);
    setSensor("58");
    camera.idle(1000);
    EXPECT_EQ(camera.program().temperature().state(), 0) << "the sensor is read every 10 s only";

    // Re-sending the unchanged thresholds still reads the sensor, so 58 appears without waiting 10
    // s. The state is 1: above 38 but not above 58.
    setThresholds(38, 58, 35, 57);
    EXPECT_EQ(getTemp(), 58);
    EXPECT_EQ(camera.program().temperature().state(), 1);
    EXPECT_TRUE(lamp(gpio::kWarningLamp));
    EXPECT_FALSE(lamp(gpio::kLampTempFault));

    setSensor("59");
    setThresholds(38, 58, 35, 57);
    EXPECT_EQ(camera.program().temperature().state(), 2);
    EXPECT_TRUE(lamp(gpio::kLampTempFault));

    setSensor("60");
    // Even with fault raised to 70, 60 C still gives state 2.
    setThresholds(38, 70, 35, 57);
    EXPECT_EQ(camera.program().temperature().state(), 2) << "60 C is a fault whatever the threshold";

    const auto reply = camera.command(LinkCommand::GetTempThresh);
    ASSERT_TRUE(reply.has_value());
    // Words 3 to 6 echo the last thresholds in the order they were set: high, fault, highClear,
    // faultClear.
    EXPECT_EQ(InProcessCamera::word(*reply, 3), 38);
    EXPECT_EQ(InProcessCamera::word(*reply, 4), 70);
    EXPECT_EQ(InProcessCamera::word(*reply, 5), 35);
    EXPECT_EQ(InProcessCamera::word(*reply, 6), 57);
}

TEST_F(TemperatureCamera, PeriodicReadingAndFailedSensorCountsAs23) {
    setSensor("45.6"); // 45 C and 9/16: rounds up
    // One period plus 100 ms makes sure a periodic read falls inside the span.
    camera.idle(TemperatureMonitor::kPeriodMs + 100);
    EXPECT_EQ(getTemp(), 46);
    EXPECT_EQ(camera.program().temperature().state(), 1);

    // An unreadable sensor counts as 23 C. Because 23 is below the clear threshold 35, the state
    // drops from 1 to 0 and the warning lamp goes off.
    setSensor("fail");
    camera.idle(TemperatureMonitor::kPeriodMs + 100);
    EXPECT_EQ(getTemp(), 23);
    EXPECT_EQ(camera.program().temperature().state(), 0);
    EXPECT_FALSE(lamp(gpio::kWarningLamp));
}

} // namespace
} // namespace brisa::test

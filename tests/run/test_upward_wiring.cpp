// The calls that go up the subsystem order: every program that links the core
// has them installed at start-up, and one that is not installed stops the
// program with its name instead of being skipped unseen.
#include "core/model/upward_calls.h"
#include "core/morphology/groundwater.h"
#include "core/morphology/slides.h"

#include <gtest/gtest.h>

namespace {

int Observed = 0;
void observe() { ++Observed; }

TEST(UpwardWiring, LowerCodeReachesTheMorphologyThroughTheInstalledCalls) {
    Observed = 0;
    setGroundwaterObserver(observe);
    setSlideLocationObserver(observe);
    EXPECT_EQ(upper::groundwater(), 0);
    EXPECT_EQ(upper::ComputeSlideLocation(), 0);
    setGroundwaterObserver(nullptr);
    setSlideLocationObserver(nullptr);
    EXPECT_EQ(Observed, 2);
}

TEST(UpwardWiringDeathTest, ACallNotInstalledStopsWithItsName) {
    EXPECT_DEATH(
        {
            installUpwardCalls(UpwardCalls{});
            upper::dredging();
        },
        "dredging is called before the program installed it");
}

}  // namespace

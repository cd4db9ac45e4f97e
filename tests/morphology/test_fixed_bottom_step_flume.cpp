// The load of a sediment run with the bottom cells held at the bed's
// concentration (F 37 1) at a base time step and at half and double it, end
// to end as a user runs it: the flow to convergence, then two hours of
// sediment on its surface and flow, the load recirculated (F 174 0 1).
//
// What moves the load with the step is the active layer, not the held bottom
// cells: the bed gives up at most the active layer's sand in one step, so
// where the transport asks for more the erosion is a thickness per step and
// the load grows with the number of steps, for F 37 2 as for F 37 1. With a
// layer thick enough (F 106 0.01, as the guide gives it) the load holds
// within 5 % (0.3 % measured); with the default layer of one grain diameter
// on fine sand in a fast reach it moves by +21 % and -29 %, and then every
// run's log says so. Every run's books close.
//
// Reaches 200 m long, 20 x 4 columns of 8 m (10 m) x 3 m, 8 levels, after
// the first-step roughness test: 0.4 mm sand under van Rijn (the guide's
// sand), slope 0.00024, 1.8 m deep, 20 m3/s, Strickler 36; 6 mm gravel under
// Meyer-Peter and Mueller (F 84 5), slope 0.002, 1.12 m deep, 18 m3/s,
// Strickler 28; 0.12 mm sand under van Rijn, 30 m3/s on the sand's reach.
#include "support/case_folder.h"
#include "support/short_reach.h"
#include "support/text_search.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
namespace fixed_bottom_step_test {

namespace {

namespace fs = std::filesystem;

using Reach = ShortReach;

const Reach Sand{"sand", 8.0, 0.048, 1.8, 36, 20, "S 1 0.0004 0.059\nF 11 2.65 0.0317\n"};
const Reach Gravel{"gravel", 10.0, 0.4, 1.12, 28, 18, "S 1 0.006 0.343\nF 11 2.65 0.047\nF 84 5\n"};
const Reach FineSand{"fine-sand", 8.0, 0.048, 1.8, 36, 30, "S 1 0.000117 0.01038\nF 11 2.65 0.0814\n"};

const char* const ActiveLayerSaid = "Warning: the sediment of the active layer limited the erosion of ";

struct Row {
    const Reach* reach;
    const char* layer;  // the active-layer line, empty for the default
    bool layerBinds;    // the default layer of the fine sand: the load follows the step
};

const Row Rows[] = {
    {&Sand, "F 106 0.01\n", false},
    {&Gravel, "F 106 0.01\n", false},
    {&FineSand, "F 106 0.01\n", false},
    {&FineSand, "", true},
};

// Two hours of the sediment run at the time step dt.
std::string sedimentControl(const Row& row, int dt) {
    const Reach& r = *row.reach;
    return "T " + std::string(r.name) + ": two hours of sediment\nF 2 YROSX\n" + shortReachLines(r) + "K 1 " +
           std::to_string(7200 / dt) + "\nF 33 " + std::to_string(dt) +
           " 30\nN 0 1 1.0\nF 37 1\nF 60 1 0\nF 90 4\nF 103 2\nF 26 0.6\nF 174 0 1\n" + r.sediment + row.layer;
}

class FixedBottomStep : public ShortReachRuns {
protected:
    // A sediment run on the flow's surface and flow: its load and log.
    double sedimentRun(const Row& row, int dt, std::string& text) {
        return ShortReachRuns::sedimentRun(sedimentControl(row, dt), text);
    }
};

}  // namespace

TEST_F(FixedBottomStep, LoadHoldsAtHalfAndDoubleTheStepUnlessTheActiveLayerBindsAndTheLogSaysSo) {
    const fs::path top = fs::current_path();
    const Reach* flowed = nullptr;
    for (const Row& row : Rows) {
        const Reach& r = *row.reach;
        const std::string name = std::string(r.name) + (row.layerBinds ? "-default-layer" : "");
        SCOPED_TRACE(name);
        fs::create_directories(top / r.name);
        fs::current_path(top / r.name);
        if (flowed != &r && !flowRun(r)) {
            fs::current_path(top);
            continue;
        }
        flowed = &r;
        std::string base, half, twice;
        const double atBase = sedimentRun(row, 60, base);
        const double atHalf = sedimentRun(row, 30, half);
        const double atDouble = sedimentRun(row, 120, twice);
        fs::current_path(top);
        std::printf("%s: two hours' load %.1f kg at 60 s, %.1f kg at 30 s (%+.2f %%), %.1f kg at 120 s (%+.2f %%)\n",
                    name.c_str(), atBase, atHalf, 100 * (atHalf / atBase - 1), atDouble,
                    100 * (atDouble / atBase - 1));
        ASSERT_GT(atBase, 0) << base;
        for (const std::string* text : {&base, &half, &twice}) {
            EXPECT_TRUE(contains(*text, "Sediment of the steps: the books of all ")) << *text;
            if (row.layerBinds) {
                EXPECT_TRUE(contains(*text, ActiveLayerSaid)) << *text;
            }
        }
        if (row.layerBinds) {
            // The erosion is a thickness per step: more steps, more load.
            EXPECT_GT(atHalf, atBase * 1.05) << half;
            EXPECT_LT(atDouble, atBase * 0.95) << twice;
            continue;
        }
        EXPECT_NEAR(atHalf / atBase, 1.0, 0.05) << half;
        EXPECT_NEAR(atDouble / atBase, 1.0, 0.05) << twice;
    }
}

}  // namespace fixed_bottom_step_test
}  // namespace

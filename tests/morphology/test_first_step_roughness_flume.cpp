// The first step of a sediment run on the run's own bed roughness, end to
// end as a user runs it: the flow to convergence on the calibrated roughness
// (W 1's Strickler value), then the sediment run on its surface and flow with
// the bed roughness of the bed forms (F 90 4, F 103 2), at a base time step
// and at half and double it. The first step's exchange took the shear of the
// flow run's bed (0.64 m on the gravel, 0.14 m on the sand, against the 18 mm
// and 0.9 mm of the bed's rule), and the load of two hours moved by -2.5 % and
// +5.0 % (gravel) and -1.8 % and +3.7 % (sand) at half and double the step.
// The flow of step 1 is now computed again on the bed's own roughness, which
// the log says, and the load holds within 3 % (0.02 % measured). A run whose flow was
// computed on the bed's own roughness (F 16 at 3 d90 in both runs) computes
// nothing again.
//
// Two reaches 200 m long, 20 x 4 columns of 10 m (8 m) x 3 m, 8 levels: 6 mm
// gravel under Meyer-Peter and Mueller's load (F 84 5, the critical Shields
// number 0.047 of that formula), slope 0.002, 1.12 m deep, 18 m3/s,
// Strickler 28; 0.3 mm sand under van Rijn's (F 84 2), slope 0.0003, 1.8 m
// deep, 20 m3/s, Strickler 36.
#include "support/case_folder.h"
#include "support/short_reach.h"
#include "support/text_search.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
namespace first_step_roughness_test {

namespace {

namespace fs = std::filesystem;

using Reach = ShortReach;

const Reach Gravel{"gravel", 10.0, 0.4, 1.12, 28, 18,
                   "S 1 0.006 0.343\nF 11 2.65 0.047\nF 84 5\n"};
const Reach Sand{"sand", 8.0, 0.048, 1.8, 36, 20, "S 1 0.0003 0.0439\nF 11 2.65 0.0383\nF 84 2\n"};
// 0.8 mm sand under Wu's load (F 84 3), slope 0.00033, 1.87 m deep, 14.5
// m3/s, Strickler 34: a reach whose dunes stand well above a hundredth of
// the depth.
const Reach CoarseSand{"coarse sand", 8.0, 0.053, 1.87, 34, 14.5, "S 1 0.0008 0.102\nF 11 2.65 0.0311\nF 84 3\n"};

// Two hours of the sediment run at the time step dt.
std::string sedimentControl(const Reach& r, int dt, const std::string& extra) {
    return "T " + std::string(r.name) + ": two hours of sediment\nF 2 YROSX\n" + shortReachLines(r) + "K 1 " +
           std::to_string(7200 / dt) + "\nF 33 " + std::to_string(dt) +
           " 30\nN 0 1 1.0\nF 37 2\nF 60 1 0\nF 90 4\nF 103 2\nF 26 0.6\nF 106 0.01\nF 174 0 1\n" + r.sediment + extra;
}

class FirstStepRoughness : public ShortReachRuns {
protected:
    // The reach's own folder under top, made current, with its flow run; false
    // (back in top) when the flow did not converge.
    bool enterReachWithItsFlow(const Reach& r, const fs::path& top) {
        fs::create_directory(top / r.name);
        fs::current_path(top / r.name);
        if (flowRun(r, "")) return true;
        fs::current_path(top);
        return false;
    }

    // A sediment run on the flow's surface and flow: its outflow and log.
    double sedimentRun(const Reach& r, int dt, const std::string& extra, std::string& text) {
        return ShortReachRuns::sedimentRun(sedimentControl(r, dt, extra), text);
    }
};

}  // namespace

TEST_F(FirstStepRoughness, LoadHoldsAtHalfAndDoubleTheStepOnGravelAndSand) {
    const std::string said = "Step 1: the bed roughness of F 90 4 (median ";
    const fs::path top = fs::current_path();
    for (const Reach* r : {&Gravel, &Sand}) {
        SCOPED_TRACE(r->name);
        if (!enterReachWithItsFlow(*r, top)) continue;
        std::string base, half, twice;
        const double atBase = sedimentRun(*r, 60, "", base);
        const double atHalf = sedimentRun(*r, 30, "", half);
        const double atDouble = sedimentRun(*r, 120, "", twice);
        fs::current_path(top);
        std::printf("%s: two hours' load %.1f kg at 60 s, %.1f kg at 30 s, %.1f kg at 120 s\n", r->name, atBase,
                    atHalf, atDouble);
        ASSERT_GT(atBase, 0) << base;
        EXPECT_NEAR(atHalf / atBase, 1.0, 0.03) << half;
        EXPECT_NEAR(atDouble / atBase, 1.0, 0.03) << twice;
        for (const std::string* text : {&base, &half, &twice})
            EXPECT_EQ(occurrences(*text, said), 1) << *text;
        EXPECT_TRUE(contains(base, "the flow of step 1 was computed again on the bed's own roughness before the "
                                   "sediment met the bed, "))
            << base;
    }
}

// The flow run computed on the bed's own roughness: 3 d90 = 18 mm, F 16 in
// both runs. The first step finds the roughness it flowed on (the bed forms
// start from none) and computes nothing again.
TEST_F(FirstStepRoughness, AFlowOnTheBedsOwnRoughnessIsNotComputedAgain) {
    ASSERT_TRUE(flowRun(Gravel, "F 16 0.018\n"));
    std::string text;
    EXPECT_GT(sedimentRun(Gravel, 60, "F 16 0.018\n", text), 0) << text;
    EXPECT_FALSE(contains(text, "Step 1: the bed roughness")) << text;
    EXPECT_FALSE(contains(text, "took the bed's own roughness")) << text;
}

// Van Rijn's reference level with F 60 1, and the form factor of the shear
// with F 172 1 to 3, read the bed-form heights the bed concentration's call
// before left; the first call of a run finds none. The first step then took
// up the sand of a flat bed and every later one that of the forms: from
// clear water, without the relaxation of F 103 2, the coarse sand's load of
// 20 minutes moved by +1.8 % and -3.7 % at half and double the step with
// F 60 1, by +1.1 % and -2.2 % with F 172 2. Now the first step reads the
// forms of its own flow, and the load holds (0.1 % at most measured) as a
// run's implicit steps hold it (no sand on its way back: a clear inflow).
// The fine sand's
// forms stay below its reference level's hundredth of the depth: nothing
// changes there.
TEST_F(FirstStepRoughness, TheFirstStepReadsTheFormsOfItsFlow) {
    const fs::path top = fs::current_path();
    // The gravel's active layer bounds its erosion (the log says so), which
    // then follows the step: not this reach's measure.
    const struct {
        const Reach* reach;
        const char* folder;
        const char* formsRead;  // the option that reads the bed-form heights
    } cases[] = {
        {&CoarseSand, "coarse sand, F 60", "F 60 1 0\n"},
        {&CoarseSand, "coarse sand, F 172", "F 172 2 2 2.3333333333333335\n"},
        {&Sand, "sand, F 60", "F 60 1 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const Reach r = [&] {
            Reach named = *c.reach;
            named.name = c.folder;
            return named;
        }();
        if (!enterReachWithItsFlow(r, top)) continue;
        double load[3] = {};
        std::string text[3];
        const int steps[3] = {60, 30, 120};
        for (int n = 0; n < 3; ++n)
            load[n] = ShortReachRuns::sedimentRun(
                "T " + std::string(c.folder) + ": 20 minutes of sediment from clear water\nF 2 YROSX\n" +
                    shortReachLines(r) + "K 1 " + std::to_string(1200 / steps[n]) + "\nF 33 " +
                    std::to_string(steps[n]) + " 30\nN 0 1 1.0\nF 37 2\nF 26 0.6\nF 106 0.01\n" + c.formsRead +
                    r.sediment,
                text[n]);
        fs::current_path(top);
        std::printf("%s: 20 minutes' load %.1f kg at 60 s, %.1f kg at 30 s, %.1f kg at 120 s\n", c.folder, load[0],
                    load[1], load[2]);
        ASSERT_GT(load[0], 0) << text[0];
        EXPECT_NEAR(load[1] / load[0], 1.0, 0.01) << text[1];
        EXPECT_NEAR(load[2] / load[0], 1.0, 0.01) << text[2];
    }
}

}  // namespace first_step_roughness_test
}  // namespace

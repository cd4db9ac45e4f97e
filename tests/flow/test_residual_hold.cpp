// The rises of the largest residual that the not-converged end line reports:
// regular jumps of one and a half times or more whose residual stays above the
// criterion in between, told apart from a residual that falls below it
// between its rises, from irregular jumps and from slow growth.
#include "core/flow/residual_hold.h"

#include "core/linsolve/residuals.h"
#include "core/model/run_state.h"

#include "linsolve/linsolve_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
namespace residual_hold_test {

// Residuals of `n` iterations from 1: 1.0 at every iteration in `rises`,
// falling by `fall` per iteration after each.
std::vector<double> history(int n, const std::vector<int>& rises, double fall) {
    std::vector<double> r(n + 1, 1.0);
    double value = 1.0;
    for (int it = 1; it <= n; ++it) {
        bool rise = false;
        for (int x : rises) rise = rise || x == it;
        value = rise ? 1.0 : value * fall;
        r[it] = value;
    }
    return r;
}

using ResidualRises = LinsolveTest;

TEST_F(ResidualRises, RegularRisesThatStayAboveTheCriterionAreNamed) {
    struct Case {
        const char* name;
        std::vector<int> rises;
        double fall;
        int interval;  // of the rises reported, 0: none
        bool sentence;  // the end line tells of them
    };
    const Case cases[] = {
        // 0.92^29 = 0.09 before each rise: the criterion is never reached.
        {"every 30, falling to 0.08", {30, 60, 90, 120}, 0.92, 30, true},
        {"every 30, falling below the criterion", {30, 60, 90, 120}, 0.7, 30, false},
        // 0.93^9 = 0.52: each rise is less than twice the residual before it.
        {"every 10, rising 1.9 times", {100, 110, 120, 130}, 0.93, 10, true},
        {"irregular", {30, 55, 90, 130}, 0.92, 40, false},
        {"one interval only", {30, 60}, 0.92, 30, false},
        {"no rise", {}, 0.999, 0, false},
    };
    buildChain(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetResidualHold();
        clearResidualPlaces();
        const std::vector<double> r = history(140, c.rises, c.fall);
        for (int it = 1; it <= 140; ++it) noteLargestResidual(it, r[it]);
        EXPECT_EQ(residualRises().interval, c.interval);

        // A place to name: cell 2 of the chain.
        Equation = 6;
        ResidualScale[6] = 1.0;
        laplace(1, 3);
        Cf[1] = 0.0, Cf[2] = 1.0, Cf[3] = 0.0;
        Iter = 140;
        // Measured in the last iteration, where the driver keeps the places.
        keepResidualPlaces(true);
        computeResidualPart(1, 3);
        keepResidualPlaces(false);
        char text[800];
        ASSERT_TRUE(residualHoldLine(6, 0.001, true, text, sizeof text));
        const std::string line = text;
        EXPECT_EQ(line.rfind("The residual of equation 6 is largest in cell 2", 0), 0u) << line;
        const bool told = line.find("The residuals rise at every update of the water surface (every ") != std::string::npos;
        EXPECT_EQ(told, c.sentence) << line;
        if (c.sentence) {
            const std::string every = "(every " + std::to_string(c.interval) + " iterations)";
            EXPECT_NE(line.find(every), std::string::npos) << line;
        }
    }
    Iter = 0;
}

TEST_F(ResidualRises, NothingToNameWithoutAMeasuredCell) {
    buildChain(3);
    resetResidualHold();
    clearResidualPlaces();
    char text[200];
    EXPECT_FALSE(residualHoldLine(6, 0.001, false, text, sizeof text));
}

}  // namespace residual_hold_test
}  // namespace

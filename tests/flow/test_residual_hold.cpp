// The rises of the largest residual that the not-converged end line reports:
// regular jumps of one and a half times or more whose residual stays above the
// criterion in between, told apart from a residual that falls below it
// between its rises, from irregular jumps and from slow growth.
#include "core/flow/residual_hold.h"

#include "core/linsolve/residuals.h"
#include "core/model/arrays.h"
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

// A flow that does not settle beside dry columns of its block, having gone
// back up from the lowest it reached or hovering at one level through the
// second half of its run, is named the wake of that dry area with what to
// change; one that still falls, or has no dry column near, is not.
TEST_F(ResidualRises, AWakeBesideADryAreaIsNamed) {
    BoxGridShape shape;
    shape.nx1 = 8;
    shape.ny = 3;
    shape.nz = 2;
    const struct {
        const char* name;
        bool dry;                    // column (5, 3) without cells
        std::vector<double> largest;  // the largest residual of each iteration
        bool told;
    } cases[] = {
        {"gone back up beside a dry column", true, {50.0, 0.01, 5.0}, true},
        {"still falling beside a dry column", true, {50.0, 5.0, 5.0}, false},
        {"gone back up, nothing dry near", false, {50.0, 0.01, 5.0}, false},
        // Back up four times its lowest, then level: the eddies of a wake.
        {"hovering beside a dry column", true, {50.0, 8.0, 1.2, 4.8, 5.1, 4.9, 5.2, 5.0}, true},
        {"falling slowly beside a dry column", true, {50.0, 30.0, 20.0, 14.0, 10.0, 7.0, 5.0, 5.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(shape);
        // Grid column (i, j) of box column (ix, iy) is (ix + 2, iy + 2).
        if (c.dry) zval[5][3][0] = 0;
        resetResidualHold();
        clearResidualPlaces();
        const int iterations = static_cast<int>(c.largest.size());
        for (int it = 1; it <= iterations; ++it) noteLargestResidual(it, c.largest[it - 1]);
        Equation = 6;
        MaxResidual[6] = c.largest.back();
        ResidualScale[6] = 1.0;
        laplace(1, NoCells);
        for (int k = 1; k <= NoCells; ++k) Cf[k] = 0.0;
        const int held = boxCell(shape, 1, 0, 0);  // column (3, 2), two columns before the dry one
        Cf[held] = 1.0;
        Iter = iterations;
        keepResidualPlaces(true);
        computeResidualPart(1, NoCells);
        keepResidualPlaces(false);
        char text[1200];
        ASSERT_TRUE(residualHoldLine(6, 0.001, false, text, sizeof text));
        const std::string line = text;
        EXPECT_NE(line.find("(grid column i 3, j 2, layer 1 of 2 from the bed)"), std::string::npos) << line;
        const bool told = line.find(", in the wake of a dry area (grid columns i 5 to 5, j 3 to 3 without cells") !=
                          std::string::npos;
        EXPECT_EQ(told, c.told) << line;
        if (c.told) {
            EXPECT_NE(line.find("give it a rounder outline in the grid"), std::string::npos) << line;
            EXPECT_NE(line.find("run the reach in time steps (F 33"), std::string::npos) << line;
        }
    }
    MaxResidual[6] = 0;
    Iter = 0;
}

}  // namespace residual_hold_test
}  // namespace

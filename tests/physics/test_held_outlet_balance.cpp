// The water balance of a transient run whose outlet cells are held (F 181
// with F 234 1 or 2: no source of their own, so the water their faces bring
// in from the reach leaves the grid there): read back from the log's "Water
// balance" lines, the stored water since the start follows the sum of
// (in - out) x F 17, where out counts what the held cells let out. The level
// method of these runs (F 36 1) reads the levels from the top cells' pressure
// head, which keeps no exact account of the water, so the two agree within
// that method's own error, not to the last digit.
#include "physics/flume_physics.h"
#include "core/flow/water_balance.h"

#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace held_outlet_balance_test {

class HeldOutletBalance : public CaseFolderTest {};

// Inflow q0 rising linearly to `peak` q0 from `rise` s on and back within
// 2 `rise` s (peak 1: constant); the outlet level series `level`.
std::string hydrographTimei(double q0, double peak, double riseStart, double rise, double level) {
    const double times[] = {0, riseStart, riseStart + rise, riseStart + 2 * rise, 100000};
    std::string text;
    char line[160];
    for (double t : times) {
        const double q = (t == riseStart + rise) ? peak * q0 : q0;
        std::snprintf(line, sizeof line, "I %g %.9f %.9f %.6f %.6f\n", t, q, q0, level, level);
        text += line;
    }
    return text;
}

}  // namespace held_outlet_balance_test
}  // namespace

using namespace held_outlet_balance_test;

// Three runs from rest: a flume draining from 30 % too deep with each held
// outlet, and a wider, rougher flume carrying a doubled inflow. The level
// method's error is largest in such starts (10 to 12 % of the inflow in the
// draining runs, 5 % in the other; an outflow left at 0 misses by the whole
// outflow, 96 to 105 % of the inflow). The last step's outflow is also the
// flux through the section in front of the outlet cells, the physical
// outflow, within 1 % of the inflow (the face fluxes the surface update
// leaves differ from those of the step's last pass by some 0.02 %).
TEST_F(HeldOutletBalance, StoredWaterFollowsInflowMinusWhatTheHeldCellsLetOut) {
    struct Case {
        const char* name;
        FlumeShape shape;
        double startDepth;  // times the normal depth
        double peak;        // of the inflow, times its base
        const char* outlet;
        int steps;
    };
    const FlumeShape small = topCellSurfaceFlume(0);  // 20 m x 1 m, slope 0.002, 0.1 m3/s, Strickler 50
    FlumeShape wide;
    wide.length = 30.0;
    wide.width = 1.5;
    wide.columnsX = 15;
    wide.columnsY = 3;
    wide.layers = 6;
    wide.slope = 0.0015;
    wide.discharge = 0.25;
    wide.strickler = 40.0;
    const Case cases[] = {
        {"20 m flume draining from 30 % too deep, F 234 1", small, 1.3, 1.0, "F 234 1\n", 120},
        {"20 m flume draining from 30 % too deep, F 234 2", small, 1.3, 1.0, "F 234 2\n", 120},
        {"30 m flume, inflow doubling and back, F 234 1", wide, 1.0, 2.0, "F 234 1\n", 160},
    };
    for (const Case& k : cases) {
        resetCaseState();
        FlumeShape s = k.shape;
        s.iterations = k.steps;
        s.interval = 1;
        const double h0 = lawNormalDepth(s.discharge, s.width, s.slope, std::pow(26.0 / s.strickler, 6.0));
        writeFile("timei", hydrographTimei(s.discharge, k.peak, 40, 30, s.bed(s.length) + h0));
        const double start = k.startDepth * h0;
        runCaseInFolder(flumeControl(s, s.bed(0) + start,
                                     std::string("F 36 1\nF 357 -1 1\nF 179 0 0\nF 17 1\nF 33 1 30\n") + k.outlet),
                        flumeKoosurf(s, [&](double x) { return s.bed(x) + start; }));
        const std::string text = readFolderFile("ravavu");
        ASSERT_EQ(text.find("diverged"), std::string::npos) << k.name << "\n" << text;
        const std::vector<WaterBalanceLine> lines = waterBalanceLines(text);
        ASSERT_EQ(static_cast<int>(lines.size()), k.steps) << k.name;

        double booked = 0, inflow = 0, outflow = 0, worst = 0;
        for (const WaterBalanceLine& l : lines) {
            booked += l.in - l.out;  // steps of 1 s
            inflow += l.in;
            outflow += l.out;
            worst = std::max(worst, std::fabs(l.sinceStart - booked));
        }
        std::printf("%s: the log's stored water within %.3f m3 of the inflow minus outflow, %.1f %% of the %.1f m3 "
                    "that came in\n",
                    k.name, worst, 100.0 * worst / inflow, inflow);
        EXPECT_GT(outflow, 0.5 * inflow) << k.name;
        EXPECT_LT(worst, 0.2 * inflow) << k.name << ": inflow " << inflow << " m3, outflow " << outflow << " m3";
        const double section = 0.001 * sectionFlux(s.columnsX);
        EXPECT_NEAR(lines.back().out, section, 0.01 * lines.back().in) << k.name;
    }
}

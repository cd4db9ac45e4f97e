// The Coriolis force in a straight rigid-lid flume: with F 51 the flow
// along x is deflected towards -y until the pressure across the channel
// balances it, dp/dy = -rho f u (geostrophic balance of the depth-mean
// flow). Checked column pair by column pair across the mid-section.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CoriolisPhysics : public CaseFolderTest {};

struct ColumnMean {
    double pressure = 0, velocity = 0;
};

// Volume-weighted mean pressure and velocity along x of column (i, j).
ColumnMean columnMean(int i, int j) {
    ColumnMean m;
    double volume = 0;
    for (int c : columnCells(i, j)) {
        m.pressure += Cpres[c] * Cvol[c];
        m.velocity += Cxvel[c] * Cvol[c];
        volume += Cvol[c];
    }
    if (volume > 0) {
        m.pressure /= volume;
        m.velocity /= volume;
    }
    return m;
}

}  // namespace

// 2 m wide, 0.4 m deep, 30 m long, f = 0.01 1/s (a strong rotation, so the
// tilt stands well above what the convergence criterion leaves): at 20 m the
// pressure difference between neighbouring columns is -1000 f dy times their
// mean velocity, within 5 % summed over the section; without F 51 the
// section carries no such tilt.
TEST_F(CoriolisPhysics, PressureAcrossTheChannelBalancesTheCoriolisForce) {
    constexpr double CoriolisParameter = 0.01;
    FlumeShape s;
    s.width = 2.0;
    s.length = 30.0;
    s.columnsX = 30;
    s.columnsY = 8;
    s.discharge = 0.4;
    s.roughness = 0.01;
    s.iterations = 6000;
    const double depth = 0.4;
    const auto level = [depth](double) { return depth; };
    const int i = 22;  // column centre at 21.5 m
    const double dy = s.width / s.columnsY;

    double tilt[2] = {0, 0}, balance[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "without F 51" : "with F 51");
        resetCaseState();
        char extra[64];
        std::snprintf(extra, sizeof extra, "F 51 %g\n", CoriolisParameter);
        std::ofstream("control") << flumeControl(s, depth, run == 0 ? "" : extra);
        std::ofstream("koosurf") << flumeKoosurf(s, level);
        initial();
        std::stringstream text;
        text << std::ifstream("ravavu").rdbuf();
        ASSERT_NE(text.str().find("Solution converged\n"), std::string::npos) << text.str();

        for (int j = 2; j <= s.columnsY; ++j) {
            const ColumnMean a = columnMean(i, j), b = columnMean(i, j + 1);
            tilt[run] += b.pressure - a.pressure;
            balance[run] += -1000.0 * CoriolisParameter * dy * 0.5 * (a.velocity + b.velocity);
        }
    }
    std::printf("Coriolis: pressure across %.3f Pa, balance %.3f Pa (without F 51: %.3f Pa)\n", tilt[1], balance[1],
                tilt[0]);
    EXPECT_NEAR(tilt[1] / balance[1], 1.0, 0.05);
    EXPECT_LT(std::fabs(tilt[0]), 0.02 * std::fabs(balance[1]));
}

// Wind and Coriolis forces in a straight rigid-lid flume computed on one
// thread and on four (F 206 4, the chunked velocity assembly): the forces
// enter the equations whatever the thread setting, so both runs converge on
// the same velocities, within what the convergence criterion leaves.
//
// Runs on four threads: the CMake file declares its cores to CTest.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ThreadedForces : public CaseFolderTest {
protected:
    struct Field {
        std::vector<double> u, v;
    };

    // Runs the flume with F 206 `threads` and the data sets of `extra`; the
    // velocities per cell.
    Field run(int threads, const std::string& extra) {
        resetCaseState();
        FlumeShape s;
        s.length = 20.0;
        s.width = 2.0;
        s.columnsX = 20;
        s.columnsY = 4;
        s.layers = 5;
        s.discharge = 0.4;
        s.roughness = 0.01;
        s.iterations = 4000;
        s.threads = threads;
        std::ofstream("control") << flumeControl(s, Depth, extra);
        std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
        initial();
        std::stringstream text;
        text << std::ifstream("ravavu").rdbuf();
        EXPECT_NE(text.str().find("Solution converged\n"), std::string::npos) << text.str();
        Field f;
        f.u.assign(Cxvel + 1, Cxvel + NoCells + 1);
        f.v.assign(Cyvel + 1, Cyvel + NoCells + 1);
        return f;
    }

    static double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
        double d = 0;
        for (size_t c = 0; c < std::min(a.size(), b.size()); ++c) d = std::max(d, std::fabs(a[c] - b[c]));
        return a.size() == b.size() ? d : 1e30;
    }

    static constexpr double Depth = 0.4;
};

}  // namespace

// 2 m/s of wind across the flume and f = 0.01 1/s turn the flow (mean
// velocity 0.5 m/s); the two thread settings agree within 1 % of the mean
// velocity, and within a tenth of what the forces change.
TEST_F(ThreadedForces, OneThreadAndFourGiveTheSameVelocities) {
    const std::string forces = "F 52 2 0 1\nF 51 0.01\n";
    const Field serial = run(0, forces);
    const Field threaded = run(4, forces);
    const Field without = run(0, "");
    const double mean = 0.4 / (2.0 * Depth);
    const double du = largestDifference(serial.u, threaded.u), dv = largestDifference(serial.v, threaded.v);
    const double forceU = largestDifference(serial.u, without.u), forceV = largestDifference(serial.v, without.v);
    std::printf("Forces on 1 and 4 threads: largest difference u %.2e, v %.2e m/s; the forces change u by %.2e, "
                "v by %.2e m/s\n",
                du, dv, forceU, forceV);
    EXPECT_LT(std::max(du, dv), 0.01 * mean);
    EXPECT_LT(du, 0.1 * forceU);
    EXPECT_LT(dv, 0.1 * forceV);
}

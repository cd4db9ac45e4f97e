// The explicit shallow-water solver (run letter L) on a flat-bed flume of
// still depth 0.22 m, run through the run letters as a user runs it. The
// fixed inflow (0.066 m2/s) exceeds the start discharge (0.2 h = 0.044 m2/s)
// and sends a surge down the flume; it has to travel at the celerity of a
// shallow-water wave, u + sqrt(g h), and leave the water ahead of it at rest.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ShallowWaterFlume : public CaseFolderTest {};

struct Station {
    double x, h, hu;
};

// The middle row of the 2D block, upstream to downstream.
std::vector<Station> middleRow(const BlockRecord& L, int columnsY) {
    std::vector<Station> row;
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        int south = 0;
        for (int k = Ccells[c]; k != 0; k = Ccells[k]) ++south;
        if (south == columnsY / 2) row.push_back({Cxcenter[c], SWrecord3[0][c], SWrecord3[1][c]});
    }
    return row;
}

// Gradually varied flow, dh/dx = -S_f / (1 - Fr^2) with the Strickler law
// S_f = q^2 / (M^2 h^(10/3)), by RK4 from depth h at x0 to x1.
double backwaterDepth(double h, double x0, double x1, double q, double M) {
    const auto slope = [q, M](double d) {
        const double sf = q * q / (M * M * std::pow(d, 10.0 / 3.0));
        const double fr2 = q * q / (Gravity * d * d * d);
        return -sf / (1.0 - fr2);
    };
    const int n = 200;
    const double dx = (x1 - x0) / n;
    for (int k = 0; k < n; ++k) {
        const double k1 = slope(h), k2 = slope(h + 0.5 * dx * k1), k3 = slope(h + 0.5 * dx * k2),
                     k4 = slope(h + dx * k3);
        h += dx * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
    }
    return h;
}

}  // namespace

TEST_F(ShallowWaterFlume, SurgeTravelsAtTheShallowWaterCelerity) {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 40;
    s.columnsY = 3;
    const double depth = 0.22, dt = 0.01;
    const int steps = 200;
    resetCaseState();
    {
        std::ofstream("koosurf") << flumeKoosurf(s, [depth](double) { return depth; });
        std::ofstream("control") << "T   Shallow-water flume\nF 2 YL\nG 1 43 6 5 1\nF 311 1\nF 17 " << dt
                                 << "\nK 1 " << steps << " 10\nW 1 50 0.066 0.22\n";
    }
    initial();
    ASSERT_GE(NoBlocks, 2);
    const BlockRecord& L = BlockTable[NoBlocks];
    ASSERT_EQ(L.kind, 1);
    ASSERT_EQ(L.cellend - L.cellstart + 1, 120);
    ASSERT_NE(log().find("Iter 199\n"), std::string::npos) << log().substr(0, 3000);

    const std::vector<Station> row = middleRow(L, s.columnsY);
    ASSERT_EQ(row.size(), 40u);

    // Linear theory: the surge carries the excess discharge at the celerity.
    const double u0 = 0.2, c0 = std::sqrt(Gravity * depth);
    const double surge = (0.066 - u0 * depth) / c0;
    const double t = steps * dt, expected = (u0 + c0) * t;
    double front = 0.0;
    for (size_t k = row.size() - 1; k > 0; --k)
        if (row[k - 1].h - depth >= 0.5 * surge && row[k].h - depth < 0.5 * surge) {
            const double a = row[k - 1].h - depth - 0.5 * surge, b = row[k].h - depth - 0.5 * surge;
            front = row[k - 1].x + (row[k].x - row[k - 1].x) * a / (a - b);
            break;
        }
    RecordProperty("surge_front_m", std::to_string(front));
    EXPECT_NEAR(front, expected, 0.15 * expected) << "front at " << front << " m, theory " << expected << " m";
    // Well ahead of the surge the flume is still at its start state, slowed only by friction.
    for (const Station& p : row)
        if (p.x > 1.6 * expected) {
            EXPECT_NEAR(p.h, depth, 1e-4) << p.x;
            EXPECT_NEAR(p.hu, u0 * depth, 0.002) << p.x;
        }
}

// The 20 x 5 flume after 120 s: the held inflow discharge carries through the
// whole flume, and the depths follow the gradually varied flow profile of the
// Strickler law from the inflow cell on. Nothing controls the level
// downstream, so the level itself is where the start transient left it (it
// still creeps by about 1e-4 m/s); the profile is compared from the inflow
// cell's depth.
TEST_F(ShallowWaterFlume, FollowsTheGraduallyVariedFlowProfile) {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 20;
    s.columnsY = 5;
    const double depth = 0.22, dt = 0.01, q = 0.066, M = 50.0;
    const int steps = 12000;
    resetCaseState();
    {
        std::ofstream("koosurf") << flumeKoosurf(s, [depth](double) { return depth; });
        std::ofstream("control") << "T   Shallow-water flume\nF 2 YL\nG 1 23 8 5 1\nF 311 1\nF 17 " << dt
                                 << "\nK 1 " << steps << " 10\nW 1 " << M << " " << q << " " << depth << "\n";
    }
    initial();
    const BlockRecord& L = BlockTable[NoBlocks];
    ASSERT_EQ(L.kind, 1);
    const size_t err = log().find("Error in computation");
    ASSERT_EQ(err, std::string::npos) << log().substr(err, 200);
    ASSERT_NE(log().find("Iter " + std::to_string(steps - 1) + "\n"), std::string::npos);

    const std::vector<Station> row = middleRow(L, s.columnsY);
    ASSERT_EQ(row.size(), 20u);
    double huDev = 0.0, hDev = 0.0;
    for (const Station& p : row) {
        huDev = std::max(huDev, std::fabs(p.hu - q));
        const double h = backwaterDepth(row.front().h, row.front().x, p.x, q, M);
        hDev = std::max(hDev, std::fabs(p.h - h));
    }
    RecordProperty("max_hu_departure", std::to_string(huDev));
    RecordProperty("max_depth_departure_m", std::to_string(hDev));
    EXPECT_LT(huDev, 0.025 * q);
    // The depth falls along the flume as the profile does.
    const double fall = row.front().h - row.back().h;
    const double gvfFall = row.front().h - backwaterDepth(row.front().h, row.front().x, row.back().x, q, M);
    EXPECT_NEAR(fall, gvfFall, 0.1 * gvfFall);
    EXPECT_LT(hDev, 5e-4);
}

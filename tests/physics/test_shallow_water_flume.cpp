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

    // The middle row, upstream to downstream.
    std::vector<Station> row;
    for (int c = L.cellstart; c <= L.cellend; ++c)
        if (Ccells[c] != 0 && Ccelln[c] != 0) row.push_back({Cxcenter[c], SWrecord3[0][c], SWrecord3[1][c]});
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

// Discharge groups on grids other than a straight single-block flume: an
// outlet that does not face +x (a 90-degree bend, zero-gradient outflow) and
// groups given by side points alone on two blocks joined end to end and saved
// as a grid file that is generated anew when read. Both must carry their
// discharge through every section from the first iteration on.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/grid/bed_cells.h"
#include "core/grid/grid_checks.h"
#include "core/grid/koosurf.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/unstruc_file.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

// Mass flux (kg/s) through the i-side faces between grid columns i and i + 1,
// summed over the whole width (j = 2 .. nj - 2).
double iSectionFlux(int i) { return sectionFlux(i); }

// A channel 2 m wide turning left by 90 degrees around a centre radius of
// 8 m, with straight reaches of 4 m before and after; grid lines i run along
// the channel, j across (j = 1 on the outer bank). The outlet faces +y.
constexpr int BendInlet = 8, BendArc = 12, BendOutlet = 8, BendAcross = 4, BendLayers = 5;
constexpr double BendDischarge = 0.5, BendDepth = 0.5;

std::string bendKoosurf() {
    const double pi = std::acos(-1.0), radius = 8.0, width = 2.0, reach = 4.0;
    std::string text;
    char line[160];
    const int lines = BendInlet + BendArc + BendOutlet + 1;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j <= BendAcross; ++j) {
            const double r = radius + width / 2 - width * j / BendAcross;
            double x, y;
            if (i <= BendInlet) {
                x = -reach + reach * i / BendInlet, y = -r;
            } else if (i <= BendInlet + BendArc) {
                const double a = 0.5 * pi * (i - BendInlet) / BendArc;
                x = r * std::sin(a), y = -r * std::cos(a);
            } else {
                x = r, y = reach * (i - BendInlet - BendArc) / BendOutlet;
            }
            std::snprintf(line, sizeof line, "%d %d %.9f %.9f 0 %.9f\n", i + 1, j + 1, x, y, BendDepth);
            text += line;
        }
    return text;
}

std::string bendControl() {
    char text[400];
    std::snprintf(text, sizeof text,
                  "T   Bend\nF 2 YW\nG 1 %d %d %d 1\nW 1 50 %.3f %.3f\nF 16 0.01\nF 64 11\n"
                  "F 314 1 1\nF 237 1 %.3f\nF 237 2 %.3f\nF 263 2 1\nK 1 3000 100\n",
                  BendInlet + BendArc + BendOutlet + 3, BendAcross + 3, BendLayers + 2, BendDischarge, BendDepth,
                  BendDischarge, BendDischarge);
    return text;
}

class DischargeGroupLayouts : public CaseFolderTest {
protected:
    void runSavedFlume(bool twoBlocks);
};

}  // namespace

TEST_F(DischargeGroupLayouts, BendWithZeroGradientOutflowCarriesItsDischargeThroughEverySection) {
    writeFile("control", bendControl());
    writeFile("koosurf", bendKoosurf());
    initial();

    const std::string text = log();
    ASSERT_TRUE(contains(text, "Solution converged\n")) << tail(text);
    EXPECT_FALSE(contains(text, "Error in continuity")) << tail(text);
    const double Q = 1000.0 * BendDischarge;
    // Sections between the grid columns, from the inlet reach round the bend
    // into the outlet reach.
    for (int i = 2; i <= BendInlet + BendArc + BendOutlet; ++i)
        EXPECT_NEAR(iSectionFlux(i), Q, 1e-4 * Q) << "section after column " << i;
}

namespace {

// Two blocks of 10 x 4 columns end to end: 0 .. 5 m and 5 .. 10 m along x,
// 1 m wide, rigid lid at 0.3 m. The second block lies above the first in the
// index space (j shifted), so the two meet only where their points coincide.
constexpr int BlockColumns = 10, Across = 4, Layers = 5;
constexpr double HalfLength = 5.0, Width = 1.0, Level = 0.3, Q2 = 0.1;

std::string blockKoosurf(double x0, int columns, double length) {
    std::string text;
    char line[160];
    for (int i = 1; i <= columns + 1; ++i)
        for (int j = 1; j <= Across + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.9f %.9f 0 %.9f\n", i, j,
                          x0 + length * (i - 1) / columns, Width * (j - 1) / Across, Level);
            text += line;
        }
    return text;
}

std::string twoBlockControl(const char* letters, const char* groups) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "T   Two blocks\nF 2 %s\nG 1 %d %d %d 1\nW 1 50 %.3f %.3f\nF 16 0.01\nF 64 11\nF 297 4\n%s"
                  "K 1 3000 100\n",
                  letters, 2 * BlockColumns + 3, 2 * (Across + 2) + 4, Layers + 2, Q2, Level, groups);
    return text;
}

// A group along the plan line x = const: one side point at the middle of
// every column side on that line.
void placeGroup(int g, int inflow, double x) {
    DischargeGroup& d = DischargeGroups[g];
    d.inflow = inflow;
    d.zerogradient = 0;
    d.firstlevel = 1;
    d.lastlevel = 999;
    d.discharge = 1000.0 * Q2;
    d.surfno = 0;
    d.nosides = Across;
    for (int k = 0; k < Across; ++k) {
        d.sidex[k] = x;
        d.sidey[k] = Width * (k + 0.5) / Across;
    }
}

// Streamwise velocity of the cells whose centre lies nearest to (x, y), bed up.
std::vector<double> profileAt(double x, double y) {
    std::vector<std::pair<double, double>> cells;  // (z, u)
    double best = 1e30;
    for (int c = 1; c <= NoCells; ++c) best = std::fmin(best, std::hypot(Cxcenter[c] - x, Cycenter[c] - y));
    for (int c = 1; c <= NoCells; ++c)
        if (std::hypot(Cxcenter[c] - x, Cycenter[c] - y) < best + 1e-9) cells.emplace_back(Czcenter[c], Cxvel[c]);
    std::sort(cells.begin(), cells.end());
    std::vector<double> u;
    for (const auto& c : cells) u.push_back(c.second);
    return u;
}

// Flux along +x through the cell faces on the plan line x, over the grid.
double xSectionFlux(double x) {
    const double dx = HalfLength / BlockColumns;
    double flux = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        if (!(Cxcenter[c] > x - dx && Cxcenter[c] < x)) continue;
        const int f = Csurfe[c];
        if (f > 0) flux += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
    }
    return flux;
}

}  // namespace

// Builds the flume as one block or as two joined blocks, places groups 1 and
// 2 by side points only, saves it as a grid file that is generated anew when
// read, then runs the saved case as a user does (letters U and W).
void DischargeGroupLayouts::runSavedFlume(bool twoBlocks) {
    resetCaseState();
    readControl(twoBlockControl("UW", "F 314 0 0\n"));
    if (twoBlocks) {
        writeFile("koosurf", blockKoosurf(0.0, BlockColumns, HalfLength));
        readKoosurf();
        writeFile("koosurf", blockKoosurf(HalfLength, BlockColumns, HalfLength));
        addBlockFromKoosurf();
        ASSERT_EQ(NoBlocks, 2);
        // The editor's join of the two blocks at their common grid line.
        const BlockRecord &b1 = BlockTable[1], &b2 = BlockTable[2];
        BlockConnections[0] = {b1.iend, b2.istart - 1, b1.jstart - 1, b2.jstart - 1, 1, 2};
        NoBlockConnections = 1;
    } else {
        writeFile("koosurf", blockKoosurf(0.0, 2 * BlockColumns, 2 * HalfLength));
        readKoosurf();
    }
    generateGrid();
    metric();
    BedMake();
    if (twoBlocks) {
        ASSERT_GT(NoConnections, 0) << "the blocks must be joined";
    }
    placeGroup(1, 1, 0.0);
    placeGroup(2, 0, 2 * HalfLength);
    ASSERT_EQ(writeUnstruc(), 0);

    resetCaseState();
    writeFile("control", twoBlockControl("UW", "F 314 0 0\n"));
    initial();
}

TEST_F(DischargeGroupLayouts, TwoBlocksWithGroupsFromSidePointsMatchOneBlock) {
    const double Q = 1000.0 * Q2;
    runSavedFlume(false);
    ASSERT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
    const std::vector<double> expected = profileAt(7.25, 0.375);
    ASSERT_FALSE(expected.empty());

    runSavedFlume(true);
    const std::string text = log();
    ASSERT_TRUE(contains(text, "Solution converged\n")) << tail(text);
    EXPECT_TRUE(contains(text, "Group 1, surfaces 0, xyno 4")) << "the file holds side points only";
    EXPECT_EQ(DischargeGroups[1].surfno, Across * Layers);
    EXPECT_EQ(DischargeGroups[2].surfno, Across * Layers);
    for (int k = 1; k < 2 * BlockColumns; ++k) {
        const double x = k * HalfLength / BlockColumns;
        EXPECT_NEAR(xSectionFlux(x), Q, 1e-4 * Q) << "section at x = " << x;
    }
    const std::vector<double> twoBlocks = profileAt(7.25, 0.375);
    ASSERT_EQ(twoBlocks.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(twoBlocks[k], expected[k], 1e-3 * expected.back()) << "level " << k;

    // The joined face pairs pass the grid check without a line each.
    checkFaceTables();
    EXPECT_FALSE(contains(log(), "Grid error")) << tail(log());
}

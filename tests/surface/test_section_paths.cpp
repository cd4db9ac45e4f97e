// Minimum water levels of F 371 options 12-65 and the steps after a path,
// on box channels whose block 1 has the columns i 2..nx1+1, j 2..ny+1 (grid
// points i 1..nx1+1, j 1..ny+1), 1 m x 1 m, with hand-set speeds, pressures,
// fluxes and depths. The flow path fixtures steer the path by the velocity
// of the columns on it: each points at the next column of the path.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/cross_section_levels.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace section_paths_test {

namespace {

using Point = std::pair<int, int>;
constexpr double G = 9.81;

class SectionPaths : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSectionLevelNotes();
    }

    void build(int option, int nx, int ny, int nz = 2, double slope = 0.0) {
        Fint(371, 1) = option;
        Fint(351, 1) = 1;  // the surface estimate exists
        spec.nx1 = nx;
        spec.ny = ny;
        spec.nz = nz;
        spec.dz = 1.0 / nz;
        spec.slope = slope;
        buildBoxGrid(spec);
    }
    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }
    int bedCell(int i, int j) const { return pointbed[i][j]; }
    double minLevel(int i, int j) const { return Bminwaterlevel[pointbed[i][j]]; }
    void setVelocity(int i, int j, double u, double v) {
        for (int c = bottom(i, j); c; c = Ccellt[c]) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
    }
    void dry(int i, int j) { zval[i][j][0] = 0; }
    // Every column creeps along x at 0.01 m/s; the path columns flow at 1 m/s
    // towards the next one (the last one along x).
    void flowAlong(const std::vector<Point>& path) {
        for (int i = BlockTable[1].istart; i <= BlockTable[1].iend; ++i)
            for (int j = BlockTable[1].jstart; j <= BlockTable[1].jend; ++j) setVelocity(i, j, 0.01, 0);
        for (std::size_t n = 0; n < path.size(); ++n) {
            const Point& p = path[n];
            const Point next = n + 1 < path.size() ? path[n + 1] : Point{p.first + 1, p.second};
            setVelocity(p.first, p.second, next.first - p.first, next.second - p.second);
        }
    }
    std::vector<int> listed() const {
        std::vector<int> v;
        for (int n = 0; n < SurfaceListSize && SurfaceList[n] != 0; ++n) v.push_back(SurfaceList[n]);
        return v;
    }
    std::vector<int> bedCells(const std::vector<Point>& points) const {
        std::vector<int> v;
        for (const Point& p : points) v.push_back(bedCell(p.first, p.second));
        return v;
    }
};

const std::vector<Point> Meander = {{2, 3}, {3, 3}, {3, 4}, {4, 4}, {4, 5},
                                    {5, 5}, {5, 4}, {5, 3}, {6, 3}, {7, 3}};

}  // namespace

// --- options 12-23 --------------------------------------------------------------

TEST_F(SectionPaths, FastestColumnProfileAndItsBase) {
    struct Case {
        int f444, margin;
        double base;  // corner beds 0.1, cell beds 0
        int centre;
    };
    const Case cases[] = {
        {0, 0, 0.0, 2},   // the fastest column at jstart: jstart .. jstart + 4 only
        {1, 0, 0.1, 2},   // mean of the corner beds
        {2, 0, 0.05, 2},  // 0.125 x their sum + 0.5 x the bed
        {7, 0, 0.0, 2},   // not defined: the bed, with a warning
        {0, 2, 0.0, 4},   // margin 2: j 4..7, all equally slow, the first kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 444 " << k.f444 << " margin " << k.margin);
        releaseCaseArrays();
        resetCaseState();
        build(12, 3, 8);
        Freal(94, 1) = 0.2;  // f = 0.3
        Fint(444) = k.f444;
        Fint(371, 2) = k.margin;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 9; ++j) zval[i][j][1] = 0.1;
        if (k.margin == 0)
            for (int i = 2; i <= 4; ++i) setVelocity(i, 2, 1.0, 0);
        crossSectionLevels();
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 9; ++j) {
                const int d = std::abs(j - k.centre);
                const double expected = d <= 4 ? (1 - 0.2 * d) * 0.3 + k.base : -1000.0;
                EXPECT_NEAR(minLevel(i, j), expected, 1e-12) << i << " " << j;
            }
    }
    // The warning comes once per run.
    crossSectionLevels();
    Fint(444) = 7;
    crossSectionLevels();
    crossSectionLevels();
    const std::string warning = "Warning: F 444 7 is not defined, 0 is used\n", text = log();
    ASSERT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

TEST_F(SectionPaths, FastestColumnLineWithoutCellsIsSkipped) {
    build(12, 3, 8);
    Freal(94, 1) = 0.2;
    for (int j = 2; j <= 9; ++j) dry(2, j);  // the first line: no centre
    setVelocity(3, 8, 1.0, 0);
    setVelocity(4, 8, 1.0, 0);
    crossSectionLevels();
    // Line 2 gets only what line 3 passes upstream: j 4..9 around j 8.
    EXPECT_EQ(minLevel(2, 2), -1000.0);
    EXPECT_EQ(minLevel(2, 3), -1000.0);
    EXPECT_NEAR(minLevel(2, 8), 0.3, 1e-12);
    EXPECT_NEAR(minLevel(2, 4), 0.2 * 0.3, 1e-12);
}

// --- options 24-35 --------------------------------------------------------------

TEST_F(SectionPaths, VelocityHeadOfOneCellColumns) {
    build(25, 3, 4);
    Freal(94, 1) = 0.1;  // f = 0.3
    // One-cell columns (2, 2), (2, 3), (2, 4); (3, 3) below (2, 3) has two.
    for (int j : {2, 3, 4}) Ccellt[bottom(2, j)] = 0;
    const int c = bottom(2, 3), c2 = bottom(3, 3);
    Fflux[Csurfw[c]] = 1.0 * Fareas[Csurfw[c]] * 1000;    // 1 m/s through the west face
    Fflux[Csurfn[c2]] = 0.5 * Fareas[Csurfn[c2]] * 1000;  // 0.5 m/s through the north face
    const int collapsed = Csurfw[bottom(2, 2)];
    Fflux[collapsed] = 500;
    Fareas[collapsed] = 0;  // a collapsed face reads no speed
    crossSectionLevels();
    const double h1 = 1.0 / G, h2 = 0.25 / G;
    EXPECT_NEAR(minLevel(2, 3), h1, 1e-12);
    EXPECT_NEAR(minLevel(3, 3), h2, 1e-12);  // two cells: raised by h2 only
    EXPECT_NEAR(minLevel(2, 4), h2, 1e-12);  // one cell beside it: h2
    EXPECT_NEAR(minLevel(2, 2), 0.0, 1e-12);
    EXPECT_EQ(minLevel(4, 3), -1000.0);  // not reached: the last line starts nothing
    EXPECT_EQ(minLevel(2, 5), -1000.0);  // outside j .. jend - 1

    // The velocity head is capped at f.
    Fflux[Csurfw[c]] = 5.0 * Fareas[Csurfw[c]] * 1000;
    crossSectionLevels();
    EXPECT_NEAR(minLevel(2, 3), 0.3, 1e-12);
}

// --- options 36-47 --------------------------------------------------------------

TEST_F(SectionPaths, SurfaceSlopeRaisesTheColumnAndItsNeighbours) {
    build(37, 3, 5);
    Freal(94, 2) = 0.01;  // f = d2
    // Slopes |dP| / (20 9810 x 0.5 m): 0.015 around (3, 3), 0.05 around (4, 3).
    Cpres[bottom(3, 3)] = 0.015 * 20 * 9810 * 0.5;
    Cpres[bottom(4, 3)] = 0.05 * 20 * 9810 * 0.5;
    crossSectionLevels();
    // (3, 2) has no south neighbour: its last slope is the north one, 0.015,
    // which exceeds f: f = min(0.01, 0.015 - 0.01) = 0.005 from here on.
    EXPECT_NEAR(minLevel(3, 2), 0.005, 1e-12);
    EXPECT_NEAR(minLevel(3, 3), 0.005, 1e-12);
    EXPECT_NEAR(minLevel(3, 4), 0.005, 1e-12);
    // (4, 4) sees 0.05 to the south: f stays 0.005 (min(0.005, 0.045)).
    EXPECT_NEAR(minLevel(4, 4), 0.005, 1e-12);
    // Neighbours only: half of f.
    EXPECT_NEAR(minLevel(2, 3), 0.0025, 1e-12);  // its own last slope (south) is 0
    EXPECT_NEAR(minLevel(3, 5), 0.0025, 1e-12);
    EXPECT_EQ(minLevel(2, 6), -1000.0);
}

// --- options 48-65 --------------------------------------------------------------

TEST_F(SectionPaths, PathFollowsTheMeander) {
    build(65, 6, 5);
    Freal(94, 1) = 0.2;  // f = d1, F 420 becomes 2
    flowAlong(Meander);
    crossSectionLevels();
    EXPECT_EQ(listed(), bedCells(Meander));
    const std::set<Point> on(Meander.begin(), Meander.end());
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j) EXPECT_NEAR(minLevel(i, j), on.count({i, j}) ? 0.2 : -1000.0, 1e-12) << i << " " << j;

    // F 420 was replaced for good.
    EXPECT_NEAR(Freal(420), 2.0, 1e-15);
    Freal(94, 1) = 0.3;
    crossSectionLevels();
    EXPECT_NEAR(Freal(420), 2.0, 1e-15);

    // A column deeper than F 420 draws the path.
    Freal(420) = 0.5;
    for (int b = 1; b <= NoBedCells; ++b) Bdepth[b] = 0.3;
    Bdepth[bedCell(4, 3)] = 0.9;
    crossSectionLevels();
    EXPECT_EQ(listed(), bedCells({{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}));
}

TEST_F(SectionPaths, DeadEndStepsBackAndLeftoversAreRemoved) {
    build(65, 2, 5);
    Freal(94, 1) = 0.2;
    for (int j : {4, 5, 6}) dry(3, j);
    flowAlong({{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}});
    setVelocity(2, 6, 0, 1);
    crossSectionLevels();
    // Into the pocket (2, 4)..(2, 6), back to (2, 3), on to (3, 3).
    EXPECT_EQ(listed(), bedCells({{2, 2}, {2, 3}, {3, 3}}));
    EXPECT_EQ(minLevel(2, 5), -100.0);
    EXPECT_EQ(minLevel(2, 6), -100.0);
    EXPECT_NEAR(minLevel(2, 4), 0.2, 1e-12);  // overwritten in the list, its level stays
    EXPECT_NEAR(minLevel(3, 3), 0.2, 1e-12);
}

TEST_F(SectionPaths, PathsThatCannotReachTheEnd) {
    // Back from the second cell: p falls below 0, the first two entries stay.
    build(65, 2, 2);
    Freal(94, 1) = 0.2;
    dry(3, 2);
    dry(3, 3);
    flowAlong({{2, 2}, {2, 3}});
    crossSectionLevels();
    EXPECT_EQ(listed(), bedCells({{2, 2}, {2, 3}}));

    // No step from the start cell: the list holds it alone, and the follow-up
    // steps see only it.
    releaseCaseArrays();
    resetCaseState();
    build(65, 2, 1);
    Freal(94, 1) = 2.7;  // f = 2.7, the surface estimate gets trunc(f) = 2
    Fint(351, 1) = 2;
    dry(3, 2);
    setVelocity(2, 2, 1, 0);
    crossSectionLevels();
    EXPECT_EQ(listed(), bedCells({{2, 2}}));
    EXPECT_NEAR(Bsurfaceestimate[bedCell(2, 2)], 2 - 1.0, 1e-12);  // minus the column height

    // No positive speed on the first line: no path, no follow-up.
    releaseCaseArrays();
    resetCaseState();
    build(65, 3, 3);
    Fint(351, 1) = 2;
    Fint(407) = 1;
    Freal(94, 1) = 2.7;
    crossSectionLevels();
    EXPECT_TRUE(listed().empty());
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_EQ(Bminwaterlevel[b], -1000.0);
        EXPECT_EQ(Bsurfaceestimate[b], -1000.0);
    }
}

TEST_F(SectionPaths, SpreadLevelsDoNotBlockThePath) {
    struct Case {
        int f423;
        double previous;  // level of (2, 3) after the path stepped on to (3, 3)
        bool diagonal;    // (2, 5), a diagonal neighbour of the path only
    };
    // The bed rises 0.1 m per m downstream: (2, 3) has base 0.05, (3, 3) 0.15.
    const Case cases[] = {
        {0, 0.05 + 0.2, false},
        {1, 0.15 + 0.8 * 0.2, false},
        {2, 0.15 + 0.8 * 0.2, true},
        {3, 0.15 + 0.2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 423 " << k.f423);
        releaseCaseArrays();
        resetCaseState();
        build(65, 6, 5, 2, -0.1);
        Freal(94, 1) = 0.2;
        Fint(423) = k.f423;
        flowAlong(Meander);
        crossSectionLevels();
        EXPECT_EQ(listed(), bedCells(Meander));
        EXPECT_NEAR(minLevel(2, 3), k.previous, 1e-12);
        EXPECT_EQ(minLevel(2, 5) > -1000, k.diagonal);
        if (k.f423 > 0) {
            EXPECT_NEAR(minLevel(3, 2), 0.15 + 0.8 * 0.2, 1e-12);  // beside the path
        }
    }
}

// --- after a path ---------------------------------------------------------------

TEST_F(SectionPaths, SupercriticalRunAcrossThePath) {
    build(65, 4, 3, 3);  // 3 cells of 1/3 m per column
    // Flow along j through the south and north faces of the two lower cells
    // of every column of line j = 3: As = 2/3 per column, Wi = 0.5 per column.
    const double froude = 2.0;
    auto run = [&](std::vector<int> is, int dryI) {
        for (int b = 1; b <= NoBedCells; ++b) Bminwaterlevel[b] = -1000;
        const double n = static_cast<double>(is.size());
        const double as = n * 2.0 / 3, wi = 0.5 * n;
        const double flux = froude * as * std::sqrt(G * as / wi) / (0.001 * 2 * n);
        for (int i = 2; i <= 5; ++i)
            for (int c = bottom(i, 3), l = 0; l < 2; c = Ccellt[c], ++l) Fflux[Csurfs[c]] = Fflux[Csurfn[c]] = flux;
        if (dryI) dry(dryI, 3);
        SurfaceList[0] = bedCell(3, 3);
        SurfaceList[1] = 0;
        supercriticalSectionLevels();
        const double level = std::pow(froude, 0.4) * 2 * (1.0 / 3);  // H = 1/3 below the top cell, bed 0
        for (int i = 2; i <= 5; ++i) {
            const bool inRun = std::find(is.begin(), is.end(), i) != is.end();
            EXPECT_NEAR(minLevel(i, 3), inRun ? level : -1000.0, 1e-9) << i;
        }
        EXPECT_EQ(minLevel(3, 2), -1000.0);
    };
    run({2, 3, 4, 5}, 0);
    run({2, 3}, 4);  // a dry column ends the run

    // Single-cell columns hold no area below their top: nothing changes.
    releaseCaseArrays();
    resetCaseState();
    build(65, 4, 3, 1);
    for (int b = 1; b <= NoBedCells; ++b) Bminwaterlevel[b] = -1000;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1e6;
    SurfaceList[0] = bedCell(3, 3);
    SurfaceList[1] = 0;
    supercriticalSectionLevels();
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Bminwaterlevel[b], -1000.0);
}

TEST_F(SectionPaths, SurfaceEstimateOfThePathCells) {
    build(65, 6, 5);
    Freal(94, 1) = 2.7;  // f = 2.7 (F 420 becomes 27: the speeds steer)
    Fint(351, 1) = 2;
    Fint(407) = 1;  // no flux across: no supercritical run
    flowAlong(Meander);
    crossSectionLevels();
    ASSERT_EQ(listed(), bedCells(Meander));
    const std::set<Point> on(Meander.begin(), Meander.end());
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j) {
            EXPECT_NEAR(Bsurfaceestimate[bedCell(i, j)], on.count({i, j}) ? 2 - 1.0 : -1000.0, 1e-12);
            EXPECT_NEAR(minLevel(i, j), on.count({i, j}) ? 2.7 : -1000.0, 1e-12);
        }
}

}  // namespace section_paths_test
}  // namespace

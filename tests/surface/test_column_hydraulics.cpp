// Depth-averaged column quantities and the block-1 statistics of the surface
// log, on a 4 x 4 box of two-cell columns 1 m deep (block 1 columns i 2..5,
// j 2..5; grid points i 1..5, j 1..5).
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_hydraulics.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cmath>

namespace {

class ColumnHydraulicsTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void build() {
        spec.nx1 = 4;
        spec.ny = 4;
        buildBoxGrid(spec);
    }

    int cell(int i, int j, int level) const { return boxCell(spec, i - 2, j - 2, level); }
    int bed(int i, int j) const { return pointbed[i][j]; }

    // Both cells of column (i, j) get the velocities (u1, v1) below and (u2, v2) above.
    void velocities(int i, int j, double u1, double v1, double u2, double v2) {
        Cxvel[cell(i, j, 0)] = u1;
        Cyvel[cell(i, j, 0)] = v1;
        Cxvel[cell(i, j, 1)] = u2;
        Cyvel[cell(i, j, 1)] = v2;
    }
};

TEST_F(ColumnHydraulicsTest, DepthFroudeSlopeAndColumnPressure) {
    Fint(233) = 6;
    build();
    ASSERT_NE(BcolumnPressure, nullptr);

    struct Case {
        double u1, v1, u2, v2;  // velocities of the lower and upper cell
        double speed;           // depth-mean speed
    };
    const Case cases[] = {
        {1, 0, 3, 0, 2},    // depth-weighted mean of the two cells
        {0, 0, 0, 0, 0},    // still water
        {3, 0, 0, 4, 2.5},  // u and v averaged separately, then combined
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        velocities(3, 4, k.u1, k.v1, k.u2, k.v2);
        Cpres[cell(3, 4, 0)] = 3000;
        Cpres[cell(3, 4, 1)] = 1000;
        columnHydraulics(1, NoBedCells);
        const int b = bed(3, 4);
        EXPECT_NEAR(Bdepth[b], 1.0, 1e-12);
        EXPECT_NEAR(Bfroude[b], k.speed / std::sqrt(9.81), 1e-12);
        EXPECT_NEAR(BcolumnPressure[b], 2000, 1e-9);
    }

    // A twisted bed: one corner raised by 0.2 over a 1 m2 column.
    zval[3][4][1] += 0.2;
    columnHydraulics(bed(3, 4), bed(3, 4));
    EXPECT_NEAR(Bslope[bed(3, 4)], 0.1, 1e-12);
    EXPECT_NEAR(Bslope[bed(4, 4)], 0.0, 1e-12);  // outside the range: not recomputed

    // A dry column: depth 2e-20, no Froude number, no pressure to average.
    const int dry = bed(2, 2);
    velocities(2, 2, 5, 5, 5, 5);
    Bcellb[dry] = 0;
    BcolumnPressure[dry] = 77;
    columnHydraulics(dry, dry);
    EXPECT_EQ(Bdepth[dry], 2e-20);
    EXPECT_EQ(Bfroude[dry], 0.0);
    EXPECT_EQ(BcolumnPressure[dry], 0.0);
}

TEST_F(ColumnHydraulicsTest, SurfaceEstimateSmoothsAndRestarts) {
    Fint(351, 1) = 1;
    Freal(351, 2) = 0.5;  // target Froude number
    build();
    ASSERT_NE(Bsurfaceestimate, nullptr);
    const int b = bed(3, 3);
    const double u = 1.0;
    const double head = u * u / (0.25 * 9.81);  // depth at which the Froude number is 0.5
    velocities(3, 3, u, 0, u, 0);

    // F 36 9: bed level plus that depth, then 0.9 / 0.1 smoothing.
    Fint(36) = 9;
    Iter = 1;
    columnHydraulics(b, b);
    EXPECT_NEAR(Bsurfaceestimate[b], head, 1e-12);
    Iter = 2;
    Bsurfaceestimate[b] = 3.0;
    columnHydraulics(b, b);
    EXPECT_NEAR(Bsurfaceestimate[b], 0.9 * 3.0 + 0.1 * head, 1e-12);

    // F 36 7: minus the largest corner depth (1 m); slow columns are marked.
    Fint(36) = 7;
    struct Step {
        double u;          // column speed
        int iter;
        double previous;   // estimate before the call
        double expected;
    };
    const double e = head - 1.0;
    const Step steps[] = {
        {0.2, 5, 2.0, -10},                 // Froude below 0.1
        {u, 6, -10, e},                     // the next wet iteration restarts from e
        {u, 7, 2.0, 0.9 * 2.0 + 0.1 * e},   // then smoothing
        {u, 1, 2.0, e},                     // first iteration: no history
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.iter);
        velocities(3, 3, s.u, 0, s.u, 0);
        Iter = s.iter;
        Bsurfaceestimate[b] = s.previous;
        columnHydraulics(b, b);
        EXPECT_NEAR(Bsurfaceestimate[b], s.expected, 1e-12);
    }
    Iter = 0;
}

TEST_F(ColumnHydraulicsTest, BraidingCountsChannelsPerSection) {
    build();
    Fint(368, 1) = 2;      // first section
    Freal(368, 2) = 0.001; // tl
    Freal(368, 3) = 0.1;   // tu
    Fint(368, 6) = 2;      // shortest run
    const double hi = 1.0 / 300, lo = 0, mid = 0.01 / 300;

    struct Section {
        double k[4];  // Ckinen of the lowest cells at j = 2..5
        int channels;
    };
    struct Case {
        Section s[4];  // sections i = 2..5
        double expected;
    };
    const Case cases[] = {
        // a run touching the last j line counts; a shear never above tu counts none
        {{{{lo, lo, hi, hi}, 1}, {{lo, lo, lo, lo}, 0}, {{mid, mid, mid, mid}, 0}, {{hi, lo, lo, lo}, 0}}, 0.25},
        // a run closed by low shear counts; a middle value neither counts nor ends the run
        {{{{hi, hi, lo, lo}, 1}, {{hi, mid, hi, lo}, 1}, {{hi, hi, hi, hi}, 1}, {{lo, hi, lo, hi}, 0}}, 0.75},
    };
    for (const Case& c : cases) {
        for (int s = 0; s < 4; ++s)
            for (int j = 0; j < 4; ++j) Ckinen[cell(2 + s, 2 + j, 0)] = c.s[s].k[j];
        EXPECT_NEAR(braidingCount(), c.expected, 1e-12);
    }

    // Dry columns carry no shear.
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j) zval[i][j][0] = 0;
    EXPECT_EQ(braidingCount(), 0.0);
}

TEST_F(ColumnHydraulicsTest, MeanDepthCountsOnlyWetGridPoints) {
    build();
    EXPECT_NEAR(meanWaterDepth(), 1.0, 1e-12);

    // Dry points (level at or below the bed) are left out, not counted as 0.
    zval[1][1][nk] = zval[1][1][1];
    zval[5][5][nk] = zval[5][5][1] - 0.3;
    zval[3][3][nk] = zval[3][3][1] + 2.0;
    EXPECT_NEAR(meanWaterDepth(), (22 * 1.0 + 2.0) / 23, 1e-12);

    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) zval[i][j][nk] = zval[i][j][1];
    EXPECT_EQ(meanWaterDepth(), 0.0);
}

TEST_F(ColumnHydraulicsTest, SmallColumnRoutines) {
    build();
    // Mean pressures of each given cell and the cells below it.
    Cpres[cell(2, 2, 0)] = 100;
    Cpres[cell(2, 2, 1)] = 300;
    Cpres[cell(4, 4, 0)] = 50;
    EXPECT_NEAR(meanColumnPressures(cell(2, 2, 1), 0, cell(4, 4, 0), -1), 200 + 50, 1e-12);

    EXPECT_NEAR(horizontalDistance(cell(2, 2, 0), cell(5, 5, 1)), std::sqrt(9.0 + 9.0), 1e-12);

    // Surface slopes: central inside, one-sided at the first and last lines.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) zval[i][j][nk] = 1.0 + 0.01 * i + 0.002 * j * j;
    struct Case {
        int i, j;
        double expected;
    };
    const Case cases[] = {
        {3, 3, std::max(0.01, 0.002 * (16 - 4) / 2.0)},
        {1, 1, std::max(0.01, 0.002 * 3)},
        {5, 5, std::max(0.01, 0.002 * 9)},
        {5, 2, std::max(0.01, 0.002 * 8 / 2.0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.i << "," << k.j);
        EXPECT_NEAR(columnLevelDifferences(k.i, k.j), k.expected, 1e-12);
    }
}

TEST_F(ColumnHydraulicsTest, InflowSourcesGoToTheLowestCells) {
    build();
    ensureDischargeGroups();
    DischargeGroup& g = DischargeGroups[1];
    g.inflow = 1;
    g.area = 2.0;
    g.surfno = 3;
    // West faces of the upper and the lower cell of column (2, 3), and the
    // south face of a column without an east coefficient.
    const int quiet = cell(4, 2, 0);
    g.surflist[0] = Csurfw[cell(2, 3, 1)];
    g.surflist[1] = Csurfw[cell(2, 3, 0)];
    g.surflist[2] = Csurfs[quiet];
    GroupDischarge[1] = 4000;  // 4 m3/s
    const int c = cell(2, 3, 0);
    Can[c] = 1;
    Cas[c] = 1;
    Cae[c] = 2;
    Cae[quiet] = 0;
    Csource[quiet] = 0;
    Csource[c] = 0;

    addInflowSources();
    const double q = 0.001 * 4000 / 2.0;
    const double share = 0.5 * q / Faz[Csurfb[c]] * ((1 + 1 + 4) / 2.0 - 1);
    EXPECT_NEAR(Csource[c], 2 * share, 1e-12);
    EXPECT_EQ(Csource[cell(2, 3, 1)], 0.0);
    EXPECT_EQ(Csource[quiet], 0.0);  // no share rather than an infinite one
}

}  // namespace

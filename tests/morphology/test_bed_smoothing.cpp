// Bed smoothing (F 144) on the box grid: levels, pending changes, velocities
// and bed statistics set by hand, results against hand-computed values and
// against the sediment volume the rules must keep.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_smoothing.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
namespace bed_smoothing_test {

namespace {

double& z(int p, int q) { return zval[p][q][1]; }
double& change(int p, int q) { return Surfaces[1][p][q]; }
int bedOf(int i, int j) { return pointbed[i][j]; }

// Levels of every plan point, bed change field and pending changes.
struct Snapshot {
    std::vector<double> levels, changes, pending;
    static Snapshot take() {
        Snapshot s;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) {
                s.levels.push_back(z(p, q));
                s.changes.push_back(change(p, q));
            }
        s.pending.assign(Bedmove, Bedmove + NoBedCells + 1);
        return s;
    }
};

double levelSum() {
    double s = 0;
    for (int p = 0; p <= ni + 1; ++p)
        for (int q = 0; q <= nj + 1; ++q) s += z(p, q);
    return s;
}

class BedSmoothing : public CaseFolderTest {
protected:
    BoxGridShape shape{6, 0, 6, 2};  // block 1: columns i = 2..7, j = 2..7; points 1..7

    void build() {
        buildBoxGrid(shape);
        BlockTable[1].active = 1;  // the box leaves the sediment flag to the case
        resetBedSmoothingWarning();
        Freal(17) = 2.0;  // dt
        Freal(26) = 0.5;
        Freal(11, 1) = 2.65;
        Freal(11, 2) = -0.047;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) z(p, q) = change(p, q) = 0.0;
        for (int b = 0; b <= NoBedCells; ++b) Bedmove[b] = Bslope[b] = Bfroude[b] = Bformheight[b] = 0.0;
    }
    void rule(int option, double f) {
        Fint(144, 1) = option;
        Freal(144, 2) = f;
    }
    void dry(int i, int j, double mark = 0.0) { zval[i][j][0] = mark; }
    void dryAll() {
        const BlockRecord& r = BlockTable[1];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) dry(i, j);
    }
    // Every input a rule reads, away from its neutral value.
    void liveInputs() {
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) z(p, q) = 0.1 * std::sin(1.7 * p + 0.9 * q) + 0.05 * p;
        nfractions = 1;
        Diameter[1] = 0.001;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0;
            Cyvel[c] = 0.2;
            Ckinen[c] = 0.01;
            Cconc[0][c] = Cconc[1][c] = 0.01;
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            Bedmove[b] = 0.01 * (b % 3 + 1);
            Bformheight[b] = 0.1;
            Bslope[b] = 1.0;
            Bfroude[b] = 1.0;
            BSedDistrib[1][0][b] = 1.0;
        }
        // A tilted bed face, so that gravity moves the bed.
        for (int f = 1; f <= NoSurfaces; ++f) {
            Fvecx[f] = 0.1;
            Fvecz[f] = std::sqrt(0.99);
        }
    }
};

// Options without a bed rule never act; with strength 0 no rule acts.
TEST_F(BedSmoothing, OnlyTheBedRulesActAndOnlyWithStrength) {
    struct Case {
        int option;
        double f;
        bool acts;
    };
    const Case cases[] = {{0, 0.5, false}, {2, 0.5, false}, {4, 0.5, false}, {7, 0.5, false}, {8, 0.5, false},
                          {15, 0.5, false}, {1, 0.5, true}, {3, 0.5, true}, {5, 0.5, true}, {6, 0.5, true},
                          {9, 0.5, true},  {10, 0.5, true}, {11, 0.5, true}, {12, 0.5, true}, {13, 0.5, true},
                          {14, 0.5, true}};
    build();
    for (const Case& c : cases)
        for (double f : {0.0, c.f}) {
            SCOPED_TRACE("F 144 " + std::to_string(c.option) + " " + std::to_string(f));
            liveInputs();
            if (c.option == 9) z(4, 4) = 5.0, z(2, 4) = z(6, 4) = z(4, 2) = z(4, 6) = 4.0;  // an isolated peak
            if (c.option == 10) z(4, 4) = 5.0;
            rule(c.option, f);
            const Snapshot before = Snapshot::take();
            smoothBed();
            const Snapshot after = Snapshot::take();
            const bool changed = before.levels != after.levels || before.changes != after.changes ||
                                 before.pending != after.pending;
            EXPECT_EQ(changed, c.acts && f != 0.0);
        }
    EXPECT_EQ(log().find("Warning"), std::string::npos);
}

// Rules 1 and 3 on one pair of wet columns (2, 2) and (3, 2): their common
// side joins point a = (2, 2) and point b = (2, 1). A wet column outside the
// block beside point b makes the point areas 2 and 3.
TEST_F(BedSmoothing, SideDiffusionShrinksTheStepAndKeepsTheVolume) {
    struct Case {
        int option;
        double formHeight;
        double share;  // part of the level difference taken, by hand
    };
    // Columns: depth H = 1, Ckdist 0.25, |u| = 1, C0 = 0.01, F 26 = 0.5, dt = 2.
    // Rule 1: T = 0.5 x 7.3 x 1 x hf / (2 x 0.01 x 0.25 x 0.5 x 1) = 1460 hf, at least 40.
    // Rule 3: R = 4 x 0.01 x 0.25 x 1 x 2 x hf / (7.3 x 1 x 1 x 0.5) = hf / 182.5.
    const double f = 0.5;
    const Case cases[] = {{1, 0.0, f / 20},
                          {1, 0.2, 2 * f / 292},
                          {3, 0.2, f * 0.2 / 182.5},
                          {3, 0.0, 0.0}};
    build();
    for (const Case& k : cases) {
        SCOPED_TRACE("rule " + std::to_string(k.option) + " hf " + std::to_string(k.formHeight));
        dryAll();
        zval[2][2][0] = boxCell(shape, 0, 0, 0);
        zval[3][2][0] = boxCell(shape, 1, 0, 0);
        zval[3][1][0] = boxCell(shape, 5, 5, 0);  // outside the block, beside point b
        dry(2, 3, -2.0);        // a negative entry is a dry column too
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0;
            Cyvel[c] = 0.0;
            Cconc[0][c] = 0.01;
        }
        for (int b = 1; b <= NoBedCells; ++b) Bformheight[b] = k.formHeight;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) z(p, q) = 0.0;
        z(2, 2) = 1.0;
        z(2, 1) = 0.2;
        rule(k.option, f);
        smoothBed();
        const double m = k.share * 0.8;
        EXPECT_NEAR(z(2, 2) - z(2, 1), 0.8 - m, 1e-9);
        EXPECT_NEAR(2 * (z(2, 2) - 1.0), -3 * (z(2, 1) - 0.2), 1e-12);  // A x dz equal and opposite
        EXPECT_NEAR(levelSum(), 1.2 + (z(2, 2) - 1.0) + (z(2, 1) - 0.2), 1e-12);  // no other point moved
        EXPECT_DOUBLE_EQ(change(2, 2), 0.0);
    }
}

// Rule 5 spreads the pending change of columns (3, 2) and (4, 2) forward and
// back; a tiny change at (2, 2) and a dry column's change stay as they are.
TEST_F(BedSmoothing, PendingChangeSpreadsForwardThenBackward) {
    build();
    const int tiny = bedOf(2, 2), a = bedOf(3, 2), b = bedOf(4, 2), dryBed = bedOf(4, 3);
    Bedmove[tiny] = 1e-12;
    Bedmove[a] = 0.1;
    Bedmove[b] = 0.2;
    Bedmove[dryBed] = 5.0;
    dry(4, 3, -1.0);
    rule(5, 0.8);  // f x 0.125 = 0.1
    const Snapshot before = Snapshot::take();
    smoothBed();
    // Forward: a = 0.1 + 0.1 x 0.2 = 0.12, b = 0.2 + 0.1 x 0.12 = 0.212;
    // backward: b = 0.212 + 0.1 x 0.12 = 0.224, a = 0.12 + 0.1 x 0.224 = 0.1424.
    EXPECT_NEAR(Bedmove[a], 0.1424, 1e-12);
    EXPECT_NEAR(Bedmove[b], 0.224, 1e-12);
    EXPECT_DOUBLE_EQ(Bedmove[tiny], 1e-12);
    EXPECT_DOUBLE_EQ(Bedmove[dryBed], 5.0);
    const Snapshot after = Snapshot::take();
    EXPECT_EQ(before.levels, after.levels);
    EXPECT_EQ(before.changes, after.changes);
}

// Rule 6 on a bed falling 0.1 per metre along x: sediment moves downhill, the
// move limited by layer 1's thickness; no turbulence, no move.
TEST_F(BedSmoothing, GravityFlattensATiltedBed) {
    shape.slope = 0.1;
    build();
    dryAll();
    const int c = boxCell(shape, 1, 1, 0);  // column (3, 3)
    zval[3][3][0] = c;
    const int b = Cbedcell[c];
    nfractions = 1;
    Diameter[1] = 0.001;
    Cxvel[c] = 1.0;
    Cyvel[c] = 0.0;
    Ckinen[c] = 0.01;
    Cconc[1][c] = 0.01;
    rule(6, 1.0);
    // rho = 300 x 0.01 / (0.047 x 0.001 x 1.65 x 9810); sine of the bed slope 0.1 / sqrt(1.01).
    const double rho = 3.0 / (0.047 * 0.001 * 1.65 * 9810);
    const double s = 0.6 / std::sqrt(rho) * (0.1 / std::sqrt(1.01)) * 0.01;
    const double free = 2 * 1.0 * Ckdist[c] / 0.5 * 2.0 * s;
    const double w = std::sqrt(0.5);  // corners lie diagonal to the x-pointing slope

    struct Case {
        double thickness, k, move;
    };
    const Case cases[] = {{1.0, 0.01, free}, {0.3 * free, 0.01, 0.3 * free}, {1.0, 0.0, 0.0}};
    for (const Case& k : cases) {
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) change(p, q) = 0.0;
        const double up = z(2, 2), down = z(3, 2);
        BSedDistrib[1][0][b] = k.thickness;
        Ckinen[c] = k.k;
        smoothBed();
        // Downstream corners (x larger) rise, upstream ones drop.
        for (const auto& p : {std::pair<int, int>{3, 3}, {3, 2}}) EXPECT_NEAR(change(p.first, p.second), w * k.move, 1e-14);
        for (const auto& p : {std::pair<int, int>{2, 3}, {2, 2}}) EXPECT_NEAR(change(p.first, p.second), -w * k.move, 1e-14);
        EXPECT_NEAR(z(2, 2) - up, -w * k.move, 1e-14);
        EXPECT_NEAR(z(3, 2) - down, w * k.move, 1e-14);
        EXPECT_TRUE(std::isfinite(z(2, 2)));
    }
    EXPECT_GT(free, 0.0);
}

// Rules 9 to 12 on a single bump at (4, 4) where only the four columns around
// it are wet: one sweep takes f x (z - mean4) = 0.5, two sweeps 0.5 and then
// 0.1875; the neighbours get a quarter of each step.
TEST_F(BedSmoothing, PointRelaxationAroundOneBump) {
    struct Case {
        const char* name;
        int option;
        double outer;  // level of the points two steps out
        double slope;  // Bslope of the four columns
        bool tie;      // one neighbour as high as the point
        double top, side;
    };
    const Case cases[] = {
        {"isolated peak", 9, 0.5, 0, false, 0.5, 0.125},
        {"outer point lower", 9, -0.5, 0, false, 1.0, 0.0},
        {"peak", 10, 0, 0, false, 0.5, 0.125},
        {"no strict peak", 10, 0, 0, true, 1.0, 0.0},
        {"wet points", 11, 0, 0, false, 0.3125, 0.171875},
        {"steep both ways", 12, 0, 1.0, false, 0.3125, 0.171875},
        {"steep by size only", 12, 0, -1.0, false, 0.5, 0.125},
        {"gentle", 12, 0, 0.3, false, 1.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build();
        dryAll();
        for (int i = 4; i <= 5; ++i)
            for (int j = 4; j <= 5; ++j) zval[i][j][0] = boxCell(shape, i - 2, j - 2, 0);
        for (int b = 1; b <= NoBedCells; ++b) Bslope[b] = k.slope;
        z(4, 4) = 1.0;
        z(6, 4) = z(2, 4) = z(4, 6) = z(4, 2) = k.outer;
        if (k.tie) z(3, 4) = 1.0;
        const double sum = levelSum();
        rule(k.option, 0.5);
        smoothBed();
        EXPECT_NEAR(z(4, 4), k.top, 1e-12);
        EXPECT_NEAR(z(5, 4), k.side, 1e-12);
        EXPECT_NEAR(z(4, 3), k.side, 1e-12);
        EXPECT_NEAR(change(4, 4), k.top - 1.0, 1e-12);
        EXPECT_NEAR(change(4, 5), k.side, 1e-12);
        EXPECT_NEAR(levelSum(), sum, 1e-12);
    }
}

// Rule 13 visits points without wet columns; every step is bounded by
// f x 0.25 x the pending change of the four columns around the point.
TEST_F(BedSmoothing, PendingChangeBoundsTheRelaxation) {
    build();
    dryAll();
    for (int i = 4; i <= 5; ++i)
        for (int j = 4; j <= 5; ++j) Bedmove[bedOf(i, j)] = (i + j) % 2 ? 0.04 : -0.04;
    z(4, 4) = 1.0;
    rule(13, 1.0);
    const double sum = levelSum();
    smoothBed();
    // Each sweep: the bump gives 0.04; its four neighbours, bounded by 0.02,
    // each push a quarter of that back down: 1 - 2 x 0.04 - 2 x 4 x 0.005.
    EXPECT_NEAR(z(4, 4), 0.88, 1e-12);
    EXPECT_NEAR(levelSum(), sum, 1e-12);
    EXPECT_DOUBLE_EQ(z(6, 6), 0.0);  // no pending change around it or its neighbours
}

// Rule 11 on a block one cell wide in j: both point rows relax along i only,
// forward then backward, half of each step to either neighbour.
TEST_F(BedSmoothing, OneCellWideBlockRelaxesAlongI) {
    shape = BoxGridShape{5, 0, 1, 2};  // columns i = 2..6, j = 2; points j = 1, 2
    build();
    z(4, 2) = z(4, 1) = 1.0;
    rule(11, 1.0);
    smoothBed();
    // By hand, points i = 2..6 of either row.
    const double expected[] = {0.0234375, 0.109375, 0.7421875, 0.09375, 0.03125};
    for (int q = 1; q <= 2; ++q)
        for (int i = 2; i <= 6; ++i) {
            EXPECT_NEAR(z(i, q), expected[i - 2], 1e-12) << "point " << i << ", " << q;
            EXPECT_NEAR(change(i, q), expected[i - 2] - (i == 4 ? 1.0 : 0.0), 1e-12);
        }
    for (int i = 0; i <= ni + 1; ++i) {
        EXPECT_DOUBLE_EQ(z(i, 0), 0.0);
        EXPECT_DOUBLE_EQ(z(i, 3), 0.0);
    }
}

// Rule 14 around one fast column (2, 2) at the block's corner; the point
// (1, 1) outside the block's columns is visited by both sweeps, the point
// (1, 2) counts no side towards (1, 1) because its column A is dry.
TEST_F(BedSmoothing, FastFlowPullsPointsTowardTheirFastSides) {
    build();
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.6;
    Bfroude[bedOf(2, 2)] = 0.61;
    z(2, 1) = 0.4;
    z(1, 2) = 0.8;
    z(5, 5) = 2.0;  // nothing fast around it
    rule(14, 1.0);
    smoothBed();
    EXPECT_NEAR(z(1, 1), 0.2625, 1e-12);
    EXPECT_NEAR(z(1, 2), 0.15, 1e-12);
    EXPECT_NEAR(z(2, 1), 0.375, 1e-12);
    EXPECT_NEAR(z(2, 2), 0.15, 1e-12);
    EXPECT_NEAR(change(1, 2), 0.15 - 0.8, 1e-12);
    EXPECT_NEAR(change(1, 1), 0.2625, 1e-12);
    EXPECT_DOUBLE_EQ(z(5, 5), 2.0);
    EXPECT_DOUBLE_EQ(z(3, 2), 0.0);
    EXPECT_DOUBLE_EQ(z(1, 3), 0.0);
}

// Without the column hydraulics arrays rules 12 and 14 leave the bed and
// say so once.
TEST_F(BedSmoothing, MissingHydraulicsArraysWarnOnce) {
    build();
    z(4, 4) = 1.0;
    Bfroude[bedOf(4, 4)] = 2.0;
    double* const slope = Bslope;
    double* const froude = Bfroude;
    Bslope = nullptr;
    Bfroude = nullptr;
    for (int option : {12, 14, 12}) {
        rule(option, 0.5);
        smoothBed();
    }
    Bslope = slope;
    Bfroude = froude;
    EXPECT_DOUBLE_EQ(z(4, 4), 1.0);
    EXPECT_EQ(occurrences(log(), "Warning: F 144 12 needs the column hydraulics arrays, bed not smoothed\n"), 1);
    EXPECT_EQ(occurrences(log(), "needs the column hydraulics arrays"), 1);
}

}  // namespace

}  // namespace bed_smoothing_test
}  // namespace

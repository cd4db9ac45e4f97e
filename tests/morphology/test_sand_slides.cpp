// Sand slides (F 56) on small box grids: corner levels, layer stacks and
// pending changes set by hand, results against hand-computed levels and
// against the sediment volume of every size that a slide must keep.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/sand_slides.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace sand_slides_test {

namespace {

using Values = std::vector<double>;

double& z(int p, int q) { return zval[p][q][1]; }
int bedOf(int i, int j) { return pointbed[i][j]; }

// Every array a slide may write, for "nothing changed" checks.
struct Snapshot {
    Values levels, changes, layers, pending, perSize;
    std::vector<int> tops;
    static Snapshot take() {
        Snapshot s;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) {
                s.levels.push_back(z(p, q));
                s.changes.push_back(Surfaces[1][p][q]);
            }
        for (int b = 1; b <= NoBedCells; ++b) {
            s.tops.push_back(BlayerTop[b]);
            s.pending.push_back(Bedmove[b]);
            for (int l = 0; l <= Fint(134); ++l)
                for (int k = 0; k <= nfractions; ++k) s.layers.push_back(BSedDistrib[l][k][b]);
            if (Bbedchange)
                for (int k = 1; k <= nfractions; ++k) s.perSize.push_back(Bbedchange[k][b]);
        }
        return s;
    }
    bool operator==(const Snapshot& o) const {
        return levels == o.levels && changes == o.changes && layers == o.layers && pending == o.pending &&
               perSize == o.perSize && tops == o.tops;
    }
};

class SandSlide : public CaseFolderTest {
protected:
    // nx x ny columns in one block (or nx + nx2 in two), one cell per column.
    // A fresh case each time: the arrays are sized once per case.
    void build(int nx, int ny, int sizes, int f37, int nx2 = 0, bool bedAngles = false) {
        resetCaseState();
        nfractions = sizes;
        Fint(37) = f37;
        Fint(134) = 3;
        Fint(274) = bedAngles ? 2 : 0;
        Fint(412) = 1;
        Fint(434) = 0;
        Freal(26) = 0.5;
        Freal(106) = 0.05;  // the active layer
        Freal(445) = 1.0;
        Freal(56, 2) = 1.0;
        BoxGridShape shape;
        shape.nx1 = nx;
        shape.nx2 = nx2;
        shape.ny = ny;
        shape.nz = 1;
        shape.dx = dx_;
        shape.dy = dy_;
        buildBoxGrid(shape);
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = 1;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) {
                z(p, q) = 0.0;
                Surfaces[1][p][q] = 0.0;
                Surfaces[3][p][q] = -10.0;
            }
    }
    void variant(int v) { Fint(56, 1) = v; }
    double dx_ = 1.0, dy_ = 1.0;  // column size

    // Point lines along i (both point rows of a one-column-wide grid).
    void profile(const Values& levels) {
        for (std::size_t n = 0; n < levels.size(); ++n)
            for (int q = 0; q <= nj + 1; ++q) z(static_cast<int>(n) + 1, q) = levels[n];
    }
    void expectProfile(const Values& levels, double tolerance = 1e-9) {
        for (std::size_t n = 0; n < levels.size(); ++n)
            for (int q = 1; q <= 2; ++q) EXPECT_NEAR(z(static_cast<int>(n) + 1, q), levels[n], tolerance) << n;
    }

    // The stack of bed cell b: thicknesses from the bottom up, all with the
    // same shares and solid fraction; the floor is at 0.
    void stack(int b, const Values& thicknesses, const Values& shares, double solid = 0.5) {
        for (int l = 0; l <= Fint(134); ++l) {
            for (int k = 0; k <= nfractions; ++k) BSedDistrib[l][k][b] = 0.0;
            if (Bsolidfraction) Bsolidfraction[l][b] = 0.5;
        }
        for (std::size_t l = 0; l < thicknesses.size(); ++l) {
            BSedDistrib[l][0][b] = thicknesses[l];
            for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = shares[k - 1];
            if (Bsolidfraction) Bsolidfraction[l][b] = solid;
        }
        BlayerTop[b] = static_cast<int>(thicknesses.size()) - 1;
    }
    void floorAt(double level) {
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) Surfaces[3][p][q] = level;
    }
    double stackLevel(int i, int j) { return layerLevel(bedOf(i, j), i, j); }

    // Bed volume of size k in the layers in use of every bed cell.
    static double sizeVolume(int k) {
        double v = 0;
        for (int b = 1; b <= NoBedCells; ++b)
            for (int l = 0; l <= BlayerTop[b]; ++l) v += Barea[b] * BSedDistrib[l][0][b] * BSedDistrib[l][k][b];
        return v;
    }
    static void expectSharesSumToOne() {
        for (int b = 1; b <= NoBedCells; ++b)
            for (int l = 0; l <= BlayerTop[b]; ++l) {
                double sum = 0;
                for (int k = 1; k <= nfractions; ++k) sum += BSedDistrib[l][k][b];
                EXPECT_NEAR(sum, 1.0, 1e-12) << "bed cell " << b << " layer " << l;
            }
    }
};

// ---------------------------------------------------------------------------
// Plane turn.

// A unit column tilted along i at slope 2 (levels 2 and 0 at its two point
// lines), repose slope 1. Laid back about its centre the lines stand at 1.5
// and 0.5. Its normal N = (4, 0, 2), L = 20^(1/4) = 2.1147; the turn needs an
// erodible depth above 2 tan(atan 2 - atan 1) L = 1.4098 at every corner
// (207: 2 sin(...) L = 1.3375). Two columns (4, 2, 0): one pass turns the
// first, then the second (3.5, 1.75, 0.75); the reversed pass of 207 turns the
// first again (3.125, 2.125, 0.75).
TEST_F(SandSlide, PlaneTurnLaysTheColumnBackToReposeAboutItsCentre) {
    struct Case {
        const char* name;
        int variant;
        Values start;
        double depth;     // erodible depth at the lowest corner
        double cellSlope;  // F 274 2: the column's own repose slope (0: none)
        Values expected;
    };
    const Case cases[] = {
        {"steep column", 200, {2, 0}, 10, 0, {1.5, 0.5}},
        {"below repose", 200, {0.9, 0}, 10, 0, {0.9, 0}},
        {"too little sediment for tan", 200, {2, 0}, 1.40, 0, {2, 0}},
        {"enough for sin", 207, {2, 0}, 1.40, 0, {1.5, 0.5}},
        {"too little sediment for sin", 207, {2, 0}, 1.33, 0, {2, 0}},
        {"slope of the bed cell", 200, {2, 0}, 10, 0.5, {1.25, 0.75}},
        {"two columns, one pass", 200, {4, 2, 0}, 10, 0, {3.5, 1.75, 0.75}},
        {"two columns, second reversed pass", 207, {4, 2, 0}, 10, 0, {3.125, 2.125, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(static_cast<int>(c.start.size()) - 1, 1, 1, 0, 0, c.cellSlope > 0);
        if (c.cellSlope > 0) Bangle4[1] = c.cellSlope;
        variant(c.variant);
        profile(c.start);
        floorAt(c.start.back() - c.depth);
        sandSlide();
        expectProfile(c.expected);
        // The accumulated bed change follows every level.
        for (std::size_t n = 0; n < c.start.size(); ++n)
            for (int q = 1; q <= 2; ++q)
                EXPECT_NEAR(Surfaces[1][n + 1][q], z(static_cast<int>(n) + 1, q) - c.start[n], 1e-12);
    }
}

// A column 10 m long and 0.1 m wide at slope 2 (levels 20 and 0) has the
// same normal as the unit column above and passes the depth test with 1.5 m
// at its upper corners, but the turn would lower them 5 m: they stop at the
// non-erodible level (18.5), and the column then shifts by -1.75 to keep its
// mean (10): 16.75 and 3.25.
TEST_F(SandSlide, ClippedCornersStillKeepTheColumnMean) {
    dx_ = 10;
    dy_ = 0.1;
    build(1, 1, 1, 0);
    variant(200);
    profile({20, 0});
    for (int q = 1; q <= 2; ++q) Surfaces[3][1][q] = 18.5;
    sandSlide();
    expectProfile({16.75, 3.25});
    for (int q = 1; q <= 2; ++q) {
        EXPECT_NEAR(Surfaces[1][1][q], -3.25, 1e-9);
        EXPECT_NEAR(Surfaces[1][2][q], 3.25, 1e-9);
    }
}

// 201: the repose slope is s (1) where the near-bed flow runs along the bed
// face's plan normal, s_against (0.5) where it runs against it, their mean
// across it.
TEST_F(SandSlide, FlowDirectionBlendsTheReposeSlope) {
    struct Case {
        double u, v;
        Values expected;
    };
    const Case cases[] = {{1, 0, {1.5, 0.5}}, {-1, 0, {1.25, 0.75}}, {0, 1, {1.375, 0.625}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + " " + std::to_string(c.v));
        build(1, 1, 1, 0);
        variant(201);
        Freal(270, 2) = 0.5;
        const int cell = static_cast<int>(zval[2][2][0]), face = Csurfb[cell];
        Fvecx[face] = 0.8;
        Fvecy[face] = 0.0;
        Cxvel[cell] = c.u;
        Cyvel[cell] = c.v;
        profile({2, 0});
        sandSlide();
        expectProfile(c.expected);
    }
}

// ---------------------------------------------------------------------------
// Column moves.

// Two columns one metre apart, repose slope 1: a difference of exactly 1 is
// allowed. A step 0.2 higher moves half that excess, 0.1, off the higher
// column's top (size 2 only) onto the lower one, through the layers (202,
// 204) or the pending change only (205).
TEST_F(SandSlide, ColumnsMoveHalfTheExcessOnlyAboveTheAllowedDifference) {
    struct Case {
        int variant;
        double excess;
        double moved;
    };
    const Case cases[] = {{202, 0.0, 0.0}, {202, 0.2, 0.1}, {204, 0.0, 0.0},
                          {204, 0.2, 0.1}, {205, 0.0, 0.0}, {205, 0.2, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.variant) + " excess " + std::to_string(c.excess));
        build(2, 1, 2, 3);
        variant(c.variant);
        floorAt(0.0);
        const int a = bedOf(2, 2), b = bedOf(3, 2);
        const bool pending = c.variant == 205;
        stack(a, {10, 1 + (pending ? 0 : c.excess)}, {0, 1});
        BSedDistrib[0][1][a] = 1, BSedDistrib[0][2][a] = 0;  // size 1 below, size 2 on top
        stack(b, {10}, {1, 0});
        if (pending) Bedmove[a] = c.excess;
        const Snapshot before = Snapshot::take();
        const double levelA = stackLevel(2, 2), levelB = stackLevel(3, 2), size2 = sizeVolume(2);
        sandSlide();
        if (c.moved == 0) {
            EXPECT_TRUE(Snapshot::take() == before);
            continue;
        }
        if (pending) {
            EXPECT_EQ(Snapshot::take().layers, before.layers);
            EXPECT_EQ(Snapshot::take().tops, before.tops);
            EXPECT_NEAR(Bedmove[a], c.excess - c.moved, 1e-12);
            EXPECT_NEAR(Bedmove[b], c.moved, 1e-12);
            EXPECT_NEAR(Bbedchange[2][a], -c.moved, 1e-12);
            EXPECT_NEAR(Bbedchange[2][b], c.moved, 1e-12);
            EXPECT_NEAR(Bbedchange[1][a], 0.0, 1e-12);
            continue;
        }
        EXPECT_NEAR(stackLevel(2, 2), levelA - c.moved, 1e-12);
        EXPECT_NEAR(stackLevel(3, 2), levelB + c.moved, 1e-12);
        EXPECT_NEAR(sizeVolume(2), size2, 1e-12);
        const int top = BlayerTop[b];
        EXPECT_EQ(top, 1);
        EXPECT_NEAR(BSedDistrib[top][0][b], c.moved, 1e-12);
        EXPECT_NEAR(BSedDistrib[top][2][b], 1.0, 1e-12);
        expectSharesSumToOne();
    }
}

// Column levels (floor 0, a 10 m base plus the listed heights), repose slope
// 1, one metre apart. 202 along i from (0, 2, 5): the forward sweep finds
// nothing, the backward one moves 1 from the third to the second column and
// then 1 from the second to the first: (1, 2, 4). 204 tests each pair once,
// in the pair's either direction: (0.5, 2.75, 3.75). 202 does the same along
// j. On 2 x 2 columns with 4 at (2, 2), 202 first moves along j (1.5 to
// (2, 3)), then along i from the levels so changed.
TEST_F(SandSlide, ColumnMovesFollowTheirSweepOrder) {
    struct Column {
        int i, j;
        double height, expected;
    };
    struct Case {
        const char* name;
        int variant, nx, ny;
        std::vector<Column> columns;
    };
    const Case cases[] = {
        {"202 along i", 202, 3, 1, {{2, 2, 0, 1}, {3, 2, 2, 2}, {4, 2, 5, 4}}},
        {"204 along i", 204, 3, 1, {{2, 2, 0, 0.5}, {3, 2, 2, 2.75}, {4, 2, 5, 3.75}}},
        {"202 along j", 202, 1, 3, {{2, 2, 0, 1}, {2, 3, 2, 2}, {2, 4, 5, 4}}},
        {"202 j before i", 202, 2, 2, {{2, 2, 4, 1.75}, {2, 3, 0, 1.25}, {3, 2, 0, 0.75}, {3, 3, 0, 0.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.nx, c.ny, 2, 3);
        variant(c.variant);
        floorAt(0.0);
        for (const Column& k : c.columns) {
            if (k.height > 0)
                stack(bedOf(k.i, k.j), {10, k.height}, {0.5, 0.5});
            else
                stack(bedOf(k.i, k.j), {10}, {0.5, 0.5});
        }
        sandSlide();
        for (const Column& k : c.columns) EXPECT_NEAR(stackLevel(k.i, k.j), 10 + k.expected, 1e-9) << k.i << k.j;
        expectSharesSumToOne();
    }
}

// 203: the higher column's whole top layer, with its shares and solid
// fraction, becomes the next layer of the lower one, which merges two layers
// first when its stack is full. A column with only its bottom layer keeps it
// (a full stack beside it is not merged for nothing).
TEST_F(SandSlide, TopLayerMovesWholeToTheLowerNeighbour) {
    struct Case {
        const char* name;
        int slots;
        Values higher, lower;
        bool moves;
        double lowerBottom;  // expected thickness of the lower column's layer 0
    };
    const Case cases[] = {
        {"free slot", 3, {10.8, 0.5}, {10}, true, 10},
        {"full stack", 2, {10.8, 0.5}, {9, 1}, true, 10},
        {"bottom layer only", 2, {12}, {9, 1}, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(2, 1, 2, 3);
        Fint(134) = c.slots;
        variant(203);
        floorAt(0.0);
        const int a = bedOf(2, 2), b = bedOf(3, 2);
        stack(a, c.higher, {1, 0});
        stack(b, c.lower, {1, 0});
        if (c.higher.size() > 1) {
            BSedDistrib[1][1][a] = 0.3;
            BSedDistrib[1][2][a] = 0.7;
            Bsolidfraction[1][a] = 0.4;
        }
        const Snapshot before = Snapshot::take();
        const double total = stackLevel(2, 2) + stackLevel(3, 2);
        sandSlide();
        EXPECT_NEAR(BSedDistrib[0][0][b], c.lowerBottom, 1e-12);
        if (!c.moves) {
            EXPECT_TRUE(Snapshot::take() == before);
            continue;
        }
        EXPECT_NEAR(stackLevel(2, 2) + stackLevel(3, 2), total, 1e-12);
        EXPECT_EQ(BlayerTop[a], 0);
        EXPECT_EQ(BlayerTop[b], 1);
        EXPECT_DOUBLE_EQ(BSedDistrib[1][0][b], 0.5);
        EXPECT_DOUBLE_EQ(BSedDistrib[1][1][b], 0.3);
        EXPECT_DOUBLE_EQ(BSedDistrib[1][2][b], 0.7);
        EXPECT_DOUBLE_EQ(Bsolidfraction[1][b], 0.4);
        EXPECT_DOUBLE_EQ(BSedDistrib[1][0][a], 0.0);
    }
}

// 206 on three columns whose corner levels fall along i: a pending
// deposition of a column standing too high goes whole to its lower
// neighbour, and on again at the next pair; an erosion stays; an exactly
// allowed step passes nothing; the hand-on runs against i where the slope does.
TEST_F(SandSlide, PendingDepositionIsHandedToTheLowerNeighbour) {
    struct Case {
        const char* name;
        Values points;  // corner levels by point line: means are the column levels
        Values pending, expected;
    };
    const Case cases[] = {
        {"handed on twice", {5, 3, 1, 0}, {0.2, 0.1, 0}, {0, 0, 0.3}},
        {"erosion kept", {5, 3, 1, 0}, {-0.2, 0, 0}, {-0.2, 0, 0}},
        {"exactly allowed", {2.5, 1.5, 0.5, -0.5}, {0.2, 0.1, 0}, {0.2, 0.1, 0}},
        {"against i", {0, 0, 3, 3}, {0, 0.2, 0.1}, {0.2, 0.1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(3, 1, 2, 3);
        variant(206);
        profile(c.points);
        for (int n = 0; n < 3; ++n) {
            const int b = bedOf(n + 2, 2);
            Bedmove[b] = c.pending[n];
            Bbedchange[1][b] = 0.25 * c.pending[n];
            Bbedchange[2][b] = 0.75 * c.pending[n];
        }
        const Values levels = Snapshot::take().levels;
        sandSlide();
        for (int n = 0; n < 3; ++n) {
            const int b = bedOf(n + 2, 2);
            EXPECT_NEAR(Bedmove[b], c.expected[n], 1e-12) << n;
            EXPECT_NEAR(Bbedchange[1][b], 0.25 * c.expected[n], 1e-12) << n;
            EXPECT_NEAR(Bbedchange[2][b], 0.75 * c.expected[n], 1e-12) << n;
        }
        EXPECT_EQ(Snapshot::take().levels, levels);
    }
}

// ---------------------------------------------------------------------------
// Point slides.

// One size, two blocks of one column (i = 2) and one block beside it (i = 4)
// in one grid row pair j = 2, 3. Only the east side of column (2, 2), from
// point (2, 2) at 1.5 to point (2, 1) at 0, is steeper than repose (h = 1,
// s = 1): excess 0.5. On the block's east edge the areas around the two
// points take the column of the next block: 3 around (2, 2), 2 around (2, 1).
// The higher point drops 0.5 x 2 / 5 = 0.2, the lower rises 0.3.
TEST_F(SandSlide, PointSlideOfOneSizeMeetsTheReposeSlopeAndKeepsTheVolume) {
    build(1, 2, 1, 0, 1);
    variant(1);
    z(2, 2) = 1.5;
    z(1, 2) = z(2, 3) = z(1, 3) = 0.75;
    const Snapshot before = Snapshot::take();
    sandSlide();
    EXPECT_NEAR(z(2, 2), 1.3, 1e-12);
    EXPECT_NEAR(z(2, 1), 0.3, 1e-12);
    EXPECT_NEAR(z(2, 2) - z(2, 1), 1.0, 1e-12);
    EXPECT_NEAR(3 * (z(2, 2) - 1.5) + 2 * (z(2, 1) - 0.0), 0.0, 1e-12);
    // Nothing else moved: no other point, no layer; the accumulated bed
    // change of the two points follows their levels.
    Snapshot after = Snapshot::take();
    int moved = 0;
    for (std::size_t n = 0; n < after.levels.size(); ++n) {
        moved += after.levels[n] != before.levels[n];
        EXPECT_NEAR(after.changes[n] - before.changes[n], after.levels[n] - before.levels[n], 1e-12) << n;
    }
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(after.layers, before.layers);
}

// Point slides of one size over many passes, on a step and a pit, s = 0.6:
// the bed ends at the repose slope measured as a tangent (level difference
// over plan distance), whatever the cells' own lengths along the sloping bed
// (the geometry pass measures Cidist and Cjdist over the rise), and the
// sediment volume over the columns stays.
TEST_F(SandSlide, PointSlidesEndAtTheReposeTangentAndKeepTheVolume) {
    struct Case {
        const char* what;
        int nx, ny;
        void (*shape)();
    };
    const Case cases[] = {
        {"step 0.8 m", 8, 1,
         [] {
             for (int p = 0; p <= ni + 1; ++p)
                 for (int q = 0; q <= nj + 1; ++q) z(p, q) = p <= 4 ? 0.8 : 0.0;
         }},
        {"pit 0.8 m", 5, 5, [] { z(3, 3) = -0.8; }},
    };
    const double s = 0.6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.nx, c.ny, 1, 0);
        variant(60);
        Freal(56, 2) = s;
        c.shape();
        const BlockRecord& r = BlockTable[1];
        // The lengths the geometry pass gives the cells of the sloping bed.
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int cell = zval[i][j][0];
                const double riseI = 0.5 * (z(i, j) + z(i, j - 1) - z(i - 1, j) - z(i - 1, j - 1));
                const double riseJ = 0.5 * (z(i, j) + z(i - 1, j) - z(i, j - 1) - z(i - 1, j - 1));
                Cidist[cell] = 0.5 * std::hypot(dx_, riseI);
                Cjdist[cell] = 0.5 * std::hypot(dy_, riseJ);
            }
        auto volume = [&] {
            double v = 0;
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend; ++j)
                    v += areaij[i][j] * 0.25 * (z(i, j) + z(i - 1, j) + z(i, j - 1) + z(i - 1, j - 1));
            return v;
        };
        const double before = volume();
        sandSlide();
        EXPECT_NEAR(volume(), before, 1e-9);
        double steepest = 0;
        for (int p = r.istart - 1; p <= r.iend; ++p)
            for (int q = r.jstart - 1; q <= r.jend; ++q) {
                if (p < r.iend) steepest = std::fmax(steepest, std::fabs(z(p + 1, q) - z(p, q)) / dx_);
                if (q < r.jend) steepest = std::fmax(steepest, std::fabs(z(p, q + 1) - z(p, q)) / dy_);
            }
        EXPECT_NEAR(steepest, s, 0.01 * s);
    }
}

// The column moves on a bed that stands below the repose slope everywhere,
// with the stacks a sediment run starts from (the layers as thick as the
// sediment above the floor): columns 0.1 m apart in level, 1 m apart, s 0.15
// (and 0.25 m across, allowed 0.0375, but level across). Nothing moves.
TEST_F(SandSlide, ColumnMovesLeaveABedBelowTheReposeSlope) {
    for (int v : {202, 204}) {
        SCOPED_TRACE(v);
        dy_ = 0.25;
        build(4, 3, 2, 3);
        variant(v);
        Freal(56, 2) = 0.15;
        NDistribution[0][1] = 0.4, NDistribution[0][2] = 0.6;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) z(p, q) = -0.1 * p;
        initialBedLayers(0.05);
        const Snapshot before = Snapshot::take();
        sandSlide();
        EXPECT_TRUE(Snapshot::take() == before);
        dy_ = 1.0;
    }
}

// The column moves measure the stacks, the bed of the layer model; the grid
// points of that model are the means of the stacks around them (F 255 5),
// and so show a column that stands out by half as much. Three columns 0.5 m
// apart, the middle stack 0.4 m above the others, s 0.7 (0.35 allowed): its
// grid points stand 0.2 above the outer ones, a slope of 0.4 measured as the
// point slides measure (and 0.2 between the columns' corner means), below
// repose; the stacks stand at 0.8, above it. 202 and 204 move 0.025 m to
// one neighbour and 0.0125 m to the other (0.0094 m3 of 0.25 m2 columns).
TEST_F(SandSlide, ColumnMovesMeasureTheStacksNotTheGridPoints) {
    for (int v : {202, 204}) {
        SCOPED_TRACE(v);
        dx_ = dy_ = 0.5;
        build(3, 1, 2, 3);
        variant(v);
        Freal(56, 2) = 0.7;
        floorAt(0.0);
        for (int i = 2; i <= 4; ++i) stack(bedOf(i, 2), i == 3 ? Values{10, 0.4} : Values{10}, {0.5, 0.5});
        profile({10, 10.2, 10.2, 10});  // each point the mean of the stacks beside it
        double steepest = 0;
        for (int p = 1; p < 4; ++p) steepest = std::max(steepest, std::fabs(z(p + 1, 1) - z(p, 1)) / dx_);
        EXPECT_LT(steepest, 0.7);
        double before = 0;
        for (int i = 2; i <= 4; ++i) before += stackLevel(i, 2);
        sandSlide();
        double moved = 0, after = 0;
        for (int i = 2; i <= 4; ++i) {
            after += stackLevel(i, 2);
            if (i != 3) moved += (stackLevel(i, 2) - 10) * Barea[bedOf(i, 2)];
        }
        EXPECT_NEAR(moved, 0.0375 * 0.25, 1e-12);
        EXPECT_NEAR(stackLevel(3, 2), 10.3625, 1e-12);
        EXPECT_NEAR(after, before, 1e-12);
        dx_ = dy_ = 1.0;
    }
}

// Several sizes: a rough bed of 3 x 3 columns with a different two-layer
// stack in each column. Passes with F 37 1 or 2 lower the steep sides and
// keep the volume of every size; F 37 3 leaves everything as it is.
TEST_F(SandSlide, PointSlidesOfSeveralSizesKeepEverySize) {
    for (int f37 : {1, 2, 3}) {
        SCOPED_TRACE("F 37 " + std::to_string(f37));
        build(3, 3, 3, f37);
        Fint(134) = 2;
        variant(3);
        floorAt(-5.0);
        for (int p = 1; p <= 4; ++p)
            for (int q = 1; q <= 4; ++q) z(p, q) = 0.3 * std::sin(1.3 * p + 2.1 * q);
        z(2, 2) = 2.0;
        z(3, 3) = 1.5;
        z(2, 3) = 1.0;
        for (int b = 1; b <= NoBedCells; ++b) {
            const double f = 0.1 * b / NoBedCells;
            stack(b, {4, 0.04}, {0.2 + f, 0.3, 0.5 - f});
            BSedDistrib[1][1][b] = 0.6 - f;
            BSedDistrib[1][2][b] = 0.1 + f;
            BSedDistrib[1][3][b] = 0.3;
        }
        auto steepest = [] {
            double d = 0;
            for (int p = 1; p <= 4; ++p)
                for (int q = 1; q <= 4; ++q) {
                    if (p < 4) d = std::max(d, std::fabs(z(p, q) - z(p + 1, q)));
                    if (q < 4) d = std::max(d, std::fabs(z(p, q) - z(p, q + 1)));
                }
            return d;
        };
        const Snapshot before = Snapshot::take();
        const double volume[3] = {sizeVolume(1), sizeVolume(2), sizeVolume(3)};
        const double steep = steepest();
        sandSlide();
        if (f37 == 3) {
            EXPECT_TRUE(Snapshot::take() == before);
            continue;
        }
        EXPECT_LT(steepest(), steep - 0.5);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(sizeVolume(k), volume[k - 1], 1e-12) << "size " << k;
        expectSharesSumToOne();
    }
}

// Several sizes on one column (no neighbours): every side moves half its
// excess, from the higher point's column to the lower point's. Point (2, 2)
// at 1.2, the rest at 0, h = 1, s = 1: the north side moves 0.1 to (1, 2),
// then the east side, 1.1 against 0, moves 0.05 to (2, 1).
TEST_F(SandSlide, EverySideOfSeveralSizesMovesHalfItsExcess) {
    build(1, 1, 2, 0);
    Fint(134) = 2;
    stack(1, {4, 0.05}, {0.5, 0.5});
    z(2, 2) = 1.2;
    variant(1);
    sandSlide();
    EXPECT_NEAR(z(2, 2), 1.05, 1e-12);
    EXPECT_NEAR(z(1, 2), 0.1, 1e-12);
    EXPECT_NEAR(z(2, 1), 0.05, 1e-12);
    EXPECT_NEAR(z(1, 1), 0.0, 1e-12);
    // The column gave and took the same 0.0375 m.
    EXPECT_NEAR(BSedDistrib[0][0][1] + BSedDistrib[1][0][1], 4.05, 1e-12);
}

// A point move with nothing to move changes nothing: a side whose higher
// point stands on the non-erodible level, and a move of 1e-12.
TEST_F(SandSlide, PointMoveWithoutErodibleDepthOrDistanceDoesNothing) {
    build(1, 1, 2, 0);
    Fint(134) = 2;
    for (int b = 1; b <= NoBedCells; ++b) stack(b, {1, 0.04}, {0.5, 0.5});
    z(2, 2) = 3.0;
    Surfaces[3][2][2] = 3.0;
    variant(1);
    const Snapshot before = Snapshot::take();
    sandSlide();
    EXPECT_TRUE(Snapshot::take() == before);
    slideMovePoint(1e-12, 1, 0, 0, 0, 0, 0, 2, 2, 1, 2);
    EXPECT_TRUE(Snapshot::take() == before);
}

// No variant: F 56 0 or below leaves levels, layers and pending changes alone,
// also when the bed change calls it for F 198.
TEST_F(SandSlide, NoVariantChangesNothing) {
    for (int v : {0, -3}) {
        SCOPED_TRACE(v);
        build(2, 1, 2, 3);
        Fint(198) = 1;
        variant(v);
        floorAt(0.0);
        profile({4, 0, 0});
        stack(bedOf(2, 2), {10, 3}, {0.5, 0.5});
        stack(bedOf(3, 2), {10}, {0.5, 0.5});
        Bedmove[1] = 0.3;
        const Snapshot before = Snapshot::take();
        sandSlide();
        EXPECT_TRUE(Snapshot::take() == before);
    }
}

// ---------------------------------------------------------------------------
// The layer bookkeeping of one point move: what one column gives, another
// receives, size by size.

// t is taken from one column's layer 1 (refilled from layer 0) and laid on a
// second column: layer 1 is filled up to the active layer (0.05), the rest
// goes into layer 0.
TEST_F(SandSlide, TakenSedimentIsLaidSizeBySize) {
    struct Case {
        const char* name;
        Values giver, taker;  // layer 0 and layer 1 thicknesses
        double t;
        double giverTop;  // expected layer 1 of the giver
        double takerTop;  // expected layer 1 of the taker
    };
    const Case cases[] = {
        {"layer 0 refills", {1, 0.05}, {1, 0.03}, 0.02, 0.05, 0.05},
        {"layer 0 almost empty", {0.005, 0.05}, {1, 0.01}, 0.02, 0.035, 0.03},
        {"more than layer 1", {1, 0.05}, {1, 0.01}, 0.08, 0.05, 0.05},
        {"both layers emptied", {0, 0.05}, {1, 0.01}, 0.05, 0.0, 0.05},
        {"taker's layer 1 over-full", {1, 0.05}, {1, 0.2}, 0.02, 0.05, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(2, 1, 3, 1);
        Fint(134) = 2;
        stack(1, c.giver, {0.2, 0.3, 0.5});
        BSedDistrib[1][1][1] = 0.6, BSedDistrib[1][2][1] = 0.4, BSedDistrib[1][3][1] = 0.0;
        stack(2, c.taker, {0.1, 0.1, 0.8});
        BSedDistrib[1][1][2] = 0.0, BSedDistrib[1][2][2] = 0.5, BSedDistrib[1][3][2] = 0.5;
        const double volume[3] = {sizeVolume(1), sizeVolume(2), sizeVolume(3)};
        for (double& v : SlideBuffer) v = 0;
        slideErode(1, c.t);
        double taken = 0;
        for (int k = 1; k <= 3; ++k) taken += SlideBuffer[k];
        SlideBuffer[0] = taken;
        slideDeposit(2, taken / Barea[2]);
        EXPECT_NEAR(BSedDistrib[1][0][1], c.giverTop, 1e-12);
        EXPECT_NEAR(BSedDistrib[1][0][2], c.takerTop, 1e-12);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(sizeVolume(k), volume[k - 1], 1e-12) << "size " << k;
        expectSharesSumToOne();
    }
}

}  // namespace

}  // namespace sand_slides_test
}  // namespace

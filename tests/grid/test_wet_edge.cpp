// Wet-edge smoothing on small box grids whose depths, counts and dry columns
// are set by hand: the threshold, the slides and collapses of the edge
// corners, the corner smoothers with their level rules, the inflow edge, and
// a grid that stays closed and consistent after every pass.
#include "grid/column_grid.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/wet_edge.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace wet_edge_test {

namespace {

struct Lattice {
    int px, py, pz;
};

class WetEdge : public CaseFolderTest {
public:
    BoxGridShape spec;

    // nx x ny columns of nz cells, every grid point 1 m deep with nk levels,
    // every column active; B = F 94 1st = 0.1 (F 102 1).
    void build(int nx, int ny, int nz, double dx = 1.0, double dy = 1.0) {
        resetCaseState();
        spec = BoxGridShape{};
        spec.nx1 = nx;
        spec.ny = ny;
        spec.nz = nz;
        spec.dx = dx;
        spec.dy = dy;
        spec.dz = 0.5;
        buildBoxGrid(spec);
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < ny; ++iy) activeij[ix + 2][iy + 2] = nz;
        for (int px = 0; px <= nx; ++px)
            for (int py = 0; py <= ny; ++py) {
                nolevelsij[px + 1][py + 1] = nk;
                setDepth(px, py, 1.0);
            }
        Fint(102) = 1;
        Freal(94, 1) = 0.1;
        Freal(94, 2) = 0.2;
    }

    // Depth of lattice point (px, py): bed 0, water level d.
    void setDepth(int px, int py, double d) {
        zval[px + 1][py + 1][1] = 0.0;
        zval[px + 1][py + 1][nk] = d;
    }

    int bottom(int ix, int iy) const { return boxCell(spec, ix, iy, 0); }

    // The point at lattice position (px, py) and level pz (0 the bed).
    int point(int px, int py, int pz) const {
        const int ix = std::min(px, spec.nx1 - 1), iy = std::min(py, spec.ny - 1);
        const int ox = px - ix, oy = py - iy;
        const int k = ox == 0 ? (oy == 0 ? 1 : 4) : (oy == 0 ? 2 : 3);
        const int iz = std::min(pz, spec.nz - 1);
        return cornerPoint(pz > iz ? k + 4 : k)[boxCell(spec, ix, iy, iz)];
    }
    int point(const Lattice& l) const { return point(l.px, l.py, l.pz); }

    // A column without cells: no bottom-cell code, no count and, with
    // cutLinks, no lateral links to or from its cells.
    void dryColumn(int ix, int iy, bool cutLinks = true) {
        const int i = ix + 2, j = iy + 2;
        for (int c = bottom(ix, iy); cutLinks && c > 0; c = Ccellt[c]) {
            if (Ccellw[c]) Ccelle[Ccellw[c]] = 0;
            if (Ccelle[c]) Ccellw[Ccelle[c]] = 0;
            if (Ccells[c]) Ccelln[Ccells[c]] = 0;
            if (Ccelln[c]) Ccells[Ccelln[c]] = 0;
            Ccellw[c] = Ccelle[c] = Ccells[c] = Ccelln[c] = 0;
        }
        zval[i][j][0] = 0.0;
        activeij[i][j] = 0;
    }

    std::vector<std::array<double, 3>> snapshot() const {
        std::vector<std::array<double, 3>> s(NoPoints + 1);
        for (int p = 1; p <= NoPoints; ++p) s[p] = {Px[p], Py[p], Pz[p]};
        return s;
    }

    // Points that differ from the snapshot.
    std::vector<int> movedSince(const std::vector<std::array<double, 3>>& s) const {
        std::vector<int> moved;
        for (int p = 1; p <= NoPoints; ++p)
            if (std::fabs(Px[p] - s[p][0]) > 1e-12 || std::fabs(Py[p] - s[p][1]) > 1e-12 ||
                std::fabs(Pz[p] - s[p][2]) > 1e-12)
                moved.push_back(p);
        return moved;
    }

    // Points of the vertical line over lattice point (px, py).
    std::vector<int> line(int px, int py) const {
        std::vector<int> l;
        for (int pz = 0; pz <= spec.nz; ++pz) l.push_back(point(px, py, pz));
        return l;
    }

    void expectPlan(int p, double x, double y) const {
        EXPECT_NEAR(Px[p], x, 1e-12) << "point " << p;
        EXPECT_NEAR(Py[p], y, 1e-12) << "point " << p;
    }

    // Signed plan area of a cell's bottom face (corners 1..4 anticlockwise).
    static double bottomArea(int c) {
        const int p[4] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c]};
        double a = 0;
        for (int n = 0; n < 4; ++n) {
            const int q = p[n], r = p[(n + 1) % 4];
            a += Px[q] * Py[r] - Px[r] * Py[q];
        }
        return 0.5 * a;
    }
};

}  // namespace

TEST_F(WetEdge, ThresholdFollowsF102) {
    build(1, 1, 1);
    Freal(94, 1) = 0.3;
    Freal(94, 2) = 0.7;
    const struct {
        int f102;
        double b;
    } cases[] = {{0, 0.0}, {1, 0.3}, {4, 0.3}, {3, 0.7}, {2, 0.15}, {5, 0.15}, {11, 0.15}};
    for (const auto& c : cases) {
        Fint(102) = c.f102;
        EXPECT_DOUBLE_EQ(dryThreshold(), c.b) << "F 102 " << c.f102;
    }
}

// The sequence runs only for the listed vertical algorithms, with bed cells
// and F 102 > 0; a dry corner on the south edge shows whether it ran.
TEST_F(WetEdge, SequenceRunsOnlyWhenEnabled) {
    const struct {
        int f64, f102;
        bool bedCells, runs;
    } cases[] = {
        {11, 0, true, false}, {11, 1, true, true},  {2, 1, true, true},   {35, 1, true, true},
        {100, 1, true, true}, {5, 1, true, false},  {14, 1, true, false}, {41, 1, true, false},
        {11, 1, false, false}, {11, 2, true, true},
    };
    for (const auto& c : cases) {
        build(3, 2, 1);
        setDepth(1, 0, 0.0);
        Fint(64) = c.f64;
        Fint(102) = c.f102;
        int* keep = Cbedcell;
        if (!c.bedCells) Cbedcell = nullptr;
        const auto before = snapshot();
        smoothWetEdge();
        Cbedcell = keep;
        EXPECT_EQ(!movedSince(before).empty(), c.runs) << "F 64 " << c.f64 << ", F 102 " << c.f102;
    }
}

// Column (1, 0) on the south edge has W but neither S nor SW: its dry
// corner 1 slides north towards the wet corner 4, strictly by the threshold
// and at most F 89 of the side; the whole line moves, nothing else does.
TEST_F(WetEdge, DryCornerSlidesTowardsWetCorner) {
    const struct {
        double dry, wet, f89;
        double g;  // < 0: no slide
    } cases[] = {
        {-0.1, 0.3, 0.5, 0.5},  // B halfway: half a side
        {0.0, 1.0, 0.5, 0.1},   // where the interpolated depth reaches B
        {-0.9, 1.0, 0.3, 0.3},  // capped by F 89
        {0.1, 1.0, 0.5, -1},    // dry corner exactly at B
        {-0.5, 0.1, 0.5, -1},   // wet corner exactly at B
    };
    for (const auto& c : cases) {
        build(3, 2, 2);
        setDepth(1, 0, c.dry);
        setDepth(1, 1, c.wet);
        Freal(89) = c.f89;
        const auto before = snapshot();
        moveEdgeCorners();
        const std::vector<int> moved = movedSince(before);
        if (c.g < 0) {
            EXPECT_TRUE(moved.empty()) << "dry " << c.dry << " wet " << c.wet;
            continue;
        }
        std::vector<int> expected = line(1, 0);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(moved, expected) << "dry " << c.dry;
        for (int p : expected) {
            expectPlan(p, 1.0, c.g);
            EXPECT_DOUBLE_EQ(Pz[p], before[p][2]);
        }
    }
}

TEST_F(WetEdge, SlideWithF235FifteenLowersBottomPoints) {
    build(3, 2, 2);
    setDepth(1, 0, 0.0);
    Fint(235) = 15;
    Pz[point(1, 1, 1)] = 0.2;  // top of the target corner in the bottom cell
    moveEdgeCorners();
    EXPECT_DOUBLE_EQ(Pz[point(1, 0, 0)], 0.0);  // already lower
    EXPECT_DOUBLE_EQ(Pz[point(1, 0, 1)], 0.2);  // the upper cell's bottom point, was 0.5
    EXPECT_DOUBLE_EQ(Pz[point(1, 0, 2)], 1.0);
}

// Both ends of a side shallower than F 94 1st: with F 159 5th 6 the corner
// line is copied onto the neighbouring corner.
TEST_F(WetEdge, CollapseCasesOnlyWithF159Six) {
    for (int f159 : {0, 6}) {
        build(3, 2, 1);
        setDepth(1, 0, 0.0);
        setDepth(1, 1, 0.05);
        Fint(159, 5) = f159;
        const auto before = snapshot();
        moveEdgeCorners();
        if (f159 != 6) {
            EXPECT_TRUE(movedSince(before).empty());
            continue;
        }
        std::vector<int> expected = line(1, 0);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(movedSince(before), expected);
        for (int p : expected) expectPlan(p, 1.0, 1.0);
        // Columns (0, 0) and (1, 0) are left as triangles, not inverted.
        EXPECT_NEAR(bottomArea(bottom(0, 0)), 0.5, 1e-12);
        EXPECT_NEAR(bottomArea(bottom(1, 0)), 0.5, 1e-12);
    }
}

// The F 102 2 pre-pass raises the water to bed + F 94 1st over the grid
// points istart - 1 .. iend - 1, jstart .. jend only.
TEST_F(WetEdge, WaterLevelPrePassCoversItsOwnRange) {
    build(3, 2, 1);
    for (int px = 0; px <= 3; ++px)
        for (int py = 0; py <= 2; ++py) setDepth(px, py, -1.0);
    Fint(102) = 2;
    moveEdgeCorners();
    for (int px = 0; px <= 3; ++px)
        for (int py = 0; py <= 2; ++py) {
            const bool inRange = px <= 2 && py >= 1;  // gi 1..3, gj 2..3
            EXPECT_DOUBLE_EQ(zval[px + 1][py + 1][nk], inRange ? 0.1 : -1.0) << px << "," << py;
        }
}

// Column (0, 0) of a one-row grid has corners 1 and 4 both outer; the first
// one decides, even when only corner 4 would pass its depth test.
TEST_F(WetEdge, SmoothCornersTreatsOnlyTheFirstOuterCorner) {
    // Corner 1 fails (corner 2 wet), corner 4 would pass: nothing moves.
    build(2, 1, 1);
    setDepth(0, 0, 0.0);
    setDepth(1, 1, 0.0);
    setDepth(0, 1, 0.0);
    auto before = snapshot();
    smoothCorners();
    EXPECT_TRUE(movedSince(before).empty());

    // Both pass: corner 1 is pulled towards corner 3, corner 4 stays.
    build(2, 1, 1);
    for (int p : {0, 1})
        for (int q : {0, 1}) setDepth(p, q, 0.0);
    before = snapshot();
    smoothCorners();
    // r = 0.9 max(0 / B, 0.5) = 0.45 of the way kept from corner 3.
    for (int p : line(0, 0)) expectPlan(p, 0.55, 0.55);
    std::vector<int> expected = line(0, 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(movedSince(before), expected);
}

// A corner of negative depth collapses onto the nearer adjacent corner (ties
// to the second of the pair 2, 4), whose full position the bottom point
// takes; the cell is a triangle with Ctrekant = the corner.
TEST_F(WetEdge, NegativeCornerCollapsesToTriangle) {
    const struct {
        double dx, dy;
        int px, py;  // the corner collapsed onto
    } cases[] = {{2.0, 1.0, 0, 1}, {1.0, 2.0, 1, 0}, {1.0, 1.0, 0, 1}};
    for (const auto& c : cases) {
        build(2, 1, 1, c.dx, c.dy);
        setDepth(0, 0, -0.5);
        setDepth(1, 0, 0.05);
        setDepth(0, 1, 0.05);
        Fint(235) = 1;
        const int target = point(c.px, c.py, 0);
        Pz[target] = -0.25;
        smoothCorners();
        const int b = point(0, 0, 0), t = point(0, 0, 1);
        EXPECT_DOUBLE_EQ(Px[b], Px[target]);
        EXPECT_DOUBLE_EQ(Py[b], Py[target]);
        EXPECT_DOUBLE_EQ(Pz[b], -0.25);
        expectPlan(t, Px[target], Py[target]);
        EXPECT_DOUBLE_EQ(Pz[t], 0.5);
        EXPECT_EQ(Ctrekant[bottom(0, 0)], 1);
        EXPECT_EQ(Ctrekant[bottom(1, 0)], 0);
        EXPECT_NEAR(bottomArea(bottom(0, 0)), 0.5 * c.dx * c.dy, 1e-12);
        setFaceTables();
        expectGridInvariants();
    }
}

// F 245 2nd collapses without a negative depth; F 235 29 and above leaves
// one-cell columns untreated and unmarked; F 235 0 treats without marking.
TEST_F(WetEdge, CollapseAndMarkingOptions) {
    const struct {
        int f235, f245;
        bool collapsed, pulled;
        int code;
    } cases[] = {
        {0, 1, true, false, 0}, {1, 0, false, true, 1}, {0, 0, false, true, 0}, {29, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        build(2, 1, 1);
        for (int p : {0, 1})
            for (int q : {0, 1}) setDepth(p, q, 0.0);
        Fint(235) = c.f235;
        Fint(245, 2) = c.f245;
        smoothCorners();
        const int b = point(0, 0, 0);
        if (c.collapsed) expectPlan(b, 0.0, 1.0);
        else if (c.pulled) expectPlan(b, 0.55, 0.55);
        else expectPlan(b, 0.0, 0.0);
        EXPECT_EQ(Ctrekant[bottom(0, 0)], c.code) << "F 235 " << c.f235;
    }
}

// Neighbours from the reference cell's links (F 492 0) or from the
// bottom-cell codes: a column left without cells but still linked counts only
// by its code.
TEST_F(WetEdge, NeighboursByLinksOrByBottomCodes) {
    for (int f492 : {0, 1}) {
        build(2, 2, 1);
        dryColumn(0, 0, false);
        setDepth(1, 0, 0.0);
        setDepth(2, 0, 0.0);
        setDepth(1, 1, 0.0);
        Fint(492) = f492;
        const auto before = snapshot();
        smoothCorners();
        if (f492 == 0) {
            // Linked west neighbour: corner 2 is the outer one and fails.
            EXPECT_TRUE(movedSince(before).empty());
        } else {
            for (int p : line(1, 0)) expectPlan(p, 1.55, 0.55);
        }
    }
}

// Level and marking rules on the treated corner of column (0, 0) of a
// one-row grid (B = 0.6): corner 1 is pulled, the rules set the levels.
TEST_F(WetEdge, SmoothCornersLevelRules) {
    struct Expect {
        Lattice at;
        double z;
    };
    struct Case {
        const char* name;
        int nz, f235, f2453, f391;
        double d11, d21, roughness;
        std::function<void(WetEdge&)> prepare;
        std::vector<Expect> expect;
    };
    const Case cases[] = {
        {"F 235 14", 1, 14, 0, 0, 1.0, 1.0, 0.0, nullptr, {{{1, 0, 0}, -0.1}, {{0, 1, 0}, -0.1}, {{1, 1, 0}, -0.7}}},
        {"F 235 15", 1, 15, 0, 0, 1.0, 1.0, 0.6,
         [](WetEdge& t) { Pz[t.point(1, 1, 1)] = 0.4; },
         {{{0, 0, 1}, 0.4}, {{0, 0, 0}, 0.0}, {{1, 1, 0}, -0.2}}},
        {"F 235 23", 1, 23, 0, 0, 1.0, 1.0, 0.0, nullptr, {{{1, 1, 0}, -1.3}, {{1, 0, 0}, 0.0}}},
        // Column (1, 0): corners 2, 3 and 4 equally deep, the first one goes.
        {"F 235 16", 1, 16, 0, 0, 1.0, 1.0, 3.0, nullptr, {{{1, 1, 0}, -0.1}, {{2, 0, 0}, -0.1}, {{2, 1, 0}, 0.0}}},
        {"F 235 17", 1, 17, 0, 0, 1.0, 2.0, 0.0,
         [](WetEdge& t) { t.setDepth(0, 0, -0.1); },
         {{{1, 1, 0}, 1.0 - 2.0 / 1.5}, {{2, 1, 0}, 0.0}}},
        {"F 391 2", 1, 0, 0, 2, 0.5, 1.0, 0.0, nullptr, {{{0, 0, 0}, -0.1}, {{0, 1, 0}, -0.1}, {{1, 0, 0}, 0.0}}},
        {"F 245 3rd 1", 2, 0, 1, 0, 1.0, 1.0, 0.0, nullptr, {{{0, 0, 0}, 0.4}, {{0, 0, 1}, 1.0}, {{0, 0, 2}, 1.0}}},
        {"F 245 3rd 2", 2, 0, 2, 0, 1.0, 1.0, 0.0, nullptr, {{{0, 0, 0}, 0.4}, {{0, 0, 1}, 0.7}, {{0, 0, 2}, 1.0}}},
    };
    for (const Case& c : cases) {
        build(2, 1, c.nz);
        Freal(94, 1) = 0.6;
        setDepth(0, 0, 0.05);
        setDepth(1, 0, 0.0);
        setDepth(0, 1, 0.0);
        setDepth(1, 1, c.d11);
        setDepth(2, 1, c.d21);
        for (int cell = 1; cell <= NoCells; ++cell) Croughness[cell] = c.roughness;
        Fint(235) = c.f235;
        Fint(245, 3) = c.f2453;
        Fint(391) = c.f391;
        if (c.prepare) c.prepare(*this);
        smoothCorners();
        for (const Expect& e : c.expect)
            EXPECT_NEAR(Pz[point(e.at)], e.z, 1e-12)
                << c.name << " at " << e.at.px << "," << e.at.py << "," << e.at.pz;
        // The treated corner moves in plan as one line.
        for (int p : line(0, 0)) expectPlan(p, c.f235 == 17 ? 0.0 : 0.55, c.f235 == 17 ? 1.0 : 0.55);
    }
}

// smoothCorners1 on single columns: each dry outer corner slides towards its
// wet neighbour, along the shorter side when both are wet; with F 456 and
// both neighbours dry it moves to their mid-point, except in the block's
// first column.
TEST_F(WetEdge, SmoothCorners1) {
    // 1 x 1 column, corners 1 and 4 dry, 2 and 3 wet: two corners slide.
    build(1, 1, 1, 2.0, 1.0);
    setDepth(0, 0, 0.0);
    setDepth(0, 1, 0.0);
    Fint(493) = 1;
    smoothCorners1();
    for (int p : line(0, 0)) expectPlan(p, 0.2, 0.0);  // g = 0.1 of the 2 m side
    for (int p : line(0, 1)) expectPlan(p, 0.2, 1.0);

    // Corner 1 dry, both neighbours wet: the shorter side wins, ties go to 4.
    const struct {
        double dx, dy, x, y;
    } sides[] = {{2.0, 1.0, 0.0, 0.1}, {1.0, 2.0, 0.1, 0.0}, {1.0, 1.0, 0.0, 0.1}};
    for (const auto& s : sides) {
        build(1, 1, 1, s.dx, s.dy);
        setDepth(0, 0, 0.0);
        smoothCorners1();
        expectPlan(point(0, 0, 0), s.x, s.y);
    }

    // F 159 5th 7: the slid line is raised to the wet corner's bed.
    build(1, 1, 1, 2.0, 1.0);
    setDepth(0, 0, 0.0);
    setDepth(0, 1, 0.0);
    Fint(159, 5) = 7;
    Pz[point(1, 0, 0)] = 0.3;
    smoothCorners1();
    EXPECT_DOUBLE_EQ(Pz[point(0, 0, 0)], 0.3);
    EXPECT_DOUBLE_EQ(Pz[point(0, 0, 1)], 0.5);

    // All dry, two columns: F 456 moves the outer corners of column (1, 0)
    // only; the block's first column keeps its corners.
    const struct {
        int f456;
        double x, y;
    } mids[] = {{0, 2.0, 0.0}, {1, 1.5, 0.5}, {2, 1.75, 0.25}};
    for (const auto& m : mids) {
        build(2, 1, 1);
        for (int p = 0; p <= 2; ++p)
            for (int q = 0; q <= 1; ++q) setDepth(p, q, 0.0);
        Fint(456) = m.f456;
        smoothCorners1();
        expectPlan(point(2, 0, 0), m.x, m.y);
        expectPlan(point(0, 0, 0), 0.0, 0.0);
        expectPlan(point(0, 1, 0), 0.0, 1.0);
    }
}

// smoothCorners2: an inner column with no links to the south and west gets
// its corner 1 by the fixed weights; F 245 3rd 1 hangs the line from the top.
TEST_F(WetEdge, SmoothCorners2) {
    for (int pin : {0, 1}) {
        build(3, 3, 2);
        dryColumn(1, 0);
        dryColumn(0, 1);
        Fint(245, 3) = pin;
        smoothCorners2();
        // 0.35 (1,1) + 0.25 (2,1) + 0.25 (1,2) + 0.15 (2,2)
        for (int p : line(1, 1)) expectPlan(p, 1.4, 1.4);
        EXPECT_DOUBLE_EQ(Pz[point(1, 1, 0)], pin ? 0.9 : 0.0);
        EXPECT_DOUBLE_EQ(Pz[point(1, 1, 1)], pin ? 1.0 : 0.5);
        // Border columns are not treated by this smoother.
        expectPlan(point(0, 0, 0), 0.0, 0.0);
    }
}

// smoothCorners3 needs the diagonal column absent too, smoothCorners4 does
// not; the corner's grid point must be dry (one level). Levels are limited
// by the opposite corner's bed point and water level.
TEST_F(WetEdge, SmoothCorners3And4) {
    const struct {
        int op;
        bool diagonalDry, pointDry, moves;
    } cases[] = {
        {3, true, true, true}, {3, false, true, false}, {4, false, true, true}, {4, true, false, false},
    };
    for (const auto& c : cases) {
        build(3, 3, 1);
        dryColumn(1, 0);
        dryColumn(0, 1);
        if (c.diagonalDry) dryColumn(0, 0);
        nolevelsij[2][2] = c.pointDry ? 1 : 2;  // lattice (1, 1)
        Pz[point(2, 2, 0)] = 0.2;               // opposite bed point
        setDepth(2, 2, 0.1);                    // opposite water level
        const auto before = snapshot();
        if (c.op == 3) smoothCorners3();
        else smoothCorners4();
        if (!c.moves) {
            EXPECT_TRUE(movedSince(before).empty()) << "op " << c.op;
            continue;
        }
        // 0.2 (1,1) + 0.4 (2,1) + 0.4 (1,2); levels min(max(z, 0.2), 0.1)
        for (int p : line(1, 1)) {
            expectPlan(p, 1.4, 1.4);
            EXPECT_DOUBLE_EQ(Pz[p], 0.1);
        }
    }
}

// smoothCorners5: an outer corner next to columns without cells is pulled
// towards the opposite grid point by min(t / D, 0.5). With no wet corner in
// the column (D <= 0) the corner stays where it is.
TEST_F(WetEdge, SmoothCorners5) {
    const struct {
        double dCorner, dOthers;
        double f;  // < 0: unmoved
    } cases[] = {{-0.5, 1.0, 0.5}, {0.0, 1.0, 0.2}, {0.3, 1.0, -1}, {-0.5, -0.1, -1}, {-0.5, 0.0, -1}};
    for (const auto& c : cases) {
        build(3, 3, 1);
        for (auto col : {std::array<int, 2>{0, 0}, {1, 0}, {0, 1}}) dryColumn(col[0], col[1]);
        nolevelsij[2][2] = 2;
        setDepth(1, 1, c.dCorner);
        for (auto pt : {std::array<int, 2>{2, 1}, {2, 2}, {1, 2}}) setDepth(pt[0], pt[1], c.dOthers);
        const auto before = snapshot();
        smoothCorners5();
        const int b = point(1, 1, 0), t = point(1, 1, 1);
        if (c.f < 0) {
            EXPECT_TRUE(movedSince(before).empty()) << "corner " << c.dCorner << " others " << c.dOthers;
            continue;
        }
        const double xy = 1.0 + c.f;
        expectPlan(b, xy, xy);
        expectPlan(t, xy, xy);
        // Top at min(0.5, water level 1.0); bed within [top - D, top - F 94 1st].
        EXPECT_DOUBLE_EQ(Pz[t], 0.5);
        EXPECT_DOUBLE_EQ(Pz[b], 0.0);
    }
}

// smoothCorners6: only the first outer corner of a column; the line goes to
// 0.2 / 0.4 / 0.4 of the bottom points and its levels rise evenly from the
// opposite water level - B.
TEST_F(WetEdge, SmoothCorners6) {
    build(1, 1, 2);
    setDepth(1, 1, 1.0);
    smoothCorners6();
    const std::vector<int> l = line(0, 0);
    for (int p : l) expectPlan(p, 0.4, 0.4);
    EXPECT_DOUBLE_EQ(Pz[l[0]], 0.9);
    EXPECT_DOUBLE_EQ(Pz[l[1]], 0.95);
    EXPECT_DOUBLE_EQ(Pz[l[2]], 1.0);
    // Corners 2, 3 and 4 are outer as well but stay.
    expectPlan(point(1, 0, 0), 1.0, 0.0);
    expectPlan(point(1, 1, 0), 1.0, 1.0);
    expectPlan(point(0, 1, 0), 0.0, 1.0);
}

// restoreInflowEdge puts corners back on block 1's first grid line only
// where an inflow side point's mid-point matches within 0.001.
TEST_F(WetEdge, InflowEdgeRestoredWhereSidePointsMatch) {
    const struct {
        int inflow;
        double sidex, sidey;
        bool restores;
    } cases[] = {
        {1, 0.0, 1.5, true},
        {1, 0.0005, 1.5004, true},
        {1, 0.0, 1.5011, false},
        {1, 0.0006, 1.5005, false},
        {0, 0.0, 1.5, false},
    };
    for (const auto& c : cases) {
        build(3, 3, 2);
        for (int py = 0; py <= 3; ++py)
            for (int p : line(0, py)) Px[p] += 0.3;
        DischargeGroups[2].inflow = c.inflow;
        DischargeGroups[2].nosides = 1;
        DischargeGroups[2].sidex[0] = c.sidex;
        DischargeGroups[2].sidey[0] = c.sidey;
        Fint(390) = 1;
        restoreInflowEdge();
        // The side from (0, 1) to (0, 2) is column (0, 1)'s west side.
        for (int py = 0; py <= 3; ++py) {
            const bool back = c.restores && (py == 1 || py == 2);
            for (int p : line(0, py)) expectPlan(p, back ? 0.0 : 0.3, py);
        }
    }
}

// Every pass leaves a grid whose links and face slots pass checkGrid, whose
// cells are closed, and whose wet cells keep a positive plan area.
TEST_F(WetEdge, GridStaysConsistentAfterEveryPass) {
    const std::vector<std::pair<const char*, void (*)()>> passes = {
        {"moveEdgeCorners", moveEdgeCorners}, {"smoothCorners", smoothCorners},   {"smoothCorners1", smoothCorners1},
        {"smoothCorners2", smoothCorners2},   {"smoothCorners3", smoothCorners3}, {"smoothCorners4", smoothCorners4},
        {"smoothCorners5", smoothCorners5},   {"smoothCorners6", smoothCorners6}, {"restoreInflowEdge", restoreInflowEdge},
    };
    for (const auto& pass : passes) {
        build(5, 4, 2);
        // A dry shore in the south-west corner, the columns there without cells.
        const std::array<int, 2> dryPoints[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1},
                                                {1, 1}, {2, 1}, {0, 2}, {1, 2}};
        for (const auto& pt : dryPoints) {
            setDepth(pt[0], pt[1], -0.2);
            nolevelsij[pt[0] + 1][pt[1] + 1] = 1;
        }
        for (auto col : {std::array<int, 2>{0, 0}, {1, 0}, {0, 1}}) dryColumn(col[0], col[1]);
        Fint(159, 5) = 6;
        Fint(235) = 14;
        Fint(456) = 1;
        DischargeGroups[1].inflow = 1;
        DischargeGroups[1].nosides = 1;
        DischargeGroups[1].sidex[0] = 0.0;
        DischargeGroups[1].sidey[0] = 3.5;
        const auto before = snapshot();
        pass.second();
        if (std::string(pass.first) != "restoreInflowEdge") {
            EXPECT_FALSE(movedSince(before).empty()) << pass.first;
        }
        setFaceTables();
        expectGridInvariants();
        for (int ix = 0; ix < 5; ++ix)
            for (int iy = 0; iy < 4; ++iy)
                if (activeij[ix + 2][iy + 2] > 0) {
                    for (int c = bottom(ix, iy); c > 0; c = Ccellt[c]) {
                        EXPECT_GT(bottomArea(c), 1e-6) << pass.first << " column " << ix << "," << iy;
                    }
                }
    }
}

// The whole sequence: smoothCorners marks the two corner triangles of a
// one-row grid and markCornerCells turns the pair 1 / 2 into 5 / 6.
TEST_F(WetEdge, SequenceMarksCornerCells) {
    build(2, 1, 1);
    for (int p = 0; p <= 2; ++p)
        for (int q = 0; q <= 1; ++q) setDepth(p, q, 0.0);
    setDepth(1, 1, 1.0);
    Fint(235) = 1;
    smoothWetEdge();
    EXPECT_EQ(Ctrekant[bottom(0, 0)], 5);
    EXPECT_EQ(Ctrekant[bottom(1, 0)], 6);
}

}  // namespace wet_edge_test
}  // namespace

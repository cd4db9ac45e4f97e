// The adaptive vertical grid (F 64 8, 11, 13, 38, above 99) through the grid
// generator.
//
// "M1" is the minimal straight channel: block 1 at i 2..11, j 2..6 of
// G 1 13 8 11, grid points x = 10 (i-1), y = 2 (j-1), bed 0, surface 1.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/depth_count_levels.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The topology and the points of a generated grid.
struct GridCopy {
    // Indices follow the model arrays: corner uses 1..8, face and neighbour 1..6, with slot 0 left
    // empty, while fpoint counts its four points from 0.
    int cells = 0, faces = 0, points = 0;
    std::vector<int> corner[9], face[7], neighbour[7], fcell1, fcell2, fpoint[4];
    std::vector<double> px, py, pz;
};

// Takes full copies, because the next allocation or build replaces the global arrays. One element
// more than the count is copied, so that cell, face or point n stays at index n.
GridCopy copyGrid() {
    GridCopy g;
    g.cells = NoCells;
    g.faces = NoSurfaces;
    g.points = NoPoints;
    for (int m = 1; m <= 8; ++m) g.corner[m].assign(cornerPoint(m), cornerPoint(m) + NoCells + 1);
    for (int s = 1; s <= 6; ++s) {
        g.face[s].assign(faceOf(s), faceOf(s) + NoCells + 1);
        g.neighbour[s].assign(neighbourOf(s), neighbourOf(s) + NoCells + 1);
    }
    g.fcell1.assign(Fcell1, Fcell1 + NoSurfaces + 1);
    g.fcell2.assign(Fcell2, Fcell2 + NoSurfaces + 1);
    for (int m = 0; m < 4; ++m) g.fpoint[m].assign(facePoint(m), facePoint(m) + NoSurfaces + 1);
    g.px.assign(Px, Px + NoPoints + 1);
    g.py.assign(Py, Py + NoPoints + 1);
    g.pz.assign(Pz, Pz + NoPoints + 1);
    return g;
}

class AdaptiveGrid : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // M1 (or another bed under the surface 1) with block 1 up to row jend.
    void m1(const BedShape& bed = [](double, double) { return 0.0; }, int jend = 6) {
        // Allocating comes first, since it releases the old arrays and clears the grid model; most
        // tests set their options after this call. The default jend 6 gives five rows of columns.
        allocateGridArrays(13, 8, 11);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 11, 2, jend), 0.0, 10.0, 2.0, 1.0, bed);
    }
};

// Over a flat bed the generator has to give the same cells, faces and points, with the same
// numbers, as a box grid built through makeCell. The generated grid is copied before
// buildColumnGrid runs, which allocates anew.
TEST_F(AdaptiveGrid, CaseM1IsTheBoxGrid) {
    m1();
    ASSERT_EQ(Fint(64), 11);
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_NEAR(Freal(94, 1), 0.022361, 1e-6);
    EXPECT_NEAR(Freal(94, 2), 0.447214, 1e-6);
    // Ten levels bound nine cells, each 1/9 high under a depth of 1.
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j) ASSERT_EQ(nolevelsij[i][j], 10) << i << " " << j;
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            const std::vector<int> cells = cellsOf(i, j);
            ASSERT_EQ(cells.size(), 9u);
            for (int c : cells)
                for (int m = 1; m <= 4; ++m) EXPECT_NEAR(cornerLevel(c, m + 4) - cornerLevel(c, m), 1.0 / 9, 1e-9);
        }
    // 10 x 5 columns of 9 cells make 450.
    EXPECT_EQ(NoCells, 450);
    // 11 x 5 x 9 = 495 faces across x, 10 x 6 x 9 = 540 across y and 10 x 5 x 10 = 500 level ones.
    EXPECT_EQ(NoSurfaces, 1535);
    // 11 x 6 grid points with 10 levels each.
    EXPECT_EQ(NoPoints, 660);
    const std::vector<std::string> lines = logLinesSince(logStart);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End Unstructure 450 cells");
    expectSoundLayeredGrid();
    const GridCopy made = copyGrid();

    // The box grid of 10 x 5 x 9 cells, built cell by cell through makeCell.
    ColumnGridSpec box;
    box.nx = {10};
    box.ny = 5;
    box.nz = 9;
    box.dx = 10.0;
    box.dy = 2.0;
    box.dz = 1.0 / 9;
    buildColumnGrid(box);
    const GridCopy ref = copyGrid();
    ASSERT_EQ(made.cells, ref.cells);
    ASSERT_EQ(made.faces, ref.faces);
    ASSERT_EQ(made.points, ref.points);
    for (int m = 1; m <= 8; ++m) EXPECT_EQ(made.corner[m], ref.corner[m]) << "corner " << m;
    for (int s = 1; s <= 6; ++s) {
        EXPECT_EQ(made.face[s], ref.face[s]) << "side " << s;
        EXPECT_EQ(made.neighbour[s], ref.neighbour[s]) << "side " << s;
    }
    EXPECT_EQ(made.fcell1, ref.fcell1);
    EXPECT_EQ(made.fcell2, ref.fcell2);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(made.fpoint[m], ref.fpoint[m]) << "slot " << m;
    for (int p = 1; p <= ref.points; ++p) {
        // Plan positions have to match exactly; levels are allowed rounding, since the box stacks
        // multiples of 1.0 / 9.
        ASSERT_EQ(made.px[p], ref.px[p]) << p;
        ASSERT_EQ(made.py[p], ref.py[p]) << p;
        ASSERT_NEAR(made.pz[p], ref.pz[p], 1e-9) << p;
    }
}

// The first F 238 integer picks the level that the value replaces in a nested block: 1 the
// surface, 2 the bed, 0 neither. So 12.5 with 1 gives surface 12.5 over bed 8, 9 with 2 gives bed
// 9 under surface 10, and 12.5 with 0 changes nothing.
TEST_F(AdaptiveGrid, NestedBlockLevelsFromF238) {
    struct Case { int which; double value; double surface, bed; };
    const Case cases[] = {{1, 12.5, 12.5, 8.0}, {2, 9.0, 10.0, 9.0}, {0, 12.5, 10.0, 8.0}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.which);
        allocateGridArrays(13, 8, 11);
        NoBlocks = 2;
        fillBlockPoints(setDepthBlock(1, 2, 5, 2, 6), 0.0, 10.0, 2.0, 10.0, [](double, double) { return 8.0; });
        BlockRecord& nested = setDepthBlock(2, 8, 11, 2, 6);
        nested.nested = 1;
        fillBlockPoints(nested, 70.0, 10.0, 2.0, 10.0, [](double, double) { return 8.0; });
        Fint(238, 1) = t.which;
        Freal(238, 2) = t.value;
        ASSERT_EQ(Unstructure(), 1);
        for (int i = 7; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) {
                EXPECT_EQ(zval[i][j][nk], t.surface);
                EXPECT_EQ(zval[i][j][1], t.bed);
            }
        EXPECT_EQ(zval[3][3][nk], 10.0);
        const std::vector<int> cells = cellsOf(9, 4);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cornerLevel(cells.back(), 7), t.surface);
        EXPECT_EQ(cornerLevel(cells.front(), 3), t.bed);
        expectSoundLayeredGrid();
    }
}

// F 165 should change cell numbers and nothing else. The first run records each cell by column and
// position above the bed; the second looks up the same positions, which yields a table from old to
// new number for comparing the links.
TEST_F(AdaptiveGrid, F165NumbersTheRowsFromTheLastOne) {
    // At x 0 the bed is 1.2 at y 0 and 10, above the surface 1, and 0 at y 4 and 6, so both banks
    // are dry.
    const BedShape valley = [](double x, double y) { return -0.3 + 0.004 * x + 0.3 * std::fabs(y - 5.0); };
    m1(valley);
    ASSERT_EQ(Unstructure(), 1);
    const GridCopy rising = copyGrid();
    std::map<std::tuple<int, int, int>, int> at;  // (i, j, position) -> cell
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            const std::vector<int> cells = cellsOf(i, j);
            for (std::size_t m = 0; m < cells.size(); ++m) at[{i, j, static_cast<int>(m)}] = cells[m];
        }

    m1(valley);
    Fint(165) = 1;
    ASSERT_EQ(Unstructure(), 1);
    const GridCopy falling = copyGrid();
    ASSERT_EQ(falling.cells, rising.cells);
    ASSERT_EQ(falling.faces, rising.faces);
    ASSERT_EQ(falling.points, rising.points);
    EXPECT_EQ(zval[2][6][0], 1.0);  // the last row first
    std::vector<int> renumbered(rising.cells + 1, 0);
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            const std::vector<int> cells = cellsOf(i, j);
            for (std::size_t m = 0; m < cells.size(); ++m) {
                const int before = at.at({i, j, static_cast<int>(m)});
                renumbered[before] = cells[m];
                if (m > 0) {
                    EXPECT_EQ(cells[m], cells[m - 1] + 1);
                }
            }
        }
    auto map = [&](int c) { return c > 0 ? renumbered[c] : 0; };
    // The same cells, faces and points; only the cell numbers differ.
    for (int c = 1; c <= rising.cells; ++c) {
        const int d = renumbered[c];
        ASSERT_GT(d, 0);
        for (int m = 1; m <= 8; ++m) EXPECT_EQ(falling.corner[m][d], rising.corner[m][c]);
        for (int s = 1; s <= 6; ++s) {
            EXPECT_EQ(falling.face[s][d], rising.face[s][c]);
            EXPECT_EQ(falling.neighbour[s][d], map(rising.neighbour[s][c]));
        }
    }
    for (int f = 1; f <= rising.faces; ++f) {
        EXPECT_EQ(falling.fcell1[f], map(rising.fcell1[f]));
        EXPECT_EQ(falling.fcell2[f], map(rising.fcell2[f]));
    }
    EXPECT_EQ(falling.pz, rising.pz);
    expectSoundLayeredGrid();
}

// Both ways of blocking are tried on M1 with its 450 cells: a listed region of 2 x 2 columns
// removes 4 x 9 = 36 and leaves 414, a single column marked directly in g13ij removes 9 and leaves
// 441.
TEST_F(AdaptiveGrid, BlockedRegionsHaveNoCells) {
    struct Case { bool listed; int i0, i1, j0, j1, cells; };
    const Case cases[] = {{true, 4, 5, 3, 4, 414}, {false, 7, 7, 2, 2, 441}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.listed);
        m1();
        if (t.listed) {
            G13Count = 1;
            G13List[1] = {0, t.i0, t.i1, t.j0, t.j1, 2, 11};
        } else {
            G13Count = 0;
            g13ij[t.i0][t.j0] = 1;
        }
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, t.cells);
        for (int i = t.i0; i <= t.i1; ++i)
            for (int j = t.j0; j <= t.j1; ++j) EXPECT_EQ(zval[i][j][0], 0.0);
        expectSoundLayeredGrid();
    }
}

// The bed is 1.5 from y 10 on, yet the columns of row 6 still have wet corners and keep 9 cells.
// With F 371 at 51, the stored level 0.5 keeps one cell in column (4, 7) and -10 keeps none in (5,
// 7); at 50 both columns stay empty.
TEST_F(AdaptiveGrid, KnownLowestWaterLevelKeepsOneCell) {
    // Rows j 6 and 7 dry: the columns of row 7 have no wet corner.
    for (int f371 : {51, 50}) {
        SCOPED_TRACE(f371);
        // Set before m1, which allocates: Bminwaterlevel must exist afterwards.
        Fint(371, 1) = f371;
        m1([](double, double y) { return y >= 10.0 ? 1.5 : 0.0; }, 7);
        ASSERT_NE(Bminwaterlevel, nullptr);
        int n = 0;
        // No grid has numbered the bed cells yet, so the numbers are given by hand to let a level
        // be stored per column.
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 7; ++j) pointbed[i][j] = ++n;
        NoBedCells = n;
        Bminwaterlevel[pointbed[4][7]] = 0.5;
        Bminwaterlevel[pointbed[5][7]] = -10.0;
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(cellsOf(4, 7).size(), f371 > 50 ? 1u : 0u);
        EXPECT_EQ(cellsOf(5, 7).size(), 0u);
        EXPECT_EQ(cellsOf(4, 6).size(), 9u);
        expectSoundLayeredGrid();
    }
}

// Each rule is compared with rule 0 at the same point. Under surface 1, rule 8 puts a dry corner
// on its bed 1.5 with the F 387 height 0.05 on top, where rule 0 collapses it at the surface. At
// bed 0.9, rule 2 starts 0.3, the F 387 value, below the surface, at 0.7; rule 3 does so with the
// second F 94 value, also 0.3; rule 0 stays on the bed.
TEST_F(AdaptiveGrid, ReferenceLevelsOfTheFifthF159Integer) {
    // The lowest cell of column (5, 6) at its corner 3, grid point (5, 6).
    struct Case {
        const char* name;
        int reference;
        double shallowBed;  // bed of the grid points of row j 6
        double f387, dry, shallow;
        double bottom, top;
    };
    const Case cases[] = {
        {"8 at a dry point", 8, 1.5, 0.05, -0.001, 0.01, 1.5, 1.55},
        {"0 at a dry point", 0, 1.5, 0.05, -0.001, 0.01, 1.0, 1.0},
        {"2 at a shallow point", 2, 0.9, 0.3, -0.001, 0.01, 0.7, 1.0},
        {"0 at a shallow point", 0, 0.9, 0.3, -0.001, 0.01, 0.9, 1.0},
        {"3 at a marked point", 3, 0.9, -1, 0.01, 0.3, 0.7, 1.0},
        {"0 at that point", 0, 0.9, -1, 0.01, 0.3, 0.9, 1.0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        m1([&](double, double y) { return y == 10.0 ? t.shallowBed : 0.0; });
        Fint(159, 5) = t.reference;
        Freal(387) = t.f387;
        Freal(94, 1) = t.dry;
        Freal(94, 2) = t.shallow;
        ASSERT_EQ(Unstructure(), 1);
        const std::vector<int> cells = cellsOf(5, 6);
        ASSERT_FALSE(cells.empty());
        EXPECT_NEAR(cornerLevel(cells[0], 3), t.bottom, 1e-9);
        EXPECT_NEAR(cornerLevel(cells[0], 7), t.top, 1e-9);
        if (t.reference == 3) {
            EXPECT_EQ(cornermarkij[5][6], 1);
        }
        expectSoundLayeredGrid();
    }
}

// Rule 0 gives the reference levels; rule 4 must differ from them just at the corners that
// bedPlaneLayers reports, and by whole layers.
TEST_F(AdaptiveGrid, BedPlaneRuleReachesBelowTheBed) {
    // A 30 degree slope in x on 4 m columns with one grid point sunk by 2 m:
    // the columns around it are warped, their high corners stand above the
    // plane through their lowest corner.
    const double slope = std::tan(30.0 * M_PI / 180.0);
    // The sunk point is (i, j) = (4, 4). The bed rises about 2.31 per column and reaches 13.9 at x
    // 24, under the surface 16, so the whole block is wet.
    const BedShape bed = [&](double x, double y) { return slope * x - (x == 12.0 && y == 12.0 ? 2.0 : 0.0); };
    auto make = [&](int reference) {
        allocateGridArrays(10, 8, 21);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 7, 2, 6), 0.0, 4.0, 4.0, 16.0, bed);
        Fint(159, 5) = reference;
        ASSERT_EQ(Unstructure(), 1);
    };
    make(0);
    std::map<std::tuple<int, int, int, int>, double> plain;  // (i, j, position, corner) -> level
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j) {
            const std::vector<int> cells = cellsOf(i, j);
            for (std::size_t p = 0; p < cells.size(); ++p)
                for (int m = 1; m <= 8; ++m) plain[{i, j, static_cast<int>(p) + 1, m}] = cornerLevel(cells[p], m);
        }

    make(4);
    expectSoundLayeredGrid();
    int lowered = 0;
    constexpr int Di[5] = {0, -1, 0, 0, -1}, Dj[5] = {0, -1, -1, 0, 0};
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j) {
            int layers[5];
            EXPECT_EQ(cornermarkij[i][j], bedPlaneLayers(i, j, layers));
            const std::vector<int> cells = cellsOf(i, j);
            for (int m = 1; m <= 4; ++m) {
                const int gi = i + Di[m], gj = j + Dj[m], n = nolevelsij[gi][gj];
                const double t = (zval[gi][gj][nk] - zval[gi][gj][1]) / n;
                const int L = layers[m];
                if (L > 0) {
                    ++lowered;
                    // The high corner lies above the plane through the lowest.
                    EXPECT_LT(cornerLevel(cells[0], m), zval[gi][gj][1] - 0.5 * t);
                }
                for (int p = 1; p <= static_cast<int>(cells.size()); ++p) {
                    // With L = 2 the lowest cell drops by 2t at its bottom and t at its top, the
                    // second by t at its bottom and 0 at its top. The level two cells share moves
                    // by one amount, so the column stays continuous.
                    const double bottomDrop = p <= L ? (L - p + 1) * t : 0, topDrop = p < L ? (L - p) * t : 0;
                    const double bottom = plain[std::make_tuple(i, j, p, m)] - bottomDrop;
                    const double top = plain[std::make_tuple(i, j, p, m + 4)] - topDrop;
                    EXPECT_NEAR(cornerLevel(cells[p - 1], m), bottom, 1e-7) << i << " " << j << " " << p << " " << m;
                    EXPECT_NEAR(cornerLevel(cells[p - 1], m + 4), top, 1e-7) << i << " " << j << " " << p << " " << m;
                }
            }
        }
    // Without a lowered corner the comparison above would pass while testing nothing of the rule.
    EXPECT_GT(lowered, 0);
}

// The value 9 must give exactly one warning and the same point levels as rule 0, without any
// tolerance, while the option itself keeps the 9.
TEST_F(AdaptiveGrid, FifthF159IntegerAboveEightUsesRuleZero) {
    const BedShape valley = [](double x, double y) { return -0.3 + 0.004 * x + 0.3 * std::fabs(y - 5.0); };
    m1(valley);
    ASSERT_EQ(Unstructure(), 1);
    const GridCopy plain = copyGrid();
    m1(valley);
    Fint(159, 5) = 9;
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    const std::vector<std::string> lines = logLinesSince(logStart);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: 5th integer of F 159 is 9; level rule 0 is used"), 1);
    EXPECT_EQ(Fint(159, 5), 9);
    EXPECT_EQ(copyGrid().pz, plain.pz);
}

TEST_F(AdaptiveGrid, SecondF159IntegerCutsDrySides) {
    // Columns (3, 2) and (4, 2) share the side through grid points (3, 1), (3, 2).
    struct Case { int second; double depth; bool joined; };
    const Case cases[] = {{9, 0.03, false},  {9, 0.1, true},   {13, 0.1, false}, {13, 0.4, true},
                          {10, -0.01, false}, {10, 0.03, true}, {0, -0.01, true}};
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.second) + ", depth " + std::to_string(t.depth));
        allocateGridArrays(8, 6, 11);
        NoBlocks = 1;
        // The bed is raised at the two points of the side alone, to 1 - depth, so a negative depth
        // puts it above the surface.
        fillBlockPoints(setDepthBlock(1, 2, 5, 2, 3), 0.0, 1.0, 1.0, 1.0,
                        [&](double x, double y) { return x == 2.0 && y <= 1.0 ? 1.0 - t.depth : 0.0; });
        Fint(159, 1) = 0;
        Fint(159, 2) = t.second;
        Fint(159, 4) = 0;
        Freal(94, 1) = 0.05;
        Freal(94, 2) = 0.3;
        ASSERT_EQ(Unstructure(), 1);
        const std::vector<int> west = cellsOf(3, 2), east = cellsOf(4, 2);
        ASSERT_EQ(west.size(), east.size());
        for (std::size_t m = 0; m < west.size(); ++m) {
            // A cut has to hold at each level and in both directions, or one cell would still see
            // the other.
            EXPECT_EQ(Ccelle[west[m]], t.joined ? east[m] : 0);
            EXPECT_EQ(Ccellw[east[m]], t.joined ? west[m] : 0);
        }
        // The side of the next row keeps its neighbours.
        EXPECT_NE(Ccelle[cellsOf(3, 3).back()], 0);
        expectSoundLayeredGrid();
    }
}

TEST_F(AdaptiveGrid, ShoreOfAValleyIsSound) {
    // Every variant of the algorithm over a valley with dry banks and a pool.
    const BedShape valley = [](double x, double y) {
        return -0.25 + 0.003 * x + 0.28 * std::fabs(y - 5.0) + 0.1 * std::sin(0.2 * x) * std::cos(y);
    };
    struct Case { int f64, fifth, second; };
    const Case cases[] = {{11, 0, 0}, {8, 0, 0}, {13, 0, 0}, {38, 0, 0}, {111, 0, 0}, {11, 2, 0},
                          {11, 3, 0}, {11, 4, 0}, {11, 8, 0}, {11, 0, 9}, {11, 0, 13}, {11, 6, 10}};
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.f64) + " " + std::to_string(t.fifth) + " " + std::to_string(t.second));
        m1(valley);
        Fint(64) = t.f64;
        Fint(159, 5) = t.fifth;
        Fint(159, 2) = t.second;
        Freal(387) = 0.02;
        ASSERT_EQ(Unstructure(), 1);
        // The checks below loop over cells and would pass on an empty grid.
        ASSERT_GT(NoCells, 0);
        expectSoundLayeredGrid();
        // Volumes are compared for the fifth integers 0 and 6. Rules such as 2, 3, 4 and 8 can
        // move corners off the bed or the surface, so their cells need not fill exactly the water
        // between the two.
        if (t.fifth == 0 || t.fifth == 6) {
            EXPECT_NEAR(layerGridVolume(), wetColumnVolume(1.0), 1e-9 * wetColumnVolume(1.0));
        }
    }
}

}  // namespace

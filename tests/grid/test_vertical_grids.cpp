// The bottom-aligned (F 64 3, 4, 33), stepped (F 64 9), direct-topology
// (F 64 14, 15) and non-conformal (F 137) vertical grids through the grid
// generator, on small blocks beside the depth-count grid F 64 2.
//
// The small blocks: 5 x 4 columns of 10 m x 10 m (block 1 at i 2..6, j 2..5
// of G 1 8 7 nk) under a surface at 10 m.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/grid/cell_sides.h"
#include "core/grid/grid_checks.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <map>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace vertical_grids_test {

namespace {

constexpr double Surface = 10.0;

BedShape flat(double bed) {
    return [bed](double, double) { return bed; };
}

// A drop from 8.6 to 7 m between the grid lines x = 20 and 30.
double steppedBed(double x, double) { return x <= 20.0 ? 8.6 : 7.0; }
// A flat bed at 9 m with one grid point (30, 20) 3 m deep.
double deepHoleBed(double x, double y) { return x == 30.0 && y == 20.0 ? 7.0 : 9.0; }

class VerticalGrids : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // The small block with F 64 f64 (F 137 137 when f64 is 137) over the bed.
    void smallBlock(int f64, const BedShape& bed, int levels = 11, double dx = 10.0, double dy = 10.0) {
        resetCaseState();
        Fint(64) = f64 == 137 ? 2 : f64;
        Fint(137) = f64 == 137 ? 1 : 0;
        allocateGridArrays(8, 7, levels);
        // Fixed shallow limits (negative ones are derived from the column areas).
        Freal(94, 1) = 0.001;
        Freal(94, 2) = 0.01;
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 6, 2, 5), 0.0, dx, dy, Surface, bed);
    }

    // checkGrid's findings for the generated grid (face tables set first):
    // "code:count" per error code, in code order.
    std::string checkGridCodes() {
        setFaceTables();
        const std::size_t before = logSize();
        checkGrid();
        std::map<int, int> codes;
        for (const std::string& line : logLinesSince(before)) {
            int code = 0, cell = 0;
            EXPECT_EQ(std::sscanf(line.c_str(), "Error %d in grid for cell %d", &code, &cell), 2) << line;
            ++codes[code];
        }
        std::string text;
        for (const auto& c : codes) text += (text.empty() ? "" : " ") + std::to_string(c.first) + ":" + std::to_string(c.second);
        return text;
    }
};

// Sum of the cell volumes of the geometry pass.
double cellVolumes() {
    metric();
    double v = 0;
    for (int c = 1; c <= NoCells; ++c) v += Cvol[c];
    return v;
}

// Position (1 the lowest) of cell c in column (i, j), 0 when not there.
int positionIn(int i, int j, int c) {
    const std::vector<int> cells = cellsOf(i, j);
    const auto at = std::find(cells.begin(), cells.end(), c);
    return at == cells.end() ? 0 : static_cast<int>(at - cells.begin()) + 1;
}

// --- every variant on the small blocks --------------------------------------

TEST_F(VerticalGrids, SmallBlocksBesideTheDepthCountGrid) {
    // checkGrid's findings are pinned: the direct-topology grids leave the
    // sides with a collapsed vertical edge open (no face), the non-conformal
    // grid's deeper cells name the shallower column's top cell, which names
    // one of them.
    struct Case {
        const char* bed;
        int f64;
        int cells;
        const char* codes;
        bool closes;       // face area vectors of every cell close
        bool waterVolume;  // the cells hold exactly the water
    };
    const Case cases[] = {
        {"flat", 2, 180, "", true, true},
        {"flat", 3, 200, "", true, true},
        {"flat", 4, 200, "", true, true},
        {"flat", 33, 200, "", true, true},
        {"flat", 9, 200, "", true, true},
        {"flat", 14, 200, "", true, true},
        {"flat", 15, 200, "", true, true},
        {"flat", 137, 200, "", true, true},
        {"stepped", 2, 156, "", true, true},
        {"stepped", 3, 168, "", true, true},
        {"stepped", 4, 168, "", true, true},
        {"stepped", 33, 168, "", true, true},
        // The deeper columns reach below the high bed at the step line.
        {"stepped", 9, 168, "", true, false},
        {"stepped", 14, 168,
         "8:16 10:16 11:16 17:16 18:16 19:16 20:16 21:16 22:16 23:16 24:16 25:16 26:16 27:16 28:16", false, true},
        {"stepped", 15, 168,
         "8:16 10:16 11:16 17:16 18:16 19:16 20:16 21:16 22:16 23:16 24:16 25:16 26:16 27:16 28:16", false, true},
        {"stepped", 137, 168, "3:16", true, true},
        {"deep hole", 2, 116, "", true, true},
        {"deep hole", 3, 120, "", true, true},
        {"deep hole", 4, 120, "", true, true},
        {"deep hole", 33, 120, "", true, true},
        {"deep hole", 9, 120, "", true, false},
        {"deep hole", 14, 120,
         "7:20 8:20 10:20 11:20 13:20 14:20 15:20 16:20 17:20 18:20 19:20 20:20 21:20 22:20 23:20 24:20 25:20 26:20 "
         "27:20 28:20",
         false, true},
        {"deep hole", 15, 120,
         "7:18 8:18 10:20 11:20 13:20 14:20 15:18 16:18 17:20 18:20 19:20 20:20 21:20 22:20 23:20 24:20 25:20 26:18 "
         "27:18 28:20",
         false, true},
        {"deep hole", 137, 120, "1:10 2:10 3:10 4:10", true, true},
    };
    auto bedOf = [](const std::string& name) -> BedShape {
        if (name == "stepped") return steppedBed;
        if (name == "deep hole") return deepHoleBed;
        return flat(8.0);
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::string(t.bed) + ", F 64 " + std::to_string(t.f64));
        smallBlock(t.f64, bedOf(t.bed));
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, t.cells);
        EXPECT_EQ(checkGridCodes(), t.codes);
        if (t.closes) expectFacesClose();
        const double water = wetColumnVolume(Surface), volume = cellVolumes();
        EXPECT_NEAR(layerGridVolume(), volume, 1e-9 * water);
        if (t.waterVolume) {
            EXPECT_NEAR(volume, water, 1e-9 * water);
        } else {
            EXPECT_GT(volume, water + 1.0);
        }
        // Every column of the block holds cells, its lowest one first.
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) {
                const std::vector<int> cells = cellsOf(i, j);
                ASSERT_FALSE(cells.empty()) << i << " " << j;
                EXPECT_EQ(Ccellb[cells.front()], 0);
                EXPECT_EQ(static_cast<int>(cells.size()), activeij[i][j]);
            }
    }
}

// Steep steps on 1 m columns under the surface at 10 m: a hole 9 m deep at
// one grid point, a diagonal step of 8 m and a bed falling 2 m per metre.
// The depth-count grids pinch their extra cells onto the bed, never below a
// cell's bottom: every vertical edge of every cell has a height of 0 or more
// (the diagonal corner sharing gave F 64 7 edges of -0.33 and -0.9 m here),
// and the generator names no cell of negative height.
TEST_F(VerticalGrids, SteepStepsGiveNoCellOfNegativeHeight) {
    const struct {
        const char* name;
        BedShape bed;
    } beds[] = {
        {"hole", [](double x, double y) { return x == 3.0 && y == 2.0 ? 0.0 : 9.0; }},
        {"diagonal step", [](double x, double y) { return x + y <= 5.0 ? 9.0 : 1.0; }},
        {"steep slope", [](double x, double y) { return 9.5 - 2.0 * x - 0.5 * y; }},
    };
    for (const int f64 : {2, 7})
        for (const auto& b : beds) {
            SCOPED_TRACE(std::string(b.name) + ", F 64 " + std::to_string(f64));
            smallBlock(f64, b.bed, 11, 1.0, 1.0);
            const std::size_t before = logSize();
            ASSERT_EQ(Unstructure(), 1);
            ASSERT_GT(NoCells, 0);
            double lowest = 0;
            for (int c = 1; c <= NoCells; ++c)
                for (int m = 1; m <= 4; ++m) lowest = std::min(lowest, cornerLevel(c, m + 4) - cornerLevel(c, m));
            EXPECT_GE(lowest, 0.0);
            for (const std::string& line : logLinesSince(before))
                EXPECT_FALSE(contains(line, "negative height")) << line;
            expectFacesClose();
        }
}

TEST_F(VerticalGrids, CapacityOverflowStopsEveryVariant) {
    // The flat block needs 200 cells; F 65 leaves room for 150.
    for (int f64 : {3, 4, 9, 14, 15, 137}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        smallBlock(f64, flat(8.0));
        MaxCeller = 150;
        const std::size_t logStart = logSize();
        const int result = Unstructure();
        EXPECT_EQ(NoCells, 149);
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        const std::string text = log().substr(logStart);
        EXPECT_TRUE(contains(text, "Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"
                                   "NoPoints=" + std::to_string(NoPoints) + ", MaxPoints=" + std::to_string(MaxPoints) +
                                   "\nNoSurface=" + std::to_string(NoSurfaces) + ", MaxFlater=" +
                                   std::to_string(MaxFlater) + "\nNoCells=149, MaxCeller=150\n"))
            << text;
        EXPECT_TRUE(contains(text, "the control file.\n\n")) << text;
        EXPECT_TRUE(fileExists("control.new"));
        EXPECT_EQ(BlockTable[1].cellend, 0);
    }
    // The points of the direct-topology grids are counted too.
    smallBlock(14, flat(8.0));
    MaxPoints = 100;
    EXPECT_EQ(Unstructure(), -99);
    EXPECT_EQ(NoPoints, 99);
    EXPECT_EQ(NoCells, 0);
    // generateGrid ends the process.
    smallBlock(9, flat(8.0));
    MaxCeller = 150;
    EXPECT_EXIT(generateGrid(), ::testing::ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Grid generation failed, Unstructure returned -"));
}

// --- bottom-aligned (F 64 3, 4, 33) ---------------------------------------------

TEST_F(VerticalGrids, FlatBedBottomAlignedCellsAreTheDepthCountCells) {
    // Uniform depth 2 m: F 64 2, scaled by MaxDepth, is given full counts by
    // an F 209 below the depth; F 64 3 counts by the pass depth.
    struct Cell {
        double z[9];
        double volume;
        int neighbour[7];  // by side: position in the neighbour column, 0 none
    };
    auto cellsByColumn = [] {
        std::vector<std::vector<Cell>> all;
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) {
                std::vector<Cell> column;
                for (int c : cellsOf(i, j)) {
                    Cell x{};
                    for (int m = 1; m <= 8; ++m) x.z[m] = cornerLevel(c, m);
                    x.volume = layerCellVolume(c);
                    constexpr int Di[7] = {0, 0, 1, 0, -1, 0, 0}, Dj[7] = {0, -1, 0, 1, 0, 0, 0};
                    for (int side = SideSouth; side <= SideTop; ++side) {
                        const int n = neighbourOf(side)[c];
                        x.neighbour[side] = n == 0 ? 0 : positionIn(i + Di[side], j + Dj[side], n);
                        EXPECT_TRUE(n == 0 || x.neighbour[side] > 0) << c << " side " << side;
                    }
                    column.push_back(x);
                }
                all.push_back(column);
            }
        return all;
    };
    smallBlock(2, flat(8.0));
    Freal(209) = 1.0;
    ASSERT_EQ(Unstructure(), 1);
    const auto reference = cellsByColumn();
    ASSERT_EQ(reference.front().size(), 10u);

    struct Case { int f64, interpolate; };
    for (const Case& t : {Case{3, 1}, Case{33, 1}, Case{3, 0}, Case{4, 1}}) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64) + ", interpolate " + std::to_string(t.interpolate));
        smallBlock(t.f64, flat(8.0));
        BlockTable[1].interpolate = t.interpolate;
        ASSERT_EQ(Unstructure(), 1);
        const auto cells = cellsByColumn();
        ASSERT_EQ(cells.size(), reference.size());
        for (std::size_t n = 0; n < cells.size(); ++n) {
            ASSERT_EQ(cells[n].size(), reference[n].size());
            for (std::size_t p = 0; p < cells[n].size(); ++p) {
                for (int m = 1; m <= 8; ++m) EXPECT_NEAR(cells[n][p].z[m], reference[n][p].z[m], 1e-9);
                EXPECT_NEAR(cells[n][p].volume, reference[n][p].volume, 1e-8);
                for (int side = SideSouth; side <= SideTop; ++side)
                    EXPECT_EQ(cells[n][p].neighbour[side], reference[n][p].neighbour[side]) << n << " " << p;
            }
        }
        // Numbered from the bed: the bottom cell is the column's first number.
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) {
                EXPECT_EQ(MGcell[i][j][1], static_cast<int>(zval[i][j][0]));
                EXPECT_EQ(MGcell[i][j][10], static_cast<int>(zval[i][j][0]) + 9);
            }
        expectSoundLayeredGrid();
    }
}

TEST_F(VerticalGrids, ExtraCellsPinchAtAShallowCorner) {
    // nk 6, F 87 1: depth 1 gives 6 levels; grid point (4, 3) is 0.3 m deep
    // and has 3. It is corner 3 of column (4, 3), 4 of (5, 3), 2 of (4, 4)
    // and 1 of (5, 4), each of 5 cells.
    struct Case {
        int f64;
        double bottom[5], top[5];  // levels of cells 1..5 at the shallow corner
    };
    const Case cases[] = {
        {3, {9.7, 9.85, 10, 10, 10}, {9.85, 10, 10, 10, 10}},
        {4, {9.7, 9.85, 9.85, 9.85, 9.85}, {9.85, 9.85, 9.85, 9.85, 10}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64));
        smallBlock(t.f64, [](double x, double y) { return x == 30.0 && y == 20.0 ? 9.7 : 9.0; }, 6);
        Freal(87) = 1.0;
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(nolevelsij[4][3], 3);
        struct Column { int i, j, corner; };
        for (const Column& col : {Column{4, 3, 3}, Column{5, 3, 4}, Column{4, 4, 2}, Column{5, 4, 1}}) {
            const std::vector<int> cells = cellsOf(col.i, col.j);
            ASSERT_EQ(cells.size(), 5u);
            for (int p = 0; p < 5; ++p) {
                EXPECT_NEAR(cornerLevel(cells[p], col.corner), t.bottom[p], 1e-9) << p + 1;
                EXPECT_NEAR(cornerLevel(cells[p], col.corner + 4), t.top[p], 1e-9) << p + 1;
            }
        }
        expectSoundLayeredGrid();
        EXPECT_NEAR(cellVolumes(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));
    }
}

TEST_F(VerticalGrids, BottomAlignedNeighboursBesideAShallowerColumn) {
    // nk 6, F 87 1: grid points up to x = 30 are 0.6 m deep (4 levels), the
    // others 1 m (6). Columns (4, j) have 3 cells, (5, j) 5, meeting at x = 30.
    struct Case {
        int f64;
        int west[5];  // position of the western neighbour of cells 1..5 of column (5, j)
        int east[3];  // position of the eastern neighbour of cells 1..3 of column (4, j)
    };
    const Case cases[] = {
        // Same positions; cells 4 and 5 pinch at the surface above the shallow column.
        {3, {1, 2, 3, 0, 0}, {1, 2, 3}},
        // The top cells meet; cells 3 and 4 pinch one layer below the surface.
        {4, {1, 2, 0, 0, 3}, {1, 2, 5}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64));
        smallBlock(t.f64, [](double x, double) { return x <= 30.0 ? 9.4 : 9.0; }, 6);
        Freal(87) = 1.0;
        ASSERT_EQ(Unstructure(), 1);
        for (int j = 2; j <= 5; ++j) {
            const std::vector<int> shallow = cellsOf(4, j), deep = cellsOf(5, j);
            ASSERT_EQ(shallow.size(), 3u);
            ASSERT_EQ(deep.size(), 5u);
            for (int p = 0; p < 5; ++p) EXPECT_EQ(positionIn(4, j, Ccellw[deep[p]]), t.west[p]) << p + 1;
            for (int p = 0; p < 3; ++p) EXPECT_EQ(positionIn(5, j, Ccelle[shallow[p]]), t.east[p]) << p + 1;
        }
        expectSoundLayeredGrid();
        EXPECT_NEAR(cellVolumes(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));
    }
}

TEST_F(VerticalGrids, F231RaisesTheDeeperEndOfAShallowGridLine) {
    // nk 5, F 87 1: depth 1 gives 5 levels (4 cells per column); the grid line
    // from point (3, 2) to (3, 3), between columns (4, 3) and (3, 3)... its
    // ends are 0.2 and 0.25 m deep, 2 levels each.
    for (int f231 : {0, 1}) {
        SCOPED_TRACE("F 231 " + std::to_string(f231));
        smallBlock(3, [](double x, double y) {
            if (x == 20.0 && y == 10.0) return Surface - 0.2;
            if (x == 20.0 && y == 20.0) return Surface - 0.25;
            return Surface - 1.0;
        }, 5);
        Freal(87) = 1.0;
        Fint(231) = f231;
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(nolevelsij[3][2], 2);
        EXPECT_EQ(nolevelsij[3][3], f231 == 1 ? 4 : 2);
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) EXPECT_EQ(static_cast<int>(cellsOf(i, j).size()), 4) << i << " " << j;
        // The raised point spreads three layers.
        const std::vector<int> cells = cellsOf(3, 3);
        EXPECT_NEAR(cornerLevel(cells[0], 7) - cornerLevel(cells[0], 3), f231 == 1 ? 0.25 / 3 : 0.25, 1e-9);
        expectSoundLayeredGrid();
    }
}

// --- stepped (F 64 9) ---------------------------------------------------------------

TEST_F(VerticalGrids, VerticalDropBecomesAStepLine) {
    // Counts trunc((d / 9)^0.6 9) + 2 (9 m the pass depth): the high bed at
    // 6.4 m (point lines i 1..3) has 7 levels, 0.6 m apart, the foot at 1 m 11.
    // Columns (3, j) have 6 cells, (4, j) 10: a count difference of 4.
    struct Case { int least; bool step; };
    for (const Case& t : {Case{1, true}, Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE("F 232 " + std::to_string(t.least));
        smallBlock(9, [](double x, double) { return x <= 20.0 ? 6.4 : 1.0; });
        Fint(232, 1) = t.least;
        ASSERT_EQ(Unstructure(), 1);
        for (int j = 2; j <= 5; ++j) EXPECT_EQ(unstructA[3][j], t.step ? 4 : 0) << j;
        // Two lines through the interior points, the outline ends raised to 2;
        // without a step the deep column marks the points -1 (levels below the bed).
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(cornermarkij[3][j], t.step ? 2 : -1) << j;
        for (int j = 2; j <= 5; ++j) {
            const std::vector<int> high = cellsOf(3, j), deep = cellsOf(4, j);
            ASSERT_EQ(high.size(), 6u);
            ASSERT_EQ(deep.size(), 10u);
            for (int p = 1; p <= 10; ++p) {
                const int c = deep[p - 1];
                const double height = cornerLevel(c, 8) - cornerLevel(c, 4);  // at the high grid line
                if (t.step) {
                    // Level by level across the step, a wall below the high bed;
                    // full 0.6 m cells down to 4 layers below it.
                    EXPECT_EQ(Ccellw[c], p > 4 ? high[p - 5] : 0) << p;
                    EXPECT_NEAR(height, 0.6, 1e-9) << p;
                } else {
                    // The lowest cells meet on the bed, cells 2..5 pinch onto it.
                    EXPECT_EQ(Ccellw[c], p == 1 ? high[0] : p > 5 ? high[p - 5] : 0) << p;
                    EXPECT_NEAR(height, p >= 2 && p <= 5 ? 0.0 : 0.6, 1e-9) << p;
                }
            }
            EXPECT_NEAR(cornerLevel(deep[0], 4), t.step ? 4.0 : 6.4, 1e-9);
        }
        expectSoundLayeredGrid();
    }
}

TEST_F(VerticalGrids, ShortStepLineIsCleanedOrShortened) {
    // F 87 does not apply; exponent 0.6 with the pass depth 9 m: 9 m gives 11
    // levels, 7.31 m 10 and 5.4 m 8. The deep point (3, 3) with its ring of
    // 10-level points leaves one count step of 3 between columns (4, 4) and
    // (5, 4), the line from point (4, 3) to (4, 4); every other step is 2 or
    // less (F 232 first value 2).
    for (int clean : {0, 1}) {
        SCOPED_TRACE("F 232 2nd " + std::to_string(clean));
        smallBlock(9, [](double x, double y) {
            const int i = static_cast<int>(x / 10.0) + 1, j = static_cast<int>(y / 10.0) + 1;
            if (i == 3 && j == 3) return 1.0;
            if (std::abs(i - 3) <= 1 && std::abs(j - 3) <= 1 && !(i == 4 && (j == 3 || j == 4))) return 2.69;
            return 4.6;
        });
        Fint(232, 1) = 2;
        Fint(232, 2) = clean;
        ASSERT_EQ(Unstructure(), 1);
        ASSERT_EQ(activeij[4][4] - activeij[5][4], 3);
        int lines = 0;
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) lines += (unstructA[i][j] != 0) + (unstructB[i][j] != 0);
        EXPECT_EQ(unstructA[4][4], clean ? 0 : -3);
        EXPECT_EQ(lines, clean ? 0 : 1);
        // Uncleaned, the line's ends inside the block lose a level each.
        EXPECT_EQ(nolevelsij[4][3], clean ? 8 : 7);
        EXPECT_EQ(nolevelsij[4][4], clean ? 8 : 7);
        EXPECT_EQ(cornermarkij[4][3] == 1, !clean);
        expectSoundLayeredGrid();
    }
}

// --- direct topology (F 64 14, 15) -----------------------------------------------

TEST_F(VerticalGrids, DirectTopologyOnAFlatBedSharesItsPoints) {
    for (int f64 : {14, 15}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        smallBlock(f64, flat(8.0));
        ASSERT_EQ(Unstructure(), 1);
        // 11 levels at every grid point: one point column of 11 per point.
        EXPECT_EQ(NoPoints, 6 * 5 * 11);
        EXPECT_EQ(NoCells, 20 * 10);
        // Every face made once: bottoms, wests and souths of every cell, the
        // tops of the top cells, the east and north edges.
        EXPECT_EQ(NoSurfaces, 200 * 3 + 20 + 4 * 10 + 5 * 10);
        for (int c = 1; c <= NoCells; ++c)
            for (int side = SideSouth; side <= SideTop; ++side) ASSERT_GT(faceOf(side)[c], 0) << c << " " << side;
        for (int i = 2; i <= 6; ++i)
            for (int j = 2; j <= 5; ++j) {
                const std::vector<int> cells = cellsOf(i, j);
                ASSERT_EQ(cells.size(), 10u);
                for (std::size_t m = 0; m < cells.size(); ++m) {
                    // The point column of grid point (i, j) is every column's.
                    EXPECT_EQ(Cpoint3[cells[m]], f64levels[i][j][m + 1]);
                    if (i < 6) {
                        EXPECT_EQ(Cpoint3[cells[m]], Cpoint4[cellsOf(i + 1, j)[m]]);
                    }
                    if (j < 5) {
                        EXPECT_EQ(Cpoint3[cells[m]], Cpoint2[cellsOf(i, j + 1)[m]]);
                    }
                    EXPECT_NEAR(Pz[Cpoint7[cells[m]]], 8.0 + 0.2 * (m + 1), 1e-12);
                }
            }
        expectSoundLayeredGrid();
        EXPECT_NEAR(cellVolumes(), wetColumnVolume(Surface), 1e-9);
    }
}

TEST_F(VerticalGrids, TwoLevelPointRepeatsItsBedPoint) {
    // Grid point (3, 3) is 5 mm deep (below the second F 94 value): 2 levels.
    smallBlock(14, [](double x, double y) { return x == 20.0 && y == 20.0 ? Surface - 0.005 : 8.0; });
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(nolevelsij[3][3], 2);
    const int bed = f64levels[3][3][nk - 1];
    EXPECT_EQ(Pz[bed], Surface - 0.005);
    for (int k = 1; k < nk - 1; ++k) EXPECT_EQ(f64levels[3][3][k], bed) << k;
    EXPECT_EQ(Pz[f64levels[3][3][nk]], Surface);
    // Column (3, 3) has the point as corner 3: below its top cell the east
    // and north sides have a collapsed vertical edge and stay open; its
    // south and west sides are whole.
    const std::vector<int> cells = cellsOf(3, 3);
    ASSERT_EQ(cells.size(), 10u);
    for (std::size_t m = 0; m < cells.size(); ++m) {
        const int c = cells[m];
        const bool top = m + 1 == cells.size();
        EXPECT_EQ(Cpoint3[c] == Cpoint7[c], !top) << m;
        EXPECT_EQ(Csurfe[c] > 0, top) << m;
        EXPECT_EQ(Csurfn[c] > 0, top) << m;
        EXPECT_GT(Csurfw[c], 0) << m;
        EXPECT_GT(Csurfs[c], 0) << m;
        // The neighbour links stay.
        EXPECT_GT(Ccelle[c], 0) << m;
    }
    EXPECT_NEAR(cellVolumes(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));
}

TEST_F(VerticalGrids, BedLayerJoinsTheLowestCellsOfDifferentColumns) {
    // nk 6, F 87 1: 0.7 m deep up to x = 20 (4 levels), 1 m beyond (6):
    // columns (3, j) have 3 cells, (4, j) 5.
    for (int f64 : {14, 15}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        smallBlock(f64, [](double x, double) { return x <= 20.0 ? 9.3 : 9.0; }, 6);
        Freal(87) = 1.0;
        ASSERT_EQ(Unstructure(), 1);
        for (int j = 2; j <= 5; ++j) {
            const std::vector<int> shallow = cellsOf(3, j), deep = cellsOf(4, j);
            ASSERT_EQ(shallow.size(), 3u);
            ASSERT_EQ(deep.size(), 5u);
            EXPECT_EQ(cornermarkij[4][j], 0);  // nothing removed for steepness
            const int b = deep[0], bs = shallow[0], facing = deep[2];
            if (f64 == 15) {
                EXPECT_EQ(Ccellw[b], bs);
                EXPECT_EQ(Ccelle[bs], b);
                EXPECT_EQ(Csurfe[bs], Csurfw[b]);
                EXPECT_EQ(Fcell1[Csurfw[b]], bs);
                EXPECT_EQ(Fcell2[Csurfw[b]], b);
                EXPECT_EQ(Ccellw[facing], 0);
                // The bed layer: the deep lowest cell spans the shallow point's first layer.
                EXPECT_NEAR(cornerLevel(b, 8), 9.3 + 0.7 / 3, 1e-12);
            } else {
                EXPECT_EQ(Ccellw[b], 0);
                EXPECT_EQ(Ccelle[bs], facing);
                EXPECT_EQ(Ccellw[facing], bs);
            }
        }
    }
}

// --- non-conformal columns (F 137) -----------------------------------------------

TEST_F(VerticalGrids, NonConformalLayersAndListsBesideADeeperColumn) {
    // One row of two columns (i 2 and 3, j 2), nk 6, F 87 1: 0.6 m deep up to
    // x = 10 (4 levels: 3 cells), 1 m at x = 20 (6 levels: 5 cells). The
    // shared points have bp 3 and bc 5.
    smallBlock(137, [](double x, double) { return x <= 10.0 ? 9.4 : 9.0; }, 6);
    BlockTable[1].iend = 3;
    BlockTable[1].jend = 2;
    Freal(87) = 1.0;
    ASSERT_EQ(Unstructure(), 1);
    const std::vector<int> shallow = cellsOf(2, 2), deep = cellsOf(3, 2);
    ASSERT_EQ(shallow.size(), 3u);
    ASSERT_EQ(deep.size(), 5u);
    EXPECT_EQ(blockpointij[2][1], 3);
    EXPECT_EQ(blockcellij[2][1], 5);
    const double fractions[6] = {0, 1.0 / 3, 2.0 / 3, 7.0 / 9, 8.0 / 9, 1};
    for (int p = 0; p < 5; ++p) {
        EXPECT_NEAR(cornerLevel(deep[p], 1), 9.4 + 0.6 * fractions[p], 1e-9) << p;
        EXPECT_NEAR(cornerLevel(deep[p], 5), 9.4 + 0.6 * fractions[p + 1], 1e-9) << p;
    }
    const int t = shallow.back();
    EXPECT_NEAR(cornerLevel(t, 2), 9.4 + 0.4, 1e-9);
    EXPECT_NEAR(cornerLevel(t, 6), 10.0, 1e-9);
    // The top cell lists the cells at positions 3, 4, 5 (4, 5, 6 counted from
    // 2 at the bed); its east face names the middle one.
    ASSERT_EQ(CnoEast[t], 3);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(CnbEast[t][e], deep[2 + e]);
        EXPECT_EQ(Fcell1[Csurfw[deep[2 + e]]], t);
        EXPECT_EQ(Ccellw[deep[2 + e]], t);
    }
    EXPECT_EQ(Fcell1[Csurfe[t]], t);
    EXPECT_EQ(Fcell2[Csurfe[t]], deep[3]);
    EXPECT_EQ(Fkind[Csurfe[t]], 1);
    EXPECT_EQ(CnoWest[deep.back()] + CnoSouth[t] + CnoNorth[t] + CnoWest[t], 0);
    // The lower cells meet face to face.
    for (int p = 0; p < 2; ++p) EXPECT_EQ(Csurfe[shallow[p]], Csurfw[deep[p]]);
    EXPECT_EQ(checkGridCodes(), "3:2");
    expectFacesClose();
    EXPECT_NEAR(cellVolumes(), wetColumnVolume(Surface), 1e-9 * wetColumnVolume(Surface));

    // A rebuild over a uniform depth leaves no list behind.
    fillBlockPoints(BlockTable[1], 0.0, 10.0, 10.0, Surface, flat(9.0));
    ASSERT_EQ(Unstructure(), 1);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(CnoEast[c] + CnoWest[c] + CnoSouth[c] + CnoNorth[c], 0) << c;
        EXPECT_EQ(CnbEast[c][0], 0) << c;
    }
    for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(Fkind[f], 0) << f;
    for (int c : cellsOf(2, 2)) EXPECT_NEAR(cornerLevel(c, 5) - cornerLevel(c, 1), 0.2, 1e-9);
    EXPECT_EQ(checkGridCodes(), "");
}

TEST_F(VerticalGrids, NonConformalDryPointsAndBlocksWithoutLevels) {
    // Grid point (3, 3) lies above the surface: one level, every level of
    // the cells there at the surface.
    smallBlock(137, [](double x, double y) { return x == 20.0 && y == 20.0 ? 10.5 : 8.0; });
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(nolevelsij[3][3], 1);
    for (int c : cellsOf(3, 3))
        for (int corner : {3, 7}) EXPECT_EQ(cornerLevel(c, corner), Surface);
    expectFacesClose();
    // Blocks without levels of their own get no cells.
    smallBlock(137, flat(8.0));
    BlockTable[1].interpolate = 0;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoCells, 0);
    EXPECT_EQ(BlockTable[1].cellstart, 1);
    EXPECT_EQ(BlockTable[1].cellend, 0);
}

}  // namespace

}  // namespace vertical_grids_test
}  // namespace

// Joining the cells of blocks: connectNeighbour level by level, columns of
// different lengths, the list capacity, the free-side index, and the join by
// arc length of connectBlockSides.
#include "grid/column_grid.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {
namespace connect_test {

using Connect = CaseFolderTest;

namespace {
// Every link a join may touch, for before/after comparisons.
std::vector<int> links() {
    std::vector<int> v = {NoConnections};
    for (int c = 0; c <= NoCells; ++c)
        for (int side = SideSouth; side <= SideTop; ++side) v.push_back(neighbourOf(side)[c]);
    for (int f = 0; f <= NoSurfaces; ++f) {
        v.push_back(Fcell1[f]);
        v.push_back(Fcell2[f]);
    }
    for (int n = 0; n < Fint(65, 5); ++n) {
        v.push_back(ConnectingSurfaces[n][0]);
        v.push_back(ConnectingSurfaces[n][1]);
    }
    return v;
}

// Two blocks of one column each, side by side along x, three cells per column, not joined.
ColumnGridSpec twoColumns() {
    ColumnGridSpec s;
    s.nx = {1, 1};
    s.ny = 1;
    s.nz = 3;
    s.join = false;
    return s;
}

// A column of cells c0 .. c0 + levels.size() - 2 over x0..x1, y0..y1, built bottom-up.
void buildColumn(int c0, double x0, double y0, double x1, double y1, const std::vector<double>& levels) {
    for (std::size_t n = 0; n + 1 < levels.size(); ++n) {
        const int c = c0 + static_cast<int>(n);
        stageBox(x0, y0, x1, y1, levels[n], levels[n + 1]);
        if (n > 0) {
            NewCell.cell[SideBottom] = c - 1;
            NewCell.face[SideBottom] = Csurft[c - 1];
        }
        if (n + 2 < levels.size()) NewCell.cell[SideTop] = c + 1;
        makeCell(c);
        NoCells = c;
    }
}
}  // namespace

TEST_F(Connect, JoinsTwoColumnsLevelByLevelFromEitherSide) {
    for (const bool fromEast : {false, true}) {
        SCOPED_TRACE(fromEast ? "from the east column" : "from the west column");
        const ColumnGridSpec s = twoColumns();
        buildColumnGrid(s);
        const int west = columnCell(s, 1, 0, 0, 2), east = columnCell(s, 2, 0, 0, 2);
        const int result = fromEast ? connectNeighbour(Cpoint4[east], Cpoint1[east], east, SideWest)
                                    : connectNeighbour(Cpoint2[west], Cpoint3[west], west, SideEast);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(NoConnections, 3);
        for (int level = 0; level < 3; ++level) {
            const int a = columnCell(s, 1, 0, 0, level), b = columnCell(s, 2, 0, 0, level);
            EXPECT_EQ(Ccelle[a], b);
            EXPECT_EQ(Ccellw[b], a);
            // Two faces, each naming both cells in the slot order of the sides.
            EXPECT_NE(Csurfe[a], Csurfw[b]);
            EXPECT_EQ(Fcell1[Csurfe[a]], a);
            EXPECT_EQ(Fcell2[Csurfe[a]], b);
            EXPECT_EQ(Fcell1[Csurfw[b]], a);
            EXPECT_EQ(Fcell2[Csurfw[b]], b);
            // Entries from the top down: the west cell's face first.
            EXPECT_EQ(ConnectingSurfaces[3 - level][0], Csurfe[a]);
            EXPECT_EQ(ConnectingSurfaces[3 - level][1], Csurfw[b]);
        }
        expectGridInvariants();
    }
}

TEST_F(Connect, JoinsSouthAndNorthColumnsFromEitherSide) {
    // Cells 1-2 over y 0..1 and cells 3-4 over y 1..2.
    for (const bool fromNorth : {false, true}) {
        SCOPED_TRACE(fromNorth ? "from the north column" : "from the south column");
        allocateGridArrays(6, 6, 4);
        buildColumn(1, 0, 0, 1, 1, {0, 1, 2});
        buildColumn(3, 0, 1, 1, 2, {0, 1, 2});
        CellFirst = 1;
        CellLast = NoCells;
        const int result = fromNorth ? connectNeighbour(Cpoint1[4], Cpoint2[4], 4, SideSouth)
                                     : connectNeighbour(Cpoint3[2], Cpoint4[2], 2, SideNorth);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(NoConnections, 2);
        for (int level = 0; level < 2; ++level) {
            const int a = 1 + level, b = 3 + level;
            EXPECT_EQ(Ccelln[a], b);
            EXPECT_EQ(Ccells[b], a);
            EXPECT_EQ(Fcell1[Csurfn[a]], a);
            EXPECT_EQ(Fcell2[Csurfn[a]], b);
            EXPECT_EQ(Fcell1[Csurfs[b]], a);
            EXPECT_EQ(Fcell2[Csurfs[b]], b);
            // The south cell's face first.
            EXPECT_EQ(ConnectingSurfaces[2 - level][0], Csurfn[a]);
            EXPECT_EQ(ConnectingSurfaces[2 - level][1], Csurfs[b]);
        }
        expectGridInvariants();
    }
}

TEST_F(Connect, NoMatchingSideChangesNothing) {
    const ColumnGridSpec s = twoColumns();
    buildColumnGrid(s);
    const std::vector<int> before = links();
    const int top = columnCell(s, 1, 0, 0, 2);
    // The north side and the west side of block 1 touch no other cell.
    EXPECT_EQ(connectNeighbour(Cpoint3[top], Cpoint4[top], top, SideNorth), 0);
    EXPECT_EQ(connectNeighbour(Cpoint4[top], Cpoint1[top], top, SideWest), 0);
    // A cell below the top is no candidate: move block 2's top cell away.
    const int otherTop = columnCell(s, 2, 0, 0, 2);
    Ccellt[otherTop] = 1;
    EXPECT_EQ(connectNeighbour(Cpoint2[top], Cpoint3[top], top, SideEast), 0);
    Ccellt[otherTop] = 0;
    EXPECT_EQ(links(), before);
}

TEST_F(Connect, FullListReportsAndStops) {
    Fint(65, 5) = 2;
    const ColumnGridSpec s = twoColumns();
    buildColumnGrid(s);
    const int top = columnCell(s, 1, 0, 0, 2);
    EXPECT_EQ(connectNeighbour(Cpoint2[top], Cpoint3[top], top, SideEast), -47);
    EXPECT_NE(log().find("Error, increase 5th integer on F 65 data set, now at: 2\n"), std::string::npos);
    EXPECT_EQ(NoConnections, 2);
    // The second level is joined, its entry is not written; the lowest level is untouched.
    EXPECT_EQ(Ccelle[columnCell(s, 1, 0, 0, 1)], columnCell(s, 2, 0, 0, 1));
    EXPECT_EQ(Ccelle[columnCell(s, 1, 0, 0, 0)], 0);
    EXPECT_EQ(ConnectingSurfaces[1][0], Csurfe[top]);
}

TEST_F(Connect, ColumnsOfDifferentLengths) {
    struct Case {
        int f64;
        bool fromShort;
        std::map<int, int> east;  // Ccelle of the long column's cells 1..5
    };
    // Long column: cells 1..5 over levels 0..5; short column: cells 6..8 over 2..5.
    const Case cases[] = {
        {11, false, {{1, 6}, {2, 0}, {3, 0}, {4, 7}, {5, 8}}},
        {11, true, {{1, 6}, {2, 0}, {3, 0}, {4, 7}, {5, 8}}},
        {38, false, {{1, 6}, {2, 0}, {3, 0}, {4, 7}, {5, 8}}},
        {2, false, {{1, 0}, {2, 0}, {3, 6}, {4, 7}, {5, 8}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 64 " << k.f64 << (k.fromShort ? " from the short column" : ""));
        allocateGridArrays(6, 6, 6);
        Fint(64) = k.f64;
        buildColumn(1, 0, 0, 1, 1, {0, 1, 2, 3, 4, 5});
        buildColumn(6, 1, 0, 2, 1, {2, 3, 4, 5});
        CellFirst = 1;
        CellLast = NoCells;
        const int result = k.fromShort ? connectNeighbour(Cpoint4[8], Cpoint1[8], 8, SideWest)
                                       : connectNeighbour(Cpoint2[5], Cpoint3[5], 5, SideEast);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(NoConnections, 3);
        for (const auto& [cell, other] : k.east) {
            EXPECT_EQ(Ccelle[cell], other) << "cell " << cell;
            EXPECT_EQ(Fcell2[Csurfe[cell]], other) << "cell " << cell;
            if (other) {
                EXPECT_EQ(Ccellw[other], cell);
                EXPECT_EQ(Fcell1[Csurfw[other]], cell);
            }
        }
        // The last entry is the lowest pair joined.
        const int lowestLong = k.f64 == 2 ? 3 : 1;
        EXPECT_EQ(ConnectingSurfaces[3][0], Csurfe[lowestLong]);
        EXPECT_EQ(ConnectingSurfaces[3][1], Csurfw[6]);
    }
}

TEST_F(Connect, FreeSideIndexJoinsExactlyLikeTheFullScan) {
    std::vector<ColumnGridSpec> specs(3);
    specs[0].nx = {3, 2};
    specs[1].nx = {2, 1, 3};
    specs[1].ny = 2;
    specs[1].nz = 3;
    specs[2].nx = {2, 2};
    specs[2].shear = 0.3;
    specs[2].dx = 1e-4;  // sides shorter than ten tolerances
    specs[2].dy = 2e-4;
    for (std::size_t n = 0; n < specs.size(); ++n) {
        SCOPED_TRACE(n);
        ColumnGridSpec s = specs[n];
        s.sideIndex = false;
        buildColumnGrid(s);
        const std::vector<int> scanned = links();
        EXPECT_GT(NoConnections, 0);
        s.sideIndex = true;
        buildColumnGrid(s);
        EXPECT_EQ(links(), scanned);
        expectGridInvariants();
        // Without its case table the index is not built: the joins scan in full.
        FreeSideEntry* const table = FreeSides;
        FreeSides = nullptr;
        buildColumnGrid(s);
        FreeSides = table;
        EXPECT_EQ(links(), scanned);
    }
}

TEST_F(Connect, FreeSideIndexLivesInTheCaseTable) {
    ColumnGridSpec s;
    s.nx = {2, 1, 3};
    s.ny = 2;
    s.nz = 3;
    s.join = false;
    buildColumnGrid(s);
    FreeSideEntry* const table = FreeSides;
    ASSERT_NE(table, nullptr);
    std::vector<int> tops;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) tops.push_back(c);
    for (int pass = 0; pass < 2; ++pass) {  // a second build reuses the same storage
        std::fill(table, table + 8 * tops.size() + 1, FreeSideEntry{0, 0, 0, 0});
        buildFreeSideIndex();
        EXPECT_EQ(FreeSides, table);
        // Both ends of the four sides of every top cell, sorted by bucket.
        std::map<int, int> perCell;
        for (std::size_t n = 0; n < 8 * tops.size(); ++n) {
            ++perCell[table[n].cell];
            if (n > 0) {
                EXPECT_TRUE(table[n - 1].bx < table[n].bx ||
                            (table[n - 1].bx == table[n].bx && table[n - 1].by <= table[n].by))
                    << n;
            }
        }
        EXPECT_EQ(table[8 * tops.size()].cell, 0);
        ASSERT_EQ(perCell.size(), tops.size());
        for (int c : tops) EXPECT_EQ(perCell[c], 8) << "top cell " << c;
        dropFreeSideIndex();
    }
}

TEST_F(Connect, BlockSidesJoinByNearestStationAndLevel) {
    struct Case {
        int f348;
        int firstColumnCells;  // cells of block 1's column (2, 2)
        std::map<int, int> east, west;  // Ccelle and Ccellw after the join
        bool tooTall;
    };
    // Block 1: one column i = 2, rows j = 2, 3 (1.5 m), three cells each:
    // cells 1-3 and 4-6. Block 2: one column i = 4, rows j = 2..4 (1 m), four
    // cells each: 7-10, 11-14, 15-18. The join tables hold nk + 2 = 7 cells of
    // a column: a column of eight stays unjoined (cells 1-8, then 9-11 and
    // block 2's 12-15, 16-19, 20-23).
    const Case cases[] = {
        {1, 3, {{1, 7}, {2, 8}, {4, 15}, {5, 16}}, {{7, 1}, {8, 2}, {9, 2}, {15, 4}, {16, 5}, {17, 5}}, false},
        {2, 3, {{7, 1}, {8, 2}, {9, 2}, {11, 1}, {12, 2}, {13, 2}, {15, 4}, {16, 5}, {17, 5}},
         {{1, 11}, {2, 12}, {4, 15}, {5, 16}}, false},
        {1, 8, {{9, 20}, {10, 21}}, {{20, 9}, {21, 10}, {22, 10}}, true},
    };
    const std::string tall =
        "Error: a column at the joined sides of blocks 1 and 2 has more cells than G 1 levels, it is not joined (F 348)\n";
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 348 " << k.f348 << ", " << k.firstColumnCells << " cells");
        allocateGridArrays(6, 6, 5);
        Fint(348) = k.f348;
        NoBlocks = 2;
        BlockTable[1] = BlockRecord();
        BlockTable[1].istart = BlockTable[1].iend = 2;
        BlockTable[1].jstart = 2;
        BlockTable[1].jend = 3;
        BlockTable[2] = BlockRecord();
        BlockTable[2].istart = BlockTable[2].iend = 4;
        BlockTable[2].jstart = 2;
        BlockTable[2].jend = 4;
        for (int line : {1, 2})
            for (int j = 1; j <= 3; ++j) Ygrid[line][j] = 1.5 * (j - 1);
        for (int line : {3, 4})
            for (int j = 1; j <= 4; ++j) Ygrid[line][j] = 1.0 * (j - 1);
        for (int j = 1; j <= 4; ++j)
            for (int k = 1; k <= 5; ++k) {
                zval[2][j][k] = k - 1.0;
                zval[4][j][k] = 0.75 * (k - 1);
            }
        int c = 0;
        auto column = [&](int i, int j, int cells) {
            zval[i][j][0] = c + 1;
            for (int n = 0; n < cells; ++n) {
                ++c;
                Ccellt[c] = n + 1 < cells ? c + 1 : 0;
                Csurfe[c] = 100 + c;
                Csurfw[c] = 200 + c;
            }
        };
        column(2, 2, k.firstColumnCells);
        column(2, 3, 3);
        for (int j = 2; j <= 4; ++j) column(4, j, 4);
        NoCells = c;
        NoSurfaces = 300;

        const std::size_t before = log().size();
        connectBlockSides();
        for (int cell = 1; cell <= NoCells; ++cell) {
            const int e = k.east.count(cell) ? k.east.at(cell) : 0;
            const int w = k.west.count(cell) ? k.west.at(cell) : 0;
            EXPECT_EQ(Ccelle[cell], e) << "cell " << cell;
            EXPECT_EQ(Fcell2[100 + cell], e) << "cell " << cell;
            EXPECT_EQ(Ccellw[cell], w) << "cell " << cell;
            EXPECT_EQ(Fcell1[200 + cell], w) << "cell " << cell;
        }
        EXPECT_EQ(NoConnections, 0);
        EXPECT_EQ(log().substr(before), k.tooTall ? tall : "");
    }
}

}  // namespace connect_test
}  // namespace

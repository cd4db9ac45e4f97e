// The blocks appended after the generated grid: the depth-averaged layer
// (F 68, F 311), the coarse levels of the multi-level solver (F 152) and the
// refined nested block (F 130).
//
// "M1" is the minimal straight channel: block 1 at i 2..11, j 2..6 of
// G 1 13 8 11, columns of 10 m x 2 m, bed 0, surface 1: 9 cells per column,
// 450 cells.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/grid/added_blocks.h"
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

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

BedShape flat(double bed) {
    return [bed](double, double) { return bed; };
}

// Grid points x in 30..40, y in 6..8: column (5, 5) is too shallow for cells.
double dryColumn55(double x, double y) { return x >= 30 && x <= 40 && y >= 6 && y <= 8 ? 0.995 : 0.0; }

class AddedBlocks : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // M1 over the bed; set F 152 before, it sizes the level links.
    void m1(const BedShape& bed = flat(0.0)) {
        allocateGridArrays(13, 8, 11);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10.0, 2.0, 1.0, bed);
    }

    // Blocks 1 (i 2..5) and 2 (i 7..10) meeting at x = 40, joined by a block
    // connection when `connected`.
    void twoBlocks(bool connected) {
        allocateGridArrays(12, 8, 11);
        NoBlocks = 2;
        fillBlockPoints(setDepthBlock(1, 2, 5, 2, 6), 0.0, 10.0, 2.0, 1.0, flat(0.0));
        fillBlockPoints(setDepthBlock(2, 7, 10, 2, 6), 40.0, 10.0, 2.0, 1.0, flat(0.0));
        NoBlockConnections = connected ? 1 : 0;
        BlockConnections[0] = {5, 6, 1, 1, 1, 2};
    }
};

void expectClearedRanges(const BlockRecord& b) {
    EXPECT_EQ(b.istart, 0);
    EXPECT_EQ(b.iend, 0);
    EXPECT_EQ(b.jstart, 0);
    EXPECT_EQ(b.jend, 0);
    EXPECT_EQ(b.bedstart, 0);
    EXPECT_EQ(b.bedend, 0);
}

int cellsOfBlock(int n) { return BlockTable[n].cellend - BlockTable[n].cellstart + 1; }

// Invariants of the cells of block n alone (checkGrid works on the active range).
void expectSoundBlock(int n) {
    CellFirst = BlockTable[n].cellstart;
    CellLast = BlockTable[n].cellend;
    expectSoundLayeredGrid();
}

void expectSamePosition(int p, int q) {
    EXPECT_EQ(Px[p], Px[q]);
    EXPECT_EQ(Py[p], Py[q]);
}

// --- depth-averaged layer ------------------------------------------------------

TEST_F(AddedBlocks, DepthAveragedLayerOverCaseM1) {
    m1();
    Fint(68) = 1;
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoCellsGenerated, 450);
    ASSERT_EQ(NoBlocks, 2);
    const BlockRecord& layer = BlockTable[2];
    EXPECT_EQ(layer.kind, 1);
    EXPECT_EQ(layer.nested, 0);
    EXPECT_EQ(layer.derived, 0);
    EXPECT_EQ(layer.cellstart, 451);
    EXPECT_EQ(layer.cellend, 500);
    EXPECT_EQ(layer.surfstart, NoSurfacesGenerated + 1);
    EXPECT_EQ(layer.surfend, NoSurfaces);
    EXPECT_EQ(layer.pointstart, BlockTable[1].pointend);
    EXPECT_EQ(layer.pointend, NoPoints);
    expectClearedRanges(layer);
    EXPECT_EQ(CellFirst, 451);
    EXPECT_EQ(CellLast, 500);
    const std::vector<std::string> lines = logLinesSince(logStart);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End Unstructure 500 cells");

    int next = 451;
    for (int j = 2; j <= 6; ++j)
        for (int i = 2; i <= 11; ++i) {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            const int m = MGcell[i][j][1];
            ASSERT_EQ(m, next++);
            EXPECT_EQ(Ckind[m], 1);
            const std::vector<int> column = cellsOf(i, j);
            ASSERT_EQ(column.size(), 9u);
            for (int n = 1; n <= 4; ++n) {
                const int bed = cornerPoint(n)[column.front()];
                expectSamePosition(cornerPoint(n)[m], bed);
                expectSamePosition(cornerPoint(n + 4)[m], bed);
                EXPECT_EQ(cornerLevel(m, n), Pz[bed]);
                EXPECT_EQ(cornerLevel(m, n + 4), cornerLevel(column.back(), n + 4));
            }
            EXPECT_EQ(Ccellw[m], i > 2 ? m - 1 : 0);
            EXPECT_EQ(Ccelle[m], i < 11 ? m + 1 : 0);
            EXPECT_EQ(Ccells[m], j > 2 ? m - 10 : 0);
            EXPECT_EQ(Ccelln[m], j < 6 ? m + 10 : 0);
            EXPECT_EQ(Ccellb[m], 0);
            EXPECT_EQ(Ccellt[m], 0);
            if (i > 2) {
                EXPECT_EQ(Csurfw[m], Csurfe[m - 1]);
            }
            if (j > 2) {
                EXPECT_EQ(Csurfs[m], Csurfn[m - 10]);
            }
        }
    expectSoundLayeredGrid();
    CellFirst = 1;
    expectSoundLayeredGrid();

    metric();
    double layerVolume = 0, volume3D = 0;
    for (int c = 1; c <= 450; ++c) volume3D += Cvol[c];
    for (int c = 451; c <= 500; ++c) layerVolume += Cvol[c];
    EXPECT_NEAR(layerVolume, 1000.0, 1e-9);
    EXPECT_NEAR(volume3D, 1000.0, 1e-9);
}

TEST_F(AddedBlocks, RebuildsKeepOneLayer) {
    struct Case { const char* name; double bed; int builds, cells; };
    const Case cases[] = {
        {"two builds", 0.0, 2, 50},
        {"all dry", 1.0, 1, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        m1(flat(t.bed));
        Fint(68) = 3;
        for (int n = 0; n < t.builds; ++n) ASSERT_EQ(Unstructure(), 1);
        ASSERT_EQ(NoBlocks, 2);
        EXPECT_EQ(BlockTable[2].kind, 1);
        EXPECT_EQ(BlockTable[2].cellstart, NoCellsGenerated + 1);
        EXPECT_EQ(cellsOfBlock(2), t.cells);
        EXPECT_EQ(NoCells, NoCellsGenerated + t.cells);
    }
    // Without F 68 the next build drops the layer.
    Fint(68) = 0;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoBlocks, 1);
}

TEST_F(AddedBlocks, Block1LayerCoversEveryColumnAndBecomesItsLowestCell) {
    m1(dryColumn55);
    Fint(311) = 1;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(BlockTable[1].cellend, NoCellsGenerated);
    ASSERT_LT(NoCellsGenerated, 450);  // column (5, 5) holds no 3D cells
    ASSERT_EQ(NoBlocks, 2);
    const BlockRecord& layer = BlockTable[2];
    EXPECT_EQ(layer.kind, 1);
    EXPECT_EQ(layer.istart, 2);
    EXPECT_EQ(layer.iend, 11);
    EXPECT_EQ(layer.jstart, 2);
    EXPECT_EQ(layer.jend, 6);
    EXPECT_EQ(cellsOfBlock(2), 50);

    const int gi[5] = {0, -1, 0, 0, -1}, gj[5] = {0, -1, -1, 0, 0};
    int next = NoCellsGenerated + 1;
    for (int j = 2; j <= 6; ++j)
        for (int i = 2; i <= 11; ++i) {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            const int m = MGcell[i][j][1];
            ASSERT_EQ(m, next++);
            EXPECT_EQ(zval[i][j][0], m);
            EXPECT_EQ(cellsOf(i, j), std::vector<int>{m});
            EXPECT_EQ(Ckind[m], 1);
            for (int n = 1; n <= 4; ++n) {
                const int pi = i + gi[n], pj = j + gj[n];
                for (int top : {0, 4}) {
                    const int p = cornerPoint(n + top)[m];
                    EXPECT_EQ(Px[p], Xgrid[pi][pj]);
                    EXPECT_EQ(Py[p], Ygrid[pi][pj]);
                    EXPECT_EQ(Pz[p], zval[pi][pj][top ? nk : 1]);
                }
            }
        }
    // The dry column's cell lies between its bed and the surface.
    EXPECT_NEAR(cornerLevel(MGcell[5][5][1], 5) - cornerLevel(MGcell[5][5][1], 1), 0.005, 1e-12);
    expectSoundLayeredGrid();
}

TEST_F(AddedBlocks, BlockConnectionsJoinTheBorderCellsOfLayersAndLevels) {
    struct Case { const char* name; bool connected, levels; };
    const Case cases[] = {
        {"layer, connected", true, false},
        {"layer, apart", false, false},
        {"level 2, connected", true, true},
        {"level 2, apart", false, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        Fint(152) = t.levels ? 2 : 0;
        Fint(68) = t.levels ? 0 : 1;
        twoBlocks(t.connected);
        ASSERT_EQ(Unstructure(), 1);
        if (t.levels) add2DBlocks();
        ASSERT_EQ(NoBlocks, 3);
        const int connections = NoConnections;
        for (int j = 2; j <= 6; ++j) {
            const int a = MGcell[5][j][1], b = MGcell[7][j][1];
            ASSERT_GT(a, NoCellsGenerated);
            ASSERT_GT(b, NoCellsGenerated);
            EXPECT_EQ(Ccelle[a], t.connected ? b : 0);
            EXPECT_EQ(Ccellw[b], t.connected ? a : 0);
        }
        if (t.connected) {
            EXPECT_EQ(connections, NoConnectionsGenerated + 5);
        }
        expectSoundBlock(3);
    }
}

// A grid that does not fit says which of F 65's numbers ran out and, as the
// log's last line, an F 65 that holds it: with those values the same grid is
// built. The message named no number, and the guide's example fell short.
TEST_F(AddedBlocks, AnOverflowNamesTheNumberOfF65AndAnF65ThatHoldsTheGrid) {
    const struct {
        const char* which;
        int* capacity;
    } cases[] = {{"first number (cells)", &MaxCeller},
                 {"second number (faces)", &MaxFlater},
                 {"third number (grid points)", &MaxPoints}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        resetCaseState();
        m1();
        ASSERT_EQ(generateGrid(), 1);
        const int made = c.capacity == &MaxCeller ? NoCells : c.capacity == &MaxFlater ? NoSurfaces : NoPoints;
        *c.capacity = made / 2;
        m1();
        EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
        const std::string text = log();
        EXPECT_TRUE(contains(text, std::string("The ") + c.which + " of F 65 is too small: " +
                                       std::to_string(made / 2) + "; "))
            << text;
        const std::string prefix = "Error: Unstructured arrays are too small: use F 65 ";
        const std::size_t at = text.rfind(prefix);
        ASSERT_NE(at, std::string::npos) << text;
        // Only the run's own closing line may follow it.
        const std::vector<std::string> tail = linesOf(text.substr(at));
        EXPECT_LE(tail.size(), 2u) << text.substr(at);
        if (tail.size() == 2) {
            EXPECT_EQ(tail[1].rfind("Grid generation failed", 0), 0u) << text.substr(at);
        }
        long cells = 0, faces = 0, points = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at + prefix.size(), "%ld %ld %ld", &cells, &faces, &points), 3);
        resetCaseState();
        MaxCeller = static_cast<int>(cells);
        MaxFlater = static_cast<int>(faces);
        MaxPoints = static_cast<int>(points);
        m1();
        EXPECT_EQ(generateGrid(), 1);
    }
}

TEST_F(AddedBlocks, LayerOneCellShortOfTheCapacitiesStopsTheRun) {
    struct Case { const char* name; int f68, f311; int* capacity; };
    const Case cases[] = {
        {"F 68 cells", 1, 0, &MaxCeller},     {"F 68 faces", 1, 0, &MaxFlater},
        {"F 68 points", 1, 0, &MaxPoints},    {"F 311 cells", 0, 1, &MaxCeller},
        {"F 311 faces", 0, 1, &MaxFlater},    {"F 311 points", 0, 1, &MaxPoints},
    };
    const std::string line = "Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"
                             " \t\t\t\tNoPoints, NoSurfaces, NoCells = ";
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        Fint(68) = t.f68;
        Fint(311) = t.f311;
        m1();
        ASSERT_EQ(generateGrid(), 1);
        const int needed = t.capacity == &MaxCeller ? NoCells : t.capacity == &MaxFlater ? NoSurfaces : NoPoints;
        const int cells = NoCells;

        *t.capacity = needed + 1;
        m1();
        EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
        // The child ran the cases before this one too (the assertions there
        // are no failures of its own): its last lines.
        const std::string text = log();
        const std::size_t last = text.rfind("Error: Unstructured arrays are too small.");
        EXPECT_NE(last, std::string::npos) << text;
        if (last != std::string::npos) {
            EXPECT_EQ(text.compare(last, line.size(), line), 0) << text.substr(last);
            EXPECT_TRUE(contains(text.substr(last), "Grid generation failed, Unstructure returned -"));
        }

        *t.capacity = needed + 2;
        m1();
        EXPECT_EQ(generateGrid(), 1);
        EXPECT_EQ(NoCells, cells);
    }
}

// --- coarse levels ------------------------------------------------------------

TEST_F(AddedBlocks, Level2OverCaseM1) {
    Fint(152) = 2;
    m1();
    ASSERT_EQ(Unstructure(), 1);
    const int faces = NoSurfaces, points = NoPoints;
    add2DBlocks();
    ASSERT_EQ(NoBlocks, 2);
    const BlockRecord& level = BlockTable[2];
    EXPECT_EQ(level.kind, 0);
    EXPECT_EQ(level.derived, 2);
    EXPECT_EQ(level.nested, 0);
    EXPECT_EQ(level.cellstart, 451);
    EXPECT_EQ(level.cellend, 500);
    EXPECT_EQ(level.surfstart, faces + 1);
    EXPECT_EQ(level.surfend, NoSurfaces);
    EXPECT_EQ(level.pointstart, points);
    EXPECT_EQ(level.pointend, points);
    expectClearedRanges(level);
    EXPECT_EQ(NoPoints, points);
    // Bottom and top per cell, 11 x 5 faces across i and 10 x 6 across j.
    EXPECT_EQ(NoSurfaces, faces + 100 + 55 + 60);
    EXPECT_EQ(CellFirst, 451);
    EXPECT_EQ(CellLast, 500);

    int next = 451;
    for (int j = 2; j <= 6; ++j)
        for (int i = 2; i <= 11; ++i) {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            const int m = MGcell[i][j][1];
            ASSERT_EQ(m, next++);
            EXPECT_EQ(Ckind[m], 0);
            const std::vector<int> column = cellsOf(i, j);
            EXPECT_EQ(F152list[m][0], 0);
            EXPECT_EQ(F152list[m][1], column.front());
            for (int c : column) EXPECT_EQ(F152list[c][0], m);
            for (int n = 1; n <= 4; ++n) {
                EXPECT_EQ(cornerPoint(n)[m], cornerPoint(n)[column.front()]);
                EXPECT_EQ(cornerPoint(n + 4)[m], cornerPoint(n + 4)[column.back()]);
            }
            EXPECT_EQ(Fcell1[Csurfb[m]], 0);
            EXPECT_EQ(Fcell2[Csurfb[m]], m);
            EXPECT_EQ(Fcell1[Csurft[m]], m);
            EXPECT_EQ(Fcell2[Csurft[m]], 0);
            // A shared lateral face names the west (south) cell first.
            EXPECT_EQ(Fcell1[Csurfe[m]], m);
            EXPECT_EQ(Fcell2[Csurfe[m]], i < 11 ? m + 1 : 0);
            EXPECT_EQ(Fcell2[Csurfn[m]], j < 6 ? m + 10 : 0);
            if (i < 11) {
                EXPECT_EQ(Csurfw[m + 1], Csurfe[m]);
            }
            if (j < 6) {
                EXPECT_EQ(Csurfs[m + 10], Csurfn[m]);
            }
        }
    expectSoundLayeredGrid();
}

TEST_F(AddedBlocks, Level3MergesSquaresWhoseFourColumnsAreWet) {
    Fint(152) = 3;
    m1(dryColumn55);
    ASSERT_EQ(Unstructure(), 1);
    add2DBlocks();
    ASSERT_EQ(NoBlocks, 3);
    EXPECT_EQ(MGcell[5][5][1], 0);
    EXPECT_EQ(cellsOfBlock(2), 49);
    EXPECT_EQ(BlockTable[3].derived, 3);
    expectClearedRanges(BlockTable[3]);
    // Squares at i = 2, 4, .., 10 and j = 2, 4; row 6 has no row 7 to merge
    // with, and the square at (4, 4) holds the dry column.
    EXPECT_EQ(cellsOfBlock(3), 9);
    EXPECT_EQ(CellFirst, BlockTable[3].cellstart);
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            const int m = MGcell[i][j][1];
            if (m == 0) continue;
            EXPECT_EQ(F152list[m][4], cellsOf(i, j).back());
            const bool merged = (i - 2) % 2 == 0 && (j - 2) % 2 == 0 && j < 6 && !(i == 4 && j == 4);
            EXPECT_EQ(MGcell[i][j][2] != 0, merged) << i << " " << j;
        }
    for (int j = 2; j <= 6; ++j) EXPECT_EQ(F152list[MGcell[2][j][1]][0] == 0, j == 6);
    for (int c : {MGcell[4][4][1], MGcell[4][5][1], MGcell[5][4][1]}) EXPECT_EQ(F152list[c][0], 0);

    for (int i = 2; i <= 10; i += 2)
        for (int j = 2; j <= 4; j += 2) {
            const int m = MGcell[i][j][2];
            if (m == 0) continue;
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            const int children[4] = {MGcell[i][j][1], MGcell[i][j + 1][1], MGcell[i + 1][j + 1][1],
                                     MGcell[i + 1][j][1]};
            for (int n = 0; n < 4; ++n) {
                EXPECT_EQ(F152list[m][n + 1], children[n]);
                EXPECT_EQ(F152list[children[n]][0], m);
            }
            // Each corner from the child in that corner.
            const int corner[5] = {0, children[0], children[3], children[2], children[1]};
            for (int n = 1; n <= 4; ++n) {
                EXPECT_EQ(cornerPoint(n)[m], cornerPoint(n)[corner[n]]);
                EXPECT_EQ(cornerPoint(n + 4)[m], cornerPoint(n + 4)[corner[n]]);
            }
            EXPECT_EQ(Ccellw[m], i > 2 ? MGcell[i - 2][j][2] : 0);
            EXPECT_EQ(Ccelln[m], j == 2 ? MGcell[i][j + 2][2] : 0);
        }
    expectSoundBlock(2);
    expectSoundBlock(3);
}

TEST_F(AddedBlocks, LevelsThatCannotMergeAreEmptyBlocks) {
    struct Case {
        const char* name;
        int gridNi, gridNj, iend, jend, levels;
        std::vector<int> cells;  // per level 2, 3, ...
    };
    const Case cases[] = {
        // The last column of each row has no partner inside the block.
        {"9 x 4 columns, F 152 4", 13, 8, 10, 5, 4, {36, 8, 2}},
        // Level 5's children would lie outside the table.
        {"2 x 2 columns, F 152 5", 4, 4, 3, 3, 5, {4, 1, 0, 0}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        Fint(152) = t.levels;
        allocateGridArrays(t.gridNi, t.gridNj, 11);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, t.iend, 2, t.jend), 0.0, 10.0, 2.0, 1.0, flat(0.0));
        ASSERT_EQ(Unstructure(), 1);
        add2DBlocks();
        ASSERT_EQ(NoBlocks, t.levels);
        for (int L = 2; L <= t.levels; ++L) {
            EXPECT_EQ(BlockTable[L].derived, L);
            EXPECT_EQ(cellsOfBlock(L), t.cells[L - 2]) << "level " << L;
            if (cellsOfBlock(L) > 0) expectSoundBlock(L);
        }
    }
}

TEST_F(AddedBlocks, RebuiltGridGetsANewHierarchy) {
    Fint(152) = 3;
    m1();
    ASSERT_EQ(Unstructure(), 1);
    add2DBlocks();
    ASSERT_EQ(NoBlocks, 3);
    EXPECT_EQ(cellsOfBlock(3), 10);

    // Column (5, 5) falls dry; the grid is made again, then the levels.
    fillBlockPoints(BlockTable[1], 0.0, 10.0, 2.0, 1.0, dryColumn55);
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoBlocksGenerated, 1);
    add2DBlocks();
    ASSERT_EQ(NoBlocks, 3);
    EXPECT_EQ(BlockTable[2].cellstart, NoCellsGenerated + 1);
    EXPECT_EQ(cellsOfBlock(2), 49);
    EXPECT_EQ(cellsOfBlock(3), 9);
    EXPECT_EQ(NoCells, NoCellsGenerated + 58);
    EXPECT_EQ(MGcell[5][5][1], 0);
    EXPECT_EQ(MGcell[4][4][2], 0);
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j)
            for (int c : cellsOf(i, j)) ASSERT_EQ(F152list[c][0], MGcell[i][j][1]);
    expectSoundBlock(2);
    expectSoundBlock(3);
}

TEST_F(AddedBlocks, GridWithoutCellsGetsEmptyLevels) {
    Fint(152) = 3;
    m1(flat(1.0));
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(NoCells, 0);
    const int faces = NoSurfaces, points = NoPoints;
    add2DBlocks();
    EXPECT_EQ(NoCells, 0);
    EXPECT_EQ(NoSurfaces, faces);
    EXPECT_EQ(NoPoints, points);
    ASSERT_EQ(NoBlocks, 3);
    EXPECT_EQ(cellsOfBlock(2), 0);
    EXPECT_EQ(cellsOfBlock(3), 0);
}

TEST_F(AddedBlocks, LevelsOneShortOfTheCapacitiesStopTheRun) {
    const std::string cellsLine = "Error: Unstructured arrays are too small. Increase cell numbers in the F 65 data set.\n"
                                  " \t\t\t\tNoPoints, NoSurfaces, NoCells = ";
    const std::string level2Faces = "Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.\n"
                                    " \t\t\t\t\tNoPoints, NoSurfaces, NoCells = ";
    const std::string coarseFaces = "Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.\n"
                                    " \t\t\t\t\t\tNoPoints, NoSurfaces, NoCells = ";
    Fint(152) = 3;
    m1();
    ASSERT_EQ(Unstructure(), 1);
    add2DBlocks();
    const int cells2 = BlockTable[2].cellend, cells3 = BlockTable[3].cellend;
    const int faces2 = BlockTable[2].surfend, faces3 = BlockTable[3].surfend;

    struct Case { const char* name; int* capacity; int value; const std::string* line; };
    const Case cases[] = {
        {"level 2 cells", &MaxCeller, cells2 + 1, &cellsLine},
        {"level 3 cells", &MaxCeller, cells2 + 2, &cellsLine},
        {"level 3 cells", &MaxCeller, cells3 + 1, &cellsLine},
        {"level 2 faces", &MaxFlater, faces2 + 1, &level2Faces},
        {"level 3 faces", &MaxFlater, faces2 + 2, &coarseFaces},
        {"level 3 faces", &MaxFlater, faces3 + 1, &coarseFaces},
        {"all fit", &MaxCeller, cells3 + 2, nullptr},
        {"all fit", &MaxFlater, faces3 + 2, nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::string(t.name) + " " + std::to_string(t.value));
        resetCaseState();
        Fint(152) = 3;
        *t.capacity = t.value;
        m1();
        ASSERT_EQ(Unstructure(), 1);
        if (t.line) {
            EXPECT_EXIT(add2DBlocks(), ExitedWithCode(exitStatus(-4)), "");
            // The child ran the cases before this one too: its last line.
            const std::string text = log();
            const std::size_t last = text.rfind("Error: Unstructured arrays are too small.");
            EXPECT_NE(last, std::string::npos) << text;
            if (last != std::string::npos) {
                EXPECT_EQ(text.compare(last, t.line->size(), *t.line), 0) << text.substr(last);
            }
        } else {
            add2DBlocks();
            EXPECT_EQ(NoCells, cells3);
            EXPECT_EQ(NoSurfaces, faces3);
        }
    }
}

// --- refined nested block -------------------------------------------------------

// Block 1 of M1 on G 1 17 20 11 with its grid points far from the origin;
// bed rising linearly in x and y.
constexpr double X0 = 5e5, Y0 = 2e5;

void refinedParent(int gridNi, int gridNj) {
    allocateGridArrays(gridNi, gridNj, 11);
    NoBlocks = 1;
    setDepthBlock(1, 2, 11, 2, 6);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            Xgrid[i][j] = X0 + 10.0 * (i - 1);
            Ygrid[i][j] = Y0 + 2.0 * (j - 1);
            zval[i][j][1] = 0.01 * (i - 1) + 0.02 * (j - 1);
        }
}

bool samePoint(int i, int j, int pi, int pj) {
    return Xgrid[i][j] == Xgrid[pi][pj] && Ygrid[i][j] == Ygrid[pi][pj] && zval[i][j][1] == zval[pi][pj][1];
}

TEST_F(AddedBlocks, RefinedBlockReplacesTheWindowCellToCell) {
    struct Case { int i1, i2, j1, j2; };
    const Case cases[] = {{4, 4, 3, 3}, {4, 6, 3, 4}, {3, 5, 2, 4}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 130 " + std::to_string(t.i1) + " " + std::to_string(t.i2) + " " + std::to_string(t.j1) + " " +
                     std::to_string(t.j2));
        resetCaseState();
        refinedParent(17, 24);
        Fint(130, 1) = t.i1;
        Fint(130, 2) = t.i2;
        Fint(130, 3) = t.j1;
        Fint(130, 4) = t.j2;
        NoBlockConnections = 3;
        addRefinedBlock();

        ASSERT_EQ(NoBlocks, 2);
        const BlockRecord& b = BlockTable[2];
        const int J = 8, is = 2, ie = 3 * (t.i2 - t.i1) + 10, je = J + 3 * (t.j2 - t.j1) + 8;
        EXPECT_EQ(b.nested, 2);
        EXPECT_EQ(b.kind, 0);
        EXPECT_EQ(b.istart, is);
        EXPECT_EQ(b.iend, ie);
        EXPECT_EQ(b.jstart, J);
        EXPECT_EQ(b.jend, je);
        EXPECT_EQ(b.interpolate, 1);
        EXPECT_EQ(b.levels, nk);
        EXPECT_EQ(b.flagA, 1);
        EXPECT_EQ(b.flagB, 0);
        EXPECT_EQ(b.flagC, 1);
        EXPECT_EQ(b.height, 0.0);
        EXPECT_EQ(b.waterlevel, 0.0);

        // The parent cells of the window are blocked, nothing else of block 1.
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const bool window = i >= t.i1 - 1 && i <= t.i2 + 1 && j >= t.j1 - 1 && j <= t.j2 + 1;
                EXPECT_EQ(g13ij[i][j], window ? 1 : 0) << i << " " << j;
            }

        // Open cells: the interior but the four inside the corners, and the
        // kept ring cells; each kept ring cell spans one parent cell edge.
        int open = 0, kept = 0;
        for (int i = is; i <= ie; ++i)
            for (int j = J; j <= je; ++j) {
                if (g13ij[i][j] != 0) continue;
                ++open;
                const bool ring = i == is || i == ie || j == J || j == je;
                if (!ring) continue;
                ++kept;
                if (j == J) {
                    EXPECT_TRUE(samePoint(i - 1, J - 1, t.i1 - 1 + (i - is - 4) / 3, t.j1 - 2)) << i;
                }
                if (j == J) {
                    EXPECT_TRUE(samePoint(i, J - 1, t.i1 + (i - is - 4) / 3, t.j1 - 2)) << i;
                }
                if (j == je) {
                    EXPECT_TRUE(samePoint(i, je, t.i1 + (i - is - 4) / 3, t.j2 + 1)) << i;
                }
                if (i == is) {
                    EXPECT_TRUE(samePoint(is - 1, j, t.i1 - 2, t.j1 + (j - J - 4) / 3)) << j;
                }
                if (i == ie) {
                    EXPECT_TRUE(samePoint(ie, j - 1, t.i2 + 1, t.j1 - 1 + (j - J - 4) / 3)) << j;
                }
            }
        const int wi = t.i2 - t.i1 + 1, wj = t.j2 - t.j1 + 1;
        EXPECT_EQ(kept, 2 * wi + 2 * wj);
        EXPECT_EQ(open, (ie - is - 1) * (je - J - 1) - 4 + kept);
        for (int i : {is + 1, ie - 1})
            for (int j : {J + 1, je - 1}) EXPECT_EQ(g13ij[i][j], 1);

        // Twelve connections after those there were, each joining two grid
        // points at one place: the corners of the window.
        ASSERT_EQ(NoBlockConnections, 15);
        int parentCorners = 0;
        for (int n = 3; n < 15; ++n) {
            const BlockConnectionRecord& c = BlockConnections[n];
            EXPECT_TRUE(samePoint(c.ia, c.ja, c.ib, c.jb)) << n;
            for (int pi : {t.i1 - 2, t.i2 + 1})
                for (int pj : {t.j1 - 2, t.j2 + 1}) parentCorners += c.ib == pi && c.jb == pj;
        }
        EXPECT_EQ(parentCorners, 8);

        // Points away from the frame lie on the lattice of thirds.
        for (int i = 4; i <= ie - 3; ++i)
            for (int j = J + 2; j <= je - 3; ++j) {
                const double di = t.i1 - 2 + (i - 1) / 3.0, dj = t.j1 - 2 + (j - J + 1) / 3.0;
                EXPECT_NEAR(Xgrid[i][j], X0 + 10.0 * (di - 1), 1e-8) << i << " " << j;
                EXPECT_NEAR(Ygrid[i][j], Y0 + 2.0 * (dj - 1), 1e-8) << i << " " << j;
                EXPECT_NEAR(zval[i][j][1], 0.01 * (di - 1) + 0.02 * (dj - 1), 1e-12) << i << " " << j;
            }
    }
}

TEST_F(AddedBlocks, RefinedBlockThatDoesNotFitStopsBeforeWriting) {
    struct Case { const char* name; int gridNi, gridNj, blocks, connections; const char* line; };
    const Case cases[] = {
        {"i beyond G 1", 15, 24, 1, 0, "Error in allocation of blocks: increase 1st integer on G 1 data set\n\n"},
        {"j beyond G 1", 17, 19, 1, 0, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n"},
        {"table full", 17, 24, 99, 0, "Error: the block table is full (99 blocks)\n"},
        {"connections", 17, 24, 1, 189,
         "Error: the refined block of F 130 needs 12 block connections; 189 of 200 are in use\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        refinedParent(t.gridNi, t.gridNj);
        for (int n = 2; n <= t.blocks; ++n) BlockTable[n] = BlockTable[1];
        NoBlocks = t.blocks;
        NoBlockConnections = t.connections;
        Fint(130, 1) = 4;
        Fint(130, 2) = 6;
        Fint(130, 3) = 3;
        Fint(130, 4) = 4;
        EXPECT_EXIT(addRefinedBlock(), ExitedWithCode(exitStatus(-44)), "");
        EXPECT_TRUE(contains(log(), oneLineEnd(t.line))) << log();
    }
}


TEST_F(AddedBlocks, RefinedBlockIsGeneratedInPlaceOfItsWindow) {
    allocateGridArrays(17, 20, 11);
    NoBlocks = 1;
    fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10.0, 2.0, 1.0, flat(0.0));
    Fint(130, 1) = 4;
    Fint(130, 2) = 6;
    Fint(130, 3) = 3;
    Fint(130, 4) = 4;
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(NoBlocks, 2);
    EXPECT_EQ(RefinedBlock, 2);
    ASSERT_EQ(NoBlockConnections, 12);
    // The window was wet: its columns lose their cells all the same.
    for (int i = 3; i <= 7; ++i)
        for (int j = 2; j <= 5; ++j) EXPECT_TRUE(cellsOf(i, j).empty()) << i << " " << j;
    EXPECT_FALSE(cellsOf(9, 4).empty());

    // With water over the refined block, the next build generates its cells
    // and appends no second block.
    const BlockRecord& b = BlockTable[2];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int k = 2; k <= nk + 1; ++k) zval[i][j][k] = 1.0;
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(NoBlocks, 2);
    EXPECT_EQ(NoBlockConnections, 12);
    EXPECT_GT(b.cellend, b.cellstart);
    // Blocked columns get none; the interior columns all get cells (the kept
    // ring cells, with one wet neighbour, fall to the default column rules).
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) {
            const bool ring = i == b.istart || i == b.iend || j == b.jstart || j == b.jend;
            if (g13ij[i][j] == 1) {
                EXPECT_TRUE(cellsOf(i, j).empty()) << i << " " << j;
            } else if (!ring) {
                EXPECT_EQ(cellsOf(i, j).size(), 9u) << i << " " << j;
            }
        }
    // At each corner the cells beside the corner's blocked cell meet across it.
    const int is = b.istart, ie = b.iend, js = b.jstart, je = b.jend;
    struct Corner { int ia, ja, sideA, ib, jb, sideB; };
    const Corner corners[4] = {
        {is + 2, js + 1, SideWest, is + 1, js + 2, SideSouth},
        {ie - 2, js + 1, SideEast, ie - 1, js + 2, SideSouth},
        {is + 2, je - 1, SideWest, is + 1, je - 2, SideNorth},
        {ie - 2, je - 1, SideEast, ie - 1, je - 2, SideNorth},
    };
    for (const Corner& c : corners) {
        const std::vector<int> a = cellsOf(c.ia, c.ja), d = cellsOf(c.ib, c.jb);
        ASSERT_EQ(a.size(), d.size());
        for (std::size_t m = 0; m < a.size(); ++m) {
            EXPECT_EQ(neighbourOf(c.sideA)[a[m]], d[m]) << c.ia << " " << c.ja;
            EXPECT_EQ(neighbourOf(c.sideB)[d[m]], a[m]) << c.ib << " " << c.jb;
        }
    }
    expectSoundBlock(1);
}

// --- end to end -------------------------------------------------------------------

// The stair-step fixed levels the refined block is built on: 0, 0.1, .. 1 m,
// with room for the interface entries of its joined layers.
const std::string FixedLevels =
    "F 64 0\nG 3 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0\nF 65 5000 20000 20000 2000 2000\n";

// Case M1 through the headless driver, with the data sets added.
class AddedBlocksRun : public CaseFolderTest {
protected:
    int run(const std::string& letters, const std::string& grid, const std::string& extra) {
        writeFile("koosurf", minimalChannelKoosurf());
        writeFile("control", "T   Minimal straight channel\nF 2 " + letters + "\n" + grid +
                                 "W 1 50 1.0 1.0\nF 65 5000 20000 20000 10 10\n" + extra);
        return runKobruRun();
    }
};

TEST_F(AddedBlocksRun, DepthAveragedLayerOfCaseM1) {
    EXPECT_EQ(run("YX", "G 1 13 8 11 1\n", "F 68 1\n"), 0);
    EXPECT_TRUE(contains(log(), "End Unstructure 500 cells\n")) << log();
}

TEST_F(AddedBlocksRun, RefinedBlockIsAppendedOncePerRun) {
    // The grid file's header: type, cells, faces, blocks, block connections, ...
    for (const char* letters : {"YHX", "YYHX"}) {
        SCOPED_TRACE(letters);
        EXPECT_EQ(run(letters, "G 1 17 20 11 1\n", "F 130 4 6 3 4\n" + FixedLevels), 0) << log();
        int type = 0, cells = 0, faces = 0, blocks = 0, connections = 0;
        EXPECT_EQ(std::sscanf(readFile("unstruc").c_str(), "%d %d %d %d %d", &type, &cells, &faces, &blocks,
                              &connections),
                  5);
        EXPECT_EQ(blocks, 2);
        EXPECT_EQ(connections, 12);
    }
    // A window that does not fit G 1 stops the run before the grid is made.
    EXPECT_EQ(run("YX", "G 1 13 8 11 1\n", "F 130 4 6 3 4\n" + FixedLevels), exitStatus(-44));
    EXPECT_TRUE(contains(log(), "Error in allocation of blocks: increase 1st integer on G 1 data set\n")) << log();
    EXPECT_FALSE(contains(log(), "End Unstructure"));
}

TEST_F(AddedBlocksRun, RefinedBlockNeedsHorizontalFixedLevels) {
    // Layers that follow the bed (the default F 64 11, or F 64 1) cannot
    // meet the refined block cell to cell: the case stops at reading.
    for (const char* vertical : {"", "F 64 1\n"}) {
        SCOPED_TRACE(vertical);
        EXPECT_EQ(run("YX", "G 1 17 20 11 1\n", std::string("F 130 4 6 3 4\n") + vertical), InputErrorExit);
        EXPECT_TRUE(contains(log(), "Error in control file: the refined block of F 130 needs F 64 0 or F 64 30"))
            << log();
        EXPECT_FALSE(contains(log(), "End Unstructure"));
    }
}

// The fixed levels put the surface back at the top G 3 level at every
// rebuild, so a surface that should move never does: a moving surface is
// refused at reading, a rigid lid runs.
TEST_F(AddedBlocksRun, RefinedBlockRefusesAMovingSurface) {
    struct Case {
        const char* name;
        const char* surface;
        bool refused;
    };
    const Case cases[] = {
        {"pressure rule with its schedule", "G 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 8 4\nK 2 0 1\n", true},
        {"level change", "F 36 50\nK 2 0 0\n", true},
        {"level equation", "F 36 9\nG 26 1 1\n", true},
        {"top cells", "F 36 1\n", true},
        {"schedule with the surface off", "G 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 8 4\nK 2 0 0\n", false},
        {"level equation with the surface off", "F 36 9\nK 2 0 0\n", false},
        {"rigid lid", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = run("YX", "G 1 17 20 11 1\n", std::string("F 130 4 6 3 4\n") + FixedLevels + c.surface);
        if (c.refused) {
            EXPECT_EQ(status, InputErrorExit);
            EXPECT_TRUE(contains(log(), "Error in control file: the refined block of F 130 cannot be used with a "
                                        "moving water surface (F 36 "))
                << log();
            EXPECT_FALSE(contains(log(), "Generating grid"));
        } else {
            EXPECT_EQ(status, 0) << log();
            EXPECT_TRUE(contains(log(), "End Unstructure")) << log();
        }
    }
}

// Block 1 of M1 spans grid lines 1 to 11; the automatic groups of F 314 lie
// on line 1 (inflow) and line 11 (outflow). A window replaces the parent
// cells i1 - 1 .. i2 + 1, between lines i1 - 2 and i2 + 1: it must leave two
// parent columns between them and a group's line.
TEST_F(AddedBlocksRun, RefinedBlockWindowsKeepAwayFromTheDischargeLines) {
    struct Case {
        int i1, i2, j1, j2;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {3, 3, 3, 4, "lies on or next to the inflow line of discharge group 1: the block replaces the cells i 2 to 4, "
                     "j 2 to 5"},
        {4, 5, 3, 4, "lies on or next to the inflow line of discharge group 1"},
        {2, 2, 3, 4, "lies on or next to the inflow line of discharge group 1"},
        {5, 5, 3, 4, nullptr},
        {5, 8, 4, 4, nullptr},
        {9, 9, 3, 4, "lies on or next to the outflow line of discharge group 2: the block replaces the cells i 8 "
                     "to 10"},
        {10, 10, 4, 4, "lies on or next to the outflow line of discharge group 2"},
    };
    const std::string groups = "F 314 1 1\nF 237 1 5.0\nF 237 2 5.0\n";
    for (const Case& c : cases) {
        char window[64];
        std::snprintf(window, sizeof window, "F 130 %d %d %d %d\n", c.i1, c.i2, c.j1, c.j2);
        SCOPED_TRACE(window);
        const int status = run("YX", "G 1 23 20 11 1\n", window + FixedLevels + groups);
        if (c.refusal) {
            EXPECT_EQ(status, exitStatus(-44));
            char named[64];
            std::snprintf(named, sizeof named, "Error: the F 130 window %d %d %d %d ", c.i1, c.i2, c.j1, c.j2);
            EXPECT_TRUE(contains(log(), std::string(named) + c.refusal)) << log();
            EXPECT_FALSE(contains(log(), "End Unstructure"));
        } else {
            EXPECT_EQ(status, 0) << log();
            EXPECT_TRUE(contains(log(), "End Unstructure")) << log();
        }
    }
}

// Too small a connecting-face list (F 65 5th integer) for the joins of the
// refined block: the grid build stops at the first face that does not fit,
// and nothing is written from the half-joined grid.
TEST_F(AddedBlocksRun, ConnectingFaceListTooSmallStopsTheGridBuild) {
    const std::string small =
        "F 64 0\nG 3 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0\nF 65 5000 20000 20000 2000 40\n";
    EXPECT_EQ(run("YHX", "G 1 17 20 11 1\n", "F 130 4 6 3 4\n" + small), exitStatus(-4));
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Error, increase 5th integer on F 65 data set, now at: 40\n"), 1) << text;
    EXPECT_EQ(occurrences(text, "Error, increase 5th integer"), 1) << text;
    EXPECT_TRUE(endsWith(text, "Grid generation failed, Unstructure returned -47\n")) << text;
    EXPECT_FALSE(fileExists("unstruc"));
    EXPECT_FALSE(fileExists("koosurf.t"));
}

// --- the refined block's ring, face by face ---------------------------------------

using RefinedRingFaces = CaseFolderTest;

double faceCentre(int f, const double* coord) {
    return 0.25 * (coord[Fpoint1[f]] + coord[Fpoint2[f]] + coord[Fpoint3[f]] + coord[Fpoint4[f]]);
}

// Component of face f's area vector along the line from the centre of cell c
// to the face's centre: positive when the vector points away from c.
double outwardOf(int f, int c) {
    return Fax[f] * (faceCentre(f, Px) - Cxcenter[c]) + Fay[f] * (faceCentre(f, Py) - Cycenter[c]) +
           Faz[f] * (faceCentre(f, Pz) - Czcenter[c]);
}

// A face of cell o (in one of its slots) that joins o and c.
int faceJoining(int o, int c) {
    for (int side = SideSouth; side <= SideTop; ++side) {
        const int g = faceOf(side)[o];
        if (g > 0 && ((Fcell1[g] == o && Fcell2[g] == c) || (Fcell1[g] == c && Fcell2[g] == o))) return g;
    }
    return 0;
}

// The refined block on fixed levels in a short box flume, part width: every
// face a cell of the block holds names it on the side its slot says (east,
// north and top as Fcell1, the others as Fcell2) with that side code, its
// area vector runs from Fcell1 to Fcell2, and the cell on its other side
// holds a face of the same place that joins the two back. So the flux through
// the coarse ring's slanted faces counts out of one cell and into the other.
// Each kept ring cell faces one parent cell outside and three refined cells
// inside, and the block takes no part in the nested coupling.
TEST_F(RefinedRingFaces, EveryFaceOfTheBlockHasOneCellOnEachSide) {
    FlumeShape s = refinedBlockBoxFlume();
    std::string control = flumeControl(s, 0.5,
                                       "F 64 0\nG 3 0 0.1 0.2 0.3 0.4 0.5 0.6\nF 65 5000 20000 20000 2000 2000\n"
                                       "F 130 7 8 4 5\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 Y");
    control.replace(control.find("G 1 19 9"), 8, "G 1 19 30");
    runCaseInFolder(control, flumeKoosurf(s, [](double) { return 0.5; }));
    ASSERT_EQ(RefinedBlock, 2) << log();
    metric();
    EXPECT_EQ(NoInterfaceFaces, 0);
    // The grid checks find nothing to report on the joints.
    checkGrid();
    checkFaceTables();
    EXPECT_FALSE(contains(log(), "Grid error")) << log();
    EXPECT_FALSE(contains(log(), "in grid for cell")) << log();

    const BlockRecord& b = BlockTable[2];
    ASSERT_GT(b.cellend, b.cellstart);
    int joinedPairs = 0;
    for (int c = b.cellstart; c <= b.cellend; ++c)
        for (int side = SideSouth; side <= SideTop; ++side) {
            const int f = faceOf(side)[c];
            ASSERT_GT(f, 0) << "cell " << c << " side " << side;
            const bool first = holdsFirstSlot(side);
            ASSERT_EQ(first ? Fcell1[f] : Fcell2[f], c) << "cell " << c << " side " << side;
            EXPECT_EQ(first ? Ftype1[f] : Ftype2[f], side) << "cell " << c << " face " << f;
            EXPECT_GT(first ? outwardOf(f, c) : -outwardOf(f, c), 0.0) << "cell " << c << " face " << f;
            const int other = first ? Fcell2[f] : Fcell1[f];
            if (other <= 0) continue;
            const int g = faceJoining(other, c);
            ASSERT_GT(g, 0) << "cell " << c << " face " << f << " other " << other;
            // The other cell's face lies in the same place.
            EXPECT_NEAR(Fareas[g], Fareas[f], 1e-9 * (1 + Fareas[f]));
            EXPECT_NEAR(std::fabs(Fax[g] * Fax[f] + Fay[g] * Fay[f] + Faz[g] * Faz[f]), Fareas[f] * Fareas[g],
                        1e-9 * (1 + Fareas[f] * Fareas[g]));
            joinedPairs += g != f;
        }
    EXPECT_GT(joinedPairs, 0);

    // The kept ring cells of the south side: one parent cell outside, three
    // refined cells inside (through the two slanted side faces and the inner one).
    int keptColumns = 0;
    for (int i = b.istart + 4; i < b.iend - 3; i += 3) {
        keptColumns += !cellsOf(i, b.jstart).empty();
        for (int c : cellsOf(i, b.jstart)) {
            const int outside = Ccells[c];
            ASSERT_TRUE(outside >= BlockTable[1].cellstart && outside <= BlockTable[1].cellend) << c;
            const int inner[3] = {Ccellw[c], Ccelln[c], Ccelle[c]};
            for (int n : inner) EXPECT_TRUE(n >= b.cellstart && n <= b.cellend) << c;
            EXPECT_NE(inner[0], inner[1]);
            EXPECT_NE(inner[1], inner[2]);
            EXPECT_NE(inner[0], inner[2]);
            EXPECT_EQ(Ccells[inner[0]], c);
            EXPECT_EQ(Ccells[inner[1]], c);
            EXPECT_EQ(Ccells[inner[2]], c);
        }
    }
    EXPECT_EQ(keptColumns, 2);
}

}  // namespace

// The box-grid builder of the tests: topology invariants and geometry that
// every later solver test relies on.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/grid/cell_sides.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using BoxGrid = CaseFolderTest;

namespace {
// Mutual links, face ownership and face slots for every cell.
void expectConsistentTopology() {
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccelle[c]) {
            EXPECT_EQ(Ccellw[Ccelle[c]], c);
        }
        if (Ccelln[c]) {
            EXPECT_EQ(Ccells[Ccelln[c]], c);
        }
        if (Ccellt[c]) {
            EXPECT_EQ(Ccellb[Ccellt[c]], c);
        }
        EXPECT_EQ(Fcell1[Csurfe[c]], c);
        EXPECT_EQ(Fcell1[Csurfn[c]], c);
        EXPECT_EQ(Fcell1[Csurft[c]], c);
        EXPECT_EQ(Fcell2[Csurfw[c]], c);
        EXPECT_EQ(Fcell2[Csurfs[c]], c);
        EXPECT_EQ(Fcell2[Csurfb[c]], c);
        const int e = Csurfe[c];
        EXPECT_EQ(Fpoint1[e], Cpoint2[c]);
        EXPECT_EQ(Fpoint2[e], Cpoint3[c]);
        EXPECT_EQ(Fpoint3[e], Cpoint7[c]);
        EXPECT_EQ(Fpoint4[e], Cpoint6[c]);
    }
}
}  // namespace

TEST_F(BoxGrid, CountsTopologyAndGeometryOfOneBlock) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    s.nz = 2;
    s.dx = 2.0;
    s.dy = 1.0;
    s.dz = 0.5;
    buildBoxGrid(s);
    EXPECT_EQ(NoCells, 24);
    EXPECT_EQ(NoPoints, 5 * 4 * 3);
    // x-faces 5*3*2, y-faces 4*4*2, z-faces 4*3*3
    EXPECT_EQ(NoSurfaces, 30 + 32 + 36);
    EXPECT_EQ(NoBedCells, 12);
    expectConsistentTopology();

    double volume = 0;
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(Cvol[c], 2.0 * 1.0 * 0.5, 1e-12);
        EXPECT_NEAR(Careax[c], 1.0 * 0.5, 1e-12);
        EXPECT_NEAR(Careay[c], 2.0 * 0.5, 1e-12);
        volume += Cvol[c];
    }
    EXPECT_NEAR(volume, 8.0 * 3.0 * 1.0, 1e-12);

    // Open water surface, walls at the bed and the sides; normals point from
    // Fcell1 to Fcell2.
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (Fcell1[f] && Fcell2[f]) {
            EXPECT_EQ(Fflagflow[f], 1);
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            const double along = (Cxcenter[c2] - Cxcenter[c1]) * Fvecx[f] + (Cycenter[c2] - Cycenter[c1]) * Fvecy[f] +
                                 (Czcenter[c2] - Czcenter[c1]) * Fvecz[f];
            EXPECT_GT(along, 0.0);
            EXPECT_NEAR(Fdist1[f] + Fdist2[f], std::fabs(along), 1e-12);
        } else if (Ftype1[f] == 6) {
            EXPECT_EQ(Fflagflow[f], 0);
        } else {
            EXPECT_EQ(Fflagflow[f], -1);
        }
    }

    // A column: consecutive cells from the bed, its bed cell and depth.
    const int bottom = boxCell(s, 2, 1, 0);
    EXPECT_EQ(zval[4][3][0], bottom);
    EXPECT_EQ(Ccellt[bottom], bottom + 1);
    const int b = pointbed[4][3];
    EXPECT_EQ(Bcellb[b], bottom);
    EXPECT_NEAR(Bdepth[b], 1.0, 1e-12);
    EXPECT_NEAR(Barea[b], 2.0, 1e-12);
}

TEST_F(BoxGrid, TwoBlocksShareTheirJoiningFaces) {
    BoxGridShape s;
    s.nx1 = 3;
    s.nx2 = 2;
    s.ny = 2;
    s.nz = 3;
    s.slope = 0.01;
    buildBoxGrid(s);
    EXPECT_EQ(NoBlocks, 2);
    expectConsistentTopology();
    EXPECT_EQ(BlockTable[1].iend + 2, BlockTable[2].istart);
    EXPECT_EQ(BlockTable[2].bedstart, BlockTable[1].bedend + 1);
    EXPECT_EQ(BlockTable[2].cellstart, BlockTable[1].cellend + 1);
    // The last cell of block 1 and the first of block 2 are neighbours.
    const int west = boxCell(s, 2, 0, 0), east = boxCell(s, 3, 0, 0);
    EXPECT_EQ(Ccelle[west], east);
    EXPECT_EQ(Csurfe[west], Csurfw[east]);
    // The bed falls along x, the surface stays level: depth grows downstream.
    EXPECT_GT(Bdepth[pointbed[BlockTable[2].iend][2]], Bdepth[pointbed[2][2]]);
    for (int c = 1; c <= NoCells; ++c) EXPECT_GT(Cvol[c], 0.0);
}

namespace {

// What the comparison reads of a grid, per cell in the order of `cells`:
// centre, volume, bed cell, the six neighbours and the areas of the six faces.
struct CellTable {
    std::vector<int> cells;  // the cells, column by column (i outer, j inner), bed upward
    std::vector<double> x, y, z, volume;
    std::vector<int> bedCell;
    std::vector<int> neighbour[7];
    std::vector<double> faceArea[7];
};

// The cells of block 1 by column and level.
CellTable tableOfBlock1() {
    CellTable t;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) t.cells.push_back(c);
    for (int c : t.cells) {
        t.x.push_back(Cxcenter[c]);
        t.y.push_back(Cycenter[c]);
        t.z.push_back(Czcenter[c]);
        t.volume.push_back(Cvol[c]);
        t.bedCell.push_back(Cbedcell[c]);
        for (int side = SideSouth; side <= SideTop; ++side) {
            t.neighbour[side].push_back(neighbourOf(side)[c]);
            t.faceArea[side].push_back(Fareas[faceOf(side)[c]]);
        }
    }
    return t;
}

// The position of cell c in the table, -1 for no cell.
int positionOf(const CellTable& t, int c) {
    for (std::size_t n = 0; n < t.cells.size(); ++n)
        if (t.cells[n] == c) return static_cast<int>(n);
    return -1;
}


}  // namespace

// The box of the solver tests is the grid the generator makes from the same
// koosurf (run letter Y, the default adaptive levels): cell by cell the same
// centres, volumes, bed cells, neighbours and face areas.
TEST_F(BoxGrid, IsTheGeneratorsGridOfTheSameKoosurf) {
    BoxGridShape s;
    s.nx1 = 10;
    s.ny = 5;
    s.nz = 9;
    s.dx = 10.0;
    s.dy = 2.0;
    s.dz = 1.0 / 9;
    buildBoxGrid(s);
    const CellTable box = tableOfBlock1();
    ASSERT_EQ(box.cells.size(), 450u);

    resetCaseState();
    writeFile("control", "T   Minimal straight channel\nF 2 Y\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n");
    writeFile("koosurf", minimalChannelKoosurf());
    initial();
    ASSERT_EQ(NoBlocks, 1);
    const CellTable made = tableOfBlock1();
    ASSERT_EQ(made.cells.size(), box.cells.size());
    EXPECT_EQ(NoCells, 450);

    for (std::size_t n = 0; n < box.cells.size(); ++n) {
        SCOPED_TRACE("column cell " + std::to_string(n) + ": box cell " + std::to_string(box.cells[n]) +
                     ", generated cell " + std::to_string(made.cells[n]));
        ASSERT_NEAR(made.x[n], box.x[n], 1e-9);
        ASSERT_NEAR(made.y[n], box.y[n], 1e-9);
        ASSERT_NEAR(made.z[n], box.z[n], 1e-9);
        ASSERT_NEAR(made.volume[n], box.volume[n], 1e-9 * box.volume[n]);
        ASSERT_EQ(made.bedCell[n], box.bedCell[n]);
        for (int side = SideSouth; side <= SideTop; ++side) {
            // The same neighbour at the same position, or none on both grids.
            ASSERT_EQ(positionOf(made, made.neighbour[side][n]), positionOf(box, box.neighbour[side][n])) << "side " << side;
            ASSERT_NEAR(made.faceArea[side][n], box.faceArea[side][n], 1e-9 * box.faceArea[side][n]) << "side " << side;
        }
    }
}

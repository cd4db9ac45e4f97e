// The grid hierarchy of the multi-level flow solver (F 152 levels): blocks
// appended after the generated grid whose cells are real cells of the
// unstructured grid. Level 2 holds one cell per wet column, spanning the
// column's bottom to top cell; each level L = 3 .. F 152 merges the 2 x 2
// cells of level L - 1 at the lower-left corners of squares of 2^(L-2)
// columns. The cells have faces of their own but reuse the 3D corner points.
// F152list links every cell to the cell of the next coarser level holding it
// ([0]) and to its children ([1..4]); MGcell[i][j][L - 1] holds the level-L
// cell at the lower-left column of its square.
//
// Every cell number is checked against the F 65 capacity before it is given,
// level 2 included, and faces after each cell; an overflow ends the run.
#include "core/grid/added_blocks.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/grid/column_building.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cstddef>

namespace {

constexpr int Opposite[5] = {0, SideNorth, SideWest, SideSouth, SideEast};

enum class Overflow { Cells, Level2Faces, CoarseFaces };

// The three lines keep their own tab runs.
[[noreturn]] void overflow(Overflow what) {
    switch (what) {
    case Overflow::Cells:
        fatalLog(-4,
                 "Error: Unstructured arrays are too small. Increase cell numbers in the F 65 data set.\n"
                 " \t\t\t\tNoPoints, NoSurfaces, NoCells = %d %d %d\n",
                 NoPoints, NoSurfaces, NoCells);
    case Overflow::Level2Faces:
        fatalLog(-4,
                 "Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.\n"
                 " \t\t\t\t\tNoPoints, NoSurfaces, NoCells = %d %d %d\n",
                 NoPoints, NoSurfaces, NoCells);
    default:
        fatalLog(-4,
                 "Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.\n"
                 " \t\t\t\t\t\tNoPoints, NoSurfaces, NoCells = %d %d %d\n",
                 NoPoints, NoSurfaces, NoCells);
    }
}

int extent(const char* name, int dimension) {
    std::size_t e[4] = {0, 0, 0, 0};
    return unstructuredArrayExtents(name, e) > dimension ? static_cast<int>(e[dimension]) : 0;
}

// The next cell number, with its links cleared (numbers are reused from one
// build to the next).
int newCoarseCell() {
    if (NoCells + 1 >= cellCapacity() - 1) overflow(Overflow::Cells);
    const int m = ++NoCells;
    for (int side = SideSouth; side <= SideTop; ++side) faceOf(side)[m] = neighbourOf(side)[m] = 0;
    Ckind[m] = 0;
    F152list[m][0] = 0;
    return m;
}

// The faces of cell m not yet set by a neighbour built before: lateral faces
// shared with the neighbour across them, the bottom and the top its own.
// Corner slots as every face of the grid holds them.
void makeCoarseFaces(int m) {
    constexpr int Order[6] = {SideEast, SideWest, SideSouth, SideNorth, SideBottom, SideTop};
    for (int side : Order) {
        if (faceOf(side)[m] != 0) continue;
        const int nb = side <= SideWest ? neighbourOf(side)[m] : 0;
        const int f = ++NoSurfaces;
        faceOf(side)[m] = f;
        Fcell1[f] = holdsFirstSlot(side) ? m : nb;
        Fcell2[f] = holdsFirstSlot(side) ? nb : m;
        for (int slot = 0; slot < 4; ++slot) facePoint(slot)[f] = cornerPoint(SlotCorners[side][slot])[m];
        if (nb > 0) faceOf(Opposite[side])[nb] = f;
    }
}

BlockRecord& openLevel(int level) {
    BlockRecord& b = BlockTable[NoBlocks + 1];
    b = BlockRecord();
    b.shown = 1;
    b.derived = level;
    b.cellstart = NoCells + 1;
    b.surfstart = NoSurfaces + 1;
    b.pointstart = NoPoints;
    return b;
}

void closeLevel(BlockRecord& b) {
    NoBlocks += 1;
    b.cellend = NoCells;
    b.surfend = NoSurfaces;
    b.pointend = NoPoints;
    CellLast = NoCells;
    CellFirst = b.cellstart;
    // The connecting-face list full leaves the level half joined (its message
    // is in the log): the run ends as for the other capacities.
    if (NoBlockConnections > 0 && joinFreeSides(b.cellstart, b.cellend) < 0)
        fatalLog(-4, "Grid generation failed: the coarse level %d could not be joined across the block connections\n",
                 b.derived);
}

int topOfColumn(int bottom) {
    int c = bottom;
    for (int steps = 0; Ccellt[c] > 0 && steps < NoCells; ++steps) c = Ccellt[c];
    return c;
}

// Level 2: one cell per wet column of every grid block, blocks in turn, j
// outer and i inner.
void buildLevel2(int gridBlocks, int levels, bool fiveLinks) {
    BlockRecord& level = openLevel(2);
    auto forWetColumns = [&](auto f) {
        for (int n = 1; n <= gridBlocks; ++n) {
            const BlockRecord& b = BlockTable[n];
            if (!generatedBlock(b)) continue;
            for (int j = b.jstart; j <= b.jend; ++j)
                for (int i = b.istart; i <= b.iend; ++i)
                    if (zval[i][j][0] > 0) f(i, j, static_cast<int>(zval[i][j][0]));
        }
    };
    forWetColumns([&](int i, int j, int bottom) {
        const int m = newCoarseCell();
        MGcell[i][j][1] = m;
        F152list[m][1] = bottom;
        int top = bottom;
        for (int c = bottom, steps = 0; c > 0 && steps < NoCells; c = Ccellt[c], ++steps) {
            F152list[c][0] = m;
            top = c;
        }
        if (fiveLinks) {
            F152list[m][2] = F152list[m][3] = 0;
            F152list[m][4] = levels > 2 ? top : 0;
        }
    });
    forWetColumns([&](int i, int j, int bottom) {
        const int m = MGcell[i][j][1], top = topOfColumn(bottom);
        for (int n = 1; n <= 4; ++n) {
            cornerPoint(n)[m] = cornerPoint(n)[bottom];
            cornerPoint(n + 4)[m] = cornerPoint(n + 4)[top];
        }
        Ccells[m] = MGcell[i][j - 1][1];
        Ccelln[m] = MGcell[i][j + 1][1];
        Ccelle[m] = MGcell[i + 1][j][1];
        Ccellw[m] = MGcell[i - 1][j][1];
        makeCoarseFaces(m);
        if (NoSurfaces >= faceCapacity() - 1) overflow(Overflow::Level2Faces);
    });
    closeLevel(level);
}

// Level L >= 3: the squares of step s = 2^(L-2) whose four level L - 1
// children exist; a child position outside the table counts as missing.
void buildCoarseLevel(int gridBlocks, int L) {
    BlockRecord& level = openLevel(L);
    const int s = 1 << (L - 2), h = s / 2;
    const int slot = L - 1;
    auto cellAt = [](int i, int j, int k) {
        return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1 ? MGcell[i][j][k] : 0;
    };
    auto forSquares = [&](auto f) {
        for (int n = 1; n <= gridBlocks; ++n) {
            const BlockRecord& b = BlockTable[n];
            if (!generatedBlock(b)) continue;
            for (int i = b.istart; i <= b.iend; i += s)
                for (int j = b.jstart; j <= b.jend; j += s) f(i, j);
        }
    };
    forSquares([&](int i, int j) {
        // Children at (i, j), (i, j + h), (i + h, j + h), (i + h, j).
        const int child[4] = {cellAt(i, j, slot - 1), cellAt(i, j + h, slot - 1), cellAt(i + h, j + h, slot - 1),
                              cellAt(i + h, j, slot - 1)};
        if (!child[0] || !child[1] || !child[2] || !child[3]) return;
        const int m = newCoarseCell();
        MGcell[i][j][slot] = m;
        for (int n = 0; n < 4; ++n) {
            F152list[child[n]][0] = m;
            F152list[m][n + 1] = child[n];
        }
    });
    forSquares([&](int i, int j) {
        const int m = MGcell[i][j][slot];
        if (m == 0) return;
        // Corner n of the merged cell is corner n of the child in that corner.
        const int* child = &F152list[m][1];
        const int from[5] = {0, child[0], child[3], child[2], child[1]};
        for (int n = 1; n <= 4; ++n) {
            cornerPoint(n)[m] = cornerPoint(n)[from[n]];
            cornerPoint(n + 4)[m] = cornerPoint(n + 4)[from[n]];
        }
        Ccellw[m] = cellAt(i - s, j, slot);
        Ccelle[m] = cellAt(i + s, j, slot);
        Ccells[m] = cellAt(i, j - s, slot);
        Ccelln[m] = cellAt(i, j + s, slot);
        makeCoarseFaces(m);
        if (NoSurfaces >= faceCapacity() - 1) overflow(Overflow::CoarseFaces);
    });
    closeLevel(level);
}

}  // namespace

void add2DBlocks() {
    const int levels = Fint(152);
    if (levels <= 0) return;
    const bool fiveLinks = levels != 2;
    if (!F152list || !MGcell || extent("F152list", 1) < (fiveLinks ? 5 : 2))
        fatalLog(-4, "Error: the grid level links are not allocated for F 152 %d\n", levels);
    refreshCapacityLimits();

    NoBlocks = NoBlocksGenerated;
    NoBlockConnections = NoBlockConnectionsGenerated;
    NoSurfaces = NoSurfacesGenerated;
    NoConnections = NoConnectionsGenerated;
    const int gridBlocks = NoBlocks;
    const int levelBlocks = levels > 2 ? levels - 1 : 1;
    if (gridBlocks + levelBlocks > MaxBlocks) fatalLog(-44, "Error: the block table is full (%d blocks)\n", MaxBlocks);

    const int slots = extent("MGcell", 2);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j)
            for (int k = 0; k < slots; ++k) MGcell[i][j][k] = 0;

    buildLevel2(gridBlocks, levels, fiveLinks);
    // A level whose slot the table lacks could merge nothing: it stays empty.
    for (int L = 3; L <= levels; ++L) {
        if (L - 1 < slots)
            buildCoarseLevel(gridBlocks, L);
        else
            closeLevel(openLevel(L));
    }
    MetricComputed = 0;  // the new cells and faces need their geometry
}

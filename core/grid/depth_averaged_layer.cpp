// The depth-averaged cell layer of the 2D flow solvers: one extra block after
// the 3D cells holding one cell per grid column, from the bed to the water
// surface, numbered after the last 3D cell and joined only to the other cells
// of the layer (MGcell level 1 holds them by column). F 68 shapes the cells
// by the 3D columns; F 311 by the structured grid over every column of
// block 1, the 2D cell becoming the column's lowest cell.
//
// A layer that does not fit the F 65 capacities is reported and the caller
// ends the run: no computation goes on with a half-built layer.
#include "core/grid/added_blocks.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

enum class LayerShape { Columns3D, Block1Grid };

// Logs the overflow; the result the generator passes up.
int layerOverflow() {
    logPrintf("Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"
              " \t\t\t\tNoPoints, NoSurfaces, NoCells = %d %d %d\n",
              NoPoints, NoSurfaces, NoCells);
    return std::min(-1, -std::max({NoCells, NoSurfaces, NoPoints}));
}

// The new block record after the table, in place of a layer of an earlier build.
BlockRecord& openLayerBlock() {
    if (NoBlocks >= 1 && BlockTable[NoBlocks].kind == 1) NoBlocks -= 1;
    if (NoBlocks + 1 > MaxBlocks) fatalLog(-44, "Error: the block table is full (%d blocks)\n", MaxBlocks);
    BlockRecord& b = BlockTable[NoBlocks + 1];
    b = BlockRecord();
    b.shown = 1;
    b.kind = 1;
    b.cellstart = NoCells + 1;
    b.surfstart = NoSurfaces + 1;
    b.pointstart = NoPoints;
    return b;
}

int topOfColumn(int bottom) {
    int c = bottom;
    for (int steps = 0; Ccellt[c] > 0 && steps < NoCells; ++steps) c = Ccellt[c];
    return c;
}

// NewCell for the 2D cell over the 3D column whose bottom cell is c: the
// bottom cell's bed corners, the top cell's surface levels above them.
void stageOverColumn(int bottom) {
    const int top = topOfColumn(bottom);
    for (int n = 1; n <= 4; ++n) {
        const int p = cornerPoint(n)[bottom], q = cornerPoint(n + 4)[top];
        NewCell.x[n] = NewCell.x[n + 4] = Px[p];
        NewCell.y[n] = NewCell.y[n + 4] = Py[p];
        NewCell.z[n] = Pz[p];
        NewCell.z[n + 4] = Pz[q];
    }
}

// NewCell for the 2D cell of column (i, j) from the grid points: bed level
// below, level nk above.
void stageOverGridPoints(int i, int j) {
    const int gi[5] = {0, i - 1, i, i, i - 1}, gj[5] = {0, j - 1, j - 1, j, j};
    for (int n = 1; n <= 4; ++n) {
        NewCell.x[n] = NewCell.x[n + 4] = Xgrid[gi[n]][gj[n]];
        NewCell.y[n] = NewCell.y[n + 4] = Ygrid[gi[n]][gj[n]];
        NewCell.z[n] = zval[gi[n]][gj[n]][1];
        NewCell.z[n + 4] = zval[gi[n]][gj[n]][nk];
    }
}

// Lateral neighbours from MGcell level 1; the west neighbour's east face and
// the south neighbour's north face are shared inside the block.
void stageLayerLinks(const BlockRecord& b, int i, int j) {
    for (int side = SideSouth; side <= SideTop; ++side) NewCell.cell[side] = NewCell.face[side] = 0;
    NewCell.cell[SideSouth] = MGcell[i][j - 1][1];
    NewCell.cell[SideEast] = MGcell[i + 1][j][1];
    NewCell.cell[SideNorth] = MGcell[i][j + 1][1];
    NewCell.cell[SideWest] = MGcell[i - 1][j][1];
    if (i > b.istart && NewCell.cell[SideWest] > 0) NewCell.face[SideWest] = Csurfe[NewCell.cell[SideWest]];
    if (j > b.jstart && NewCell.cell[SideSouth] > 0) NewCell.face[SideSouth] = Csurfn[NewCell.cell[SideSouth]];
}

// Calls f(block, i, j) for every column the layer covers, in numbering order
// (blocks in turn, j outer, i inner): the wet columns of every grid block,
// or every column of block 1.
template <class F>
void forLayerColumns(LayerShape shape, int blocks, F f) {
    const int last = shape == LayerShape::Block1Grid ? std::min(blocks, 1) : blocks;
    for (int n = 1; n <= last; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i)
                if (shape == LayerShape::Block1Grid || zval[i][j][0] > 0) f(b, i, j);
    }
}

int buildLayer(LayerShape shape) {
    refreshCapacityLimits();
    BlockRecord& layer = openLayerBlock();
    const int blocks = NoBlocks;
    if (shape == LayerShape::Block1Grid) {
        const BlockRecord& first = BlockTable[1];
        layer.istart = first.istart;
        layer.iend = first.iend;
        layer.jstart = first.jstart;
        layer.jend = first.jend;
    } else {
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) MGcell[i][j][1] = 0;
    }

    // Numbers first, so that every cell knows all its neighbours when built;
    // a number is given only when it fits.
    bool full = false;
    forLayerColumns(shape, blocks, [&](const BlockRecord&, int i, int j) {
        if (full || NoCells + 1 >= cellCapacity() - 1) {
            full = true;
            return;
        }
        const int m = ++NoCells;
        MGcell[i][j][1] = m;
        Ckind[m] = 1;
        if (shape == LayerShape::Block1Grid) zval[i][j][0] = m;
    });
    if (full) return layerOverflow();

    forLayerColumns(shape, blocks, [&](const BlockRecord& b, int i, int j) {
        if (full) return;
        if (shape == LayerShape::Block1Grid)
            stageOverGridPoints(i, j);
        else
            stageOverColumn(static_cast<int>(zval[i][j][0]));
        stageLayerLinks(b, i, j);
        makeCell(MGcell[i][j][1]);
        full = capacityReached();
    });
    if (full) return layerOverflow();

    NoBlocks += 1;
    layer.cellend = NoCells;
    layer.surfend = NoSurfaces;
    layer.pointend = NoPoints;
    CellFirst = layer.cellstart;
    CellLast = NoCells;
    return NoBlockConnections > 0 ? joinFreeSides(layer.cellstart, layer.cellend) : 0;
}

}  // namespace

int add2DLayer() { return buildLayer(LayerShape::Columns3D); }

int add2DLayerBlock1() { return buildLayer(LayerShape::Block1Grid); }

// The 3D columns and the cells of the depth-averaged layer (the last block
// record, kind 1) that stand over them.
//
// The layer gives one cell to every wet column of every grid block before it
// (nested blocks included), blocks in table order, j outer and i inner. The
// walk below goes over the same columns in the same order, so that each 3D
// column meets its own 2D cell even when a nested block lies between ordinary
// blocks; the callers act only on the columns of the ordinary blocks
// (nesting level 0, kind 0). Nothing is stored: the pairs are walked afresh
// on every call.
#pragma once

#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

// The record number of the depth-averaged layer: the last block record when
// it is of kind 1 and holds cells inside the grid, else 0.
int depthAveragedBlock();

// Logs, once until resetColumnPairNote, that the layer's cell count differs
// from the number of wet 3D columns (a layer from another grid build).
void noteColumnPairMismatch(int columns, int cells);
void resetColumnPairNote();

// The top cell of the column above cell c (c itself when it has none above).
inline int columnTop(int c) {
    for (int steps = 0; Ccellt[c] > 0 && steps < NoCells; ++steps) c = Ccellt[c];
    return c;
}

// Calls pair(top, cell2D) for every wet column of the ordinary blocks, with
// top the column's top cell and cell2D the layer cell over it. Returns the
// number of layer cells walked (all blocks), 0 without a layer.
template <class Pair>
int forColumnPairs(Pair pair) {
    const int layer = depthAveragedBlock();
    if (layer == 0) return 0;
    const BlockRecord& L = BlockTable[layer];
    int next = L.cellstart;
    int columns = 0;
    for (int b = 1; b < layer; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!generatedBlock(r) || checkBlockBounds(r) != 0) continue;
        const bool ordinary = r.nested == 0 && r.kind == 0;
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int i = r.istart; i <= r.iend; ++i) {
                if (!(zval[i][j][0] > 0)) continue;
                ++columns;
                const int bottom = static_cast<int>(zval[i][j][0]);
                const int cell2D = next++;
                if (!ordinary || cell2D > L.cellend || bottom < 1 || bottom >= L.cellstart) continue;
                pair(columnTop(bottom), cell2D);
            }
    }
    if (columns != L.cellend - L.cellstart + 1) noteColumnPairMismatch(columns, L.cellend - L.cellstart + 1);
    return columns;
}

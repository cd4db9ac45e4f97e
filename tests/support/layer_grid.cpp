/*
 * Appends one layer of cells to a box grid that is already built, writing straight into the global
 * cell, face and block arrays. The first pass sets corners and neighbours from the box's bottom
 * and top cells; the second makes the faces, which needs those neighbour links. Geometry follows
 * once corners and faces stand, and a new block record closes the work. The counters NoCells,
 * NoSurfaces and NoBlocks move along, so a second call would append again.
 */
#include "support/layer_grid.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <gtest/gtest.h>

namespace {
int totalX(const BoxGridShape& s) { return s.nx1 + s.nx2; }
int firstLayerCell(const BoxGridShape& s) { return totalX(s) * s.ny * s.nz + 1; }
}  // namespace

int layerCell(const BoxGridShape& s, int ix, int iy) {
    // 0 means no cell: the neighbour links of edge cells and the outer side of their faces rely on
    // it.
    if (ix < 0 || iy < 0 || ix >= totalX(s) || iy >= s.ny) return 0;
    if (ix < s.nx1) return firstLayerCell(s) + iy * s.nx1 + ix;
    // With nx1 = 2, nx2 = 1, ny = 2, nz = 3 the box fills cells 1 to 18 and the layer starts at
    // 19; column (2, 1) gives 19 + 4 + 1 + 0 = 24, the last layer cell.
    return firstLayerCell(s) + s.nx1 * s.ny + iy * s.nx2 + (ix - s.nx1);
}

void appendBoxLayer(const BoxGridShape& s) {
    const int first = firstLayerCell(s);
    const int firstFace = NoSurfaces + 1;
    int f = NoSurfaces;
    auto makeFace = [&](int cell1, int cell2, int a, int b, int c, int d) {
        ++f;
        Fcell1[f] = cell1;
        Fcell2[f] = cell2;
        Fpoint1[f] = a;
        Fpoint2[f] = b;
        Fpoint3[f] = c;
        Fpoint4[f] = d;
        return f;
    };
    const int nx = totalX(s);
    // At most four faces of its own per layer cell (bottom, top, east, north) and the edge faces.
    if (first + nx * s.ny > MaxCeller || NoSurfaces + 4 * nx * s.ny + nx + s.ny > MaxFlater) {
        // Nothing has been written yet, so the box grid stays as it was; the failure is not fatal
        // and the caller goes on.
        ADD_FAILURE() << "the layer does not fit the capacities";
        return;
    }
    for (int ix = 0; ix < nx; ++ix)
        for (int iy = 0; iy < s.ny; ++iy) {
            const int c = layerCell(s, ix, iy);
            const int bottom = boxCell(s, ix, iy, 0), top = boxCell(s, ix, iy, s.nz - 1);
            Cpoint1[c] = Cpoint1[bottom];
            Cpoint2[c] = Cpoint2[bottom];
            Cpoint3[c] = Cpoint3[bottom];
            Cpoint4[c] = Cpoint4[bottom];
            Cpoint5[c] = Cpoint5[top];
            Cpoint6[c] = Cpoint6[top];
            Cpoint7[c] = Cpoint7[top];
            Cpoint8[c] = Cpoint8[top];
            Ccellw[c] = layerCell(s, ix - 1, iy);
            Ccelle[c] = layerCell(s, ix + 1, iy);
            Ccells[c] = layerCell(s, ix, iy - 1);
            Ccelln[c] = layerCell(s, ix, iy + 1);
            Ccellb[c] = Ccellt[c] = 0;
            Ckind[c] = 1;
        }
    const int last = first + nx * s.ny - 1;
    NoCells = last;
    for (int c = first; c <= last; ++c) {
        const int p1 = Cpoint1[c], p2 = Cpoint2[c], p3 = Cpoint3[c], p4 = Cpoint4[c];
        const int p5 = Cpoint5[c], p6 = Cpoint6[c], p7 = Cpoint7[c], p8 = Cpoint8[c];
        // A west or south face is made here just at the grid's edge; elsewhere the neighbour on
        // that side makes it as its east or north face, so no face is doubled.
        if (!Ccellw[c]) Csurfw[c] = makeFace(0, c, p1, p4, p8, p5);
        if (!Ccells[c]) Csurfs[c] = makeFace(0, c, p1, p5, p6, p2);
        Csurfb[c] = makeFace(0, c, p1, p2, p3, p4);
        Csurfe[c] = makeFace(c, Ccelle[c], p2, p3, p7, p6);
        // f still holds the face just made, now shared with the eastern neighbour.
        if (Ccelle[c]) Csurfw[Ccelle[c]] = f;
        Csurfn[c] = makeFace(c, Ccelln[c], p4, p8, p7, p3);
        if (Ccelln[c]) Csurfs[Ccelln[c]] = f;
        Csurft[c] = makeFace(c, 0, p5, p6, p7, p8);
    }
    NoSurfaces = f;
    for (int c = first; c <= last; ++c) boxCellGeometry(c);
    for (int g = firstFace; g <= NoSurfaces; ++g) boxFaceGeometry(g);

    BlockRecord& r = BlockTable[++NoBlocks];
    r = BlockRecord();
    r.kind = 1;
    r.shown = 1;
    r.cellstart = first;
    r.cellend = last;
    r.surfstart = firstFace;
    r.surfend = NoSurfaces;
    // An end one below the start makes the range of bed cells empty, so loops over it do nothing.
    r.bedend = r.bedstart - 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
}

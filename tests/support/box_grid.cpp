/*
 * Builds a small box-shaped grid directly in global arrays, so that a complete grid follows from a
 * few shape numbers. buildBoxGrid sizes the arrays, lays out points, wires cells to corners and
 * neighbours, makes faces, computes geometry and then fills the block, structured-level and
 * bed-cell tables. The order matters: face geometry reads cell distances and side faces, and bed
 * columns read cell areas and top neighbours. An optional slide block is a second lattice over the
 * same plan, numbered after the box and not linked to it. Points, cells, faces and bed cells count
 * from 1, so 0 can mean none.
 */
#include "support/box_grid.h"

#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/case_folder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {
int totalX(const BoxGridShape& s) { return s.nx1 + s.nx2; }

// Structured index of the cell column ix (0-based over the box): block 2
// starts one grid line after block 1's last, so that no grid point is shared.
int columnI(const BoxGridShape& s, int ix) { return ix < s.nx1 ? ix + 2 : ix + 3; }

// A positive slope lowers the bed as x grows, while surfaceLevel stays flat, so the water deepens
// along x and nz * dz is the depth at x0 only.
double bedAt(const BoxGridShape& s, double x) { return s.bed - s.slope * (x - s.x0); }
double surfaceLevel(const BoxGridShape& s) { return s.bed + s.nz * s.dz; }

// Points count from 1 with pz running fastest, then py, then px. With ny = 2 and nz = 3 a vertical
// line holds 4 points and a px plane 12, so (1, 0, 0) is point 13.
int pointIndex(const BoxGridShape& s, int px, int py, int pz) {
    return 1 + (px * (s.ny + 1) + py) * (s.nz + 1) + pz;
}

// The slide block's points follow the box's, its cells the box's cells.
int boxPoints(const BoxGridShape& s) { return (totalX(s) + 1) * (s.ny + 1) * (s.nz + 1); }
int slidePointIndex(const BoxGridShape& s, int px, int py, int pz) {
    return boxPoints(s) + 1 + (px * (s.ny + 1) + py) * (s.slideNz + 1) + pz;
}
// Divides by slideNz, which buildBoxGrid requires to be at least 1 when there is a slide block.
double slideLevel(const BoxGridShape& s, int pz) {
    return s.slideBottom + pz * (s.slideTop - s.slideBottom) / s.slideNz;
}

// Corners and neighbours of cell (ix, iy, iz) of an nx x ny x nz lattice,
// numbered by cellAt and pointAt; a side off the lattice gets 0.
template <class CellAt, class PointAt>
void wireCell(int ix, int iy, int iz, int nx, int ny, int nz, CellAt cellAt, PointAt pointAt) {
    const int c = cellAt(ix, iy, iz);
    Cpoint1[c] = pointAt(ix, iy, iz);
    Cpoint2[c] = pointAt(ix + 1, iy, iz);
    Cpoint3[c] = pointAt(ix + 1, iy + 1, iz);
    Cpoint4[c] = pointAt(ix, iy + 1, iz);
    Cpoint5[c] = pointAt(ix, iy, iz + 1);
    Cpoint6[c] = pointAt(ix + 1, iy, iz + 1);
    Cpoint7[c] = pointAt(ix + 1, iy + 1, iz + 1);
    Cpoint8[c] = pointAt(ix, iy + 1, iz + 1);
    Ccellw[c] = ix > 0 ? cellAt(ix - 1, iy, iz) : 0;
    Ccelle[c] = ix < nx - 1 ? cellAt(ix + 1, iy, iz) : 0;
    Ccells[c] = iy > 0 ? cellAt(ix, iy - 1, iz) : 0;
    Ccelln[c] = iy < ny - 1 ? cellAt(ix, iy + 1, iz) : 0;
    // Stepping by one to reach the cell below or above works only while cellAt runs fastest in z,
    // as boxCell and boxSlideCell do.
    Ccellb[c] = iz > 0 ? c - 1 : 0;
    Ccellt[c] = iz < nz - 1 ? c + 1 : 0;
}

// Needs the corner numbers from wireCell and the point coordinates. Corners are copied to slots 1
// to 8 so that the indices below match the Cpoint numbers.
void setCellGeometry(int c) {
    const int* cp[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    double x[9], y[9], z[9];
    for (int k = 0; k < 8; ++k) {
        const int p = cp[k][c];
        x[k + 1] = Px[p];
        y[k + 1] = Py[p];
        z[k + 1] = Pz[p];
    }
    // Mean of the first four corners minus mean of the last four, which gives the vector between
    // the centres of two opposite sides. Corners 2, 3, 6, 7 form the east side and 1, 4, 5, 8 the
    // west side, so the i vector points east.
    auto across = [&](const double* v, int a, int b, int cc, int d, int e, int f, int g, int h) {
        return 0.25 * (v[a] + v[b] + v[cc] + v[d] - v[e] - v[f] - v[g] - v[h]);
    };
    Cdxdi[c] = across(x, 2, 3, 6, 7, 1, 4, 5, 8);
    Cdydi[c] = across(y, 2, 3, 6, 7, 1, 4, 5, 8);
    Cdzdi[c] = across(z, 2, 3, 6, 7, 1, 4, 5, 8);
    Cdxdj[c] = across(x, 3, 4, 7, 8, 1, 2, 5, 6);
    Cdydj[c] = across(y, 3, 4, 7, 8, 1, 2, 5, 6);
    Cdzdj[c] = across(z, 3, 4, 7, 8, 1, 2, 5, 6);
    Cdxdk[c] = across(x, 5, 6, 7, 8, 1, 2, 3, 4);
    Cdydk[c] = across(y, 5, 6, 7, 8, 1, 2, 3, 4);
    Cdzdk[c] = across(z, 5, 6, 7, 8, 1, 2, 3, 4);
    // Half the side-to-side length, the distance from the cell centre to a side; a full cell size
    // is therefore twice this value wherever it is used below.
    Cidist[c] = 0.5 * std::sqrt(Cdxdi[c] * Cdxdi[c] + Cdydi[c] * Cdydi[c] + Cdzdi[c] * Cdzdi[c]);
    Cjdist[c] = 0.5 * std::sqrt(Cdxdj[c] * Cdxdj[c] + Cdydj[c] * Cdydj[c] + Cdzdj[c] * Cdzdj[c]);
    Ckdist[c] = 0.5 * std::sqrt(Cdxdk[c] * Cdxdk[c] + Cdydk[c] * Cdydk[c] + Cdzdk[c] * Cdzdk[c]);
    double sx = 0, sy = 0, sz = 0;
    for (int k = 1; k <= 8; ++k) {
        sx += x[k];
        sy += y[k];
        sz += z[k];
    }
    Cxcenter[c] = sx / 8;
    Cycenter[c] = sy / 8;
    Czcenter[c] = sz / 8;
    // Half the cross product of the bottom diagonals, positive because corners 1 to 4 run
    // counterclockwise. A 2 by 3 cell gives 0.5 * ((-2) * (-3) - (-3) * 2) = 6.
    Careaz[c] = 0.5 * ((x[1] - x[3]) * (y[2] - y[4]) - (y[1] - y[3]) * (x[2] - x[4]));
    Cvol[c] = Careaz[c] * 2 * Ckdist[c];
    // Horizontal length along i times the cell height, so the slope of the bed does not add to the
    // side area; Careax does the same along j.
    Careay[c] = std::sqrt(Cdxdi[c] * Cdxdi[c] + Cdydi[c] * Cdydi[c]) * 2 * Ckdist[c];
    Careax[c] = std::sqrt(Cdxdj[c] * Cdxdj[c] + Cdydj[c] * Cdydj[c]) * 2 * Ckdist[c];
}

// Side code, far cell and distance of face f seen from cell c.
void faceSide(int f, int c, int& type, int& far, double& dist) {
    type = 0;
    far = 0;
    dist = 0;
    // Cell 0 is the outside of the grid: it keeps code, far cell and distance at 0, and slot 0 of
    // the cell arrays is not read.
    if (c == 0) return;
    // The far cell lies beyond the side opposite the face, so a face on the south side yields the
    // north neighbour, or 0 where there is none.
    if (Csurfs[c] == f) { type = 1; far = Ccelln[c]; dist = Cjdist[c]; }
    else if (Csurfe[c] == f) { type = 2; far = Ccellw[c]; dist = Cidist[c]; }
    else if (Csurfn[c] == f) { type = 3; far = Ccells[c]; dist = Cjdist[c]; }
    else if (Csurfw[c] == f) { type = 4; far = Ccelle[c]; dist = Cidist[c]; }
    else if (Csurfb[c] == f) { type = 5; far = Ccellt[c]; dist = Ckdist[c]; }
    else if (Csurft[c] == f) { type = 6; far = Ccellb[c]; dist = Ckdist[c]; }
}

// The cross product of the diagonals gives the face normal, with half its length as the area. The
// corner orders used by makeFace turn the normal towards +x, +y or +z, that is, from Fcell1 to
// Fcell2.
void setFaceGeometry(int f) {
    const int p1 = Fpoint1[f], p2 = Fpoint2[f], p3 = Fpoint3[f], p4 = Fpoint4[f];
    const double ax = Px[p1] - Px[p3], ay = Py[p1] - Py[p3], az = Pz[p1] - Pz[p3];
    const double bx = Px[p2] - Px[p4], by = Py[p2] - Py[p4], bz = Pz[p2] - Pz[p4];
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    Fareas[f] = 0.5 * len;
    // The tiny addend keeps a face of zero area from dividing by zero; its unit vector becomes
    // zero instead.
    Fvecx[f] = nx / (len + 1e-20);
    Fvecy[f] = ny / (len + 1e-20);
    Fvecz[f] = nz / (len + 1e-20);
    Fax[f] = 0.5 * nx;
    Fay[f] = 0.5 * ny;
    Faz[f] = 0.5 * nz;
    // Reads the Csurf entries and the cell distances, so both must be complete for the two cells
    // before this runs.
    faceSide(f, Fcell1[f], Ftype1[f], Fcell11[f], Fdist1[f]);
    faceSide(f, Fcell2[f], Ftype2[f], Fcell22[f], Fdist2[f]);
    // Mean height of a vertical face's two upright edges. Which corners are on top depends on the
    // side: a north face is stored as cell corners 4, 8, 7, 3, with its second and third points on
    // top, an east face as 2, 3, 7, 6, with its third and fourth on top.
    if (Ftype1[f] >= 1 && Ftype1[f] <= 4) {
        const bool ns = Ftype1[f] == 1 || Ftype1[f] == 3;
        Fdepth[f] = ns ? 0.5 * (Pz[p2] + Pz[p3] - Pz[p1] - Pz[p4]) : 0.5 * (Pz[p3] + Pz[p4] - Pz[p1] - Pz[p2]);
    }
    // Walls at the sides and the bed, an open water surface (F 70 = 0).
    if (Fcell1[f] > 0 && Fcell2[f] > 0) Fflagflow[f] = 1;
    else if (Ftype1[f] == 6 && Fcell2[f] == 0) Fflagflow[f] = 0;
    else Fflagflow[f] = -1;
    // Positive when the face is the south, west or bottom side of its second cell; an outer east,
    // north or top face has no second cell and gets -1.
    Fsign[f] = (Ftype2[f] == 1 || Ftype2[f] == 4 || Ftype2[f] == 5) ? 1 : -1;
}
}  // namespace

// Recomputes one cell from the current point coordinates. After points move, do this for the cells
// first, since boxFaceGeometry copies their distances.
void boxCellGeometry(int c) { setCellGeometry(c); }

void boxFaceGeometry(int f) { setFaceGeometry(f); }

// Numbers cells upwards within a column, then along y, then along x, so each column is a run of nz
// consecutive cells. With ny = 2 and nz = 3, (1, 0, 0) is cell 7.
int boxCell(const BoxGridShape& s, int ix, int iy, int iz) { return 1 + (ix * s.ny + iy) * s.nz + iz; }

int boxSlideCell(const BoxGridShape& s, int ix, int iy, int iz) {
    return totalX(s) * s.ny * s.nz + 1 + (ix * s.ny + iy) * s.slideNz + iz;
}

int boxSlideShift(const BoxGridShape& s) { return s.ny + 2; }

namespace {
// Points and cells of the slide block (block 1's plan, its own levels).
void addSlidePointsAndCells(const BoxGridShape& s) {
    for (int px = 0; px <= s.nx1; ++px)
        for (int py = 0; py <= s.ny; ++py)
            for (int pz = 0; pz <= s.slideNz; ++pz) {
                const int p = slidePointIndex(s, px, py, pz);
                Px[p] = s.x0 + px * s.dx;
                Py[p] = s.y0 + py * s.dy;
                Pz[p] = slideLevel(s, pz);
            }
    // Numbering is 1-based and contiguous, so the last index is also the new total. NoCells is
    // raised the same way below, which makes the later face and geometry loops cover both blocks.
    NoPoints = slidePointIndex(s, s.nx1, s.ny, s.slideNz);
    for (int ix = 0; ix < s.nx1; ++ix)
        for (int iy = 0; iy < s.ny; ++iy)
            for (int iz = 0; iz < s.slideNz; ++iz)
                wireCell(ix, iy, iz, s.nx1, s.ny, s.slideNz, [&](int x, int y, int z) { return boxSlideCell(s, x, y, z); },
                         [&](int x, int y, int z) { return slidePointIndex(s, x, y, z); });
    NoCells = boxSlideCell(s, s.nx1 - 1, s.ny - 1, s.slideNz - 1);
}
}  // namespace

namespace {
// Bed cell number bedCell + 1 for the column (i, j) standing on `bottom`;
// returns it.
int addBedColumn(int i, int j, int bottom, int cells, int& bedCell) {
    // The counter belongs to the caller and runs on from block to block. Careaz and Ccellt must be
    // filled by now.
    ++bedCell;
    // Level slot 0 holds the number of the column's bottom cell, not a height.
    zval[i][j][0] = bottom;
    pointbed[i][j] = bedCell;
    areaij[i][j] = Careaz[bottom];
    Bkooi[bedCell] = i;
    Bkooj[bedCell] = j;
    Bcellb[bedCell] = bottom;
    Bnocells[bedCell] = cells;
    Barea[bedCell] = Careaz[bottom];
    for (int c = bottom; c; c = Ccellt[c]) Cbedcell[c] = bedCell;
    return bedCell;
}

double columnDepth(int bottom) {
    double depth = 0;
    for (int c = bottom; c; c = Ccellt[c]) depth += 2 * Ckdist[c];
    return depth;
}
}  // namespace

// The ASSERT macros return from this function only, so after a failure the caller goes on with an
// unfinished grid unless it checks for it.
void buildBoxGrid(const BoxGridShape& s) {
    const int nx = totalX(s);
    // The slide block takes entry 2 of BlockTable, so it cannot be combined with a second box
    // block.
    ASSERT_TRUE(!s.slideBlock || (s.nx2 == 0 && s.slideNz >= 1));
    ni = columnI(s, nx - 1) + 1;
    nj = s.slideBlock ? 2 * s.ny + 5 : s.ny + 2;
    nk = s.nz + 1;
    // Every cell makes at most six faces; the slide block's points follow the box's.
    const int cells = nx * s.ny * s.nz + (s.slideBlock ? s.nx1 * s.ny * s.slideNz : 0);
    const int faces = 6 * cells;
    const int points = s.slideBlock ? slidePointIndex(s, s.nx1, s.ny, s.slideNz) : boxPoints(s);
    fitCapacities(cells, faces, points);
    ASSERT_EQ(allocateStructuredArrays(), 0);
    ASSERT_GE(ensureUnstructuredArrays(), 0.0);
    ASSERT_LE(cells, MaxCeller);
    ASSERT_LE(faces, MaxFlater);
    ASSERT_LE(points, MaxPoints);

    // Points: one lattice over the whole box; block 2 shares block 1's last line.
    NoPoints = (nx + 1) * (s.ny + 1) * (s.nz + 1);
    for (int px = 0; px <= nx; ++px)
        for (int py = 0; py <= s.ny; ++py) {
            const double x = s.x0 + px * s.dx, y = s.y0 + py * s.dy;
            const double zb = bedAt(s, x), h = (surfaceLevel(s) - zb) / s.nz;
            for (int pz = 0; pz <= s.nz; ++pz) {
                const int p = pointIndex(s, px, py, pz);
                Px[p] = x;
                Py[p] = y;
                Pz[p] = zb + pz * h;
            }
        }

    // Cells with corners and neighbours.
    NoCells = nx * s.ny * s.nz;
    for (int ix = 0; ix < nx; ++ix)
        for (int iy = 0; iy < s.ny; ++iy)
            for (int iz = 0; iz < s.nz; ++iz)
                wireCell(ix, iy, iz, nx, s.ny, s.nz, [&](int x, int y, int z) { return boxCell(s, x, y, z); },
                         [&](int x, int y, int z) { return pointIndex(s, x, y, z); });
    if (s.slideBlock) addSlidePointsAndCells(s);

    // Faces: each cell makes its east, north and top faces and its west,
    // south and bottom faces where it has no neighbour there.
    int f = 0;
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
    // An inner face is made once, by the cell on its lower side, and then entered as the
    // neighbour's west, south or bottom face. Two cells in a row along x give 6 + 5 = 11 faces.
    for (int c = 1; c <= NoCells; ++c) {
        const int p1 = Cpoint1[c], p2 = Cpoint2[c], p3 = Cpoint3[c], p4 = Cpoint4[c];
        const int p5 = Cpoint5[c], p6 = Cpoint6[c], p7 = Cpoint7[c], p8 = Cpoint8[c];
        if (!Ccellw[c]) Csurfw[c] = makeFace(0, c, p1, p4, p8, p5);
        if (!Ccells[c]) Csurfs[c] = makeFace(0, c, p1, p5, p6, p2);
        if (!Ccellb[c]) Csurfb[c] = makeFace(0, c, p1, p2, p3, p4);
        Csurfe[c] = makeFace(c, Ccelle[c], p2, p3, p7, p6);
        if (Ccelle[c]) Csurfw[Ccelle[c]] = f;
        Csurfn[c] = makeFace(c, Ccelln[c], p4, p8, p7, p3);
        if (Ccelln[c]) Csurfs[Ccelln[c]] = f;
        Csurft[c] = makeFace(c, Ccellt[c], p5, p6, p7, p8);
        if (Ccellt[c]) Csurfb[Ccellt[c]] = f;
    }
    NoSurfaces = f;
    // All cells come before any face, because a face takes distances from the cells on both sides.
    for (int c = 1; c <= NoCells; ++c) setCellGeometry(c);
    for (int g = 1; g <= NoSurfaces; ++g) setFaceGeometry(g);

    // Blocks, structured levels and bed cells.
    NoBlocks = s.nx2 > 0 ? 2 : 1;
    const double surface = surfaceLevel(s);
    int bedCell = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        BlockRecord& r = BlockTable[b];
        const int first = b == 1 ? 0 : s.nx1, last = b == 1 ? s.nx1 - 1 : nx - 1;
        r.istart = columnI(s, first);
        r.iend = columnI(s, last);
        r.jstart = 2;
        r.jend = s.ny + 1;
        r.interpolate = 1;
        r.levels = nk;
        r.shown = 1;
        r.flagA = r.flagC = 1;
        r.cellstart = boxCell(s, first, 0, 0);
        r.cellend = boxCell(s, last, s.ny - 1, s.nz - 1);
        // Block 2's point range begins on the line that ends block 1's, so the two point ranges
        // overlap while the cell ranges do not.
        r.pointstart = pointIndex(s, first, 0, 0);
        r.pointend = pointIndex(s, last + 1, s.ny, s.nz);
        r.bedstart = bedCell + 1;
        for (int gi = r.istart - 1; gi <= r.iend; ++gi)
            for (int gj = r.jstart - 1; gj <= r.jend; ++gj) {
                // Grid lines number one more than cells, hence the start at istart - 1. The shared
                // line gets two structured indices: with nx1 = 3, px = 3 stands at gi = 4 in block
                // 1 and gi = 5 in block 2.
                const int px = first + (gi - (r.istart - 1));
                const double x = s.x0 + px * s.dx;
                Xgrid[gi][gj] = x;
                Ygrid[gi][gj] = s.y0 + (gj - (r.jstart - 1)) * s.dy;
                const double zb = bedAt(s, x);
                for (int k = 1; k <= nk; ++k) zval[gi][gj][k] = zb + (k - 1) * (surface - zb) / s.nz;
                zval[gi][gj][nk + 1] = surface;
            }
        for (int ix = first; ix <= last; ++ix)
            for (int iy = 0; iy < s.ny; ++iy) {
                const int i = columnI(s, ix), j = iy + 2;
                Bdepth[addBedColumn(i, j, boxCell(s, ix, iy, 0), s.nz, bedCell)] = columnDepth(boxCell(s, ix, iy, 0));
            }
        r.bedend = bedCell;
    }
    if (s.slideBlock) {
        NoBlocks = 2;
        BlockRecord& r = BlockTable[2];
        // Fields not assigned below thus take their defaults rather than values left in this
        // entry.
        r = BlockRecord();
        const int shift = boxSlideShift(s);
        r.istart = BlockTable[1].istart;
        r.iend = BlockTable[1].iend;
        r.jstart = BlockTable[1].jstart + shift;
        r.jend = BlockTable[1].jend + shift;
        r.slide = 1;
        r.interpolate = 1;
        r.levels = nk;
        r.shown = 1;
        r.cellstart = boxSlideCell(s, 0, 0, 0);
        r.cellend = NoCells;
        r.pointstart = slidePointIndex(s, 0, 0, 0);
        r.pointend = NoPoints;
        r.bedstart = bedCell + 1;
        for (int gi = r.istart - 1; gi <= r.iend; ++gi)
            for (int gj = r.jstart - 1; gj <= r.jend; ++gj) {
                // Copies the plan from block 1, whose grid lines must already be filled.
                Xgrid[gi][gj] = Xgrid[gi][gj - shift];
                Ygrid[gi][gj] = Ygrid[gi][gj - shift];
                // The structured levels split the slide into nz steps whatever slideNz is, so they
                // need not coincide with the levels of its points.
                for (int k = 1; k <= nk; ++k)
                    zval[gi][gj][k] = s.slideBottom + (k - 1) * (s.slideTop - s.slideBottom) / (nk - 1);
                zval[gi][gj][nk + 1] = s.slideTop;
            }
        for (int ix = 0; ix < s.nx1; ++ix)
            for (int iy = 0; iy < s.ny; ++iy) {
                const int i = columnI(s, ix), j = iy + 2 + shift;
                addBedColumn(i, j, boxSlideCell(s, ix, iy, 0), s.slideNz, bedCell);
            }
        r.bedend = bedCell;
    }
    NoBedCells = bedCell;
    BlockTable[0].cellstart = 1;
    BlockTable[0].cellend = NoCells;
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;
    BedCellFirst = 1;
    BedCellLast = NoBedCells;
    // Set last, so a build stopped by a failed assertion leaves both flags as they were.
    MetricComputed = 1;
    GridInMemory = 1;
}

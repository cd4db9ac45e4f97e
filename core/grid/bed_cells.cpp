/*
 * Gives each plan column of the ordinary blocks one bed cell and ties the flow cells above to it.
 * BedMake drives the work: it checks the block table, numbers the bed cells while NoBedCells is
 * still 0, and on every call walks the columns again to refresh links, cell counts and depths. The
 * nested-block searches and the discharge lists read pointbed, Cbedcell and Bcellb, so they must
 * follow the linking. nestedBlockLevels is a separate entry that uses Bparent to carry a parent's
 * water surface onto a nested block.
 */
#include "core/grid/bed_cells.h"

#include "core/grid/transfer.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

namespace {

int lastBlock() { return std::clamp(NoBlocks, 0, MaxBlocks); }

bool ordinaryBlock(const BlockRecord& r) { return r.kind == 0 && r.derived == 0; }

bool hasColumns(const BlockRecord& r) { return r.iend >= r.istart && r.jend >= r.jstart; }

// The block's cell columns and grid points (istart - 1 .. iend, jstart - 1 ..
// jend) lie inside the structured arrays.
bool blockFits(const BlockRecord& r) {
    // Grid points start at istart - 1 and jstart - 1, so a start of 1 is the lowest that keeps
    // index 0 valid.
    return hasColumns(r) && r.istart >= 1 && r.iend <= ni && r.jstart >= 1 && r.jend <= nj;
}

long long bedCellCapacity() { return (ni + 3LL) * (nj + 3LL); }

// The lowest cell of column (i, j), 0 for a dry column or a number that is no cell.
int lowestCell(int i, int j) {
    // The cell number is stored as a double in layer 0 of zval; the range test comes before the
    // cast, so an absurd or NaN value becomes 0.
    const double v = zval[i][j][0];
    return v >= 1.0 && v <= NoCells ? static_cast<int>(v) : 0;
}

// Bed cells are numbered over blocks that must fit the arrays; a block table
// that does not (a damaged grid file) stops the run before anything is written.
void checkBlocks() {
    long long total = 0;
    for (int b = 1; b <= lastBlock(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!ordinaryBlock(r) || !hasColumns(r)) continue;
        if (!blockFits(r))
            fatalLog(-1, "Error in BedMake: block %d (i = %d to %d, j = %d to %d) lies outside the grid of G 1 (ni = %d, nj = %d)\n",
                     b, r.istart, r.iend, r.jstart, r.jend, ni, nj);
        total += static_cast<long long>(r.iend - r.istart + 1) * (r.jend - r.jstart + 1);
    }
    // One less than the capacity, because number 0 means no bed cell: ni = nj = 10 gives 13 x 13 =
    // 169 entries and room for 168 columns.
    if (total > bedCellCapacity() - 1)
        fatalLog(-1, "Error in BedMake: the blocks have %lld cell columns, more than the %lld bed cells of G 1\n", total,
                 bedCellCapacity() - 1);
}

// Numbers run through blocks, then i, then j, dry columns included: in a first block of 3 x 4
// columns, (istart + 1, jstart) gets 5. The writes have no bounds test of their own and rely on
// checkBlocks having passed.
void numberBedCells() {
    long long total = 0;
    for (int b = 1; b <= lastBlock(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (ordinaryBlock(r) && hasColumns(r))
            total += static_cast<long long>(r.iend - r.istart + 1) * (r.jend - r.jstart + 1);
    }
    NoBedCells = static_cast<int>(total);
    // The margin rows are cleared too, since parentAt may look one column outside a block.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) pointbed[i][j] = 0;
    int n = 0;
    for (int b = 1; b <= lastBlock(); ++b) {
        BlockRecord& r = BlockTable[b];
        // A skipped block ends with bedend = bedstart - 1, an empty range for loops over its bed
        // cells.
        r.bedstart = n + 1;
        if (ordinaryBlock(r) && hasColumns(r)) {
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend; ++j) {
                    ++n;
                    pointbed[i][j] = n;
                    Barea[n] = areaij[i][j];
                    Bkooi[n] = i;
                    Bkooj[n] = j;
                    // Zeros here give keepOldColumns defined values to copy when it runs before
                    // the first linkColumns.
                    Bnocells[n] = 0;
                    Bcellb[n] = 0;
                    Bdepth[n] = 0.0;
                }
        }
        r.bedend = n;
    }
    Cbedcell[0] = 0;
    for (int b = 1; b <= NoBedCells; ++b) {
        Binflow[b] = 0.0;
        Bslideflag[b] = 0;
    }
}

// Saves the lowest cell, cell count and depth of the previous linking; it must run before
// linkColumns overwrites them.
void keepOldColumns() {
    for (int b = 1; b <= NoBedCells; ++b) {
        Bcellt_old[b] = Bcellb[b];
        Bnocells_old[b] = Bnocells[b];
        Bcolumnvalue[b] = Bdepth[b];
    }
}

// Climbs each column from its lowest cell through Ccellt. Ckdist is half a cell's height, so half
// heights of 0.1, 0.2 and 0.2 give a depth of 1.0. A dry column ends with cell 0, count 0 and
// depth 0.
void linkColumns() {
    // The whole array is cleared, so numbers left from an earlier grid cannot point to a bed cell.
    for (int c = 0; c < MaxCeller; ++c) Cbedcell[c] = 0;
    for (int bl = 1; bl <= lastBlock(); ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (!ordinaryBlock(r) || !hasColumns(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = pointbed[i][j];
                if (b < 1 || b > NoBedCells) continue;
                int c = lowestCell(i, j);
                Bcellb[b] = c;
                int count = 0;
                double half = 0.0;
                // The count bound stops a damaged top link from looping.
                while (c > 0 && c <= NoCells && count < NoCells) {
                    Cbedcell[c] = b;
                    ++count;
                    half += Ckdist[c];
                    c = Ccellt[c];
                }
                Bnocells[b] = count;
                Bdepth[b] = 2.0 * half;
            }
    }
    Cbedcell[0] = 0;
}

// The cells of the depth-averaged layer (one per wet column, in MGcell level 1)
// belong to the bed cell of their column.
void linkLayerCells() {
    if (!MGcell || !Ckind) return;
    for (int bl = 1; bl <= lastBlock(); ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (!ordinaryBlock(r) || !hasColumns(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c = MGcell[i][j][1];
                if (c >= 1 && c <= NoCells && Ckind[c] == 1) Cbedcell[c] = pointbed[i][j];
            }
    }
}

// The bed cells under each discharge group's faces at the bed. The list holds
// at most MaxGroupBedCells - 1 bed cells after its count.
void listSideBedCells() {
    if (Fint(394) <= 0 || !DischargeGroups) return;
    // A count already present in group 1 means the lists were built by an earlier call, and they
    // are kept.
    if (DischargeGroups[1].sidebedcell[0] != 0) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        if (d.surfno <= 0) continue;
        const int faces = std::min(d.surfno, MaxGroupFaces);
        int n = 0;
        for (int k = 0; k < faces; ++k) {
            const int f = d.surflist[k];
            if (f < 1 || f > NoSurfaces) continue;
            // Takes the cell on the first side of the face, or the other when that side is empty.
            // A cell with another below it (Ccellb not 0) does not touch the bed and is passed
            // over.
            const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            if (c < 1 || c > NoCells || Ccellb[c] != 0) continue;
            if (n == MaxGroupBedCells - 1) {
                logPrintf("Warning: discharge group %d lists more than 9999 bed cells, the rest is left out\n", g);
                break;
            }
            d.sidebedcell[++n] = Cbedcell[c];
        }
        d.sidebedcell[0] = n;
    }
}

// The second F 147 integer picks what is kept for the next call: 0 the centre levels, 2 the half
// heights. BedMake calls this last, after extrapolateVariables, so the previous copies last until
// then.
void keepGeometry() {
    if (Fint(147, 2) == 0 && Czcenter_old) {
        for (int c = 1; c <= NoCells; ++c) Czcenter_old[c] = Czcenter[c];
    } else if (Fint(147, 2) == 2 && Ckdist_old) {
        for (int c = 1; c <= NoCells; ++c) Ckdist_old[c] = Ckdist[c];
    }
}

// Search radius of a block: the plan half extents of the lowest cell of its
// middle column, or the side of a plan area, whichever is larger.
double searchRadius(const BlockRecord& r) {
    const int c = lowestCell((r.istart + r.iend) / 2, (r.jstart + r.jend) / 2);
    // With half extents 2 and 1.5 this is 3.5; a plan area of 16 has side 4, and the radius
    // becomes 4. A dry middle column leaves the area alone to decide.
    const double own = c > 0 ? Cidist[c] + Cjdist[c] : 0.0;
    // The plan area is taken at column (iend / 2 + 1, jend - jstart + 1),
    // which need not belong to the block. It looks like a slip, but only the
    // size of a typical column matters here, so it is kept.
    const int ai = r.iend / 2 + 1, aj = r.jend - r.jstart + 1;
    const double area = ai >= 0 && ai <= ni + 1 && aj >= 0 && aj <= nj + 1 ? areaij[ai][aj] : 0.0;
    return std::max(own, std::sqrt(std::max(area, 0.0)));
}

bool searchable(const BlockRecord& r) { return r.kind != 1 && blockFits(r); }

double distance2(double x1, double y1, double x2, double y2) { return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2); }

// Links each wet column of a nested block to the nearest wet column one nesting level up, measured
// between their (i, j) grid points. The child number comes from Cbedcell, so linkColumns must have
// run.
void mapParents() {
    const int L = lastBlock();
    double radius[BlockTableSize] = {};
    for (int p = 1; p <= L; ++p)
        if (searchable(BlockTable[p])) radius[p] = searchRadius(BlockTable[p]);
    for (int nb = 1; nb <= L; ++nb) {
        const BlockRecord& N = BlockTable[nb];
        if (N.nested <= 0 || !searchable(N)) continue;
        for (int i = N.istart; i <= N.iend; ++i)
            for (int j = N.jstart; j <= N.jend; ++j) {
                const int own = lowestCell(i, j);
                const int child = own > 0 ? Cbedcell[own] : 0;
                if (child < 1) continue;  // a dry column has no bed cell to link
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                for (int pb = 1; pb <= L; ++pb) {
                    const BlockRecord& P = BlockTable[pb];
                    if (P.nested != N.nested - 1 || !searchable(P)) continue;
                    // The search starts at the squared radius and accepts only smaller distances,
                    // so a point at or beyond the radius finds nothing and the first of two equal
                    // ones stays.
                    double best = radius[pb] * radius[pb];
                    int found = 0;
                    for (int i2 = P.istart; i2 <= P.iend; ++i2)
                        for (int j2 = P.jstart; j2 <= P.jend; ++j2) {
                            if (lowestCell(i2, j2) == 0) continue;
                            const double d = distance2(x, y, Xgrid[i2][j2], Ygrid[i2][j2]);
                            if (d < best) {
                                best = d;
                                found = pointbed[i2][j2];
                            }
                        }
                    // The search restarts for each parent block, so where several are in reach the
                    // last in the table sets the link.
                    if (found > 0) Bparent[child] = found;
                }
            }
    }
}

// Stores for each grid point of nesting levels 0 and 1 the indices of the nearest point one level
// finer, 0, 0 when none is in reach. Unlike mapParents, one distance limit runs across all finer
// blocks, so the nearest of them wins.
void mapFinerPoints() {
    const int L = lastBlock();
    for (int b = 1; b <= L; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!blockFits(r)) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) f261ij[i][j] = IntPair{{0, 0}};
    }
    for (int nb = 1; nb <= L; ++nb) {
        const BlockRecord& N = BlockTable[nb];
        if ((N.nested != 0 && N.nested != 1) || !searchable(N)) continue;
        if (lowestCell((N.istart + N.iend) / 2, (N.jstart + N.jend) / 2) == 0) continue;
        const double r = searchRadius(N);
        for (int i = N.istart - 1; i <= N.iend; ++i)
            for (int j = N.jstart - 1; j <= N.jend; ++j) {
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                double best = r * r;
                int bi = 0, bj = 0;
                for (int cb = 1; cb <= L; ++cb) {
                    const BlockRecord& C = BlockTable[cb];
                    if (C.nested != N.nested + 1 || !searchable(C)) continue;
                    for (int i2 = C.istart - 1; i2 <= C.iend; ++i2)
                        for (int j2 = C.jstart - 1; j2 <= C.jend; ++j2) {
                            const double d = distance2(x, y, Xgrid[i2][j2], Ygrid[i2][j2]);
                            if (d < best) {
                                best = d;
                                bi = i2;
                                bj = j2;
                            }
                        }
                }
                if (bi != 0 || bj != 0) f261ij[i][j] = IntPair{{bi, bj}};
            }
    }
}

// The parent bed cell of column (i, j), 0 for none.
int parentAt(int i, int j) {
    // Callers also ask for neighbours of edge columns, so the indices are tested before pointbed
    // is read. A column without a bed cell reads Bparent[0], which nestedBlockLevels sets to 0.
    if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return 0;
    const int b = pointbed[i][j];
    if (b < 0 || b > NoBedCells) return 0;
    const int p = Bparent[b];
    return p >= 1 && p <= NoBedCells ? p : 0;
}

// The water surface over the column of bed cell b: the top of its top cell.
bool columnSurface(int b, double& level) {
    // The step bound ends the climb even if the top links form a loop. For a dry column the result
    // is false and level stays unset, so test the result first.
    int c = Bcellb[b], top = 0;
    for (int steps = 0; c > 0 && c <= NoCells && steps < NoCells; ++steps) {
        top = c;
        c = Ccellt[c];
    }
    if (top == 0) return false;
    level = Czcenter[top] + Ckdist[top];
    return true;
}

// In place: points later in the pass see the points already smoothed.
void smoothSurface(int i, int j) {
    double& z = zval[i][j][nk];
    // The weights sum to 1, so a flat surface stays flat; a point at 10.0 among four neighbours at
    // 10.4 moves to 10.2.
    z = 0.5 * z + 0.125 * (zval[i - 1][j][nk] + zval[i + 1][j][nk] + zval[i][j - 1][nk] + zval[i][j + 1][nk]);
}

}  // namespace

void mapNestedBedCells() {
    if (!Bparent || !f261ij) return;
    // mapParents writes matches only, so old links must be cleared first.
    for (int b = 1; b <= NoBedCells; ++b) Bparent[b] = 0;
    mapParents();
    mapFinerPoints();
}

// Sets the surface of each nested block's grid points from the parent column's water surface, then
// smooths the interior. Points without a wet parent keep their level.
void nestedBlockLevels() {
    if (!Bparent) return;
    Bparent[0] = 0;
    if (Fint(238, 1) == 5) mapNestedBedCells();
    for (int bl = 2; bl <= lastBlock(); ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (r.nested <= 0 || !searchable(r)) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                // Points on the istart - 1 and jstart - 1 lines have no column of their own and
                // borrow the first one. If that has no parent, its four direct neighbours are
                // tried in turn.
                const int ic = std::max(i, r.istart), jc = std::max(j, r.jstart);
                int p = parentAt(ic, jc);
                if (p == 0) p = parentAt(ic + 1, jc);
                if (p == 0) p = parentAt(ic - 1, jc);
                if (p == 0) p = parentAt(ic, jc + 1);
                if (p == 0) p = parentAt(ic, jc - 1);
                double level;
                if (p > 0 && columnSurface(p, level)) zval[i][j][nk] = level;
            }
        // Border points are left out, so they keep the parent's levels. The second pass runs
        // backwards to offset the directional drift of smoothing in place.
        for (int j = r.jstart; j <= r.jend - 1; ++j)
            for (int i = r.istart; i <= r.iend - 1; ++i) smoothSurface(i, j);
        for (int j = r.jend - 1; j >= r.jstart; --j)
            for (int i = r.iend - 1; i >= r.istart; --i) smoothSurface(i, j);
    }
}

void BedMake() {
    // Read before numberBedCells, which sets NoBedCells and would make the later test for a first
    // call fail.
    const bool first = NoBedCells == 0;
    if (Fint(521) == 1) logPrintf("Start BedMake\n");
    waitPoint(5, "PauseFlag = 5, before interpolation");

    checkBlocks();
    if (first) numberBedCells();
    if (GridRenumber == 1) {
        keepOldColumns();
        GridRenumber = 0;
    }
    linkColumns();
    if (Bparent && NoInterfaceFaces > 1 && first) mapNestedBedCells();
    // Must follow linkColumns, which clears Cbedcell and would wipe the links of the layer cells.
    if ((Fint(68) == 1 || Fint(68) > 2) && NoBlocks >= 1 && BlockTable[1].kind == 0) linkLayerCells();
    if (Csurfacework)
        for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.0;

    // Runs only after the grid was regenerated, with the new links in place and the old columns
    // saved; clearing the flag prevents a repeat at the next call.
    if (Bnocells && Cxvel_old && GridRegenerated == 1) {
        MorphTimestamps[15] = omp_get_wtime();
        extrapolateVariables();
        GridRegenerated = 0;
        MorphTimestamps[16] = omp_get_wtime();
    }

    listSideBedCells();
    waitPoint(6, "PauseFlag = 6, after interpolation");
    keepGeometry();
    if (Fint(521) == 1) logPrintf("End BedMake\n");
}

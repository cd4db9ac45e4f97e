// The sediment body under the bed of block a as a block of its own (slides,
// groundwater): block a's plan copied beside it, Δ = jend(a) + 3 - jstart(a)
// further on in j, its columns from the lowest non-erodible level up to block
// a's bed. makeSlideBlock gives each column a bottom cell up to the upper-zone
// level S (the groundwater table where enough bed cells slide, else the bed)
// and a stack from S to the bed, the stack hanging from the bottom cell
// without a flux link; makeSlideBlock2 only stacks the whole height.
// Both refuse a slide block that does not fit the G 1 index space or would
// overwrite a grid block, and stop at the F 65 capacities with the report.
#include "core/grid/added_blocks.h"

#include "core/grid/cell_sides.h"
#include "core/grid/column_building.h"
#include "core/grid/level_corrections.h"
#include "core/grid/ranges.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

int SlideBlockBuilt = 0;

namespace {

// Surfaces layers: lowest non-erodible level, upper-zone level, cleared field.
constexpr int LowestLayer = 3, UpperZoneLayer = 5, ClearedLayer = 7;
// The bottom cell of a slide column sits in MGcell slot 2.
constexpr int BottomSlot = 2;
// The block bottom lies at least this far below S.
constexpr double LeastBottomHeight = 0.001;

struct Variant {
    bool bottomCells;   // a bottom cell under S in each column (else a whole-height stack)
    bool resetCounts;   // the block's cells follow block a's directly
    bool upperZoneRule; // S by the slide flags and LB; first build: the bed
};
constexpr Variant First{true, true, true};
constexpr Variant Second{false, false, false};

double& S(int i, int j) { return Surfaces[UpperZoneLayer][i][j]; }
double& LB(int i, int j) { return Surfaces[LowestLayer][i][j]; }

// Whether the block and its grid-point lines fit the structured arrays and
// the lines the column corrections read around it.
bool fits(const BlockRecord& r) { return levelCorrectionBoundsHold(r.istart, r.iend, r.jstart, r.jend); }

bool workArraysExist() {
    return Xgrid && Ygrid && zval && pointbed && g13ij && nolevelsij && activeij && blockpointij && blockcellij &&
           MGcell && Bslideflag && Bcellb;
}

// Bed cell of column (i, j) when it exists, else 0.
int bedCellOf(int i, int j) {
    const int v = pointbed[i][j];
    const long capacity = static_cast<long>(ni + 3) * (nj + 3);
    return v >= 1 && v <= NoBedCells && v < capacity ? v : 0;
}

// The columns around grid point (i, j).
constexpr int AroundDi[4] = {0, 1, 0, 1}, AroundDj[4] = {0, 0, 1, 1};

// Mean groundwater level of the bed cells around grid point (i, j) that
// `counts` accepts; `accepted` their number.
template <class Counts>
double meanWaterLevel(int i, int j, Counts counts, int& accepted) {
    double sum = 0;
    accepted = 0;
    for (int m = 0; m < 4; ++m) {
        const int v = bedCellOf(i + AroundDi[m], j + AroundDj[m]);
        if (v > 0 && counts(v)) {
            sum += Bwaterlevel[v];
            ++accepted;
        }
    }
    return sum / (accepted + 1e-20);
}

// Upper-zone level from the groundwater for a later build of makeSlideBlock,
// into Surfaces[5] at the slide block's grid points (bounded by the bed after).
void upperZoneFromGroundwater(const BlockRecord& r, int shift) {
    const int J = r.jstart;
    if (r.istart == r.iend || r.jstart == r.jend) {
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = J - 1; j <= r.jend; ++j) {
                int n;
                S(i, j) = meanWaterLevel(i, j, [](int) { return true; }, n);
            }
        return;
    }
    for (int i = r.istart; i <= r.iend - 1; ++i)
        for (int j = J - 1; j <= r.jend; ++j) {
            int n, sliding = 0;
            const double mean = meanWaterLevel(i, j, [&](int v) { sliding += Bslideflag[v] > 0; return true; }, n);
            const double s = sliding >= 3 ? mean : zval[i][j - shift][1];
            S(i, j) = std::max(s, LB(i, j - shift));
        }
    for (int j : {J - 1, r.jend})
        for (int i = r.istart - 1; i <= r.iend; ++i) S(i, j) = std::max(S(i, j), LB(i, j - shift));
    for (int i : {r.istart - 1, r.iend})
        for (int j = J; j <= r.jend; ++j) S(i, j) = std::max(zval[i][j - shift][1], LB(i, j));
}

// makeSlideBlock2: the mean groundwater level of the bed cells with cells
// around each grid point, 0 when none.
void upperZoneFromWetBedCells(const BlockRecord& r) {
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            int n;
            S(i, j) = meanWaterLevel(i, j, [](int v) { return Bcellb[v] >= 1; }, n);
        }
}

// Plan, bed, S and bottom at every grid point of the slide block.
void planAndLevels(const BlockRecord& r, int shift, const Variant& v, bool first) {
    const bool groundwater = Bwaterlevel != nullptr;
    if (groundwater && !first && v.upperZoneRule) upperZoneFromGroundwater(r, shift);
    if (groundwater && !v.upperZoneRule) upperZoneFromWetBedCells(r);
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            const int jj = j - shift;
            Xgrid[i][j] = Xgrid[i][jj];
            Ygrid[i][j] = Ygrid[i][jj];
            const double bed = zval[i][jj][1];
            zval[i][j][nk] = bed;
            // Without groundwater levels the sediment body is one upper zone up to the bed.
            const double s = (v.upperZoneRule && first) || !groundwater ? bed : std::min(S(i, j), bed);
            S(i, j) = S(i, jj) = s;
            zval[i][j][1] = v.bottomCells ? std::min(LB(i, jj), s - LeastBottomHeight) : LB(i, jj);
            LB(i, j) = LB(i, jj);
            if (v.upperZoneRule && first) Surfaces[ClearedLayer][i][j] = Surfaces[ClearedLayer][i][jj] = 0;
        }
}

// Level counts of the slide block's grid points, never more than the column
// slots above the bottom cell allow.
void levelCounts(const BlockRecord& r, const Variant& v) {
    const double dry = Freal(94, 1), thin = Freal(94, 2), reference = MaxDepth + 1e-10;
    const int most = v.bottomCells ? nk - 1 : nk;
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
            blockpointij[i][j] = 2;
            int n;
            if (v.bottomCells) {
                const double D = zval[i][j][nk] - S(i, j);
                if (Fint(236, 1) == 3) {
                    n = D > thin ? 2 : 1;
                } else if (D < thin) {
                    n = 1;
                } else {
                    double x = (nk - 3) * std::pow(D * Freal(192) / reference, Freal(504));
                    if (!(x < nk - 3)) x = nk - 3;
                    if (!(x > 2)) x = 2;
                    n = static_cast<int>(x) + 2;
                }
            } else {
                const double D = zval[i][j][nk] - zval[i][j][1];
                if (D < dry) {
                    n = 1;
                } else if (D < thin) {
                    n = 2;
                } else {
                    double x = (nk - 2) * std::pow(D * Freal(192) / reference, Freal(87));
                    if (!(x < nk - 2)) x = nk - 2;
                    if (!(x > 0)) x = 0;
                    n = static_cast<int>(x) + 2;
                }
            }
            nolevelsij[i][j] = std::clamp(n, 1, std::max(most, 1));
        }
}

// Column counts, the corrections, the blocked columns and the G 13 areas
// carried over to the slide block's columns.
void columnCounts(const BlockRecord& r, int shift, const Variant& v) {
    const int most = v.bottomCells ? nk - 2 : nk - 1;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const bool blocked = g13ij[i][j] != 0;
            activeij[i][j] = blocked ? 0 : std::clamp(columnCount(i, j), 0, std::max(most, 0));
            blockcellij[i][j] = blocked ? 0 : 1;
        }
    correctColumnCells(r.istart, r.iend, r.jstart, r.jend);
    for (int g = 1; g <= std::min(G13Count, MaxG13); ++g) {
        const G13Record& a = G13List[g];
        for (int i = std::max(a.ifirst, r.istart); i <= std::min(a.ilast, r.iend); ++i)
            for (int j = std::max(a.jfirst + shift, r.jstart); j <= std::min(a.jlast + shift, r.jend); ++j) {
                activeij[i][j] = 0;
                if (v.bottomCells) blockcellij[i][j] = 0;
            }
    }
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) activeij[i][j] = std::clamp(activeij[i][j], 0, std::max(most, 0));
}

int firstStackLevel(int i, int j) { return nk - activeij[i][j] + 1; }

void numberStack(int i, int j) {
    for (int k = firstStackLevel(i, j); k <= nk; ++k) MGcell[i][j][k] = ++NoCells;
}

void numberBottom(int i, int j) {
    MGcell[i][j][BottomSlot] = ++NoCells;
    zval[i][j][0] = NoCells;
}

void numberCells(const BlockRecord& r, const Variant& v) {
    if (!v.bottomCells) {
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int i = r.istart; i <= r.iend; ++i) NoCells = numberTopAligned(i, j, NoCells);
        return;
    }
    if (Fint(339) == 0) {
        for (int j = r.jstart; j <= r.jend; ++j)
            for (int i = r.istart; i <= r.iend; ++i) {
                numberBottom(i, j);
                numberStack(i, j);
            }
        return;
    }
    for (int j = r.jstart; j <= r.jend; ++j)
        for (int i = r.istart; i <= r.iend; ++i) numberBottom(i, j);
    for (int j = r.jstart; j <= r.jend; ++j)
        for (int i = r.istart; i <= r.iend; ++i)
            if (activeij[i][j] > 0) numberStack(i, j);
}

bool built(int i, int j) { return blockcellij[i][j] > 0 || activeij[i][j] > 0; }

// Corner grid points of column (i, j), corners 1..4.
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

// Neighbour columns by side code 1..4.
constexpr int SideDi[5] = {0, 0, 1, 0, -1};
constexpr int SideDj[5] = {0, -1, 0, 1, 0};

bool inBlock(const BlockRecord& r, int i, int j) {
    return i >= r.istart && i <= r.iend && j >= r.jstart && j <= r.jend;
}

// Every cell of the block starts without topology: a numbered bottom cell of
// a column that is not built stays empty instead of keeping an older grid's links.
void clearCells(int first, int last) {
    for (int c = first; c <= last; ++c) {
        for (int side = SideSouth; side <= SideTop; ++side) faceOf(side)[c] = neighbourOf(side)[c] = 0;
        for (int m = 1; m <= 8; ++m) cornerPoint(m)[c] = 0;
    }
}

// Bottom cell of column (i, j): from the block bottom up to S.
void stageBottomCell(const BlockRecord& r, int i, int j) {
    stageColumnCell(i, j, 1, 1);
    for (int m = 1; m <= 4; ++m) {
        const int gi = i + CornerDi[m], gj = j + CornerDj[m];
        NewCell.z[m + 4] = S(gi, gj);
    }
    // A column that is not built has no bottom cell to join.
    for (int side = SideSouth; side <= SideWest; ++side) {
        const int ni2 = i + SideDi[side], nj2 = j + SideDj[side];
        NewCell.cell[side] = inBlock(r, ni2, nj2) && built(ni2, nj2) ? MGcell[ni2][nj2][BottomSlot] : 0;
    }
    NewCell.cell[SideBottom] = MGcell[i][j][1];
    NewCell.cell[SideTop] = MGcell[i][j][3];
    stageSharedFaces(r, i, j, true);
}

// Corner levels of the stacked cell n (from 1) at level k between the stack's
// foot F and top T at a corner of L levels.
void stackCorner(int n, int k, int L, double foot, double T, double& bottom, double& top) {
    const double d = L - 1 + 1e-10, cap = 1 - 1 / d;
    double fb = (nk - k + 1) / d, ft = std::min((nk - k) / d, cap);
    if (n >= 2) fb = std::min(fb, cap);
    auto snap = [](double f) { return f > 0.99999 ? 1.0 : f < 1e-10 ? 0.0 : f; };
    fb = snap(fb);
    ft = snap(ft);
    if (foot > T) fb = ft = 0;
    bottom = foot * fb + (1 - fb) * T;
    top = foot * ft + (1 - ft) * T;
}

// Stacked cell n at level k of column (i, j): corners, neighbours, faces.
void stageStackCell(const BlockRecord& r, const Variant& v, int i, int j, int n, int k) {
    stageColumnCell(i, j, 1, nk);
    for (int m = 1; m <= 4; ++m) {
        const int gi = i + CornerDi[m], gj = j + CornerDj[m];
        const double foot = v.bottomCells ? S(gi, gj) : zval[gi][gj][1];
        stackCorner(n, k, nolevelsij[gi][gj], foot, zval[gi][gj][nk], NewCell.z[m], NewCell.z[m + 4]);
    }
    const int a = activeij[i][j];
    for (int side = SideSouth; side <= SideWest; ++side) {
        const int ni2 = i + SideDi[side], nj2 = j + SideDj[side];
        if (!inBlock(r, ni2, nj2)) continue;
        const int a2 = activeij[ni2][nj2];
        const int lowest = a2 > 0 ? MGcell[ni2][nj2][firstStackLevel(ni2, nj2)] : 0;
        NewCell.cell[side] = bottomFollowingRule(n, a, a2, lowest, MGcell[ni2][nj2][k]);
    }
    NewCell.cell[SideTop] = k < nk ? MGcell[i][j][k + 1] : 0;
    NewCell.cell[SideBottom] = MGcell[i][j][k - 1];
    if (v.bottomCells && n == 1 && NewCell.cell[SideBottom] == 0 && k > 2) {
        // The stack hangs from the bottom cell: the column walk goes on, no flux crosses.
        Ccellt[MGcell[i][j][BottomSlot]] = MGcell[i][j][k];
    }
    stageSharedFaces(r, i, j, NewCell.cell[SideBottom] == 0);
}

// Builds the numbered cells column by column; false when the capacities were reached.
bool buildColumns(const BlockRecord& r, const Variant& v) {
    for (int j = r.jstart; j <= r.jend; ++j)
        for (int i = r.istart; i <= r.iend; ++i) {
            if (!built(i, j)) continue;
            const int bottom = v.bottomCells ? MGcell[i][j][BottomSlot] : 0;
            if (bottom > 0) {
                stageBottomCell(r, i, j);
                buildCell(r, bottom, i, j, BottomSlot, false);
                if (capacityReached()) return false;
            }
            const int first = firstStackLevel(i, j);
            for (int k = first; k <= nk; ++k) {
                const int c = MGcell[i][j][k];
                if (c <= 0) continue;
                stageStackCell(r, v, i, j, k - first + 1, k);
                const bool onBottom = bottom > 0 && NewCell.cell[SideBottom] == bottom;
                buildCell(r, c, i, j, k, false);
                if (capacityReached()) return false;
                if (onBottom) {
                    Ccellb[c] = 0;
                    Fcell2[Csurfb[c]] = 0;
                }
            }
        }
    return true;
}

int buildSlideBlock(int a, const Variant& v) {
    const int b = a + 1;
    if (a < 1 || b > MaxBlocks || a > NoBlocks) {
        logPrintf("Error: no slide block can follow block %d (%d blocks)\n\n", a, NoBlocks);
        return -1;
    }
    if (!Surfaces || NoSurfaceLayers <= ClearedLayer || !workArraysExist()) {
        logPrintf("Error: the level fields of the slide block are not allocated\n\n");
        return -1;
    }
    const BlockRecord& A = BlockTable[a];
    const int shift = A.jend + 3 - A.jstart;
    BlockRecord r = BlockTable[b];
    r.istart = A.istart;
    r.iend = A.iend;
    r.jstart = A.jend + 3;
    r.jend = r.jstart + A.jend - A.jstart;
    if (!fits(A) || !fits(r)) {
        const bool jShort = r.jend > nj - 1;
        logPrintf("Error in allocation of blocks: the slide block after block %d needs %s = %d or more; increase %s "
                  "integer on G 1 data set\n\n",
                  a, jShort ? "nj" : "ni", jShort ? r.jend + 1 : r.iend + 1, jShort ? "2nd" : "1st");
        return -1;
    }

    // Block count: a slide block already in the table is rebuilt in place.
    if (BlockTable[b].slide > 0) {
        if (NoBlocks == a) NoBlocks = b;
    } else {
        if (NoBlocks > a) {
            logPrintf("Error: the slide block must follow block %d as the last block, but block %d is a grid block\n\n",
                      a, b);
            return -1;
        }
        NoBedCells = 0;
        NoBlocks += 1;
    }
    if (v.resetCounts) {
        NoCells = A.cellend;
        NoSurfaces = A.surfend;
        NoPoints = A.pointend;
    }
    r.slide = 1;
    r.kind = 0;
    r.derived = 0;
    r.nested = 0;
    r.interpolate = 1;
    r.levels = nk;
    r.cellstart = NoCells + 1;
    r.surfstart = NoSurfaces + 1;
    r.pointstart = NoPoints + 1;
    BlockTable[b] = r;
    if (v.upperZoneRule) G26Flag[b] = 0;

    const bool first = SlideBlockBuilt == 0;
    planAndLevels(r, shift, v, first);
    if (v.upperZoneRule) SlideBlockBuilt = 1;
    levelCounts(r, v);
    columnCounts(r, shift, v);
    numberCells(r, v);

    BlockRecord& rec = BlockTable[b];
    if (capacityReached()) return capacityOverflow();
    clearCells(rec.cellstart, NoCells);
    if (!buildColumns(rec, v)) return capacityOverflow();
    rec.cellend = NoCells;
    rec.surfend = NoSurfaces;
    rec.pointend = NoPoints;
    if (v.upperZoneRule) setActiveRange();
    return 0;
}

}  // namespace

int makeSlideBlock(int a) { return buildSlideBlock(a, First); }

int makeSlideBlock2(int a) { return buildSlideBlock(a, Second); }

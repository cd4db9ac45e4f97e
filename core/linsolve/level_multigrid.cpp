// Multigrid starting field of the 2D level equation.
//
// The column equations are copied into the level-1 cells and merged into the
// coarser levels with the couplings inside each 2 x 2 group taken off the
// diagonal; the levels are swept from the coarsest down, each carrying its
// values into its children, and level 1 is written into the bottom cells.
// The fixed-cells form keeps the current field as the starting guess, leaves
// pinned cells out of the coarse sums and, for F 343 3, ties one cell of
// every level on its east side to the reference column's value (those links
// stay until the levels are rebuilt). A reference column without a cell
// skips the anchoring with one warning instead of reading outside the grid.
#include "core/linsolve/level_solvers.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/multigrid.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr double PinnedCap = 1e15;
constexpr double LiveCap = 1e-14;
constexpr double TinyDiagonal = 1e-15;
constexpr double TiedCoupling = 1e-15;
constexpr int CoarseSweeps = 6;
constexpr int SmallLevel = 9;  // cells; such a last level is not worth a sweep

std::atomic<bool> ReferenceWarned{false};

const BlockRecord& levelRecord(int l) { return BlockTable[MGLevelRecord + l - 1]; }
int levelCells(int l) { return levelRecord(l).cellend - levelRecord(l).cellstart + 1; }

// The levels exist and their records and cells lie inside the tables.
bool levelsUsable() {
    if (!MGLink || MGLevelCount < 2 || MGLevelRecord < 1 || MGLevelRecord + MGLevelCount - 2 >= BlockTableSize)
        return false;
    for (int l = 1; l < MGLevelCount; ++l) {
        const BlockRecord& r = levelRecord(l);
        if (r.cellstart < 1 || r.cellend >= MaxCeller + UnstructuredSlack) return false;
    }
    return true;
}

// Levels 1 .. n - 1 take part: at most F 168, and a last level of a handful
// of cells is dropped (twice).
int levelsToUse() {
    int n = std::min(MGLevelCount, Fint(168));
    for (int k = 0; k < 2; ++k)
        if (n >= 2 && levelCells(n - 1) <= SmallLevel) --n;
    return n;
}

void clearSecondNeighbours(int c) {
    for (double* a : {Caee, Caww, Cann, Cass})
        if (a) a[c] = 0.0;
}

void copyLevelOne(bool fixed) {
    const BlockRecord& one = levelRecord(1);
    for (int C = one.cellstart; C <= one.cellend; ++C) {
        const int c = MGLink[C].child1;
        Csource[C] = Csource[c];
        Cae[C] = Cae[c];
        Caw[C] = Caw[c];
        Can[C] = Can[c];
        Cas[C] = Cas[c];
        Cap[C] = Cap[c];
        clearSecondNeighbours(C);
        Cf[C] = fixed ? Cf[c] : 0.0;
        if (fixed && Cap[C] > PinnedCap) {
            // A pinned column enters the coarse equations as an ordinary
            // neighbour: no source, the side sum as diagonal.
            Csource[C] = 0.0;
            Cap[C] = Caw[C] + Cae[C] + Can[C] + Cas[C];
        }
    }
}

// Level l from its children at level l - 1: children c1 at (i, j), c2 at
// (i, j + h), c3 at (i + h, j + h), c4 at (i + h, j).
template <bool Fixed>
void mergeLevel(int l, bool dropNorthSouth) {
    const BlockRecord& r = levelRecord(l);
    for (int C = r.cellstart; C <= r.cellend; ++C) {
        const MGLinkRecord& m = MGLink[C];
        const int c1 = m.child1, c2 = m.child2, c3 = m.child3, c4 = m.child4;
        double ap = 0.0, source = 0.0, fsum = 0.0;
        int live = 0;
        for (int child : {c1, c2, c3, c4}) {
            if (child <= 0) continue;
            if (!Fixed || Cap[child] < PinnedCap) {
                ap += Cap[child];
                source += Csource[child];
            }
            if (Fixed && Cap[child] > LiveCap) {
                fsum += Cf[child];
                ++live;
            }
        }
        const double half = Fixed ? 0.5 : 1.0;
        double w = half * (Caw[c1] + Caw[c2]), s = half * (Cas[c1] + Cas[c4]);
        double n = half * (Can[c2] + Can[c3]), e = half * (Cae[c3] + Cae[c4]);
        ap -= Caw[c4] + Caw[c3] + Can[c1] + Can[c4] + Cae[c1] + Cae[c2] + Cas[c2] + Cas[c3];
        if (Fixed) ap -= w + s + n + e;
        ap = std::max(ap, TinyDiagonal);
        if (dropNorthSouth) {
            // Kept positive: the sweeps divide by it.
            ap = std::max(ap - (n + s), TinyDiagonal);
            n = s = 0.0;
        }
        Cap[C] = ap;
        Csource[C] = source;
        Caw[C] = w;
        Cas[C] = s;
        Can[C] = n;
        Cae[C] = e;
        clearSecondNeighbours(C);
        Cf[C] = Fixed && live > 0 ? fsum / live : 0.0;
    }
}

// The bottom cell of the F 91 column, 0 when the column is outside the grid
// or dry.
int referenceCell() {
    const int i = Fint(91, 1), j = Fint(91, 2);
    if (i < 0 || j < 0 || i > ni + 1 || j > nj + 1 || !zval) return 0;
    const double z = zval[i][j][0];
    return z >= 1 && z <= NoCells ? static_cast<int>(z) : 0;
}

// F 343 3: the reference column's value, and on every level the cell above
// it that has a west but no east coupling tied eastward to that value.
void anchorToReference(int levels) {
    const int R = referenceCell();
    if (R == 0) {
        if (!ReferenceWarned.exchange(true))
            logPrintf("Warning: F 91 reference column (%d,%d) has no cell, no anchoring in the 2D multigrid pass\n",
                      Fint(91, 1), Fint(91, 2));
        return;
    }
    if (Cap[R] != 0.0) Cf[R] = Csource[R] / Cap[R];
    int A = R;
    for (int l = 1; l < levels; ++l) {
        const BlockRecord& r = levelRecord(l);
        if (r.active != 0 || r.cellend <= 0) continue;
        A = MGLink[A].parent;
        if (A <= 0) return;
        if (Caw[A] > 0 && Cae[A] < TiedCoupling) {
            Cae[A] = Caw[A];
            Cap[A] += Caw[A];
            Ccelle[A] = R;
        }
    }
}

void solveCoarseLevels(int levels) {
    for (int l = levels - 1; l >= 2; --l) {
        const BlockRecord& r = levelRecord(l);
        if (r.derived <= 2) continue;
        symmetricGaussSeidel2D(r.cellstart, r.cellend, CoarseSweeps);
        for (int C = r.cellstart; C <= r.cellend; ++C) {
            const MGLinkRecord& m = MGLink[C];
            for (int child : {m.child1, m.child2, m.child3, m.child4})
                if (child > 0) Cf[child] = Cf[C];
        }
    }
}

// One sweep of level 1, in F 206 chunks on the threads or serially, and the
// result into the bottom cells (the rest of each column is left alone).
void finishLevelOne() {
    const BlockRecord& one = levelRecord(1);
    const int chunks = Fint(206);
    if (chunks > 0 && !g50Serial(9) && Fint(164) < 27)
        symmetricGaussSeidel2DChunks(one.cellstart, one.cellend, chunks, 1);
    else
        symmetricGaussSeidel2D(one.cellstart, one.cellend, 1);
    for (int C = one.cellstart; C <= one.cellend; ++C) Cf[MGLink[C].child1] = Cf[C];
}

void multigridPass(bool fixed) {
    if (!levelsUsable()) return;
    const int levels = levelsToUse();
    if (levels <= 1) return;
    Caw[0] = Cae[0] = Can[0] = Cas[0] = 0.0;
    copyLevelOne(fixed);
    const int northSouthFrom = Fint(468) + 1;  // levels above it lose their north and south couplings
    for (int l = 2; l < levels; ++l) {
        if (fixed)
            mergeLevel<true>(l, l > northSouthFrom);
        else
            mergeLevel<false>(l, false);
    }
    if (fixed && Fint(343) == 3) anchorToReference(levels);
    if (Fint(168) > 1) solveCoarseLevels(levels);
    finishLevelOne();
}

}  // namespace

void multigrid2D() { multigridPass(false); }

void multigrid2DFixedCells() { multigridPass(true); }

void resetLevelMultigridWarnings() { ReferenceWarned = false; }

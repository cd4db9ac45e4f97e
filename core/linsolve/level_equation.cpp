// Point Gauss-Seidel solver of the 2D level equation at the bottom cells.
//
// Five-point variants sweep the bottom cells of each block in cell order,
// forward then backward, gathered once per call into LevelEquationCells so
// that the hundreds of sweeps of a call never scan the upper cells; the
// nine-point variants and 42 walk the block's columns in their (i, j) orders
// from a column table gathered the same way. Stencil and bound are template
// parameters. A bottom cell with Cap 0 (nothing assembled there) keeps its
// value, with one warning per run, instead of dividing by zero.
#include "core/linsolve/level_solvers.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace {

std::atomic<void (*)(int)> LevelCheck{nullptr};
std::atomic<bool> ZeroCapWarned{false};
std::atomic<bool> EstimateWarned{false};
std::atomic<int> LastSweeps{0};

int lastBlock() { return std::min(NoBlocks, MaxBlocks); }

bool takesPart(int b) { return BlockTable[b].derived == 0 && G26Flag[b] == 1; }

// Slots of LevelEquationCells.
int listCapacity() {
    std::size_t e[4];
    if (!LevelEquationCells || unstructuredArrayExtents("LevelEquationCells", e) < 1) return 0;
    return static_cast<int>(e[0]);
}

// The bottom cell of column (i, j) from zval; 0 for a dry column or a slot
// naming no cell of the grid.
int planBottom(int i, int j) {
    const double z = zval[i][j][0];
    return z >= 1 && z <= NoCells ? static_cast<int>(z) : 0;
}

// The equation at the bottom cells, gathered once per call.
struct LevelEquation {
    double* f;
    const int *ce, *cw, *cn, *cs;
    const double *ae, *aw, *an, *as, *ap, *src;
    const double *ane, *ase, *anw, *asw;  // corner coefficients: Caee, Cass, Cann, Caww
    const double* bound;                  // per bed cell
    const int* bed;
};

LevelEquation levelEquation(const double* bound) {
    return LevelEquation{Cf,  Ccelle, Ccellw, Ccelln, Ccells, Cae,  Caw,  Can,   Cas,     Cap,
                         Csource, Caee, Cass, Cann,  Caww,   bound, Cbedcell};
}

// Point update of cell c written at once; returns the change. A cell
// without a diagonal keeps its value and is remembered in zeroCap.
template <bool Nine, bool Bounded>
inline double update(const LevelEquation& k, int c, int& zeroCap) {
    double* const f = k.f;
    const double ap = k.ap[c];
    if (ap == 0.0) {
        if (zeroCap == 0) zeroCap = c;
        return 0.0;
    }
    const int e = k.ce[c], w = k.cw[c], n = k.cn[c], s = k.cs[c];
    double sum = f[e] * k.ae[c] + f[w] * k.aw[c] + f[n] * k.an[c] + f[s] * k.as[c] + k.src[c];
    if constexpr (Nine) {
        // A corner's first choice runs through the side neighbour; at a block
        // corner the other way round; cell 0 when neither exists.
        int ne = k.ce[n], se = k.ce[s], nw = k.cw[n], sw = k.cw[s];
        if (ne == 0) ne = k.cn[e];
        if (se == 0) se = k.cs[e];
        if (nw == 0) nw = k.cn[w];
        if (sw == 0) sw = k.cs[w];
        sum += f[ne] * k.ane[c] + f[se] * k.ase[c] + f[nw] * k.anw[c] + f[sw] * k.asw[c];
    }
    double v = sum / ap;
    if constexpr (Bounded) v = std::max(v, k.bound[k.bed[c]]);
    const double old = f[c];
    f[c] = v;
    return v - old;
}

// --- five-point sweeps over the bottom cells in cell order ----------------

// The bottom cells of one block: a stretch of the gathered list, or (when the
// list is full, which a sound grid never makes) the block's cell range
// walked with the Ccellb test.
struct CellStretch {
    bool listed;
    int first, last;  // list slots, or cell numbers
};

struct BottomCells {
    CellStretch stretch[MaxBlocks + 1];
    int count = 0;
};

BottomCells gatherBottomCells() {
    BottomCells g;
    int* const list = LevelEquationCells;
    const int capacity = listCapacity();
    int used = 0;
    for (int b = 1; b <= lastBlock(); ++b) {
        if (!takesPart(b)) continue;
        const BlockRecord& r = BlockTable[b];
        const int first = std::max(r.cellstart, 1), last = std::min(r.cellend, NoCells);
        CellStretch s{true, used, used - 1};
        for (int c = first; c <= last && s.listed; ++c) {
            if (Ccellb[c] != 0) continue;
            if (used >= capacity) s.listed = false;
            else list[used++] = c;
        }
        if (s.listed) {
            s.last = used - 1;
        } else {
            used = s.first;
            s = CellStretch{false, first, last};
        }
        g.stretch[g.count++] = s;
    }
    return g;
}

template <bool Bounded>
void forwardPass(const LevelEquation& k, const BottomCells& g, int& zeroCap) {
    const int* const list = LevelEquationCells;
    for (int n = 0; n < g.count; ++n) {
        const CellStretch& s = g.stretch[n];
        if (s.listed) {
            for (int p = s.first; p <= s.last; ++p) update<false, Bounded>(k, list[p], zeroCap);
        } else {
            for (int c = s.first; c <= s.last; ++c)
                if (Ccellb[c] == 0) update<false, Bounded>(k, c, zeroCap);
        }
    }
}

// Backward within each block, the blocks in table order; returns the summed
// absolute change and counts the cells.
template <bool Bounded>
double backwardPass(const LevelEquation& k, const BottomCells& g, long& count, int& zeroCap) {
    const int* const list = LevelEquationCells;
    double sum = 0.0;
    for (int n = 0; n < g.count; ++n) {
        const CellStretch& s = g.stretch[n];
        if (s.listed) {
            for (int p = s.last; p >= s.first; --p) sum += std::fabs(update<false, Bounded>(k, list[p], zeroCap));
            count += s.last - s.first + 1;
        } else {
            for (int c = s.last; c >= s.first; --c)
                if (Ccellb[c] == 0) {
                    sum += std::fabs(update<false, Bounded>(k, c, zeroCap));
                    ++count;
                }
        }
    }
    return sum;
}

// Up to maxSweeps symmetric sweeps, stopping when the mean change of a
// sweep falls below tolerance. Returns the sweeps made.
template <bool Bounded>
int sweepToTolerance(const LevelEquation& k, const BottomCells& g, int maxSweeps, double tolerance, int& zeroCap) {
    for (int it = 1; it <= maxSweeps; ++it) {
        forwardPass<Bounded>(k, g, zeroCap);
        long count = 0;
        const double sum = backwardPass<Bounded>(k, g, count, zeroCap);
        if (tolerance > sum / (count + 1e-15)) return it;
    }
    return std::max(maxSweeps, 0);
}

// --- column walks of the nine-point variants and 42 ----------------------

// The bottom cells of one block's columns: a table in the gathered list
// (i outer, j inner), or zval itself when the list is full.
struct ColumnTable {
    const int* cells;  // null: read zval
    int istart, iend, jstart, jend;
    int at(int i, int j) const {
        return cells ? cells[(i - istart) * (jend - jstart + 1) + (j - jstart)] : planBottom(i, j);
    }
};

struct BlockColumns {
    ColumnTable table[MaxBlocks + 1];
    int count = 0;
};

BlockColumns gatherColumns() {
    BlockColumns g;
    int* const list = LevelEquationCells;
    const int capacity = listCapacity();
    long used = 0;
    for (int b = 1; b <= lastBlock(); ++b) {
        if (!takesPart(b)) continue;
        const BlockRecord& r = BlockTable[b];
        if (checkBlockBounds(r) != 0 || r.iend < r.istart || r.jend < r.jstart) continue;
        ColumnTable t{nullptr, r.istart, r.iend, r.jstart, r.jend};
        const long size = static_cast<long>(r.iend - r.istart + 1) * (r.jend - r.jstart + 1);
        if (used + size <= capacity) {
            int* cells = list + used;
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend; ++j) *cells++ = planBottom(i, j);
            t.cells = list + used;
            used += size;
        }
        g.table[g.count++] = t;
    }
    return g;
}

// One pass over a block's columns, i outer and j inner, each ascending or
// descending.
template <bool Nine, bool Bounded>
void columnPass(const LevelEquation& k, const ColumnTable& t, bool iUp, bool jUp, int& zeroCap) {
    const int lines = t.iend - t.istart + 1, columns = t.jend - t.jstart + 1;
    for (int a = 0; a < lines; ++a) {
        const int i = iUp ? t.istart + a : t.iend - a;
        for (int b = 0; b < columns; ++b) {
            const int c = t.at(i, jUp ? t.jstart + b : t.jend - b);
            if (c != 0) update<Nine, Bounded>(k, c, zeroCap);
        }
    }
}

// Four orders per sweep: i up j up, i up j down, i down j up, i down j down.
template <bool Nine, bool Bounded>
void fourOrderSweeps(const LevelEquation& k, const BlockColumns& g, int sweeps, int& zeroCap) {
    for (int it = 0; it < sweeps; ++it)
        for (int n = 0; n < g.count; ++n) {
            const ColumnTable& t = g.table[n];
            columnPass<Nine, Bounded>(k, t, true, true, zeroCap);
            columnPass<Nine, Bounded>(k, t, true, false, zeroCap);
            columnPass<Nine, Bounded>(k, t, false, true, zeroCap);
            columnPass<Nine, Bounded>(k, t, false, false, zeroCap);
        }
}

// Variant 42: i descending, for each i the j line up and then down.
void lineOrderSweeps(const LevelEquation& k, const BlockColumns& g, int sweeps, int& zeroCap) {
    for (int it = 0; it < sweeps; ++it)
        for (int n = 0; n < g.count; ++n) {
            const ColumnTable& t = g.table[n];
            for (int i = t.iend; i >= t.istart; --i) {
                for (int j = t.jstart; j <= t.jend; ++j)
                    if (const int c = t.at(i, j)) update<false, false>(k, c, zeroCap);
                for (int j = t.jend; j >= t.jstart; --j)
                    if (const int c = t.at(i, j)) update<false, false>(k, c, zeroCap);
            }
        }
}

// --- the pieces around the sweeps ------------------------------------------

bool cornersExist() { return Caee && Cass && Cann && Caww; }

// Bsurfaceestimate for the bounded variants; null (and one warning) when the
// case keeps no estimates.
const double* estimateBound(int variant) {
    if (Bsurfaceestimate) return Bsurfaceestimate;
    if (!EstimateWarned.exchange(true))
        logPrintf("Warning: level equation %d needs Bsurfaceestimate (F 351 above 0), solved without its lower "
                  "bound\n",
                  variant);
    return nullptr;
}

int bedCapacity() { return (ni + 3) * (nj + 3); }

// F 371: the columns of block 1 at least at Bsurfacework.
void raiseToWorkingLevels() {
    if (Fint(371) < 1 || !Bsurfacework || !zval || NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    if (checkBlockBounds(r) != 0) return;
    const int beds = bedCapacity();
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c = planBottom(i, j);
            if (c == 0) continue;
            const int b = Cbedcell[c];
            if (b >= 0 && b < beds) Cf[c] = std::max(Cf[c], Bsurfacework[b]);
        }
}

void multigridPass() {
    if (Fint(36) == 9 && Fint(486) == 0)
        multigrid2DFixedCells();
    else
        multigrid2D();
}

void checkEquation(int location) {
    if (auto check = LevelCheck.load()) check(location);
}

void reportZeroCap(int cell) {
    if (cell != 0 && !ZeroCapWarned.exchange(true))
        logPrintf("Warning: 2D level equation has Cap = 0 at cell %d, its value is kept\n", cell);
}

// Variants 4 and 43.
int solveFivePoint(int variant, int& zeroCap) {
    const bool bounded = variant == 43;
    const int f168 = Fint(168), f343 = Fint(343), maxSweeps = Fint(239, 2);
    if (!bounded && f168 > 0 && f343 > 2) {
        const bool check = Fint(369) == 1;
        if (check) checkEquation(8);
        multigridPass();
        if (check) checkEquation(9);
    }
    if (bounded && f168 > 0 && (maxSweeps <= 9 || f343 == 3)) multigrid2D();

    const double* bound = bounded ? estimateBound(variant) : nullptr;
    const LevelEquation k = levelEquation(bound);
    const BottomCells g = gatherBottomCells();
    const double tolerance = Freal(345);
    return bound ? sweepToTolerance<true>(k, g, maxSweeps, tolerance, zeroCap)
                 : sweepToTolerance<false>(k, g, maxSweeps, tolerance, zeroCap);
}

// Variants 8 and 83.
int solveNinePoint(int variant, int& zeroCap) {
    const int sweeps = std::max(Fint(239, 1), 0);
    const double* bound = variant == 83 ? estimateBound(variant) : nullptr;
    const LevelEquation k = levelEquation(bound);
    const BlockColumns g = gatherColumns();
    // Without the corner arrays (no nine-point assembly) the stencil is the five-point one.
    const bool nine = cornersExist();
    if (nine && bound) fourOrderSweeps<true, true>(k, g, sweeps, zeroCap);
    else if (nine) fourOrderSweeps<true, false>(k, g, sweeps, zeroCap);
    else if (bound) fourOrderSweeps<false, true>(k, g, sweeps, zeroCap);
    else fourOrderSweeps<false, false>(k, g, sweeps, zeroCap);
    return sweeps;
}

}  // namespace

void installLevelEquationCheck(void (*check)(int location)) { LevelCheck.store(check); }

void resetLevelSolverWarnings() {
    ZeroCapWarned = false;
    EstimateWarned = false;
    resetLevelMultigridWarnings();
    resetLineCorrectionWarnings();
}

int levelEquationSweeps() { return LastSweeps.load(); }

void solve2DEquation(int variant) {
    int sweeps = 0, zeroCap = 0;
    if (Cf && Cap && Ccellb && zval) {
        Caw[0] = Cae[0] = Can[0] = Cas[0] = 0.0;
        switch (variant) {
        case 4:
        case 43: sweeps = solveFivePoint(variant, zeroCap); break;
        case 8:
        case 83: sweeps = solveNinePoint(variant, zeroCap); break;
        case 42: {
            sweeps = 3;
            lineOrderSweeps(levelEquation(nullptr), gatherColumns(), sweeps, zeroCap);
            break;
        }
        default: break;
        }
        reportZeroCap(zeroCap);
    }
    LastSweeps = sweeps;
    raiseToWorkingLevels();
}

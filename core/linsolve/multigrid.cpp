// The multigrid correction of the equation in the context and the point
// solver of the coarse levels.
//
// The column equations are summed into the level-1 cells and those into the
// coarser levels; the levels are solved from the coarsest down, each level's
// values starting the next finer one. The pressure correction takes the
// level-1 values as its new field, the other equations add them as a
// correction of their residual (the per-cell residual arrays, F 153 1; without
// them the correction is left out with one warning). A level-1 cell without
// any side coupling (a column cut off on all four sides) gets the trivial
// equation 1 x = 0 and its column keeps its values.
#include "core/linsolve/multigrid.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <atomic>

using namespace linsolve;

namespace {

constexpr double PinnedCap = 1e15;
constexpr double TinyDiagonal = 1e-15;
constexpr double SubstituteDiagonal = 100.0;
// Ranges up to this many cells are swept serially by the two-region variants.
constexpr int SerialRange = 300;

std::atomic<bool> ResidualWarned[7];

using SweepFn = void (*)(int, int, int);

// Forward and backward in place, `iterations` times.
template <Stencil S, class A>
void levelSweep(int first, int last, int iterations) {
    const StencilArrays k = currentStencil();
    double* const f = Cf;
    const double* const ap = Cap;
    const double* const src = Csource;
    for (int it = 0; it < iterations; ++it) {
        for (int c = first; c <= last; ++c) A::store(f + c, horizontalNumerator<S, A>(k, f, c, src[c]) / ap[c]);
        for (int c = last; c >= first; --c) A::store(f + c, horizontalNumerator<S, A>(k, f, c, src[c]) / ap[c]);
    }
}

SweepFn levelSweepFunction(Stencil s, bool relaxed) {
    static const SweepFn plain[] = {levelSweep<Stencil::Six, PlainAccess>, levelSweep<Stencil::Twelve, PlainAccess>,
                                    levelSweep<Stencil::List, PlainAccess>,
                                    levelSweep<Stencil::ListSecond, PlainAccess>};
    static const SweepFn shared[] = {
        levelSweep<Stencil::Six, RelaxedAccess>, levelSweep<Stencil::Twelve, RelaxedAccess>,
        levelSweep<Stencil::List, RelaxedAccess>, levelSweep<Stencil::ListSecond, RelaxedAccess>};
    return (relaxed ? shared : plain)[static_cast<int>(s)];
}

// One Jacobi half step: `to` from `from` over first..last.
template <Stencil S>
void jacobiHalf(const double* from, double* to, int first, int last) {
    const StencilArrays k = currentStencil();
    for (int c = first; c <= last; ++c) to[c] = horizontalNumerator<S, PlainAccess>(k, from, c, Csource[c]) / Cap[c];
}

using HalfFn = void (*)(const double*, double*, int, int);

HalfFn jacobiFunction(Stencil s) { return s == Stencil::Twelve ? jacobiHalf<Stencil::Twelve> : jacobiHalf<Stencil::Six>; }

// Share t of `threads` consecutive shares of first..last, sizes differing by
// at most one, the larger ones first.
IndexRange share(int first, int last, int t, int threads) {
    const long n = static_cast<long>(last) - first + 1;
    const long q = n / threads, r = n % threads;
    const long lo = first + t * q + (t < r ? t : r);
    return {static_cast<int>(lo), static_cast<int>(lo + q + (t < r ? 1 : 0) - 1)};
}

// Jacobi pairs in one region, the threads meeting after each half step.
void jacobiOneRegion(HalfFn half, int first, int last, int sweeps) {
#pragma omp parallel
    {
        const IndexRange mine = share(first, last, omp_get_thread_num(), omp_get_num_threads());
        for (int it = 0; it < sweeps; ++it) {
            half(Cf, Cf2, mine.first, mine.last);
#pragma omp barrier
            half(Cf2, Cf, mine.first, mine.last);
#pragma omp barrier
        }
    }
}

// Jacobi pairs, each half step a region of its own.
void jacobiTwoRegions(HalfFn half, int first, int last, int sweeps) {
    for (int it = 0; it < sweeps; ++it) {
#pragma omp parallel
        {
            const IndexRange mine = share(first, last, omp_get_thread_num(), omp_get_num_threads());
            half(Cf, Cf2, mine.first, mine.last);
        }
#pragma omp parallel
        {
            const IndexRange mine = share(first, last, omp_get_thread_num(), omp_get_num_threads());
            half(Cf2, Cf, mine.first, mine.last);
        }
    }
}

double* residualArray(int equation) {
    switch (equation) {
    case 1: return Cres_u;
    case 2: return Cres_v;
    case 3: return Cres_w;
    case 5: return Cres_k;
    case 6: return Cres_eps;
    default: return nullptr;
    }
}

struct Level {
    int first, last;
    bool swept;  // derived above 2
};

Level level(int l) {
    const BlockRecord& r = BlockTable[MGLevelRecord + l - 1];
    return {r.cellstart, r.cellend, r.derived > 2};
}

void clearSecondNeighbours(int c) {
    for (double* a : {Caee, Caww, Cann, Cass})
        if (a) a[c] = 0.0;
}

struct SideSums {
    double w = 0, e = 0, n = 0, s = 0;
    double total() const { return w + e + n + s; }
};

SideSums columnSides(int lo, int hi) {
    SideSums t;
    for (int c = lo; c <= hi; ++c) {
        t.w += Caw[c];
        t.e += Cae[c];
        t.n += Can[c];
        t.s += Cas[c];
    }
    return t;
}

void storeSides(int c, const SideSums& t) {
    Caw[c] = t.w;
    Cae[c] = t.e;
    Can[c] = t.n;
    Cas[c] = t.s;
    clearSecondNeighbours(c);
}

// Side sums of a coarser cell from its children (element 0 adds nothing).
SideSums childSides(const MGLinkRecord& m) {
    SideSums t;
    t.w = Caw[m.child1] + Caw[m.child2];
    t.s = Cas[m.child1] + Cas[m.child4];
    t.n = Can[m.child2] + Can[m.child3];
    t.e = Cae[m.child3] + Cae[m.child4];
    return t;
}

void restrictPressure(int levels) {
    const bool freeSourcesOnly = Fint(36) == 16;
    const Level one = level(1);
    for (int C = one.first; C <= one.last; ++C) {
        const int lo = MGLink[C].child1, hi = MGLink[C].child2;
        double source = 0.0;
        for (int c = lo; c <= hi; ++c)
            if (!freeSourcesOnly || Cap[c] < PinnedCap) source += Csource[c];
        const SideSums t = columnSides(lo, hi);
        storeSides(C, t);
        const bool coupled = t.total() != 0.0;
        Cap[C] = coupled ? t.total() : 1.0;
        Csource[C] = coupled ? source : 0.0;
        Cf[C] = 0.0;
    }
    for (int l = 2; l < levels; ++l) {
        const Level lv = level(l);
        for (int C = lv.first; C <= lv.last; ++C) {
            const MGLinkRecord& m = MGLink[C];
            double source = 0.0;
            for (int child : {m.child1, m.child2, m.child3, m.child4})
                if (child > 0) source += Csource[child];
            const SideSums t = childSides(m);
            storeSides(C, t);
            const double ap = t.total();
            Cap[C] = ap < TinyDiagonal ? SubstituteDiagonal : ap;
            Csource[C] = source;
            Cf[C] = 0.0;
        }
    }
}

// With F 206 above 1 the level-1 sums and the carrying back into the columns
// are shared out by level-1 cells (each reads and writes its own column only,
// so the bits are those of one thread), and level 1 of an equation other than
// the pressure correction is swept in F 206 chunks like the pressure's.
bool sharedColumns() { return Fint(206) > 1 && !g50Serial(9); }

void restrictResidual(const double* r, int levels) {
    const Level one = level(1);
    const bool shared = sharedColumns();
#pragma omp parallel for schedule(static) if (shared)
    for (int C = one.first; C <= one.last; ++C) {
        const int lo = MGLink[C].child1, hi = MGLink[C].child2;
        double sum = 0.0;
        for (int c = lo; c <= hi; ++c) sum += r[c];
        const SideSums t = columnSides(lo, hi);
        storeSides(C, t);
        const double s = t.total();
        const bool coupled = s != 0.0;
        Csource[C] = coupled ? s * sum / (hi - lo + 1) : 0.0;
        Cap[C] = coupled ? 2.0 * s : 1.0;
        Cf[C] = 0.0;
    }
    for (int l = 2; l < levels; ++l) {
        const Level lv = level(l);
        for (int C = lv.first; C <= lv.last; ++C) {
            const MGLinkRecord& m = MGLink[C];
            int k = 0;
            double scaled = 0.0;
            for (int child : {m.child1, m.child2, m.child3, m.child4})
                if (child > 0) {
                    ++k;
                    scaled += Csource[child] / Cap[child];
                }
            const SideSums t = childSides(m);
            storeSides(C, t);
            double s = t.total();
            if (s < TinyDiagonal) s = SubstituteDiagonal;
            Csource[C] = s / (k + 1e-20) * scaled;
            Cap[C] = 2.0 * s;
            Cf[C] = 0.0;
        }
    }
}

// Coarse levels from the coarsest down to level 2, each carried into its
// children as their starting values.
void solveCoarseLevels(int levels) {
    const int sweeps = Fint(520);
    for (int l = levels - 1; l >= 2; --l) {
        const Level lv = level(l);
        if (!lv.swept) continue;
        symmetricGaussSeidel2D(lv.first, lv.last, sweeps);
        for (int C = lv.first; C <= lv.last; ++C) {
            const MGLinkRecord& m = MGLink[C];
            for (int child : {m.child1, m.child2, m.child3, m.child4})
                if (child > 0) Cf[child] = Cf[C];
        }
    }
}

// Level 1 of the pressure correction: in F 206 chunks that read each other's
// cells as they change, or in one serial call.
void solvePressureLevelOne(const Level& one) {
    const int sweeps = Fint(374);
    const int chunks = Fint(206);
    const long count = static_cast<long>(one.last) - one.first + 1;
    if (count <= 0) return;
    if (chunks != 0 && !g50Serial(9) && Fint(164) <= 26) {
        symmetricGaussSeidel2DChunks(one.first, one.last, chunks, sweeps);
    } else {
        symmetricGaussSeidel2D(one.first, one.last, sweeps);
    }
}

bool isolated(int C) { return Caw[C] + Cae[C] + Can[C] + Cas[C] == 0.0; }

}  // namespace

void resetMultigridWarnings() {
    for (std::atomic<bool>& w : ResidualWarned) w = false;
}

void symmetricGaussSeidel2D(int first, int last, int sweeps) {
    if (last < first || sweeps <= 0) return;
    const int variant = Fint(164);
    const Stencil s = equationStencil(true);
    const bool second = equationScheme(Equation) == 1;
    if (variant == 27 && Cf2) {
        jacobiOneRegion(jacobiFunction(equationStencil(false)), first, last, sweeps);
    } else if ((variant == 29 || variant == 30 || variant == 33) && !second && last - first > SerialRange && Cf2) {
        jacobiTwoRegions(jacobiFunction(equationStencil(false)), first, last, sweeps);
    } else {
        levelSweepFunction(s, false)(first, last, Fint(137) > 0 ? 1 : sweeps);
    }
}

void symmetricGaussSeidel2DChunks(int first, int last, int chunks, int sweeps) {
    const long count = static_cast<long>(last) - first + 1;
    if (count <= 0 || chunks <= 0 || sweeps <= 0) return;
    const Stencil s = equationStencil(true);
    const int iterations = isList(s) ? 1 : sweeps;
    const SweepChunkRecord record{first, last, chunks, static_cast<int>(count / chunks), iterations,
                                  levelSweepFunction(s, true)};
#pragma omp parallel
    symmetricGaussSeidelChunks(record);
}

void multigridCorrection() {
    if (!MGLink || MGLevelCount < 2 || MGLevelRecord < 1 || MGLevelRecord + MGLevelCount - 2 >= BlockTableSize)
        return;
    const int eq = Equation;
    const bool pressure = eq == 4;
    const double* r = residualArray(eq);
    if (!pressure) {
        if (eq < 1 || eq > 6) return;
        if (Fint(153) != 1 || !r) {
            if (!ResidualWarned[eq].exchange(true))
                logPrintf("Warning: multigrid correction of equation %d needs F 153 = 1, not applied\n", eq);
            return;
        }
    }
    const int levels = MGLevelCount;
    Caw[0] = Cae[0] = Can[0] = Cas[0] = 0.0;
    if (pressure)
        restrictPressure(levels);
    else
        restrictResidual(r, levels);

    if (Fint(168) > 1) solveCoarseLevels(levels);

    const Level one = level(1);
    if (pressure) {
        solvePressureLevelOne(one);
        for (int C = one.first; C <= one.last; ++C) {
            if (isolated(C)) continue;
            const double v = Cf[C];
            for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) Cf[c] = v;
        }
    } else {
        const bool shared = sharedColumns();
        if (shared && Fint(164) <= 26)
            symmetricGaussSeidel2DChunks(one.first, one.last, Fint(206), 1);
        else
            symmetricGaussSeidel2D(one.first, one.last, 1);
#pragma omp parallel for schedule(static) if (shared)
        for (int C = one.first; C <= one.last; ++C) {
            const double v = Cf[C];
            for (int c = MGLink[C].child1; c <= MGLink[C].child2; ++c) Cf[c] += v;
        }
    }

    const int line = Fint(344);
    if (line == 1) columnLineSolve();
    else if (line == 2) cellLineSolve();
}

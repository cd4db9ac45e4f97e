// Relaxation, residual and symmetric point Gauss-Seidel of the equation in
// the context in one call (fused_sweeps.h): the first forward pass relaxes
// and measures each cell a fixed distance ahead of the cell it moves; the
// rest are the ordinary passes.
#include "core/linsolve/fused_sweeps.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/parallel.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

using namespace linsolve;

namespace {

constexpr double PinnedCap = 1e15;
// Chunk tables of the chunked form live on the stack; with more chunks the
// equation takes the separate passes.
constexpr int MaxFusedChunks = 256;

template <bool Divide, bool Pinned>
inline void relaxCell(int c, const CellRelaxation& x, double* ap, double* src) {
    if (Pinned && !(ap[c] < x.pinned)) return;
    const double a = Divide ? ap[c] / x.factor : ap[c] * x.factor;
    ap[c] = a;
    src[c] += (1.0 - x.alpha) * x.phi[c] * a;
}

// Relaxes cell c and returns |r_c| (0 when pinned), r_c / Cap into perCell.
template <bool Divide, bool Pinned, bool Store, class A>
inline double relaxAndMeasure(const StencilArrays& k, const double* f, double* ap, double* src, int c,
                              const CellRelaxation& x, double* perCell) {
    relaxCell<Divide, Pinned>(c, x, ap, src);
    if (ap[c] >= PinnedCap) return 0.0;
    const double r = sixTerms<A>(k, f, c) + src[c] - ap[c] * A::load(f + c);
    if constexpr (Store) perCell[c] = r / ap[c];
    return std::fabs(r);
}

// How far the neighbours of the cells first..last lie below (lead) and above
// (trail) the cell in the numbering, at least 1.
struct Reach {
    int lead = 1, trail = 1;
};

Reach reachOf(const StencilArrays& k, int first, int last) {
    Reach r;
    for (int c = first; c <= last; ++c) {
        for (int nb : {k.cw[c], k.cs[c], k.ce[c], k.cn[c], k.cb[c], k.ct[c]}) {
            if (nb <= 0) continue;
            if (c - nb > r.lead) r.lead = c - nb;
            if (nb - c > r.trail) r.trail = nb - c;
        }
    }
    return r;
}

// The first forward pass measures cell p + lead just before it moves cell p:
// then no neighbour of that cell has moved yet, and the cell's data are
// still in cache when the pass reaches it. Cells first .. before-1 and
// after .. last are measured elsewhere (before the pass). Then the backward
// pass and the further iterations.
template <bool Divide, bool Pinned, bool Store, class A>
double leadingPasses(int first, int last, int lead, int before, int after, int iterations, const CellRelaxation& x,
                     double* perCell) {
    const StencilArrays k = currentStencil();
    double* const f = Cf;
    double* const ap = Cap;
    double* const src = Csource;
    double sum = 0.0;
    for (int c = first; c <= last; ++c) {
        const int q = c + lead;
        if (q >= before && q < after) sum += relaxAndMeasure<Divide, Pinned, Store, A>(k, f, ap, src, q, x, perCell);
        A::store(f + c, pointNumerator<Stencil::Six, A>(k, f, c, src[c]) / ap[c]);
    }
    for (int c = last; c >= first; --c) A::store(f + c, pointNumerator<Stencil::Six, A>(k, f, c, src[c]) / ap[c]);
    for (int it = 1; it < iterations; ++it) {
        for (int c = first; c <= last; ++c) A::store(f + c, pointNumerator<Stencil::Six, A>(k, f, c, src[c]) / ap[c]);
        for (int c = last; c >= first; --c) A::store(f + c, pointNumerator<Stencil::Six, A>(k, f, c, src[c]) / ap[c]);
    }
    return sum;
}

template <bool Divide, bool Pinned, bool Store, class A>
double measureRange(int first, int last, const CellRelaxation& x, double* perCell) {
    const StencilArrays k = currentStencil();
    double sum = 0.0;
    for (int c = first; c <= last; ++c) sum += relaxAndMeasure<Divide, Pinned, Store, A>(k, Cf, Cap, Csource, c, x, perCell);
    return sum;
}

// One range, no other thread: cells outside it never move.
template <bool Divide, bool Pinned, bool Store>
double serialForm(int iterations, const CellRelaxation& x, double* perCell) {
    const int first = CellFirst, last = CellLast;
    const int lead = reachOf(currentStencil(), first, last).lead;
    const int before = static_cast<int>(std::min<long>(static_cast<long>(first) + lead, static_cast<long>(last) + 1));
    double sum = measureRange<Divide, Pinned, Store, PlainAccess>(first, before - 1, x, perCell);
    sum += leadingPasses<Divide, Pinned, Store, PlainAccess>(first, last, lead, before, last + 1, iterations, x, perCell);
    return sum;
}

// The chunks of solveEquation's chunked path. Each thread first measures the
// cells of its chunks that the leading measure would reach too late (the
// first `lead` cells) or that have a neighbour in the next chunk (the last
// `trail`), waits for all, then runs its chunks.
template <bool Divide, bool Pinned, bool Store>
double chunkedForm(int iterations, const CellRelaxation& x, double* perCell) {
    const long count = static_cast<long>(CellLast) - CellFirst + 1;
    const int chunks = Fint(206);
    const SweepChunkRecord record{CellFirst, CellLast, chunks, static_cast<int>(count / chunks), iterations, nullptr};
    int leads[MaxFusedChunks + 1], befores[MaxFusedChunks + 1], afters[MaxFusedChunks + 1];
    double total = 0.0;
#pragma omp parallel
    {
        int firstChunk, n;
        chunksOfThread(record.chunks, omp_get_thread_num(), omp_get_num_threads(), firstChunk, n);
        const StencilArrays k = currentStencil();
        double sum = 0.0;
        for (int i = firstChunk; i < firstChunk + n; ++i) {
            const IndexRange g = sweepChunk(record, i);
            if (g.empty()) continue;
            const Reach r = reachOf(k, g.first, g.last);
            const long lastPlus = static_cast<long>(g.last) + 1;
            const int before = static_cast<int>(std::min<long>(static_cast<long>(g.first) + r.lead, lastPlus));
            const int after = static_cast<int>(std::max<long>(lastPlus - r.trail, before));
            leads[i] = r.lead;
            befores[i] = before;
            afters[i] = after;
            sum += measureRange<Divide, Pinned, Store, RelaxedAccess>(g.first, before - 1, x, perCell);
            sum += measureRange<Divide, Pinned, Store, RelaxedAccess>(after, g.last, x, perCell);
        }
#pragma omp barrier
        for (int i = firstChunk; i < firstChunk + n; ++i) {
            const IndexRange g = sweepChunk(record, i);
            if (g.empty()) continue;
            sum += leadingPasses<Divide, Pinned, Store, RelaxedAccess>(g.first, g.last, leads[i], befores[i], afters[i],
                                                                       iterations, x, perCell);
        }
        atomicAddDouble(&total, sum);
    }
    return total;
}

template <bool Divide, bool Pinned>
double dispatchStore(bool chunked, int iterations, const CellRelaxation& x, double* perCell) {
    if (chunked)
        return perCell ? chunkedForm<Divide, Pinned, true>(iterations, x, perCell)
                       : chunkedForm<Divide, Pinned, false>(iterations, x, nullptr);
    return perCell ? serialForm<Divide, Pinned, true>(iterations, x, perCell)
                   : serialForm<Divide, Pinned, false>(iterations, x, nullptr);
}

}  // namespace

bool fusedSolveAvailable() {
    const int e = Equation;
    if (e < 1 || e >= MaxEquations || e == 4) return false;
    if (Fint(153) != 1 || !(ResidualScale[e] >= 1e-10)) return false;
    if (equationStencil(true) != Stencil::Six || Fint(137) > 0) return false;
    if (equationSweeps(e) < 1 || CellLast < CellFirst || !Cf) return false;
    const SolvePath path = solvePath();
    return path == SolvePath::Serial || (path == SolvePath::Chunked && Fint(206) <= MaxFusedChunks);
}

double relaxMeasureAndSolve(const CellRelaxation& x) {
    // One chunk has no border to measure first.
    const bool chunked = solvePath() == SolvePath::Chunked && Fint(206) > 1;
    double* const perCell = equationResidualArray(Equation);
    const int iterations = equationSweeps(Equation);
    const bool pinned = x.pinned < 1e300;
    double sum;
    if (x.divide)
        sum = pinned ? dispatchStore<true, true>(chunked, iterations, x, perCell)
                     : dispatchStore<true, false>(chunked, iterations, x, perCell);
    else
        sum = pinned ? dispatchStore<false, true>(chunked, iterations, x, perCell)
                     : dispatchStore<false, false>(chunked, iterations, x, perCell);
    return sum / ResidualScale[Equation];
}

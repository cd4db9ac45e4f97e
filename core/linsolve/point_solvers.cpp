/*
 * Solves the assembled equation in place on Cf by symmetric Gauss-Seidel sweeps, either over the
 * whole range in the calling thread or over chunks shared out among OpenMP threads. solveEquation
 * asks solvePath for the route, and both sweep routes take their kernel from sweepFunction by
 * stencil, with plain access for one thread and relaxed access for chunks running side by side. A
 * chunked solve puts range, chunk size, iteration count and kernel in one constant record, from
 * which each thread works out its own share. The coupled solver bypasses this choice and sweeps
 * five fields over one set of neighbour coefficients.
 */
#include "core/linsolve/point_solvers.h"

#include "core/linsolve/equation_context.h"
#include "core/linsolve/parallel_solvers.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

using namespace linsolve;

namespace {

using SweepFn = void (*)(int, int, int);

// `iterations` forward-and-backward passes over first..last; each cell takes
// the latest values of its neighbours.
template <Stencil S, class A>
void sweepKernel(int first, int last, int iterations) {
    const StencilArrays k = currentStencil();
    double* const f = Cf;
    const double* const ap = Cap;
    const double* const src = Csource;
    for (int it = 0; it < iterations; ++it) {
        // Values are overwritten in place, so the forward pass meets new values in the
        // lower-numbered cells of the range and old ones in the higher-numbered cells; the
        // backward pass reverses this. Cap must be nonzero throughout the range.
        for (int c = first; c <= last; ++c) A::store(f + c, pointNumerator<S, A>(k, f, c, src[c]) / ap[c]);
        for (int c = last; c >= first; --c) A::store(f + c, pointNumerator<S, A>(k, f, c, src[c]) / ap[c]);
    }
}

// The six-term sweep, the one nearly every flow equation takes. The update
// of a cell waits on the one just made below it (forward) or above it
// (backward), so a pass runs at the latency of that chain: the value of the
// cell just updated is taken from the register that holds it instead of
// being read back behind its store (the same value, the terms summed in the
// same order), and the inverse central coefficients are taken once per call,
// so that the chain holds a multiplication where it held a division.
template <class A>
void sixTermSweep(int first, int last, int iterations) {
    const int *const ce = Ccelle, *const cw = Ccellw, *const cn = Ccelln, *const cs = Ccells, *const ct = Ccellt,
              *const cb = Ccellb;
    const double *const ae = Cae, *const aw = Caw, *const an = Can, *const as = Cas, *const at = Cat,
                 *const ab = Cab;
    double* const f = Cf;
    const double* const ap = Cap;
    const double* const src = Csource;
    double* const inv = CinvCap;
    // Writes CinvCap for first..last only, so threads on disjoint chunks do not write each other's
    // entries. Cap must stay as it is until the sweeps end.
    for (int c = first; c <= last; ++c) inv[c] = 1.0 / ap[c];
    auto update = [&](int c, double fb, double ft) {
        return (A::load(f + ce[c]) * ae[c] + A::load(f + cw[c]) * aw[c] + A::load(f + cn[c]) * an[c] +
                A::load(f + cs[c]) * as[c] + ft * at[c] + fb * ab[c] + src[c]) * inv[c];
    };
    for (int it = 0; it < iterations; ++it) {
        // Reads one cell before the range, so Cf needs a readable entry at first - 1.
        double below = A::load(f + first - 1);
        for (int c = first; c <= last; ++c) {
            const int b = cb[c];
            // With c = 10 and a lower neighbour 9, the value just computed is used; with a lower
            // neighbour 4, it is read from Cf.
            const double fb = b == c - 1 ? below : A::load(f + b);
            below = update(c, fb, A::load(f + ct[c]));
            A::store(f + c, below);
        }
        double above = 0;
        for (int c = last; c >= first; --c) {
            const int t = ct[c];
            // At c = last nothing has been updated in this pass yet, so the test c < last makes
            // the first step read Cf instead of the zero in `above`.
            const double ft = t == c + 1 && c < last ? above : A::load(f + t);
            above = update(c, A::load(f + cb[c]), ft);
            A::store(f + c, above);
        }
    }
}

SweepFn sweepFunction(Stencil s, bool relaxed) {
    // The enum value is the index, so both tables must keep the order of Stencil: Six, Twelve,
    // List, ListSecond.
    static const SweepFn plain[] = {sixTermSweep<PlainAccess>, sweepKernel<Stencil::Twelve, PlainAccess>,
                                    sweepKernel<Stencil::List, PlainAccess>,
                                    sweepKernel<Stencil::ListSecond, PlainAccess>};
    static const SweepFn shared[] = {
        sixTermSweep<RelaxedAccess>, sweepKernel<Stencil::Twelve, RelaxedAccess>,
        sweepKernel<Stencil::List, RelaxedAccess>, sweepKernel<Stencil::ListSecond, RelaxedAccess>};
    return (relaxed ? shared : plain)[static_cast<int>(s)];
}

// The list stencils make one iteration per call whatever K 4 says.
int iterationsOf(Stencil s, int sweeps) { return isList(s) ? 1 : sweeps; }

void solveChunked(int sweeps) {
    const Stencil s = equationStencil(true);
    const int iterations = iterationsOf(s, sweeps);
    const long count = static_cast<long>(CellLast) - CellFirst + 1;
    const int chunks = Fint(206);
    if (iterations <= 0 || count <= 0 || chunks <= 0) return;
    // The division rounds down: 10 cells in 4 chunks give size 2, and the last chunk takes the
    // remaining 4 cells. With 3 cells in 4 chunks the size is 0 and the last chunk takes all 3.
    const SweepChunkRecord record{CellFirst, CellLast, chunks, static_cast<int>(count / chunks), iterations,
                                  sweepFunction(s, true)};
#pragma omp parallel
    symmetricGaussSeidelChunks(record);
}

template <bool Twelve>
void coupledKernel(int first, int last, int iterations) {
    const StencilArrays k = currentStencil();
    double* w[5];
    const double* inv[5];
    const double* src[5];
    for (int l = 0; l < 5; ++l) {
        w[l] = FastSolverWork[l];
        inv[l] = FastCoeff[l];
        src[l] = Csourcem[l];
    }
    auto update = [&](int c) {
        // Neighbour indices and coefficients are read once per cell and serve all five fields;
        // only the source and the inverse central coefficient differ by field.
        const int e = k.ce[c], wc = k.cw[c], n = k.cn[c], s = k.cs[c], t = k.ct[c], b = k.cb[c];
        const double ae = k.ae[c], aw = k.aw[c], an = k.an[c], as = k.as[c], at = k.at[c], ab = k.ab[c];
        if constexpr (Twelve) {
            // Second neighbours are found by stepping twice in the same direction, so the
            // neighbour arrays must hold valid entries for the first neighbours too.
            const int ee = k.ce[e], ww = k.cw[wc], nn = k.cn[n], ss = k.cs[s], tt = k.ct[t], bb = k.cb[b];
            const double aee = k.aee[c], aww = k.aww[c], ann = k.ann[c], ass = k.ass[c], att = k.att[c],
                         abb = k.abb[c];
            for (int l = 0; l < 5; ++l) {
                double* f = w[l];
                const double sum = f[e] * ae + f[wc] * aw + f[n] * an + f[s] * as + f[t] * at + f[b] * ab +
                                   f[ee] * aee + f[ww] * aww + f[nn] * ann + f[ss] * ass + f[tt] * att + f[bb] * abb;
                f[c] = (sum + src[l][c]) * inv[l][c];
            }
        } else {
            for (int l = 0; l < 5; ++l) {
                double* f = w[l];
                const double sum = f[e] * ae + f[wc] * aw + f[n] * an + f[s] * as + f[t] * at + f[b] * ab;
                f[c] = (sum + src[l][c]) * inv[l][c];
            }
        }
    };
    for (int it = 0; it < iterations; ++it) {
        for (int c = first; c <= last; ++c) update(c);
        for (int c = last; c >= first; --c) update(c);
    }
}

}  // namespace

SolvePath solvePath() {
    // Slide computations always solve serially.
    if (Fint(236, 1) > 0 && SlideMode == 1 && Cwet) return SolvePath::Serial;
    // Tested before F 206, so a value above 20 selects this path even when F 206 is 0.
    if (Fint(164) > 20) return SolvePath::Parallel;
    if (Fint(206) <= 0) return SolvePath::Serial;
    if (g50Serial(9)) return SolvePath::Serial;
    return SolvePath::Chunked;
}

void solveEquation() {
    const int sweeps = equationSweeps(Equation);
    switch (solvePath()) {
    case SolvePath::Serial:
        symmetricGaussSeidel(CellFirst, CellLast, sweeps);
        break;
    case SolvePath::Parallel:
        solveEquationParallel(CellFirst, CellLast, sweeps);
        break;
    case SolvePath::Chunked:
        solveChunked(sweeps);
        break;
    }
}

void symmetricGaussSeidel(int first, int last, int sweeps) {
    const Stencil s = equationStencil(true);
    const int iterations = iterationsOf(s, sweeps);
    if (iterations <= 0 || last < first) return;
    sweepFunction(s, false)(first, last, iterations);
}

// For cells 5..14 in 4 chunks of size 2, chunk 2 is 7..8 and chunk 4 is 11..14. Size 0 gives hi =
// lo - 1, an empty range. The product is formed in long so that it cannot overflow int.
IndexRange sweepChunk(const SweepChunkRecord& r, int i) {
    const long lo = r.first + static_cast<long>(r.chunkSize) * (i - 1);
    const long hi = i == r.chunks ? r.last : lo + r.chunkSize - 1;
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

void chunksOfThread(int chunks, int t, int threads, int& firstChunk, int& count) {
    if (threads < 1) threads = 1;
    const int q = chunks / threads, r = chunks % threads;
    // With 10 chunks on 4 threads, q = 2 and r = 2: the threads take 1..3, 4..6, 7..8 and 9..10.
    // With more threads than chunks the surplus threads get a count of 0.
    firstChunk = 1 + t * q + (t < r ? t : r);
    count = q + (t < r ? 1 : 0);
}

void symmetricGaussSeidelChunks(const SweepChunkRecord& record) {
    int firstChunk, count;
    chunksOfThread(record.chunks, omp_get_thread_num(), omp_get_num_threads(), firstChunk, count);
    for (int i = firstChunk; i < firstChunk + count; ++i) {
        const IndexRange g = sweepChunk(record, i);
        // A chunk finishes all its iterations before the thread starts its next one, and no
        // barrier separates iterations, so values read across a border with another thread's chunk
        // depend on timing.
        if (!g.empty()) record.sweep(g.first, g.last, record.sweeps);
    }
}

void coupledGaussSeidel(int first, int last, int sweeps) {
    // Without the arrays of the fast loop the call returns silently and the fields keep their
    // values.
    if (!FastSolverWork || !FastCoeff || !Csourcem || sweeps <= 0 || last < first) return;
    const bool twelve = (equationScheme(1) == 1 || Fint(137) > 0) && secondNeighboursExist();
    if (twelve)
        coupledKernel<true>(first, last, sweeps);
    else
        coupledKernel<false>(first, last, sweeps);
}

void solveCoupledFields() { coupledGaussSeidel(CellFirst, CellLast, equationSweeps(1)); }

// Cell updates per second of the thread-parallel solver variants (F 164 27
// to 33 and the serial fallback) and of the sediment-fraction solver's
// threaded and column paths, with 1, 2, 4 and 8 threads on a box of
// 1,000,000 cells numbered like the grid generators number them (columns
// bottom-up, j inner, i outer).
#include "core/linsolve/equation_context.h"
#include "core/linsolve/fraction_solvers.h"
#include "core/linsolve/parallel_solvers.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <vector>

namespace {

// Owns one box system plus a second vertical coupling, diagonal and source for the
// sediment-fraction solver, so both benchmarks run on the same cells and links. Entry 0 of each
// per-cell vector is the missing neighbour and holds zeros.
struct ParallelBox {
    int nx, ny, nz, cells;
    std::vector<int> ce, cw, cn, cs, ct, cb;
    std::vector<double> f, f2, inv, ap, ae, aw, an, as, at, ab, src;
    std::vector<double> frac1, frac2, capm, srcm;
    std::vector<double*> frac1Rows, frac2Rows, capmRows, srcmRows;

    ParallelBox(int nx_, int ny_, int nz_) : nx(nx_), ny(ny_), nz(nz_), cells(nx_ * ny_ * nz_) {
        const std::size_t n = cells + 1;
        for (auto* v : {&ce, &cw, &cn, &cs, &ct, &cb}) v->assign(n, 0);
        for (auto* v : {&f, &f2, &inv, &ap, &ae, &aw, &an, &as, &at, &ab, &src, &frac1, &frac2, &capm, &srcm})
            v->assign(n, 0.0);
        // In the 100 x 100 x 100 box cell(1, 2, 3) is 1 + (1 * 100 + 2) * 100 + 3 = 10204, and its
        // top, north and east neighbours lie 1, 100 and 10,000 further on.
        auto cell = [&](int ix, int iy, int iz) { return 1 + (ix * ny + iy) * nz + iz; };
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < ny; ++iy)
                for (int iz = 0; iz < nz; ++iz) {
                    const int c = cell(ix, iy, iz);
                    cw[c] = ix > 0 ? cell(ix - 1, iy, iz) : 0;
                    ce[c] = ix < nx - 1 ? cell(ix + 1, iy, iz) : 0;
                    cs[c] = iy > 0 ? cell(ix, iy - 1, iz) : 0;
                    cn[c] = iy < ny - 1 ? cell(ix, iy + 1, iz) : 0;
                    cb[c] = iz > 0 ? c - 1 : 0;
                    ct[c] = iz < nz - 1 ? c + 1 : 0;
                    // The weights differ by direction, so the matrix is not symmetric: a cell sees
                    // its east neighbour with 1.0, which sees it back with 1.2.
                    ae[c] = ce[c] ? 1.0 : 0.0;
                    aw[c] = cw[c] ? 1.2 : 0.0;
                    an[c] = cn[c] ? 1.1 : 0.0;
                    as[c] = cs[c] ? 0.9 : 0.0;
                    at[c] = ct[c] ? 0.5 : 0.0;
                    ab[c] = cb[c] ? 0.7 : 0.0;
                    // In the fraction system frac2 takes the place of the top coefficient and
                    // frac1 that of the bottom one.
                    frac2[c] = ct[c] ? 0.6 : 0.0;
                    frac1[c] = cb[c] ? 0.4 : 0.0;
                    ap[c] = 1.0 + ae[c] + aw[c] + an[c] + as[c] + at[c] + ab[c];
                    // Both diagonals exceed their neighbour sums by 1.0. An inner cell gets ap =
                    // 6.4 and capm = 6.2; corner cell 1, with only east, north and top neighbours,
                    // gets 3.6 and 3.7.
                    capm[c] = 1.0 + ae[c] + aw[c] + an[c] + as[c] + frac1[c] + frac2[c];
                    src[c] = srcm[c] = 0.01 * (c % 17);
                }
        // Fraction 1 of the per-fraction tables is this box's row.
        frac1Rows = {frac1.data(), frac1.data()};
        // The tables are indexed by fraction first. Fractions count from 1, so entry 0 is a filler
        // that points at the same row.
        frac2Rows = {frac2.data(), frac2.data()};
        capmRows = {capm.data(), capm.data()};
        srcmRows = {srcm.data(), srcm.data()};
    }

    // Points the solver's globals at this box without clearing the field, so the box must outlive
    // their use.
    void install() {
        Ccelle = ce.data(); Ccellw = cw.data(); Ccelln = cn.data();
        Ccells = cs.data(); Ccellt = ct.data(); Ccellb = cb.data();
        Cf = f.data(); Cf2 = f2.data(); CinvCap = inv.data(); Cap = ap.data(); Csource = src.data();
        Cae = ae.data(); Caw = aw.data(); Can = an.data(); Cas = as.data(); Cat = at.data(); Cab = ab.data();
        // This box has no second-neighbour coefficients. The benchmarks therefore keep K6Scheme at
        // 0 for their equation.
        Caee = Caww = Cann = Cass = Catt = Cabb = nullptr;
        Cfrac1 = frac1Rows.data(); Cfrac2 = frac2Rows.data();
        Capm = capmRows.data(); Csourcem = srcmRows.data();
        // One more than the cells in a column, 101 for this box.
        nk = nz + 1;
        nfractions = 1;
        NoCells = cells;
        CellFirst = 1;
        CellLast = cells;
    }
};

// Built once and shared by both benchmarks, so each case starts from the field the previous one
// left.
ParallelBox& box() {
    static ParallelBox large(100, 100, 100);
    return large;
}

// Chunks and threads get the same number, so there is one thread for each chunk.
void setThreads(int threads) {
    Fint(206) = threads;
    omp_set_num_threads(threads);
    // With dynamic adjustment on, the runtime could hand out fewer threads than asked for, and the
    // thread counts compared would not be the ones run.
    omp_set_dynamic(0);
}

// range(0): F 164 (21 = serial fallback), range(1): threads.
void BM_ParallelVariant(benchmark::State& state) {
    ParallelBox& b = box();
    b.install();
    // The scheme is looked up by equation number, so the K6Scheme index below has to match.
    Equation = 1;
    K6Scheme[1] = 0;
    Fint(137) = 0;
    Gint(50, 9) = 0;
    Fint(164) = static_cast<int>(state.range(0));
    // Read before setThreads overwrites it; the count is restored after the timed loop.
    const int threadsBefore = omp_get_max_threads();
    setThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        solveEquationParallel(CellFirst, CellLast, 1);
        benchmark::DoNotOptimize(Cf[b.cells / 2]);
    }
    omp_set_num_threads(threadsBefore);
    // Two passes per sweep, each updating every cell once.
    state.SetItemsProcessed(state.iterations() * 2LL * b.cells);
}

// range(0): F 164 (0 threaded in-place, 31 column chunks), range(1): threads.
void BM_FractionConc(benchmark::State& state) {
    ParallelBox& b = box();
    b.install();
    // Equation 7 selects entry 7 of K6Scheme, separate from entry 1 used by the other benchmark.
    Equation = 7;
    K6Scheme[7] = 0;
    Fint(253) = 0;
    Gint(50, 9) = 0;
    Fint(164) = static_cast<int>(state.range(0));
    const int threadsBefore = omp_get_max_threads();
    setThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        solveFractionConc(1);
        benchmark::DoNotOptimize(Cf[b.cells / 2]);
    }
    omp_set_num_threads(threadsBefore);
    // Five sweeps of two passes.
    state.SetItemsProcessed(state.iterations() * 10LL * b.cells);
}

}  // namespace

// Eight variants by four thread counts give 32 cases. Wall-clock time is used because the default
// CPU time covers the main thread only and would miss the work of the others.
BENCHMARK(BM_ParallelVariant)
    ->ArgNames({"F164", "threads"})
    ->ArgsProduct({{21, 27, 28, 29, 30, 31, 32, 33}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The argument order must match range(0) and range(1) in the function; two paths by four thread
// counts give 8 cases.
BENCHMARK(BM_FractionConc)
    ->ArgNames({"F164", "threads"})
    ->ArgsProduct({{0, 31}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

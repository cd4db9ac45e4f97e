// One step of the suspended-sediment concentration solution with five size
// fractions on the 200 x 50 x 10 box channel: the pinned bottom cells of
// F 37 1 (concSolve1_fractions) and the pick-up with a bed-change pass of
// F 37 3 (concSolve3), F 4 passes of 50, on 1 and 4 threads.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/concentration_solution.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

constexpr int Cells = 100000;  // 200 x 50 x 10
constexpr int Sizes = 5;

void pinnedOptions() {
    nfractions = Sizes;
    Fint(37) = 1;
    Freal(17) = 10.0;
}
void layerOptions() {
    nfractions = Sizes;
    Fint(37) = 3;
    Freal(17) = 10.0;
}

// Diffusion-like coefficients on every side that has a neighbour, a small
// source, and a bed of two layers in equal shares.
void fillSediment() {
    fillFlowStart();
    for (int k = 1; k <= Sizes; ++k) {
        Diameter[k] = 0.002 / k;
        FallVelocity[k] = 0.02 / k;
    }
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.01;
        Cae[c] = Ccelle[c] ? 1.0 : 0.0;
        Caw[c] = Ccellw[c] ? 1.0 : 0.0;
        Can[c] = Ccelln[c] ? 1.0 : 0.0;
        Cas[c] = Ccells[c] ? 1.0 : 0.0;
        for (int k = 1; k <= Sizes; ++k) {
            Cfrac1[k][c] = Ccellb[c] ? 2.0 : 0.0;
            Cfrac2[k][c] = Ccellt[c] ? 2.0 : 0.0;
            Capm[k][c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cfrac1[k][c] + Cfrac2[k][c] + 1.0;
            Csourcem[k][c] = 0.001;
            Cconc[k][c] = 0.001;
        }
    }
    for (int b = 1; b <= NoBedCells; ++b) {
        BlayerTop[b] = 1;
        for (int l = 0; l <= 1; ++l) {
            BSedDistrib[l][0][b] = l == 1 ? 0.1 : 0.5;
            for (int k = 1; k <= Sizes; ++k) BSedDistrib[l][k][b] = 1.0 / Sizes;
        }
        for (int k = 1; k <= Sizes; ++k) {
            Bconc[k][b] = 0.002;
            Bfrac1[k][b] = 10.0;
            Bsource[k][b] = 0.01;
        }
    }
}

void runStep(benchmark::State& state, void (*options)(), void (*step)()) {
    if (!buildBenchChannel(Cells, "kobru_bench_concentration_solution", fillSediment, options)) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) step();
    omp_set_num_threads(before);
    state.counters["passes"] = Fint(4, 2);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells) * Sizes * Fint(4, 2));
}

void BM_ConcSolve1Fractions(benchmark::State& state) { runStep(state, pinnedOptions, concSolve1_fractions); }
void BM_ConcSolve3(benchmark::State& state) { runStep(state, layerOptions, concSolve3); }

}  // namespace

BENCHMARK(BM_ConcSolve1Fractions)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConcSolve3)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

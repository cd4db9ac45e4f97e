// The k and epsilon phase of one inner iteration of the main flow loop on a
// 100,000-cell box channel (bed as wall), with F 206 = 1 and 4 (as many
// threads), and the same with the serial forms (F 206 = 0). The grid is built
// in a scratch folder (the allocators write their files there).
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/flow_phases.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>

namespace {

// A sheared channel flow over a rough bed.
void fillTurbulenceStart() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 0.1 * std::sin(0.3 * Cxcenter[c]) + 0.2 * Czcenter[c];
        Cyvel[c] = 0.01 * std::cos(0.2 * Cycenter[c]);
        Czvel[c] = 0.0;
        Ckinen[c] = 1e-3;
        Cepsilon[c] = 1e-4;
        Croughness[c] = 0.05;
    }
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    KinenRelaxation = EpsilonRelaxation = 0.7;
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;
}

void BM_TurbulencePhase(benchmark::State& state) {
    if (!buildBenchChannel(static_cast<int>(state.range(0)), "kobru_bench_turbulence", fillTurbulenceStart)) {
        state.SkipWithError("no grid");
        return;
    }
    fillTurbulenceStart();  // fresh fields at every start
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    Iter = 1;
    int m = 0;
    // Where the time goes, from the stamps of the phase (ms per iteration):
    // k coefficients, k assembly and solve, epsilon.
    double kCoefficients = 0.0, kSolve = 0.0, epsilon = 0.0;
    for (auto _ : state) {
        turbulenceStep(++m);
        benchmark::DoNotOptimize(MaxResidual[5]);
        kCoefficients += WallStart[19] - WallStart[18];
        kSolve += WallStart[24] - WallStart[21];
        epsilon += WallStart[25] - WallStart[24];
    }
    const double n = state.iterations() > 0 ? 1e-3 * static_cast<double>(state.iterations()) : 1.0;
    state.counters["kCoef_ms"] = kCoefficients / n;
    state.counters["kSolve_ms"] = kSolve / n;
    state.counters["eps_ms"] = epsilon / n;
    omp_set_num_threads(before);
    Fint(206) = 0;
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

}  // namespace

BENCHMARK(BM_TurbulencePhase)
    ->ArgNames({"cells", "threads"})
    ->ArgsProduct({{100000}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// The pressure phase of an inner iteration of the main flow loop (face
// fluxes, assembly, solve, correction, statistics) on a 100,000-cell box
// channel with F 206 = 1 and 4. Every iteration starts from the same
// velocities and pressure, so each one solves the same defect.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/flow_phases.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct StartState {
    std::vector<double> u, v, w, p;
};

StartState Start;

// The flow-loop channel with a defect in every cell; every iteration starts
// again from these velocities and pressures.
void fillPressureStart() {
    Cf = Cpcorr;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 0.1 * std::sin(0.3 * Cxcenter[c]) * std::cos(0.7 * Cycenter[c]);
        Cyvel[c] = 0.01 * std::cos(0.2 * Cycenter[c]);
        Czvel[c] = 0.001 * std::sin(Czcenter[c]);
        Cpres[c] = 9810.0 * (2.0 - Czcenter[c]);
        CinvAp[c] = 0.01;
    }
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    PressureRelaxation = 0.3;
    Start.u.assign(Cxvel, Cxvel + NoCells + 1);
    Start.v.assign(Cyvel, Cyvel + NoCells + 1);
    Start.w.assign(Czvel, Czvel + NoCells + 1);
    Start.p.assign(Cpres, Cpres + NoCells + 1);
}

void restore(const StartState& s) {
    std::copy(s.u.begin(), s.u.end(), Cxvel);
    std::copy(s.v.begin(), s.v.end(), Cyvel);
    std::copy(s.w.begin(), s.w.end(), Czvel);
    std::copy(s.p.begin(), s.p.end(), Cpres);
}

void BM_PressurePhase(benchmark::State& state) {
    if (!buildBenchChannel(static_cast<int>(state.range(0)), "kobru_bench_pressure", fillPressureStart)) {
        state.SkipWithError("no grid");
        return;
    }
    fillPressureStart();  // every run from the same start, as on a fresh channel
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    setChunkSizes();
    Iter = 1;
    // Shares of the phase by its wall stamps: fluxes and equation (10-12),
    // assembly (12-13), solve (13-14), correction (15-16).
    double equation = 0, assembly = 0, solve = 0, correction = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore(Start);
        state.ResumeTiming();
        pressureCorrectionStep(1);
        benchmark::DoNotOptimize(MaxResidual[4]);
        equation += WallStart[12] - WallStart[10];
        assembly += WallStart[13] - WallStart[12];
        solve += WallStart[14] - WallStart[13];
        correction += WallStart[16] - WallStart[15];
    }
    omp_set_num_threads(before);
    Iter = 0;
    const double n = state.iterations() > 0 ? 1e-3 * static_cast<double>(state.iterations()) : 1.0;
    state.counters["equation_ms"] = equation / n;
    state.counters["assembly_ms"] = assembly / n;
    state.counters["solve_ms"] = solve / n;
    state.counters["correction_ms"] = correction / n;
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

BENCHMARK(BM_PressurePhase)->Args({100000, 1})->Args({100000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

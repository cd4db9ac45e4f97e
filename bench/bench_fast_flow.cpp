// Inner iterations per second of the fast coupled driver (F 170) against the
// main flow loop on the 100,000-cell box channel, F 206 = 1 and 4: one outer
// iteration of five inner iterations per run of each.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/flow_drivers.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

constexpr int InnerIterations = 5;

void coupledArrays() { Fint(170) = 1; }

template <int (*Driver)()>
void innerIterations(benchmark::State& state, const char* folder) {
    if (!buildBenchChannel(static_cast<int>(state.range(0)), folder, fillFlowStart, coupledArrays)) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    Kint(1, 1) = 1;
    Fint(33, 2) = InnerIterations;
    for (auto _ : state) {
        Iter = 0;
        Driver();
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * InnerIterations);  // items: inner iterations
}

void BM_FastFlowInnerIterations(benchmark::State& state) {
    innerIterations<watersolve_fast>(state, "kobru_bench_fast_flow");
}

void BM_WaterSolveInnerIterations(benchmark::State& state) {
    innerIterations<WaterSolve>(state, "kobru_bench_fast_flow_main");
}

}  // namespace

BENCHMARK(BM_FastFlowInnerIterations)
    ->ArgNames({"cells", "threads"})
    ->ArgsProduct({{100000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_WaterSolveInnerIterations)
    ->ArgNames({"cells", "threads"})
    ->ArgsProduct({{100000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

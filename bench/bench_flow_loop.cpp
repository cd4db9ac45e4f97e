// The main flow loop on box channels: the velocity step alone on 100,000 and
// 1,000,000 cells, and one outer iteration of WaterSolve (five inner
// iterations) on 100,000 cells, each with F 206 = 1, 2, 4, 8 (as many
// threads); the scaling is the ratio of the rows. The grid is built in a
// scratch folder of each benchmark (the allocators and the loop write their
// files there).
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/flow_phases.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

bool useChannel(benchmark::State& state, const char* folderName) {
    if (buildBenchChannel(static_cast<int>(state.range(0)), folderName, fillFlowStart)) return true;
    state.SkipWithError("no grid");
    return false;
}

void BM_VelocityStep(benchmark::State& state) {
    if (!useChannel(state, "kobru_bench_velocity")) return;
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    Iter = 1;
    int m = 0;
    for (auto _ : state) {
        velocityStep(++m);
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

void BM_WaterSolveOuterIteration(benchmark::State& state) {
    if (!useChannel(state, "kobru_bench_watersolve")) return;
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    Kint(1, 1) = 1;      // one outer iteration
    Fint(33, 2) = 5;     // of five inner iterations
    for (auto _ : state) {
        Iter = 0;
        WaterSolve();
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

}  // namespace

BENCHMARK(BM_WaterSolveOuterIteration)
    ->ArgNames({"cells", "threads"})
    ->ArgsProduct({{100000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_VelocityStep)
    ->ArgNames({"cells", "threads"})
    ->ArgsProduct({{100000, 1000000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// momentumEquations on a box channel of 100,000 cells with F 206 = 0 (serial
// assembly) and F 206 = 4 (chunked assembly on four threads): time per call.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/flow/momentum_equations.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

// The flow-loop start with a pressure falling along the channel.
void fillMomentumStart() {
    fillFlowStart();
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = -2.0 * Cxcenter[c];
}

void BM_MomentumEquations(benchmark::State& state) {
    if (!buildBenchChannel(100000, "kobru_bench_momentum", fillMomentumStart)) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    Iter = 1;
    int m = 0;
    for (auto _ : state) {
        momentumEquations(++m);
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

}  // namespace

BENCHMARK(BM_MomentumEquations)->ArgName("F206")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

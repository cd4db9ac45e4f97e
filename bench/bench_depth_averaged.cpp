// The depth-averaged solvers: shallowWater, 100 explicit steps on a 2D block
// of 200 x 50 columns (time per call of 100 steps, serial and with the cell
// pass on four threads), and WaterSolveHystat, 10 outer iterations on a box
// channel of 100,000 cells with its depth-averaged layer (time per call).
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "support/box_grid.h"
#include "support/layer_grid.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/shallow_water.h"
#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A fresh case in a scratch folder of its own: the box with its layer.
bool buildLayerCase(const char* folder, const BoxGridShape& s, void (*options)()) {
    if (!enterBenchFolder(folder)) return false;
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    options();
    const int cells = (s.nx1 + s.nx2) * s.ny * (s.nz + 1);
    MaxCeller = cells + 100;
    MaxFlater = 5 * cells;  // a 2D cell makes four faces of its own
    MaxPoints = 3 * cells;
    buildBoxGrid(s);
    if (!Cxvel) return false;
    appendBoxLayer(s);
    return NoBlocks >= 2 && BlockTable[NoBlocks].kind == 1;
}

void shallowWaterOptions() {
    Fint(311) = 1;
    Freal(17) = 0.005;
    Wreal(1, 1) = 50.0;
    Kint(1, 1) = 100;
}

void BM_ShallowWater(benchmark::State& state) {
    BoxGridShape s;
    s.nx1 = 200;
    s.ny = 50;
    s.nz = 1;
    s.dx = s.dy = 0.5;
    s.dz = 0.22;
    if (!buildLayerCase("kobru_bench_shallow_water", s, shallowWaterOptions)) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        shallowWater();
        benchmark::DoNotOptimize(SWrecord3[0][NoCells]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * 100LL * s.nx1 * s.ny);
}

void hydrostaticOptions() {
    Kint(1, 1) = 10;
    Fint(33, 2) = 1;
    Fint(68) = 1;
}

void BM_WaterSolveHystat(benchmark::State& state) {
    BoxGridShape s;
    s.nx1 = 200;
    s.ny = 50;
    s.nz = 10;
    s.dz = 0.2;
    if (!buildLayerCase("kobru_bench_hystat", s, hydrostaticOptions)) {
        state.SkipWithError("no grid");
        return;
    }
    fillFlowStart();
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FlowInitialized = 1;  // every call from the same kind of start: the fields as they are
        WaterSolveHystat();
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * 10LL * NoCells);
}

}  // namespace

BENCHMARK(BM_ShallowWater)->ArgName("F206")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaterSolveHystat)->ArgName("F206")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

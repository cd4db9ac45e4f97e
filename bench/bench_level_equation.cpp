// The 2D level equation on 300 x 300 columns (one cell each): time and
// sweeps of solve2DEquation(4) to its F 345 stop (1e-5, at most 350 sweeps)
// for a level change held at +0.5 m at the inflow edge and -0.5 m at the
// outflow edge, Laplace coupling between the columns, starting from 0;
// without (F 168 0) and with the multigrid starting field (F 168 6, F 343 3,
// anchored at the outflow), serial and in F 206 4 chunks. The counters give
// the sweeps made and the level change left at the centre (exact: 0 there,
// +0.25 m at a quarter of the length).
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/level_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr int Side = 300;

BenchCaseMark Built;

bool buildPlan() {
    if (!enterBenchFolder("kobru_bench_level_equation")) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    Fint(168) = 6;
    BoxGridShape s;
    s.nx1 = Side;
    s.ny = Side;
    s.nz = 1;
    const int cells = Side * Side;
    MaxCeller = 3 * cells;  // the grid cells, one level-1 cell per column, the coarser levels
    MaxFlater = 4 * cells;
    MaxPoints = 3 * cells;
    buildBoxGrid(s);
    if (NoCells != cells || !MGLink) return false;
    G26Flag[1] = 1;
    BlockTable[1].active = 1;
    buildMultigridLevels();
    Built.take();
    return true;
}

// Columns coupled to their neighbours; the first and last i lines held at
// +0.5 m and -0.5 m.
void assemble() {
    const BlockRecord& r = BlockTable[1];
    for (int c = 1; c <= NoCells; ++c) {
        Cae[c] = Ccelle[c] ? 1.0 : 0.0;
        Caw[c] = Ccellw[c] ? 1.0 : 0.0;
        Can[c] = Ccelln[c] ? 1.0 : 0.0;
        Cas[c] = Ccells[c] ? 1.0 : 0.0;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c];
        Csource[c] = 0.0;
        Cf[c] = 0.0;
        const int i = Bkooi[Cbedcell[c]];
        if (i == r.istart || i == r.iend) {
            Cap[c] = 1e20;
            Csource[c] = 1e20 * (i == r.istart ? 0.5 : -0.5);
        }
    }
}

void BM_LevelEquation(benchmark::State& state) {
    if (!buildPlan()) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    Fint(168) = static_cast<int>(state.range(0));
    Fint(343) = 3;
    Fint(91, 1) = BlockTable[1].iend;
    Fint(91, 2) = Side / 2;
    Fint(239, 2) = 350;
    Freal(345) = 1e-5;
    for (auto _ : state) {
        state.PauseTiming();
        assemble();
        state.ResumeTiming();
        solve2DEquation(4);
        benchmark::DoNotOptimize(Cf[1]);
    }
    omp_set_num_threads(before);
    state.counters["sweeps"] = levelEquationSweeps();
    const BlockRecord& r = BlockTable[1];
    const int quarter = r.istart + (r.iend - r.istart) / 4;
    state.counters["quarter_level"] = Cf[static_cast<int>(zval[quarter][Side / 2][0])];
}

// Arguments: F 168, F 206 (0 serial).
BENCHMARK(BM_LevelEquation)->Args({0, 0})->Args({6, 0})->Args({6, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

// The main flow loop on box channels: the velocity step alone on 100,000 and
// 1,000,000 cells, and one outer iteration of WaterSolve (five inner
// iterations) on 100,000 cells, each with F 206 = 1, 2, 4, 8 (as many
// threads); the scaling is the ratio of the rows. The grid is built in a
// scratch folder (the allocators and the loop write their files there).
#ifdef KOBRU_BENCH_BOX_GRID
#include "support/box_grid.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/flow_phases.h"
#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int BuiltCells = 0;

void buildChannel(int cells) {
    if (BuiltCells == cells) return;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kobru_bench_velocity";
    std::filesystem::create_directories(folder);
    if (chdir(folder.c_str()) != 0) return;
    releaseCaseArrays();
    setCaseDefaults();
    BoxGridSpec s;
    s.nz = 10;
    s.ny = cells >= 1000000 ? 100 : 50;
    s.nx1 = cells / (s.ny * s.nz);
    s.dx = s.dy = 1.0;
    s.dz = 0.2;
    MaxCeller = cells + 100;
    MaxFlater = 4 * cells;
    MaxPoints = 3 * cells;
    buildBoxGrid(s);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 0.1 * std::sin(0.3 * Cxcenter[c]);
        Cyvel[c] = 0.01 * std::cos(0.2 * Cycenter[c]);
        Czvel[c] = 0.0;
        Ckinen[c] = 1e-3;
        Cepsilon[c] = 1e-4;
    }
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    VelocityRelaxation = 0.7;
    InvRelaxU = 1.0 / 0.7;
    BuiltCells = cells;
}

void BM_VelocityStep(benchmark::State& state) {
    buildChannel(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    const int before = omp_get_max_threads();
    Fint(206) = threads;
    omp_set_num_threads(threads);
    omp_set_dynamic(0);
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
    buildChannel(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    const int before = omp_get_max_threads();
    Fint(206) = threads;
    omp_set_num_threads(threads);
    omp_set_dynamic(0);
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

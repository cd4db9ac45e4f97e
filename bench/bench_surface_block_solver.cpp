// One surface update of the block solver with F 36 9 on 200 x 100 columns of
// five cells (100,000 cells): the conveyance equation with its time term is
// assembled, the references pinned, the level equation solved (five-point
// sweeps to the F 345 stop, at most 200) and the grid points moved and the
// update finished (the grid kept, F 37 1). The counters split the wall time
// of a call by the stamps the solver keeps for the F 1 P log: assembly (with
// the pins), solve, and finishing (grid-point update and finishing step).
// The levels are reset to the same wavy start before every call, so each
// call solves the same step.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/surface_block_solver.h"
#include "support/box_grid.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr int ColumnsX = 200, ColumnsY = 100, Layers = 5;

BenchCaseMark Built;
std::vector<double> startLevels;

bool buildCase() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kobru_bench_surface_block_solver";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (chdir(folder.c_str()) != 0) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    Freal(17) = 10;
    Fint(36) = 9;
    BoxGridShape s;
    s.nx1 = ColumnsX;
    s.ny = ColumnsY;
    s.nz = Layers;
    s.dx = 2.0;
    s.dz = 0.2;
    s.slope = 0.001;
    const int cells = ColumnsX * ColumnsY * Layers;
    MaxCeller = cells + 1000;
    MaxFlater = 4 * cells;
    MaxPoints = 2 * cells;
    buildBoxGrid(s);
    if (NoCells != cells) return false;
    G26Flag[1] = 1;
    Fint(37) = 1;         // the grid stays
    Fint(322, 1) = 1;     // time term 1 / F 17
    Fint(239, 2) = 200;   // sweeps at most
    Freal(345) = 1e-5;
    Wreal(1, 1) = 40;
    Fletter(1) = 'P';
    iPres = BlockTable[1].iend;
    jPres = ColumnsY / 2 + 2;
    GlobZRef = 1.0;
    // 1 m3/s per metre of width along x: 1000 kg/s per m2 of the 1 m deep section.
    GroupDischarge[1] = 1e6 * ColumnsY;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Fflux[Csurfw[c]] = 1000.0 * Fareas[Csurfw[c]];
        Fflux[Csurfs[c]] = 0.0;
    }
    // A wavy start: the level equation has work to do in every call.
    startLevels.clear();
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) startLevels.push_back(1.0 + 0.05 * std::sin(0.3 * i) * std::cos(0.2 * j));
    Built.take();
    return true;
}

void resetLevels() {
    std::size_t n = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j, ++n) zval[i][j][nk] = zval[i][j][nk + 1] = startLevels[n];
}

void BM_SurfaceBlockSolver9(benchmark::State& state) {
    if (!buildCase()) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    double assembly = 0, solve = 0, finish = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetLevels();
        state.ResumeTiming();
        surfaceBlockSolver();
        const double end = omp_get_wtime();
        assembly += SurfaceSolverWall[BeforeSolve] - SurfaceSolverWall[SolverStart];
        solve += SurfaceSolverWall[AfterSolve] - SurfaceSolverWall[BeforeSolve];
        finish += end - SurfaceSolverWall[AfterSolve];
        benchmark::DoNotOptimize(zval[2][2][nk]);
    }
    omp_set_num_threads(before);
    const double n = static_cast<double>(state.iterations());
    state.counters["assembly_ms"] = 1e3 * assembly / n;
    state.counters["solve_ms"] = 1e3 * solve / n;
    state.counters["finish_ms"] = 1e3 * finish / n;
    state.counters["sweeps"] = levelEquationSweeps();
}

// Argument: F 206 (0 serial).
BENCHMARK(BM_SurfaceBlockSolver9)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

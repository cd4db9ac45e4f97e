// Assembly of the surface update's level equations on 300 x 300 columns of
// two cells (flow along x with a head falling downstream): F 36 4 (five
// neighbours), F 36 7 (nine), F 36 21 (five, correction form), and the depth
// continuity of F 36 5 with its solve (K 4 of the pressure correction 1, so
// three sweeps). Each is linear in the wet columns and allocates nothing.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/surface_level_equations.h"
#include "core/surface/surface_solvers.h"
#include "support/box_grid.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr int Side = 300;

BenchCaseMark Built;

bool buildColumns() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "kobru_bench_surface_level_equations";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (chdir(folder.c_str()) != 0) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    Fint(36) = 8;  // the corner coefficients exist
    BoxGridShape s;
    s.nx1 = Side;
    s.ny = Side;
    s.nz = 2;
    const int cells = Side * Side * s.nz;
    MaxCeller = cells;
    MaxFlater = 4 * cells;
    MaxPoints = 2 * cells;
    buildBoxGrid(s);
    if (NoCells != cells) return false;
    G26Flag[1] = 1;
    Freal(17) = 10;
    iPres = BlockTable[1].iend;
    jPres = Side / 2;
    GlobZRef = 1.0;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Cyvel[c] = 0.02;
        Croughness[c] = 0.03;
        Cpres[c] = 9.81 * (Side + 2 - Bkooi[Cbedcell[c]]);  // 1 mm of head per column
    }
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.3;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = Ftype1[f] == 2 ? 250.0 : 0.0;
    Built.take();
    return true;
}

void BM_SurfaceLevelEquation(benchmark::State& state) {
    if (!buildColumns()) {
        state.SkipWithError("no grid");
        return;
    }
    const int method = static_cast<int>(state.range(0));
    Fint(36) = method;
    for (auto _ : state) {
        switch (method) {
        case 4: surfaceEquation4(); break;
        case 7: surfaceEquation7(); break;
        default: surfaceEquation21(); break;
        }
        benchmark::DoNotOptimize(Csource[1]);
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

// Argument: F 36.
BENCHMARK(BM_SurfaceLevelEquation)->Arg(4)->Arg(7)->Arg(21)->Unit(benchmark::kMillisecond);

void BM_DepthContinuity(benchmark::State& state) {
    if (!buildColumns()) {
        state.SkipWithError("no grid");
        return;
    }
    Fint(36) = 5;
    K4Sweeps[4] = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = 1.0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(depthContinuity());
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

BENCHMARK(BM_DepthContinuity)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

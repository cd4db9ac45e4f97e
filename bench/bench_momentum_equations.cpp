// momentumEquations on a box channel of 100,000 cells with F 206 = 0 (serial
// assembly) and F 206 = 4 (chunked assembly on four threads): time per call.
#ifdef KOBRU_BENCH_BOX_GRID
#include "support/box_grid.h"

#include "core/flow/momentum_equations.h"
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
#include <unistd.h>

namespace {

bool MomentumChannelBuilt = false;

void buildMomentumChannel() {
    if (MomentumChannelBuilt) return;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kobru_bench_momentum";
    std::filesystem::create_directories(folder);
    if (chdir(folder.c_str()) != 0) return;
    releaseCaseArrays();
    setCaseDefaults();
    BoxGridSpec s;
    s.nz = 10;
    s.ny = 50;
    s.nx1 = 200;
    s.dx = s.dy = 1.0;
    s.dz = 0.2;
    const int cells = s.nx1 * s.ny * s.nz;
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
        Cpres[c] = -2.0 * Cxcenter[c];
    }
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    VelocityRelaxation = 0.7;
    InvRelaxU = 1.0 / 0.7;
    MomentumChannelBuilt = true;
}

void BM_MomentumEquations(benchmark::State& state) {
    buildMomentumChannel();
    const int chunks = static_cast<int>(state.range(0));
    const int before = omp_get_max_threads();
    Fint(206) = chunks;
    omp_set_num_threads(chunks > 0 ? chunks : 1);
    omp_set_dynamic(0);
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

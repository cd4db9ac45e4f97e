// The pressure-correction accelerators on a 200 x 50 x 10 box channel
// (100,000 cells of 1 m x 1 m x 0.2 m, so the vertical couplings are 25 times
// the horizontal ones): inner iterations (correction by K 5 of equation 4,
// then the point solver) to bring the residual of a pressure-correction-like
// equation to 1e-4 of its start, for K 5 0, 1 (block correction), 10
// (multigrid before every solve, F 168 4) and 11 (before the first only); and
// the time of one multigridCorrection call. The multigrid correction makes a
// new starting field of the pressure correction each time (the columns are
// replaced), so 10 restarts every inner iteration from its coarse estimate.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace {

constexpr int Columns = 200, Rows = 50, Levels = 10;
constexpr int MaxInner = 3000;  // reported as reached when the residual is still above

BenchCaseMark Built;

// The channel with its multigrid levels and a pressure-correction-like
// equation: coefficients area / distance, the outflow column tied to a fixed
// level, an uneven continuity defect as source.
bool buildChannel() {
    if (!enterBenchFolder("kobru_bench_multigrid")) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    Fint(168) = 4;
    Fint(153) = 1;
    BoxGridShape s;
    s.nx1 = Columns;
    s.ny = Rows;
    s.nz = Levels;
    s.dx = s.dy = 1.0;
    s.dz = 0.2;
    const int cells = Columns * Rows * Levels;
    MaxCeller = cells + 20000;
    MaxFlater = 4 * cells;
    MaxPoints = 3 * cells;
    buildBoxGrid(s);
    if (NoCells != cells || !MGLink) return false;
    BlockTable[1].active = 1;
    buildMultigridLevels();
    Equation = 4;
    Cf = Cpcorr;
    const double side = s.dy * s.dz / s.dx, vertical = s.dx * s.dy / s.dz;
    for (int c = 1; c <= NoCells; ++c) {
        Cae[c] = Ccelle[c] ? side : 0.0;
        Caw[c] = Ccellw[c] ? side : 0.0;
        Can[c] = Ccelln[c] ? side : 0.0;
        Cas[c] = Ccells[c] ? side : 0.0;
        Cat[c] = Ccellt[c] ? vertical : 0.0;
        Cab[c] = Ccellb[c] ? vertical : 0.0;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        if (!Ccelle[c]) Cap[c] += 2.0 * side;  // outflow: correction 0 beyond
        Csource[c] = 0.01 * std::sin(0.05 * Cxcenter[c]) * std::cos(0.3 * Cycenter[c]) + 0.002 * std::sin(7.0 * c);
    }
    Built.take();
    return true;
}

double residualNorm() {
    double sum = 0;
    for (int c = 1; c <= NoCells; ++c) {
        const double r = Csource[c] - Cap[c] * Cf[c] + Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] +
                         Can[c] * Cf[Ccelln[c]] + Cas[c] * Cf[Ccells[c]] + Cat[c] * Cf[Ccellt[c]] +
                         Cab[c] * Cf[Ccellb[c]];
        sum += std::fabs(r);
    }
    return sum;
}

// Inner iterations until the residual is 1e-4 of its start (MaxInner when
// not), and the residual left, relative to the start.
int innerIterations(int k5, double& left) {
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0.0;
    const double start = residualNorm();
    for (int m = 1; m <= MaxInner; ++m) {
        if (k5 == 1) blockCorrection();
        if (k5 == 10 || (k5 == 11 && m == 1)) multigridCorrection();
        solveEquation();
        left = residualNorm() / start;
        if (left < 1e-4) return m;
    }
    return MaxInner;
}

void BM_PressureInnerIterations(benchmark::State& state) {
    if (!buildChannel()) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(4);
    K4Sweeps[4] = 1;  // three symmetric sweeps per solve
    const int k5 = static_cast<int>(state.range(0));
    int iterations = 0;
    double left = 1.0;
    for (auto _ : state) {
        iterations = innerIterations(k5, left);
        benchmark::DoNotOptimize(Cf[1]);
    }
    omp_set_num_threads(before);
    state.counters["inner_iterations"] = iterations;
    state.counters["residual_left"] = left;
}

void BM_MultigridCorrection(benchmark::State& state) {
    if (!buildChannel()) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0.0;
    for (auto _ : state) {
        multigridCorrection();
        benchmark::DoNotOptimize(Cf[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

BENCHMARK(BM_PressureInnerIterations)->Arg(0)->Arg(1)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MultigridCorrection)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

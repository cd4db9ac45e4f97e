// The bottom-aligned (F 64 3, 4), stepped (F 64 9), direct-topology (F 64 14,
// 15) and non-conformal (F 137) vertical grids on 300 x 300 columns over a
// sloping valley whose banks rise above the surface (a shore line on both
// sides, up to 10 cells per column): one whole generation each.
#include "bench_channel.h"

#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
constexpr int Columns = 300, Levels = 11;

// The variant of the last preparation: its arrays depend on F 64 and F 137.
int PreparedF64 = -1, PreparedF137 = -1;
int WantedF64 = 0, WantedF137 = 0;
BenchCaseMark Prepared;

void selectVariant() {
    Fint(64) = WantedF64;
    Fint(137) = WantedF137;
}

void prepare(int f64, int f137) {
    if (Prepared.holds() && PreparedF64 == f64 && PreparedF137 == f137) return;
    WantedF64 = f64;
    WantedF137 = f137;
    prepareBlockCase(Columns, Levels, 10, false, selectVariant);
    for (int i = 1; i <= Columns + 1; ++i)
        for (int j = 1; j <= Columns + 1; ++j) {
            const double x = 2.0 * i, y = 2.0 * j;
            Xgrid[i][j] = x;
            Ygrid[i][j] = y;
            zval[i][j][1] = 0.002 * x + 0.02 * std::fabs(y - 300.0);
            zval[i][j][nk] = 4.5;
        }
    PreparedF64 = f64;
    PreparedF137 = f137;
    Prepared.take();
}

void generateWith(benchmark::State& state, int f64, int f137) {
    prepare(f64, f137);
    for (auto _ : state) benchmark::DoNotOptimize(Unstructure());
    state.counters["cells"] = NoCells;
}

void BM_UnstructureBottomAligned(benchmark::State& state) { generateWith(state, 3, 0); }
void BM_UnstructureBottomAlignedTopCells(benchmark::State& state) { generateWith(state, 4, 0); }
void BM_UnstructureStepped(benchmark::State& state) { generateWith(state, 9, 0); }
void BM_UnstructureDirectTopology(benchmark::State& state) { generateWith(state, 14, 0); }
void BM_UnstructureDirectTopologyBedLayer(benchmark::State& state) { generateWith(state, 15, 0); }
void BM_UnstructureNonConformal(benchmark::State& state) { generateWith(state, 2, 1); }

BENCHMARK(BM_UnstructureBottomAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureBottomAlignedTopCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureStepped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureDirectTopology)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureDirectTopologyBedLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureNonConformal)->Unit(benchmark::kMillisecond);
}  // namespace

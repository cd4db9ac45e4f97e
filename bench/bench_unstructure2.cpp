// The alternative grid generator (F 488) on 300 x 300 columns, 1 m deep on
// the depth scale 4 m (F 209), nk 11: the clears of a call alone, and whole
// generations with F 488 2 (5 regular points, 4 cells per column) and F 488 1
// (3 regular points up to F 509 0.2 m and 8 extra points above them, 10
// cells per column).
#include "bench_channel.h"

#include "core/grid/unstructure2.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int Columns = 300, Levels = 11;

BenchCaseMark Prepared;

void useSharedPointColumns() { Fint(488) = 2; }

void prepare() {
    if (Prepared.holds()) return;
    prepareBlockCase(Columns, Levels, Levels - 1, false, useSharedPointColumns);
    for (int i = 1; i <= Columns + 1; ++i)
        for (int j = 1; j <= Columns + 1; ++j) {
            Xgrid[i][j] = 2.0 * i;
            Ygrid[i][j] = 2.0 * j;
            zval[i][j][1] = 9.0;
            zval[i][j][nk] = 10.0;
        }
    Prepared.take();
}

void generateWith(benchmark::State& state, int f488) {
    prepare();
    Fint(488) = f488;
    Freal(509) = 0.2;
    Freal(209) = 4;
    for (auto _ : state) benchmark::DoNotOptimize(Unstructure2());
    state.counters["cells"] = NoCells;
    state.counters["points"] = NoPoints;
}

void BM_Unstructure2Clears(benchmark::State& state) {
    prepare();
    Fint(488) = 2;
    clearGridArrays();  // the first touch of freshly allocated pages is not part of it
    for (auto _ : state) clearGridArrays();
}
void BM_Unstructure2Regular(benchmark::State& state) { generateWith(state, 2); }
void BM_Unstructure2ExtraPoints(benchmark::State& state) { generateWith(state, 1); }

BENCHMARK(BM_Unstructure2Clears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unstructure2Regular)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unstructure2ExtraPoints)->Unit(benchmark::kMillisecond);
}  // namespace

// The grid generator on 300 x 300 columns of 7 cells (F 64 0, about 630000
// cells): a whole generation, and a call that generates no cells (an unknown
// F 64), which leaves the clears of the previous grid and the passes around
// the vertical algorithm.
#include "bench_channel.h"

#include "core/grid/unstructure.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int Columns = 300, Levels = 11;

// The case of the last preparation; other benchmarks of this program release
// or re-point the case arrays in between.
BenchCaseMark Prepared;

void prepare() {
    if (Prepared.holds()) return;
    prepareBlockCase(Columns, Levels, 7, false);
    for (int k = 1; k <= nk; ++k) G3Level[k] = k - 1;
    for (int i = 1; i <= Columns + 1; ++i)
        for (int j = 1; j <= Columns + 1; ++j) {
            Xgrid[i][j] = 2.0 * i;
            Ygrid[i][j] = 2.0 * j;
            zval[i][j][1] = 3.5;
            zval[i][j][nk] = 10.0;
        }
    Prepared.take();
}

void generateWith(benchmark::State& state, int f64) {
    prepare();
    Fint(64) = f64;
    for (auto _ : state) benchmark::DoNotOptimize(Unstructure());
    state.counters["cells"] = NoCells;
}

void BM_UnstructureFixedLevels(benchmark::State& state) { generateWith(state, 0); }
void BM_UnstructureClearsOnly(benchmark::State& state) { generateWith(state, 16); }

BENCHMARK(BM_UnstructureFixedLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureClearsOnly)->Unit(benchmark::kMillisecond);
}  // namespace

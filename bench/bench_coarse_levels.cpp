// The grid hierarchy of the multi-level solver (F 152 4: levels 2, 3 and 4)
// over a generated grid of 300 x 300 columns of 7 cells (F 64 0): one call
// of add2DBlocks, which restores the generated counts and builds the levels
// anew each time.
#include "bench_channel.h"

#include "core/grid/added_blocks.h"
#include "core/grid/unstructure.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {
constexpr int Columns = 300, Levels = 11;

BenchCaseMark Prepared;

void prepare() {
    if (Prepared.holds()) return;
    prepareBlockCase(Columns, Levels, 9, false);  // room for the levels
    // Again with F 152 set, which sizes the level links.
    Fint(152) = 4;
    releaseCaseArrays();
    if (allocateStructuredArrays() != 0 || ensureUnstructuredArrays() < 0 || !F152list) std::abort();
    Fint(64) = 0;
    for (int k = 1; k <= nk; ++k) G3Level[k] = k - 1;
    for (int i = 1; i <= Columns + 1; ++i)
        for (int j = 1; j <= Columns + 1; ++j) {
            Xgrid[i][j] = 2.0 * i;
            Ygrid[i][j] = 2.0 * j;
            zval[i][j][1] = 3.5;
            zval[i][j][nk] = 10.0;
        }
    if (Unstructure() != 1) std::abort();
    Prepared.take();
}

void BM_Add2DBlocksFourLevels(benchmark::State& state) {
    prepare();
    Fint(152) = 4;
    for (auto _ : state) {
        NoCells = NoCellsGenerated;
        add2DBlocks();
        benchmark::DoNotOptimize(NoCells);
    }
    state.counters["cells"] = NoCells - NoCellsGenerated;
}

BENCHMARK(BM_Add2DBlocksFourLevels)->Unit(benchmark::kMillisecond);
}  // namespace

// Level counts and their shore-line corrections on a 300 x 300 block whose
// shore line wanders across it, as a transient run rebuilds them every time
// step (defaults: isolated points, 30 dead-end passes, isolated columns).
#include "core/grid/level_corrections.h"
#include "core/grid/level_counts.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int Size = 300;

// The allocators append to "ravavu" in the working directory: work in a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

bool makeShoreBlock() {
    useScratchFolder();
    releaseCaseArrays();
    setCaseDefaults();
    ni = nj = Size + 3;
    nk = 11;
    if (allocateStructuredArrays() != 0 || ensureUnstructuredArrays() < -0.01) return false;
    // Bed rising across the block with a wavy shore line and a few islands.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            const double x = i / double(Size), y = j / double(Size);
            zval[i][j][nk] = 0.0;
            zval[i][j][1] = -2.0 + 4.0 * x + 0.3 * std::sin(40.0 * y) + 0.2 * std::cos(55.0 * x * y);
        }
    return true;
}
}  // namespace

static void BM_LevelCountsWithCorrections(benchmark::State& state) {
    if (!makeShoreBlock()) {
        state.SkipWithError("allocation failed");
        return;
    }
    const int first = 2, last = Size + 1;
    for (auto _ : state) {
        countVerticalCells(first, last, first, last, 1.0 / (2.5 + 1e-10));
        adjustLevelCounts(first, last, first, last);
        columnCellCounts(first, last, first, last);
        correctColumnCells(first, last, first, last);
        benchmark::DoNotOptimize(activeij[Size / 2][Size / 2]);
    }
    releaseCaseArrays();
}
BENCHMARK(BM_LevelCountsWithCorrections)->Unit(benchmark::kMillisecond);

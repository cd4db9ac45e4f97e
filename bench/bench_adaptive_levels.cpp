// The adaptive vertical grid (F 64 11, the default) on 300 x 300 columns over
// a sloping valley whose banks rise above the surface (a shore line on both
// sides, up to 10 cells per column): a whole generation, without and with
// pond removal over 20 passes (F 394 20, the inflow on the first cross-section).
#include "bench_channel.h"

#include "core/grid/unstructure.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int Columns = 300, Levels = 11;

// The case of the last preparation; other benchmarks of this program release
// or re-point the case arrays in between.
BenchCaseMark Prepared;

void prepare() {
    if (Prepared.holds()) return;
    prepareBlockCase(Columns, Levels, 10, true);
    for (int i = 1; i <= Columns + 1; ++i)
        for (int j = 1; j <= Columns + 1; ++j) {
            const double x = 2.0 * i, y = 2.0 * j;
            Xgrid[i][j] = x;
            Ygrid[i][j] = y;
            zval[i][j][1] = 0.002 * x + 0.02 * std::fabs(y - 300.0);
            zval[i][j][nk] = 4.5;
        }
    // A first generation numbers the bed cells; the inflow lists the wet
    // columns of the first cross-section.
    Unstructure();
    ensureDischargeGroups();
    DischargeGroup& g = DischargeGroups[1];
    g.surfno = 1;
    g.sidebedcell[0] = 0;
    for (int j = 2; j <= Columns + 1; ++j)
        if (zval[2][j][0] > 0) g.sidebedcell[++g.sidebedcell[0]] = pointbed[2][j];
    NoBedCells = Columns * Columns;
    Prepared.take();
}

void generateWith(benchmark::State& state, int f394) {
    prepare();
    Fint(394) = f394;
    for (auto _ : state) benchmark::DoNotOptimize(Unstructure());
    state.counters["cells"] = NoCells;
}

void BM_UnstructureAdaptive(benchmark::State& state) { generateWith(state, 0); }
void BM_UnstructureAdaptivePonds(benchmark::State& state) { generateWith(state, 20); }

BENCHMARK(BM_UnstructureAdaptive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnstructureAdaptivePonds)->Unit(benchmark::kMillisecond);
}  // namespace

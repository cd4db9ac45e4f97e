// Reference concentrations of every bed cell of a 10 000-column channel, by
// van Rijn (F 84 0) and by the mixed sand and mud formula (F 84 7), with one
// and with ten size fractions: bed cells per second.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bed_concentration.h"

#include <benchmark/benchmark.h>

namespace {

void oneSize() { nfractions = 1; }
void tenSizes() { nfractions = 10; }

void fillBed() {
    fillFlowStart();
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.01;
        Croughness[c] = 0.01;
    }
    BlockTable[1].active = 1;
    for (int k = 1; k <= nfractions; ++k) {
        Diameter[k] = 0.004 / k;
        FallVelocity[k] = 0.1 / k;
    }
    for (int b = 1; b <= NoBedCells; ++b)
        for (int l = 0; l <= 1; ++l) {
            BSedDistrib[l][0][b] = 0.5;
            for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = 1.0 / nfractions;
        }
}

void BM_ReferenceConcentration(benchmark::State& state) {
    const int sizes = static_cast<int>(state.range(0));
    const int formula = static_cast<int>(state.range(1));
    if (!buildBenchChannel(100000, "kobru_bench_reference_concentration", fillBed, sizes == 1 ? oneSize : tenSizes)) {
        state.SkipWithError("no grid");
        return;
    }
    Fint(84) = formula;
    for (auto _ : state) concRijn();
    state.SetItemsProcessed(state.iterations() * NoBedCells);
    state.counters["bed_cells_per_s"] =
        benchmark::Counter(static_cast<double>(NoBedCells), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ReferenceConcentration)->Args({1, 0})->Args({10, 0})->Args({1, 7})->Args({10, 7})->Unit(benchmark::kMillisecond);
#endif

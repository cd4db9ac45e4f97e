// Nested-block coupling and section discharges on the 100,000-cell box
// channel, whose second half is made a block nested in the first (four
// nested cells per parent cell): cells per second of nestedBlockAverage,
// nestedBlockSources (F 261 19), enforceSectionDischarge (the U equation)
// and scaleSectionFluxes over block 1's sections. All are one serial pass.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/section_discharge.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Cells = 100000;

// Parent cells and the variant-19 sums are allocated with the grid.
void nestedArrays() {
    Fint(65, 4) = 2;
    Fint(261, 1) = 19;
}

void nestedStart() {
    fillFlowStart();
    const int half = NoCells / 2;
    BlockTable[2] = BlockTable[1];
    BlockTable[1].cellend = half;
    BlockTable[2].cellstart = half + 1;
    BlockTable[2].cellend = NoCells;
    BlockTable[2].nested = 1;
    NoBlocks = 2;
    MaxNested = 1;
    for (int c = half + 1; c <= NoCells; ++c) Cparent[c] = 1 + (c - half - 1) / 4;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 1.0;
        Csource[c] = 0.1;
        Fflux[Csurfe[c]] = 1000.0 * Cxvel[c] * Fareas[Csurfe[c]];
    }
    ensureDischargeGroups();
    DischargeGroups[1].discharge = 5000.0;
    Freal(261, 2) = 0.5;
    Fint(452, 3) = BlockTable[1].iend;
    Cf = Cxvel;
}

bool channel(benchmark::State& state) {
    if (buildBenchChannel(Cells, "kobru_bench_nested_sections", nestedStart, nestedArrays)) return true;
    state.SkipWithError("channel not built");
    return false;
}

void BM_NestedBlockAverage(benchmark::State& state) {
    if (!channel(state)) return;
    for (auto _ : state) {
        nestedBlockAverage();
        benchmark::DoNotOptimize(Cf[1]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
}

void BM_NestedBlockSources19(benchmark::State& state) {
    if (!channel(state)) return;
    Fint(261, 1) = 19;
    for (auto _ : state) {
        nestedBlockSources();
        benchmark::DoNotOptimize(Csource[1]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
}

void BM_EnforceSectionDischargeU(benchmark::State& state) {
    if (!channel(state)) return;
    Equation = 1;
    for (auto _ : state) {
        enforceSectionDischarge();
        benchmark::DoNotOptimize(Csource[1]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
}

void BM_ScaleSectionFluxes(benchmark::State& state) {
    if (!channel(state)) return;
    for (auto _ : state) {
        scaleSectionFluxes();
        benchmark::DoNotOptimize(Fflux[1]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
}

}  // namespace

BENCHMARK(BM_NestedBlockAverage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedBlockSources19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnforceSectionDischargeU)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleSectionFluxes)->Unit(benchmark::kMicrosecond);
#endif

// Coefficients of the suspended-sediment equations of several size fractions
// on the million-cell box channel: faces per second of
// sedimentCoefficientsSizes for 1, 5 and 20 fractions (F 37 3), flow along the
// channel and fall velocities of 0.1 to 20 mm/s.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/sediment_equations.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Cells = 1000000;

template <int Fractions>
void fractionOptions() {
    nfractions = Fractions;
    Fint(37) = 3;
    Freal(17) = 10.0;
}

void fillSedimentStart() {
    fillFlowStart();
    for (int c = 1; c <= NoCells; ++c) {
        Cgamma[c] = 0.01 + 0.001 * (c % 7);
        Cgammaz[c] = 0.002 + 0.0005 * (c % 5);
    }
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = (Fcell1[f] > 0 && Fcell2[f] > 0) ? 50.0 * Fvecx[f] * Fareas[f] : 0.0;
    for (int k = 1; k <= nfractions; ++k) {
        Diameter[k] = 0.002 / k;
        FallVelocity[k] = 0.02 / k;
    }
}

template <int Fractions>
void BM_SedimentCoefficientsSizes(benchmark::State& state) {
    if (!buildBenchChannel(Cells, "kobru_bench_sediment_coefficients", fillSedimentStart, &fractionOptions<Fractions>)) {
        state.SkipWithError("no grid");
        return;
    }
    for (auto _ : state) sedimentCoefficientsSizes(1, NoSurfaces);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoSurfaces));
    state.counters["fractions"] = Fractions;
}

}  // namespace

BENCHMARK(BM_SedimentCoefficientsSizes<1>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SedimentCoefficientsSizes<5>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SedimentCoefficientsSizes<20>)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

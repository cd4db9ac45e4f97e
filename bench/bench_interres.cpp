// The point results "interres" with the cell-based rows (F 48 2) for 1000
// points on the 100,000-cell box channel: one nearest-top-cell search over
// all cells per point, then the rows down the four columns.
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/results/interres_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

namespace {
constexpr int Points = 1000;

void writePoints() {
    std::FILE* f = std::fopen("interpol", "w");
    if (!f) return;
    // Points spread over the channel (200 m x 50 m).
    for (int k = 0; k < Points; ++k) std::fprintf(f, "M %f %f\n", 0.2 * k + 0.1, (k * 37 % 500) * 0.1 + 0.05);
    std::fclose(f);
}

void BM_InterresCellRows(benchmark::State& state) {
    if (!buildBenchChannel(100000, "kobru_bench_interres", fillFlowStart)) {
        state.SkipWithError("no channel");
        return;
    }
    writePoints();
    NoInterpolPoints = -1;
    Fint(48) = 2;
    for (auto _ : state) writeInterres(0);
    Fint(48) = 0;
    state.counters["points"] = NoInterpolPoints.load();
}
BENCHMARK(BM_InterresCellRows)->Unit(benchmark::kMillisecond);
}  // namespace
#endif

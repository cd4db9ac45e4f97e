// The backwater profile and the F 371 minimum water levels on a long channel
// of 2000 x 50 two-cell columns (slope 0.001, 1 m deep): time per call of
// backwaterLevels (F 36 30, all levels written), of option 9 (a Froude search
// per cell row) and of the main flow path of option 65 (a path of 2000
// columns along the centre line, where each column's velocity points
// downstream). Serial by design; the counters give the upstream level drop
// and the path length, so that a change of the answer shows.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/backwater.h"
#include "core/surface/cross_section_levels.h"
#include "support/box_grid.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr int Length = 2000, Across = 50;

BenchCaseMark Built;

bool buildLongChannel() {
    if (!enterBenchFolder("kobru_bench_section_levels")) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    Fint(371, 1) = 65;
    BoxGridShape s;
    s.nx1 = Length;
    s.ny = Across;
    s.nz = 2;
    s.slope = 0.001;
    MaxCeller = 2 * Length * Across + 16;
    MaxFlater = 8 * Length * Across;
    MaxPoints = 4 * Length * Across;
    buildBoxGrid(s);
    if (NoCells != 2 * Length * Across) return false;
    G26Flag[1] = 1;
    // The centre columns flow downstream, the others creep.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.01;
    for (int ix = 0; ix < Length; ++ix)
        for (int iz = 0; iz < 2; ++iz) Cxvel[boxCell(s, ix, Across / 2, iz)] = 1.0;
    Freal(94, 1) = 0.1;
    GroupDischarge[1] = 20000;  // 20 m3/s over 50 m
    Wreal(1, 1) = 40;
    Wreal(1, 3) = 1.0;
    Built.take();
    return true;
}

void BM_BackwaterProfile(benchmark::State& state) {
    if (!buildLongChannel()) {
        state.SkipWithError("channel not built");
        return;
    }
    Fint(36) = 30;
    for (auto _ : state) backwaterLevels();
    state.counters["drop_m"] = BackwaterLevelDrop;
    Fint(36) = 0;
}
BENCHMARK(BM_BackwaterProfile)->Unit(benchmark::kMillisecond);

void BM_FroudeSectionLevels(benchmark::State& state) {
    if (!buildLongChannel()) {
        state.SkipWithError("channel not built");
        return;
    }
    Fint(371, 1) = 9;
    for (auto _ : state) crossSectionLevels();
    state.counters["level_m"] = Bminwaterlevel[pointbed[Length / 2][Across / 2]];
    Fint(371, 1) = 65;
}
BENCHMARK(BM_FroudeSectionLevels)->Unit(benchmark::kMillisecond);

void BM_MainFlowPath(benchmark::State& state) {
    if (!buildLongChannel()) {
        state.SkipWithError("channel not built");
        return;
    }
    int length = 0;
    for (auto _ : state) {
        crossSectionLevels();
        length = 0;
        while (length < SurfaceListSize && SurfaceList[length] != 0) ++length;
    }
    state.counters["path_columns"] = length;
}
BENCHMARK(BM_MainFlowPath)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

// The multi-layer update of the bed (F 37 3) over 100 000 bed cells with ten
// layers and five sizes, serial (F 206 0) and on 1, 2, 4 and 8 threads: bed
// cells per second. Each pass alternates a deposit and the same erosion, so
// the stacks stay near their start (a full stack merges before it opens a
// layer, an erosion removes layers again).
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"
#include "support/box_grid.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layer_updates.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr int Layers = 10, Sizes = 5;
BenchCaseMark Built;

// 1000 x 100 columns of one cell each; stacks of 4 to 9 layers.
bool buildBed() {
    if (!enterBenchFolder("kobru_bench_bed_layer_updates")) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    nfractions = Sizes;
    Fint(37) = 3;
    Fint(134) = Layers;
    Fint(412) = 1;
    Freal(17) = 1.0;
    Freal(26) = 0.5;
    Freal(106) = 0.05;
    BoxGridShape s;
    s.nx1 = 1000;
    s.ny = 100;
    s.nz = 1;
    MaxCeller = s.nx1 * s.ny + 100;
    MaxFlater = 4 * MaxCeller;
    MaxPoints = 3 * MaxCeller;
    buildBoxGrid(s);
    if (NoBedCells != s.nx1 * s.ny || !Bbedchange || !Bsolidfraction) return false;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 1; k <= Sizes; ++k) Diameter[k] = 0.004 / k;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int top = 3 + static_cast<int>(unit(random) * 6);
        BlayerTop[b] = top;
        for (int l = 0; l <= Layers; ++l) {
            Bsolidfraction[l][b] = 0.5;
            double sum = 0;
            for (int k = 1; k <= Sizes; ++k) sum += BSedDistrib[l][k][b] = unit(random) + 0.05;
            for (int k = 1; k <= Sizes; ++k) BSedDistrib[l][k][b] /= sum;
            BSedDistrib[l][0][b] = l <= top ? 0.05 + 0.5 * unit(random) : 0.0;
        }
        for (int k = 1; k <= Sizes; ++k) Bbedchange[k][b] = 0.004 * (unit(random) - 0.3);
    }
    Built.take();
    return true;
}

void BM_MultiLayerUpdate(benchmark::State& state) {
    if (!buildBed()) {
        state.SkipWithError("no grid");
        return;
    }
    const int before = useBenchThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        for (int b = 1; b <= NoBedCells; ++b) {
            double m = 0;
            for (int k = 1; k <= Sizes; ++k) m += Bbedchange[k][b] = -Bbedchange[k][b];
            Bedmove[b] = m;
        }
        state.ResumeTiming();
        Morphology_fractions(0.05);
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(before);
    Fint(206) = 0;
    state.SetItemsProcessed(state.iterations() * NoBedCells);
}

}  // namespace

BENCHMARK(BM_MultiLayerUpdate)->ArgNames({"F206"})->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

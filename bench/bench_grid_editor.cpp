// The grid editor's smoothers on a 300 x 300-point block with 10000 fixed
// points (and four attraction points for the elliptic one): 501 diagonal
// averaging sweeps and 21 elliptic sweeps, each testing every point against
// the fixed-point mark.
#include "core/grid/grid_editor_ops.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>

namespace {
constexpr int Points = 300;
constexpr int Fixed = 10000;

// The allocators append to "ravavu" in the working directory: work in a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

// Block 1 with grid points i, j = 1 .. Points on a gently curved lattice,
// the fixed points spread over it by a fixed pseudo-random walk.
bool makeEditorBlock() {
    useScratchFolder();
    releaseCaseArrays();
    setCaseDefaults();
    ni = nj = Points + 1;
    nk = 3;
    if (allocateStructuredArrays() != 0) return false;
    NoBlocks = 1;
    BlockTable[1].istart = 2;
    BlockTable[1].iend = Points;
    BlockTable[1].jstart = 2;
    BlockTable[1].jend = Points;
    BlockID = 1;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            Xgrid[i][j] = 5.0 * i + 0.002 * j * j;
            Ygrid[i][j] = 4.0 * j + 3.0 * std::sin(0.05 * i);
        }
    unsigned seed = 12345;
    W6Count = 0;
    for (int n = 0; n < Fixed; ++n) {
        seed = seed * 1103515245u + 12345u;
        ++W6Count;
        FixpointI[W6Count] = 1 + static_cast<int>((seed >> 8) % Points);
        FixpointJ[W6Count] = 1 + static_cast<int>((seed >> 20) % Points);
    }
    W7Count = 4;
    for (int n = 1; n <= W7Count; ++n) AttractionPoints[n] = {60 * n, 300 - 60 * n, n - 1, 5.0, 0.1};
    return true;
}
}  // namespace

static void BM_GridLaplace(benchmark::State& state) {
    if (!makeEditorBlock()) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        gridLaplace();
        benchmark::DoNotOptimize(Xgrid[Points / 2][Points / 2]);
    }
    state.counters["point-sweeps/s"] =
        benchmark::Counter(501.0 * (Points - 2) * (Points - 2), benchmark::Counter::kIsIterationInvariantRate);
    releaseCaseArrays();
}
BENCHMARK(BM_GridLaplace)->Unit(benchmark::kMillisecond);

static void BM_GridElliptic(benchmark::State& state) {
    if (!makeEditorBlock()) {
        state.SkipWithError("allocation failed");
        return;
    }
    for (auto _ : state) {
        gridElliptic();
        benchmark::DoNotOptimize(Xgrid[Points / 2][Points / 2]);
    }
    state.counters["point-sweeps/s"] =
        benchmark::Counter(21.0 * (Points - 2) * (Points - 2), benchmark::Counter::kIsIterationInvariantRate);
    releaseCaseArrays();
}
BENCHMARK(BM_GridElliptic)->Unit(benchmark::kMillisecond);

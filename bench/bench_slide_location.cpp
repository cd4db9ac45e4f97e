// One slide location (the horizontal solver, labelling in plan with F 159 1,
// the tuned depth solver of F 325 1 and the stability check) on a slide
// block of 300 x 100 columns whose ground falls steeply over two bands.
#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"
#include "support/box_grid.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/slides.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int Nx = 300, Ny = 100;
BenchCaseMark Built;

// Between 20 and 30 of each 100 in x the ground drops 15 at slope 1.5, and the floor term carries
// that drop into the next stretch, so there is no jump: x = 25 gives -7.5, x = 99 and x = 100 both
// -15, x = 125 gives -22.5 (at y = 0).
double ground(double x, double y) {
    const double band = std::fmod(x, 100.0);
    const double fall = band < 20 ? 0.0 : band < 30 ? -1.5 * (band - 20) : -15.0;
    return fall - 15.0 * std::floor(x / 100.0) + 0.3 * std::sin(0.2 * y);
}

// The folder is entered even when the block is reused. The mark is taken only after the last field
// is written, so an early return leaves it untaken.
bool buildSlideBlock() {
    if (!enterBenchFolder("kobru_bench_slide_location")) return false;
    if (Built.holds()) return true;
    releaseCaseArrays();
    setCaseDefaults();
    Fint(236, 1) = 2;
    Freal(236, 3) = 500.0;
    Freal(236, 4) = 0.3;
    Fint(159) = 1;
    Fint(325) = 1;
    Fint(408) = 1;
    BoxGridShape s;
    s.nx1 = Nx;
    s.ny = Ny;
    s.nz = 1;
    s.slideBlock = true;
    s.slideBottom = -80.0;
    MaxCeller = 2 * Nx * Ny + 100;
    MaxFlater = 4 * MaxCeller;
    MaxPoints = 3 * MaxCeller;
    buildBoxGrid(s);
    if (NoBlocks != 2 || !Bwaterlevel || !Surfaces || NoSurfaceLayers < 8) return false;
    const int shift = boxSlideShift(s);
    for (int px = 0; px <= Nx; ++px)
        for (int py = 0; py <= Ny; ++py) {
            // Points outnumber columns by one each way, hence the inclusive loops; indices start
            // at 1, and j also moves by the shift.
            const int i = px + 1, j = py + 1 + shift;
            zval[i][j][nk] = ground(px, py);
            // The lowest ground is -45.3, so at least 34.7 remains above this bottom.
            Surfaces[3][i][j] = s.slideBottom;
        }
    for (int ix = 0; ix < Nx; ++ix)
        for (int iy = 0; iy < Ny; ++iy) {
            const int c = boxSlideCell(s, ix, iy, 0);
            // Ground is sampled at the column middle, not at a corner.
            Czcenter[c] = ground(ix + 0.5, iy + 0.5) - Ckdist[c];
        }
    Built.take();
    return true;
}

void BM_SlideLocation(benchmark::State& state) {
    if (!buildSlideBlock()) {
        state.SkipWithError("no slide block");
        return;
    }
    int slides = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetSlideState();  // every call the first one: same start each time
        state.ResumeTiming();
        ComputeSlideLocation();
        state.PauseTiming();
        // Counts the leading positive entries, untimed; the bound is tested before BVal is read.
        // The counter reports the last iteration's count.
        for (slides = 0; slides < MaxSlideMarkers && BVal[slides] > 0;) ++slides;
        state.ResumeTiming();
    }
    state.counters["slides"] = slides;
    state.SetItemsProcessed(state.iterations() * Nx * Ny);
}
BENCHMARK(BM_SlideLocation)->Unit(benchmark::kMillisecond);

}  // namespace
#endif

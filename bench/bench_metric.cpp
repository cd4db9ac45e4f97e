// Cell and face geometry (metric) on a rectangular box grid, as on every
// time step after a grid rebuild, at one thread and at all threads (F 206).
// A second case times the full nested-block search, whose regions are the
// part that runs on the threads.
#include "core/grid/metric.h"
#include "core/input/kread.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <unistd.h>

namespace {
// The allocator appends to "ravavu" in the working directory: work in a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

int cellOf(int nx, int ny, int nz, int ix, int iy, int iz) {
    (void)nx;
    return 1 + (ix * ny + iy) * nz + iz;
}

int pointOf(int ny, int nz, int px, int py, int pz) { return 1 + (px * (ny + 1) + py) * (nz + 1) + pz; }

// nx x ny columns of nz cells, 1 m x 1 m x 0.5 m; the columns from nestedFrom
// on in x form a nested block 2 (none when nestedFrom >= nx). False when the
// arrays cannot be had.
bool buildBox(int nx, int ny, int nz, int nestedFrom) {
    releaseCaseArrays();
    setCaseDefaults();
    MaxCeller = nx * ny * nz + 10;
    MaxFlater = 3 * nx * ny * nz + nx * ny + ny * nz + nz * nx + 10;
    MaxPoints = (nx + 1) * (ny + 1) * (nz + 1) + 10;
    ni = nx + 2;
    nj = ny + 2;
    nk = nz + 1;
    if (allocateUnstructuredArrays() < -0.01) return false;

    NoPoints = (nx + 1) * (ny + 1) * (nz + 1);
    for (int px = 0; px <= nx; ++px)
        for (int py = 0; py <= ny; ++py)
            for (int pz = 0; pz <= nz; ++pz) {
                const int p = pointOf(ny, nz, px, py, pz);
                Px[p] = px;
                Py[p] = py;
                Pz[p] = 0.5 * pz;
            }
    NoCells = nx * ny * nz;
    for (int ix = 0; ix < nx; ++ix)
        for (int iy = 0; iy < ny; ++iy)
            for (int iz = 0; iz < nz; ++iz) {
                const int c = cellOf(nx, ny, nz, ix, iy, iz);
                Cpoint1[c] = pointOf(ny, nz, ix, iy, iz);
                Cpoint2[c] = pointOf(ny, nz, ix + 1, iy, iz);
                Cpoint3[c] = pointOf(ny, nz, ix + 1, iy + 1, iz);
                Cpoint4[c] = pointOf(ny, nz, ix, iy + 1, iz);
                Cpoint5[c] = pointOf(ny, nz, ix, iy, iz + 1);
                Cpoint6[c] = pointOf(ny, nz, ix + 1, iy, iz + 1);
                Cpoint7[c] = pointOf(ny, nz, ix + 1, iy + 1, iz + 1);
                Cpoint8[c] = pointOf(ny, nz, ix, iy + 1, iz + 1);
                Ccellw[c] = ix > 0 ? cellOf(nx, ny, nz, ix - 1, iy, iz) : 0;
                Ccelle[c] = ix < nx - 1 ? cellOf(nx, ny, nz, ix + 1, iy, iz) : 0;
                Ccells[c] = iy > 0 ? cellOf(nx, ny, nz, ix, iy - 1, iz) : 0;
                Ccelln[c] = iy < ny - 1 ? cellOf(nx, ny, nz, ix, iy + 1, iz) : 0;
                Ccellb[c] = iz > 0 ? c - 1 : 0;
                Ccellt[c] = iz < nz - 1 ? c + 1 : 0;
            }
    int f = 0;
    auto face = [&](int c1, int c2, int a, int b, int c, int d) {
        ++f;
        Fcell1[f] = c1;
        Fcell2[f] = c2;
        Fpoint1[f] = a;
        Fpoint2[f] = b;
        Fpoint3[f] = c;
        Fpoint4[f] = d;
        return f;
    };
    for (int c = 1; c <= NoCells; ++c) {
        const int p1 = Cpoint1[c], p2 = Cpoint2[c], p3 = Cpoint3[c], p4 = Cpoint4[c];
        const int p5 = Cpoint5[c], p6 = Cpoint6[c], p7 = Cpoint7[c], p8 = Cpoint8[c];
        if (!Ccellw[c]) Csurfw[c] = face(0, c, p1, p4, p8, p5);
        if (!Ccells[c]) Csurfs[c] = face(0, c, p1, p5, p6, p2);
        if (!Ccellb[c]) Csurfb[c] = face(0, c, p1, p2, p3, p4);
        Csurfe[c] = face(c, Ccelle[c], p2, p3, p7, p6);
        if (Ccelle[c]) Csurfw[Ccelle[c]] = f;
        Csurfn[c] = face(c, Ccelln[c], p4, p8, p7, p3);
        if (Ccelln[c]) Csurfs[Ccelln[c]] = f;
        Csurft[c] = face(c, Ccellt[c], p5, p6, p7, p8);
        if (Ccellt[c]) Csurfb[Ccellt[c]] = f;
    }
    NoSurfaces = f;

    const int split = nestedFrom < nx ? nestedFrom : nx;
    NoBlocks = split < nx ? 2 : 1;
    BlockTable[1].cellstart = 1;
    BlockTable[1].cellend = cellOf(nx, ny, nz, split - 1, ny - 1, nz - 1);
    if (NoBlocks == 2) {
        BlockTable[2].cellstart = BlockTable[1].cellend + 1;
        BlockTable[2].cellend = NoCells;
        BlockTable[2].nested = 1;
        // The block table's last block is not searched: a third, empty one.
        NoBlocks = 3;
        BlockTable[3].cellstart = 1;
        BlockTable[3].cellend = 0;
    }
    NoBedCells = 0;
    Fint(523) = 1;  // recompute on every call
    return true;
}

int threadsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? omp_get_max_threads() : static_cast<int>(state.range(0));
}
}  // namespace

static void BM_MetricBox(benchmark::State& state) {
    useScratchFolder();
    if (!buildBox(300, 300, 10, 300)) {
        state.SkipWithError("allocation failed");
        return;
    }
    Fint(206) = threadsOf(state);
    for (auto _ : state) {
        metric();
        benchmark::DoNotOptimize(Cvol[NoCells]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
    state.counters["threads"] = Fint(206);
    releaseCaseArrays();
}
// 0: all threads.
BENCHMARK(BM_MetricBox)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_MetricNestedSearch(benchmark::State& state) {
    useScratchFolder();
    if (!buildBox(60, 60, 4, 30)) {
        state.SkipWithError("allocation failed");
        return;
    }
    Fint(206) = threadsOf(state);
    Fint(269, 2) = 2;  // the parallel form of the search
    Freal(66) = 0.5;   // map the nested cells
    for (auto _ : state) {
        metric();
        benchmark::DoNotOptimize(Cparent[NoCells]);
    }
    state.counters["threads"] = Fint(206);
    releaseCaseArrays();
}
BENCHMARK(BM_MetricNestedSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

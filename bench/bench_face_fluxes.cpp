// Face mass fluxes on a 100 x 100 x 100 cell channel: faces per second of the
// serial call and of the chunked launch with F 206 = 4.
#include "bench_channel.h"
#include "core/flow/face_fluxes.h"
#include "core/model/arrays.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

namespace {

constexpr int NX = 100, NY = 100, NZ = 100;

// The face and cell arrays of the channel, kept for the whole run.
struct ChannelStore {
    std::vector<int> cell1, cell2, beyond1, beyond2, type1, type2, below, above, tri;
    std::vector<double> dist1, dist2, ax, ay, az, area, flux, depth, dgrad, u, v, w, p, inv, kdist, zc, cdg, cdgx;
};

int cellOf(int i, int j, int k) {
    if (i < 0 || i >= NX || j < 0 || j >= NY || k < 0 || k >= NZ) return 0;
    return 1 + (i * NY + j) * NZ + k;
}

// The case as this benchmark left it; another benchmark may have released
// the arrays or pointed them at its own grid since.
BenchCaseMark Installed;

// Points the case arrays at the channel and sets the sizes the face loop
// reads; the mark then records this state.
void installChannel(ChannelStore& s) {
    resetArrayPointers();
    const int cells = NX * NY * NZ;
    const int faces = (NX + 1) * NY * NZ + NX * (NY + 1) * NZ + NX * NY * (NZ + 1);
    Fcell1 = s.cell1.data();
    Fcell2 = s.cell2.data();
    Fcell11 = s.beyond1.data();
    Fcell22 = s.beyond2.data();
    Ftype1 = s.type1.data();
    Ftype2 = s.type2.data();
    Fdist1 = s.dist1.data();
    Fdist2 = s.dist2.data();
    Fax = s.ax.data();
    Fay = s.ay.data();
    Faz = s.az.data();
    Fareas = s.area.data();
    Fflux = s.flux.data();
    Fdepth = s.depth.data();
    Fdensitygrad = s.dgrad.data();
    Ccellb = s.below.data();
    Ccellt = s.above.data();
    Ctrekant = s.tri.data();
    Cxvel = s.u.data();
    Cyvel = s.v.data();
    Czvel = s.w.data();
    Cpres = s.p.data();
    CinvAp = s.inv.data();
    Ckdist = s.kdist.data();
    Czcenter = s.zc.data();
    Cdensitygrad = s.cdg.data();
    Cdensitygradx = s.cdgx.data();
    NoCells = cells;
    NoSurfaces = faces;
    FaceFirst = 1;
    FaceLast = faces;
    Freal(21) = 1.0;
    InvRelaxU = 1.25;
    Installed.take();
}

void buildChannel() {
    static ChannelStore s;
    if (Installed.holds()) return;
    // Whatever another benchmark left must not be read with this channel's
    // face and cell numbers: release it, so every array this channel does
    // not set is null.
    releaseCaseArrays();
    if (!s.cell1.empty()) {
        // Built before: only the pointers and sizes need installing again.
        installChannel(s);
        return;
    }
    const int cells = NX * NY * NZ;
    const int faces = (NX + 1) * NY * NZ + NX * (NY + 1) * NZ + NX * NY * (NZ + 1);
    for (auto* a : {&s.cell1, &s.cell2, &s.beyond1, &s.beyond2, &s.type1, &s.type2}) a->assign(faces + 1, 0);
    for (auto* a : {&s.dist1, &s.dist2, &s.ax, &s.ay, &s.az, &s.area, &s.flux, &s.depth, &s.dgrad})
        a->assign(faces + 1, 0.0);
    for (auto* a : {&s.below, &s.above, &s.tri}) a->assign(cells + 1, 0);
    for (auto* a : {&s.u, &s.v, &s.w, &s.p, &s.inv, &s.kdist, &s.zc, &s.cdg, &s.cdgx}) a->assign(cells + 1, 0.0);

    const double dx = 2.0, dy = 1.0, dz = 0.1;
    int f = 0;
    // One face between c1 (west, south or below) and c2, with the far cells.
    auto face = [&](int c1, int c2, int a1, int a2, int t1, int t2, double half1, double half2, double nx,
                    double ny, double nz, double a) {
        ++f;
        s.cell1[f] = c1;
        s.cell2[f] = c2;
        s.beyond1[f] = c1 ? a1 : 0;
        s.beyond2[f] = c2 ? a2 : 0;
        s.type1[f] = c1 ? t1 : 0;
        s.type2[f] = c2 ? t2 : 0;
        s.dist1[f] = c1 ? half1 : 0.0;
        s.dist2[f] = c2 ? half2 : 0.0;
        s.ax[f] = nx * a;
        s.ay[f] = ny * a;
        s.az[f] = nz * a;
        s.area[f] = a;
        s.depth[f] = nz != 0.0 ? 0.0 : dz;
    };
    for (int i = 0; i <= NX; ++i)
        for (int j = 0; j < NY; ++j)
            for (int k = 0; k < NZ; ++k)
                face(cellOf(i - 1, j, k), cellOf(i, j, k), cellOf(i - 2, j, k), cellOf(i + 1, j, k), 2, 4, dx / 2,
                     dx / 2, 1, 0, 0, dy * dz);
    for (int i = 0; i < NX; ++i)
        for (int j = 0; j <= NY; ++j)
            for (int k = 0; k < NZ; ++k)
                face(cellOf(i, j - 1, k), cellOf(i, j, k), cellOf(i, j - 2, k), cellOf(i, j + 1, k), 3, 1, dy / 2,
                     dy / 2, 0, 1, 0, dx * dz);
    for (int i = 0; i < NX; ++i)
        for (int j = 0; j < NY; ++j)
            for (int k = 0; k <= NZ; ++k)
                face(cellOf(i, j, k - 1), cellOf(i, j, k), cellOf(i, j, k - 2), cellOf(i, j, k + 1), 6, 5, dz / 2,
                     dz / 2, 0, 0, 1, dx * dy);
    for (int i = 0; i < NX; ++i)
        for (int j = 0; j < NY; ++j)
            for (int k = 0; k < NZ; ++k) {
                const int c = cellOf(i, j, k);
                s.below[c] = cellOf(i, j, k - 1);
                s.above[c] = cellOf(i, j, k + 1);
                s.u[c] = 1.0 + 0.01 * j;
                s.v[c] = 0.05 * ((i + k) % 3);
                s.w[c] = 0.001 * (k % 5);
                s.p[c] = 9810.0 * (NZ - k) * dz + ((i + j + k) % 2 ? 5.0 : -5.0);
                s.inv[c] = 1e-3;
                s.kdist[c] = dz / 2;
                s.zc[c] = (k + 0.5) * dz;
            }

    installChannel(s);
}

// Argument: the F 113 form (0 plain, 5 second-order one-sided).
void BM_FaceFluxesSerial(benchmark::State& state) {
    buildChannel();
    Fint(113) = static_cast<int>(state.range(0));
    for (auto _ : state) {
        faceFluxes(FaceFirst, FaceLast);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NoSurfaces);
}
BENCHMARK(BM_FaceFluxesSerial)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

// Arguments: the F 113 form and the thread count; F 206 = 4 chunks.
void BM_FaceFluxesChunks(benchmark::State& state) {
    buildChannel();
    Fint(113) = static_cast<int>(state.range(0));
    Fint(206) = 4;
    const int before = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        waterSolvePressureFluxChunks();
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * NoSurfaces);
}
BENCHMARK(BM_FaceFluxesChunks)->Args({0, 4})->Args({5, 4})->Args({0, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

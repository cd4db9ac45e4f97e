// Launches per second of the parallel assembly bodies on a box of 1,000,000
// cells (100 x 100 columns of 100, numbered bottom-up, j inner, i outer):
// the momentum and the turbulence relaxation bodies and the momentum
// coefficient body (k-epsilon eddy viscosity and cleared coefficients), with
// F 206 = 1 on one thread and F 206 = 4 on four. The wall laws of U and k
// as the bodies run them, over the column-aligned chunks of a 100,000-cell
// box channel (bed and side walls): the rough law (F 15 0), the transitional
// law (F 15 8) and the per-face routines (F 305 1).
#include "core/flow/assembly_bodies.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <vector>

#ifdef KOBRU_BENCH_BOX_GRID
#include "bench_channel.h"
#endif

namespace {

constexpr int NX = 100, NY = 100, NZ = 100;

struct BodyBox {
    std::vector<int> ce, cw, cn, cs, ct, cb;
    std::vector<double> ap, ae, aw, an, as, at, ab, src, u, inv, k, eps, gamma, gammaz;

    BodyBox() {
        const int cells = NX * NY * NZ;
        const std::size_t n = cells + 1;
        for (auto* v : {&ce, &cw, &cn, &cs, &ct, &cb}) v->assign(n, 0);
        for (auto* v : {&ap, &ae, &aw, &an, &as, &at, &ab, &src, &u, &inv, &k, &eps, &gamma, &gammaz})
            v->assign(n, 0.0);
        auto cell = [](int i, int j, int z) { return 1 + (i * NY + j) * NZ + z; };
        for (int i = 0; i < NX; ++i)
            for (int j = 0; j < NY; ++j)
                for (int z = 0; z < NZ; ++z) {
                    const int c = cell(i, j, z);
                    cw[c] = i > 0 ? cell(i - 1, j, z) : 0;
                    ce[c] = i < NX - 1 ? cell(i + 1, j, z) : 0;
                    cs[c] = j > 0 ? cell(i, j - 1, z) : 0;
                    cn[c] = j < NY - 1 ? cell(i, j + 1, z) : 0;
                    cb[c] = z > 0 ? c - 1 : 0;
                    ct[c] = z < NZ - 1 ? c + 1 : 0;
                    // Relaxation 1 and zero neighbour coefficients keep the
                    // system the same from launch to launch.
                    ap[c] = 1.0 + 0.01 * (c % 13);
                    src[c] = 0.1 * (c % 7);
                    u[c] = 0.5 + 0.001 * (c % 11);
                    inv[c] = 1e-3;
                    k[c] = 0.01;
                    eps[c] = 0.002;
                }
    }

    void install() {
        Ccelle = ce.data(); Ccellw = cw.data(); Ccelln = cn.data();
        Ccells = cs.data(); Ccellt = ct.data(); Ccellb = cb.data();
        Cap = ap.data(); Csource = src.data();
        Cae = ae.data(); Caw = aw.data(); Can = an.data(); Cas = as.data(); Cat = at.data(); Cab = ab.data();
        Caee = Caww = Cann = Cass = Catt = Cabb = nullptr;
        // An earlier benchmark's per-cell residual stores are sized for its
        // own, smaller grid; the residual sums must not write into them.
        Cres_u = Cres_v = Cres_w = Cpres_res = Cres_k = Cres_eps = nullptr;
        Cxvel = u.data(); CinvAp = inv.data(); Ckinen = k.data(); Cepsilon = eps.data();
        Cgamma = gamma.data(); Cgammaz = gammaz.data();
        nk = NZ + 1;
        NoCells = NX * NY * NZ;
        NoBlocks = 0;
        CellFirst = 1;
        CellLast = NoCells;
        VelocityRelaxation = InvRelaxU = 1.0;
        Freal(17) = 0.0;
        Freal(38) = 1e3;
        Freal(72) = 0.001;
        Freal(88) = 1000.0;
        Freal(149, 1) = Freal(149, 2) = Freal(544, 1) = Freal(544, 2) = 1.0;
        ResidualScale[1] = ResidualScale[5] = 1e12;
    }
};

BodyBox& box() {
    static BodyBox b;
    return b;
}

void useThreads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    Fint(206) = threads;
    omp_set_num_threads(threads);
    omp_set_dynamic(0);
}

void BM_MomentumRelaxation(benchmark::State& state) {
    box().install();
    const int before = omp_get_max_threads();
    useThreads(state);
    Equation = 1;
    Cf = Cxvel;
    for (auto _ : state) {
        launchMomentumEquationsChunks();
        benchmark::DoNotOptimize(MaxResidual[1]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

void BM_TurbulenceRelaxation(benchmark::State& state) {
    box().install();
    const int before = omp_get_max_threads();
    useThreads(state);
    Equation = 5;
    Cf = Ckinen;
    for (auto _ : state) {
        launchTurbulenceEquationChunks(1.0);
        benchmark::DoNotOptimize(MaxResidual[5]);
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

void BM_MomentumCoefficients(benchmark::State& state) {
    box().install();
    const int before = omp_get_max_threads();
    useThreads(state);
    Equation = 1;
    for (auto _ : state) {
        launchMomentumCoefficientChunks();
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(before);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(NoCells));
}

#ifdef KOBRU_BENCH_BOX_GRID
// A sheared flow over a rough bed, k in the log layer of it.
void fillWallStart() {
    fillFlowStart();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 0.2 * Czcenter[c];
        Ckinen[c] = 3e-3 * (1.0 + 0.1 * std::sin(0.3 * Cxcenter[c]));
        Croughness[c] = 0.01;
    }
    Freal(16) = 0.01;
    CellFirst = 1;
    CellLast = NoCells;
}

// Argument law: 0 the rough law, 8 the transitional law, 305 the per-face
// routines of F 305 1.
void BM_WallLawChunks(benchmark::State& state) {
    if (!buildBenchChannel(100000, "kobru_bench_wall_laws", fillWallStart)) {
        state.SkipWithError("no grid");
        return;
    }
    fillWallStart();
    const int law = static_cast<int>(state.range(0));
    Fint(15) = law == 8 ? 8 : 0;
    Fint(305) = law == 305 ? 1 : 0;
    const int before = useBenchThreads(static_cast<int>(state.range(1)));
    AssemblyChunks chunks;
    buildAssemblyChunks(chunks);
    for (auto _ : state) {
        for (int equation : {1, 5}) {
            Equation = equation;
            prepareWallLaws();
#pragma omp parallel for schedule(static)
            for (int k = 1; k <= chunks.count; ++k) wallLaws(chunks.ends[k - 1] + 1, chunks.ends[k]);
        }
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(before);
    Fint(15) = Fint(305) = Fint(206) = 0;
    state.SetItemsProcessed(state.iterations() * 2LL * NoCells);
}
#endif

}  // namespace

#ifdef KOBRU_BENCH_BOX_GRID
BENCHMARK(BM_WallLawChunks)
    ->ArgNames({"law", "threads"})
    ->ArgsProduct({{0, 8, 305}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(BM_MomentumRelaxation)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurbulenceRelaxation)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MomentumCoefficients)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

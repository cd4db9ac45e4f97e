// Cell updates per second of the symmetric Gauss-Seidel sweeps: the four
// stencils (six terms, twelve terms, side lists, side lists with second
// neighbours), serial and in F 206 = 4 chunks, on a box of cells numbered
// like the grid generators number them (columns bottom-up, j inner, i outer).
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <vector>

namespace {

// Owns the arrays of one linear system on a box of cells and lends them to the solver by pointing
// the solver's globals at them. Each per-cell vector has cells + 1 entries because cells are
// numbered from 1. Entry 0 stands for a missing neighbour: its links, coefficients and starting
// field value are 0, so following an absent link still lands on a valid entry that adds nothing.
struct BoxSystem {
    int nx, ny, nz, cells;
    std::vector<int> ce, cw, cn, cs, ct, cb, noE, noW, noS, noN;
    std::vector<double> f, inv, ap, ae, aw, an, as, at, ab, aee, aww, ann, ass, att, abb, src;
    // The row pointers below point into these three stores, so the stores must not be resized
    // after the constructor has filled the pointers. A copied box would still point into the
    // stores of the original.
    std::vector<int> nbStore;
    std::vector<double> caStore, caaStore;
    std::vector<int*> nbE, nbW, nbS, nbN;
    std::vector<double*> caE, caW, caS, caN, caaE, caaW, caaS, caaN;

    BoxSystem(int nx_, int ny_, int nz_) : nx(nx_), ny(ny_), nz(nz_), cells(nx_ * ny_ * nz_) {
        const std::size_t n = cells + 1;
        for (auto* v : {&ce, &cw, &cn, &cs, &ct, &cb, &noE, &noW, &noS, &noN}) v->assign(n, 0);
        for (auto* v : {&f, &inv, &ap, &ae, &aw, &an, &as, &at, &ab, &aee, &aww, &ann, &ass, &att, &abb, &src})
            v->assign(n, 0.0);
        // Every list row holds one entry: the ordinary neighbour, so the list
        // stencils do the work of a real non-conformal side on every cell.
        nbStore.assign(4 * n, 0);
        caStore.assign(4 * n, 0.0);
        caaStore.assign(4 * n, 0.0);
        for (auto* v : {&nbE, &nbW, &nbS, &nbN}) v->assign(n, nullptr);
        for (auto* v : {&caE, &caW, &caS, &caN, &caaE, &caaW, &caaS, &caaN}) v->assign(n, nullptr);
        // In the 50 x 40 x 50 box cell(1, 2, 3) is 1 + (1 * 40 + 2) * 50 + 3 = 2104. Its top
        // neighbour is 2105, its north one 2154 and its east one 4104.
        auto cell = [&](int ix, int iy, int iz) { return 1 + (ix * ny + iy) * nz + iz; };
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < ny; ++iy)
                for (int iz = 0; iz < nz; ++iz) {
                    const int c = cell(ix, iy, iz);
                    cw[c] = ix > 0 ? cell(ix - 1, iy, iz) : 0;
                    ce[c] = ix < nx - 1 ? cell(ix + 1, iy, iz) : 0;
                    cs[c] = iy > 0 ? cell(ix, iy - 1, iz) : 0;
                    cn[c] = iy < ny - 1 ? cell(ix, iy + 1, iz) : 0;
                    cb[c] = iz > 0 ? c - 1 : 0;
                    ct[c] = iz < nz - 1 ? c + 1 : 0;
                    ae[c] = ce[c] ? 1.0 : 0.0;
                    aw[c] = cw[c] ? 1.0 : 0.0;
                    an[c] = cn[c] ? 1.1 : 0.0;
                    as[c] = cs[c] ? 1.1 : 0.0;
                    at[c] = ct[c] ? 0.5 : 0.0;
                    ab[c] = cb[c] ? 0.5 : 0.0;
                    aee[c] = ce[ce[c]] ? 0.1 : 0.0;
                    aww[c] = cw[cw[c]] ? 0.1 : 0.0;
                    ann[c] = cn[cn[c]] ? 0.1 : 0.0;
                    ass[c] = cs[cs[c]] ? 0.1 : 0.0;
                    att[c] = ct[ct[c]] ? 0.05 : 0.0;
                    abb[c] = cb[cb[c]] ? 0.05 : 0.0;
                    // The extra 1.0 keeps the diagonal above the sum of these neighbour
                    // coefficients in every cell, edges included, since a missing neighbour adds
                    // 0. Gauss-Seidel converges on such a diagonally dominant system, so repeated
                    // solves stay bounded.
                    ap[c] = 1.0 + ae[c] + aw[c] + an[c] + as[c] + at[c] + ab[c] + aee[c] + aww[c] + ann[c] + ass[c] +
                            att[c] + abb[c];
                    // The source cycles from 0 to 0.16, for example 2104 % 17 = 13 gives 0.13. A
                    // uniform source would make the solution uniform too.
                    src[c] = 0.01 * (c % 17);
                    // These tables share one side order, east, west, south, north. Index k has to
                    // mean the same side in all of them.
                    const int* side[4] = {ce.data(), cw.data(), cs.data(), cn.data()};
                    std::vector<int>* count[4] = {&noE, &noW, &noS, &noN};
                    std::vector<int*>* first[4] = {&nbE, &nbW, &nbS, &nbN};
                    std::vector<double*>* coef[4] = {&caE, &caW, &caS, &caN};
                    std::vector<double*>* coef2[4] = {&caaE, &caaW, &caaS, &caaN};
                    for (int k = 0; k < 4; ++k) {
                        // Four slots per cell: the south side (k = 2) of cell 2104 uses slot 8418.
                        // With 100,000 cells the last slot is 400,003, the final entry of a store
                        // of 4 * 100,001.
                        const std::size_t slot = 4 * static_cast<std::size_t>(c) + k;
                        (*first[k])[c] = &nbStore[slot];
                        (*coef[k])[c] = &caStore[slot];
                        (*coef2[k])[c] = &caaStore[slot];
                        // On an outer face the row pointers are already set, but the count stays 0
                        // and the slot keeps its zeros, so the row is empty.
                        if (!side[k][c]) continue;
                        (*count[k])[c] = 1;
                        nbStore[slot] = side[k][c];
                        caStore[slot] = 1.0;
                        caaStore[slot] = 0.1;
                    }
                }
    }

    // Only pointers are set here, so the box must outlive their use. The field is not cleared: a
    // reinstalled box carries on from its last solution.
    void install() {
        Ccelle = ce.data(); Ccellw = cw.data(); Ccelln = cn.data();
        Ccells = cs.data(); Ccellt = ct.data(); Ccellb = cb.data();
        Cf = f.data(); CinvCap = inv.data(); Cap = ap.data(); Csource = src.data();
        Cae = ae.data(); Caw = aw.data(); Can = an.data(); Cas = as.data(); Cat = at.data(); Cab = ab.data();
        Caee = aee.data(); Caww = aww.data(); Cann = ann.data(); Cass = ass.data(); Catt = att.data(); Cabb = abb.data();
        CnoEast = noE.data(); CnoWest = noW.data(); CnoSouth = noS.data(); CnoNorth = noN.data();
        CnbEast = nbE.data(); CnbWest = nbW.data(); CnbSouth = nbS.data(); CnbNorth = nbN.data();
        CaEast = caE.data(); CaWest = caW.data(); CaSouth = caS.data(); CaNorth = caN.data();
        CaaEast = caaE.data(); CaaWest = caaW.data(); CaaSouth = caaS.data(); CaaNorth = caaN.data();
        NoCells = cells;
        CellFirst = 1;
        CellLast = cells;
    }
};

BoxSystem& boxOf(int cells) {
    // 100k: 50 x 40 x 50, 1M: 100 x 100 x 100.
    static BoxSystem small(50, 40, 50);
    // Both boxes are built on the first call, whichever size is asked for, and live until the
    // program ends, so installed pointers stay valid between cases.
    static BoxSystem large(100, 100, 100);
    return cells <= small.cells ? small : large;
}

// range(0): cells, range(1): stencil 0..3, range(2): F 206 (0 serial, 4 chunked).
void BM_SymmetricGaussSeidel(benchmark::State& state) {
    BoxSystem& box = boxOf(static_cast<int>(state.range(0)));
    box.install();
    const int stencil = static_cast<int>(state.range(1));
    Equation = 1;
    K4Sweeps[1] = 1;
    // The stencil number splits into two switches, second neighbours here and side lists in F 137:
    // stencil 1 sets 1 and 0, stencil 2 sets 0 and 1, stencil 3 sets both.
    K6Scheme[1] = (stencil == 1 || stencil == 3) ? 1 : 0;
    Fint(137) = stencil >= 2 ? 1 : 0;
    Fint(164) = 0;
    Fint(236, 1) = 0;
    Gint(50, 9) = 0;
    Fint(206) = static_cast<int>(state.range(2));
    const int threadsBefore = omp_get_max_threads();
    // A serial F 206 of 0 still needs one OpenMP thread. The previous count is read first so that
    // it can be put back for later benchmarks.
    omp_set_num_threads(Fint(206) > 0 ? Fint(206) : 1);
    for (auto _ : state) {
        solveEquation();
        benchmark::DoNotOptimize(Cf[box.cells / 2]);
    }
    omp_set_num_threads(threadsBefore);
    // One forward and one backward update of every cell per solve.
    state.SetItemsProcessed(state.iterations() * 2LL * box.cells);
}

}  // namespace

BENCHMARK(BM_SymmetricGaussSeidel)
    ->ArgNames({"cells", "stencil", "F206"})
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3}, {0, 4}})
    ->Unit(benchmark::kMillisecond);

// Pass kernels of the thread-parallel solvers and the sediment-fraction
// solvers. Internal to core/linsolve.
//
// A pass updates a set of cells by
//
//     out[c] = (e w n s t b terms [+ ee ww nn ss tt bb terms] + source) / ap
//
// with the lateral neighbours (and their second neighbours) read from one
// array, the cell above (and tt) from another and the cell below (and bb) from
// a third; the pass kinds differ only in these arrays and the walk direction.
// The coefficient set is gathered once per call, the stencil and the access
// kind are template parameters, so the loops test no option per cell.
#pragma once

#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <omp.h>

namespace linsolve {

enum class PassStencil {
    Six,      // six first neighbours
    Twelve,   // first and second neighbours
    BedLayer  // e, w, n, s only, and only cells without a cell below
};

// Neighbour and coefficient arrays of one pass; the vertical and lateral
// coefficients may be per-fraction rows.
struct PassCoeffs {
    const int *ce, *cw, *cn, *cs, *ct, *cb;
    const double *ae, *aw, *an, *as, *at, *ab;
    const double *aee, *aww, *ann, *ass, *att, *abb;
    const double* src;
    const double* ap;
};

// The shared equation: Cae ... Cab, the second neighbours, Csource, Cap.
inline PassCoeffs sharedCoeffs() {
    return PassCoeffs{Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb, Cae,  Caw,  Can,  Cas,  Cat,    Cab,
                      Caee,   Caww,   Cann,   Cass,   Catt,   Cabb,   Csource, Cap};
}

enum class PassKind {
    JacobiToCf2,  // Cf2 = update from Cf, ascending
    JacobiToCf,   // Cf = update from Cf2, ascending
    InPlaceUp,    // Cf = update from Cf, ascending
    InPlaceDown,  // Cf = update from Cf, descending
    ColumnUp,     // Cf2 = update, cell below from Cf2, the rest from Cf, ascending
    ColumnDown,   // Cf = update, cell above from Cf, the rest from Cf2, descending
    Copy          // Cf2 = Cf, ascending
};

inline bool descendingPass(PassKind p) { return p == PassKind::InPlaceDown || p == PassKind::ColumnDown; }

template <PassStencil S, class A>
inline double passNumerator(const PassCoeffs& k, const double* lat, const double* above, const double* below,
                            int c) {
    const int e = k.ce[c], w = k.cw[c], n = k.cn[c], s = k.cs[c];
    if constexpr (S == PassStencil::BedLayer) {
        return A::load(lat + e) * k.ae[c] + A::load(lat + w) * k.aw[c] + A::load(lat + n) * k.an[c] +
               A::load(lat + s) * k.as[c] + k.src[c];
    } else {
        const int t = k.ct[c], b = k.cb[c];
        double sum = A::load(lat + e) * k.ae[c] + A::load(lat + w) * k.aw[c] + A::load(lat + n) * k.an[c] +
                     A::load(lat + s) * k.as[c] + A::load(above + t) * k.at[c] + A::load(below + b) * k.ab[c];
        if constexpr (S == PassStencil::Twelve) {
            sum = sum + A::load(lat + k.ce[e]) * k.aee[c] + A::load(lat + k.cw[w]) * k.aww[c] +
                  A::load(lat + k.cn[n]) * k.ann[c] + A::load(lat + k.cs[s]) * k.ass[c] +
                  A::load(above + k.ct[t]) * k.att[c] + A::load(below + k.cb[b]) * k.abb[c];
        }
        return sum + k.src[c];
    }
}

// One pass of kind p over the cells lo..hi (inclusive), walked in the pass's
// direction.
template <PassStencil S, class A>
void runPass(PassKind p, const PassCoeffs& k, int lo, int hi) {
    if (hi < lo) return;
    double* const f = Cf;
    double* const f2 = Cf2;
    if (p == PassKind::Copy) {
        for (int c = lo; c <= hi; ++c) A::store(f2 + c, A::load(f + c));
        return;
    }
    double* out = f;
    const double *lat = f, *above = f, *below = f;
    switch (p) {
    case PassKind::JacobiToCf2: out = f2; break;
    case PassKind::JacobiToCf: lat = above = below = f2; break;
    case PassKind::ColumnUp: out = f2; below = f2; break;
    case PassKind::ColumnDown: lat = below = f2; break;
    default: break;
    }
    const double* const ap = k.ap;
    if (descendingPass(p)) {
        for (int c = hi; c >= lo; --c) {
            if constexpr (S == PassStencil::BedLayer)
                if (k.cb[c] != 0) continue;
            A::store(out + c, passNumerator<S, A>(k, lat, above, below, c) / ap[c]);
        }
    } else {
        for (int c = lo; c <= hi; ++c) {
            if constexpr (S == PassStencil::BedLayer)
                if (k.cb[c] != 0) continue;
            A::store(out + c, passNumerator<S, A>(k, lat, above, below, c) / ap[c]);
        }
    }
}

// The OpenMP static schedule of n items on `threads` threads: thread t takes
// `count` items from item `start`; the first n mod threads threads one more.
inline void staticBlock(int n, int t, int threads, int& start, int& count) {
    if (threads < 1) threads = 1;
    if (n < 0) n = 0;
    const int q = n / threads, r = n % threads;
    if (t < r) {
        count = q + 1;
        start = t * (q + 1);
    } else {
        count = q;
        start = r + t * q;
    }
}

// Pass p over the calling thread's static block of first..last. Ascending
// passes take items first + k, descending ones last - k (mirrored blocks:
// thread 0 takes the highest cells).
template <PassStencil S, class A>
void passOnCellBlock(PassKind p, const PassCoeffs& k, int first, int last, int t, int threads) {
    int start, count;
    staticBlock(last - first + 1, t, threads, start, count);
    if (count <= 0) return;
    if (descendingPass(p))
        runPass<S, A>(p, k, last - start - count + 1, last - start);
    else
        runPass<S, A>(p, k, first + start, first + start + count - 1);
}

// Pass p over the calling thread's static block of the chunk numbers
// 1..chunks of `ends` (chunk i is ends[i-1] + 1 .. ends[i]); with
// `reversed` item k is chunk chunks - k, else chunk k + 1.
template <PassStencil S, class A>
void passOnChunkBlock(PassKind p, const PassCoeffs& k, const int* ends, int chunks, bool reversed, int t,
                      int threads) {
    int start, count;
    staticBlock(chunks, t, threads, start, count);
    for (int item = start; item < start + count; ++item) {
        const int i = reversed ? chunks - item : item + 1;
        runPass<S, A>(p, k, ends[i - 1] + 1, ends[i]);
    }
}

// One parallel region running pass p over the static blocks of the cells.
template <PassStencil S, class A>
void cellBlockRegion(PassKind p, const PassCoeffs& k, int first, int last) {
#pragma omp parallel
    passOnCellBlock<S, A>(p, k, first, last, omp_get_thread_num(), omp_get_num_threads());
}

// One parallel region running pass p over the static blocks of the chunks.
template <PassStencil S, class A>
void chunkRegion(PassKind p, const PassCoeffs& k, const int* ends, int chunks, bool reversed) {
#pragma omp parallel
    passOnChunkBlock<S, A>(p, k, ends, chunks, reversed, omp_get_thread_num(), omp_get_num_threads());
}

// Copies Cf into Cf2 for the cells 1..NoCells outside first..last, so that a
// pass reading neighbours from Cf2 finds the current values of the cells it
// does not solve (another block, another equation's leftovers otherwise).
inline void syncOutsideRange(int first, int last) {
    const int top = std::min(NoCells, MaxCeller + UnstructuredSlack - 1);
    const int below = std::min(first - 1, top);
    if (below >= 1) std::copy(Cf + 1, Cf + below + 1, Cf2 + 1);
    const int from = std::max(last + 1, 1);
    if (from <= top) std::copy(Cf + from, Cf + top + 1, Cf2 + from);
}

// Chunk-end table `row` (0 the point solvers, 1..3 the fraction solvers) and
// the largest chunk count it holds.
int* chunkEndTable(int row, int& capacity);

}  // namespace linsolve

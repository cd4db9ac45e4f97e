// Neighbour sums of the cell equation, shared by the point solvers and the
// residuals. Internal to core/linsolve.
//
// Four stencils, chosen once per call from K 6 of the equation, F 137 and the
// arrays that exist; the per-cell code is a template instance of each, so a
// sweep makes no option test and no call per cell.
#pragma once

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/parallel.h"
#include "core/model/unstructured_arrays.h"

namespace linsolve {

enum class Stencil {
    Six,        // first neighbours
    Twelve,     // first and second neighbours (K 6 = 1)
    List,       // non-conformal side lists (F 137 > 0)
    ListSecond  // side lists with second neighbours (F 137 > 0, K 6 = 1)
};

constexpr bool isListStencil(Stencil s) { return s == Stencil::List || s == Stencil::ListSecond; }
inline bool isList(Stencil s) { return isListStencil(s); }

// Plain access for serial sweeps; relaxed atomic access where a chunk's
// border cells are read and written by different threads at once.
struct PlainAccess {
    static double load(const double* p) { return *p; }
    static void store(double* p, double v) { *p = v; }
};
struct RelaxedAccess {
    static double load(const double* p) { return loadRelaxed(p); }
    static void store(double* p, double v) { storeRelaxed(p, v); }
};

// Raw pointers of the coefficient set, gathered once per call.
struct StencilArrays {
    const int *ce, *cw, *cn, *cs, *ct, *cb;
    const double *ae, *aw, *an, *as, *at, *ab;
    const double *aee, *aww, *ann, *ass, *att, *abb;
    const int *noE, *noW, *noS, *noN;
    int *const *nbE, *const *nbW, *const *nbS, *const *nbN;
    double *const *caE, *const *caW, *const *caS, *const *caN;
    double *const *caaE, *const *caaW, *const *caaS, *const *caaN;
};

inline StencilArrays currentStencil() {
    return StencilArrays{Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb,
                         Cae,    Caw,    Can,    Cas,    Cat,    Cab,
                         Caee,   Caww,   Cann,   Cass,   Catt,   Cabb,
                         CnoEast, CnoWest, CnoSouth, CnoNorth,
                         CnbEast, CnbWest, CnbSouth, CnbNorth,
                         CaEast,  CaWest,  CaSouth,  CaNorth,
                         CaaEast, CaaWest, CaaSouth, CaaNorth};
}

inline bool secondNeighboursExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }
inline bool sideListsExist() {
    return CnoEast && CnoWest && CnoSouth && CnoNorth && CnbEast && CnbWest && CnbSouth && CnbNorth &&
           CaEast && CaWest && CaSouth && CaNorth;
}
inline bool secondSideListsExist() { return CaaEast && CaaWest && CaaSouth && CaaNorth; }

// The stencil of the current equation. The second-neighbour and list arrays
// exist only under their allocation conditions; an option whose arrays are
// missing falls back to the stencil that needs none of them instead of
// reading through a null pointer.
inline Stencil equationStencil(bool listsAllowed) {
    const bool second = equationScheme(Equation) == 1 && secondNeighboursExist();
    if (listsAllowed && Fint(137) > 0 && sideListsExist())
        return second && secondSideListsExist() ? Stencil::ListSecond : Stencil::List;
    return second ? Stencil::Twelve : Stencil::Six;
}

template <class A>
inline double valueAt(const double* f, int i) {
    return A::load(f + i);
}

// e, w, n, s, t, b in this order.
template <class A>
inline double sixTerms(const StencilArrays& k, const double* f, int c) {
    return valueAt<A>(f, k.ce[c]) * k.ae[c] + valueAt<A>(f, k.cw[c]) * k.aw[c] +
           valueAt<A>(f, k.cn[c]) * k.an[c] + valueAt<A>(f, k.cs[c]) * k.as[c] +
           valueAt<A>(f, k.ct[c]) * k.at[c] + valueAt<A>(f, k.cb[c]) * k.ab[c];
}

// The six first neighbours, then ee, ww, nn, ss, tt, bb.
template <class A>
inline double twelveTerms(const StencilArrays& k, const double* f, int c) {
    const double s = sixTerms<A>(k, f, c);
    return s + valueAt<A>(f, k.ce[k.ce[c]]) * k.aee[c] + valueAt<A>(f, k.cw[k.cw[c]]) * k.aww[c] +
           valueAt<A>(f, k.cn[k.cn[c]]) * k.ann[c] + valueAt<A>(f, k.cs[k.cs[c]]) * k.ass[c] +
           valueAt<A>(f, k.ct[k.ct[c]]) * k.att[c] + valueAt<A>(f, k.cb[k.cb[c]]) * k.abb[c];
}

// One lateral side: its list when the count is above 0, else the single
// neighbour; `next` is the side's neighbour array (second neighbours run
// through it).
template <bool Second, class A>
inline double addSide(double s, const double* f, int c, const int* count, int* const* firstCell,
                      double* const* listCoef, double* const* listCoef2, const int* next, const double* a,
                      const double* a2) {
    const int n = count[c];
    if (n > 0) {
        const int i0 = firstCell[c][0];
        const double* ak = listCoef[c];
        if constexpr (Second) {
            const double* aak = listCoef2[c];
            for (int j = 0; j < n; ++j) s += valueAt<A>(f, i0 + j) * ak[j] + aak[j] * valueAt<A>(f, next[i0 + j]);
        } else {
            for (int j = 0; j < n; ++j) s += valueAt<A>(f, i0 + j) * ak[j];
        }
    } else {
        const int nb = next[c];
        if constexpr (Second) {
            s += valueAt<A>(f, nb) * a[c] + valueAt<A>(f, next[nb]) * a2[c];
        } else {
            s += valueAt<A>(f, nb) * a[c];
        }
    }
    return s;
}

// start, then east, west, south, north.
template <bool Second, class A>
inline double listSides(const StencilArrays& k, const double* f, int c, double start) {
    double s = start;
    s = addSide<Second, A>(s, f, c, k.noE, k.nbE, k.caE, k.caaE, k.ce, k.ae, k.aee);
    s = addSide<Second, A>(s, f, c, k.noW, k.nbW, k.caW, k.caaW, k.cw, k.aw, k.aww);
    s = addSide<Second, A>(s, f, c, k.noS, k.nbS, k.caS, k.caaS, k.cs, k.as, k.ass);
    s = addSide<Second, A>(s, f, c, k.noN, k.nbN, k.caN, k.caaN, k.cn, k.an, k.ann);
    return s;
}

template <class A>
inline double topBottom(const StencilArrays& k, const double* f, int c) {
    return valueAt<A>(f, k.ct[c]) * k.at[c] + valueAt<A>(f, k.cb[c]) * k.ab[c];
}

// Numerator of the point update, (neighbour terms + source): the source comes
// last in the six- and twelve-term sums and right after top and bottom in
// the list sums.
template <Stencil S, class A>
inline double pointNumerator(const StencilArrays& k, const double* f, int c, double source) {
    if constexpr (S == Stencil::Six) return sixTerms<A>(k, f, c) + source;
    else if constexpr (S == Stencil::Twelve) return twelveTerms<A>(k, f, c) + source;
    else return listSides<S == Stencil::ListSecond, A>(k, f, c, topBottom<A>(k, f, c) + source);
}

// Neighbour terms of the residual (no source).
template <Stencil S>
inline double neighbourTerms(const StencilArrays& k, const double* f, int c) {
    if constexpr (S == Stencil::Six) return sixTerms<PlainAccess>(k, f, c);
    else if constexpr (S == Stencil::Twelve) return twelveTerms<PlainAccess>(k, f, c);
    else return listSides<S == Stencil::ListSecond, PlainAccess>(k, f, c, topBottom<PlainAccess>(k, f, c));
}

// Numerator of the point update of a coarse-level or 2D equation: the four
// horizontal neighbours (and their second neighbours, or the side lists) and
// the source; the top and bottom never enter.
template <Stencil S, class A>
inline double horizontalNumerator(const StencilArrays& k, const double* f, int c, double source) {
    if constexpr (isListStencil(S)) {
        return listSides<S == Stencil::ListSecond, A>(k, f, c, source);
    } else {
        const int e = k.ce[c], w = k.cw[c], n = k.cn[c], s = k.cs[c];
        double sum = valueAt<A>(f, e) * k.ae[c] + valueAt<A>(f, w) * k.aw[c] + valueAt<A>(f, n) * k.an[c] +
                     valueAt<A>(f, s) * k.as[c];
        if constexpr (S == Stencil::Twelve)
            sum += valueAt<A>(f, k.ce[e]) * k.aee[c] + valueAt<A>(f, k.cw[w]) * k.aww[c] +
                   valueAt<A>(f, k.cn[n]) * k.ann[c] + valueAt<A>(f, k.cs[s]) * k.ass[c];
        return sum + source;
    }
}

}  // namespace linsolve

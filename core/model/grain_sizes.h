// Grain diameter at a share p of a size distribution: the midpoint rule.
//
// The cumulative share is counted from the finest size (n) towards the
// coarsest (1), each size at its midpoint: C_k = (sum of f_m, m > k) + f_k / 2.
// The diameter is interpolated between the first size whose midpoint exceeds
// p and the next finer one. Shared by the bed statistics of the sediment
// routines and the result writers, which differ only in the coarse end.
#pragma once

#include "core/model/case_params.h"
#include "core/model/params_snmiq.h"

#include <algorithm>

// What the rule gives when no midpoint exceeds p (shares summing well below 1).
enum class CoarseEnd {
    Coarsest,     // the coarsest diameter D_1
    Extrapolate,  // the interpolation between sizes 1 and 2 carried on beyond D_1
};

// f[1..n] shares, Diameter[1..n] diameters (coarsest first). D_n when the
// finest midpoint already exceeds p; D_1 for a single size.
inline double midpointDiameter(const double* f, int n, double p, CoarseEnd end) {
    n = std::min(n, MaxSedimentFractions + 1);
    if (n < 1) return 0.0;
    if (n == 1) return Diameter[1];
    double cum = 0;
    int k = n;
    for (;; --k) {
        cum += f[k] / 2;
        if (cum > p || k == 1) break;
        cum += f[k] / 2;
    }
    if (k == n) return Diameter[n];
    double t = 2 * (cum - p) / (f[k] + f[k + 1] + 1e-30);
    if (cum <= p) {
        // No midpoint exceeds p (k = 1).
        if (end == CoarseEnd::Coarsest) return Diameter[1];
    } else {
        t = std::min(1.0, t);
    }
    return (1 - t) * Diameter[k] + t * Diameter[k + 1];
}

// The solid volume fraction of a deposited bed (1 minus its porosity) lies
// between a fluffy mud and a packing without pores: the grain-mix rule keeps
// each layer's within these limits, and the control file's F 26 must lie
// within them.
constexpr double LowestSolidFraction = 0.05;
constexpr double HighestSolidFraction = 0.99;

// Active-layer thickness: F 106 when positive, else the coarsest of the
// diameters 1..nf.
inline double activeLayerThickness(int nf) {
    if (Freal(106) > 0) return Freal(106);
    double d = 0;
    for (int k = 1; k <= std::min(nf, MaxSedimentFractions + 1); ++k) d = std::max(d, Diameter[k]);
    return d;
}

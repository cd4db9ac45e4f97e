// Vertical density stratification between two cells of one grid column.
//
// buoyancyProduction(b, t) is the buoyancy term of the turbulence sources,
// 9.81 drho / dz (negative for a stable profile); stratificationDamping(b, t)
// is the factor (1 + a max(Ri, 0))^e by which the vertical mixing between the
// two cells is damped. b is the lower cell, t the upper one (callers pass the
// cell itself for a missing neighbour). Densities are relative (1 for fresh
// water at 4 degrees): from the temperature in the first water-quality row,
// or from the concentration in the first sediment row when F 37 > 0.
//
// Both are pure functions of the current arrays, inline so that the face and
// viscosity loops can call them per face on any thread.
#pragma once

#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>

// Constants a and e of stratificationDamping for the equation being
// assembled; the flow loops set them from F 82 when F 71 > 0 (momentum: 2nd
// and 1st value, k and epsilon: 4th and 3rd).
extern double DampingCoefficient;
extern double DampingExponent;

// Relative density of water at temperature T (degrees Celsius).
inline double waterDensity(double T) {
    return 0.9999726 * (1.0 - 9.297173e-6 * std::pow(std::fabs(T - 4.029325), 1.894816));
}

// Vertical distance between the centres of b and t; one cell between them
// (t - b > 1, cells of a column being numbered upward) adds its height.
inline double stratificationDistance(int b, int t) {
    double dz = Ckdist[t] + Ckdist[b];
    if (t - b > 1) dz += 2.0 * Ckdist[Ccellt[b]];
    return dz;
}

// Density of t minus density of b. Without a temperature field (no
// water-quality constituents) the water is taken as uniform.
inline double stratificationDensityStep(int b, int t) {
    if (Fint(37) > 0) {
        if (!Cconc || !Cconc[0]) return 0.0;
        return (Cconc[0][t] - Cconc[0][b]) * Freal(11, 1);
    }
    if (!Cwq || !Cwq[0]) return 0.0;
    return waterDensity(Cwq[0][t]) - waterDensity(Cwq[0][b]);
}

inline double buoyancyProduction(int b, int t) {
    const double dz = stratificationDistance(b, t);
    return 9.81 * stratificationDensityStep(b, t) / dz;
}

inline double stratificationDamping(int b, int t) {
    const double drho = stratificationDensityStep(b, t);
    // Neutral or unstable: Ri is 0 and the factor exactly 1.
    if (!(drho < 0.0)) return 1.0;
    const double dz = stratificationDistance(b, t);
    double tau;
    if (Fint(526) == 1 && Bturbtime) {
        tau = Bturbtime[Cbedcell[b]];
    } else {
        const double du = Cxvel[b] - Cxvel[t], dv = Cyvel[b] - Cyvel[t];
        tau = dz / (std::sqrt(du * du + dv * dv) + Freal(82, 5));
    }
    const double ri = -9.81 * drho / dz * tau * tau;
    return std::pow(1.0 + DampingCoefficient * (ri > 0.0 ? ri : 0.0), DampingExponent);
}

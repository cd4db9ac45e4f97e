// Velocity gradient of one cell from its six neighbours, for the turbulence
// production and the realizable eddy viscosity.
//
// The face values are interpolated between the cell and each neighbour with
// the half-extent weights (a missing neighbour counts as the cell itself) and
// the differences across the cell are multiplied by the mean area vectors of
// the two opposite faces. The result is the gradient times the cell volume;
// nothing is stored, about sixty flops per cell.
#pragma once

#include "core/model/unstructured_arrays.h"

// g[a][b] = Cvol times the derivative along a (0 x, 1 y, 2 z) of the velocity
// component b (0 U, 1 V, 2 W).
struct VelocityGradient {
    double g[3][3];
};

inline VelocityGradient velocityGradient(int p) {
    const int e = Ccelle[p] ? Ccelle[p] : p, w = Ccellw[p] ? Ccellw[p] : p;
    const int n = Ccelln[p] ? Ccelln[p] : p, s = Ccells[p] ? Ccells[p] : p;
    const int t = Ccellt[p] ? Ccellt[p] : p, b = Ccellb[p] ? Ccellb[p] : p;
    const double ce = Cidist[p] / (Cidist[e] + Cidist[p]), cw = Cidist[p] / (Cidist[w] + Cidist[p]);
    const double cn = Cjdist[p] / (Cjdist[n] + Cjdist[p]), cs = Cjdist[p] / (Cjdist[s] + Cjdist[p]);
    const double ct = Ckdist[p] / (Ckdist[t] + Ckdist[p]), cb = Ckdist[p] / (Ckdist[b] + Ckdist[p]);
    const double axi = 0.5 * (Fax[Csurfe[p]] + Fax[Csurfw[p]]), ayi = 0.5 * (Fay[Csurfe[p]] + Fay[Csurfw[p]]);
    const double axj = 0.5 * (Fax[Csurfs[p]] + Fax[Csurfn[p]]), ayj = 0.5 * (Fay[Csurfs[p]] + Fay[Csurfn[p]]);
    const double axk = 0.5 * (Fax[Csurft[p]] + Fax[Csurfb[p]]), ayk = 0.5 * (Fay[Csurft[p]] + Fay[Csurfb[p]]);
    const double azk = 0.5 * (Faz[Csurft[p]] + Faz[Csurfb[p]]);
    const double* const u[3] = {Cxvel, Cyvel, Czvel};
    VelocityGradient r;
    for (int k = 0; k < 3; ++k) {
        const double* v = u[k];
        const double di = ce * v[e] - cw * v[w] + (cw - ce) * v[p];
        const double dj = cn * v[n] - cs * v[s] + (cs - cn) * v[p];
        const double dk = ct * v[t] - cb * v[b] + (cb - ct) * v[p];
        r.g[0][k] = axi * di + axj * dj + axk * dk;
        r.g[1][k] = ayi * di + ayj * dj + ayk * dk;
        r.g[2][k] = azk * dk;
    }
    return r;
}

// Twice the squared strain rate, times the volume squared.
inline double strainSquared(const VelocityGradient& v) {
    const double (&g)[3][3] = v.g;
    const double xy = g[1][0] + g[0][1], xz = g[2][0] + g[0][2], yz = g[2][1] + g[1][2];
    return 2.0 * (g[0][0] * g[0][0] + g[1][1] * g[1][1] + g[2][2] * g[2][2]) + xy * xy + xz * xz + yz * yz;
}

// Squared rotation rate, times the volume squared.
inline double rotationSquared(const VelocityGradient& v) {
    const double (&g)[3][3] = v.g;
    const double xy = g[0][1] - g[1][0], xz = g[0][2] - g[2][0], yz = g[1][2] - g[2][1];
    return xy * xy + xz * xz + yz * yz;
}

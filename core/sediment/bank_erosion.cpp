// Bank erosion terms. Where the velocity turns between the bed and the
// surface towards the bank side, the bank is attacked: the excess shear is
// raised with the bank slope and with the speed of the surrounding flow, the
// concentration with that speed, and the sediment of a bank face steeper than
// its angle of repose (F 216) or retreating at a given rate (F 217) is put into
// the lowest cell. The turning is judged over the cell and its eight plan
// neighbours.
#include "core/sediment/bank_erosion.h"

#include "core/grid/cell_walks.h"
#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/sediment_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.141592652;

int existing(int c) { return isCell(c) ? c : 0; }

// The diagonal reached through a, else through b.
int diagonal(int a, const int* stepA, int b, const int* stepB) {
    if (a && existing(stepA[a])) return stepA[a];
    if (b && existing(stepB[b])) return stepB[b];
    return 0;
}

// tan of the part of the face inclination above the angle (degrees); 0 for
// a face flatter than the angle.
double steepness(double inclination, double angleDegrees) {
    return std::tan(std::max(0.0, inclination - Pi * angleDegrees / 180));
}

double horizontalSpeed(int n) { return std::sqrt(Cxvel[n] * Cxvel[n] + Cyvel[n] * Cyvel[n]); }

}  // namespace

void bankErosionTerms(int b, double* ms, double* mc, double* ac) {
    *ms = 1;
    *mc = 1;
    *ac = 0;
    if (!Bcellb || !isBankBedCell(b)) return;
    const int c = Bcellb[b];
    if (!isCell(c) || !isFace(Csurfb[c])) return;
    const int f = Csurfb[c];

    // c, S, SE, E, NE, N, NW, W, SW.
    const int S = existing(Ccells[c]), E = existing(Ccelle[c]), N = existing(Ccelln[c]), W = existing(Ccellw[c]);
    const int cells[9] = {c,
                          S,
                          diagonal(S, Ccelle, E, Ccells),
                          E,
                          diagonal(E, Ccelln, N, Ccelle),
                          N,
                          diagonal(N, Ccellw, W, Ccelln),
                          W,
                          diagonal(W, Ccells, S, Ccellw)};

    int K = 0, L = 0;
    double dx = 0, dy = 0, U = 0, V = 0, turning = 0, speedSum = 0, s0 = 0;
    for (int m = 0; m < 9; ++m) {
        const int n = cells[m];
        if (!n) continue;
        if (m > 0) ++K;
        dx += Cxcenter[c] - Cxcenter[n];
        dy += Cycenter[c] - Cycenter[n];
        const double un = Cxvel[n], vn = Cyvel[n], sn = horizontalSpeed(n);
        double speed;
        if (isCell(Ccellt[n])) {
            const int t = topOf(n);
            const double ut = Cxvel[t], vt = Cyvel[t], st = horizontalSpeed(t);
            speed = (sn + st) / 2;
            // |cross| <= sn st, so only rounding can leave [-1, 1].
            const double sine = (un * vt - vn * ut) / std::sqrt(1e-20 + sn * sn * st * st);
            turning += std::asin(std::max(-1.0, std::min(1.0, sine)));
            ++L;
            U += (un + ut) / 2;
            V += (vn + vt) / 2;
        } else {
            speed = sn;
            U += un;
            V += vn;
        }
        speedSum += speed;
        if (m == 0) s0 = speed;
    }
    const double delta = L > 0 ? turning / L : 0.0;
    // Sine of the angle between the mean flow and the way from the neighbours to c.
    const double psi = (U * dy - V * dx) / (std::sqrt((dx * dx + dy * dy) * (U * U + V * V)) + 1e-30);
    if (psi * delta <= 0) return;

    const double weight = std::fabs(delta) / 30 * std::fabs(psi);
    const double inclination = std::acos(std::max(-1.0, std::min(1.0, Fvecz[f])));
    const double A = Fareas[f];

    const int f214 = Fint(214, 1);
    if (f214 >= 1) {
        double h = 0;
        for (int n = c, steps = 0; isCell(n) && steps < NoCells; n = Ccellt[n], ++steps) h += 2 * Ckdist[n];
        double y = (std::sqrt(A) * steepness(inclination, Freal(214, 2)) + h) / (h + 1e-30);
        double rho = (speedSum / K) / (1e-30 + s0);
        if (f214 == 2) {
            y *= weight;
            rho *= weight;
        }
        *ms = (Freal(214, 4) * rho * rho + 1) * (y * Freal(214, 3) + 1);
        *mc = 1 + rho * Freal(214, 5);
    }
    switch (Fint(215, 1)) {
    case 1: *ms *= std::fabs(std::sin(delta)) * Freal(215, 2) + 1; break;
    case 2: *ms *= std::fabs(std::cos(psi)) * Freal(215, 2) + 1; break;
    default: break;
    }

    const int f216 = Fint(216, 1);
    const double solid = Freal(26);
    if (f216 > 0) {
        double face = std::sqrt(A) * steepness(inclination, Freal(216, 2)) * A * 0.5 / solid / Cvol[c];
        if (f216 == 2) face *= weight;
        *ac = face;
    }
    if (Fint(217, 1) > 0) {
        double retreat = steepness(inclination, Freal(217, 3)) * Freal(217, 2) * Freal(17) * A / solid / Cvol[c];
        if (f216 == 5) retreat *= weight;
        *ac += retreat;
    }
}

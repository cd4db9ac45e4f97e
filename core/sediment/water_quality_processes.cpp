// The light, growth, ballast and settling codes of the water-quality
// constituents: growth limited by light (exp(-eps z) under the surface
// irradiance) and nutrients (Monod), decay and uptake as daily rates, buoyancy
// (ballast) states pinned to their computed values, a light field, and
// vertical migration by Stokes or light-driven velocities. Each code runs over
// every cell; the code is chosen once per record, never per cell.
#include "core/sediment/water_quality_rules.h"
#include "core/sediment/water_quality_sources.h"

#include "core/grid/cell_walks.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// The order in which the codes act.
constexpr int ProcessOrder[] = {152, 162, 81, 42, 6100, 281, 361, 252, 291, 371, 261,
                                121, 272, 151, 161, 282, 132, 133, 113, 221, 131, 51};

// Written as min(max(x, a), b): the bounds come from the case and may cross.
inline double clampValue(double x, double a, double b) { return std::min(std::max(x, a), b); }

// The 1e-30 keeps h = 0 usable: a positive x then gives 1 and x = 0 gives 0. At x = h the result
// is 0.632.
inline double saturation(double x, double h) { return 1.0 - std::exp(-x / (h + 1e-30)); }

// What one record needs of the case, gathered once per call.
struct Process {
    const QRecord& q;
    int m;
    double dt;
    int inner;
    bool thetaOn;  // F 67 1: constituent 0 is the temperature
    double I0;
    const double* z;

    // Coefficients count from 1, so c(1) is param[0], while row counts its constituent slots from
    // 0.
    double c(int i) const { return q.param[i - 1]; }
    const double* row(int i) const { return Cwq[q.iparam[i]]; }  // 0 j, 1 k, 2 l, ...
    double C(int c) const { return Cwq[m][c]; }
    double light(int c, double eps) const { return std::max(0.0, lightFactor(eps, z[c]) * I0); }
    // The factor is 1 at 20 degrees; th = 1.07 at 25 degrees gives 1.07^5 = 1.40.
    double theta(double th, int c) const { return thetaOn ? std::pow(th, Cwq[0][c] - 20.0) : 1.0; }
    // A cell without a top face gives 0, so migrate moves nothing out of it, downward as well as
    // upward, since both directions use this area.
    double topArea(int c) const { return isFace(Csurft[c]) ? Fareas[Csurft[c]] : 0.0; }
    // Source of a daily rate r acting on X over one inner iteration.
    double rate(int c, double r, double X) const { return dailyRateFactor(r, dt, inner) * X * Cvol[c] * 1000.0 / dt; }
    // A velocity w (positive upward) carrying the constituent out of cell c.
    void migrate(int c, double w) const { verticalTransfer(c, w * topArea(c) * 1000.0 * std::max(0.0, C(c))); }
};

template <class F>
void eachCell(F f) {
    for (int c = 1; c <= NoCells; ++c) f(c);
}

// Codes that add to Csource build on what is already there, while those calling pinCell replace
// both Cap and Csource of the cell. Sources made by rate divide by dt, so their codes need a time
// step; checkWaterQualityRecords tests for it.
void apply(const Process& p) {
    switch (p.q.code) {
    case 152:
        eachCell([&](int c) {
            // The bounds act after the light limitation, so c(4) = 0.1 still applies in the dark,
            // where saturation gives 0. If c(4) exceeds c(5), the result is c(5).
            const double mu = clampValue(p.c(2) * saturation(p.light(c, p.c(1)), p.c(3)), p.c(4), p.c(5));
            Csource[c] += p.rate(c, mu, p.C(c));
        });
        return;
    case 162: {
        const double* j = p.row(0);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            const double mu = clampValue(p.c(3) * saturation(I, p.c(4)), p.c(5), p.c(6));
            Csource[c] += p.rate(c, mu, p.C(c));
        });
        return;
    }
    case 81:
        eachCell([&](int c) {
            const double m = p.C(c);
            const double I = p.light(c, p.c(1) * m + p.c(2));
            // The density is stepped forward only to choose the velocity and is not stored; the
            // cell's source receives just the vertical flux. With a positive c(8), rho below 1
            // moves the constituent up and above 1 down.
            const double rho =
                clampValue(m + p.dt * (p.c(3) * I / (p.c(6) + I + 1e-30) - p.c(4) * I - p.c(5)), 0.7, 1.5);
            const double nu = p.thetaOn ? waterViscosity(Cwq[0][c]) : 1e-6;
            p.migrate(c, stokesVelocity(p.c(7), p.c(8), rho, nu));
        });
        return;
    case 42:
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * p.C(c) + p.c(2));
            Csource[c] += p.rate(c, p.c(3) * saturation(I, p.c(4)), p.C(c));
        });
        return;
    case 6100: {
        const int pairs = std::clamp(p.q.iparam[0], 0, 5);
        eachCell([&](int c) {
            double L = 1.0;
            for (int i = 0; i < pairs; ++i) {
                // Pair i takes param 2i and 2i + 1 and the constituent in slot i + 1, as slot 0
                // holds the number of pairs. Attenuations multiply: eps z of 0.5 and 0.2 leave
                // exp(-0.7) = 0.50 of I0. The cap after each pair keeps a negative eps from
                // raising the light above I0.
                const double eps = p.q.param[2 * i] * Cwq[p.q.iparam[i + 1]][c] + p.q.param[2 * i + 1];
                L = std::min(L * std::exp(-eps * p.z[c]), 1.0);
            }
            // Adding lets several 6100 records share a cell: pins of 10 and 30 give (10 + 30) / 2
            // = 20.
            pinCellByAddition(c, std::max(0.0, L * p.I0));
        });
        return;
    }
    case 281: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * p.C(c) + p.c(2));
            // The smallest candidate alone sets the rate; the limits are not multiplied. With c(3)
            // = c(5) = 2, a light saturation of 0.5 and Monod factors of 0.25 and 0.8, the
            // candidates are 1.0, 0.5 and 1.6, so mu is 0.5 per day before the temperature factor.
            const double mu = std::min({p.c(3) * saturation(I, p.c(4)), p.c(5) * monod(j[c], p.c(6)),
                                        p.c(5) * monod(k[c], p.c(7))});
            Csource[c] += p.rate(c, mu * p.theta(p.c(8), c), p.C(c));
        });
        return;
    }
    case 361: {
        const double *j = p.row(0), *k = p.row(1), *l = p.row(2);
        eachCell([&](int c) {
            // Constituent j takes the place of the computed light, so neither the depth nor the
            // surface irradiance enters.
            const double mu = std::min({p.c(1) * saturation(j[c], p.c(2)), p.c(3) * monod(k[c], p.c(4)),
                                        p.c(3) * monod(l[c], p.c(5))});
            Csource[c] += p.rate(c, mu * p.theta(p.c(6), c), p.C(c));
        });
        return;
    }
    case 252: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double mu = std::min(p.c(1) * saturation(j[c], p.c(2)), p.c(3) * monod(k[c], p.c(4)));
            Csource[c] += p.rate(c, mu * p.theta(p.c(5), c), p.C(c));
        });
        return;
    }
    case 291: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            const double mu = std::min({p.c(3) * saturation(I, p.c(4)), p.c(5) * monod(p.C(c), p.c(6)),
                                        p.c(5) * monod(k[c], p.c(7))});
            // The minus sign turns a positive rate into a loss. c(9) scales the rate inside the
            // exponent of dailyRateFactor, not the finished source.
            Csource[c] -= p.rate(c, p.c(9) * mu * p.theta(p.c(8), c), p.C(c));
        });
        return;
    }
    case 371: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double mu = std::min({p.c(1) * saturation(j[c], p.c(2)), p.c(3) * monod(p.C(c), p.c(4)),
                                        p.c(3) * monod(k[c], p.c(5))});
            Csource[c] -= p.rate(c, p.c(7) * mu * p.theta(p.c(6), c), p.C(c));
        });
        return;
    }
    case 261: {
        const double* j = p.row(0);
        eachCell([&](int c) {
            const double mu = std::min(p.c(1) * saturation(j[c], p.c(2)), p.c(3) * monod(p.C(c), p.c(4)));
            Csource[c] -= p.rate(c, p.c(6) * mu * p.theta(p.c(5), c), p.C(c));
        });
        return;
    }
    case 121: {
        const double* j = p.row(0);
        // X is 1 because C is already inside the rate; the source is therefore exponential in j C
        // and close to linear only while the daily rate times the step is small.
        eachCell([&](int c) { Csource[c] += p.rate(c, p.c(1) * j[c] * p.C(c) * p.theta(p.c(2), c), 1.0); });
        return;
    }
    case 272: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            double mu = p.c(3) * saturation(I, p.c(4));
            mu = std::min(mu, k[c] / (p.c(5) + k[c] + 1e-30));
            // The clamp comes after the nutrient limit, so the lower bound c(6) holds even where k
            // is 0.
            mu = clampValue(mu, p.c(6), p.c(7));
            Csource[c] += p.rate(c, mu, p.C(c));
        });
        return;
    }
    case 151:
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1));
            const double growth = p.c(2) * I / (p.c(5) + I + 1e-30) - p.c(3) * I - p.c(4);
            // Growth is per second here, without the 86400 of the daily rates: C = 1.0, growth
            // 0.001 and dt = 60 pin the cell to 1.06.
            pinCell(c, clampValue(p.C(c) + p.dt * growth, 0.7, 1.5));
        });
        return;
    case 161: {
        const double* j = p.row(0);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            const double growth = p.c(3) * I / (p.c(6) + I + 1e-30) - p.c(4) * I - p.c(5);
            pinCell(c, clampValue(p.C(c) + p.dt * growth, 0.7, 1.5));
        });
        return;
    }
    case 282: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            const double growth = p.c(3) * I / (p.c(6) + I + 1e-30) - p.c(4) * k[c] - p.c(5);
            // Unlike 161, the loss c(4) follows constituent k instead of the light, and the case
            // gives the bounds.
            pinCell(c, clampValue(p.C(c) + p.dt * growth, p.c(7), p.c(8)));
        });
        return;
    }
    case 132: {
        const double* j = p.row(0);
        // Weight of the new light against the old value: dt = 60 and c(3) = 300 give a = 0.2, so C
        // = 10 under light 20 becomes 12. The cap of 1 makes a step longer than c(3) land on the
        // light instead of overshooting it.
        const double a = std::min(p.dt / p.c(3), 1.0);
        eachCell([&](int c) { pinCell(c, a * p.light(c, p.c(1) * j[c] + p.c(2)) + (1.0 - a) * p.C(c)); });
        return;
    }
    case 133: {
        const double* j = p.row(0);
        const double a = std::min(p.dt / p.c(3), 1.0);
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * j[c] + p.c(2));
            // The relaxation of 132 as a source instead of a pin, so the other terms of the
            // equation still count. While dt is below a positive c(3), a / dt is 1 / c(3) and the
            // source does not depend on the time step.
            Csource[c] += (I - p.C(c)) * a * Cvol[c] * 1000.0 / p.dt;
        });
        return;
    }
    case 113: {
        const double* j = p.row(0);
        const double a = std::min(p.dt / p.c(1), 1.0);
        eachCell([&](int c) { Csource[c] += (j[c] - p.C(c)) * a * Cvol[c] * 1000.0 / p.dt; });
        return;
    }
    case 221: {
        const double *j = p.row(0), *k = p.row(1);
        eachCell([&](int c) { p.migrate(c, stokesVelocity(p.c(1), p.c(2), j[c], waterViscosity(k[c]))); });
        return;
    }
    case 131: {
        const double* j = p.row(0);
        const double nu = waterViscosity(p.c(3));
        eachCell([&](int c) {
            // At most one cell height per time step.
            const double h = 2.0 * Ckdist[c] / (p.dt + 1e-30);
            // Ckdist is half a cell's height, hence the factor 2: a half height of 0.25 and dt =
            // 10 limit the velocity to 0.05 either way.
            p.migrate(c, clampValue(stokesVelocity(p.c(1), p.c(2), j[c], nu), -h, h));
        });
        return;
    }
    case 51:
        eachCell([&](int c) {
            const double I = p.light(c, p.c(1) * p.C(c) + p.c(2));
            // Light below c(3) drives the constituent up and light above it down, at full speed
            // c(4) once the difference reaches c(5). With c(3) = 100, c(5) = 50 and I = 75 the
            // velocity is half of c(4), upward.
            p.migrate(c, p.c(4) * clampValue((p.c(3) - I) / p.c(5), -1.0, 1.0));
        });
        return;
    default: return;
    }
}

}  // namespace

void waterQualityProcesses() {
    const int m = Equation - 8;
    if (m < 0 || m >= Fint(50) || !Cwq || !Cwq[m] || !Csource || !Cap || NoCells < 1) return;
    // waterQualitySources prepares these inputs earlier in the same assembly; before the first
    // preparation lightDepth is null and no code acts.
    const WaterQualityInputs& in = waterQualityInputs();
    if (!in.lightDepth) return;
    const int records = std::min(std::max(QCount, 0), MaxQRecords);
    // With the code outermost, records act in ProcessOrder however the case lists them, and in
    // list order within one code. This matters because pinCell erases what earlier codes put into
    // the cell, while terms added after a pin vanish beside its 1e30.
    for (int code : ProcessOrder)
        for (int r = 0; r < records; ++r) {
            const QRecord& q = QList[r];
            // The last test keeps code 113 from reading a row at index F 50, one past the last
            // constituent.
            if (q.code != code || q.constituent != m || namesNoConstituent(q)) continue;
            apply(Process{q, m, Freal(17), Fint(33, 2), Fint(67) == 1, in.irradiance, in.lightDepth});
        }
}

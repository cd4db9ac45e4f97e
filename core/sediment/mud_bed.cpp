/*
 * Computes one reference concentration from two laws and picks between them by clay share. Both
 * the cohesive value cm and the sand value cs are always worked out first; the share then selects
 * one or blends them. Negative results leave through noteNegative, which appends to a file, and
 * become 0.
 */
#include "core/sediment/mud_bed.h"

#include "core/model/output_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr double ClayDiameter = 2e-6;    // m
constexpr double SolidDensity = 2650;    // kg/m3
constexpr double Log10Of19 = 1.2787536009528289;
constexpr double FinestVanRijnSize = 0.001;  // m, the numerator's diameter below it

void noteNegative(double value, double D, int range) {
    OutputFile out("test", "a");
    std::FILE* fp = out.get();
    if (!fp) return;
    std::fprintf(fp, "Achtung: konsform < 0: %.6f size %.6f Fall %i \n ", value, D, range);
    out.close();
}
}  // namespace

double mudBedConc(const MudBedInputs& in) {
    double clay = 0;
    for (int n = 1; n <= in.nf; ++n)
        if (in.Dn[n] <= ClayDiameter) clay += in.f[n];
    // The small deduction keeps a share that rounding lifts just over 5 % in the sand range.
    const double p = clay - 1e-7;
    const double a = in.option == 1 ? std::max(in.ks, 0.01 * in.h) : in.zc;

    // Cohesive bed: erosion above a threshold that rises with the bed density.
    const double density = std::min(1 - in.phis + 2.65 * in.phis, 1.8) / 1.8;
    const double tauE = (51796.8 * in.d50 + 0.029 * std::pow(density, 10) / in.d50) / 77.5;
    const double cm = tauE > in.tau ? 0.0 : (in.tau / tauE - 1) * 4e-6 / in.ws / SolidDensity;

    // Sand: van Rijn with Egiazaroff's hiding of the size within the mixture.
    const double r = in.D / in.d50;
    const double xi = std::pow(Log10Of19 / std::log10(19 * r), 2);
    // For D equal to d50, r and xi are both 1 and tauR reduces to w; other sizes shift the
    // threshold through xi.
    const double tauR = in.tau / ((in.tau - xi * r * in.w) / (r * in.w) + 1);
    const double Es = in.tau - tauR;
    double cs = 0;
    if (!(Es < 1e-6 || tauR < 0)) {
        const double T = Es / tauR;
        const double Dstar = in.D * in.Dfac;
        const double Dnum = in.D >= FinestVanRijnSize ? in.D : FinestVanRijnSize;
        cs = in.a1 * Dnum * std::pow(T, in.a2) / (a * std::pow(Dstar, in.a3));
    }

    double result;
    int range;
    if (p > 0.08) {
        result = cm;
        range = 1;
    } else if (p > 0.05) {
        const double I = p / 0.03 - 1.6666666666666667;
        result = (1 - I) * cs + I * cm;
        range = 2;
    } else {
        result = cs;
        range = 3;
    }
    if (result < 0) {
        noteNegative(result, in.D, range);
        return 0.0;
    }
    return result;
}

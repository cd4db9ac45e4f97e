// Bed concentration from a transport formula. Each formula gives a load per
// metre of width (or a concentration by weight); the bed concentration is the
// value at the lowest cell's centre which, distributed over the depth by a
// Rouse profile with exponent ws / (0.4 u*) and carried by the computed
// velocities, transports that load: load / sum over the column of
// |u_n| x height_n x profile_n. Einstein's bed load is spread over the lowest
// cell only.
//
// Kept choices: Yang's formula gives 0 where the flow is below its critical
// velocity (the logarithm has no argument there); Ackers and White give 0 in
// a column shallower than a tenth of the grain, where their logarithmic
// velocity law has no value.
#include "core/sediment/transport_formulas.h"

#include "core/grid/cell_walks.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/bed_forms.h"
#include "core/sediment/sediment_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double RhoG = 9810;             // water density times g
constexpr double Gravity = 9.81;
constexpr double WaterViscosity = 1e-6;   // m2/s
constexpr double ShearPerEnergy = 300;    // bed shear per turbulent energy, 1000 x 0.3
constexpr double NoFlux = 1e-10;          // a column that carries less takes no load
constexpr int MaxSizes = MaxSedimentFractions + 2;

// One bed cell: its column and the quantities every size uses.
struct Bed {
    int b, c;
    double h;       // depth
    double U;       // depth-mean speed
    double tau;     // bed shear
    double ustar;   // shear velocity
    double Se;      // energy slope
    double tauAdj;  // bed shear on the grains (F 90 4, 5)
    double zc, uc;  // lowest cell's half height and speed
};

// Ackers and White's coefficients of one size: they depend on the grain only.
struct AckersWhite {
    double n, A, m, C;
    bool invalid;   // Dgr below 1
};

// One size at one bed cell.
struct Size {
    int k;
    double D, ws, s;
    double w;       // critical shear
    double E;       // excess shear
    double theta;   // Shields parameter of the grain shear
    double sigma;   // Rouse-weighted flux of the column
    const AckersWhite* aw;
};

using FormulaFn = double (*)(const Bed&, const Size&);

// Ackers and White, Shen and Hung and Yang give a concentration by weight in
// parts per million of the flow. As a volume concentration times the water
// the column carries per metre of width (U h) it is a load like the other
// rows', and the Rouse-weighted flux turns it into the bed concentration.
// (Divided by 1000 s and the flux as it stands, the units did not balance:
// bed concentrations some U h / 1000 times too high, tens of percent of sand
// by volume, which the supply limit then held at the active layer's content.)
double ppmToBedConcentration(double ppm, const Bed& x, const Size& z) {
    const double volumeConcentration = ppm * 1e-6 / z.s;
    return volumeConcentration * x.U * x.h / z.sigma;
}

double ackersWhite(const Bed& x, const Size& z) {
    const AckersWhite& a = *z.aw;
    if (a.invalid) logPrintf("Ackers/White formula not valid for this situation\n");
    const double logDepth = std::log10(10 * x.h / z.D);
    if (!(logDepth > 0)) return 0.0;
    const double mobility = std::pow(x.ustar, a.n) / std::sqrt(Gravity * z.D * (z.s - 1)) *
                            std::pow(x.U / (5.656854249492381 * logDepth), 1 - a.n);
    const double G = mobility / a.A - 1;
    if (G < 0) return 0.0;
    const double ppm = a.C * std::pow(G, a.m) * 1e6 * z.s * z.D / x.h * std::pow(x.U / x.ustar, a.n);
    return ppmToBedConcentration(ppm, x, z);
}

double engelundHansen(const Bed& x, const Size& z) {
    const double q = 0.05 * x.U * x.U * std::sqrt(z.D / (Gravity * (z.s - 1))) * std::pow(z.theta, 1.5);
    const double conc = q / z.sigma;
    if (conc > 2.65) {
        logPrintf("Error Engelund Bconc(%d,%d) = %e\n", z.k, x.b, conc);
        logPrintf("  engelund,konc,eqshear = %e %e %e\n", q, z.sigma, z.w);
        logPrintf("  velocity,slope,partfroude = %e %e %e\n", x.U, x.Se, z.theta);
    }
    return conc;
}

double einstein(const Bed& x, const Size& z) {
    const double flux = 2 * x.zc * x.uc;
    if (flux <= 1e-20) fatalLog(1, "Einsteins formula not valid for this situation");
    const double D3 = z.D * z.D * z.D;
    const double R = 3.6e-11 / (Gravity * D3 * (z.s - 1));
    const double F = std::sqrt(0.66667 + R) - std::sqrt(R);
    return 40 * std::pow(z.theta, 3) * F * std::sqrt((z.s - 1) * Gravity * D3) / flux;
}

double meyerPeterMueller(const Bed&, const Size& z) {
    if (z.E < 0) return 0.0;
    return z.s / (z.s - 1) * 0.02578 * std::pow(z.E, 1.5) / (1000 * z.s) / z.sigma;
}

double shenHung(const Bed& x, const Size& z) {
    // Lengths in feet.
    const double Y = std::pow(3.28 * x.U * std::pow(x.Se, 0.57) / std::pow(3.28 * z.ws, 0.32), 0.0075);
    const double C = std::pow(10.0, -107404.5 + 324214.7 * Y - 326309.6 * Y * Y + 109503.9 * Y * Y * Y);
    return ppmToBedConcentration(C, x, z);
}

double yang(const Bed& x, const Size& z) {
    const double reStar = x.ustar * z.D / WaterViscosity;
    const double Vc = reStar < 70 ? z.ws * (2.5 / (std::log10(reStar) - 0.06) + 0.66) : 2.05 * z.ws;
    const double power = (x.U - Vc) * x.Se / z.ws;
    if (!(power > 0)) return 0.0;  // below the critical velocity
    const double Ay = std::log10(z.ws * z.D / WaterViscosity);
    const double By = std::log10(x.ustar / z.ws);
    const double logC = 5.435 - 0.285 * Ay - 0.457 * By + (1.799 - 0.409 * Ay - 0.314 * By) * std::log10(power);
    return ppmToBedConcentration(std::pow(10.0, logC), x, z);
}

FormulaFn formulaFor(char letter) {
    switch (letter) {
    case 'A': return ackersWhite;
    case 'E': return engelundHansen;
    case 'I': return einstein;
    case 'M': return meyerPeterMueller;
    case 'S': return shenHung;
    case 'Y': return yang;
    default: return nullptr;
    }
}

void setAckersWhite(AckersWhite* coefficients, int nf, double s) {
    for (int k = 1; k <= nf; ++k) {
        AckersWhite& a = coefficients[k];
        const double Dgr = Diameter[k] * std::pow(Gravity * (s - 1), 0.33333) * 9999.907897020428;
        if (Dgr > 60) {
            a = {0, 0.17, 1.5, 0.025, false};
            continue;
        }
        const double lg = std::log10(Dgr);
        a.n = 1 - 0.56 * lg;
        a.A = 0.23 / std::sqrt(Dgr) + 0.14;
        a.m = 9.66 / Dgr + 1.34;
        a.C = std::pow(10.0, 2.86 * lg - lg * lg - 3.53);
        a.invalid = Dgr < 1;
        if (a.invalid) a.n = 1;
    }
}

// Per cell of the column from c upward: |u_n| x 2 Ckdist[n], and the base of
// the Rouse profile ((h - z_n) / z_n) (z_c / (h - z_c)), z_n the height of the
// cell's centre above the bed. Returns the number of cells.
int columnProfile(Bed& x, std::vector<double>& flux, std::vector<double>& base) {
    int count = 0;
    double half = 0, weighted = 0, below = 0;
    for (int n = x.c, steps = 0; isCell(n) && steps < NoCells; n = Ccellt[n], ++steps) {
        if (count == static_cast<int>(flux.size())) {
            flux.resize(flux.size() * 2 + 8);
            base.resize(flux.size());
        }
        const double speed = std::sqrt(Cxvel[n] * Cxvel[n] + Cyvel[n] * Cyvel[n]);
        flux[count] = speed * 2 * Ckdist[n];
        base[count] = below + Ckdist[n];  // z_n for now
        below += 2 * Ckdist[n];
        half += Ckdist[n];
        weighted += speed * Ckdist[n];
        ++count;
    }
    x.h = 2 * half;
    x.U = half > 0 ? weighted / half : 0.0;
    x.zc = Ckdist[x.c];
    const double toBed = x.zc / (x.h - x.zc);
    for (int m = 1; m < count; ++m) base[m] = (x.h - base[m]) / base[m] * toBed;
    return count;
}

double rouseFlux(const std::vector<double>& flux, const std::vector<double>& base, int count, double zeta) {
    double sum = flux[0];
    for (int m = 1; m < count; ++m) sum += flux[m] * std::pow(base[m], zeta);
    return sum;
}

}  // namespace

int transportFormula() {
    { LogScope probe; }  // a log that cannot be opened stops the run before any bed cell changes

    const FormulaFn formula = formulaFor(Fletter(10));
    if (!formula) fatalLog(1, "Error for F 10 in control\n");
    const BedArrayLimits limits = bedArrayLimits();
    if (!Bconc || !BSedDistrib || !BlayerTop || !Bcellb || !Bd90 || limits.nf < 1 || limits.layers < 1) return 0;
    const int nf = limits.nf;

    const double s = Freal(11, 1);
    const bool constantShields = Freal(11, 2) > 0;
    const double constantSigma = std::fabs(Freal(11, 2)) * (s - 1) * RhoG;
    const bool grainShear = Fint(90) == 4 || Fint(90) == 5;
    const bool twoLayers = Fint(134) == 2;
    AckersWhite aw[MaxSizes] = {};
    if (formula == ackersWhite) setAckersWhite(aw, nf, s);

    std::vector<double> flux(8), base(8);
    double shares[MaxSizes] = {0};
    bool notedTop = false;
    const int first = std::max(BedCellFirst, 1);
    const int last = static_cast<int>(std::min<long>({static_cast<long>(BedCellLast), static_cast<long>(NoBedCells),
                                                      limits.bedCells - 1}));
    for (int b = first; b <= last; ++b) {
        Bed x{};
        x.b = b;
        x.c = Bcellb[b];
        if (!isCell(x.c)) continue;
        const int top = twoLayers ? 1 : BlayerTop[b];
        if (top < 0 || top >= limits.layers) {
            if (!notedTop)
                logPrintf("Error in transportFormula: bed cell %d has top layer %d outside 0..%d, cell skipped\n", b,
                          top, limits.layers - 1);
            notedTop = true;
            continue;
        }
        const int count = columnProfile(x, flux, base);
        x.uc = std::sqrt(Cxvel[x.c] * Cxvel[x.c] + Cyvel[x.c] * Cyvel[x.c]);
        x.tau = ShearPerEnergy * Ckinen[x.c] + 1e-20;
        x.ustar = std::sqrt(0.001 * x.tau);
        x.Se = x.tau / (RhoG * x.h + 1e-20);

        double dm = 0, d90, d50, unused;
        for (int k = 1; k <= nf; ++k) {
            shares[k] = BSedDistrib[top][k][b];
            dm += Diameter[k] * shares[k];
        }
        characteristicSizes(shares, &d90, &d50, &unused);
        Bd90[b] = d90;
        x.tauAdj = grainShear ? x.tau * std::pow(std::min(1.0, 3 * d90 / Croughness[x.c]), 0.25) : x.tau;

        double stage = 0;
        for (int k = 1; k <= nf; ++k) {
            Size z{};
            z.k = k;
            z.D = Diameter[k];
            z.ws = FallVelocity[k];
            z.s = s;
            z.aw = &aw[k];
            const double sigma = constantShields
                                     ? constantSigma
                                     : shieldsTheta(x.ustar * z.D / WaterViscosity, 0) * (s - 1) * RhoG;
            z.w = sigma * z.D + 1e-20;
            z.E = x.tauAdj - z.w;
            z.theta = x.tauAdj / (Gravity * (s - 1) * 1000 * z.D);
            z.sigma = rouseFlux(flux, base, count, z.ws / (0.4 * x.ustar));
            stage += std::max(0.0, z.E / z.w);
            Bconc[k][b] = z.sigma < NoFlux ? 0.0 : formula(x, z);
        }

        BedFormInputs forms;
        forms.ST = stage;
        forms.nf = nf;
        forms.dm = dm;
        forms.h = x.h;
        forms.d90 = d90;
        forms.top = top;
        bedFormsTotalLoad(b, forms);
    }
    return 0;
}

namespace {

// The log line that names the formula of the letter; nullptr for none.
const char* formulaName(char letter) {
    switch (letter) {
    case 'R': return "Using van Rijn's method ";
    case 'E': return "Using Engelund-Hansen's total load formula\n";
    case 'I': return "Using Einstein's beload formula\n";
    case 'S': return "Using Shen and Hung's formula\n";
    case 'A': return "Using Ackers and White's formula\n";
    case 'Y': return "Using Yang's streampower formula\n";
    case 'M': return "Using Mayer-Peter-Mueller's bedload formula\n";
    default: return nullptr;
    }
}

}  // namespace

void suspinit() {
    const char letter = Fletter(10);
    const char* name = formulaName(letter);
    if (Fletter(1) != 'N') {
        { LogScope probe; }
        StatusText.set(" Initializing sediment conc.");
        ActivityText.set(" In suspinit                ");
        logPrintf(" In suspinit\n\n");
        if (name) logPrintf("%s", name);
        if (letter == 'R') logPrintf("with parameters: %lf %lf %lf\n", Freal(6, 1), Freal(6, 2), Freal(6, 3));
    }
    // Not an announcement: a letter without a formula stops also with F 1 N.
    if (!name) fatalLog(1, "Error in bed concentration calling - suspinit\n");

    const int nf = std::min(nfractions, MaxSedimentFractions);
    for (int k = 1; k <= nf; ++k)
        if (Diameter[k] < 1e-30) {
            logPrintf("Error, diameter for size %d = %lf\n", k, Diameter[k]);
            return;
        }
    if (Fint(111) == 0) {
        if (letter == 'R')
            concRijn();
        else
            transportFormula();
    }
    logPrintf("Have calculated bed sediment concentration\n");
}

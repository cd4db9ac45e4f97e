// Reference concentration of every wet bed cell and size fraction: van Rijn's
// near-bed concentration by default, or one of the bed-load and total-load
// formulas of F 84, from the bed shear of the cell and a critical shear per
// size (Shields curve, hiding, bed slope, cohesion). The bed forms and the
// roughness of the cell follow from the transport stage of its sizes.
//
// Every option that selects a variant (formula, hiding, slope factor) is read
// once per call. Dry cells and inactive blocks keep their values. A value that
// is not finite is stored as the upper limit F 256.
//
// Mend: with F 60 1 the bed-load rows (van Rijn's bed load, Wu, Meyer-Peter
// and Mueller) spread their load over twice the reference level and carry it
// to the bottom cell's centre as van Rijn's value is carried, not over the
// bottom cell's height.
#include "core/sediment/bed_concentration.h"

#include "core/grid/cell_walks.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/sediment/bank_erosion.h"
#include "core/sediment/bed_forms.h"
#include "core/sediment/bed_shear.h"
#include "core/sediment/mud_bed.h"
#include "core/sediment/sediment_helpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double RhoG = 9810;             // water density times g
constexpr double Gravity = 9.81;
constexpr double WaterViscosity = 1e-6;   // m2/s
constexpr double ShearPerEnergy = 300;    // bed shear per turbulent energy, 1000 x 0.3
constexpr double ExcessLimit = 1e-6;      // Pa, below it a size does not move
constexpr int MaxSizes = MaxSedimentFractions + 2;
constexpr double Pi = 3.14159265358979323846;

std::atomic<bool> NotedShieldsCurve{false};
std::atomic<bool> NotedFormula{false};
std::atomic<bool> NotedTopLayer{false};

// Standard normal cumulative distribution for x >= 0 (Abramowitz and Stegun 26.2.17).
double normalCdf(double x) {
    const double t = 1 / (1 + 0.2316419 * x);
    const double poly =
        t * (0.319381530 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    return 1 - std::exp(-0.5 * x * x) / std::sqrt(2 * Pi) * poly;
}

// The case options of one call.
struct Options {
    int nf, layers;           // sizes and bed-layer slots that exist
    long bedCells;            // bed-cell slots of the per-bed-cell arrays
    int cohesionRows, solidRows;
    double s, tauC0, Dfac, gPrime;
    bool constantShields;
    int shieldsCurve;
    double a1, a2, a3;        // F 6
    double b1, b2, b3, b4;    // F 83
    int formula;              // F 84
    bool referenceFromForms;  // F 60 1
    double rouseMax, rouseMin;
    int f90;
    int f134, f37;
    int hiding;
    double hidingExponent;
    double activeLayer;       // F 106
    int formShear;
    double formP, formQ;
    int slope;
    double slopeDistance;     // F 204
    bool anglesFromBed;       // F 274 > 1
    double limit;             // F 256
    int f279, f459;
    bool columnShear;         // F 499: base shear from the per-column array
    double manningM;          // W 1
    bool shearMultipliers;    // F 507
    bool bankTerms, bankShearInExcess;
    bool cohesionInCritical, cohesionInEH, cohesionF385;
    double bankShear;         // F 411
    double f442, f500;
    bool taper;
    double taperAlpha;
    bool needSpeedRatio;
};

Options readOptions() {
    Options o{};
    const BedArrayLimits limits = bedArrayLimits();
    o.nf = limits.nf;
    o.layers = limits.layers;
    o.bedCells = limits.bedCells;
    std::size_t ce[4] = {0, 0, 0, 0};
    o.cohesionRows = unstructuredArrayExtents("Bcohesion", ce) >= 2 ? static_cast<int>(ce[0]) : 0;
    std::size_t se[4] = {0, 0, 0, 0};
    o.solidRows = unstructuredArrayExtents("Bsolidfraction", se) >= 2 ? static_cast<int>(se[0]) : 0;

    o.s = Freal(11, 1);
    o.tauC0 = std::fabs(Freal(11, 2)) * (o.s - 1) * RhoG;
    o.Dfac = std::pow((o.s - 1) * 9.81e12, 0.3333);
    o.gPrime = std::sqrt((o.s - 1) * Gravity);
    o.constantShields = Freal(11, 2) > 0;
    o.shieldsCurve = Fint(251);
    if (o.shieldsCurve > 3) {
        if (!NotedShieldsCurve.exchange(true))
            logPrintf("Warning: F 251 %d has no Shields curve, curve 0 is used\n", o.shieldsCurve);
        o.shieldsCurve = 0;
    }
    o.a1 = Freal(6, 1);
    o.a2 = Freal(6, 2);
    o.a3 = Freal(6, 3);
    o.b1 = Freal(83, 1);
    o.b2 = Freal(83, 2);
    o.b3 = Freal(83, 3);
    o.b4 = Freal(83, 4);
    o.formula = Fint(84);
    o.referenceFromForms = Fint(60, 1) == 1;
    o.rouseMax = Freal(110, 1);
    o.rouseMin = Freal(110, 2);
    o.f90 = Fint(90);
    o.f134 = Fint(134);
    o.f37 = Fint(37);
    o.hiding = Fint(169, 1);
    o.hidingExponent = Freal(169, 2);
    o.activeLayer = Freal(106);
    o.formShear = Fint(172, 1);
    o.formP = Freal(172, 2);
    o.formQ = Freal(172, 3);
    o.slope = Fint(182);
    o.slopeDistance = Freal(204);
    o.anglesFromBed = Fint(274) > 1 && Bangle1 && Bangle2 && Bangle3;
    o.limit = Freal(256);
    o.f279 = Fint(279);
    o.f459 = Fint(459);
    o.columnShear = Fint(499) > 0 && bedshear;
    o.manningM = Wreal(1, 1);
    o.shearMultipliers = F507Table[1] > 1;
    o.bankTerms = Fint(214, 1) > 0 || Fint(215, 1) > 0 || Fint(216, 1) > 0 || Fint(217, 1) > 0;
    o.bankShearInExcess = Fint(214, 1) > 0 || Fint(215, 1) > 0;
    o.bankShear = Freal(411);
    o.cohesionF385 = Fint(385, 1) > 0;
    o.cohesionInCritical = (o.cohesionF385 || CohesionN > 0) && Bcohesion;
    o.cohesionInEH = o.bankShear > 1e-20 || o.cohesionF385;
    o.f442 = Freal(442);
    o.f500 = Freal(500);
    o.taper = Fint(536, 1) == 1;
    o.taperAlpha = Freal(536, 2);
    const int f = o.formula;
    o.needSpeedRatio = f == 6 || f == 8 || f == 9 || f == 11 || f == 12 || Fint(476) > 1;
    return o;
}

bool engelundHansenFormula(int f) { return f == 6 || f == 8 || f == 9 || f == 11 || f == 12; }

// What one bed cell holds for the size loop.
struct Cell {
    int b, c, top, i, j, face;
    bool bank;
    double h, speed, zc, ks;
    double d90, d50, dm;
    double tau, tauAdj, delta;
    double ms, mc, ac;
    double r, phi6, Z, H;
    bool slopeActs;
    double a;                // reference level
    double bedLoadFlux;      // water flux per unit width the bed-load rows spread their load over
    double cohesionEH;       // cohesion term of the Engelund-Hansen denominator
    double criticalAddend;   // cohesion and bank shear added to every size
    double f[MaxSizes];      // shares of the top layer
    double W[MaxSizes];      // thickness-weighted shares of the hiding walk
    double walkThickness;
    double da;
};

// One size of the loop.
struct Size {
    double D, ws, w, E, T, Dstar, uEH;
};

// ---------------------------------------------------------------- hiding

using HidingFn = double (*)(const Cell&, double D, const Options&);

double noHiding(const Cell&, double, const Options&) { return 1.0; }
double hidingD50(const Cell& c, double D, const Options& o) { return std::pow(D / c.d50, o.hidingExponent); }
double hidingDa(const Cell& c, double D, const Options& o) {
    if (c.walkThickness <= 0) return 1.0;
    return std::pow(D / c.da, o.hidingExponent);
}
// Exposure of size D among the sizes weighted by w; extra guards the
// denominator of the layer walk.
double exposure(const double* w, int nf, double D, double extra, double m) {
    double pe = 0, ph = 0;
    for (int n = 1; n <= nf; ++n) {
        pe += w[n] * D / (Diameter[n] + D);
        ph += w[n] * Diameter[n] / (Diameter[n] + D);
    }
    return std::pow(pe / (ph + extra), m);
}
double hidingExposureTop(const Cell& c, double D, const Options& o) {
    return exposure(c.f, o.nf, D, 0.0, o.hidingExponent);
}
double hidingExposureLayers(const Cell& c, double D, const Options& o) {
    if (c.walkThickness <= 0) return 1.0;
    return exposure(c.W, o.nf, D, 1e-30, o.hidingExponent);
}

HidingFn hidingFor(const Options& o) {
    if (o.hiding == 2 && o.nf > 1 && o.f134 == 2) return hidingD50;
    if (o.hiding == 2 && o.nf > 1 && o.f134 > 2) return hidingDa;
    if (o.hiding == 4 && o.nf > 1 && o.f134 == 2) return hidingExposureTop;
    if (o.hiding == 4 && o.f134 > 2) return hidingExposureLayers;
    return noHiding;
}

// The layers from the top down to the first whose summed thickness passes
// F 106, at most down to layer 1: their thickness-weighted shares and mean diameter.
void hidingWalk(Cell& c, const Options& o) {
    for (int n = 0; n <= o.nf; ++n) c.W[n] = 0;
    double thick = 0, sumD = 0;
    for (int l = c.top; l >= 1; --l) {
        const double t = BSedDistrib[l][0][c.b];
        for (int n = 1; n <= o.nf; ++n) {
            const double share = BSedDistrib[l][n][c.b];
            c.W[n] += t * share;
            sumD += t * share * Diameter[n];
        }
        thick += t;
        if (thick > o.activeLayer) break;
    }
    c.walkThickness = thick;
    c.da = sumD / (thick + 1e-30);
}

// ---------------------------------------------------------------- slope

struct SlopeGeometry {
    double beta;   // bed slope (rad)
    double o;      // cosine between flow and the downslope direction
    double kappa;  // cotangent of the friction angle for this flow direction
    double zmin;
    double f109first;
};

using SlopeFn = double (*)(const Cell&, const SlopeGeometry&, const Options&);

double clampedAcos(double x) { return std::acos(std::max(-1.0, std::min(1.0, x))); }

double transverseFactor(double g, double beta, double kappa, double zmin) {
    const double cb = std::cos(beta), kt = kappa * std::tan(beta);
    const double T = std::sqrt(std::max(0.01, g * g + cb * cb * (1 - kt * kt))) + g;
    return std::max(T, zmin);
}

// Mean bed inclination over the cells within F 204 of c along i and along j.
double averagedSlope(int c, const Options& o) {
    double num = 0, den = 0;
    auto add = [&](int n, double half) {
        const int g = Csurfb[n];
        if (isFace(g)) {
            num += Fvecz[g] * half;
            den += half;
        }
    };
    auto walk = [&](int start, int* next, const double* half) {
        double width = 0;
        int n = start;
        for (int steps = 0; isCell(n) && steps < NoCells; ++steps) {
            add(n, half[n]);
            width += 2 * half[n];
            if (width >= o.slopeDistance) break;
            n = next[n];
        }
    };
    walk(c, Ccellw, Cidist);
    walk(Ccelle[c], Ccelle, Cidist);
    walk(c, Ccells, Cjdist);
    walk(Ccelln[c], Ccelln, Cjdist);
    return clampedAcos(num / (den + 1e-20));
}

double slopeAlongFlow(const Cell& c, const SlopeGeometry& g, const Options& o) {
    double beta;
    if (o.slopeDistance < 1e-7) {
        const int f = c.face;
        beta = std::fabs(vectorCosine(Fvecy[f], -Fvecx[f], Cxvel[c.c], Cyvel[c.c])) * g.beta;
    } else {
        beta = averagedSlope(c.c, o);
    }
    const double gg = -std::sin(clampedAcos(g.o)) * std::sin(beta) * g.kappa;
    return transverseFactor(gg, beta, g.kappa, g.zmin);
}
double slopeBed(const Cell&, const SlopeGeometry& g, const Options&) {
    return transverseFactor(-std::sin(g.beta) * g.o * g.kappa, g.beta, g.kappa, g.zmin);
}
double slopeExponential(const Cell&, const SlopeGeometry& g, const Options&) {
    const double phi = std::atan(1 / g.kappa);
    const double T = 0.954 * std::pow(std::max(0.0, 1 - g.beta * g.o / phi), 0.745) *
                     std::pow(std::max(0.0, 1 - (1 - std::fabs(g.o)) * g.beta / phi), 0.372);
    return std::max(T, g.zmin);
}
double slopeCosine(const Cell&, const SlopeGeometry& g, const Options&) {
    const double T = std::cos(g.beta) * std::sqrt(std::max(0.0, 1 - g.kappa * std::tan(g.beta)));
    return std::max(T, g.zmin);
}
double slopeAngle(const Cell&, const SlopeGeometry& g, const Options&) {
    const double phi1 = std::atan(g.f109first);
    const double T = std::pow(std::max(0.0, 1 - g.beta / phi1), 0.372);
    return std::min(std::max(T, g.zmin), 1.0);
}

SlopeFn slopeFor(int option) {
    switch (option) {
    case 1: case 2: return slopeAlongFlow;
    case 3: case 4: return slopeBed;
    case 5: case 6: return slopeExponential;
    case 7: case 8: return slopeCosine;
    case 9: case 10: return slopeAngle;
    default: return nullptr;
    }
}

// Slope factor of the cell (1 where the option does not act); sets slopeActs.
void slopeFactor(Cell& c, SlopeFn fn, const Options& o) {
    c.Z = 1;
    c.slopeActs = false;
    if (!fn) return;
    if ((o.slope % 2 == 0) && !c.bank) return;
    if (BSedDistrib[1][0][c.b] + BSedDistrib[0][0][c.b] <= Diameter[1]) return;
    c.slopeActs = true;
    if ((o.slope == 1 || o.slope == 2) && o.anglesFromBed) {
        // The bed angles of the cell replace the case values, also for later calls.
        Freal(109, 1) = Bangle1[c.b];
        Freal(109, 2) = Bangle2[c.b];
        Freal(109, 3) = Bangle3[c.b];
    }
    SlopeGeometry g;
    const int f = c.face;
    g.beta = clampedAcos(Fvecz[f]);
    g.o = vectorCosine(Fvecx[f], Fvecy[f], Cxvel[c.c], Cyvel[c.c]);
    const double op = (1 + g.o) / 2;
    g.kappa = (1 - op) * Freal(109, 1) + op * Freal(109, 2);
    g.zmin = Freal(109, 3);
    g.f109first = Freal(109, 1);
    c.Z = fn(c, g, o);
}

// ---------------------------------------------------------------- formulas

using FormulaFn = double (*)(const Cell&, const Size&, const Options&);

// The factor that carries a concentration from the reference level a to the
// bottom cell's centre on the Rouse profile (F 60 1; 1 otherwise).
double rouseCarry(const Cell& c, const Size& z, const Options& o) {
    if (!o.referenceFromForms) return 1.0;
    const double zeta = std::min(o.rouseMax, 2.5 * z.ws / std::sqrt(0.001 * c.tau + 1e-20));
    const double zc = c.zc, a = c.a, h = c.h;
    if (zc - a > 1e-5) return std::max(o.rouseMin, std::min(1.0, std::pow((h - zc) / zc * a / (h - a), zeta)));
    if (zc - a < -1e-5) return 1.0 / std::max(o.rouseMin, std::min(1.0, std::pow((h - a) / a * zc / (h - zc), zeta)));
    return 1.0;
}

// The water flux per unit width the bed-load rows spread their load over:
// the bottom cell's height at its speed, or with F 60 1 twice the reference
// level at the speed there, the bottom cell's carried down the log law, the
// concentration then carried to the cell's centre like van Rijn's (the same
// value where the centre lies at the reference level). Spread over the cell,
// the load's concentration grew as the cell thinned, and a bed that rose
// towards a grid level, under a thinning cell, drew more sand than the bed
// beside it and stopped there; at the cell's own speed it still grew as the
// cell's speed fell with its height (a quarter more in a 2 cm than in a 4 cm
// cell). The logarithms are held at 1 or more: a centre or a level within
// the roughness height has no log-law speed.
double bedLoadFluxOf(const Cell& c, const Options& o) {
    if (!o.referenceFromForms) return 2 * c.zc * c.speed;
    const double ks = std::max(c.ks, 1e-6);
    const double atLevel = std::log(std::max(30 * c.a / ks, std::exp(1.0)));
    const double atCentre = std::log(std::max(30 * c.zc / ks, std::exp(1.0)));
    return 2 * c.a * c.speed * atLevel / atCentre;
}

double vanRijnAtLevel(const Cell& c, const Size& z, const Options& o) {
    return o.a1 * z.D * std::pow(z.T, o.a2) / (c.a * std::pow(z.Dstar, o.a3)) * rouseCarry(c, z, o);
}
double vanRijnBedLoad(const Cell& c, const Size& z, const Options& o) {
    return std::pow(z.D, o.b4) * o.b1 * std::pow(z.T, o.b2) * o.gPrime /
           (std::pow(z.Dstar, o.b3) * c.bedLoadFlux + 1e-20) * rouseCarry(c, z, o);
}
double formulaVanRijn(const Cell& c, const Size& z, const Options& o) { return vanRijnAtLevel(c, z, o); }
double formulaBedLoad(const Cell& c, const Size& z, const Options& o) { return vanRijnBedLoad(c, z, o); }
double formulaVanRijnAndBedLoad(const Cell& c, const Size& z, const Options& o) {
    return vanRijnAtLevel(c, z, o) + vanRijnBedLoad(c, z, o);
}
double formulaWu(const Cell& c, const Size& z, const Options& o) {
    return 0.0053 * std::pow(z.T, 2.2) * std::sqrt(z.D * z.D * z.D * (o.s - 1) * Gravity) /
           c.bedLoadFlux * rouseCarry(c, z, o);
}
double formulaLinear(const Cell&, const Size& z, const Options& o) { return z.T * o.b1; }
double formulaMeyerPeterMuller(const Cell& c, const Size& z, const Options& o) {
    return std::pow(z.E, 1.5) /
           (std::pow(10 * o.f442, 1.5) * ((o.s - 1) / o.s) * Gravity * 1000 * o.s * c.bedLoadFlux) *
           rouseCarry(c, z, o);
}
double formulaEngelundHansen(const Cell&, const Size& z, const Options&) { return z.uEH; }
double formulaZero(const Cell&, const Size&, const Options&) { return 0.0; }

FormulaFn formulaFor(int f84) {
    switch (f84) {
    case 0: return formulaVanRijn;
    case 1: return formulaBedLoad;
    case 2: return formulaVanRijnAndBedLoad;
    case 3: return formulaWu;
    case 4: return formulaLinear;
    case 5: return formulaMeyerPeterMuller;
    case 6: case 8: case 9: case 11: case 12: return formulaEngelundHansen;
    case 7: return formulaZero;  // Hillebrand's value is taken in the size loop
    case 10: return formulaZero;
    default:
        if (!NotedFormula.exchange(true))
            logPrintf("Warning: F 84 %d has no transport formula, the reference concentration is 0\n", f84);
        return formulaZero;
    }
}

// ---------------------------------------------------------------- one bed cell

// Share errors of the top layer are reported; the shares are used as they are.
void checkComposition(const Cell& c, const Options& o) {
    const int it = Iter.load();
    double sum = 0;
    for (int k = 1; k <= o.nf; ++k) {
        sum += c.f[k];
        if (c.f[k] > 1.01) {
            logPrintf("Error 1 in concRijn: One size fraction is above unity\n");
            logPrintf("At iteration %d, bed cell %d, cell %d, size %d, 2d index (%d,%d), Top=%d\n", it, c.b, c.c, k,
                      c.i, c.j, c.top);
            logPrintf("BSedDistrib[%d,%d] = %lf %lf %lf %lf\n", k, c.b, c.f[k], BSedDistrib[c.top][0][c.b],
                      BSedDistrib[0][k][c.b], BSedDistrib[0][0][c.b]);
        }
    }
    if ((sum < 0.99 || sum > 1.01) && BSedDistrib[c.top][0][c.b] > 1e-15) {
        logPrintf("Error 2 in concRijn. Fractions do not sum up to unity but to %lf\n", sum);
        logPrintf("At iteration %d, bed cell %d, cell no %d, 2d cell no (%d,%d)\n", it, c.b, c.c, c.i, c.j);
        for (int k = 1; k <= o.nf; ++k)
            logPrintf("BSedDistrib[%d], size[%d] = %lf %lf %lf %lf\n", c.b, k, c.f[k], BSedDistrib[c.top][0][c.b],
                      BSedDistrib[0][k][c.b], BSedDistrib[0][0][c.b]);
    }
}

double energyShear(int n) { return ShearPerEnergy * Ckinen[n]; }

// Bed shear of the cell: base value, F 279, F 459, F 507.
double bedShearOf(const Cell& c, const Options& o) {
    double tau = o.columnShear ? bedshear[c.i][c.j] : energyShear(c.c);
    const int lateral[4] = {Ccellw[c.c], Ccelle[c.c], Ccelln[c.c], Ccells[c.c]};
    const int t = (o.f279 == 4 || o.f279 == 5) ? topOf(c.c) : 0;
    switch (o.f279) {
    case 1:
        if (isCell(Ccellt[c.c])) tau = std::max(tau, energyShear(Ccellt[c.c]));
        break;
    case 2:
        if (Faz[c.face] < 0.95 * Barea[c.b])
            for (int n : lateral)
                if (isCell(n)) tau = std::max(tau, energyShear(n));
        break;
    case 4: {
        const int g = Csurft[t];
        if (isFace(g)) {
            const double ut = Cxvel[t], vt = Cyvel[t];
            tau = std::max(tau, RhoG * Bdepth[c.b] * (Fvecx[g] * ut + Fvecy[g] * vt) / std::sqrt(ut * ut + vt * vt + 1e-10));
        }
        break;
    }
    case 5:
        if (c.bank && Bdepth[c.b] > 0) {
            const double ut = Cxvel[t], vt = Cyvel[t], d = Bdepth[c.b];
            tau = std::min(tau, RhoG * d * (ut * ut + vt * vt) / (std::pow(d, 1.33333) * o.manningM));
        }
        break;
    case 6:
        if (c.bank) {
            // A side without a neighbour facing a deeper column across the cell.
            const int pairs[4][2] = {{Ccelle[c.c], Ccellw[c.c]}, {Ccellw[c.c], Ccelle[c.c]},
                                     {Ccells[c.c], Ccelln[c.c]}, {Ccelln[c.c], Ccells[c.c]}};
            for (const auto& p : pairs) {
                const int n = p[1];
                if (p[0] != 0 || !isCell(n)) continue;
                const int nb = Cbedcell[n];
                if (nb >= 1 && nb < o.bedCells && Bdepth[nb] > Bdepth[c.b]) tau = std::min(tau, energyShear(n));
            }
        }
        break;
    default: break;
    }
    if (o.f459 >= 1 && o.f459 <= 5) {
        double sum = 0, largest = 0;
        int count = 0;
        for (int n : lateral)
            if (isCell(n)) {
                sum += Ckinen[n];
                largest = std::max(largest, Ckinen[n]);
                ++count;
            }
        const double kbar = sum / (count + 1e-20);
        switch (o.f459) {
        case 1: tau = 0.5 * tau + 0.5 * ShearPerEnergy * kbar; break;
        case 2: tau = 0.333 * tau + 0.667 * ShearPerEnergy * kbar; break;
        case 3: tau = 0.2 * tau + 0.8 * ShearPerEnergy * kbar; break;
        case 4: tau = std::max(tau, ShearPerEnergy * kbar); break;
        default: tau = std::max(tau, ShearPerEnergy * largest); break;
        }
    }
    if (o.shearMultipliers) {
        // Column codes outside 0..10 take the nearest multiplier; code 0 has none.
        const int code = activeij ? std::max(0, std::min(activeij[c.i][c.j], 10)) : 0;
        if (code > 0) tau *= F507Table[code];
    }
    return tau;
}

// Bed-form factor of the shear; p^q where the bed forms reach the depth.
double formFactor(const Cell& c, const Options& o) {
    double den;
    switch (o.formShear) {
    case 1: den = c.h - (c.d90 + c.delta) / 2; break;
    case 2: case 3: den = c.h - c.delta / 2; break;
    default: return 1.0;
    }
    if (!(den > 0)) return std::pow(o.formP, o.formQ);
    double ratio = c.h / den;
    if (o.formShear == 3) ratio = std::max(ratio - 0.25, 1.0);
    return std::pow(std::min(ratio, o.formP), o.formQ);
}

// Depth (2 x the half heights over the column) and depth-mean speed sum.
void columnWalk(Cell& c, double& speedSum) {
    double half = 0;
    speedSum = 0;
    int n = c.c;
    for (int steps = 0; isCell(n) && steps < NoCells; ++steps) {
        half += Ckdist[n];
        speedSum += std::sqrt(Cxvel[n] * Cxvel[n] + Cyvel[n] * Cyvel[n]) * Ckdist[n];
        n = Ccellt[n];
    }
    c.h = 2 * half;
}

void referenceCell(Cell& c, const Options& o, HidingFn hiding, SlopeFn slope, FormulaFn formula) {
    const int b = c.b;
    for (int k = 1; k <= o.nf; ++k) c.f[k] = BSedDistrib[c.top][k][b];
    checkComposition(c, o);

    double speedSum;
    columnWalk(c, speedSum);
    const double uc = Cxvel[c.c], vc = Cyvel[c.c];
    c.speed = std::sqrt(uc * uc + vc * vc);
    c.zc = Ckdist[c.c];
    c.ks = Croughness[c.c];

    characteristicSizes(c.f, &c.d90, &c.d50, &c.dm);
    Bd90[b] = c.d90;

    c.tau = bedShearOf(c, o);
    c.delta = Bformheight[b];
    const double phiG = (o.f90 == 4 || o.f90 == 5) ? std::pow(std::min(1.0, 3 * c.d90 / c.ks), 0.25) : 1.0;
    c.tauAdj = c.tau * formFactor(c, o) * phiG;
    c.ms = c.mc = 1;
    c.ac = 0;
    if (o.bankTerms && c.bank) bankErosionTerms(b, &c.ms, &c.mc, &c.ac);
    c.r = 0;
    if (o.needSpeedRatio) {
        const double r = speedSum / (c.h / 2) / c.speed;
        c.r = r < 20 ? std::max(r, 0.01) : 20.0;
    }
    c.phi6 = o.f90 == 6 ? std::pow(std::min(1.0, 3 * c.d90 / c.ks), 0.25) : 1.0;
    c.a = o.referenceFromForms ? std::max({3 * c.d90, c.delta / 2, 0.01 * c.h}) : c.zc;
    c.bedLoadFlux = bedLoadFluxOf(c, o);

    if (hiding == hidingDa || hiding == hidingExposureLayers) hidingWalk(c, o);
    slopeFactor(c, slope, o);

    // Cohesion and the bank's extra shear: the same for every size.
    c.criticalAddend = 0;
    if (o.cohesionInCritical && c.top < o.cohesionRows) c.criticalAddend += Bcohesion[c.top][b];
    const bool bankShear = c.bank && o.bankShear > 1e-20;
    if (bankShear) c.criticalAddend += o.bankShear;
    c.cohesionEH = 0;
    if (o.cohesionInEH) {
        double C = 0;
        if (o.cohesionF385 && Bcohesion && o.cohesionRows > 1) C += Bcohesion[1][b];
        if (bankShear) C += o.bankShear;
        c.cohesionEH = 21.3 * C;
    }

    const double relWeight = (o.s - 1) * 1000 * Gravity;
    const double shearVelocity = std::sqrt(std::max(0.0, 0.001 * c.tau));
    const bool hillebrand = o.formula == 7;
    const bool eh = engelundHansenFormula(o.formula);
    const bool keepEHBelow = o.formula == 6 || o.formula == 11 || o.formula == 12;
    double solid = Freal(26);
    if (Bsolidfraction && c.top < o.solidRows) solid = Bsolidfraction[c.top][b];
    double stage = 0;

    for (int k = 1; k <= o.nf; ++k) {
        Size z{};
        z.D = Diameter[k];
        z.ws = FallVelocity[k];
        double sigma;
        if (o.constantShields) {
            sigma = o.tauC0;
        } else {
            const double reStar = shearVelocity * z.D / WaterViscosity;
            sigma = shieldsTheta(reStar, o.shieldsCurve) * (o.s - 1) * RhoG;
        }
        z.w = sigma * z.D + 1e-20;
        if (hillebrand) {
            const double theta50 = shieldsTheta(shearVelocity * c.d50 / WaterViscosity, 0);
            z.w = theta50 * c.d50 * (o.s - 1) * RhoG + 1e-20;
        }
        c.H = hiding(c, z.D, o);
        z.w *= c.H;
        if (c.slopeActs) z.w = sigma * z.D * c.Z * c.H + 1e-20;
        const double f131 = criticalStressF131(k);
        if (f131 > 1e-10) z.w += f131;
        z.w += c.criticalAddend;

        if (eh) {
            const double den = c.H * c.Z * z.D * relWeight + c.cohesionEH;
            const double theta = c.tau / den;
            z.uEH = o.f500 * c.r * c.r * std::sqrt(z.D / ((o.s - 1) * Gravity)) * std::pow(theta, 1.5) * c.speed /
                    (2 * c.zc);
            if (o.formula == 12 && c.tau / z.w < c.Z) z.uEH = 0;
            if (o.taper && z.w > c.tau) {
                const double span = (1 - o.taperAlpha) * z.w;
                z.uEH *= span > 0 ? std::max(0.0, c.tau - o.taperAlpha * z.w) / span : 0.0;
            }
        }
        double mud = 0;
        if (hillebrand) {
            MudBedInputs in{c.tau, z.w,   z.D,     Fint(60, 1), o.a1, o.a2, o.a3, c.zc, c.h,
                            o.Dfac, c.ks, z.ws, c.d50, solid, c.f, Diameter, o.nf};
            mud = mudBedConc(in);
        }

        const double e0 = (c.tau - z.w) * c.phi6;
        if (e0 > ExcessLimit) stage += e0 / z.w;

        z.E = o.bankShearInExcess ? c.tauAdj * c.ms - z.w : (c.tauAdj - z.w) * c.phi6;
        double u;
        if (z.E > ExcessLimit) {
            z.T = z.E / z.w;
            z.Dstar = z.D * o.Dfac;
            u = hillebrand ? mud : formula(c, z, o);
            if (o.f90 == 5) u *= normalCdf(std::fabs((z.w / c.tau - 1) / 0.45));
        } else {
            u = hillebrand ? mud : keepEHBelow ? z.uEH : 0.0;
        }
        if (o.bankTerms) u = u * c.mc + c.ac;
        Bconc[k][b] = u < o.limit ? u : o.limit;
    }

    if (o.formula == 9 || o.formula == 11) {
        // Sizes scaled to the Engelund-Hansen load of d50 (H and Z of the last size).
        const double den50 = c.H * c.Z * c.d50 * relWeight + c.cohesionEH;
        const double c50 = 0.05 * c.r * c.r * std::sqrt(c.d50 / ((o.s - 1) * Gravity)) *
                           std::pow(c.tau / den50, 1.5) * c.speed / (2 * c.zc);
        double sum = 0;
        for (int k = 1; k <= o.nf; ++k) sum += Bconc[k][b] * c.f[k];
        const double factor = std::min(c50 / (sum + 1e-20), 10.0);
        for (int k = 1; k <= o.nf; ++k) Bconc[k][b] *= factor;
    }

    double weighted = 0;
    for (int k = 1; k <= o.nf; ++k) weighted += Bconc[k][b] * c.f[k];
    BedFormInputs forms{stage, o.nf, c.dm, c.h, c.d90, c.r, c.tau, c.speed, c.zc, weighted, c.top};
    bedFormsReference(b, forms);
}

// The bed cell and its column exist in the arrays; its top layer is in the stack.
bool prepareCell(Cell& c, int block, int b, const Options& o) {
    c.b = b;
    c.c = Bcellb[b];
    if (!isCell(c.c)) return false;
    c.i = Bkooi[b];
    c.j = Bkooj[b];
    c.face = Csurfb[c.c];
    if (!inPlan(c.i, c.j) || !isFace(c.face)) return false;
    c.top = (o.f134 == 2 && o.f37 != 3) ? 1 : BlayerTop[b];
    if (c.top < 0 || c.top >= o.layers) {
        if (!NotedTopLayer.exchange(true))
            logPrintf("Error in concRijn: bed cell %d has top layer %d outside 0..%d, cell skipped\n", b, c.top,
                      o.layers - 1);
        return false;
    }
    c.bank = isBankColumn(block, c.i, c.j);
    return true;
}

}  // namespace

int concRijn() {
    if (Fint(521) == 1) logPrintf("Start concRijn\n");

    if (Fint(320) > 0) inflowFaceTurbulence();
    if (Fint(499) > 0) bedShearReduction();
    if (Freal(512, 1) > 1e-20) groupColumnShear();
    if (Fint(189, 1) > 0) bedShear();

    const Options o = readOptions();
    if (BSedDistrib && Bconc && o.nf > 0 && o.layers >= 2 && Bcellb) {
        const HidingFn hiding = hidingFor(o);
        const SlopeFn slope = slopeFor(o.slope);
        const FormulaFn formula = formulaFor(o.formula);
        Cell cell;
        forEachBedBlock([&](int block) {
            const BlockRecord& r = BlockTable[block];
            const int last = static_cast<int>(std::min<long>(r.bedend, o.bedCells - 1));
            for (int b = std::max(r.bedstart, 1); b <= last; ++b)
                if (prepareCell(cell, block, b, o)) referenceCell(cell, o, hiding, slope, formula);
        });
    }

    if (Fint(90) > 1) smoothRoughness();
    if (Fint(521) == 1) logPrintf("End concRijn\n");
    return 0;
}

void resetConcRijnNotes() {
    NotedShieldsCurve = false;
    NotedFormula = false;
    NotedTopLayer = false;
}

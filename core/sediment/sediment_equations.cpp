// Coefficients of the suspended-sediment equations: settling enters as a
// downward convective flux through horizontal faces (F' = Fflux - 1000 ws Faz
// where a side code is 6), diffusion is gamma / Schmidt with power-law damping
// on horizontal faces and a floor F 72. The face options are read once per
// call and select a template instance, so the face loops test no option.
// The fraction-independent part of a face (gamma, w, D) is computed once and
// reused for every fraction.
#include "core/sediment/sediment_equations.h"

#include "core/flow/coefficient_treatments.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_sources.h"
#include "core/flow/section_discharge.h"
#include "core/flow/stratification.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/outlet_fluxes.h"
#include "core/sediment/sediment_inflow.h"
#include "core/sediment/slope_transport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double WaterDensity = 1000.0;  // kg/m3: fluxes are kg/s
constexpr double RhoG = 9810.0;

bool oneFractionCase() { return nfractions == 1 && Fint(37) <= 2; }
bool settlingVariant() {
    const int v = Fint(78, 1);
    return v >= 5 && v <= 9;
}
bool secondOrder() { return equationScheme(7) == 1; }

// Case options of the diffusion of one call.
struct DiffusionOptions {
    double lateralFactor, horizontalFactor;  // F 76
    double lateralViscosity, horizontalViscosity;  // F 77 (F 24 6)
    double minViscosity;  // F 72
    double schmidt;       // F 12
};

DiffusionOptions diffusionOptions() {
    return {Freal(76, 1), Freal(76, 2), Freal(77, 1), Freal(77, 2), Freal(72), Freal(12)};
}

// Template bits of the face kernels.
enum : int {
    ConstantViscosity = 1,  // F 24 6
    HorizontalFloor = 2,    // F 71 3: horizontal faces take F 72
    Stratified = 4,         // F 71 1
    PowerLawEverywhere = 8  // second-order scheme: every face damped
};

int diffusionMask() {
    int m = 0;
    if (Fint(24) == 6) m |= ConstantViscosity;
    if (Fint(71) == 3) m |= HorizontalFloor;
    if (Fint(71) == 1) m |= Stratified;
    if (secondOrder()) m |= PowerLawEverywhere;
    return m;
}

// The fraction-independent part of a face's diffusion: D_f = max(weight x
// A(P), floor) x d, A only where powerLaw is set. d = 0 for a face with a
// missing cell.
struct FaceDiffusion {
    double d = 0.0, weight = 0.0, floor = 0.0;
    bool powerLaw = false;
};

bool settles(int f) { return Ftype1[f] == 6 || Ftype2[f] == 6; }

template <int Mask>
inline FaceDiffusion faceDiffusion(int f, const DiffusionOptions& o) {
    FaceDiffusion r;
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    if (c1 <= 0 || c2 <= 0) return r;
    const int t1 = Ftype1[f], t2 = Ftype2[f];
    const bool horizontal = t1 >= 5 || t2 >= 5;
    const bool top = t1 == 6 || t2 == 6;
    const double w = 1.0 / (Fdist1[f] + Fdist2[f] + 1e-20);
    double gamma;
    if (Mask & ConstantViscosity) {
        gamma = horizontal ? o.horizontalViscosity : o.lateralViscosity;
    } else {
        const double* g = horizontal ? Cgammaz : Cgamma;
        gamma = (Fdist2[f] * g[c2] + Fdist1[f] * g[c1]) * w;
    }
    if ((Mask & HorizontalFloor) && top) gamma = o.minViscosity;
    r.d = Fareas[f] * gamma * w / o.schmidt;
    r.weight = top ? o.horizontalFactor : o.lateralFactor;
    r.powerLaw = (Mask & PowerLawEverywhere) || top;
    if ((Mask & Stratified) && (t1 == 5 || t2 == 5)) r.weight *= stratificationDamping(c1, c2);
    r.floor = o.minViscosity / (gamma + 1e-20);
    return r;
}

// D_f for the convective flux of one fraction.
inline double diffusion(const FaceDiffusion& fd, double flux) {
    double weight = fd.weight;
    if (fd.powerLaw) {
        const double p = std::min(std::fabs(flux) / (fd.d + 1e-20), 20.0);
        const double t = 1.0 - 0.1 * p;
        const double a = t * t * t * t * t;
        weight *= a > 0.0 ? a : 0.0;
    }
    return std::max(weight, fd.floor) * fd.d;
}

inline bool sideCode(int t) { return t >= 1 && t <= 6; }

// Neighbour-coefficient arrays of one fraction by side code (index 0 unused).
using SideTable = std::array<double*, 7>;

SideTable oneFractionSides() { return {nullptr, Cas, Cae, Can, Caw, Cab, Cat}; }
SideTable sizesSides(int k) { return {nullptr, Cas, Cae, Can, Caw, Cfrac1[k], Cfrac2[k]}; }

// Faces first..last into one fraction's side table; the convective flux less
// the settling of fall velocity ws. With PowerLawEverywhere (first pass of the
// second-order scheme) the coefficient is the diffusion alone.
template <int Mask>
void fractionFaces(int first, int last, const DiffusionOptions& o, const SideTable& side, double ws) {
    const double settling = WaterDensity * ws;
    for (int f = first; f <= last; ++f) {
        const FaceDiffusion fd = faceDiffusion<Mask>(f, o);
        const double flux = settles(f) ? Fflux[f] - settling * Faz[f] : Fflux[f];
        const double df = diffusion(fd, flux);
        const int c1 = Fcell1[f], c2 = Fcell2[f], t1 = Ftype1[f], t2 = Ftype2[f];
        if (Mask & PowerLawEverywhere) {
            if (c1 > 0 && sideCode(t1)) side[t1][c1] = df;
            if (c2 > 0 && sideCode(t2)) side[t2][c2] = df;
        } else {
            if (c1 > 0 && sideCode(t1)) side[t1][c1] = df + std::max(-flux, 0.0);
            if (c2 > 0 && sideCode(t2)) side[t2][c2] = df + std::max(flux, 0.0);
        }
    }
}

// Faces first..last for every fraction at once (first-order forms). Per side
// code either a per-fraction row table (rows[t][k]) or a shared array
// (shared[t], which keeps the last fraction's value).
struct FractionSides {
    std::array<double**, 7> rows{};
    std::array<double*, 7> shared{};
};

inline void writeSide(const FractionSides& s, int t, int c, int k, double v) {
    if (s.rows[t]) s.rows[t][k][c] = v;
    else if (s.shared[t]) s.shared[t][c] = v;
}

template <int Mask>
void allFractionFaces(int first, int last, const DiffusionOptions& o, const FractionSides& s, int nf) {
    for (int f = first; f <= last; ++f) {
        const FaceDiffusion fd = faceDiffusion<Mask>(f, o);
        const int c1 = Fcell1[f], c2 = Fcell2[f], t1 = Ftype1[f], t2 = Ftype2[f];
        const bool w1 = c1 > 0 && sideCode(t1), w2 = c2 > 0 && sideCode(t2);
        if (!settles(f)) {
            // No settling and no power law: the same for every fraction.
            const double flux = Fflux[f];
            const double df = diffusion(fd, flux);
            const double v1 = df + std::max(-flux, 0.0), v2 = df + std::max(flux, 0.0);
            for (int k = 1; k <= nf; ++k) {
                if (w1) writeSide(s, t1, c1, k, v1);
                if (w2) writeSide(s, t2, c2, k, v2);
            }
            continue;
        }
        const double az = WaterDensity * Faz[f];
        for (int k = 1; k <= nf; ++k) {
            const double flux = Fflux[f] - FallVelocity[k] * az;
            const double df = diffusion(fd, flux);
            if (w1) writeSide(s, t1, c1, k, df + std::max(-flux, 0.0));
            if (w2) writeSide(s, t2, c2, k, df + std::max(flux, 0.0));
        }
    }
}

template <int Mask>
struct FractionFacesEntry {
    static constexpr auto fn = &fractionFaces<Mask>;
};
template <int Mask>
struct AllFractionFacesEntry {
    static constexpr auto fn = &allFractionFaces<Mask>;
};

template <template <int> class Entry, int... M>
constexpr auto kernelTable(std::integer_sequence<int, M...>) {
    return std::array<decltype(Entry<0>::fn), sizeof...(M)>{Entry<M>::fn...};
}

constexpr auto FractionFacesTable = kernelTable<FractionFacesEntry>(std::make_integer_sequence<int, 16>{});
constexpr auto AllFractionFacesTable = kernelTable<AllFractionFacesEntry>(std::make_integer_sequence<int, 16>{});

// The convection of the second-order upwind scheme: for a flux from U into D
// with far-upwind cell UU, D's coefficient for U grows by |F| r, D's
// second-neighbour coefficient is (1 - r)|F| and U's coefficient towards UU
// grows by |F| (r - 1); r = (2a + b) / (a + b) from the half extents of U and
// UU, 1 without UU.
inline void upwindTerms(double* dCoef, double* dSecond, double* uCoef, int d, int u, int uu, const double* extent,
                        double m) {
    double r = 1.0;
    if (uu > 0) r = (2.0 * extent[u] + extent[uu]) / (extent[u] + extent[uu]);
    dCoef[d] += m * r;
    dSecond[d] = (1.0 - r) * m;
    uCoef[u] += m * (r - 1.0);
}

template <bool LateralOnly>
void secondOrderConvection(int first, int last, const SideTable& side, double ws) {
    double* const as = side[1];
    double* const ae = side[2];
    double* const an = side[3];
    double* const aw = side[4];
    double* const ab = side[5];
    double* const at = side[6];
    const double settling = WaterDensity * ws;
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f], t1 = Ftype1[f], t2 = Ftype2[f];
        if (c1 <= 0 && c2 <= 0) continue;
        const double flux = settles(f) ? Fflux[f] - settling * Faz[f] : Fflux[f];
        const double m = std::fabs(flux);
        if (flux < 0.0) {
            // From the second cell (U) into the first (D). Above a surface
            // cell there is no cell: the clear water settling into it stands
            // for the sand it gives to the cell below, as in the first-order
            // scheme, or that sand would come from nowhere.
            if (c2 <= 0) {
                if (!LateralOnly && t1 == 6 && c1 > 0) at[c1] += m;
                continue;
            }
            if (t1 == 2 && Ccelle[c1]) {
                upwindTerms(ae, Caee, ae, c1, c2, Ccelle[c2], t2 == 4 ? Cidist : Cjdist, m);
            } else if (t1 == 3 && Ccelln[c1]) {
                upwindTerms(an, Cann, an, c1, c2, Ccelln[c2], t2 == 1 ? Cjdist : Cidist, m);
            } else if (!LateralOnly && t1 == 6 && Ccellt[c1]) {
                upwindTerms(at, Catt, at, c1, c2, Ccellt[c2], Ckdist, m);
            }
        } else {
            // From the first cell (U) into the second (D).
            if (c1 <= 0) continue;
            if (t2 == 4 && Ccellw[c2]) {
                upwindTerms(aw, Caww, t1 == 2 ? aw : as, c2, c1, Ccellw[c1], t1 == 2 ? Cidist : Cjdist, m);
            } else if (t2 == 1 && Ccells[c2]) {
                upwindTerms(as, Cass, t1 == 3 ? as : aw, c2, c1, Ccells[c1], t1 == 3 ? Cjdist : Cidist, m);
            } else if (!LateralOnly && t2 == 5 && Ccellb[c2]) {
                upwindTerms(ab, Cabb, ab, c2, c1, Ccellb[c1], Ckdist, m);
            }
        }
    }
}

// F 61 relaxation of the neighbour coefficients of a transient run.
double relaxationFactor() {
    if (Freal(17) > 1e-8 && Freal(61) > 1e-8) return 1.0 - Freal(61);
    return 1.0;
}

void scaleCells(double* a, double factor) {
    for (int c = 1; c <= NoCells; ++c) a[c] *= factor;
}

// Lateral and horizontal diffusion of the upwind routine: no Schmidt number,
// no power law.
template <bool ConstVisc>
void upwindLateralFaces(int first, int last, double lateralFactor, double lateralViscosity, double minViscosity,
                        bool diffusionOnly) {
    const SideTable side = oneFractionSides();
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f], t1 = Ftype1[f], t2 = Ftype2[f];
        if (t1 == 6 || t2 == 6) continue;
        double du = 0.0;
        if (c1 > 0 && c2 > 0) {
            const double w = 1.0 / (Fdist1[f] + Fdist2[f] + 1e-20);
            const double gamma = ConstVisc ? lateralViscosity : (Fdist2[f] * Cgamma[c2] + Fdist1[f] * Cgamma[c1]) * w;
            du = Fareas[f] * gamma * w * std::max(lateralFactor, minViscosity / (gamma + 1e-20));
        }
        const double flux = diffusionOnly ? 0.0 : Fflux[f];
        if (c1 > 0 && t1 >= 1 && t1 <= 4) side[t1][c1] = du + std::max(-flux, 0.0);
        if (c2 > 0 && t2 >= 1 && t2 <= 4) side[t2][c2] = du + std::max(flux, 0.0);
    }
}

}  // namespace

void sedimentCoefficients(int first, int last) {
    const DiffusionOptions o = diffusionOptions();
    const int mask = diffusionMask();
    const SideTable side = oneFractionSides();
    if (mask & PowerLawEverywhere) {
        // The sand settles in this scheme as in the first-order one: without
        // the fall velocity in the horizontal faces it would rise through the
        // whole depth from the bed.
        FractionFacesTable[mask](first, last, o, side, FallVelocity[1]);
        secondOrderConvection<false>(first, last, side, FallVelocity[1]);
    } else {
        FractionFacesTable[mask](first, last, o, side, FallVelocity[1]);
        const double factor = relaxationFactor();
        if (factor != 1.0)
            for (int t = 1; t <= 6; ++t) scaleCells(side[t], factor);
    }
    if (Fint(137) > 0) multiFaceCoefficients();
}

void sedimentCoefficientsSizes(int first, int last) {
    const DiffusionOptions o = diffusionOptions();
    const int mask = diffusionMask();
    const int nf = nfractions;
    if (mask & PowerLawEverywhere) {
        for (int k = 1; k <= nf; ++k) {
            const SideTable side = sizesSides(k);
            FractionFacesTable[mask](first, last, o, side, FallVelocity[k]);
            secondOrderConvection<false>(first, last, side, FallVelocity[k]);
        }
    } else {
        double* const lateral[4] = {Cas, Cae, Can, Caw};
        const double factor = relaxationFactor();
        // The shared lateral arrays are relaxed after every fraction's pass:
        // what the faces of the range do not rewrite is relaxed nf times.
        if (factor != 1.0)
            for (int k = 1; k < nf; ++k)
                for (double* a : lateral) scaleCells(a, factor);
        FractionSides s;
        s.shared = {nullptr, Cas, Cae, Can, Caw, nullptr, nullptr};
        s.rows[5] = Cfrac1;
        s.rows[6] = Cfrac2;
        AllFractionFacesTable[mask](first, last, o, s, nf);
        if (factor != 1.0) {
            for (double* a : lateral) scaleCells(a, factor);
            for (int k = 1; k <= nf; ++k) {
                scaleCells(Cfrac1[k], factor);
                scaleCells(Cfrac2[k], factor);
            }
        }
    }
    if (Fint(137) > 0) multiFaceCoefficients();
}

void sedimentCoefficientsSettling(int first, int last) {
    const int mask = diffusionMask();
    if (mask & PowerLawEverywhere) return;
    FractionSides s;
    s.rows = {nullptr, Cfrac6, Cfrac3, Cfrac5, Cfrac4, Cfrac1, Cfrac2};
    AllFractionFacesTable[mask](first, last, diffusionOptions(), s, nfractions);
}

void sedimentCoefficientsUpwind(int first, int last) {
    const bool constVisc = Fint(24) == 6;
    const double lateralFactor = Freal(76, 1), viscosity = Freal(77, 1), minViscosity = Freal(72);
    auto faces = constVisc ? &upwindLateralFaces<true> : &upwindLateralFaces<false>;
    if (!secondOrder()) {
        faces(first, last, lateralFactor, viscosity, minViscosity, false);
        return;
    }
    for (int f = first; f <= last; ++f) {
        if (Ftype1[f] == 6 || Ftype2[f] == 6) continue;
        for (int c : {Fcell1[f], Fcell2[f]}) {
            if (c <= 0) continue;
            Caee[c] = Caww[c] = Cann[c] = Cass[c] = 0.0;
        }
    }
    faces(first, last, lateralFactor, viscosity, minViscosity, true);
    secondOrderConvection<true>(first, last, oneFractionSides(), 0.0);
}

SedimentCoefficientRoutine sedimentCoefficientRoutine() {
    // Index: 2 per-fraction settling, 1 one fraction, 0 several fractions.
    static constexpr SedimentCoefficientRoutine routines[3] = {&sedimentCoefficientsSizes, &sedimentCoefficients,
                                                               &sedimentCoefficientsSettling};
    const int which = settlingVariant() ? 2 : oneFractionCase() ? 1 : 0;
    return routines[which];
}

double deflectionFactor(int bedCell) {
    const int c = Bcellb[bedCell];
    const int bedFace = Csurfb[c];
    const double u = Cxvel[c], v = Cyvel[c];
    const int nf = nfractions;
    double theta = std::max(0.0, 300.0 * Ckinen[c]);
    if (theta > 0.0) theta /= std::fabs(Freal(11, 2)) * Diameter[1] * (Freal(11, 1) - 1.0) * RhoG;
    if (Fint(78, 1) == 10 && BSedDistrib && BSedDistrib[1]) {
        double dm = 0.0;
        for (int k = 1; k <= nf; ++k) dm += Diameter[k] * BSedDistrib[1][k][bedCell];
        theta *= Diameter[1] / std::max(dm, Diameter[nf]);
    }
    // Without shear the turning is undefined; without velocity or a slope
    // coefficient there is nothing to turn.
    const double coefficient = Freal(78, 2);
    if (!(theta > 1e-20) || coefficient == 0.0 || bedFace <= 0) return 0.0;
    const double ex = Fvecx[bedFace], ey = Fvecy[bedFace], ez = Fvecz[bedFace];
    const double cross = ex * v - ey * u;
    if (cross == 0.0) return 0.0;
    const double a = coefficient / std::sqrt(theta) * std::sqrt(std::max(0.0, 1.0 - ez * ez)) * cross /
                     (std::sqrt((ex * ex + ey * ey) * (u * u + v * v)) + 1e-30);
    return std::isfinite(a) ? a : 0.0;
}

void deflectNearBedVelocities() {
    for (int b = BedCellFirst; b <= BedCellLast; ++b) {
        const int c = Bcellb[b];
        if (c <= 0) continue;
        const double u = Cxvel[c], v = Cyvel[c];
        Cxvel_old[c] = u;
        Cyvel_old[c] = v;
        const double a = deflectionFactor(b);
        Cxvel[c] = u + a * v;
        Cyvel[c] = v - a * u;
    }
    faceFluxes(FaceFirst, FaceLast);
    sedimentCoefficientsUpwind(FaceFirst, FaceLast);
    for (int b = BedCellFirst; b <= BedCellLast; ++b) {
        const int c = Bcellb[b];
        if (c <= 0) continue;
        Cxvel[c] = Cxvel_old[c];
        Cyvel[c] = Cyvel_old[c];
    }
}

bool sedimentSecondOrder() {
    return oneFractionCase() && secondOrder() && Caee && Caww && Cann && Cass && Catt && Cabb;
}

namespace {

// The neighbour of c two cells away through next, 0 where there is none.
inline int twoAway(const int* next, int c) {
    const int n = next[c];
    return n >= 1 && n <= NoCells ? next[n] : 0;
}

inline bool cellIndex(int c) { return c >= 1 && c <= NoCells; }

}  // namespace

double secondNeighbourInflow(int c, const double* conc) {
    const double* const coef[5] = {Caee, Caww, Cann, Cass, Catt};
    const int* const next[5] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt};
    double q = 0.0;
    for (int s = 0; s < 5; ++s) {
        const int far = twoAway(next[s], c);
        if (cellIndex(far)) q += coef[s][c] * conc[far];
    }
    return q;
}

double secondNeighbourOutflow(int c) {
    // The cell two away on each side holds c as its second neighbour on the
    // opposite side.
    const double* const coef[5] = {Caww, Caee, Cass, Cann, Cabb};
    const int* const next[5] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt};
    double w = 0.0;
    for (int s = 0; s < 5; ++s) {
        const int far = twoAway(next[s], c);
        if (cellIndex(far)) w += coef[s][far];
    }
    return w;
}

namespace {

// One fraction. In the second-order scheme the central coefficient takes the
// second-neighbour coefficients too (negative, (1 - r)|F|), as the flow
// equations do: the water leaving a cell carries its face value, not the
// cell's, and without them a uniform concentration in a uniform flow would
// lose (r - 1)|F| of itself at every face.
template <bool SecondNeighbours>
void assembleOneFraction(double timeFactor) {
    const double* old = Cconc_old[1];
    for (int c = CellFirst; c <= CellLast; ++c) {
        const double t = timeFactor * Cvol[c];
        double ap = t + Cae[c] + Caw[c] + Cab[c] + Cat[c] + Can[c] + Cas[c];
        if (SecondNeighbours) ap += Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c];
        Cap[c] = ap;
        Csource[c] = t * old[c];
    }
}

}  // namespace

void assembleSedimentCentral() {
    const double timeFactor = WaterDensity / Freal(17);
    if (oneFractionCase()) {
        if (sedimentSecondOrder()) assembleOneFraction<true>(timeFactor);
        else assembleOneFraction<false>(timeFactor);
        return;
    }
    const bool perFraction = settlingVariant();
    for (int k = 1; k <= nfractions; ++k) {
        const double* e = perFraction ? Cfrac3[k] : Cae;
        const double* w = perFraction ? Cfrac4[k] : Caw;
        const double* n = perFraction ? Cfrac5[k] : Can;
        const double* s = perFraction ? Cfrac6[k] : Cas;
        const double* b = Cfrac1[k];
        const double* t = Cfrac2[k];
        const double* old = Cconc_old[k];
        double* ap = Capm[k];
        double* src = Csourcem[k];
        for (int c = CellFirst; c <= CellLast; ++c) {
            const double time = timeFactor * Cvol[c];
            ap[c] = time + e[c] + w[c] + b[c] + t[c] + n[c] + s[c];
            src[c] = time * old[c];
        }
    }
}

void risingFractionCorrection() {
    auto correct = [](double* ap, double ws) {
        const double settling = WaterDensity * ws;
        for (int c = CellFirst; c <= CellLast; ++c) {
            if (Ccellt[c] == 0 && Ccellb[c] != 0) ap[c] += settling * Faz[Csurft[c]];
            else if (Ccellb[c] == 0 && Ccellt[c] != 0) ap[c] -= settling * Faz[Csurfb[c]];
        }
    };
    if (oneFractionCase()) {
        if (FallVelocity[1] < 0.0) correct(Cap, FallVelocity[1]);
        return;
    }
    for (int k = 1; k <= nfractions; ++k)
        if (FallVelocity[k] < 0.0) correct(Capm[k], FallVelocity[k]);
}

namespace {

// Per cell: 1 where the net outflow is left to the plain form (outlet cells,
// whose water leaves through the group and is booked as outflow; nested
// interface cells; cells with non-conformal sides). Grown once per grid size.
std::vector<char> PlainCell;

void markPlainCells() {
    PlainCell.assign(static_cast<std::size_t>(std::max(NoCells, 0)) + 1, 0);
    for (const OutletCell& o : allOutletCells()) PlainCell[o.cell] = 1;
    if (InterfaceCell)
        for (int i = 1, n = interfaceEntryCount(); i <= n; ++i)
            if (InterfaceCell[i] >= 1 && InterfaceCell[i] <= NoCells) PlainCell[InterfaceCell[i]] = 1;
    if (Fint(137) > 0 && CnoEast && CnoWest && CnoSouth && CnoNorth)
        for (int c = 1; c <= NoCells; ++c)
            if (CnoEast[c] > 0 || CnoWest[c] > 0 || CnoSouth[c] > 0 || CnoNorth[c] > 0) PlainCell[c] = 1;
}

// Water (kg/s) that leaves cell c through the faces it shares with other
// cells, less what enters it through its own faces.
double netFaceOutflow(int c) {
    const int faces[6] = {Csurfw[c], Csurfs[c], Csurfe[c], Csurfn[c], Csurft[c], Csurfb[c]};
    double out = 0.0;
    for (int f : faces) {
        if (f < 1 || f > NoSurfaces) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0) continue;
        out += c1 == c ? Fflux[f] : -Fflux[f];
    }
    return out;
}

}  // namespace

void addNetWaterOutflow() {
    if (!Fflux || !Csurfw) return;
    const bool one = oneFractionCase();
    if (one ? !Cap : !Capm) return;
    markPlainCells();
    const double timeFactor = WaterDensity / Freal(17);
    for (int c = std::max(CellFirst, 1); c <= std::min(CellLast, NoCells); ++c) {
        if (PlainCell[c]) continue;
        const double net = netFaceOutflow(c) - cellInflowWater(c);
        if (net == 0.0) continue;
        // Upwind, the sum is the time term, the diffusion and the water
        // leaving: never below the time term.
        const double floor = timeFactor * Cvol[c];
        if (one) {
            Cap[c] = std::max(Cap[c] + net, floor);
            continue;
        }
        for (int k = 1; k <= nfractions; ++k) Capm[k][c] = std::max(Capm[k][c] + net, floor);
    }
}

int assembleSedimentEquations() {
    Equation = 7;
    eddyViscosity(CellFirst, CellLast);
    if (Fint(413) == 1) scaleSectionFluxes();
    if (Fint(68) == 2 && Iter.load() == 1) faceFluxes(FaceFirst, FaceLast);
    const int scheme = equationScheme(7);
    if (scheme == 1) {
        for (double* a : {Caee, Caww, Cass, Cann, Cabb, Catt})
            for (int c = CellFirst; c <= CellLast; ++c) a[c] = 0.0;
    }
    sedimentCoefficientRoutine()(FaceFirst, FaceLast);
    if (ErrorBreak == 1) return 1;
    if ((Fint(78, 1) == 1 && nfractions == 1) || Fint(84) == 10) deflectNearBedVelocities();
    assembleSedimentCentral();
    slopeTransport();
    if (scheme > 1) {
        for (int k = 1; k <= nfractions; ++k) {
            CurrentFraction = k;
            deferredCorrection(FaceFirst, FaceLast);
        }
    }
    if (Fint(417) == 1) risingFractionCorrection();
    return 0;
}

int checkSedimentSchemes() {
    const bool severalOrThree = nfractions > 1 || Fint(37) == 3;
    const int v = Fint(78, 1);
    if (equationScheme(7) == 1) {
        // The second-neighbour arrays exist only with F 63 1, and they are
        // shared by all fractions.
        if (!Caee || !Caww || !Cass || !Cann || !Catt || !Cabb)
            fatalLog(-1, "Error: the second-order scheme for the sediment equation needs F 63 1 in the control file\n\n");
        if (severalOrThree)
            fatalLog(-1, "Error: the second-order scheme for the sediment equation (F 63 1) works only with one size "
                         "fraction and F 37 1 or 2\n\n");
    }
    if (v >= 5 && v <= 9 && !severalOrThree) fatalLog(-1, "Error: F 78 5 to 9 needs several size fractions or F 37 3\n\n");
    if (v >= 21 && v <= 29 && !severalOrThree)
        logPrintf("Warning: F 78 21 to 29 has no effect with one size fraction and F 37 1 or 2\n");
    return 0;
}

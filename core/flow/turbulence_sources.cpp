#include "core/flow/turbulence_sources.h"

#include "core/flow/eddy_viscosity.h"
#include "core/flow/stratification.h"
#include "core/flow/velocity_gradients.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool withoutTransportedTurbulence(int model) { return model >= 2 && model <= 7; }

// Production of cell c with the buoyancy options of F 71 (> 0). Writes
// Cstratfactor for F 71 5 in the k equation.
double buoyantProduction(int c, double sq, int f71, int equation, double f525, double f534) {
    double p0 = sq / Cvol[c];
    const int b = Ccellb[c] ? Ccellb[c] : c;
    const int t = Ccellt[c] ? Ccellt[c] : c;
    const double bv = buoyancyProduction(b, t) * Cvol[c];
    if (equation == 5 && (f71 == 4 || f71 == 6)) {
        // A stable profile removes at most min(F 525, 0.001) of the production.
        p0 += std::max({std::min(bv, 0.0), -f525 * p0, -0.001 * p0});
    } else if (f71 == 6 && equation == 6) {
        p0 += std::min(bv, 0.0) * f534;
    } else if (f71 == 5 && equation == 5) {
        const double e = bv <= 0.0 ? bv : 0.0;
        const double num = std::max(p0 + e, 1e-20);
        const double den = std::max(std::max(p0 + f534 * e, 1e-20) * std::max(p0, 1e-20), 1e-40);
        if (Cstratfactor) Cstratfactor[c] = std::max(0.001, std::pow(num * num / den, f525));
    }
    return p0 * Cgamma[c];
}

// Per cell: the strain term of the production before the viscosity and the
// volume are applied, as the k pass of the current turbulence step left it.
std::vector<double> ProductionCache;
ProductionReuse ReuseMode = ProductionReuse::None;

// The velocity part of the shear production of cell c (F 272 0 or 1).
template <ProductionReuse Mode>
inline double strainTerm(int c, int f272) {
    if (Mode == ProductionReuse::Reuse) return ProductionCache[c];
    const VelocityGradient g = velocityGradient(c);
    const double sq = strainSquared(g);
    const double term = f272 == 0 ? sq : std::sqrt(std::fabs(sq * rotationSquared(g)));
    if (Mode == ProductionReuse::Keep) ProductionCache[c] = term;
    return term;
}

// Production of cells first..last into Csource. The buoyancy options take
// the squared strain itself, which is the term of F 272 0.
template <ProductionReuse Mode>
void shearProduction(int first, int last, int f71, int f272, int equation, double f525, double f534) {
    for (int c = first; c <= last; ++c) {
        if (cellHasWallFace(c)) {
            Csource[c] = 0.0;
            continue;
        }
        if (f71 <= 0) {
            if (f272 != 0 && f272 != 1) continue;  // the caller's production stays
            Csource[c] = Cgamma[c] * strainTerm<Mode>(c, f272) / Cvol[c];
        } else {
            Csource[c] = buoyantProduction(c, strainTerm<Mode>(c, 0), f71, equation, f525, f534);
        }
    }
}

}  // namespace

void turbulenceSources(int first, int last) {
    const int model = TurbulenceModel;
    if (withoutTransportedTurbulence(model)) return;
    const int equation = Equation;
    const int f71 = Fint(71), f272 = Fint(272);
    const double f525 = Freal(525), f534 = Freal(534);

    switch (ReuseMode) {
    case ProductionReuse::Keep: shearProduction<ProductionReuse::Keep>(first, last, f71, f272, equation, f525, f534); break;
    case ProductionReuse::Reuse: shearProduction<ProductionReuse::Reuse>(first, last, f71, f272, equation, f525, f534); break;
    default: shearProduction<ProductionReuse::None>(first, last, f71, f272, equation, f525, f534); break;
    }

    if (Fint(121) > 0 && (equation == 5 || equation == 6)) return;

    if (equation == 5) {
        if (model == 16) {
            for (int c = first; c <= last; ++c) Cap[c] = Cvol[c] * 1000.0 * 0.09 * Cepsilon[c];
        } else {
            for (int c = first; c <= last; ++c) Cap[c] = Cvol[c] * 1000.0 * Cepsilon[c] / (Ckinen[c] + 1e-20);
        }
    } else if (equation == 6) {
        if (model == 15 || model == 16) {
            for (int c = first; c <= last; ++c) {
                const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
                Cap[c] = Cvol[c] * 1000.0 * 0.072 * Cepsilon[c];
                Csource[c] = 0.52 * r * Csource[c];
            }
        } else if (model == 1) {
            for (int c = first; c <= last; ++c) {
                const double k = Ckinen[c], eps = Cepsilon[c];
                const double r = eps / (k + 1e-20);
                // Strain rate back from the production; a cell without
                // production or viscosity has none (no 0/0).
                const double den = Cvol[c] * Cgamma[c];
                const double s = den > 0.0 && Csource[c] > 0.0 ? std::sqrt(Csource[c] / den) : 0.0;
                const double eta = s * k / (eps + 1e-20);
                const double eta3 = eta * eta * eta;
                const double c2s = 0.0845 * eta3 * (1.0 - eta / 4.38) / (1.0 + 0.012 * eta3) + 1.68;
                Cap[c] = c2s * 1000.0 * eps * Cvol[c] / (k + 1e-20);
                Csource[c] = 1.42 * r * Csource[c];
            }
        } else {
            // The production came with the viscosity of this equation: where
            // that was divided by sigma_epsilon, 1.3 gives back C1 (eps/k)
            // nu_t S^2; elsewhere it would count the 1.3 without a division.
            const double c1 = Freal(275, 1), c2 = Freal(275, 2);
            const double sigma = epsilonViscosityDivided(model) ? EpsilonSigma : 1.0;
            for (int c = first; c <= last; ++c) {
                const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
                Csource[c] = c1 * r * sigma * Csource[c];
                Cap[c] = r * Cvol[c] * c2 * 1000.0;
            }
        }
    }
}

void turbulenceSourcesFast() {
    if (withoutTransportedTurbulence(TurbulenceModel)) return;
    if (!FastCoeff || !Csourcem) return;
    double* const kSource = Csourcem[3];
    double* const epsSource = Csourcem[4];
    double* const kCap = FastCoeff[3];
    double* const epsCap = FastCoeff[4];
    const int first = CellFirst, last = CellLast;
    for (int c = first; c <= last; ++c) {
        if (cellHasWallFace(c)) continue;
        kSource[c] = Cgamma[c] * strainSquared(velocityGradient(c)) / Cvol[c];
    }
    // The five coupled rows share U's coefficients, so epsilon diffuses with
    // the undivided viscosity: its production is C1 (eps/k) nu_t S^2 without
    // the 1.3 that undoes a division elsewhere.
    for (int c = first; c <= last; ++c) {
        const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
        kCap[c] = Cvol[c] * 1000.0 * r;
        epsSource[c] = kSource[c] * r * 1.44;
        epsCap[c] = r * Cvol[c] * 1920.0;
    }
    if (TurbulenceModel == 1)
        for (int c = first; c <= last; ++c) kSource[c] *= 0.719;
}

void setProductionReuse(ProductionReuse mode, int last) {
    const bool fits = last >= 0 && static_cast<std::size_t>(last) < ProductionCache.size();
    ReuseMode = fits ? mode : ProductionReuse::None;
}

void reserveProductionCache(int cells) {
    if (cells >= 0 && static_cast<std::size_t>(cells) + 1 > ProductionCache.size())
        ProductionCache.assign(static_cast<std::size_t>(cells) + 1, 0.0);
}

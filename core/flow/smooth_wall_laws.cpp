// Smooth and transitional wall laws, the F 15 5, 8, 9 and 19 branches of
// wallLaws.
//
// Smooth walls: u / u* = ln(9 y+) / kappa in the log layer, u / u* = y+ in
// the viscous sublayer. The transitional law goes from the smooth law (ks+
// below 2.25) to the rough law ln(30 y / ks) / kappa (ks+ above 90) with the
// roughness Reynolds number ks+ = ks u* / nu; F 15 9 corrects the bed factor
// for flow towards or away from the bed. F 15 19 has smooth side walls and a
// rough bed. The viscous forms take the laminar limits of wallLaws where k is
// 0, and the epsilon of a side-wall cell is pinned at the distance of its
// centre to the nearest wall, as in the rough law.
#include "core/flow/smooth_wall_laws.h"

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmoothShearEdge = 11.626;  // y+ of the log form in the smooth velocity law
constexpr double TransitionEdge = 11.7;     // y+ below which the transitional factor shrinks
constexpr double FactorFloor = 0.025;       // least transitional factor
constexpr double SmoothKsPlus = 2.25;       // ks+ below which a wall is smooth
constexpr double RoughKsPlus = 90.0;        // ks+ above which it is fully rough

// The case options of one call, read once.
struct LawOptions {
    int equation;
    int model;              // F 24
    double kFloor;          // F 138
    double minFactorU;      // F 139, velocities
    double minFactorK;      // F 139, k
    int nearWallU;          // first F 397 value
    int pressureOption;     // first F 273 value
    bool concentrationLaw;  // F 494 1
    bool surfaceValue;      // first F 185 value 1
    double surfaceFactor;
    bool reversal;          // F 312 > 0
};

LawOptions readLawOptions() {
    LawOptions o;
    o.equation = Equation;
    o.model = TurbulenceModel;
    o.kFloor = Freal(138);
    o.minFactorU = Freal(139, 1);
    o.minFactorK = Freal(139, 2);
    o.nearWallU = Fint(397, 1);
    o.pressureOption = Fint(273, 1);
    o.concentrationLaw = Fint(494) == 1;
    o.surfaceValue = Fint(185, 1) == 1;
    o.surfaceFactor = Freal(185, 2);
    o.reversal = Fint(312) > 0;
    return o;
}

// The friction velocity from the bounded k' (u*f); with k' 0 it is 0.
double boundedUstar(const WallLawConstants& k, const WallCell& w) { return std::sqrt(0.001 * k.q * w.kp); }

// The von Karman value of a bed whose law depends on the sediment
// concentration.
double bedKappa(const LawOptions& o, const WallLawConstants& k, int c) {
    return o.concentrationLaw ? k.kappa / (2.5 * wallConcentration(c) + 1.0) : k.kappa;
}

// ---------------------------------------------------------------- epsilon

// What the laws do differently with epsilon.
struct EpsilonForm {
    bool kOmegaSurface;    // F 24 16 adds the F 185 1 surface value (5, 19)
    bool bedConcentration; // the bed pair times 2.5 c_s + 1 whatever F 494 (5, 8, 9)
    bool sideOptions;      // F 273 4 and 5 and the F 312 reversal beside side walls (19)
};

// Epsilon beside a side wall grows where the flow beyond the cell runs
// against it: the distance is stretched by 1.1 - cos of the angle between
// the two horizontal velocities when that is below -0.7.
double reversalStretch(int c, int nb) {
    if (nb <= 0) return 1.0;
    const double u = Cxvel[c], v = Cyvel[c], un = Cxvel[nb], vn = Cyvel[nb];
    const double dot = u * un + v * vn;
    if (!(dot < 0.0)) return 1.0;
    const double cosine = dot / std::sqrt((u * u + v * v) * (un * un + vn * vn));
    return cosine < -0.7 ? 1.1 - cosine : 1.0;
}

// Kappa beside a side wall with the adverse-pressure options 4 and 5 of F 273.
double sideKappa(const LawOptions& o, const WallLawConstants& k, double kp, const AlongWall& a) {
    if ((o.pressureOption == 4 || o.pressureOption == 5) && a.present)
        return pressureKappa(a.dp / (4.0 * a.s) * 3.16228e-5 / (5196.1 * kp * std::sqrt(kp)));
    return k.kappa;
}

void epsilonWallCells(int first, int last, const LawOptions& o, const WallLawConstants& k, const EpsilonForm& form) {
    if (o.model == 14 || o.model == 15) return;  // k-omega forms without a wall value
    if (o.model == 16) {
        const bool surface = form.kOmegaSurface && o.surfaceValue;
        for (int c = first; c <= last; ++c) {
            const double kin = Ckinen[c];
            kOmegaWallEpsilon(c, kin > o.kFloor ? kin : o.kFloor, surface, o.surfaceFactor);
        }
        return;
    }
    for (int c = first; c <= last; ++c) {
        const bool ew = isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]);
        const bool sn = isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]);
        const bool tb = isWallFace(Csurft[c]) || isWallFace(Csurfb[c]);
        if (!ew && !sn && !tb) continue;
        const double kin = Ckinen[c];
        const double kp = kin > o.kFloor ? kin : o.kFloor;
        const double k15 = kp * std::sqrt(kp);
        const double nearest = ew || sn ? bedOrLidDistance(c) : 0.0;
        if (ew) {
            double y = std::min(wallDistance(Cidist[c]), nearest);
            double kappa = k.kappa;
            if (form.sideOptions) {
                kappa = sideKappa(o, k, kp, alongEastWest(c));
                if (o.reversal) y *= reversalStretch(c, Ccelle[c] > 0 ? Ccelle[c] : Ccellw[c]);
            }
            if (y > 0.0) pinWallEpsilon(c, k.e30 * k15 / (kappa * y));
        }
        if (sn) {
            double y = std::min(wallDistance(Cjdist[c]), nearest);
            double kappa = k.kappa;
            if (form.sideOptions) {
                kappa = sideKappa(o, k, kp, alongSouthNorth(c));
                if (o.reversal) y *= reversalStretch(c, Ccells[c] > 0 ? Ccells[c] : Ccelln[c]);
            }
            if (y > 0.0) pinWallEpsilon(c, k.e30 * k15 / (kappa * y));
        }
        if (tb && Ckdist[c] > 0.0) {
            const double m = form.bedConcentration || o.concentrationLaw ? 2.5 * wallConcentration(c) + 1.0 : 1.0;
            pinWallEpsilon(c, k.e30 * k15 * m / (k.kappa * wallDistance(verticalEpsilonDistance(c))));
        }
    }
}

// ---------------------------------------------------------------- F 15 5

double smoothShear(const WallLawConstants& k, const WallCell& w, double y, double area) {
    const double st = std::sqrt(k.q * w.kp);
    const double yplus = w.ustar * y * 1e6;
    if (yplus >= SmoothShearEdge) return 31.62 * st * k.kappa * area / std::log(9.0 * yplus);
    return shearFromFactor(31.62 * st, area, yplus, y);
}

// The smooth-law factor of the k equation.
double smoothFactor(double yplus) { return yplus < SublayerEdge ? yplus : 2.5 * std::log(9.0 * yplus); }

void smoothKPair(int c, const WallLawConstants& k, const WallCell& w, double y, double pressureTerm) {
    const double f = smoothFactor(w.ustar * y * 1e6);
    addWallKTerms(c, k, w, y, f, productionFactor(w.r, f, y) + pressureTerm);
}

// The six faces of a cell in the order of the velocity wall loop, with the
// wall distance of each.
struct CellFace {
    int face;
    double distance;
    bool side;
};

void cellFaces(int c, CellFace (&faces)[6]) {
    faces[0] = {Csurfe[c], Cidist[c], true};
    faces[1] = {Csurfw[c], Cidist[c], true};
    faces[2] = {Csurfs[c], Cjdist[c], true};
    faces[3] = {Csurfn[c], Cjdist[c], true};
    faces[4] = {Csurft[c], verticalWallDistance(c), false};
    faces[5] = {Csurfb[c], verticalWallDistance(c), false};
}

}  // namespace

void smoothWallLaw(int first, int last, const WallLawConstants& k) {
    const LawOptions o = readLawOptions();
    if (o.equation >= 1 && o.equation <= 3) {
        for (int c = first; c <= last; ++c) {
            if (!cellHasWallFace(c)) continue;
            const WallCell w = wallCell(k, o.kFloor, c);
            CellFace faces[6];
            cellFaces(c, faces);
            for (const CellFace& f : faces) {
                if (!isWallFace(f.face)) continue;
                const double y = wallDistance(f.distance);
                if (!(y > 0.0)) continue;
                addWallShear(c, f.face, smoothShear(k, w, y, Fareas[f.face]), f.side, o.equation);
            }
        }
    } else if (o.equation == 5) {
        for (int c = first; c <= last; ++c) {
            if (!cellHasWallFace(c)) continue;
            const WallCell w = wallCell(k, o.kFloor, c);
            if (isWallFace(Csurfe[c]) || isWallFace(Csurfw[c])) smoothKPair(c, k, w, wallDistance(Cidist[c]), 0.0);
            if (isWallFace(Csurfs[c]) || isWallFace(Csurfn[c])) {
                // Only the south/north pair carries the pressure term of F 273 1.
                const double y = wallDistance(Cjdist[c]);
                const AlongWall a = alongSouthNorth(c);
                smoothKPair(c, k, w, y, o.pressureOption == 1 && a.present ? a.dp / (4.0 * a.s) * y : 0.0);
            }
            if (isWallFace(Csurft[c]) || isWallFace(Csurfb[c]))
                smoothKPair(c, k, w, wallDistance(verticalWallDistance(c)), 0.0);
        }
    } else if (o.equation == 6) {
        epsilonWallCells(first, last, o, k, {true, true, false});
    }
}

// ---------------------------------------------------------------- F 15 8, 9

namespace {

// Steps 1 to 5 of the transitional factor, without the floor.
double transitionalFactorUnfloored(double yplus, double ksplus, double kappaT) {
    const double yp = std::max(yplus, TransitionEdge);
    double f;
    if (ksplus < SmoothKsPlus) {
        f = std::log(9.0 * yp) / kappaT;
    } else if (ksplus > RoughKsPlus) {
        // ln(30 yq / ks) with yq the distance of y+ = yp: 30 yq / ks = 30 yp / ks+.
        f = std::log(30.0 * yp / ksplus) / kappaT;
    } else {
        const double lk = std::log(ksplus);
        f = std::log(yp) / kappaT + 5.5 + std::sin((lk - 0.811) * 0.4258) * (3.0 - lk / kappaT);
    }
    if (yplus < TransitionEdge) f = f * yplus / TransitionEdge;
    return f;
}

// F + 0.25 sigma F^2 with sigma limited to [-0.1, 0.4], then the floor.
double slopeCorrected(double unfloored, double sigma) {
    const double s = std::min(std::max(sigma, -0.1), 0.4);
    return std::max(unfloored + 0.25 * s * unfloored * unfloored, FactorFloor);
}

// Flow towards (u.n < 0) or away from the bed over the friction velocity u*f,
// with the normal of the bottom face; without turbulence only its sign.
double bedSlopeSigma(int c, int face, double ustarF) {
    const double un = Cxvel[c] * Fvecx[face] + Cyvel[c] * Fvecy[face] + Czvel[c] * Fvecz[face];
    if (ustarF > 0.0) return un / ustarF;
    return un > 0.0 ? 1.0 : un < 0.0 ? -1.0 : 0.0;
}

struct TransitionalWall {
    double ksplus;  // ks u*f 1e6 with ks = Croughness
    double ustarF;  // the friction velocity of the bounded k'
};

// The factor of one wall at distance y, with the y+ of the equation.
double wallFactor(const TransitionalWall& t, double yplus, double kappaT, bool slope, int c, int face) {
    const double raw = transitionalFactorUnfloored(yplus, t.ksplus, kappaT);
    return slope ? slopeCorrected(raw, bedSlopeSigma(c, face, t.ustarF)) : std::max(raw, FactorFloor);
}

template <bool BedSlope>
void transitionalVelocityCell(int c, const LawOptions& o, const WallLawConstants& k) {
    const WallCell w = wallCell(k, o.kFloor, c);
    const double ustarF = boundedUstar(k, w);
    const TransitionalWall t{Croughness[c] * ustarF * 1e6, ustarF};
    CellFace faces[6];
    cellFaces(c, faces);
    for (int i = 0; i < 6; ++i) {
        const CellFace& f = faces[i];
        if (!isWallFace(f.face)) continue;
        const double y = f.distance;  // not limited to 1000 m
        if (!(y > 0.0)) continue;
        const bool bottom = i == 5;
        const double kappaT = bottom ? bedKappa(o, k, c) : k.kappa;
        const double factor = wallFactor(t, w.ustar * y * 1e6, kappaT, BedSlope && bottom, c, f.face);
        addWallShear(c, f.face, w.r * Fareas[f.face] / factor, f.side, o.equation);
    }
}

template <bool BedSlope>
void transitionalKCell(int c, const LawOptions& o, const WallLawConstants& k) {
    const WallCell w = wallCell(k, o.kFloor, c);
    const double ustarF = boundedUstar(k, w);
    const TransitionalWall t{Croughness[c] * ustarF * 1e6, ustarF};
    auto add = [&](double y, double kappaT, bool slope, int face) {
        if (!(y > 0.0)) return;
        const double f = wallFactor(t, ustarF * y * 1e6, kappaT, slope, c, face);
        addWallKTerms(c, k, w, y, f, w.r / f);
    };
    if (isWallFace(Csurfe[c]) || isWallFace(Csurfw[c])) add(Cidist[c], k.kappa, false, 0);
    if (isWallFace(Csurfs[c]) || isWallFace(Csurfn[c])) add(Cjdist[c], k.kappa, false, 0);
    const int top = Csurft[c], bottom = Csurfb[c];
    if (BedSlope) {
        // Top and bottom apart: the bed has its own correction.
        if (isWallFace(top)) add(verticalWallDistance(c), k.kappa, false, top);
        if (isWallFace(bottom)) add(verticalWallDistance(c), bedKappa(o, k, c), true, bottom);
    } else if (isWallFace(top) || isWallFace(bottom)) {
        add(verticalWallDistance(c), isWallFace(bottom) ? bedKappa(o, k, c) : k.kappa, false, bottom);
    }
}

template <bool BedSlope>
void transitionalLaw(int first, int last, const LawOptions& o, const WallLawConstants& k) {
    if (o.equation >= 1 && o.equation <= 3) {
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) transitionalVelocityCell<BedSlope>(c, o, k);
    } else if (o.equation == 5) {
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) transitionalKCell<BedSlope>(c, o, k);
    } else if (o.equation == 6) {
        epsilonWallCells(first, last, o, k, {false, true, false});
    }
}

}  // namespace

double transitionalFactor(double yplus, double ksplus, double kappaT) {
    return std::max(transitionalFactorUnfloored(yplus, ksplus, kappaT), FactorFloor);
}

double slopedTransitionalFactor(double yplus, double ksplus, double kappaT, double sigma) {
    return slopeCorrected(transitionalFactorUnfloored(yplus, ksplus, kappaT), sigma);
}

void transitionalWallLaw(int first, int last, const WallLawConstants& k, bool bedSlope) {
    const LawOptions o = readLawOptions();
    if (bedSlope)
        transitionalLaw<true>(first, last, o, k);
    else
        transitionalLaw<false>(first, last, o, k);
}

// ---------------------------------------------------------------- F 15 19

namespace {

double smoothSideShear(const LawOptions& o, const WallLawConstants& k, const WallCell& w, double y,
                       const AlongWall& a, double area) {
    double s0 = k.q * w.kp;
    if (o.pressureOption == 1 && a.present) s0 += a.dp / (4.0 * a.s) * y;
    const double st = std::sqrt(s0);
    double kappa = k.kappa;
    if (o.pressureOption == 4 && a.present) kappa = pressureKappa(3.16228e-5 / (st * st * st) * a.dp / (4.0 * a.s));
    const double yplus = w.ustar * y * 1e6;
    if (yplus >= SublayerEdge) return 31.62 * st * kappa * area / std::log(9.0 * yplus);
    return shearFromFactor(31.62 * st, area, yplus, y);
}

void smoothSideVelocityCell(int c, const LawOptions& o, const WallLawConstants& k) {
    const WallCell w = wallCell(k, o.kFloor, c);
    const int sides[4] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c]};
    for (int i = 0; i < 4; ++i) {
        const int f = sides[i];
        if (!isWallFace(f)) continue;
        const bool eastWest = i < 2;
        const double y = wallDistance(eastWest ? Cidist[c] : Cjdist[c]);
        if (!(y > 0.0)) continue;
        const AlongWall a = eastWest ? alongEastWest(c) : alongSouthNorth(c);
        addWallShear(c, f, smoothSideShear(o, k, w, y, a, Fareas[f]), true, o.equation);
    }
    const double y = wallDistance(verticalWallDistance(c));
    if (!(y > 0.0)) return;
    const double yplus = w.ustar * y * 1e6;
    const double st = std::sqrt(k.q * w.kp);
    const bool sublayer = o.nearWallU == 3 && yplus < SublayerEdge;
    auto rough = [&](double ks, double area) {
        return 31.62 * st * k.kappa * area / std::max(std::log(30.0 * y / ks), k.kappa * o.minFactorU);
    };
    const int top = Csurft[c];
    if (isWallFace(top)) {
        const double area = Fareas[top];
        const bool viscous = sublayer || (o.nearWallU == 5 && Cgamma[c] < 0.0011);
        addWallShear(c, top, viscous ? shearFromFactor(31.62 * st, area, yplus, y) : rough(k.ks, area), false,
                     o.equation);
    }
    const int bottom = Csurfb[c];
    if (isWallFace(bottom)) {
        const double area = Fareas[bottom];
        addWallShear(c, bottom, sublayer ? shearFromFactor(31.62 * st, area, yplus, y) : rough(Croughness[c], area),
                     false, o.equation);
    }
}

void smoothSideKPair(int c, const LawOptions& o, const WallLawConstants& k, const WallCell& w, double y,
                     const AlongWall& a) {
    double b = 2.5;
    if (o.pressureOption == 4 && a.present) {
        const double st = std::sqrt(k.q * w.kp);
        const double pplus = 3.16228e-5 / (st * st * st) * a.dp / (4.0 * a.s);
        b = (pplus + 1.0) / (0.6 * pplus + 0.4);
    }
    const double yplus = w.ustar * y * 1e6;
    const double f = yplus < SublayerEdge ? yplus : std::max(b * std::log(9.0 * yplus), o.minFactorK);
    double g = productionFactor(w.r, f, y);
    if (o.pressureOption == 1 && a.present) g += a.dp / (4.0 * a.s) * y;
    addWallKTerms(c, k, w, y, f, g);
}

void smoothSideKCell(int c, const LawOptions& o, const WallLawConstants& k) {
    const WallCell w = wallCell(k, o.kFloor, c);
    if (isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]))
        smoothSideKPair(c, o, k, w, wallDistance(Cidist[c]), alongEastWest(c));
    if (isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]))
        smoothSideKPair(c, o, k, w, wallDistance(Cjdist[c]), alongSouthNorth(c));
    if (isWallFace(Csurft[c]) || isWallFace(Csurfb[c])) {
        const double y = wallDistance(verticalWallDistance(c));
        const double yplus = w.ustar * y * 1e6;
        double f = (o.nearWallU == 3 || o.nearWallU == 5) && yplus < SublayerEdge
                       ? yplus
                       : 2.5 * std::log(30.0 * y / Croughness[c]);
        if (o.concentrationLaw) f *= 2.5 * wallConcentration(c) + 1.0;
        f = std::max(f, o.minFactorK);
        addWallKTerms(c, k, w, y, f, productionFactor(w.r, f, y));
    }
}

}  // namespace

void smoothSideWallLaw(int first, int last, const WallLawConstants& k) {
    const LawOptions o = readLawOptions();
    if (o.equation >= 1 && o.equation <= 3) {
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) smoothSideVelocityCell(c, o, k);
    } else if (o.equation == 5) {
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) smoothSideKCell(c, o, k);
    } else if (o.equation == 6) {
        epsilonWallCells(first, last, o, k, {true, false, true});
    }
}

/*
 * Adds the effect of walls to the equation being solved: shear for the velocities (equations 1 to
 * 3), production and dissipation for k (5), and fixed near-wall values for epsilon (6). Everything
 * goes into two arrays, Cap as the coefficient of the cell's own unknown and Csource as the
 * right-hand side. wallLaws first settles the shared scalars, may hand the range to another set of
 * laws, then clears the wall cells and runs one cell routine over them. The cell routines only
 * add, so a corner cell collects a share from each wall direction, and the clearing has to come
 * first.
 */
#include "core/flow/wall_laws.h"

#include "core/flow/per_face_wall_laws.h"
#include "core/flow/smooth_wall_laws.h"
#include "core/flow/column_pairs.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

// Shared and writable: wallLawConstants copies it on each call, so a change has to be made before
// the constants are built.
double Karman = 0.4;

namespace {

// Added to Cap, with the wanted value times the same number added to Csource, this outweighs the
// ordinary terms of the equation, so the cell solves to the wanted value.
constexpr double Pin30 = 1e30;
constexpr double Pin20 = 1e20;
// Keeps the division by the roughness in ln(30 y / ks) finite when F 16 is zero.
constexpr double RoughnessFloor = 1e-6;   // least F 16 the log law takes

// The case options of one call, read once.
struct Options {
    int equation;
    int model;                 // F 24
    double kFloor;             // F 138
    double minFactorU;         // F 139, velocities
    double minFactorK;         // F 139, k
    int nearWallU;             // F 397, velocities (also the all-cell and column passes of k)
    int nearWallK;             // F 397, k
    double heightRatio;        // F 397 third value
    double heightRatioK;       // F 397 fourth value
    double l3;                 // ln(30 heightRatio)
    int pressureOption;        // F 273
    double pressureFactor;
    bool concentrationLaw;     // F 494 1
    int surfaceEpsilon;        // F 185
    double surfaceFactor;
    bool minDistance;          // F 409 1
    double minDistanceValue;
    bool bedKeepsSideCap;      // F 546
    double strickler;          // W 1
};

Options readOptions() {
    Options o;
    o.equation = Equation;
    o.model = TurbulenceModel;
    o.kFloor = Freal(138);
    o.minFactorU = Freal(139, 1);
    o.minFactorK = Freal(139, 2);
    o.nearWallU = Fint(397, 1);
    o.nearWallK = Fint(397, 2);
    o.heightRatio = Freal(397, 3);
    o.heightRatioK = Freal(397, 4);
    // A ratio of 0 makes this minus infinity, but it is read only where y lies below ratio times
    // roughness, which no positive y then does.
    o.l3 = std::log(30.0 * o.heightRatio);
    o.pressureOption = Fint(273, 1);
    o.pressureFactor = Freal(273, 2);
    o.concentrationLaw = Fint(494) == 1;
    o.surfaceEpsilon = Fint(185, 1);
    o.surfaceFactor = Freal(185, 2);
    o.minDistance = Fint(409, 1) == 1;
    o.minDistanceValue = Freal(409, 2);
    o.bedKeepsSideCap = Fint(546) != 0;
    o.strickler = Wreal(1, 1);
    return o;
}

// Shear of the viscous sublayer, 31.62 ST A / y+ (the laminar limit at y+ 0).
double viscousShear(double st, double area, double yplus, double y) {
    return shearFromFactor(31.62 * st, area, yplus, y);
}

// ---------------------------------------------------------------- velocities

double sideShear(const Options& o, const WallLawConstants& k, const WallCell& w, double y, const AlongWall& a,
                 double area) {
    // With k' 0.01 and cmu 0.09, q is 300, s0 is 3 and st is 1.732. Pressure option 1 changes s0
    // itself, so it acts on the sublayer shear below as well as on the log law.
    double s0 = k.q * w.kp;
    if (o.pressureOption == 1 && a.present) s0 += a.dp / (4.0 * a.s) * y;
    const double st = std::sqrt(s0);
    double kappa = k.kappa;
    // Option 4 leaves st alone and changes kappa instead. The argument goes with the inverse cube
    // of st: half the st gives eight times the value.
    if (o.pressureOption == 4 && a.present) kappa = pressureKappa(3.16228e-5 / (st * st * st) * a.dp / (4.0 * a.s));
    const double yplus = w.ustar * y * 1e6;
    if (o.nearWallU == 3 && yplus < SublayerEdge) return viscousShear(st, area, yplus, y);
    // Kappa stands in the numerator and in the floor, so F 139 limits ln(30 y / ks) / kappa. With
    // kappa 0.4 and F 139 at 2 the logarithm counts as at least 0.8, and the shear never exceeds
    // 31.62 st A / 2. The floor also covers y below ks / 30, where the logarithm is negative.
    return 31.62 * st * kappa * area / std::max(std::log(30.0 * y / k.ks), kappa * o.minFactorU);
}

// Takes the general roughness k.ks from F 16, not the roughness of the cell; the bed branch of
// velocityWallCell works out its own factor for that reason.
double roughShear(const Options& o, const WallLawConstants& k, double st, double y, double area) {
    return 31.62 * st * k.kappa * area / std::max(std::log(30.0 * y / k.ks), k.kappa * o.minFactorU);
}

// One wall state w serves all faces of the cell, and each wall face adds its own shear, so a cell
// between two opposite walls gets both.
void velocityWallCell(int c, const Options& o, const WallLawConstants& k) {
    const WallCell w = wallCell(k, o.kFloor, c);
    const int sides[4] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c]};
    for (int i = 0; i < 4; ++i) {
        const int f = sides[i];
        if (!isWallFace(f)) continue;
        const bool eastWest = i < 2;
        const double y = wallDistance(eastWest ? Cidist[c] : Cjdist[c]);
        // Written as a negation so that a distance that is not a number is skipped too.
        if (!(y > 0.0)) continue;
        const AlongWall a = eastWest ? alongEastWest(c) : alongSouthNorth(c);
        addWallShear(c, f, sideShear(o, k, w, y, a, Fareas[f]), true, o.equation);
    }
    const double y = wallDistance(verticalWallDistance(c));
    if (!(y > 0.0)) return;
    const double yplus = w.ustar * y * 1e6;
    const double st = std::sqrt(k.q * w.kp);
    const int top = Csurft[c];
    if (isWallFace(top)) {
        const double area = Fareas[top];
        double t;
        // The order decides: the sublayer test comes first, then the plain laminar shear of option
        // 5 for cells of low Cgamma, and the log law takes what is left.
        if (o.nearWallU == 3 && yplus < SublayerEdge) t = viscousShear(st, area, yplus, y);
        else if (o.nearWallU == 5 && Cgamma[c] < 0.0011) t = WaterViscosity * area / y;
        else t = roughShear(o, k, st, y, area);
        addWallShear(c, top, t, false, o.equation);
    }
    const int bottom = Csurfb[c];
    if (isWallFace(bottom)) {
        const double area = Fareas[bottom];
        const double ks = Croughness[c];
        // Here f already includes 1 / kappa, so the shear below divides by f alone and a larger f
        // means less shear.
        double f = std::max(std::log(30.0 * y / ks) / k.kappa, o.minFactorU);
        if (o.nearWallU == 4 && y < o.heightRatio * ks) f = y / (o.heightRatio * ks) * o.l3;
        if (o.nearWallU == 6 && y < 0.5 * ks) f = std::max(f, 11.5 * y / ks + 1.0);
        if (o.concentrationLaw) {
            const double cs = wallConcentration(c);
            // Sediment near the bed lowers the shear: a concentration of 0.2 makes the factor 1.5
            // and cuts the shear by a third.
            if (cs > 0.0) f *= 2.5 * cs + 1.0;
        }
        double t = 31.62 * st * area / f;
        // Replaces the shear altogether, so in the sublayer neither the roughness options nor the
        // concentration factor counts.
        if (o.nearWallU == 3 && yplus < SublayerEdge) t = viscousShear(st, area, yplus, y);
        addWallShear(c, bottom, t, false, o.equation);
        // Extra drag of a top cell lying within the roughness layer.
        if (o.nearWallU == 1 && Ccellt[c] == 0 && y < o.heightRatio * ks)
            Cap[c] += 1e7 * area * y * std::min(1.0, ks / (100.0 * y));
    }
}

// ---------------------------------------------------------------------- k

// k fixed at (|u| / F)^2 / 0.3 (F 15 11); with F = y+ = 0 the sublayer value
// u*^2 = 1e-6 |u| / y.
void pinK(int c, const WallCell& w, double f, double y) {
    if (!(y > 0.0)) return;
    const double speed = std::sqrt(w.speed2);
    // Pins add up. A cell pinned from two wall directions ends with twice the coefficient and the
    // sum of the sources, that is the mean of the two k values.
    Cap[c] += Pin20;
    if (f != 0.0) {
        const double ratio = speed / f;
        // A speed of 0.5 and a factor of 10 give a ratio of 0.05 and k = 0.00833.
        Csource[c] += 3.33333 * ratio * ratio * Pin20;
    } else {
        Csource[c] += 3.33333 * 1e-6 * speed / y * Pin20;
    }
}

void kSidePair(int c, const Options& o, const WallLawConstants& k, const WallCell& w, double y, const AlongWall& a,
               bool fixK) {
    // Each pair of opposite sides comes here once, so a cell with walls on both sides still gets a
    // single contribution, unlike the shear, which is added for each face.
    const double yplus = w.ustar * y * 1e6;
    if (fixK) {
        const double f = o.nearWallK == 3 && yplus < SublayerEdge
                             ? yplus
                             : std::max(2.5 * std::log(30.0 * y / k.ks), o.minFactorK);
        pinK(c, w, f, y);
        return;
    }
    // The slope of the log law, 1 / kappa for kappa 0.4.
    double b = 2.5;
    if (o.pressureOption == 4 && a.present) {
        const double st = std::sqrt(k.q * w.kp);
        const double pplus = 3.16228e-5 / (st * st * st) * a.dp / (4.0 * a.s);
        // Gives back 2.5 when pplus is 0 and falls as pplus grows: 2 at pplus 1, tending to 1.67.
        b = (pplus + 1.0) / (0.6 * pplus + 0.4);
    }
    const double f = o.nearWallK == 3 && yplus < SublayerEdge ? yplus
                                                              : std::max(b * std::log(30.0 * y / k.ks), o.minFactorK);
    double g = productionFactor(w.r, f, y);
    // Option 1 leaves the factor f as it is and adds the pressure gradient to the production
    // alone.
    if (o.pressureOption == 1 && a.present) g += a.dp / (4.0 * a.s) * y;
    addWallKTerms(c, k, w, y, f, g);
}

void kBedPair(int c, const Options& o, const WallLawConstants& k, const WallCell& w, bool fixK) {
    // Serves lid and bed alike, with the roughness of the cell itself, and adds one contribution
    // even when both are walls.
    const double y = wallDistance(verticalWallDistance(c));
    const double yplus = w.ustar * y * 1e6;
    const double ks = Croughness[c];
    const bool sublayer = (o.nearWallK == 3 || o.nearWallK == 5) && yplus < SublayerEdge;
    double f;
    if (fixK) {
        f = sublayer ? yplus : std::log(30.0 * y / ks);
    } else if (sublayer) {
        f = yplus;
    } else {
        const double f0 = std::max(2.5 * std::log(30.0 * y / ks), o.minFactorK);
        f = f0;
        if (o.nearWallK == 6) {
            if (y < 0.5 * ks) f = std::max(f0, 11.5 * y / ks + 1.0);
        } else if (o.nearWallK == 1) {
            // Only a top cell within the roughness layer takes the Strickler factor, based on
            // twice its wall distance. With W 1 at 50, y 0.5 and roughness 1, the factor is 15.96
            // against 6.77 from the log law, so 15.96 holds.
            if (Ccellt[c] == 0 && y < o.heightRatioK * ks)
                f = std::max(f0, o.strickler * std::pow(2.0 * y, 0.16666667) * 0.31927);
        } else if (o.nearWallK == 2) {
            // As above, but for a cell at any level and with the water depth of the column in
            // place of 2 y.
            if (y < o.heightRatioK * ks)
                f = std::max(f0, o.strickler * std::pow(Bdepth[Cbedcell[c]], 0.16666667) * 0.31927);
        }
    }
    if (o.concentrationLaw) {
        const double cs = wallConcentration(c);
        // This multiplies y+ in the sublayer too, whereas the velocity shear drops the
        // concentration factor there.
        if (cs > 0.0) f *= 2.5 * cs + 1.0;
    }
    if (fixK) {
        // The floor is applied after the concentration factor here; in the other branch it went in
        // before. With a positive floor, pinK never gets the factor 0 from this call.
        pinK(c, w, std::max(f, o.minFactorK), y);
        return;
    }
    addWallKTerms(c, k, w, y, f, productionFactor(w.r, f, y));
}

void kWallCell(int c, const Options& o, const WallLawConstants& k, bool fixK) {
    const WallCell w = wallCell(k, o.kFloor, c);
    // East-west, south-north and vertical walls are taken one after the other from the same wall
    // state, and their terms add up in a corner cell.
    if (isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]))
        kSidePair(c, o, k, w, wallDistance(Cidist[c]), alongEastWest(c), fixK);
    if (isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]))
        kSidePair(c, o, k, w, wallDistance(Cjdist[c]), alongSouthNorth(c), fixK);
    if (isWallFace(Csurft[c]) || isWallFace(Csurfb[c])) kBedPair(c, o, k, w, fixK);
}

// ---------------------------------------------------------------- epsilon

// Epsilon at the water surface fixed at k'^1.5 / (2 d F 185), d half the depth.
void surfaceEpsilon(int c, double surfaceFactor, double kp) {
    double d = 0.0;
    // Starts at the top cell and sums half heights down to the bed, index 0 meaning no cell. Two
    // cells of height 1 give d = 1, half the depth of 2.
    for (int m = c; m > 0; m = Ccellb[m]) d += Ckdist[m];
    pinWallEpsilon(c, kp * std::sqrt(kp) * Pin30 / (2.0 * d * surfaceFactor + 1e-20));
}

// Kappa of a side wall, by the first F 273 value, with the along-wall cells
// a (first: north or east, second: south or west) and their faces.
double sideKappa(int c, const Options& o, const WallLawConstants& k, double kp, double y, const AlongWall& a,
                 int firstFace, int secondFace) {
    if (!a.present) return k.kappa;
    if (o.pressureOption == 2) {
        double q = (Cpres[a.first] - Cpres[a.second]) * y / (2.0 * a.s) * 300.0 * Ckinen[c];
        const double dir = (Fvecx[firstFace] + Fvecx[secondFace]) * Cxvel[c] +
                           (Fvecy[firstFace] + Fvecy[secondFace]) * Cyvel[c];
        // Only a pressure rising along the flow counts.
        q = dir > 0.0 ? std::max(q, 0.0) : std::max(-q, 0.0);
        // q is not negative here, so a positive factor can only lower kappa: q times the factor
        // equal to 1 turns 0.4 into 0.2.
        return k.kappa / (1.0 + q * o.pressureFactor);
    }
    if (o.pressureOption == 4 || o.pressureOption == 5)
        return pressureKappa(a.dp / (4.0 * a.s) * 3.16228e-5 / (5196.1 * kp * std::sqrt(kp)));
    return k.kappa;
}

// Height of the centre of c above the bed of its column.
double heightAboveBed(int c) {
    // Half of the cell's own height plus the full heights below it: a cell 0.2 high over two of
    // 0.4 gives 0.1 + 0.8 = 0.9.
    double h = Ckdist[c];
    for (int m = Ccellb[c]; m > 0; m = Ccellb[m]) h += 2.0 * Ckdist[m];
    return h;
}

}  // namespace

// Without a concentration array the result is 0, which turns the factor 2.5 c + 1 of the callers
// into 1.
double wallConcentration(int c) { return Cconc && Cconc[0] ? Cconc[0][c] : 0.0; }

void addWallShear(int c, int f, double t, bool side, int equation) {
    // A side wall counts as vertical: with nz zero the whole vertical velocity is parallel to the
    // wall and is braked.
    const double nx = Fvecx[f], ny = Fvecy[f], nz = side ? 0.0 : Fvecz[f];
    const double un = Cxvel[c] * nx + Cyvel[c] * ny + Czvel[c] * nz;
    const double ne = equation == 1 ? nx : equation == 2 ? ny : nz;
    Cap[c] += t;
    // The wall brakes only the velocity along it. Cap brakes the full component, and this gives
    // back the part normal to the wall, from the stored velocities. With normal (1, 0) and
    // velocity (2, 3), the x equation gets 2 t back against 2 t of drag, while the y equation
    // keeps its full 3 t.
    Csource[c] += t * un * ne;
}

// The length scale of a side-wall cell is kappa times the distance of its
// centre to the nearest wall: the bed below is nearer than the side wall in
// the lower part of a column that is wide against the depth. The side-wall
// distance alone would carry a mixing length of half the column width down to
// the bed and raise the bed shear beside the walls on coarse grids (the
// section friction then depends on the column width).
double bedOrLidDistance(int c, bool lidCounts) {
    // In a bed cell 0.2 high this is 0.1, so beside a side wall 1 away the epsilon routines work
    // with 0.1.
    const double bed = heightAboveBed(c);
    return lidCounts && isWallFace(Csurft[c]) ? std::min(bed, Ckdist[c]) : bed;
}

void addWallKTerms(int c, const WallLawConstants& k, const WallCell& w, double y, double f, double g) {
    if (!(y > 0.0)) return;  // a wall at no known distance adds nothing
    const double vol = Cvol[c];
    // The loss of k goes with k to the power 1.5. It is split into the square root of the floored
    // k', held in the coefficient, and the k being solved, so it stays on the Cap side.
    Cap[c] += k.d * std::sqrt(w.kp) * f / y * vol;
    Csource[c] += g * w.speed2 / y * vol;
}

// The caller passes the value already multiplied by 1e30, as k.e30 does. Further pins on the same
// cell average: values 2 and 4 give 6e30 over 2e30, that is 3.
void pinWallEpsilon(int c, double value30) {
    Cap[c] += Pin30;
    Csource[c] += value30;
}

void kOmegaWallEpsilon(int c, double kp, bool surfaceValue, double surfaceFactor) {
    const bool ew = isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]);
    const bool sn = isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]);
    const bool tb = isWallFace(Csurft[c]) || isWallFace(Csurfb[c]);
    const double k15 = kp * std::sqrt(kp);
    // Stays 0 in a cell without side walls, where neither of the two side lines reads it.
    const double nearest = ew || sn ? bedOrLidDistance(c) : 0.0;
    if (tb)
        pinWallEpsilon(c, k15 * (2.5 * wallConcentration(c) + 1.0) * Pin30 /
                              (0.21908 * wallDistance(verticalEpsilonDistance(c)) + 1e-20));
    if (ew) pinWallEpsilon(c, k15 * Pin30 / (0.21908 * std::min(wallDistance(Cidist[c]), nearest) + 1e-20));
    if (sn) pinWallEpsilon(c, k15 * Pin30 / (0.21908 * std::min(wallDistance(Cjdist[c]), nearest) + 1e-20));
    if (surfaceValue && Ccellt[c] == 0) surfaceEpsilon(c, surfaceFactor, kp);
}

namespace {

void epsilonCell(int c, const Options& o, const WallLawConstants& k) {
    const bool ew = isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]);
    const bool sn = isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]);
    const bool bottomWall = isWallFace(Csurfb[c]);
    const bool tb = isWallFace(Csurft[c]) || bottomWall;
    const bool surface = Ccellt[c] == 0;
    // Free-surface cells without a wall have to pass as well when F 185 gives them a value, which
    // is why the caller runs this over the whole range and not just the wall cells.
    if (!ew && !sn && !tb && !(surface && (o.surfaceEpsilon == 1 || o.surfaceEpsilon == 3))) return;
    const double kin = Ckinen[c];
    // A k that is not a number fails the comparison and becomes the floor too.
    const double kp = kin > o.kFloor ? kin : o.kFloor;
    if (o.model == 16) {
        kOmegaWallEpsilon(c, kp, o.surfaceEpsilon == 1, o.surfaceFactor);
        return;
    }
    const double k15 = kp * std::sqrt(kp);
    // A side-wall cell takes the distance to its nearest wall.
    const double nearest = ew || sn ? bedOrLidDistance(c) : 0.0;
    auto sideDistance = [nearest](double d) { return std::min(wallDistance(d), nearest); };

    if (ew) {
        const double y = sideDistance(Cidist[c]);
        // The gradient along an east or west wall runs south to north, hence the north and south
        // faces, in the same order as the cells of alongEastWest.
        const double kappa = sideKappa(c, o, k, kp, y, alongEastWest(c), Csurfn[c], Csurfs[c]);
        if (y > 0.0) pinWallEpsilon(c, k.e30 * k15 / (kappa * y));
    }
    if (sn) {
        double y = sideDistance(Cjdist[c]);
        // Comes after the limit to the nearest wall and so overrides it: with a minimum of 0.5, a
        // distance of 0.1 to the bed becomes 0.5.
        if (o.minDistance && y <= o.minDistanceValue) y = o.minDistanceValue;
        const double kappa = sideKappa(c, o, k, kp, y, alongSouthNorth(c), Csurfe[c], Csurfw[c]);
        if (y > 0.0) {
            // With F 546 a bed cell gets the side value in Csource only. Side 2 and bed 4 then
            // give 6e30 over 1e30, that is 6, and not the mean 3.
            if (!(o.bedKeepsSideCap && bottomWall)) Cap[c] += Pin30;
            Csource[c] += k.e30 * k15 / (kappa * y);
        }
    }
    if (tb && Ckdist[c] > 0.0) {
        const double m = o.concentrationLaw ? 2.5 * wallConcentration(c) + 1.0 : 1.0;
        pinWallEpsilon(c, k.e30 * k15 * m / (k.kappa * wallDistance(verticalEpsilonDistance(c))));
    }
    if (surface && o.surfaceEpsilon == 1) surfaceEpsilon(c, o.surfaceFactor, kp);
    if (surface && o.surfaceEpsilon == 3) {
        // This value needs two cells below the surface cell; in a column of one or two cells
        // nothing is pinned.
        const int b = Ccellb[c];
        const int bb = b > 0 ? Ccellb[b] : 0;
        if (bb > 0) {
            // The difference between the k fluxes through the two uppermost inner faces, each with
            // the mean Cgammaz. For k of 3, 2 and 1.5 downwards and Cgammaz 1 it is 0.5 (2 - 1) =
            // 0.5; a negative result is pinned as 0.
            const double g = 0.5 * ((Ckinen[c] - Ckinen[b]) * (Cgammaz[c] + Cgammaz[b]) -
                                    (Ckinen[b] - Ckinen[bb]) * (Cgammaz[b] + Cgammaz[bb]));
            pinWallEpsilon(c, std::max(g, 0.0) * Pin30);
        }
    }
}

// ------------------------------------------------------- shallow columns

void shallowColumn(int bed, const Options& o, const WallLawConstants& k) {
    // Roughness and concentration of the bed cell hold for the whole column, and each cell above
    // is treated as if it stood on the bed at its own height.
    const double ks = Croughness[bed];
    const double cs = wallConcentration(bed);
    double height = 0.0;
    for (int m = bed; m > 0; m = Ccellt[m]) {
        const double ym = height + Ckdist[m];  // centre above the bed, unlimited
        height += 2.0 * Ckdist[m];
        const WallCell w = wallCell(k, o.kFloor, m);
        const double yplus = w.ustar * ym * 1e6;
        const bool sublayer = o.nearWallU == 3 && yplus < SublayerEdge;
        if (o.equation == 5) {
            double f = sublayer ? yplus : std::log(30.0 * ym / ks);
            if (o.concentrationLaw) f *= cs > 0.0 ? 2.5 * (2.5 * cs + 1.0) : 2.5;
            f = std::max(f, o.minFactorK);
            Cap[m] += k.d * std::sqrt(w.kp) * f / ym * Cvol[m];
            Csource[m] += productionFactor(w.r, f, ym) * w.speed2 / ym * Cvol[m];
        } else if (o.equation == 6) {
            pinWallEpsilon(m, k.e30 * w.kp * std::sqrt(w.kp) * (2.5 * cs + 1.0) / (k.kappa * ym));
        } else {
            // The bottom face gives area and direction even in the upper cells, where it is not a
            // wall.
            const int f = Csurfb[m];
            const double area = Fareas[f];
            const double st = std::sqrt(k.q * w.kp);
            const double t = sublayer ? viscousShear(st, area, yplus, ym)
                                      : 31.62 * st * k.kappa * area /
                                            std::max(std::log(30.0 * ym / ks), k.kappa * o.minFactorU);
            addWallShear(m, f, t, false, o.equation);
        }
    }
}

void shallowColumns(int first, int last, const Options& o, const WallLawConstants& k) {
    const double limit = Freal(86);
    for (int c = first; c <= last; ++c) {
        // Only a bed cell starts a column, and the column is then written up to its top, whatever
        // range the upper cells belong to.
        if (Ccellb[c] != 0) continue;
        double h = 0.0;
        // Sums half heights, so F 86 is compared with half the depth: a limit of 0.1 takes columns
        // less than 0.2 deep.
        for (int m = c; m > 0; m = Ccellt[m]) h += Ckdist[m];
        if (h < limit) shallowColumn(c, o, k);
    }
}

// ------------------------------------------------------------ F 24 3

// k and epsilon from the log law in every cell, with half the horizontal
// cell size as the wall distance.
void allCellTurbulence(int first, int last, const Options& o, const WallLawConstants& k) {
    for (int c = first; c <= last; ++c) {
        const double vol = Cvol[c];
        // Volume over height is the plan area, and half its root the distance. A cell of 2 by 2 by
        // 0.5 has volume 2, area 4 and so y = 1.
        const double y = wallDistance(0.5 * std::sqrt(vol / (2.0 * Ckdist[c] + 1e-20)));
        const WallCell w = wallCell(k, o.kFloor, c);
        if (o.equation == 5) {
            const double yplus = w.ustar * y * 1e6;
            const double f = o.nearWallU == 3 && yplus < SublayerEdge
                                 ? yplus
                                 : std::max(2.5 * std::log(30.0 * y / k.ks), o.minFactorK);
            // Assigned, not added: this pass replaces whatever the cells held and needs no
            // clearing before it.
            Cap[c] = k.d * std::sqrt(w.kp) * f / y * vol;
            Csource[c] = productionFactor(w.r, f, y) * (w.speed2 * w.speed2) / y * vol;
        } else {
            Cap[c] = Pin30;
            Csource[c] = k.e30 * w.kp * std::sqrt(w.kp) / (y * k.kappa);
        }
    }
}

}  // namespace

WallLawConstants wallLawConstants(double roughnessFloor) {
    WallLawConstants k;
    k.cmu = TurbulenceModel == 1 ? 0.0845 : 0.09;
    k.c75 = std::pow(k.cmu, 0.75);
    // For cmu 0.09, c75 is 0.164, d is 164 and q is 300.
    k.d = 1000.0 * k.c75;
    k.e30 = k.c75 * 1e30;
    k.q = 1000.0 * std::sqrt(k.cmu);
    k.kappa = Karman;
    k.ks = std::max(Freal(16), roughnessFloor);
    return k;
}

// Last below first marks an empty range, so a loop over it does nothing.
int LayerWallFirst = 1, LayerWallLast = 0;

// Writes globals that all threads read, so it has to run before a parallel region starts, not
// inside one.
void prepareWallLaws() {
    LayerWallFirst = 1;
    LayerWallLast = 0;
    const int f68 = Fint(68);
    if (f68 == 1 || f68 >= 3) {
        const int layer = depthAveragedBlock();
        if (layer > 0) {
            LayerWallFirst = BlockTable[layer].cellstart;
            LayerWallLast = BlockTable[layer].cellend;
        }
    }
    // For these two settings F 16 and Karman keep the values they have.
    if (Fint(305) == 1 || Fint(305) == 2) return;
    // Written back to the option itself, so later readers of F 16 see the raised value as well.
    Freal(16) = std::max(Freal(16), RoughnessFloor);
    Karman = 0.4;
}

void wallLaws(int first, int last) {
    // Inside a parallel region the launcher has prepared the layer's range
    // and both scalars; threads only read them.
    if (!omp_in_parallel()) prepareWallLaws();
    const int f305 = Fint(305);
    if (f305 == 1) {
        wallLawsAllFaces(first, last);
        return;
    }
    if (f305 == 2) {
        wallLawsNoTop(first, last);
        return;
    }
    const WallLawConstants k = wallLawConstants(RoughnessFloor);
    const Options o = readOptions();

    // Goes ahead of the clearing and of F 15, neither of which matters for this model's k and
    // epsilon.
    if (o.model == 3 && (o.equation == 5 || o.equation == 6)) {
        allCellTurbulence(first, last, o, k);
        return;
    }

    const bool shallow = Fint(92) == 1;
    if (shallow) {
        const double limit = Freal(86);
        // Covers every cell of the columns that shallowColumns picks: if the half heights of a
        // column sum to less than the limit, each one is below it. Thin cells of deep columns are
        // cleared too.
        for (int c = first; c <= last; ++c)
            if (Ckdist[c] < limit) Cap[c] = Csource[c] = 0.0;
    }
    // The laws below only add, so without this the terms of walls would pile up on what the arrays
    // held before.
    for (int c = first; c <= last; ++c)
        if (cellHasWallFace(c)) Cap[c] = Csource[c] = 0.0;

    const int law = Fint(15);
    // A value not listed ends here with the wall cells already cleared, so they get no wall terms
    // at all.
    switch (law) {
    case 5: smoothWallLaw(first, last, k); return;
    case 8: transitionalWallLaw(first, last, k, false); return;
    case 9: transitionalWallLaw(first, last, k, true); return;
    case 19: smoothSideWallLaw(first, last, k); return;
    case 0:
    case 11: break;
    default: return;
    }

    const int eq = o.equation;
    if (eq >= 1 && eq <= 3) {
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) velocityWallCell(c, o, k);
    } else if (eq == 5) {
        const bool fixK = law == 11;
        for (int c = first; c <= last; ++c)
            if (cellHasWallFace(c)) kWallCell(c, o, k, fixK);
    } else if (eq == 6) {
        // F 24 14 and 15 give epsilon no wall value.
        if (o.model != 14 && o.model != 15)
            for (int c = first; c <= last; ++c) epsilonCell(c, o, k);
    } else {
        // Leaves before the shallow pass, which would treat any equation other than 5 and 6 as a
        // velocity.
        return;
    }
    // Has to come last, since it adds to the terms set above. Laws 5, 8, 9 and 19 have returned by
    // now and do without it.
    if (shallow) shallowColumns(first, last, o, k);
}

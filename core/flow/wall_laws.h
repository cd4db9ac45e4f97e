// Wall laws: the effect of solid walls (faces with Fflagflow -1: the bed, the
// side walls, a top face marked as a wall) on the equation being assembled.
//
// wallLaws(first, last) works on cells first..last for the equation named by
// Equation: the wall shear of the U, V and W equations (one coefficient per
// wall face), the near-wall production and dissipation of k and the fixed
// near-wall epsilon (one contribution per pair of opposite sides that holds a
// wall face). It adds to the Cap and Csource the caller has assembled (zero
// for the velocities, the turbulence sources for k and epsilon) after
// clearing both in every cell of the range that has a wall face. The law is
// chosen by F 15: 0 the rough log law u/u* = ln(30 y / ks) / kappa, 11 the
// same with k fixed in wall cells, 5, 8, 9 and 19 the smooth and transitional
// laws (smooth_wall_laws.h); F 305 1 and 2 hand the whole call to the
// per-face routines (per_face_wall_laws.h). F 24 3 replaces the k and epsilon
// wall terms by a value in every cell.
//
// Viscous-sublayer options divide by y+, which is 0 where k is 0; those cells
// take the laminar limit instead (shear 0.001 A / y, k production
// 0.001 |u|^2 / y^2 vol, k fixed at 1e-6 |u| / (0.3 y)). A wall whose
// distance is 0 (geometry not computed for the cell) adds no term at all:
// every form of the law, the laminar one too, is unbounded there.
//
// The epsilon of a side-wall cell is fixed with the distance of its centre
// to the nearest wall (the bed below, a lid above, or the side wall itself),
// not with the side-wall distance alone: a column wider than the depth would
// otherwise carry half its width as mixing length down to the bed.
//
// Threads: chunks of one range may run at the same time. The wall loop
// writes only cells of its own range; the shallow-column passes of F 92 write
// whole columns standing on bed cells of the range, so parallel callers cut
// their chunks at column tops. F 16 and Karman are written by
// prepareWallLaws only: wallLaws calls it itself outside a parallel region,
// parallel launchers call it once before opening theirs.
#pragma once

#include "core/model/unstructured_arrays.h"

#include <cmath>

// The von Karman constant; 0.4 after every wall-law call.
extern double Karman;

// Constants of the log-law family (shared with the coupled and per-face
// forms).
struct WallLawConstants {
    double cmu;    // 0.0845 with F 24 1, else 0.09
    double c75;    // cmu^0.75
    double d;      // 1000 c75: dissipation factor of the k wall term
    double e30;    // 1e30 c75: the pinned near-wall epsilon
    double q;      // 1000 sqrt(cmu): 1000 u*^2 = q k (300 for cmu 0.09)
    double kappa;  // Karman
    double ks;     // roughness height of side walls and a top wall: F 16, at least the floor
};

// The constants for the current F 24, Karman and F 16 (raised locally to at
// least `roughnessFloor`; nothing is stored).
WallLawConstants wallLawConstants(double roughnessFloor);

// Per-cell quantities of the wall formulas.
struct WallCell {
    double kp;      // max(k, F 138)
    double r;       // 31.62 sqrt(q kp): about 1000 u*
    double ustar;   // sqrt(0.001 q k) with the unbounded k (0 for k <= 0)
    double speed2;  // U^2 + V^2 + W^2
};

inline WallCell wallCell(const WallLawConstants& k, double kFloor, int c) {
    WallCell w;
    const double kin = Ckinen[c];
    w.kp = kin > kFloor ? kin : kFloor;
    w.r = 31.62 * std::sqrt(k.q * w.kp);
    w.ustar = kin > 0.0 ? std::sqrt(0.001 * k.q * kin) : 0.0;
    w.speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
    return w;
}

// A wall distance as the formulas use it: at most 1000 m.
inline double wallDistance(double d) { return d < 1000.0 ? d : 1000.0; }

// The cells of the depth-averaged layer (F 68 1, 3, 4) while prepareWallLaws
// last ran; an empty range (first > last) otherwise.
extern int LayerWallFirst, LayerWallLast;

// The height above the bed (or below a lid) at which the wall law reads a
// cell's velocity: the centre of an ordinary cell, half its height (Ckdist).
// A cell of the depth-averaged layer holds the mean velocity of its whole
// column, which the log profile u = u* / kappa ln(30 z / ks) reaches at
// z = h / e, not at half the depth. Read at its centre, the law gave the
// layer U / u* = 2.5 ln(15 h / ks) where the depth-averaged log law has
// 2.5 ln(11 h / ks): too little friction and bed shear, a surface settling
// up to 80 mm low on rough reaches and gravel near its threshold at a sixth
// of the 3D flow's load.
inline double verticalWallDistance(int c) {
    constexpr double MeanVelocityHeight = 0.73575888234288467;  // (h / e) / (h / 2)
    return c >= LayerWallFirst && c <= LayerWallLast ? MeanVelocityHeight * Ckdist[c] : Ckdist[c];
}

// The height at which a wall pins epsilon, Cmu^0.75 k^1.5 / (kappa y), which
// with k = u*^2 / Cmu^0.5 gives the cell the eddy viscosity kappa u* y. An
// ordinary cell's is its centre. The layer's one cell stands for its whole
// column, whose parabolic eddy viscosity kappa u* z (1 - z / h) has the depth
// mean kappa u* h / 6; pinned at the height of its mean velocity, h / e, the
// layer mixed its momentum and, under F 68 3, every cell's sand 2.2 times as
// much as that.
inline double verticalEpsilonDistance(int c) {
    constexpr double MeanViscosityHeight = 1.0 / 3.0;  // (h / 6) / (h / 2)
    return c >= LayerWallFirst && c <= LayerWallLast ? MeanViscosityHeight * Ckdist[c] : Ckdist[c];
}

inline bool isWallFace(int f) { return Fflagflow[f] == -1; }

inline bool cellHasWallFace(int c) {
    return isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]) || isWallFace(Csurfs[c]) ||
           isWallFace(Csurfn[c]) || isWallFace(Csurft[c]) || isWallFace(Csurfb[c]);
}

// ------------------------------------------------ pieces every law shares

constexpr double SublayerEdge = 11.63;    // y+ where the log law takes over
constexpr double WaterViscosity = 0.001;  // dynamic, kg/(m s)

// Wall shear r A / f for a wall-law factor f = u / u* (r about 1000 u*). The
// viscous forms take f = y+, which is 0 where k is 0: such a wall gets the
// laminar shear 0.001 A / y the form tends to.
inline double shearFromFactor(double r, double area, double f, double y) {
    return f != 0.0 ? r * area / f : WaterViscosity * area / y;
}

// Production factor r / f of a k wall term (production r / f |u|^2 / y vol);
// f = y+ = 0 gives the laminar production 0.001 |u|^2 / y^2 vol.
inline double productionFactor(double r, double f, double y) { return f != 0.0 ? r / f : WaterViscosity / y; }

// The two cells beside a wall face along the wall, the pressure difference
// between them and the distance s of the pressure-gradient options.
struct AlongWall {
    bool present;
    int first, second;
    double dp, s;
};

inline AlongWall alongWall(int first, int second, double s) {
    AlongWall a{first > 0 && second > 0, first, second, 0.0, s};
    if (a.present) a.dp = std::fabs(Cpres[first] - Cpres[second]);
    return a;
}
// Of an east or west wall: the north and south neighbours.
inline AlongWall alongEastWest(int c) { return alongWall(Ccelln[c], Ccells[c], Cjdist[c]); }
// Of a south or north wall: the east and west neighbours.
inline AlongWall alongSouthNorth(int c) { return alongWall(Ccelle[c], Ccellw[c], Cidist[c]); }

// Kappa reduced by an adverse pressure gradient p+ (F 273 4 and 5).
inline double pressureKappa(double pplus) { return (0.6 * pplus + 0.4) / (pplus + 1.0); }

// Suspended-sediment concentration of the concentration-dependent laws (0
// without sediment arrays).
double wallConcentration(int c);

// Cap += T, Csource += T (u.n) n_E for the shear T of wall face f of cell c in
// velocity equation `equation`; a side wall (`side`) is vertical, so W has no
// normal part there.
void addWallShear(int c, int f, double t, bool side, int equation);

// The k terms of one wall contribution with factor f and production factor
// g: Cap += D sqrt(k') f / y vol, Csource += g |u|^2 / y vol; a wall at no
// known distance (y 0) adds nothing.
void addWallKTerms(int c, const WallLawConstants& k, const WallCell& w, double y, double f, double g);

// Distance from the centre of c to the nearest wall above or below it: the
// bed of its column, or its own top face when that is a wall and `lidCounts`.
// A side-wall cell's epsilon is pinned at the smaller of this and its
// side-wall distance.
double bedOrLidDistance(int c, bool lidCounts = true);

// Epsilon fixed at value30 / 1e30 (Cap += 1e30, Csource += value30).
void pinWallEpsilon(int c, double value30);

// Epsilon of the k-omega form F 24 16 in a wall cell (kp = max(k, F 138)):
// k'^1.5 / (0.21908 y) for each pair of sides that holds a wall (the bed pair
// times 2.5 c_s + 1), and with `surfaceValue` in a top cell
// k'^1.5 / (surfaceFactor h) with the water depth h.
void kOmegaWallEpsilon(int c, double kp, bool surfaceValue, double surfaceFactor);

// The layer's range for verticalWallDistance; then F 16 = max(F 16, 1e-6)
// in the case parameters, Karman = 0.4, nothing of these with F 305 1 or 2
// (the per-face routines touch neither).
void prepareWallLaws();

void wallLaws(int first, int last);

// The coupled solution's wall laws (F 170): the rough log law on every wall
// face of CellFirst..CellLast, added to the five rows of FastCoeff and
// Csourcem (U, V, W, k, epsilon) at once, one contribution per wall face in
// every row. Raises F 16 to at least 1e-4 and sets Karman; serial. Nothing is
// done without the coupled arrays.
void wallLawsFast();

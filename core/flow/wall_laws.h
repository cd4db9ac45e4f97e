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

inline bool isWallFace(int f) { return Fflagflow[f] == -1; }

inline bool cellHasWallFace(int c) {
    return isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]) || isWallFace(Csurfs[c]) ||
           isWallFace(Csurfn[c]) || isWallFace(Csurft[c]) || isWallFace(Csurfb[c]);
}

// F 16 = max(F 16, 1e-6) in the case parameters, Karman = 0.4; nothing with
// F 305 1 or 2 (the per-face routines touch neither).
void prepareWallLaws();

void wallLaws(int first, int last);

// The wall terms of the five coupled fields of the fast flow loop (F 170):
// FastCoeff and Csourcem rows 0-4 of the wall cells of CellFirst..CellLast.
void wallLawsFast();

// Per-face wall laws of F 305: the shear of each wall face, the k terms and
// the pinned epsilon of each pair of wall sides, with C_mu 0.09 and kappa 0.4
// whatever the case says and the roughness Croughness on every face.
//
// The factor u / u* comes from logLawFactor by F 15 (0 rough, 5 smooth, 8
// transitional); it is chosen once per call and the cell loops are built for
// it. A viscous factor of 0 (k = 0) gives the laminar limits of wallLaws, and
// another F 15 the rough law with a warning. F 305 2 spreads the bed shear
// over the cells within the bed-form height: the walk up a column stays in
// the chunk of a parallel caller, whose chunks end at column tops.
#include "core/flow/per_face_wall_laws.h"

#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/log.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double Pin30 = 1e30;
constexpr double KTermFactor = 164.31676725154983;  // 1000 x 0.09^0.75
constexpr double EpsilonFactor = 1.643e29;          // 1e30 x 0.09^0.75, rounded

enum class FaceLaw { Rough, Smooth, Transitional };

std::atomic<bool> UnknownLawNoted{false};

// The law of F 15; one without a per-face form is the rough law, said once
// per run.
FaceLaw faceLaw() {
    const int law = Fint(15);
    switch (law) {
    case 0: return FaceLaw::Rough;
    case 5: return FaceLaw::Smooth;
    case 8: return FaceLaw::Transitional;
    default:
        if (!UnknownLawNoted.exchange(true))
            logPrintf("Warning: F 15 = %d has no per-face wall law (F 305), the rough log law is used\n", law);
        return FaceLaw::Rough;
    }
}

template <FaceLaw Law>
double factor(double yplus, double eta, double minFactor) {
    if (Law == FaceLaw::Smooth) return yplus < SublayerEdge ? yplus : 2.5 * std::log(9.0 * yplus);
    if (Law == FaceLaw::Transitional) {
        // The limit of the rule below as y+ goes to 0 (where it is -inf x 0).
        if (!(yplus > 0.0)) return 0.025;
        const double ksplus = yplus / eta;
        double f;
        if (ksplus < 2.25) {
            f = 2.5 * std::log(9.0 * yplus);
        } else if (ksplus > 90.0) {
            f = 2.5 * std::log(30.0 * eta);
        } else {
            const double lk = std::log(ksplus);
            f = 2.5 * std::log(yplus) + 5.5 + (3.0 - 2.5 * lk) * std::sin((lk - 0.811) * 0.4258);
        }
        if (yplus < 11.7) f = f * yplus / 11.7;
        return std::max(f, 0.025);
    }
    return std::max(2.5 * std::log(30.0 * eta), minFactor);
}

// The options of one call, read once.
struct FaceOptions {
    int equation;
    int model;         // F 24
    double kFloor;     // F 138
    double minFactor;  // first F 139 value
};

FaceOptions readFaceOptions() { return {Equation, TurbulenceModel, Freal(138), Freal(139, 1)}; }

// The wall quantities of cell c at wall distance y.
struct FaceCell {
    double kp;      // max(k, F 138)
    double r3;      // 31.62 sqrt(300 k')
    double yplus;   // sqrt(0.3 k) y 1e6 with the unbounded k
    double eta;     // y / ks
};

FaceCell faceCell(int c, double y, double kFloor) {
    const double kin = Ckinen[c];
    FaceCell w;
    w.kp = kin > kFloor ? kin : kFloor;
    w.r3 = 31.62 * std::sqrt(300.0 * w.kp);
    w.yplus = (kin > 0.0 ? std::sqrt(0.3 * kin) : 0.0) * y * 1e6;
    w.eta = y / (Croughness[c] + 1e-20);
    return w;
}

// Shear coefficient T of a wall face of area `area` at distance y.
template <FaceLaw Law>
double shearOf(int c, double y, double area, const FaceOptions& o) {
    const FaceCell w = faceCell(c, y, o.kFloor);
    return shearFromFactor(w.r3, area, factor<Law>(w.yplus, w.eta, o.minFactor), y);
}

// Cap += T, Csource += T (u.n) n_E: u.n with all three components and n_E
// the normal's component of the equation (z for any but 1 and 2).
void addFaceShear(int c, int f, double t, double cap, int equation) {
    const double nx = Fvecx[f], ny = Fvecy[f], nz = Fvecz[f];
    const double un = Cxvel[c] * nx + Cyvel[c] * ny + Czvel[c] * nz;
    const double ne = equation == 1 ? nx : equation == 2 ? ny : nz;
    Cap[c] += cap;
    Csource[c] += t * un * ne;
}

template <FaceLaw Law>
void shearOfFace(int c, int f, double distance, const FaceOptions& o) {
    const double y = wallDistance(distance);
    if (!(y > 0.0)) return;  // a wall at no known distance adds nothing
    const double t = shearOf<Law>(c, y, Fareas[f], o);
    addFaceShear(c, f, t, t, o.equation);
}

template <FaceLaw Law>
void kSourceOf(int c, double distance, const FaceOptions& o) {
    const double y = wallDistance(distance);
    if (!(y > 0.0)) return;
    const FaceCell w = faceCell(c, y, o.kFloor);
    const double f = factor<Law>(w.yplus, w.eta, o.minFactor);
    const double vol = Cvol[c];
    const double speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
    Cap[c] += KTermFactor * std::sqrt(w.kp) * f / y * vol;
    Csource[c] += productionFactor(w.r3, f, y) * speed2 / y * vol;
}

// Epsilon of one pair of wall sides; a side pair takes the distance to the
// nearest wall (the bed, or the lid when `lidCounts`).
void epsilonOf(int c, double distance, bool side, bool lidCounts, const FaceOptions& o) {
    if (o.model == 14 || o.model == 15) return;
    double y = wallDistance(distance);
    if (side) y = std::min(y, bedOrLidDistance(c, lidCounts));
    const double kin = Ckinen[c];
    const double kp = kin > o.kFloor ? kin : o.kFloor;
    const double k15 = kp * std::sqrt(kp);
    if (o.model == 16) {
        pinWallEpsilon(c, k15 * Pin30 / (0.21908 * y + 1e-20));
    } else if (y > 0.0) {
        pinWallEpsilon(c, k15 * EpsilonFactor / (0.4 * y));
    }
}

bool eastWestWall(int c) { return isWallFace(Csurfe[c]) || isWallFace(Csurfw[c]); }
bool southNorthWall(int c) { return isWallFace(Csurfs[c]) || isWallFace(Csurfn[c]); }

// ------------------------------------------------------------ F 305 1

template <FaceLaw Law>
void allFaces(int first, int last, const FaceOptions& o) {
    for (int c = first; c <= last; ++c)
        if (cellHasWallFace(c)) Cap[c] = Csource[c] = 0.0;
    const int eq = o.equation;
    if (eq >= 1 && eq <= 3) {
        for (int c = first; c <= last; ++c) {
            const int faces[6] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]};
            const double y = verticalWallDistance(c);
            const double distances[6] = {Cidist[c], Cidist[c], Cjdist[c], Cjdist[c], y, y};
            for (int i = 0; i < 6; ++i)
                if (isWallFace(faces[i])) shearOfFace<Law>(c, faces[i], distances[i], o);
        }
    } else if (eq == 5) {
        for (int c = first; c <= last; ++c) {
            if (eastWestWall(c)) kSourceOf<Law>(c, Cidist[c], o);
            if (southNorthWall(c)) kSourceOf<Law>(c, Cjdist[c], o);
            if (isWallFace(Csurft[c]) || isWallFace(Csurfb[c])) kSourceOf<Law>(c, verticalWallDistance(c), o);
        }
    } else if (eq == 6) {
        for (int c = first; c <= last; ++c) {
            if (eastWestWall(c)) epsilonOf(c, Cidist[c], true, true, o);
            if (southNorthWall(c)) epsilonOf(c, Cjdist[c], true, true, o);
            if (isWallFace(Csurft[c]) || isWallFace(Csurfb[c])) epsilonOf(c, verticalEpsilonDistance(c), false, true, o);
        }
    }
}

// ------------------------------------------------------------ F 305 2

bool wallBesideOrBelow(int c) { return eastWestWall(c) || southNorthWall(c) || isWallFace(Csurfb[c]); }

// The bed shear T of bed cell c spread over the cells of its column whose
// centres lie within the bed-form height (at least c itself).
template <FaceLaw Law>
void bedFormShear(int c, int bottom, const FaceOptions& o) {
    const double y = wallDistance(verticalWallDistance(c));
    if (!(y > 0.0)) return;
    const double t = shearOf<Law>(c, y, Fareas[bottom], o);
    addFaceShear(c, bottom, t, 0.0, o.equation);
    const double h = Bformheight && Cbedcell ? Bformheight[Cbedcell[c]] : 0.0;
    int n = 0;
    double z = 0.0;
    for (int m = c; m > 0; m = Ccellt[m]) {
        z += Ckdist[m];
        if (z > h) break;
        z += Ckdist[m];
        ++n;
    }
    if (n == 0) n = 1;
    const double share = t / n;
    int m = c;
    for (int i = 0; i < n; ++i, m = Ccellt[m]) Cap[m] += share;
}

template <FaceLaw Law>
void noTop(int first, int last, const FaceOptions& o) {
    for (int c = first; c <= last; ++c)
        if (wallBesideOrBelow(c)) Cap[c] = Csource[c] = 0.0;
    const int eq = o.equation;
    if (eq <= 3) {
        for (int c = first; c <= last; ++c) {
            const int faces[4] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c]};
            const double distances[4] = {Cidist[c], Cidist[c], Cjdist[c], Cjdist[c]};
            for (int i = 0; i < 4; ++i)
                if (isWallFace(faces[i])) shearOfFace<Law>(c, faces[i], distances[i], o);
            if (isWallFace(Csurfb[c])) bedFormShear<Law>(c, Csurfb[c], o);
        }
    } else if (eq == 5) {
        for (int c = first; c <= last; ++c) {
            if (eastWestWall(c)) kSourceOf<Law>(c, Cidist[c], o);
            if (southNorthWall(c)) kSourceOf<Law>(c, Cjdist[c], o);
            if (isWallFace(Csurfb[c])) kSourceOf<Law>(c, verticalWallDistance(c), o);
        }
    } else {
        for (int c = first; c <= last; ++c) {
            if (eastWestWall(c)) epsilonOf(c, Cidist[c], true, false, o);
            if (southNorthWall(c)) epsilonOf(c, Cjdist[c], true, false, o);
            if (isWallFace(Csurfb[c])) epsilonOf(c, verticalEpsilonDistance(c), false, false, o);
        }
    }
}

}  // namespace

void resetPerFaceWallLawNote() { UnknownLawNoted.store(false); }

double logLawFactor(double yplus, double eta) {
    const double minFactor = Freal(139, 1);
    switch (faceLaw()) {
    case FaceLaw::Smooth: return factor<FaceLaw::Smooth>(yplus, eta, minFactor);
    case FaceLaw::Transitional: return factor<FaceLaw::Transitional>(yplus, eta, minFactor);
    default: return factor<FaceLaw::Rough>(yplus, eta, minFactor);
    }
}

void wallShear(int c, const int* faces, const double* distances) {
    const FaceOptions o = readFaceOptions();
    switch (faceLaw()) {
    case FaceLaw::Smooth: shearOfFace<FaceLaw::Smooth>(c, faces[c], distances[c], o); break;
    case FaceLaw::Transitional: shearOfFace<FaceLaw::Transitional>(c, faces[c], distances[c], o); break;
    default: shearOfFace<FaceLaw::Rough>(c, faces[c], distances[c], o); break;
    }
}

void wallKSource(int c, const double* distances) {
    const FaceOptions o = readFaceOptions();
    switch (faceLaw()) {
    case FaceLaw::Smooth: kSourceOf<FaceLaw::Smooth>(c, distances[c], o); break;
    case FaceLaw::Transitional: kSourceOf<FaceLaw::Transitional>(c, distances[c], o); break;
    default: kSourceOf<FaceLaw::Rough>(c, distances[c], o); break;
    }
}

void wallEpsilon(int c, const double* distances) {
    epsilonOf(c, distances[c], distances != Ckdist, true, readFaceOptions());
}

void wallLawsAllFaces(int first, int last) {
    const FaceOptions o = readFaceOptions();
    switch (faceLaw()) {
    case FaceLaw::Smooth: allFaces<FaceLaw::Smooth>(first, last, o); break;
    case FaceLaw::Transitional: allFaces<FaceLaw::Transitional>(first, last, o); break;
    default: allFaces<FaceLaw::Rough>(first, last, o); break;
    }
}

void wallLawsNoTop(int first, int last) {
    const FaceOptions o = readFaceOptions();
    if (!(o.equation >= 1 && o.equation <= 3) && o.equation != 5 && o.equation != 6) return;
    switch (faceLaw()) {
    case FaceLaw::Smooth: noTop<FaceLaw::Smooth>(first, last, o); break;
    case FaceLaw::Transitional: noTop<FaceLaw::Transitional>(first, last, o); break;
    default: noTop<FaceLaw::Rough>(first, last, o); break;
    }
}

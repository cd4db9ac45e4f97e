#include "core/flow/face_fluxes.h"

#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"

#include <atomic>
#include <cmath>

namespace {

// The forms of the velocity and pressure terms, in the order they are chosen.
enum class Form {
    Piezometric,          // F 36 11
    Triangle,             // F 235 13
    Plain,                // F 113 1 (or 0 with the sixth F 69 integer 0)
    Shallow,              // F 113 2
    OneSided,             // F 113 3
    OneSidedLimited,      // F 113 4
    SecondOrder,          // F 113 5
    SecondOrderHalf,      // F 113 6
    HalfLimited,          // F 113 7
    HalfTriangleLimited,  // F 113 8
    Baroclinic,           // sixth F 69 integer > 0
};

// Slopes at a cell whose far cell is missing: none (no pressure term unless
// both far cells exist), first order or second order one-sided.
enum class Missing { NoTerm, FirstOrder, SecondOrder };

constexpr Missing missingOf(Form f) {
    switch (f) {
        case Form::OneSided:
        case Form::OneSidedLimited: return Missing::FirstOrder;
        case Form::SecondOrder:
        case Form::SecondOrderHalf:
        case Form::Baroclinic: return Missing::SecondOrder;
        default: return Missing::NoTerm;
    }
}
constexpr bool halfSlopeWeights(Form f) {
    return f == Form::SecondOrderHalf || f == Form::HalfLimited || f == Form::HalfTriangleLimited;
}
constexpr bool timeAveraged(Form f) {
    return f != Form::Triangle && f != Form::SecondOrder && f != Form::HalfTriangleLimited;
}
// Whether the second F 69 integer > 9 switches the term off at bottom faces.
constexpr bool bottomRule(Form f) { return f != Form::Triangle && f != Form::HalfTriangleLimited; }
constexpr bool limited(Form f) { return f == Form::OneSidedLimited || f == Form::HalfLimited; }

// Everything a call reads of the case parameters, read once.
struct FluxCall {
    Form form;
    bool average;     // F 61 time weighting with the previous velocities
    bool bottomZero;  // second F 69 integer > 9
    double k;         // InvRelaxU |F 21|
    double shallow;   // F 86
    double thin;      // first F 94 value
    bool clamp;       // F 203 4
    bool surface;     // F 36 50 or F 51 given
};

std::atomic<bool> NoFormNoted{false};
std::atomic<bool> BalanceNoted{false};

bool oldVelocities() { return Cxvel_old && Cyvel_old && Czvel_old; }

Form selectForm() {
    if (Fint(36) == 11) return Form::Piezometric;
    if (Fint(235) == 13) return Form::Triangle;
    const int v = Fint(113), sixth = Fint(69, 6);
    if ((v == 0 && sixth == 0) || v == 1) return Form::Plain;
    switch (v) {
        case 2: return Form::Shallow;
        case 3: return Form::OneSided;
        case 4: return Form::OneSidedLimited;
        case 5: return Form::SecondOrder;
        case 6: return Form::SecondOrderHalf;
        case 7: return Form::HalfLimited;
        case 8: return Form::HalfTriangleLimited;
        default: break;
    }
    if (sixth > 0) return Form::Baroclinic;
    // No form of its own: rather the plain fluxes than stale ones.
    if (!NoFormNoted.exchange(true))
        logPrintf("Warning: F 113 = %d with sixth F 69 integer %d has no face-flux form, the plain form is used\n", v,
                  sixth);
    return Form::Plain;
}

FluxCall currentCall() {
    FluxCall call;
    call.form = selectForm();
    // Without stored previous velocities there is nothing to average with.
    call.average = Freal(61) > 1e-8 && oldVelocities();
    call.bottomZero = Fint(69, 2) > 9;
    call.k = InvRelaxU * std::fabs(Freal(21));
    call.shallow = Freal(86);
    call.thin = Freal(94, 1);
    call.clamp = Fint(203) == 4;
    // Only the surface method that moves the surface by these fluxes opens
    // the top faces; the Coriolis switch (F 51) must not, or a lid leaks.
    // With the top-cell storage the level follows the stored water and the
    // surface stays closed.
    call.surface = Fint(36) == 50 && !levelFromTopCellPressure();
    return call;
}

// The face loop of one form. The grid step stores, for each cell of a face,
// the cell beyond it on the face line and the distance from the face to its
// centre: Fcell11 and Fdist1 belong to Fcell1, Fcell22 and Fdist2 to Fcell2.
// The interpolation weight of a cell is the distance to the other cell's
// centre over the sum of both.
template <Form F, bool Average, bool BottomZero>
void faceLoop(const FluxCall& call, int first, int last) {
    constexpr Missing missing = missingOf(F);
    constexpr bool half = halfSlopeWeights(F);
    const int *cell1 = Fcell1, *cell2 = Fcell2, *beyond1 = Fcell11, *beyond2 = Fcell22;
    const int *type1 = Ftype1, *type2 = Ftype2;
    const double *dist1 = Fdist1, *dist2 = Fdist2, *ax = Fax, *ay = Fay, *az = Faz, *area = Fareas;
    const double *u = Cxvel, *v = Cyvel, *w = Czvel, *p = Cpres, *inv = CinvAp;
    const double *uo = Cxvel_old, *vo = Cyvel_old, *wo = Czvel_old;
    double* flux = Fflux;
    const double kfac = call.k;

    for (int f = first; f <= last; ++f) {
        const int c1 = cell1[f], c2 = cell2[f];
        if (c1 == 0 || c2 == 0) {
            flux[f] = 0.0;
            continue;
        }
        const double d1 = dist1[f], d2 = dist2[f], sum = d1 + d2;
        const double w1 = sum > 0.0 ? d2 / sum : 0.5;
        const double w2 = 1.0 - w1;

        double uf = w1 * u[c1] + w2 * u[c2];
        double vf = w1 * v[c1] + w2 * v[c2];
        double wf = w1 * w[c1] + w2 * w[c2];
        if constexpr (Average) {
            uf = 0.5 * (uf + w1 * uo[c1] + w2 * uo[c2]);
            vf = 0.5 * (vf + w1 * vo[c1] + w2 * vo[c2]);
            wf = 0.5 * (wf + w1 * wo[c1] + w2 * wo[c2]);
        }
        const double q = uf * ax[f] + vf * ay[f] + wf * az[f];

        const int a1 = beyond1[f], a2 = beyond2[f];
        bool term = missing == Missing::NoTerm ? (a1 != 0 && a2 != 0) : (a1 != 0 || a2 != 0);
        if constexpr (BottomZero) {
            if (type1[f] == 5 || type2[f] == 5) term = false;
        }
        if constexpr (F == Form::SecondOrder) {
            // Single-cell columns in water shallower than the first F 94 value.
            if (Ccellb[c1] == 0 && Ccellt[c1] == 0 && Ccellb[c2] == 0 && Ccellt[c2] == 0 &&
                (Ckdist[c1] < call.thin || Ckdist[c2] < call.thin))
                term = false;
        }

        double r = 0.0;
        if (term) {
            double p1 = p[c1], p2 = p[c2], pa1 = p[a1], pa2 = p[a2];
            if constexpr (F == Form::Piezometric) {
                // Lateral faces compare piezometric levels.
                if (type1[f] >= 1 && type1[f] <= 4) {
                    const double* z = Czcenter;
                    p1 += 9810.0 * z[c1];
                    p2 += 9810.0 * z[c2];
                    pa1 += 9810.0 * z[a1];
                    pa2 += 9810.0 * z[a2];
                }
            }
            double g1, g2;
            if (missing == Missing::NoTerm || a1 != 0)
                g1 = 0.5 * (p2 - pa1);
            else if (missing == Missing::FirstOrder)
                g1 = p2 - p1;
            else
                g1 = 0.5 * (4.0 * p2 - 3.0 * p1 - pa2);
            if (missing == Missing::NoTerm || a2 != 0)
                g2 = 0.5 * (pa2 - p1);
            else if (missing == Missing::FirstOrder)
                g2 = p2 - p1;
            else
                g2 = 0.5 * (3.0 * p2 - 4.0 * p1 + pa1);

            double density = 0.0;
            if constexpr (F == Form::Baroclinic) {
                const int t1 = type1[f], t2 = type2[f];
                if (t1 == 1 || t2 == 1) {
                    g1 += 0.5 * Cdensitygrad[c1];
                    g2 += 0.5 * Cdensitygrad[c2];
                    density -= Fdensitygrad[f];
                }
                if (t1 == 2 || t2 == 2) {
                    g1 += 0.5 * Cdensitygradx[c1];
                    g2 += 0.5 * Cdensitygradx[c2];
                    density -= Fdensitygrad[f];
                }
            }

            const double wg1 = half ? 0.5 : w1, wg2 = half ? 0.5 : w2;
            double k = (w1 * inv[c1] + w2 * inv[c2]) * kfac * area[f] * area[f];
            if constexpr (F == Form::Triangle) {
                if (Ctrekant[c1] > 0 || Ctrekant[c2] > 0) k *= 2.0;
            }
            r = (wg1 * g1 + wg2 * g2 - (p2 - p1) + density) * k;

            bool limit = limited(F);
            if constexpr (F == Form::HalfTriangleLimited) limit = Ctrekant[c1] > 0 || Ctrekant[c2] > 0;
            if (limit && std::fabs(r) > 0.2 * std::fabs(q)) r = std::copysign(0.2 * std::fabs(q), r);
        }

        double result = 1000.0 * (q + r);
        if constexpr (F == Form::Shallow) {
            if (type1[f] <= 4 && Fdepth[f] < call.shallow) result = 0.0;
        }
        flux[f] = result;
    }
}

using LoopFunction = void (*)(const FluxCall&, int, int);

template <Form F>
LoopFunction loopOf(bool average, bool bottomZero) {
    // Forms without the averaging or the bottom rule share one loop.
    average = average && timeAveraged(F);
    bottomZero = bottomZero && bottomRule(F);
    if (average) return bottomZero ? &faceLoop<F, true, true> : &faceLoop<F, true, false>;
    return bottomZero ? &faceLoop<F, false, true> : &faceLoop<F, false, false>;
}

LoopFunction loopFor(const FluxCall& call) {
    const bool a = call.average, b = call.bottomZero;
    switch (call.form) {
        case Form::Piezometric: return loopOf<Form::Piezometric>(a, b);
        case Form::Triangle: return loopOf<Form::Triangle>(a, b);
        case Form::Plain: return loopOf<Form::Plain>(a, b);
        case Form::Shallow: return loopOf<Form::Shallow>(a, b);
        case Form::OneSided: return loopOf<Form::OneSided>(a, b);
        case Form::OneSidedLimited: return loopOf<Form::OneSidedLimited>(a, b);
        case Form::SecondOrder: return loopOf<Form::SecondOrder>(a, b);
        case Form::SecondOrderHalf: return loopOf<Form::SecondOrderHalf>(a, b);
        case Form::HalfLimited: return loopOf<Form::HalfLimited>(a, b);
        case Form::HalfTriangleLimited: return loopOf<Form::HalfTriangleLimited>(a, b);
        case Form::Baroclinic: return loopOf<Form::Baroclinic>(a, b);
    }
    return loopOf<Form::Plain>(a, b);
}

bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Nested-block interface faces carry no flux, wherever they lie.
void zeroInterfaceFaces() {
    if (!InterfaceFace || NoInterfaceFaces <= 0) return;
    // Entry 0 is not used, so the list holds F 65 (4th) - 1 entries.
    const int n = NoInterfaceFaces < Fint(65, 4) - 1 ? NoInterfaceFaces : Fint(65, 4) - 1;
    for (int k = 1; k <= n; ++k) {
        const int f = InterfaceFace[k];
        if (isFace(f)) Fflux[f] = 0.0;
    }
}

// The face of a side touching several cells of another block carries the sum
// of their fluxes. A list that names no valid cells or faces leaves the face.
void sumSide(int c, const int* count, int* const* list, const int* ownFace, const int* theirFace) {
    const int n = count[c];
    if (n <= 0 || !list[c]) return;
    const int face = ownFace[c], start = list[c][0];
    if (!isFace(face) || !isCell(start) || !isCell(start + n - 1)) return;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const int g = theirFace[start + k];
        if (!isFace(g)) return;
        sum += Fflux[g];
    }
    Fflux[face] = sum;
}

void nonConformalSides() {
    if (Fint(137) <= 0 || !CnoEast || !CnoWest || !CnoSouth || !CnoNorth || !CnbEast || !CnbWest || !CnbSouth ||
        !CnbNorth)
        return;
    for (int c = 1; c <= NoCells; ++c) {
        sumSide(c, CnoEast, CnbEast, Csurfe, Csurfw);
        sumSide(c, CnoWest, CnbWest, Csurfw, Csurfe);
        sumSide(c, CnoSouth, CnbSouth, Csurfs, Csurfn);
        sumSide(c, CnoNorth, CnbNorth, Csurfn, Csurfs);
    }
}

// Very flat cells (height below 1 % of their plan size) pass at most the flux
// their horizontal speed could carry up or down.
void thinCellClamp(int first, int last) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || (Ftype1[f] != 6 && Ftype2[f] != 6)) continue;
        const double plan = Cidist[c1] + Cidist[c2] + Cjdist[c1] + Cjdist[c2];
        if (!(plan > 0.0)) continue;
        const double r = (Ckdist[c1] + Ckdist[c2]) / plan;
        if (!(r < 0.01)) continue;
        const double s1 = std::sqrt(Cxvel[c1] * Cxvel[c1] + Cyvel[c1] * Cyvel[c1]);
        const double s2 = std::sqrt(Cxvel[c2] * Cxvel[c2] + Cyvel[c2] * Cyvel[c2]);
        const double limit = 0.5 * (s1 + s2) * r * 1000.0 * Fareas[f];
        double v = Fflux[f];
        if (v > limit) v = limit;
        if (v < -limit) v = -limit;
        Fflux[f] = v;
    }
}

// The top face of a face's first cell takes that cell's velocity.
void surfaceFaces(const FluxCall& call, int first, int last) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f];
        if (c1 <= 0 || Csurft[c1] != f) continue;
        double u = Cxvel[c1], v = Cyvel[c1], w = Czvel[c1];
        if (call.average) {
            u = 0.5 * (u + Cxvel_old[c1]);
            v = 0.5 * (v + Cyvel_old[c1]);
            w = 0.5 * (w + Czvel_old[c1]);
        }
        Fflux[f] = 1000.0 * (u * Fax[f] + v * Fay[f] + w * Faz[f]);
    }
}

// The part of first..last that lies on existing faces.
IndexRange faceRange(int first, int last) {
    if (first < 1) first = 1;
    if (last > NoSurfaces) last = NoSurfaces;
    return {first, last};
}

// One side of the block 1/2 interface: the given face of every cell of the
// columns (i, j0..j1), each walked from its lowest cell upward.
struct BlockSide {
    int i, j0, j1;
    const int* face;
};

bool sideInsideArrays(const BlockSide& s) {
    return zval && s.i >= 0 && s.i <= ni + 1 && s.j0 >= 0 && s.j1 <= nj + 1;
}

template <class Visit>
void forSideFaces(const BlockSide& s, Visit visit) {
    for (int j = s.j0; j <= s.j1; ++j) {
        int c = static_cast<int>(zval[s.i][j][0]);
        // A broken column link cannot walk for ever.
        for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
            const int f = s.face[c];
            if (isFace(f)) visit(f);
        }
    }
}

double sideSum(const BlockSide& s) {
    double sum = 0.0;
    forSideFaces(s, [&sum](int f) { sum += Fflux[f]; });
    return sum;
}

void scaleSide(const BlockSide& s, double factor) {
    forSideFaces(s, [factor](int f) { Fflux[f] *= factor; });
}

void noteBalance(const char* why, double a, double b) {
    if (BalanceNoted.exchange(true)) return;
    if (why)
        logPrintf("Warning: F 348 needs blocks 1 and 2 %s, the fluxes between them are not balanced\n", why);
    else
        logPrintf("Warning: the fluxes between blocks 1 and 2 are not balanced, their side sums are %g and %g\n", a, b);
}

}  // namespace

void balanceBlockFluxes() {
    if (NoBlocks < 2) {
        noteBalance("in the grid", 0, 0);
        return;
    }
    const BlockRecord &b1 = BlockTable[1], &b2 = BlockTable[2];
    BlockSide a, b;
    if (Fint(348) == 1) {
        a = {b1.iend, b1.jstart, b1.jend, Csurfe};
        b = {b2.istart, b2.jstart, b2.jend, Csurfw};
    } else {
        a = {b2.istart, b2.jstart, b2.jend, Csurfe};
        b = {b1.iend, b1.jstart, b1.jend, Csurfw};
    }
    if (!sideInsideArrays(a) || !sideInsideArrays(b)) {
        noteBalance("inside the grid arrays", 0, 0);
        return;
    }
    const double sa = sideSum(a), sb = sideSum(b);
    // A zero sum has no factor, and sums of opposite sign would turn one side
    // round; NaN fails these tests as well.
    if (!(std::fabs(sa) >= 1e-20) || !(std::fabs(sb) >= 1e-20) || !(sa * sb > 0.0)) {
        noteBalance(nullptr, sa, sb);
        return;
    }
    const double mean = 0.5 * (sa + sb);
    scaleSide(a, mean / sa);
    scaleSide(b, mean / sb);
}

void faceFluxes(int first, int last) {
    const FluxCall call = currentCall();
    const IndexRange r = faceRange(first, last);
    loopFor(call)(call, r.first, r.last);
    zeroInterfaceFaces();
    nonConformalSides();
    if (call.clamp) thinCellClamp(r.first, r.last);
    if (call.surface) surfaceFaces(call, r.first, r.last);
    if (Fint(348) > 0) balanceBlockFluxes();
}

void faceFluxesChunks(int first, int last) {
    const FluxCall call = currentCall();
    const LoopFunction loop = loopFor(call);
    const IndexRange range = faceRange(first, last);
    const int chunks = Fint(206) > 0 ? Fint(206) : 1;
#pragma omp parallel
    {
        const IndexRange mine = myThreadRange(range.first, range.last, chunks);
        loop(call, mine.first, mine.last);
        // The steps reaching beyond the chunk see every chunk's fluxes, and the
        // order of the serial call is kept (a surface face may be an interface
        // face).
#pragma omp barrier
#pragma omp single
        {
            zeroInterfaceFaces();
            nonConformalSides();
        }
        if (call.clamp) thinCellClamp(mine.first, mine.last);
        if (call.surface) surfaceFaces(call, mine.first, mine.last);
    }
    if (Fint(348) > 0) balanceBlockFluxes();
}

void resetFaceFluxNotes() {
    NoFormNoted = false;
    BalanceNoted = false;
}

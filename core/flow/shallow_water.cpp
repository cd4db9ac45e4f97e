#include "core/flow/shallow_water.h"

#include "core/grid/metric.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

void (*Observer)() = nullptr;

constexpr double HalfG = 4.905;  // g / 2
constexpr double G = 9.81;

// The fixed inflow state: depth, discharge per width (velocity 0.3) and the
// x and y momentum fluxes that go with them.
constexpr double InflowDepth = 0.22;
constexpr double InflowDischarge = 0.066;
constexpr double InflowMomentumX = 0.257202;  // 0.066 * 0.3 + 4.905 * 0.22^2
constexpr double InflowMomentumY = 0.237402;  // 4.905 * 0.22^2
// Normal of the inflow cells' top face.
constexpr double InflowNormalX = 0.1, InflowNormalZ = 0.994987;

constexpr double OutflowFloor = 0.2;
constexpr double LevelFloor = 0.1;
constexpr double PredictorLimit = 0.05;
// Fourth-difference damping of the x-face fluxes, times the fastest wave
// speed |u| + sqrt(g h). The predictor alone barely couples neighbouring
// cells (the face mean does not see an odd-even pattern), so such a pattern,
// once started at a boundary, grows until a cell drains. The fourth
// difference vanishes on a linear profile and leaves smooth flow alone; with
// it the scheme needs (|u| + sqrt(g h)) F 17 / dx below about 0.75.
constexpr double Damping = 1.0 / 16.0;

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

double depth(int c) { return SWrecord3[0][c]; }

void setCellFluxes(int c, double h, double hu) {
    const double u = hu / h;
    SWrecord1[0][c] = hu;
    SWrecord1[1][c] = u * hu + HalfG * h * h;
    SWrecord1[2][c] = 0.0;
    SWrecord2[0][c] = 0.0;
    SWrecord2[1][c] = 0.0;
    SWrecord2[2][c] = HalfG * h * h;
}

void initialState(const BlockRecord& b) {
    const double h = 2.0 * Ckdist[b.cellstart];
    for (int c = b.cellstart; c <= b.cellend; ++c) {
        SWrecord3[0][c] = h;
        SWrecord3[1][c] = 0.2 * h;
        SWrecord3[2][c] = 0.0;
        setCellFluxes(c, h, 0.2 * h);
    }
    for (int c = b.cellstart; c <= b.cellend; ++c) {
        if (Ccellw[c] != 0) continue;
        Pz[Cpoint5[c]] = Pz[Cpoint8[c]] = InflowDepth;
        const int w = Csurfw[c];
        if (isFace(w)) {
            SWfaceX[0][w] = InflowDischarge;
            SWfaceX[1][w] = InflowMomentumX;
            SWfaceX[2][w] = 0.0;
            SWfaceX[3][w] = InflowDepth;
            SWfaceY[0][w] = SWfaceY[1][w] = 0.0;
            SWfaceY[2][w] = InflowMomentumY;
        }
        SWrecord1[0][c] = InflowDischarge;
        SWrecord1[1][c] = InflowMomentumX;
        SWrecord1[2][c] = 0.0;
        const int t = Csurft[c];
        if (isFace(t)) {
            Fvecx[t] = InflowNormalX;
            Fvecz[t] = InflowNormalZ;
        }
    }
}

// Adds the fourth-difference damping to the mass and momentum fluxes of the
// x face f between c1 (west) and c2 (east); a missing cell beyond them is
// extrapolated linearly, so the damping stays zero on a linear profile.
void damp(int f, int c1, int c2, double speed) {
    const int a = Ccellw[c1], z = Ccelle[c2];
    for (int l = 0; l < 2; ++l) {
        const double u1 = SWrecord3[l][c1], u2 = SWrecord3[l][c2];
        const double u0 = isCell(a) ? SWrecord3[l][a] : 2.0 * u1 - u2;
        const double u3 = isCell(z) ? SWrecord3[l][z] : 2.0 * u2 - u1;
        SWfaceX[l][f] += Damping * speed * (u3 - 3.0 * u2 + 3.0 * u1 - u0);
    }
}

// The inflow face of cell c holds the discharge (0.066 per metre, through a
// face of depth 0.22), but its momentum flux takes the pressure of the cell's
// own depth h. Holding the pressure of 0.22 as well fixes two quantities at
// a subcritical inflow, where only one wave enters: a deeper inflow cell is
// then pushed back, passes less water on, deepens further, and drains its
// neighbour within a few hundred steps.
void inflowMomentum(int f, int c) {
    const double h = depth(c);
    if (!(h > 0.0)) return;
    SWfaceX[1][f] = InflowDischarge * InflowDischarge / h + HalfG * h * h;
}

// Step 1: the face values, in face order (an outflow face copies its cell's
// west face as it stands at that moment).
void faceValues(const BlockRecord& b, double dt) {
    for (int f = b.surfstart; f <= b.surfend; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (isCell(c1) && isCell(c2)) {
            const double k = dt / (2.0 * (Fdist1[f] + Fdist2[f]));
            for (int l = 0; l < 3; ++l) {
                SWfaceY[l][f] = 0.5 * (SWrecord2[l][c1] + SWrecord2[l][c2]);
                const double m = 0.5 * (SWrecord3[l][c1] + SWrecord3[l][c2]);
                double d = k * (SWrecord1[l][c2] - SWrecord1[l][c1]);
                d = d < 0.0 ? std::min(d, PredictorLimit * m) : std::max(d, -PredictorLimit * m);
                SWfaceX[l][f] = m - d;
            }
            const double h = SWfaceX[0][f], u = SWfaceX[1][f] / h;
            SWfaceX[0][f] = u * h;
            SWfaceX[1][f] = u * u * h + HalfG * h * h;
            SWfaceX[2][f] = 0.0;
            SWfaceX[3][f] = h;
            if (f == Csurfe[c1]) damp(f, c1, c2, std::fabs(u) + std::sqrt(G * std::max(h, 0.0)));
            continue;
        }
        const int c = isCell(c1) ? c1 : c2;
        if (!isCell(c)) continue;
        if (f == Csurfw[c]) {
            inflowMomentum(f, c);
            continue;
        }
        if (f == Csurfe[c]) {
            const int w = Csurfw[c];
            if (isFace(w))
                for (int l = 0; l < 3; ++l) {
                    SWfaceX[l][f] = SWfaceX[l][w];
                    SWfaceY[l][f] = SWfaceY[l][w];
                }
        } else {
            for (int l = 0; l < 3; ++l) {
                SWfaceX[l][f] = SWrecord1[l][c] * Fvecx[f];
                SWfaceY[l][f] = SWrecord2[l][c] * Fvecy[f];
            }
        }
        // An outflow face passes its west face's flux on unchanged: with the
        // fluxes taken over the face depth, that depth goes with them.
        SWfaceX[3][f] = f == Csurfe[c] && isFace(Csurfw[c]) ? SWfaceX[3][Csurfw[c]] : depth(c);
    }
}

double faceFlowX(int f) {
    if (!isFace(f)) return 0.0;
    return SWfaceX[0][f] * Fax[f] / SWfaceX[3][f] + SWfaceY[0][f] * Fay[f];
}

// The face values are per metre of width and the face area grows with the
// depth, so both the mass and the momentum flux through a face are the value
// times `Fax` over the face depth. (Dividing the momentum sum by the cell's
// depth instead leaves a spurious force of the flux times the depth gradient
// over the depth: half again the pressure gradient, which flattens the
// steady backwater profile to about 0.6 times its slope.)
double faceMomentumX(int f) { return isFace(f) ? SWfaceX[1][f] * Fax[f] / SWfaceX[3][f] : 0.0; }

// Step 2 for one cell; false when the cell has no positive depth.
bool updateCell(int c, double dt, double m2) {
    const double h0 = depth(c);
    if (!(h0 > 0.0)) return false;
    const int w = Csurfw[c], e = Csurfe[c], s = Csurfs[c], n = Csurfn[c];
    const double bottom = Faz[Csurfb[c]];
    const double h = h0 - dt * (faceFlowX(e) - faceFlowX(w) + faceFlowX(s) - faceFlowX(n)) / bottom;
    if (!(h > 0.0)) {
        SWrecord3[0][c] = h;
        return false;
    }
    double hu = SWrecord3[1][c] -
                dt * (faceMomentumX(e) - faceMomentumX(w) + faceMomentumX(s) - faceMomentumX(n)) / bottom;
    const double U = hu / h0;
    hu -= G * h0 * dt * U * std::fabs(U) / (m2 * std::pow(h0, 4.0 / 3.0));
    SWrecord3[0][c] = h;
    SWrecord3[1][c] = hu;
    SWrecord3[2][c] = 0.0;
    const double u = hu / h;
    Cxvel[c] = u;
    Cyvel[c] = 0.0;
    SWrecord1[0][c] = u * h0;
    SWrecord1[1][c] = u * u * h0 + HalfG * h0 * h0;
    SWrecord1[2][c] = 0.0;
    SWrecord2[0][c] = SWrecord2[1][c] = 0.0;
    SWrecord2[2][c] = HalfG * h0 * h0;
    return true;
}

// Step 2 over the block; the first cell (in cell order) that ran dry, 0 when
// none did. Each cell writes only its own values and reads faces, so the
// chunks give the serial result.
int updateCells(const BlockRecord& b, double dt, double m2) {
    int dry = INT_MAX;
    const bool parallel = Fint(206) > 0;
#pragma omp parallel for schedule(static) reduction(min : dry) if (parallel)
    for (int c = b.cellstart; c <= b.cellend; ++c)
        if (!updateCell(c, dt, m2) && c < dry) dry = c;
    return dry == INT_MAX ? 0 : dry;
}

// Mean depth of the cell, its neighbours a (along i) and b (along j) towards
// a corner and the diagonal cell between them.
double cornerDepth(int c, int a, int b, const int* towardsB, const int* towardsA) {
    int diagonal = isCell(a) ? towardsB[a] : 0;
    if (!isCell(diagonal) && isCell(b)) diagonal = towardsA[b];
    double sum = depth(c);
    int count = 1;
    for (int k : {a, b, diagonal})
        if (isCell(k)) {
            sum += depth(k);
            ++count;
        }
    return sum / count;
}

// Step 4: the inflow levels and the side faces.
void boundaryValues(const BlockRecord& b) {
    for (int c = b.cellstart; c <= b.cellend; ++c) {
        if (Ccellw[c] == 0) Pz[Cpoint5[c]] = Pz[Cpoint8[c]] = InflowDepth;
        for (int side : {0, 1}) {
            const int nb = side == 0 ? Ccelln[c] : Ccells[c];
            const int f = side == 0 ? Csurfn[c] : Csurfs[c];
            if (nb != 0 || !isFace(f)) continue;
            for (int l = 0; l < 3; ++l) SWfaceY[l][f] *= Fvecx[f];
        }
    }
}

bool arraysReady() {
    return SWrecord1 && SWrecord2 && SWrecord3 && SWfaceX && SWfaceY && SWrecord1[2] && SWrecord3[2] &&
           SWfaceX[3] && SWfaceY[2];
}

}  // namespace

void shallowWaterSurfacePoints(int first, int last) {
    for (int c = first; c <= last; ++c) {
        const int w = Ccellw[c], e = Ccelle[c], s = Ccells[c], n = Ccelln[c];
        double& p5 = Pz[Cpoint5[c]];
        double& p6 = Pz[Cpoint6[c]];
        double& p7 = Pz[Cpoint7[c]];
        double& p8 = Pz[Cpoint8[c]];
        p5 = cornerDepth(c, w, s, Ccells, Ccellw);
        p6 = cornerDepth(c, e, s, Ccells, Ccelle);
        p7 = cornerDepth(c, e, n, Ccelln, Ccelle);
        p8 = cornerDepth(c, w, n, Ccelln, Ccellw);
        for (double* p : {&p5, &p6, &p7, &p8}) {
            if (e == 0) *p = std::max(*p, OutflowFloor);
            *p = std::max(*p, LevelFloor);
        }
    }
}

void setShallowWaterObserver(void (*observer)()) { Observer = observer; }

int shallowWater() {
    if (Observer) {
        Observer();
        return 0;
    }
    if (Fint(311) == 0 || !arraysReady()) {
        LogScope log;
        log.printf("The F 311 data set has to be used in the control file when computing the \n");
        log.printf("Shallow-Water equations\n\n");
        return 0;
    }
    const int last = std::min(NoBlocks, MaxBlocks);
    if (last < 1 || BlockTable[last].kind != 1) {
        logPrintf("Error in computation of Shallow Water Equations: 2D block not correctly made\n");
        return 0;
    }
    const BlockRecord& b = BlockTable[last];
    // A block whose ranges are not inside the grid is not a usable 2D block either.
    if (b.cellstart < 1 || b.cellend < b.cellstart || b.cellend > NoCells || b.surfstart < 1 ||
        b.surfend > NoSurfaces) {
        logPrintf("Error in computation of Shallow Water Equations: 2D block not correctly made\n");
        return 0;
    }
    CellFirst = b.cellstart;
    CellLast = b.cellend;
    FaceFirst = b.surfstart;
    FaceLast = b.surfend;

    const double dt = Freal(17);
    const double M = Wreal(1, 1);
    const double m2 = M * M;
    initialState(b);
    const int steps = Kint(1, 1);
    for (int n = 0; n < steps; ++n) {
        faceValues(b, dt);
        if (const int c = updateCells(b, dt, m2)) {
            logPrintf("Error in computation of Shallow Water Equations: depth %le in cell %d at time step %d\n",
                      depth(c), c, n);
            return n;
        }
        shallowWaterSurfacePoints(b.cellstart, b.cellend);
        boundaryValues(b);
        // The points moved: the geometry has to be computed afresh.
        MetricComputed = 0;
        metric();
        logPrintf("Iter %d\n", n);
    }
    return steps;
}

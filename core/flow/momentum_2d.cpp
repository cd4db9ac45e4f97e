// U and V of the depth-averaged layer (type 2) and of the hydrostatic 3D grid
// (type 3). There is no W equation: the hydrostatic driver takes W from
// continuity.
#include "core/flow/coefficient_treatments.h"
#include "core/flow/column_pairs.h"
#include "core/flow/depth_averaged.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/flow_sources.h"
#include "core/flow/pressure_gradient.h"
#include "core/flow/stratification.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this the diagonal counts as vanished, since its reciprocal goes into CinvAp.
constexpr double SmallestDiagonal = 1e-30;
constexpr double HalfWeight = 0.5 * 9810.0;  // half of rho g

// Cell numbers start at 1 and 0 means no cell, so this test also ends the column walks.
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Relative density times half the cell height; 0 for a missing cell.
double densityDepth(int c) { return isCell(c) ? waterDensity(Cwq[0][c]) * Ckdist[c] : 0.0; }

double faceArea(const double* a, int f) { return f >= 1 && f <= NoSurfaces ? a[f] : 0.0; }

// A difference across the cell from the values at its two sides, one-sided
// where one neighbour is missing, 0 where both are.
double across(bool low, bool high, double rLow, double rSelf, double rHigh) {
    // With the values 2, 3 and 6 from low to high the result is 2; without the low neighbour it is
    // 3, the full step to the high side.
    if (low && high) return 0.5 * (rHigh - rLow);
    if (high) return rHigh - rSelf;
    if (low) return rSelf - rLow;
    return 0.0;
}

// The density force on every cell of the column under top (walked down),
// handed to add(cell, force). The column sums of the differences are the
// differences of the hydrostatic pressure at the cell centres.
template <class Add>
void columnForces(int top, const double* area, Add add) {
    double sx = 0.0, sy = 0.0;
    int above = 0;
    // The step count bounds the walk even if the links below a cell should form a loop.
    for (int c = top, steps = 0; isCell(c) && steps < NoCells; above = c, c = Ccellb[c], ++steps) {
        const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
        // R is the weight between two cell centres in one column: the lower half of the cell above
        // plus the upper half of this one. side[above] is the neighbour of the cell above on the
        // same side, so both halves belong to the neighbouring column. A null side stands for the
        // cell's own column, and at the top cell only the half cell counts.
        auto R = [above](int nb, const int* side) {
            return densityDepth(nb) + (above > 0 ? densityDepth(side ? side[above] : above) : 0.0);
        };
        const double self = R(c, nullptr);
        // sx and sy carry on from cell to cell, so a density difference near the surface also acts
        // on the cells below it.
        sx += across(isCell(w), isCell(e), R(w, Ccellw), self, R(e, Ccelle));
        sy += across(isCell(s), isCell(n), R(s, Ccells), self, R(n, Ccelln));
        const double ax = faceArea(area, Csurfe[c]) + faceArea(area, Csurfw[c]);
        const double ay = faceArea(area, Csurfn[c]) + faceArea(area, Csurfs[c]);
        // The two face areas are summed, and the half in HalfWeight makes them a mean. Areas of 2
        // and 2 with sx = 0.001 and no y part give -4905 * 0.004 = -19.62, a push away from the
        // denser side.
        add(c, -HalfWeight * (ax * sx + ay * sy));
    }
}

bool ordinaryColumnBlock(const BlockRecord& r) { return r.nested == 0 && r.kind == 0; }

// Step 14's failure: the dump of the cell whose U diagonal vanished.
void reportVanishingDiagonal(int c) {
    {
        LogScope log;
        log.printf("Error 4, Cap(%d) = %e\n", c, Cap[c]);
        log.printf("Velocities: %e %e %e\n", Cxvel[c], Cyvel[c], Czvel[c]);
        log.printf("Volume = %e\n", Cvol[c]);
        log.printf("Neighbour indexes: %d %d %d %d %d %d\n", Ccellt[c], Ccellb[c], Ccelle[c], Ccelln[c], Ccellw[c],
                   Ccells[c]);
        int bottom = c;
        // Walks to the lowest cell of the column, because the bed level is the underside of that
        // cell.
        for (int steps = 0; isCell(Ccellb[bottom]) && steps < NoCells; ++steps) bottom = Ccellb[bottom];
        log.printf("Bed level: %e\n", Czcenter[bottom] - Ckdist[bottom]);
        const int b = Cbedcell ? Cbedcell[c] : 0;
        if (b >= 1 && b <= NoBedCells && Bkooi && Bkooj) log.printf("b = %d, i = %d, j = %d\n", b, Bkooi[b], Bkooj[b]);
        const int top = columnTop(c);
        log.printf("Water level: %e\n", Czcenter[top] + Ckdist[top]);
    }
    StatusText.format("Error, Cap(%d) = %e\n", c, Cap[c]);
    ErrorBreak = 1;
}

// Adds the neighbour coefficients to whatever Cap already holds from walls, boundaries and
// sources, so it must run once per equation and before the relaxation.
void addNeighbourCoefficients(int first, int last, int eq) {
    for (int c = first; c <= last; ++c) Cap[c] += Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
    // The coefficients were made for U; its scheme decides for both equations.
    if (equationScheme(1) == 1 && linsolve::secondNeighboursExist())
        for (int c = first; c <= last; ++c) Cap[c] += Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c];
    if (Fint(137) <= 0) return;
    struct Side {
        const int* count;
        double** a;
        double** aa;
    };
    const Side sides[4] = {{CnoEast, CaEast, CaaEast}, {CnoWest, CaWest, CaaWest},
                           {CnoNorth, CaNorth, CaaNorth}, {CnoSouth, CaSouth, CaaSouth}};
    const bool second = equationScheme(eq) == 1;
    for (const Side& s : sides) {
        if (!s.count || !s.a) continue;
        for (int c = first; c <= last; ++c) {
            // The lists are allocated per cell; a null entry means the cell has no such neighbours
            // on that side.
            if (s.a[c])
                for (int k = 0; k < s.count[c]; ++k) Cap[c] += s.a[c][k];
            if (second && s.aa && s.aa[c])
                for (int k = 0; k < s.count[c]; ++k) Cap[c] += s.aa[c][k];
        }
    }
}

// Cells with a parent cell in a coarser block move towards the parent's value.
void blendWithParents(double* phi, int first, int last) {
    const double w = Freal(66);
    if (NoInterfaceFaces <= 0 || !(w > 1e-8) || !Cparent) return;
    for (int c = first; c <= last; ++c) {
        const int p = Cparent[c];
        // With w = 0.3, a parent at 1.0 and a cell at 2.0, the cell becomes 1.7. The update is in
        // place, so a parent with a lower number in the range has already been blended itself.
        if (isCell(p)) phi[c] = w * phi[p] + (1.0 - w) * phi[c];
    }
}

}  // namespace

// Has to run before dischargeBoundary: gatherColumnTerms later adds whole columns to the 2D cells,
// and values left from the previous equation would be added again.
void clearColumnTerms() {
    const int last = std::min(NoBlocks, MaxBlocks);
    // The last block is left out, so the terms it has already collected survive the clearing.
    for (int b = 1; b < last; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!ordinaryColumnBlock(r)) continue;
        const int from = std::max(r.cellstart, 1), to = std::min(r.cellend, NoCells);
        for (int c = from; c <= to; ++c) Cap[c] = Csource[c] = 0.0;
    }
}

// Adds the terms of each 3D column to its 2D cell, on top of the wall and pressure terms there.
// The column cells are not cleared, so a second call without clearColumnTerms in between would
// count them twice.
void gatherColumnTerms() {
    forColumnPairs([](int top, int cell2D) {
        double ap = 0.0, source = 0.0;
        for (int c = top, steps = 0; isCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
            ap += Cap[c];
            source += Csource[c];
        }
        Cap[cell2D] += ap;
        Csource[cell2D] += source;
    });
}

void densityCurrentSources(int type) {
    if (!Cwq || !Cwq[0]) return;
    // The projected areas follow the component being solved, so Equation must be set before the
    // call.
    const double* area = Equation == 2 ? Fay : Fax;
    if (type == HydrostaticGrid) {
        // Starts one walk at each top cell, and the walk gives each cell of the column its own
        // force.
        for (int c = std::max(CellFirst, 1); c <= CellLast; ++c)
            if (Ccellt[c] == 0) columnForces(c, area, [](int k, double force) { Csource[k] += force; });
        return;
    }
    forColumnPairs([area](int top, int cell2D) {
        double sum = 0.0;
        // The depth-averaged layer has one cell per column, so the forces of the column are summed
        // into it.
        columnForces(top, area, [&sum](int, double force) { sum += force; });
        Csource[cell2D] += sum;
    });
}

// Solves U and then V, each assembled from zero in the shared arrays Cap and Csource. Returns 1
// when a U diagonal cannot be used, in which case neither component has been solved in this call,
// and 0 otherwise, also when there is nothing to solve.
int momentumEquations2D(int type) {
    const int first = std::max(CellFirst, 1), last = CellLast;
    if (!Cap || !Cxvel || !Cyvel || last < first) return 0;
    const bool transient = Freal(17) > 1e-8;
    const bool wind = Freal(52, 1) > 1e-10;
    const bool density = Fint(67) == 1 && Fint(40) > 0;
    // With F 74 equal to 1 the time term enters before the relaxation and is scaled with the rest
    // of the diagonal; otherwise it is added unscaled afterwards.
    const bool timeTermFirst = Fint(74) == 1;
    preparePressureGradient();
    prepareWallLaws();
    for (int eq = 1; eq <= 2; ++eq) {
        Equation = eq;
        double* const phi = eq == 1 ? Cxvel : Cyvel;
        Cf = phi;
        Cf_old = eq == 1 ? Cxvel_old : Cyvel_old;
        if (Fint(208) > 0) Cf_old2 = eq == 1 ? Cxvel_old2 : Cyvel_old2;
        for (int c = first; c <= last; ++c) Cap[c] = Csource[c] = 0.0;
        wallLaws(first, last);
        pressureGradient(first, last);
        if (type == DepthAveragedBlock) clearColumnTerms();
        dischargeBoundary();
        if (type == DepthAveragedBlock) gatherColumnTerms();
        if (CoriolisOn == 1) coriolisSource();
        if (wind) windStress(eq);
        if (density) densityCurrentSources(type);
        Cf = phi;
        if (timeTermFirst && transient) transientTerm(first, last);
        addNeighbourCoefficients(first, last, eq);
        const double relax = VelocityRelaxation, invRelax = InvRelaxU;
        // The source must use the already scaled Cap. With relax 0.8 and invRelax 1.25 a diagonal
        // of 10 becomes 12.5 and the source gains 2.5 phi, so a converged phi still satisfies the
        // equation with diagonal 10.
        for (int c = first; c <= last; ++c) {
            Cap[c] *= invRelax;
            Csource[c] += (1.0 - relax) * phi[c] * Cap[c];
        }
        if (!timeTermFirst && transient) transientTerm(first, last);
        // CinvAp is taken from the U equation only and keeps these values while V is solved.
        if (eq == 1) {
            for (int c = first; c <= last; ++c) {
                // A diagonal that is not a number cannot be solved either.
                if (!(Cap[c] >= SmallestDiagonal)) {
                    reportVanishingDiagonal(c);
                    return 1;
                }
                CinvAp[c] = 1.0 / Cap[c];
            }
        }
        Cf = phi;
        MaxResidual[eq] = 0.0;
        computeResidual(first, last);
        solveEquation();
        // Blending follows the solve, so the parents' values used here are new ones wherever the
        // parents lie in the solved range.
        blendWithParents(phi, first, last);
    }
    return 0;
}

// Further surface solvers: the pressure-head nudge of block 1 (F 323 2), the
// water-level equation with flow-direction coefficients (F 36 10) and the
// depth continuity from the face fluxes (F 36 5, 6).
// Mends: outflow through any side of a column adds to its diagonal (the
// south and west sides lowered it, down to zero or below); the continuity
// solve runs as the pressure-correction equation wherever it is called from;
// the water-level update reads the solved levels at the columns' lowest
// cells, where the equation holds them, also with the F 64 flag.
#include "core/surface/surface_solvers.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "core/linsolve/equation_context.h"
#include "core/linsolve/level_solvers.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_update.h"

namespace {

constexpr double Pin = 1e20;
constexpr double Gravity = 9.81;
// Pressure head per Pa of these solvers.
constexpr double HeadPerPascal = 1.019e-4;

void setLevel(int i, int j, double z) { zval[i][j][nk] = zval[i][j][nk + 1] = z; }

bool allDry(const int cells[4]) { return !cells[0] && !cells[1] && !cells[2] && !cells[3]; }

int countSet(const int cells[4]) {
    int n = 0;
    for (int k = 0; k < 4; ++k)
        if (cells[k] > 0) ++n;
    return n;
}

// Cell numbers that name no cell read as index 0, which holds 0.
void noneAsZero(int cells[4]) {
    for (int k = 0; k < 4; ++k)
        if (!isCell(cells[k])) cells[k] = 0;
}

int columnCells(int c0) {
    int n = 0;
    for (int c = c0; isCell(c) && n < NoCells; c = Ccellt[c]) ++n;
    return n;
}

// Sums of a column's horizontal face fluxes from c0 upwards, side by side
// (w, s, e, n), and its top cell.
struct SideFluxes {
    double w = 0, s = 0, e = 0, n = 0;
    int top = 0;
};
SideFluxes columnSideFluxes(int c0) {
    SideFluxes f;
    for (int c = c0, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
        f.w += Fflux[Csurfw[c]];
        f.s += Fflux[Csurfs[c]];
        f.e += Fflux[Csurfe[c]];
        f.n += Fflux[Csurfn[c]];
        f.top = c;
    }
    return f;
}

}  // namespace

void surface3() {
    const BlockRecord* one = NoBlocks >= 1 && checkBlockBounds(BlockTable[1]) == 0 ? &BlockTable[1] : nullptr;
    const int up = columnBottom(iPres, jPres);
    int down = 0;
    if (iPres2 >= 1) down = columnBottom(iPres2, jPres2);
    else if (one) down = columnBottom(one->istart, one->jend / 2);
    if (!up || !down) fatalLog(-1, "Error, dry upstream/downstream surface3\n\n");

    if (one) {
        for (int i = one->istart - 1; i <= one->iend; ++i)
            for (int j = one->jstart - 1; j <= one->jend; ++j) {
                int cells[4];
                gridPointLowestCells(i, j, cells);
                double p = 0;
                int n = 0;
                for (const int c : cells)
                    if (c) {
                        p += Cpres[topOf(c)];
                        ++n;
                    }
                // The copy level stays: the finishing steps compare against it.
                if (n) zval[i][j][nk] += 0.1 * (p / n) / 9810;
            }
    }

    finishSurfaceUpdate();
    if (Fletter(1) == 'P') {
        const double now = omp_get_wtime();
        logPrintf("Surface genereation time: %lf seconds at %lf seconds\n", now - SurfaceWallStart,
                  now - WallStart[0]);
        SurfaceTime += now - SurfaceWallStart;
    }
    ActivityText.set("End Surface ");
}

double waterLevelEquation(int cRef, double zRef) {
    Cpres[0] = 0;
    Cf[0] = 0;
    for (int c = std::max(CellFirst, 1); c <= CellLast; ++c) {
        if (isCell(Ccellb[c])) continue;
        Caw[c] = Cae[c] = Cas[c] = Can[c] = Csource[c] = 0;
        Cap[c] = 1e-4;
        Cf[c] = zRef;
    }

    forWetLevelColumns([zRef](int, int, int c) {
        const int t = topOf(c);
        const int nb[4] = {Ccellw[c], Ccelln[c], Ccelle[c], Ccells[c]};
        double* coef[4] = {&Caw[c], &Can[c], &Cae[c], &Cas[c]};
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            const int n = nb[k];
            // An upstream neighbour keeps a tiny coupling.
            *coef[k] = isCell(n) ? std::max(1e-20, (Cxcenter[n] - Cxcenter[c]) * Cxvel[t] +
                                                       (Cycenter[n] - Cycenter[c]) * Cyvel[t])
                                 : 0.0;
            sum += *coef[k];
        }
        Cap[c] = sum;

        const int b = Cbedcell ? Cbedcell[c] : 0;
        const double fr = b >= 1 && b <= NoBedCells ? Bfroude[b] : 0.0;
        if (fr > 1) {
            // Supercritical: the level follows the critical depth of the
            // column's discharge, never below the reference level.
            const double h = 2 * columnCells(c) * Ckdist[c];
            const double q = std::sqrt(Gravity * h) * fr * h;
            const double hc = std::pow(q * q / Gravity, 0.3333333);
            const double v = std::max(Czcenter[c] - Ckdist[c] + hc - HeadPerPascal * Cpres[t], zRef);
            Cap[c] = Pin;
            Csource[c] = v * Pin;
        }
    });

    const int ref = lowestOf(cRef);
    if (ref) {
        Cap[ref] = Pin;
        Csource[ref] = zRef * Pin;
    }

    solve2DEquation(42);

    const double relax = Greal(6, 4);
    double last = zRef;
    for (int bk = 1; bk <= lastBlockRecord(); ++bk) {
        if (!isLevelBlockInGrid(bk)) continue;
        const BlockRecord& r = BlockTable[bk];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                int cells[4];
                gridPointLowestCells(i, j, cells);
                if (allDry(cells)) continue;
                if (NoBlocks > 1) completeGridPointCells(cells);
                noneAsZero(cells);
                const int n = countSet(cells);
                if (!n) continue;
                int head[4] = {cells[0], cells[1], cells[2], cells[3]};
                if (F64Flag == 1) toTopCells(head);
                double s = 0;
                for (int k = 0; k < 4; ++k) s += Cpres[head[k]] * HeadPerPascal + Cf[cells[k]];
                const double z = zval[i][j][nk];
                last = z + relax * (s / n - z);
                setLevel(i, j, last);
            }
    }
    return last;
}

double depthContinuity() {
    for (int c = 1; c <= NoCells; ++c) {
        Csource[c] = Cas[c] = Can[c] = Cae[c] = Caw[c] = Cat[c] = Cab[c] = 0;
        if (isCell(Ccellb[c])) {
            Cap[c] = Pin;  // only the columns' lowest cells carry a change
            continue;
        }
        Cap[c] = Freal(17) * Fareas[Csurfb[c]];
        const SideFluxes f = columnSideFluxes(c);
        const int t = f.top;
        // Net horizontal inflow of the top cell, m3/s.
        Csource[c] = 0.001 * (Fflux[Csurfs[t]] + Fflux[Csurfw[t]] - Fflux[Csurfn[t]] - Fflux[Csurfe[t]]);

        // Per side: the column's flux over the summed heights of the side's
        // two vertical edges. Inflow couples to the neighbour, outflow adds
        // to the diagonal.
        auto z = [](const int* corner, int cell) { return Pz[corner[cell]]; };
        const double south = f.s / (z(Cpoint5, t) + z(Cpoint6, t) - z(Cpoint1, c) - z(Cpoint2, c) + 1e-20);
        const double north = f.n / (z(Cpoint7, t) + z(Cpoint8, t) - z(Cpoint3, c) - z(Cpoint4, c) + 1e-20);
        const double west = f.w / (z(Cpoint5, t) + z(Cpoint8, t) - z(Cpoint1, c) - z(Cpoint4, c) + 1e-20);
        const double east = f.e / (z(Cpoint6, t) + z(Cpoint7, t) - z(Cpoint2, c) - z(Cpoint3, c) + 1e-20);
        if (south > 0) Cas[c] = south;
        else Cap[c] -= south;
        if (north < 0) Can[c] = -north;
        else Cap[c] += north;
        if (west > 0) Caw[c] = west;
        else Cap[c] -= west;
        if (east < 0) Cae[c] = -east;
        else Cap[c] += east;
    }

    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0;
    const int caller = Equation;
    Equation = 4;
    solveEquation();
    Equation = caller;

    double last = 0;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            int cells[4];
            gridPointLowestCells(i, j, cells);
            if (allDry(cells)) continue;
            const int n = completeGridPointCells(cells);
            noneAsZero(cells);
            last = zval[i][j][nk] + (Cf[cells[0]] + Cf[cells[1]] + Cf[cells[2]] + Cf[cells[3]]) / (n + 1e-20);
            setLevel(i, j, last);
        }
    return last;
}

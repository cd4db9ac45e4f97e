// Level-change surface algorithm (F 36 = 50). The Froude number of a column
// comes from the differences of opposite sides' fluxes (the net inflow per
// side area), as the method has always had it. A weighted mean whose weights
// all vanish falls back to the plain mean of the present columns. In a
// transient run with the top-cell storage the level follows the top cells'
// pressure rise (see the header).
#include "core/surface/level_change_surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_finish.h"

namespace {

constexpr double TonnesPerKg = 0.001;  // kg/s of water to m3/s
constexpr double Gravity = 9.81;

inline double faceFlux(int f) { return isFace(f) ? Fflux[f] : 0.0; }
inline double faceArea(int f) { return isFace(f) ? Fareas[f] : 0.0; }

// The accumulated change of the column of lowest cell c (0 for no cell).
inline double columnChange(int c) {
    if (!isCell(c)) return 0.0;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? Csurfacework[b] : 0.0;
}

// The change of a grid point from the lowest cells of its n present columns,
// one rule per F 58 (4th value), chosen once per call.
using PointChange = double (*)(const int cells[4], int n, int i, int j);

double plainMean(const int cells[4], int n, int, int) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += columnChange(cells[k]);
    return s / n;
}

// Divided by n times the weight sum: at rest (every weight 0.5) the plain
// mean divided by n.
double upwindMean(const int cells[4], int n, int i, int j) {
    double s = 0, w = 0;
    for (int k = 0; k < 4; ++k) {
        if (!isCell(cells[k])) continue;
        const double o = pointUpwindWeight(cells[k], i, j);
        s += o * columnChange(cells[k]);
        w += o;
    }
    if (!(w > 0)) return plainMean(cells, n, i, j);
    return s / (n * w);
}

double noChange(const int*, int, int, int) { return 0.0; }

PointChange pointChangeRule(int option) {
    if (option <= 1) return plainMean;
    if (option == 2) return upwindMean;
    return noChange;
}

// The top-cell pressure of each column (by bed cell) at the start of the step.
std::vector<double> StepStartTopPressure;

int topCellOfColumn(int b) {
    int t = Bcellb[b];
    for (int n = 0; n < NoCells && isCell(t) && isCell(Ccellt[t]); ++n) t = Ccellt[t];
    return isCell(t) ? t : 0;
}

bool movableBlock(int b) { return BlockTable[b].derived == 0 && checkBlockBounds(BlockTable[b]) == 0; }

}  // namespace

bool levelFromTopCellPressure() { return Fint(36) == 50 && Fint(419) == 2 && Freal(17) > 1e-8; }

void keepStepStartTopPressures() {
    if (!Cpres || !Bcellb || NoBedCells < 1) return;
    StepStartTopPressure.assign(static_cast<size_t>(NoBedCells) + 1, 0.0);
    for (int b = 1; b <= NoBedCells; ++b)
        if (const int t = topCellOfColumn(b)) StepStartTopPressure[b] = Cpres[t];
}

double storedLevelRise(int b) {
    if (!Cpres || !Bcellb || b < 1 || b > NoBedCells || b >= static_cast<int>(StepStartTopPressure.size())) return 0.0;
    const int t = topCellOfColumn(b);
    return t ? (Cpres[t] - StepStartTopPressure[b]) / 9810.0 : 0.0;
}

void levelsFromTopCellPressure() {
    if (!Csurfacework || !Cpres || !Bcellb) return;
    Csurfacework[0] = 0;
    for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = storedLevelRise(b);
}

double froudeUpwindWeight(double q, double Fr) {
    double u = Fr <= 1.0 ? std::max(0.0, -0.95 * q) : std::max(0.0, 0.95 * q);
    if (Fr > 0.5 && Fr < 1.0)
        u *= 2.0 - 2.0 * Fr;
    else if (Fr > 1.0 && Fr < 1.5)
        u *= 2.0 * Fr - 2.0;
    return 0.05 * std::fabs(q) + u;
}

double levelChangeCell(int b, double x) {
    if (!Barea || b < 1 || b > NoBedCells || !(Barea[b] > 0)) return 0.0;
    return x * TonnesPerKg * Freal(17) / Barea[b];
}

void levelChangeEquation() {
    if (!Csurfacework || !Cbedcell || !Bcellb || NoBlocks < 1) return;
    Csurfacework[0] = 0;
    const BlockRecord& r = BlockTable[1];
    const double dt = Freal(17);
    // With the top-cell storage the level comes from the stored water.
    const bool accumulate = !levelFromTopCellPressure();
    const int last = std::min(r.cellend, NoCells);
    for (int a = std::max(r.cellstart, 1); a <= last; ++a) {
        if (isCell(Ccellb[a])) continue;
        const int b = Cbedcell[a];
        if (b < 1 || b > NoBedCells || !isCell(Bcellb[b])) continue;

        double H = 0, Fw = 0, Fe = 0, Fs = 0, Fn = 0, Aw = 0, Ae = 0, As = 0, An = 0, x = 0;
        int steps = 0;
        for (int c = Bcellb[b]; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
            H += Ckdist[c];
            Fw += faceFlux(Csurfw[c]), Fe += faceFlux(Csurfe[c]);
            Fs += faceFlux(Csurfs[c]), Fn += faceFlux(Csurfn[c]);
            Aw += faceArea(Csurfw[c]), Ae += faceArea(Csurfe[c]);
            As += faceArea(Csurfs[c]), An += faceArea(Csurfn[c]);
            // The face under the top cell: the top face of the last cell with one above.
            if (isCell(Ccellt[c])) x = faceFlux(Csurft[c]);
        }
        const double h = 2.0 * H;
        const double N = (Fw - Fe) * TonnesPerKg / (Aw + Ae + 1e-20);
        const double O = (Fs - Fn) * TonnesPerKg / (As + An + 1e-20);
        const double Fr = std::sqrt((N * N + O * O) / (Gravity * h + 1e-20));

        Caw[a] = froudeUpwindWeight(Fw, Fr);
        Cae[a] = froudeUpwindWeight(-Fe, Fr);
        Cas[a] = froudeUpwindWeight(Fs, Fr);
        Can[a] = froudeUpwindWeight(-Fn, Fr);
        Cap[a] = Caw[a] + Cae[a] + Cas[a] + Can[a] + 1e-80;
        const int bottom = Csurfb[a];
        Cap[a] += 1000.0 * (isFace(bottom) ? Faz[bottom] : 0.0) * h / (dt + 1e-30);

        if (accumulate) Csurfacework[b] += levelChangeCell(b, x);
    }
}

double pointUpwindWeight(int c, int i, int j) {
    const double dx = Xgrid[i][j] - Cxcenter[c], dy = Ygrid[i][j] - Cycenter[c];
    const double d = std::sqrt(dx * dx + dy * dy);
    const double u = Cxvel[c], v = Cyvel[c];
    // A point on the cell centre has no direction: neither up- nor downstream.
    const double cosine = d > 0 ? (dx * u + dy * v) / (std::sqrt(u * u + v * v + 1e-20) * d) : 0.0;
    const double up = 0.5 * (1.0 - cosine), down = 1.0 - up;
    const int b = Cbedcell ? Cbedcell[c] : 0;
    const double Fr = Bfroude && b >= 1 && b <= NoBedCells ? Bfroude[b] : 0.0;
    if (Fr > 1.5) return down;
    if (Fr < 0.5) return up;
    return up + (Fr - 0.5) * (down - up);
}

namespace {
std::atomic<int> SurfaceFromLevelChangeCalls{0};
}

int surfaceFromLevelChangeCalls() { return SurfaceFromLevelChangeCalls.load(); }

void surfaceFromLevelChange() {
    SurfaceFromLevelChangeCalls += 1;
    if (!zval || !Csurfacework || !Cbedcell) return;
    if (levelFromTopCellPressure()) levelsFromTopCellPressure();
    const int option = Fint(58, 4);
    const PointChange change = pointChangeRule(option);
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!movableBlock(h)) continue;
        const BlockRecord& r = BlockTable[h];
        if (option == 2) columnHydraulics(r.bedstart, r.bedend);
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                int cells[4];
                gridPointLowestCells(i, j, cells);
                if (!cells[0] && !cells[1] && !cells[2] && !cells[3]) continue;
                completeGridPointCells(cells);
                int n = 0;
                for (int& c : cells) {
                    if (!isCell(c)) c = 0;
                    n += c != 0;
                }
                zval[i][j][nk] += change(cells, n, i, j);
                zval[i][j][nk + 1] = zval[i][j][nk];
            }
    }
    if (Fint(154, 1) == 1) smoothSurfaceLevels();
    if (Fint(37) == 0 || Fint(166) == 1) rebuildGridUnderSurface(GridRebuild());
}

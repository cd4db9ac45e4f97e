// Top-cell surface algorithm: every wet column of a block gets one level
// change, from the pressure head of its top cell (F 36 1) or from the fluxes
// and velocities through the top cell's faces (F 36 11..19), spread over the
// column's four corner points with weights that follow the depth-mean flow
// and its Froude number. The boundary stages (boundary_levels.h) and the
// F 154 smoothing follow, then the grid is rebuilt under the new surface.
// The same routine moves the top of a slide body (block 2), whose surface
// then becomes the bed of the water block.
//
// The column loop is sequential on purpose: the depth clamp and the
// groundwater update read corner levels that earlier columns have moved.
#include "core/surface/surface_tfs.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/boundary_levels.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_finish.h"

namespace {

constexpr double RhoG = 9810.0;       // pressure (Pa) per metre of head
constexpr double Density = 1000.0;    // kg per m3, face fluxes to volumes
constexpr double TwoG = 19.62;

// The case options of one call, read once.
struct Options {
    double alpha, dt;          // F 175, F 17
    int slides;                // F 236 (1st)
    double f254, f332;         // blend of the slide rule; growth of the slide body
    double speedLimit, speedShare;  // F 359
    int f530;
    int weights, extraWeight;  // F 179
    bool depthClamp;           // F 403 (1st) 1
    bool evenAtSides;          // F 472 > 0
    double edgeFactor;         // F 58 (6th)
    int f262, f333, f347;
};

Options readOptions() {
    Options o;
    o.alpha = Freal(175);
    o.dt = Freal(17);
    o.slides = Fint(236, 1);
    o.f254 = Freal(254);
    o.f332 = Freal(332);
    o.speedLimit = Freal(359, 1);
    o.speedShare = Freal(359, 2);
    o.f530 = Fint(530);
    o.weights = Fint(179, 1);
    o.extraWeight = Fint(179, 2);
    o.depthClamp = Fint(403, 1) == 1;
    o.evenAtSides = Fint(472) > 0;
    o.edgeFactor = Freal(58, 6);
    o.f262 = Fint(262, 1);
    o.f333 = Fint(333);
    o.f347 = Fint(347);
    return o;
}

// One wet column: its plan indexes, lowest and top cell and bed cell.
struct Column {
    int i, j;
    int lowest, top, bed;
};

// The corner grid points P1..P4 of column (i, j).
constexpr int CornerDi[4] = {-1, 0, 0, -1};
constexpr int CornerDj[4] = {-1, -1, 0, 0};

double flux(int f) { return isFace(f) ? Fflux[f] : 0.0; }

bool validBed(int b) { return b >= 1 && b <= NoBedCells; }

bool hasSurfaceLayer(int layer) { return Surfaces && NoSurfaceLayers > layer; }

// Net horizontal outflow (kg/s) of cell c.
double sideOutflow(int c) { return flux(Csurfe[c]) - flux(Csurfw[c]) + flux(Csurfn[c]) - flux(Csurfs[c]); }

// Net outflow of the top cell through its sides and bottom.
double topCellOutflow(const Column& col) { return sideOutflow(col.top) - flux(Csurfb[col.top]); }

double columnSideOutflow(const Column& col) {
    double q = 0;
    for (int c = col.lowest, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) q += sideOutflow(c);
    return q;
}

double horizontalSpeed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }

struct TopFace {
    double area, ax, ay, az, nx, ny;
};
TopFace topFace(int t) {
    const int f = Csurft[t];
    if (!isFace(f)) return {0, 0, 0, 0, 0, 0};
    return {Fareas[f], Fax[f], Fay[f], Faz[f], Fvecx[f], Fvecy[f]};
}

// The level the velocity of the top cell carries the surface through its top face in one step.
double kinematicChange(const Column& col, const Options& o) {
    const int t = col.top;
    const TopFace a = topFace(t);
    return (Cxvel[t] * a.ax + Cyvel[t] * a.ay + Czvel[t] * a.az) / (a.az + 1e-20) * o.dt;
}

// The level the net inflow of the top cell fills in one step.
double continuityChange(const Column& col, const Options& o) {
    return -0.001 * topCellOutflow(col) / (topFace(col.top).az + 1e-20) * o.dt;
}

double columnContinuityChange(const Column& col, const Options& o) {
    const double area = topFace(col.top).area;
    return area > 0 ? -columnSideOutflow(col) / (Density * area) * o.dt : 0.0;
}

// Mean of Surfaces[3] (lowest non-erodible level) at the corners of (i, j).
double floorLevel(int i, int j) {
    if (!hasSurfaceLayer(3)) return -1e20;
    double s = 0;
    for (int k = 0; k < 4; ++k) s += Surfaces[3][i + CornerDi[k]][j + CornerDj[k]];
    return 0.25 * s;
}

// A falling surface stops at the non-erodible level below cell c.
double notBelowFloor(double e, int c, int i, int j) {
    return std::max(e, -std::max(0.0, Czcenter[c] + Ckdist[c] - floorLevel(i, j)));
}

// Rising slide material takes in water: the solid fraction of bed layer 1
// thins and the rise grows by F 332.
double growSlideBody(double e, int t, int b, double f332) {
    if (Bsolidfraction && Fint(134) >= 1 && validBed(b)) {
        const double f = Bsolidfraction[1][b];
        const double h = Czcenter[t] + Ckdist[t] - 1.8 + e;
        const double denominator = h + (f332 - 1) * e;
        if (denominator != 0.0) Bsolidfraction[1][b] = h * f / denominator;
    }
    return e * f332;
}

int slideOf(int b) { return Bslideflag && validBed(b) ? Bslideflag[b] : 0; }

// The entries of the slide list before its end (the first 0), at most 2999.
int slideListLength() {
    int n = 0;
    while (n < MaxSlideMarkers - 1 && BVal[n] != 0) ++n;
    return n;
}

double slideRule(const Column& col, const Options& o) {
    double e = o.f254 * continuityChange(col, o) + (1 - o.f254) * kinematicChange(col, o);
    const int t = col.top;
    if (o.slides >= 1 && e < 0) e = notBelowFloor(e, t, col.i, col.j);
    if (o.slides == 3) {
        const int slide = slideOf(col.bed), n = slideListLength();
        for (int k = 0; k < n; ++k)
            if (BVal[k] == slide) e -= SlideLevelChange[k];
    }
    if (o.slides >= 2 && e > 0) e = growSlideBody(e, t, col.bed, o.f332);
    return e;
}

// --- level change per column, by F 36 ---

double pressureHeadChange(const Column& col, const Options& o) {
    return (Cpres[col.top] / RhoG - Ckdist[col.top]) * o.alpha;
}
double cellContinuityChange(const Column& col, const Options& o) {
    const double area = topFace(col.top).area;
    return area > 0 ? -topCellOutflow(col) / (Density * area) * o.dt * o.alpha : 0.0;
}
double normalVelocityChange(const Column& col, const Options& o) {
    const int t = col.top;
    const TopFace a = topFace(t);
    return (Cxvel[t] * a.nx + Cyvel[t] * a.ny + Czvel[t]) * o.dt * o.alpha;
}
double meanChange(const Column& col, const Options& o) {
    return 0.5 * (continuityChange(col, o) + kinematicChange(col, o));
}
double bottomInflowChange(const Column& col, const Options& o) {
    const int t = col.top;
    const double fe = flux(Csurfe[t]), fw = flux(Csurfw[t]), fn = flux(Csurfn[t]), fs = flux(Csurfs[t]);
    const double through = std::fabs(fe) + std::fabs(fw) + std::fabs(fn) + std::fabs(fs);
    return (std::min(flux(Csurfb[t]), through) - (fe - fw + fn - fs)) * 0.001 / (topFace(t).az + 1e-20) * o.dt;
}
double columnDepth(const Column& col) {
    double half = 0;
    for (int c = col.lowest, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) half += Ckdist[c];
    return 2.0 * half;
}
// Fast shallow columns follow the mixed rule, slow ones the column's continuity.
double blendedChange(const Column& col, const Options& o) {
    const double beta = std::clamp(horizontalSpeed(col.top) / columnDepth(col) * 3.33333 - 1.0, 0.0, 1.0);
    return beta * meanChange(col, o) + (1 - beta) * columnContinuityChange(col, o);
}
double noChange(const Column&, const Options&) { return 0.0; }

using LevelChange = double (*)(const Column&, const Options&);

LevelChange levelChangeRule(int f36, int slides) {
    switch (f36) {
    case 1: return pressureHeadChange;
    case 11: return cellContinuityChange;
    case 12: return columnContinuityChange;
    case 13: return normalVelocityChange;
    case 14: return kinematicChange;
    case 15: return meanChange;
    case 16: return continuityChange;
    case 17: return slideRule;
    case 18: return bottomInflowChange;
    case 19: return blendedChange;
    default: return slides >= 2 ? slideRule : noChange;
    }
}

// F 359: the surface rises only where the top cell runs faster than the limit.
double limitBySpeed(double e, int t, const Options& o) {
    if (!(o.speedLimit > 0.001)) return e;
    const double s = horizontalSpeed(t);
    return s > o.speedLimit ? std::min(e, (s - o.speedLimit) * o.speedShare * o.dt) : std::min(e, 0.0);
}

// F 530: at most the half height of the top cell, 2..5 also scaled to a
// fraction of the cell the flow crosses in one step.
double limitByCell(double e, int t, const Options& o) {
    static constexpr double Courant[6] = {0, 0, 0.2, 0.1, 0.3, 0.25};
    if (o.f530 < 1 || o.f530 > 5) return e;
    if (o.f530 >= 2) {
        const double u3 = std::sqrt(Cxvel[t] * Cxvel[t] + Cyvel[t] * Cyvel[t] + Czvel[t] * Czvel[t]);
        // A still cell or a steady run has no step to scale to.
        if (u3 > 0 && o.dt > 0) e *= std::min(1.0, Cidist[t] / u3 * Courant[o.f530] / o.dt);
    }
    return std::clamp(e, -Ckdist[t], Ckdist[t]);
}

// Depth-mean velocity and depth of the column below top cell t.
struct ColumnMean {
    double halfDepth, u, v;
};
ColumnMean columnMean(int t) {
    ColumnMean m{0, 0, 0};
    for (int c = t, steps = 0; isCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
        m.halfDepth += Ckdist[c];
        m.u += Cxvel[c] * Ckdist[c];
        m.v += Cyvel[c] * Ckdist[c];
    }
    m.u /= m.halfDepth;
    m.v /= m.halfDepth;
    return m;
}

// The surface sinks no lower than the velocity head allows (981, kept as the
// algorithm has always had it).
double velocityHeadBound(double e, const ColumnMean& m) {
    return std::max(e, (m.u * m.u + m.v * m.v) / 981.0 - 2.0 * m.halfDepth);
}

double extraWeight(int option, double fr) {
    switch (option) {
    case 1: return 1.0 / (1e-4 + fr);
    case 2: return 1.0;
    case 3: return 1.0 / ((1e-4 + fr) * (1e-4 + fr));
    case 4: return 1.0 / std::sqrt(1e-4 + fr);
    default: return 0.0;
    }
}

// Corner weights w1..w4 of the column (and the velocity-head bound of E): by
// the flow direction with F 179 1 or 2, upstream corners for subcritical
// flow and downstream ones for supercritical flow; else equal. Corners on
// the sides of the column without a neighbour count F 58 (6th) times.
void cornerWeights(const Column& col, const Options& o, double& e, double w[4]) {
    int ref = col.top;
    if (o.weights == 1 || o.weights == 2) {
        const ColumnMean m = columnMean(col.top);
        const double fr = std::sqrt((m.u * m.u + m.v * m.v) / (TwoG * m.halfDepth + 1e-20));
        if (Bfroude) Bfroude[col.bed] = fr;
        ref = col.lowest;
        const double beta = extraWeight(o.extraWeight, fr);
        e = velocityHeadBound(e, m);
        double ux = m.u, uy = m.v;
        if (o.weights == 2) {
            ux = uy = 0;
            for (const int c : {ref, Ccelle[ref], Ccelln[ref], Ccells[ref], Ccellw[ref]})
                if (isCell(c)) ux += Cxvel[c], uy += Cyvel[c];
        }
        double x[4], y[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = Xgrid[col.i + CornerDi[k]][col.j + CornerDj[k]];
            y[k] = Ygrid[col.i + CornerDi[k]][col.j + CornerDj[k]];
        }
        // Projection of U on each diagonal, from the corner to its opposite one.
        const double d13 = ux * (x[2] - x[0]) + uy * (y[2] - y[0]);
        const double d24 = ux * (x[3] - x[1]) + uy * (y[3] - y[1]);
        const double s = fr < 1.0 ? 1.0 : -1.0;
        double r[4] = {std::max(0.0, s * d13), std::max(0.0, s * d24), std::max(0.0, -s * d13), std::max(0.0, -s * d24)};
        double sum = 1e-30;
        for (double& rk : r) sum += (rk += beta);
        for (int k = 0; k < 4; ++k) w[k] = r[k] / sum;
    } else {
        for (int k = 0; k < 4; ++k) w[k] = 0.25;
    }
    const bool noSouth = Ccells[ref] == 0, noNorth = Ccelln[ref] == 0;
    const bool noWest = Ccellw[ref] == 0, noEast = Ccelle[ref] == 0;
    if (o.evenAtSides && (noSouth || noNorth))
        for (int k = 0; k < 4; ++k) w[k] = 0.25;
    if (noSouth) w[0] *= o.edgeFactor, w[1] *= o.edgeFactor;
    if (noNorth) w[2] *= o.edgeFactor, w[3] *= o.edgeFactor;
    if (noWest) w[0] *= o.edgeFactor, w[3] *= o.edgeFactor;
    if (noEast) w[1] *= o.edgeFactor, w[2] *= o.edgeFactor;
}

// The corner (i, j - dj) of the block before a slide block; false for block 1
// or where it falls outside the plan arrays.
bool mappedCorner(int block, int dj, int i, int j) { return block >= 2 && inPlan(i, j - dj); }

// Groundwater of a slide column follows the part of the surface change that
// lies above its water level.
void slideGroundwater(const Column& col, const Options& o, const double d[4]) {
    const int b = col.bed;
    if (Bgroundwater[b] <= Bwaterlevel[b]) return;
    double r = 0.7;
    if (o.f333 != 3) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += zval[col.i + CornerDi[k]][col.j + CornerDj[k]][nk];
        r = (Bgroundwater[b] - Bwaterlevel[b]) / (0.25 * s - Bwaterlevel[b] + 1e-20);
        r = r > 0 ? std::min(r, 1.0) : 0.0;
    }
    Bgroundwater[b] += 0.25 * r * (d[0] + d[1] + d[2] + d[3]);
    // The last bed cell has no neighbour to follow.
    if (o.f333 == 2 && b + 1 <= NoBedCells) Bgroundwater[b] = std::max(Bgroundwater[b], Bgroundwater[b + 1]);
}

bool wetColumn(int i, int j, int f325, Column& col) {
    col.i = i;
    col.j = j;
    col.lowest = columnBottom(i, j);
    if (col.lowest == 0) return false;
    col.bed = pointbed ? pointbed[i][j] : 0;
    if (!validBed(col.bed)) col.bed = Cbedcell ? Cbedcell[col.lowest] : 0;
    if (!validBed(col.bed)) return false;
    if (f325 >= 2) {
        const int bottom = Bcellb ? Bcellb[col.bed] : 0;
        if (!isCell(bottom) || Ccellt[bottom] == 0) return false;
    }
    col.top = topOf(col.lowest);
    return true;
}

void moveColumns(const BlockRecord& r, int block, const Options& o, LevelChange change) {
    const int f325 = Fint(325);
    const int dj = r.jend - BlockTable[block - 1].jend;
    const bool slideMarks = o.slides > 0 && hasSurfaceLayer(6);
    const bool groundwater = o.f262 > 0 && o.slides > 0 && o.f333 > 0 && Bgroundwater && Bwaterlevel;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            Column col;
            if (!wetColumn(i, j, f325, col)) continue;
            double e = change(col, o);
            e = limitBySpeed(e, col.top, o);
            e = limitByCell(e, col.top, o);
            double w[4], d[4];
            cornerWeights(col, o, e, w);
            for (int k = 0; k < 4; ++k) {
                const int pi = i + CornerDi[k], pj = j + CornerDj[k];
                d[k] = w[k] * e;
                if (o.depthClamp) {
                    // A corner whose surface lies below its bed still gets a band.
                    const double band = 0.1 * std::fabs(zval[pi][pj][nk] - zval[pi][pj][1]);
                    d[k] = std::clamp(d[k], -band, band);
                }
                zval[pi][pj][nk] += d[k];
                if (o.slides > 0) {
                    const bool mapped = mappedCorner(block, dj, pi, pj);
                    if (slideMarks) {
                        Surfaces[6][pi][pj] += d[k];
                        if (mapped) Surfaces[6][pi][pj - dj] += d[k];
                    }
                    if (o.f347 == 1 && mapped) zval[pi][pj - dj][nk] += d[k];
                }
            }
            if (groundwater) slideGroundwater(col, o, d);
        }
}

// The change of this call kept in Surfaces[4] and turned into a mass source;
// the surface goes back to where it was.
void sourceMode(const BlockRecord& r, const Options& o) {
    if (!hasSurfaceLayer(4)) return;
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) {
            Surfaces[4][i][j] = zval[i][j][nk] - zval[i][j][nk + 1];
            zval[i][j][nk] = zval[i][j][nk + 1];
        }
    const int f36 = Fint(36);
    if (f36 == 12) {
        for (int c = 1; c <= NoCells; ++c) Csource[c] *= 1 - o.alpha;
        return;
    }
    if (f36 != 1 && f36 != 11) return;
    // The columns whose four corners this call has set.
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c0 = columnBottom(i, j);
            const int b = c0 && pointbed ? pointbed[i][j] : 0;
            if (!validBed(b)) continue;
            double s = 0;
            for (int k = 0; k < 4; ++k) s += Surfaces[4][i + CornerDi[k]][j + CornerDj[k]];
            const double x = 250.0 * s * Barea[b];
            if (f36 == 11) {
                Csource[topOf(c0)] -= x;
                continue;
            }
            int n = 0;
            for (int c = c0, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) ++n;
            for (int c = c0, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) Csource[c] -= x / n;
        }
}

double cornerMean(int i, int j, int k) {
    double s = 0;
    for (int c = 0; c < 4; ++c) s += zval[i + CornerDi[c]][j + CornerDj[c]][k];
    return 0.25 * s;
}

// The slide body's surface becomes the bed of the water block in front of
// it, and its groundwater follows.
void slideBodyToBed(const BlockRecord& r, int block, const Options& o) {
    const int dj = r.jend - BlockTable[block - 1].jend;
    if (o.f262 > 0 && Bgroundwater && Bwaterlevel && pointbed)
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = pointbed[i][j];
                if (!validBed(b) || !mappedCorner(block, dj, i - 1, j - 1) || !mappedCorner(block, dj, i, j)) continue;
                const double s = cornerMean(i, j, nk), s2 = cornerMean(i, j - dj, nk), bed2 = cornerMean(i, j - dj, 1);
                if (Bgroundwater[b] > Bwaterlevel[b]) Bgroundwater[b] += 0.5 * (s - bed2);
                Bgroundwater[b] = s < s2 ? s2 : std::min(Bgroundwater[b], s);
            }
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j)
            if (mappedCorner(block, dj, i, j)) zval[i][j - dj][1] = zval[i][j][nk];
}

void logStep(const char* text) {
    if (Fint(521) == 1) logPrintf("%s", text);
}

}  // namespace

void slideMeanLevelChange() {
    if (BVal[0] == 0) return;
    int slideBlock = -1;
    for (int h = 0; h <= std::min(NoBlocks, BlockTableSize - 1); ++h)
        if (BlockTable[h].slide == 1) slideBlock = h;
    if (slideBlock < 0) fatalLog(-99, "Error: slides are active, but no block is a slide block\n");
    for (double& s : SlideLevelChange) s = 0;
    const BlockRecord& r = BlockTable[slideBlock];
    if (!zval || checkBlockBounds(r) != 0) return;
    const Options o = readOptions();
    const int n = slideListLength();
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            Column col;
            if (!wetColumn(i, j, 0, col) || col.top == col.lowest || slideOf(col.bed) <= 0) continue;
            double d = continuityChange(col, o);
            if (d > 0) d = growSlideBody(d, col.top, col.bed, o.f332);
            d = limitBySpeed(d, col.top, o);
            int cell = col.top;
            if (o.weights == 1 || o.weights == 2) {
                d = velocityHeadBound(d, columnMean(col.top));
                cell = col.lowest;
            }
            if (d < 0) d = notBelowFloor(d, cell, i, j);
            const int slide = slideOf(col.bed);
            for (int k = 0; k < n; ++k)
                if (BVal[k] == slide) SlideLevelChange[k] += d;
        }
    // A slide without columns keeps a change of 0.
    for (int k = 0; k < n; ++k) SlideLevelChange[k] = BslideArea[k] > 0 ? SlideLevelChange[k] / BslideArea[k] : 0.0;
}

namespace {
void (*TfsObserver)(int, int) = nullptr;
}  // namespace

void setSurfaceTfsObserver(void (*observer)(int mode, int block)) { TfsObserver = observer; }

void surface_tfs(int mode, int block) {
    if (TfsObserver) {
        TfsObserver(mode, block);
        return;
    }
    ActivityText.set(" Surface_tfs ");
    waitPoint(70, "Pause in surface_tfs");
    if (!zval || block < 1 || block > lastBlockRecord() || checkBlockBounds(BlockTable[block]) != 0) return;
    const BlockRecord& r = BlockTable[block];
    if (Cxvel) Cxvel[0] = 0;
    if (Cyvel) Cyvel[0] = 0;
    if (Fint(236, 1) == 3) Freal(254) = 1.0;
    const Options o = readOptions();

    if (mode > 0 || Fint(325) > 0)
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) zval[i][j][nk + 1] = zval[i][j][nk];
    if (o.slides == 3) slideMeanLevelChange();

    moveColumns(r, block, o, levelChangeRule(Fint(36), o.slides));
    logStep("In surface_tfs-1\n");

    const SeriesLevels series = applySeriesLevels(block);
    extrapolateBoundaryLevels(block, series);
    limitLevels(block);
    if (Fint(154, 1) > 0) smoothSurfaceLevels();
    keepOutflowDepth(block);

    if (mode > 0) sourceMode(r, o);
    if (r.slide > 0 && o.slides > 1) slideBodyToBed(r, block, o);

    if (mode == 0 && (Fint(37) == 0 || Fint(166) == 1)) {
        GridRebuild how;
        how.twoStepsBack = false;
        how.wholeGrid = true;
        how.slideBlock = BlockTable[0].slide != 0;
        how.multigridOnlyF37Zero = true;
        rebuildGridUnderSurface(how);
    }
    logStep("End surface_tfs\n");
}

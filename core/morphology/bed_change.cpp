// The bed change of a sediment step: every column's Bedmove moves its four
// corner points (zval[..][..][1] and the bed-change field Surfaces[1]), then
// smoothing, bank forces, the nested copy, the edge-erosion limit and the
// sand slides, and every F 99th step the grid is rebuilt under the new bed.
//
// A column spreads its volume |dz| x a over its corners by the areas around
// them (F 396, F 205) within the corner limits (F 163); what the corners
// cannot take is booked as a mass defect, never taken from a neighbour.
// A corner move that is not a number is never applied: the column's change
// is booked as rest instead.
#include "core/morphology/bed_change.h"

#include <omp.h>

#include <cmath>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/bed_smoothing.h"
#include "core/morphology/corner_distribution.h"
#include "core/morphology/groundwater.h"
#include "core/morphology/sand_slides.h"
#include "core/sediment/sediment_helpers.h"

namespace {

// Corner k of column (i, j) is grid point (i - CornerDi[k], j - CornerDj[k]).
constexpr int CornerDi[4] = {0, 0, 1, 1};
constexpr int CornerDj[4] = {0, 1, 1, 0};

// The eight neighbouring columns.
enum Neighbour { E, S, W, N, SE, SW, NW, NE };
constexpr int NeighbourDi[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int NeighbourDj[8] = {0, -1, 0, 1, -1, -1, 1, 1};
// The three other columns around each corner point.
constexpr int CornerColumns[4][3] = {{E, N, NE}, {E, S, SE}, {W, S, SW}, {W, N, NW}};

// The grid algorithms of F 64 whose column is represented by its top cell.
bool topCellAlgorithm(int f64) {
    return (f64 >= 0 && f64 <= 2) || (f64 >= 5 && f64 <= 7) || f64 == 9 || (f64 >= 14 && f64 <= 32) ||
           (f64 >= 34 && f64 <= 37) || (f64 >= 39 && f64 <= 99);
}

struct Column {
    int i, j;
    const BlockRecord* block;
    int lowest;  // the column's lowest cell
    int cell;    // the cell of the velocity options and the parity
    int b;
    double dz, a;
    int neighbour[8];  // lowest cells, 0 = no cells
    double z[4], water[4], nonErodible[4];
};

bool insideBlock(const BlockRecord& r, int p, int q) {
    return p >= r.istart && p <= r.iend && q >= r.jstart && q <= r.jend;
}

int bedCellOf(int c) { return isCell(c) ? Cbedcell[c] : 0; }

// The neighbour across a block edge through the cell links of the lowest
// cell, where the plan index names no column of another block: blocks lie
// apart in the index space, joined only by their cells.
int linkedNeighbour(int c, int n) {
    auto link = [](const int* to, int from) { return isCell(from) ? to[from] : 0; };
    auto either = [&](const int* first, const int* second, const int* a, const int* b) {
        const int via = link(first, link(a, c));
        return isCell(via) ? via : link(second, link(b, c));
    };
    switch (n) {
    case E: return link(Ccelle, c);
    case S: return link(Ccells, c);
    case W: return link(Ccellw, c);
    case N: return link(Ccelln, c);
    case SE: return either(Ccelle, Ccells, Ccells, Ccelle);
    case SW: return either(Ccellw, Ccells, Ccells, Ccellw);
    case NW: return either(Ccellw, Ccelln, Ccelln, Ccellw);
    default: return either(Ccelle, Ccelln, Ccelln, Ccelle);
    }
}

int neighbourCell(const Column& col, int n) {
    const int p = col.i + NeighbourDi[n], q = col.j + NeighbourDj[n];
    if (!inPlan(p, q)) return 0;
    const int bed = pointbed[p][q];
    int c = 0;
    if (bed >= 1 && bed <= NoBedCells)
        c = Bcellb[bed];
    else if (!insideBlock(*col.block, p, q))
        c = linkedNeighbour(col.lowest, n);
    return lowestOf(c);
}

// The options of one call, read once.
struct Options {
    bool timing;
    int f205;
    double b205;
    double f109, f94depth, f94mean;
    bool areaFactors;  // F 396: four times the column's own area
    int f163;
    bool singlePass;
    int passes;
    double massPerVolume;  // kg per m3 of rest
    double reportAbove;
    bool nanCheck;
    int f64;
};

Options readOptions() {
    Options o;
    o.timing = Fletter(1) == 'P';
    o.f205 = Fint(205, 1);
    o.b205 = Freal(205, 2);
    o.f109 = Freal(109, 1);
    o.f94depth = Freal(94, 1);
    o.f94mean = Freal(94, 2);
    o.areaFactors = Fint(396) != 0;
    o.f163 = Fint(163);
    o.singlePass = Fint(502) == 1;
    o.passes = Fint(242);
    o.massPerVolume = Freal(26) * 1000.0 * Freal(11, 1);
    o.reportAbove = Freal(501);
    o.nanCheck = Fint(369) == 1;
    o.f64 = Fint(64);
    return o;
}

// ---- The F 205 rules: multipliers of the factors or the weights. ----

struct Range {
    double zmin, zmax, r, wmax;
};

Range rangeOf(const Column& col) {
    Range g{col.z[0], col.z[0], 0.0, col.water[0]};
    for (int k = 1; k < 4; ++k) {
        g.zmin = std::fmin(g.zmin, col.z[k]);
        g.zmax = std::fmax(g.zmax, col.z[k]);
        g.wmax = std::fmax(g.wmax, col.water[k]);
    }
    g.r = 1.0 / (g.zmax - g.zmin + 1e-20);
    if (std::isnan(col.z[0] + col.z[1] + col.z[2] + col.z[3])) g.zmin = g.zmax = g.r = NAN;
    return g;
}

using Rule = void (*)(const Column&, CornerRecord&, const Options&);

// Erosion or deposition rule by level: rising is (z - zmin) r + b, falling (zmax - z) r + b.
void byLevel(const Column& col, CornerRecord& rec, double b, bool rising) {
    const Range g = rangeOf(col);
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = (rising ? (col.z[k] - g.zmin) : (g.zmax - col.z[k])) * g.r + b;
    scaleFactors(rec, m);
}

void rule1(const Column& col, CornerRecord& rec, const Options& o) { byLevel(col, rec, o.b205, col.dz >= 0); }
void rule2(const Column& col, CornerRecord& rec, const Options& o) {
    if (col.dz < 0) byLevel(col, rec, o.b205, false);
}
void rule4(const Column& col, CornerRecord& rec, const Options& o) { byLevel(col, rec, o.b205, col.dz < 0); }

double sideSlopeMean(const Column& col) {
    if (!Bslope) return 0.0;
    double s = 0.0;
    for (int n : {E, S, W, N}) {
        const int bed = bedCellOf(col.neighbour[n]);
        if (bed >= 1 && bed <= NoBedCells) s += Bslope[bed];
    }
    return 0.25 * s;
}

void rule3(const Column& col, CornerRecord& rec, const Options& o) {
    if (!Bslope) return;
    const double own = Bslope[col.b], mean = sideSlopeMean(col);
    if ((own > 0.03 && mean < -0.03) || (own < -0.03 && mean > 0.03)) rule1(col, rec, o);
}

// Bed, water and non-erodible levels at the four corners of column (i, j).
void loadCorners(Column& col, int i, int j) {
    for (int k = 0; k < 4; ++k) {
        const int p = i - CornerDi[k], q = j - CornerDj[k];
        col.z[k] = zval[p][q][1];
        col.water[k] = zval[p][q][nk];
        col.nonErodible[k] = Surfaces[3][p][q];
    }
}

double cornerX(const Column& col, int k) { return Xgrid[col.i - CornerDi[k]][col.j - CornerDj[k]]; }
double cornerY(const Column& col, int k) { return Ygrid[col.i - CornerDi[k]][col.j - CornerDj[k]]; }

// The corners that the flow of the column's cell runs towards gain.
void byVelocity(const Column& col, CornerRecord& rec) {
    const int c = col.cell;
    double m[4];
    for (int k = 0; k < 4; ++k) {
        const double cos = vectorCosine(Cxvel[c], Cyvel[c], Cxcenter[c] - cornerX(col, k), Cycenter[c] - cornerY(col, k));
        m[k] = cos > 0 ? 1.0 + cos : 1.0;
    }
    scaleFactors(rec, m);
}

void rule5(const Column& col, CornerRecord& rec, const Options&) { byVelocity(col, rec); }
void rule6(const Column& col, CornerRecord& rec, const Options&) {
    if (col.dz < 0) byVelocity(col, rec);
}

// Weights by the tilt of the bottom face: erosion takes from the corners
// the face leans away from, deposition goes where it leans to.
void rule9(const Column& col, CornerRecord& rec, const Options& o) {
    const int c = col.cell, f = Csurfb[c];
    if (!isFace(f)) return;
    const double v = col.dz >= 0 ? std::fmin(Fvecz[f] / o.f109, 1.0) : -1.0;
    double m[4];
    for (int k = 0; k < 4; ++k)
        m[k] = 1.0 + vectorCosine(Fvecx[f], Fvecy[f], cornerX(col, k) - Cxcenter[c], cornerY(col, k) - Cycenter[c]) * v;
    scaleWeights(rec, m);
}

void rule11(const Column& col, CornerRecord& rec, const Options& o) {
    if (col.dz >= 0) return;
    double depth = 0.0;
    for (int k = 0; k < 4; ++k) depth += 0.25 * (col.water[k] - col.z[k]);
    if (depth > o.f94mean) byLevel(col, rec, o.b205, false);
}

// Weights max(0.001, max(0, top - z) s + b) (towards the low corners) or
// max(0.001, max(0, z - zmin) s + b) (towards the high corners).
void weightBelow(const Column& col, CornerRecord& rec, double top, double s, double b) {
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = std::fmax(0.001, std::fmax(0.0, top - col.z[k]) * s + b);
    scaleWeights(rec, m);
}
void weightAbove(const Column& col, CornerRecord& rec, double zmin, double s, double b) {
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = std::fmax(0.001, std::fmax(0.0, col.z[k] - zmin) * s + b);
    scaleWeights(rec, m);
}

void rule13(const Column& col, CornerRecord& rec, const Options& o) {
    const Range g = rangeOf(col);
    const double t = std::fmax(g.wmax, g.zmin);
    weightBelow(col, rec, t, 1.0 / std::fmax(t - g.zmin, 1e-10), o.b205);
}
void rule14(const Column& col, CornerRecord& rec, const Options& o) {
    const Range g = rangeOf(col);
    const double s = 1.0 / std::fmax(g.zmax - g.zmin, 1e-10);
    if (col.dz > 0)
        weightBelow(col, rec, g.zmax, s, o.b205);
    else
        weightAbove(col, rec, g.zmin, s, o.b205);
}
void rule15(const Column& col, CornerRecord& rec, const Options& o) {
    const Range g = rangeOf(col);
    const double s = 1.0 / std::fmax(g.wmax - g.zmin, 1e-10);
    if (col.dz > 0)
        weightBelow(col, rec, g.wmax, s, o.b205);
    else
        weightAbove(col, rec, g.zmin, s, o.b205);
}
void rule16(const Column& col, CornerRecord& rec, const Options& o) {
    if (col.dz > 0)
        rule15(col, rec, o);
    else
        rule14(col, rec, o);
}
void rule17(const Column& col, CornerRecord& rec, const Options& o) {
    double dmin = col.water[0] - col.z[0];
    for (int k = 1; k < 4; ++k) dmin = std::fmin(dmin, col.water[k] - col.z[k]);
    if (!(col.dz > dmin)) return;
    const Range g = rangeOf(col);
    const double s = 1.0 / std::fmax(dmin - std::fmin(g.zmin, dmin - o.f94depth), 1e-10);
    weightBelow(col, rec, dmin, s, o.b205);
}
void rule19(const Column& col, CornerRecord& rec, const Options& o) {
    if (col.dz > 0) rule13(col, rec, o);
}
void rule20(const Column& col, CornerRecord& rec, const Options& o) {
    const Range g = rangeOf(col);
    const double t = g.wmax, s = 1.0 / std::fmax(t - g.zmin, 1e-10);
    if (col.dz > 0 || std::fmin(t, col.water[2] - col.z[2]) < 0)
        weightBelow(col, rec, t, s, o.b205);
    else
        weightAbove(col, rec, g.zmin, s, o.b205);
}

// Options 0, 7, 8, 10 and above 21 change nothing; 12 stops the run before.
Rule ruleFor(int f205) {
    switch (f205) {
    case 1: return rule1;
    case 2: return rule2;
    case 3: return rule3;
    case 4: return rule4;
    case 5: return rule5;
    case 6: return rule6;
    case 9: return rule9;
    case 11: return rule11;
    case 13: case 18: return rule13;
    case 14: return rule14;
    case 15: case 21: return rule15;
    case 16: return rule16;
    case 17: return rule17;
    case 19: return rule19;
    case 20: return rule20;
    default: return nullptr;
    }
}

// ---- One column. ----

void cornerFactors(const Column& col, CornerRecord& rec, const Options& o) {
    for (int k = 0; k < 4; ++k) {
        if (o.areaFactors) {
            rec.factor[k] *= 4.0;
            continue;
        }
        for (int n : CornerColumns[k]) {
            const int p = col.i + NeighbourDi[n], q = col.j + NeighbourDj[n];
            if (insideBlock(*col.block, p, q))
                rec.factor[k] += areaij[p][q];
            else
                rec.factor[k] += Barea[bedCellOf(col.neighbour[n])];
        }
    }
}

// The lines of a rest report after its first: the state of the column's
// lowest cell, the volumes and the means of the corners (the concentration
// line only when asked).
void reportRestBody(LogScope& log, const Column& col, const CornerRecord& rec, bool concLine) {
    const int b = col.b, c = Bcellb[b];
    double available = 0.0, quarterMin = 0.0, meanMove = 0.0;
    for (int k = 0; k < 4; ++k) {
        available += 0.25 * rec.factor[k] * rec.minmove[k];
        quarterMin += 0.25 * rec.minmove[k];
        meanMove += 0.25 * rec.move[k];
    }
    const double top = BSedDistrib[1][0][b], bottom = BSedDistrib[0][0][b];
    log.printf("Iter: %d, Thickness top: %lg bottom: %lg\n", Iter.load(), top, bottom);
    log.printf("Velocity, pressure, bedshear: %lg m/s, %lg m/s, %lg m/s, %lg Pa, %lg Pa\n", Cxvel[c], Cyvel[c],
               Czvel[c], Cpres[c], 300.0 * Ckinen[c]);
    if (concLine) {
        for (int n = 1; n <= nfractions; ++n) log.printf(" Conc[%d] = %lg", n, Cconc ? Cconc[n][c] : 0.0);
        log.printf("\n");
    }
    log.printf("Volume available: %lg, eroded: %lg, supp_eroded: %lg, avl_box_2: %lg, avl_box_1: %lg\n", available,
               placedVolume(rec), col.dz * col.a, col.a * quarterMin, top * col.a);
    auto flux = [](int f) { return isFace(f) ? Fflux[f] : 0.0; };
    log.printf("Fluxes through cell (tenws): %e %e %e %e %e\n", flux(Csurft[c]), flux(Csurfe[c]), flux(Csurfn[c]),
               flux(Csurfw[c]), flux(Csurfs[c]));
    log.printf("Neighbour cell indexes (tenws): %d %d %d %d %d\n", Ccellt[c], Ccelle[c], Ccelln[c], Ccellw[c],
               Ccells[c]);
    log.printf("Distances: i: %lf j: %lf k: %lf\n", Cidist[c], Cjdist[c], Ckdist[c]);
    log.printf("Barea: %lf, m_armap: %lf, Careaz: %lf\n", Barea[b], areaij[col.i][col.j], Careaz[c]);
    log.printf("Distances: av_minmove: %lg, av_move: %lg, vaval/area: %lg, BSedDistrib[TOP]: %lg, "
               "BSedDistrib[BED]: %lg, dz: %lg\n",
               quarterMin, meanMove, available / col.a, top, bottom, col.dz);
}

void reportRest(const Column& col, const CornerRecord& rec, const CornerResult& res) {
    const int b = col.b, c = Bcellb[b];
    LogScope log;
    log.printf("Warning in bed change, i,j,b,ii,l,Bedmove,rest,dz,area = %d %d %d %d %d %lg %lg %lg %lg\n", col.i,
               col.j, b, res.code, res.passes, Bedmove[b], res.rest, col.dz, col.a);
    reportRestBody(log, col, rec, true);
    for (int k = 0; k < 4; ++k)
        log.printf("Corner %d, move, factor, minmove, weight = %lg %lg %lg %lg\n", k + 1, rec.move[k], rec.factor[k],
                   rec.minmove[k], rec.weight[k]);
    for (int n = 1; n <= nfractions; ++n)
        log.printf("Cell P: Size %d, Conc: %lg, Fraction: %lg, Bbedmove %lg, Bsource %lg\n", n,
                   Cconc ? Cconc[n][c] : 0.0, BSedDistrib[1][n][b], Bbedchange ? Bbedchange[n][b] : 0.0,
                   Bsource ? Bsource[n][b] : 0.0);
}

void reportNotANumber(const Column& col, const CornerRecord& rec, const Options& o) {
    LogScope log;
    for (int k = 0; k < 4; ++k) {
        if (!std::isnan(rec.move[k])) continue;
        log.printf("Bug in bedchange: i,j=(%d,%d), move(%d) = %lf\n", col.i, col.j, k + 1, rec.move[k]);
        log.printf("factor = %lf, minmove = %lf, arp = %lf\n", rec.factor[k], rec.minmove[k], col.a);
    }
    if (o.f205 > 0) log.printf("This could be due to the F 205 data set\n");
}

void moveGridPoint(int p, int q, double move) {
    zval[p][q][1] += move;
    Surfaces[1][p][q] += move;
}

// Across a block edge the same corner point has a copy in the neighbouring
// block; the neighbour (I, J) column's copy of the point gets the move too.
struct EdgeCopy {
    int neighbour;
    int emptySide;  // the side neighbour that must have no cells, -1 none
    int corner;     // 0..3
    int di, dj;     // the copy is grid point (I + di, J + dj)
};

void passToOtherBlocks(const Column& col, const CornerRecord& rec) {
    const BlockRecord& r = *col.block;
    const bool east = col.i == r.iend, west = col.i == r.istart, south = col.j == r.jstart, north = col.j == r.jend;
    auto pass = [&](const EdgeCopy& e) {
        const int c = col.neighbour[e.neighbour];
        if (!isCell(c) || (e.emptySide >= 0 && isCell(col.neighbour[e.emptySide]))) return;
        const int bed = Cbedcell[c];
        if (bed < 1 || bed > NoBedCells) return;
        const int p = Bkooi[bed] + e.di, q = Bkooj[bed] + e.dj;
        // Blocks that share a grid line hold the point once: it has moved.
        const int own = e.corner;
        if (p == col.i - CornerDi[own] && q == col.j - CornerDj[own]) return;
        if (inPlan(p, q)) moveGridPoint(p, q, rec.move[own]);
    };
    if (east) {
        pass({E, -1, 0, -1, 0});
        pass({E, -1, 1, -1, -1});
    }
    if (south) {
        pass({S, -1, 2, -1, 0});
        pass({S, -1, 1, 0, 0});
    }
    if (west) {
        pass({W, -1, 3, 0, 0});
        pass({W, -1, 2, 0, -1});
    }
    if (north) {
        pass({N, -1, 0, 0, -1});
        pass({N, -1, 3, -1, -1});
    }
    if (south && !west) pass({SW, S, 2, 0, 0});
    if (south && !east) pass({SE, S, 1, -1, 0});
    if (north && !west) pass({NW, N, 3, 0, -1});
    if (north && !east) pass({NE, N, 0, -1, -1});
    if (west && !south) pass({SW, W, 2, 0, 0});
    if (west && !north) pass({NW, W, 3, 0, -1});
    if (east && !south) pass({SE, E, 1, -1, 0});
    if (east && !north) pass({NE, E, 0, -1, -1});
}

// The change of column (i, j) of block r given to its corner points.
void distributeColumn(const BlockRecord& r, int i, int j, const Options& o, Rule rule) {
    Column col;
    col.i = i;
    col.j = j;
    col.block = &r;
    col.lowest = columnBottom(i, j);
    if (col.lowest <= 0) return;
    col.b = Cbedcell[col.lowest];
    if (col.b < 1 || col.b > NoBedCells || Bcellb[col.b] <= 0) return;
    col.dz = Bedmove[col.b];
    if (std::fabs(col.dz) <= 1e-12) return;
    if (o.f205 == 12) fatalLog(-3, "Error in F 205 data set. Option 12 is discontinued due to bug\n");
    col.cell = topCellAlgorithm(o.f64) ? topOf(col.lowest) : col.lowest;
    col.a = areaij[i][j] + 1e-20;
    for (int n = 0; n < 8; ++n) col.neighbour[n] = neighbourCell(col, n);
    loadCorners(col, i, j);

    CornerRecord rec;
    startCorners(rec, col.a);
    cornerFactors(col, rec, o);
    if (rule) rule(col, rec, o);
    cornerLimits(rec, o.f163, col.dz, col.z, col.nonErodible, col.water);

    const double size = std::fabs(col.dz);
    const CornerOrder order = col.cell % 2 == 0 ? CornerOrder::Even : CornerOrder::Odd;
    CornerResult res =
        o.singlePass ? placeCornersOnce(rec, col.dz, col.a) : redistributeCorners(rec, size, col.a, o.passes, 1e-9, order);

    const bool notANumber = std::isnan(rec.move[0] + rec.move[1] + rec.move[2] + rec.move[3]);
    if (notANumber && !std::isnan(col.dz)) res.rest = size;
    if (!std::isnan(col.dz)) {
        const double sign = col.dz / std::fabs(1e-20 + col.dz);
        BedMoveDefMove += sign * res.rest * col.a * o.massPerVolume;
        BedMoveDefAbs += res.rest * col.a * o.massPerVolume;
    }
    if (std::fabs(res.rest) > o.reportAbove) reportRest(col, rec, res);

    if (col.dz < 0)
        for (double& m : rec.move) m = -m;
    if (notANumber) {
        if (o.nanCheck) reportNotANumber(col, rec, o);
        return;
    }
    for (int k = 0; k < 4; ++k) moveGridPoint(i - CornerDi[k], j - CornerDj[k], rec.move[k]);
    if (NoBlocks > 1) passToOtherBlocks(col, rec);
}

// ---- The column-by-column distribution of F 255 1. ----

// F 205 1 to 4: erosion favours the high corners, deposition the low ones,
// with a floor u that flattens the preference as the option rises.
constexpr double LevelFloor[5] = {0.0, 1.5, 2.0, 5.0, 10.0};

void byLevelFloor(const Column& col, CornerRecord& rec, double u) {
    const Range g = rangeOf(col);
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = (col.dz >= 0 ? col.z[k] - g.zmin : g.zmax - col.z[k]) * g.r + u;
    scaleFactors(rec, m);
}

// F 205 5 and 6: the corners downstream of the cell centre gain.
void byFlowDirection(const Column& col, CornerRecord& rec) {
    const int c = col.cell;
    const double vx = Cxvel[c], vy = Cyvel[c], v = std::hypot(vx, vy) + 1e-20;
    double m[4];
    for (int k = 0; k < 4; ++k) {
        const double dx = cornerX(col, k) - Cxcenter[c], dy = cornerY(col, k) - Cycenter[c];
        const double cos = (vx * dx + vy * dy) / (v * (std::hypot(dx, dy) + 1e-20));
        m[k] = cos > 0 ? 1.0 + cos : 1.0;
    }
    scaleFactors(rec, m);
}

void reportColumnRest(const Column& col, const CornerRecord& rec, const CornerResult& res) {
    const int b = col.b, c = Bcellb[b];
    LogScope log;
    log.printf("Warning in bed change, i,j,ii,Bedmove,rest,dz,area = %d %d %d %lg %lg %lg %lg\n", col.i, col.j,
               res.code, Bedmove[b], res.rest, col.dz, col.a);
    reportRestBody(log, col, rec, false);
    for (int k = 0; k < 4; ++k)
        log.printf("Corner %d, move, factor, minmove = %lg %lg %lg\n", k + 1, rec.move[k], rec.factor[k],
                   rec.minmove[k]);
    for (int n = 1; n <= nfractions; ++n)
        log.printf("Cell P: Size %d, Conc: %lg, Fraction: %lg\n", n, Cconc ? Cconc[n][c] : 0.0, BSedDistrib[1][n][b]);
}

// F 132: the water over the moved column is raised to the depth at which
// the flow would have the Froude number F 132 (F 105 above 10000: the
// water above the top level is pulled back under it).
void limitWaterLevel(const Column& col, double froude, bool pullBack) {
    const int c = col.lowest, g = col.cell;
    const double n = (Cxvel[g] * Cxvel[g] + Cyvel[g] * Cyvel[g]) / (froude * froude * 9.81);
    double water = 0.0, bottom = 0.0;
    for (int k = 0; k < 4; ++k) water += 0.25 * zval[col.i - CornerDi[k]][col.j - CornerDj[k]][nk];
    for (const int* corner : {Cpoint1, Cpoint2, Cpoint3, Cpoint4}) bottom += 0.25 * Pz[corner[c]];
    const double p = water - bottom;
    if (!(p > 0)) return;
    if (n > p) {
        for (int k = 0; k < 4; ++k) zval[col.i - CornerDi[k]][col.j - CornerDj[k]][nk] += n - p;
        return;
    }
    if (!pullBack) return;
    const double q = std::fmax(n - p, 0.0);
    for (int k = 0; k < 4; ++k) {
        double* z = zval[col.i - CornerDi[k]][col.j - CornerDj[k]];
        const double o = std::fmax(q, z[nk] - z[nk + 1]);
        if (o > 0) z[nk] = z[nk + 1] + 0.97 * o;
    }
}

// The levels of the grid points of every normal active block.
template <typename F>
void forEachBlockPoint(F&& f) {
    forEachBedBlockNoSlide([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j)
                if (inPlan(i, j)) f(i, j);
    });
}

// With slides the bed is rebuilt from the initial bed, the bed change and
// the slide movements.
void rebuildBedFromFields() {
    if (NoSurfaceLayers <= 6) return;
    forEachBlockPoint([](int i, int j) { zval[i][j][1] = Surfaces[0][i][j] + Surfaces[1][i][j] + Surfaces[6][i][j]; });
}

// Nested blocks take the levels of the parent grid points they lie on.
void copyToNestedBlocks() {
    if (!f261ij || NoInterfaceFaces <= 1) return;
    for (int bl = std::min(NoBlocks, MaxBlocks); bl >= 1; --bl) {
        const BlockRecord& r = BlockTable[bl];
        if (r.nested > 1) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                if (!inPlan(i, j)) continue;
                const int pi = f261ij[i][j].v[0], pj = f261ij[i][j].v[1];
                if (pi <= 0 || !inPlan(pi, pj)) continue;
                zval[i][j][1] = zval[pi][pj][1];
                Surfaces[1][i][j] = Surfaces[1][pi][pj];
            }
    }
}

bool smoothsAfter(int f144) { return f144 == 1 || f144 == 3 || f144 == 6 || f144 > 8; }

bool slidesAsked() {
    const int f56 = Fint(56, 1);
    return (f56 > 0 && f56 != 205 && f56 != 206) || (f56 <= 0 && Fint(198) > 0);
}

// Nested blocks take the levels of the parent grid points they lie on
// (through Bparent); the bed-change field too when withChange.
void copyToParentPoints(bool withChange) {
    if (!Bparent || NoInterfaceFaces <= 1) return;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int p = Bparent[b];
        if (p < 1 || p > NoBedCells) continue;
        const int pi = Bkooi[p], pj = Bkooj[p], ci = Bkooi[b], cj = Bkooj[b];
        if (!inPlan(pi, pj) || !inPlan(ci, cj)) continue;
        zval[pi][pj][1] = zval[ci][cj][1];
        if (withChange) Surfaces[1][pi][pj] = Surfaces[1][ci][cj];
    }
}

// The end of a bed-change variant: smoothing by F 144, the nested copy, the
// edge-erosion limit, the sand slides and the grid rebuilt every F 99th step.
void finishBedChangeVariant(bool smoothAfter, bool withChange, bool slidesAfter = true, bool slopeAfter = false) {
    if (smoothAfter) smoothBed();
    copyToParentPoints(withChange);
    if (Fint(222) != 0) {
        limitEdgeErosion();
        bedChangeStepDone("limitEdgeErosion");
    }
    if (slidesAfter && slidesAsked()) {
        sandSlide();
        bedChangeStepDone("sandSlide");
    }
    if (slopeAfter && Fint(451, 1) > 0) limitBedSlope();
    regenerateAfterBedChange(false, false);
}

// The point (i, j) moves to level (a change that is not a number leaves it).
void setPointLevel(int i, int j, double level, bool withChange) {
    if (std::isnan(level)) return;
    if (withChange) Surfaces[1][i][j] += level - zval[i][j][1];
    zval[i][j][1] = level;
}

// The layer level of a column; a level that is not a number ends the run.
double checkedLayerLevel(int b, int i, int j, const char* name, int pi, int pj) {
    const double level = layerLevel(b, i, j);
    if (!std::isnan(level)) return level;
    {
        LogScope log;
        log.printf("Error in %s: %lf\n", name, level);
        log.printf("Iter = %d, b=%d, i,j = (%d,%d)\n", Iter.load(), b, pi, pj);
        log.printf("BSedDistrib[0][b] = %lf %lf\n", BSedDistrib[0][0][b], BSedDistrib[BlayerTop[b]][0][b]);
    }
    fatalExit(-4);
}

// The four columns around grid point (i, j).
constexpr int AroundDi[4] = {0, 1, 0, 1};
constexpr int AroundDj[4] = {0, 0, 1, 1};

// Point (i, j) at the level the stacks around it give (`stackPointLevel`);
// unchanged where no column around it is wet.
template <class LevelOf>
void setPointFromStacks(int i, int j, bool withChange, LevelOf levelOf) {
    double level;
    if (stackPointLevel(i, j, levelOf, level)) setPointLevel(i, j, level, withChange);
}

}  // namespace

void bedchange() {
    const Options o = readOptions();
    if (o.timing) MorphTimestamps[3] = omp_get_wtime();
    Barea[0] = 0.0;
    Cbedcell[0] = 0;
    Bcellb[0] = 0;

    if (Fint(471) == 1 && Fint(236, 1) > 0) rebuildBedFromFields();
    if (Fint(144, 1) == 5) smoothBed();

    const Rule rule = ruleFor(o.f205);
    forEachBedBlockNoSlide([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        forEachBlockColumn(bl, [&](int i, int j) { distributeColumn(r, i, j, o, rule); });
    });
    if (o.timing) MorphTimestamps[4] = omp_get_wtime();

    if (smoothsAfter(Fint(144, 1))) smoothBed();
    if (Fint(266, 1) > 0) {
        bankForces();
        bedChangeStepDone("bankForces");
    }
    copyToNestedBlocks();
    if (Fint(222) != 0) {
        limitEdgeErosion();
        bedChangeStepDone("limitEdgeErosion");
    }
    if (slidesAsked()) {
        sandSlide();
        bedChangeStepDone("sandSlide");
    }
    regenerateAfterBedChange(true, true);
}

void distributeBedChange(int i, int j, int b, int istart, int iend, int jstart, int jend) {
    if (b < 1 || b > NoBedCells || !inPlan(i, j) || !inPlan(i - 1, j - 1)) return;
    Column col;
    col.i = i;
    col.j = j;
    BlockRecord block{};
    block.istart = istart;
    block.iend = iend;
    block.jstart = jstart;
    block.jend = jend;
    col.block = &block;
    col.b = b;
    col.lowest = Bcellb[b];
    if (!isCell(col.lowest)) return;
    col.dz = Bedmove[b];
    col.a = areaij[i][j];
    // A column without plan area has nothing to change (its factors would be 0/0).
    if (!(col.a > 0) || std::isnan(col.dz) || std::fabs(col.dz) <= 1e-12) return;
    const int f205 = Fint(205, 1);
    col.cell = topCellAlgorithm(Fint(64)) ? topOf(col.lowest) : col.lowest;
    for (int n = 0; n < 8; ++n) col.neighbour[n] = lowestOf(linkedNeighbour(col.lowest, n));
    loadCorners(col, i, j);

    CornerRecord rec;
    startCorners(rec, col.a);
    Options o{};
    cornerFactors(col, rec, o);
    if (f205 >= 1 && f205 <= 4)
        byLevelFloor(col, rec, LevelFloor[f205]);
    else if (f205 == 5 || (f205 == 6 && col.dz < 0))
        byFlowDirection(col, rec);
    cornerLimits(rec, Fint(163), col.dz, col.z, col.nonErodible, col.water);

    const bool even = col.cell % 2 == 0;
    CornerResult res = redistributeCorners(rec, std::fabs(col.dz), col.a, Fint(242), even ? 1e-9 : 1e-10,
                                           even ? CornerOrder::Even : CornerOrder::Odd);
    const bool notANumber = std::isnan(rec.move[0] + rec.move[1] + rec.move[2] + rec.move[3]);
    if (notANumber) res.rest = std::fabs(col.dz);
    const double massPerVolume = Freal(26) * 1000.0 * Freal(11, 1);
    BedMoveDefMove += (col.dz > 0 ? 1.0 : -1.0) * res.rest * col.a * massPerVolume;
    BedMoveDefAbs += res.rest * col.a * massPerVolume;
    if (Fletter(1) == 'S' && std::fabs(res.rest) > 1e-6) reportColumnRest(col, rec, res);
    if (notANumber) return;

    for (int k = 0; k < 4; ++k) moveGridPoint(i - CornerDi[k], j - CornerDj[k], col.dz < 0 ? -rec.move[k] : rec.move[k]);
    if (Freal(132) > 0.5) limitWaterLevel(col, Freal(132), Fint(105) > 10000);
}

void bedchange1() {
    Barea[0] = 0.0;
    if (Fint(144, 1) == 5) smoothBed();
    // Deposits first, then the erosions of more than nine tenths of the two
    // lowest layers, then the other erosions.
    auto pass = [](int which) {
        forEachBedBlock([&](int bl) {
            const BlockRecord& r = BlockTable[bl];
            forEachBlockColumn(bl, [&](int i, int j) {
                const int c = columnBottom(i, j);
                if (c <= 0) return;
                const int b = Cbedcell[c];
                if (b < 1 || b > NoBedCells) return;
                const double dz = Bedmove[b];
                int kind = 0;
                if (dz > 1e-12)
                    kind = 1;
                else if (dz < -1e-12)
                    kind = -dz / (BSedDistrib[1][0][b] + BSedDistrib[0][0][b] + 1e-20) > 0.9 ? 2 : 3;
                if (kind == which) distributeBedChange(i, j, b, r.istart, r.iend, r.jstart, r.jend);
            });
        });
    };
    for (int which = 1; which <= 3; ++which) pass(which);
    MorphTimestamps[4] = omp_get_wtime();
    finishBedChangeVariant(smoothsAfter(Fint(144, 1)), true);
}

void bedchange3() {
    Barea[0] = 0.0;
    if (Fint(144, 1) == 5) smoothBed();
    auto link = [](const int* to, int c) { return isCell(c) ? lowestOf(to[c]) : 0; };
    forEachBedBlock([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        auto inside = [&](int p, int q) { return insideBlock(r, p, q) ? columnBottom(p, q) : 0; };
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                if (!inPlan(i, j)) continue;
                // Lowest cells of the columns (i, j), (i+1, j), (i, j+1), (i+1, j+1);
                // beyond the block's edges through the cell links of the inside ones.
                int c00 = inside(i, j), c10 = inside(i + 1, j), c01 = inside(i, j + 1), c11 = inside(i + 1, j + 1);
                if (i == r.istart - 1) c00 = link(Ccellw, c10), c01 = link(Ccellw, c11);
                if (i == r.iend) c10 = link(Ccelle, c00), c11 = link(Ccelle, c01);
                if (j == r.jstart - 1) c00 = link(Ccells, c01), c10 = link(Ccells, c11);
                if (j == r.jend) c01 = link(Ccelln, c00), c11 = link(Ccelln, c10);
                double sum = 0.0;
                int wet = 0;
                for (int c : {c00, c10, c01, c11}) {
                    const int b = bedCellOf(c);
                    if (b < 1 || b > NoBedCells) continue;
                    sum += Bedmove[b];
                    ++wet;
                }
                if (wet == 0 || std::isnan(sum)) continue;
                setPointLevel(i, j, std::fmax(Surfaces[3][i][j], zval[i][j][1] + sum / wet), true);
            }
    });
    const int f144 = Fint(144, 1);
    finishBedChangeVariant(f144 == 1 || f144 == 3, true);
}

void bedchange4(int flag) {
    const bool withChange = flag == 1;
    Barea[0] = 0.0;
    Bedmove[0] = 0.0;
    Bcellb[0] = 0;  // a missing column never counts as wet
    if (Fint(144, 1) == 5) smoothBed();
    forEachBedBlockNoSlide([&](int bl) {
        const BlockRecord& r = BlockTable[bl];
        auto moveOf = [](int p, int q) {
            const int b = inPlan(p, q) ? pointbed[p][q] : 0;
            return b >= 1 && b <= NoBedCells ? Bedmove[b] : 0.0;
        };
        // The edge rows follow the change of the row of columns beside them.
        if (r.jstart != r.jend)
            for (const auto& [row, columns] : {std::pair<int, int>{r.jstart - 1, r.jstart}, {r.jend, r.jend}})
                for (int i = r.istart - 1; i <= r.iend; ++i) {
                    if (!inPlan(i, row)) continue;
                    double move;
                    if (i == r.istart - 1)
                        move = moveOf(r.istart, columns);
                    else if (i == r.iend)
                        move = moveOf(r.iend, columns);
                    else
                        move = 0.5 * (moveOf(i, columns) + moveOf(i + 1, columns));
                    setPointLevel(i, row, zval[i][row][1] + move, withChange);
                }
        // The inner rows are rebuilt from the layer levels.
        const int first = r.jstart == r.jend ? r.jstart - 1 : r.jstart;
        const int last = r.jstart == r.jend ? r.jstart : r.jend - 1;
        static const char* const names[4] = {"bedchange4: NAN1", "bedchange4: NAN2", "bedchange4: NAN3",
                                             "bedchange4: NAN4"};
        for (int j = first; j <= last; ++j)
            for (int i = r.istart - 1; i <= r.iend; ++i) {
                if (!inPlan(i, j)) continue;
                setPointFromStacks(i, j, withChange, [&](int b, int k) {
                    return checkedLayerLevel(b, i + AroundDi[k], j + AroundDj[k], names[k], i, j);
                });
            }
    });
    MorphTimestamps[4] = omp_get_wtime();
    finishBedChangeVariant(smoothsAfter(Fint(144, 1)), withChange, true, true);
}

void bedchange5() {
    Barea[0] = 0.0;
    Bedmove[0] = 0.0;
    Bcellb[0] = 0;  // a missing column never counts as wet
    if (Bbedchange)
        for (int n = 1; n <= nfractions; ++n)
            for (int b = 1; b <= NoBedCells; ++b) Bbedchange[n][b] = 0.0;
    if (slidesAsked()) {
        sandSlide();
        bedChangeStepDone("sandSlide");
    }
    if (Fint(451, 1) > 0) limitBedSlope();
    if (Bbedlevel4)
        forEachBedBlockNoSlide([&](int bl) {
            const BlockRecord& r = BlockTable[bl];
            forEachBlockColumn(bl, [&](int i, int j) {
                if (const int b = wetColumnBedCell(i, j))
                    Bbedlevel4[b] = checkedLayerLevel(b, i, j, "bedchange5: NAN5", i, j);
            });
            for (int i = r.istart - 1; i <= r.iend; ++i)
                for (int j = r.jstart - 1; j <= r.jend; ++j) {
                    if (!inPlan(i, j)) continue;
                    setPointFromStacks(i, j, true, [](int b, int) { return Bbedlevel4[b]; });
                }
        });
    MorphTimestamps[4] = omp_get_wtime();
    finishBedChangeVariant(smoothsAfter(Fint(144, 1)), true, false);
}

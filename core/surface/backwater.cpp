// Backwater profile along block 1: the level of each grid line is the level
// of the line downstream plus the Strickler friction slope of its
// cross-section (taken at that downstream level) times the cell length.
// Only bed segments form the wetted perimeter, there is no velocity head.
// A completely dry cross-section has no slope: the level is carried over it
// (one warning per profile) instead of writing a level that is not a number.
#include "core/surface/backwater.h"

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"

namespace {

constexpr double Gravity = 9.81;
constexpr double StricklerNumerator = 26.0;
constexpr double FrictionExponent = 1.33333;  // R^(4/3), as the program has always written it
constexpr double SixthRoot = 0.166666667;

bool blockOneInGrid() {
    return zval && Xgrid && Ygrid && NoBlocks >= 1 && checkBlockBounds(BlockTable[1]) == 0;
}

double planDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Wetted quantities of a segment of plan length l between the depths d and
// dPrev (a depth of 0 or less is dry).
struct Wetted {
    double width = 0, area = 0, perimeter = 0;
};
Wetted wettedSegment(double l, double d, double dPrev) {
    Wetted w;
    if (d > 0 && dPrev > 0) {
        w.width = l;
        w.area = l * (d + dPrev) / 2;
        w.perimeter = std::sqrt(l * l + (d - dPrev) * (d - dPrev));
    } else if (d > 0 || dPrev > 0) {
        const double wet = d > 0 ? d : dPrev, dry = d > 0 ? dPrev : d;
        const double lw = wet / (wet - dry) * l;
        w.width = lw;
        w.area = lw * wet / 2;
        w.perimeter = std::sqrt(lw * lw + wet * wet);
    }
    return w;
}

// The bed composition of a bed cell as d90 reads it: layer 1 of the two-layer
// bed, else the active layer.
int d90Layer(int b) {
    int layer = (Fint(134) == 2 && Fint(37) != 3) ? 1 : (BlayerTop ? BlayerTop[b] : 0);
    return std::clamp(layer, 0, Fint(134));
}

// d90 of every column of block 1 from its layer fractions (F 475 > 0, first
// iteration); F 475 2 starts the bed forms from flat.
void recomputeD90(const BlockRecord& r) {
    const int n = std::min(nfractions, MaxSedimentFractions);
    if (!BSedDistrib || !Bd90 || !pointbed || n < 1) return;
    double shares[MaxSedimentFractions + 1];
    for (int i = r.iend; i >= r.istart - 1; --i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            if (!columnBottom(i, j)) continue;
            const int b = pointbed[i][j];
            if (b < 1 || b > NoBedCells) continue;
            const int layer = d90Layer(b);
            for (int k = 1; k <= n; ++k) shares[k] = BSedDistrib[layer][k][b];
            Bd90[b] = d90FromFractions(shares, Diameter, n);
            if (Fint(475) == 2 && Bformheight) Bformheight[b] = 0;
        }
}

struct Options {
    int friction;       // F 475
    double strickler;   // W 1 1st
    double finest;      // diameter of the finest fraction
    bool froudeLimit;   // F 351 1st > 0
    double froudeMax;   // F 351 2nd
    bool writeLevels;   // F 36 30 or F 343 30
};

// Strickler coefficient of grid line r from the d90 of the wet segments
// (F 475 1) or of d90 and the bed forms (F 475 2).
double sedimentStrickler(const Options& o, const BlockRecord& r, int row, double e) {
    if (!Bd90 || !pointbed) return o.strickler;
    double sum = 0, count = 0;
    for (int j = r.jstart; j <= r.jend; ++j) {
        const double d = e - zval[row][j][1], dPrev = e - zval[row][j - 1][1];
        if (!(d > 0 && dPrev > 0)) continue;
        const int b = pointbed[row + 1][j];
        if (b < 1 || b > NoBedCells || !(Bd90[b] > 0.5 * o.finest)) continue;
        double v = Bd90[b];
        if (o.friction == 2 && Bformheight) {
            const double h = Bformheight[b];
            v += 0.33333333 * 1.1 * h * (1 - std::exp(-6.8493150684931505 * h / (d + dPrev)));
        }
        sum += v;
        count += 1;
    }
    double d = sum / (count + 1e-20);
    if (o.friction == 1) d = std::max(d, o.finest);
    return StricklerNumerator / (std::pow(d, SixthRoot) + 1e-20);
}

void setLineLevel(const BlockRecord& r, int row, double e) {
    for (int j = r.jstart - 1; j <= r.jend; ++j) zval[row][j][nk] = zval[row][j][nk + 1] = e;
}

// The lowest cells of the columns between lines row and row + 1 get the
// mean level of their corners in the caller's level field.
void setColumnLevels(const BlockRecord& r, int row) {
    if (!Cf) return;
    for (int j = r.jstart; j <= r.jend; ++j) {
        const int c = columnBottom(row + 1, j);
        if (!c) continue;
        Cf[c] = 0.25 * (zval[row][j][nk] + zval[row][j - 1][nk] + zval[row + 1][j][nk] + zval[row + 1][j - 1][nk]);
    }
}

// The profile starts at the outflow line, but the level the run holds is
// the top of the reference column (the mean of its four corner points), one
// column or more upstream: the whole profile is lowered so that this top
// stands at the reference level. Started at the outflow line, the top stood
// half a cell's friction drop above it, and every continuation from
// koosurf.t took the raised top as its reference (+2.5 mm each on a 40 m
// flume). Nothing moves when the reference column is not a wet column of
// block 1.
void holdReferenceTop(const BlockRecord& r, double level) {
    if (iPres < r.istart || iPres > r.iend || jPres < r.jstart || jPres > r.jend || !columnBottom(iPres, jPres)) return;
    const double top = 0.25 * (zval[iPres - 1][jPres - 1][nk] + zval[iPres][jPres - 1][nk] + zval[iPres][jPres][nk] +
                               zval[iPres - 1][jPres][nk]);
    const double shift = level - top;
    if (!(std::fabs(shift) > 0)) return;
    for (int row = r.istart - 1; row <= r.iend; ++row)
        for (int j = r.jstart - 1; j <= r.jend; ++j) zval[row][j][nk] = zval[row][j][nk + 1] = zval[row][j][nk] + shift;
    if (!Cf) return;
    for (int row = r.istart; row <= r.iend; ++row)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (const int c = columnBottom(row, j)) Cf[c] += shift;
}

}  // namespace

double d90FromFractions(const double* shares, const double* diameters, int n) {
    if (n < 1) return 0;
    double s = 0;
    for (int k = n; k >= 1; --k) {
        s += 0.5 * shares[k];
        if (s > 0.9) {
            if (k == n) return diameters[n];
            const double t = 2 * (s - 0.9) / (shares[k + 1] + shares[k]);
            return t * diameters[k + 1] + (1 - t) * diameters[k];
        }
        s += 0.5 * shares[k];
    }
    return diameters[1];
}

double sectionHydraulics(int row, double q, double z) {
    if (!blockOneInGrid()) return 0;
    const BlockRecord& r = BlockTable[1];
    if (row - 1 < 0 || row > ni + 1) return 0;
    double width = 0, area = 0;
    auto mid = [row](double** a, int j) { return 0.5 * (a[row][j] + a[row - 1][j]); };
    auto bed = [row](int j) { return 0.5 * (zval[row][j][1] + zval[row - 1][j][1]); };
    for (int j = r.jstart; j <= r.jend; ++j) {
        const double l = planDistance(mid(Xgrid, j - 1), mid(Ygrid, j - 1), mid(Xgrid, j), mid(Ygrid, j));
        const Wetted w = wettedSegment(l, z - bed(j), z - bed(j - 1));
        width += w.width;
        area += w.area;
    }
    return q / (area + 1e-20) / std::sqrt(Gravity * area / (width + 1e-20) + 1e-20);
}

int backwaterLevels() {
    double e = GlobZRef < -1000 ? Wreal(1, 3) : GlobZRef;
    const double downstream = e;
    double q = 0.001 * GroupDischarge[1];
    if (q < 1e-10) q = Wreal(1, 2);
    BackwaterLevelDrop = -e;
    if (!blockOneInGrid()) return 0;
    const BlockRecord& r = BlockTable[1];

    Options o;
    o.friction = Fint(475);
    o.strickler = Wreal(1, 1);
    o.finest = nfractions >= 1 && nfractions <= MaxSedimentFractions ? Diameter[nfractions] : 0;
    o.froudeLimit = Fint(351, 1) > 0;
    o.froudeMax = Freal(351, 2);
    o.writeLevels = Fint(36) == 30 || Fint(343) == 30;
    const bool sediment = o.friction == 1 || o.friction == 2;

    if (o.friction > 0 && Iter <= 1) recomputeD90(r);
    if (o.writeLevels) setLineLevel(r, r.iend, e);

    const int jm = (r.jstart + r.jend) / 2;
    bool dryNoted = false;
    for (int row = r.iend - 1; row >= r.istart - 1; --row) {
        double area = 0, perimeter = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const double l = planDistance(Xgrid[row][j - 1], Ygrid[row][j - 1], Xgrid[row][j], Ygrid[row][j]);
            const Wetted w = wettedSegment(l, e - zval[row][j][1], e - zval[row][j - 1][1]);
            area += w.area;
            perimeter += w.perimeter;
        }
        if (!(area > 0 && perimeter > 0)) {
            if (!dryNoted)
                logPrintf("Warning: backwater profile: cross-section %d is dry at level %lf, level carried over\n", row, e);
            dryNoted = true;
        } else {
            const double radius = area / perimeter, v2 = (q / area) * (q / area);
            const double m = sediment ? sedimentStrickler(o, r, row, e) : o.strickler;
            const double slope = v2 / (m * m * std::pow(radius, FrictionExponent));
            // The line without a cell row upstream (istart - 1) repeats the
            // level of the line after it.
            const int c = columnBottom(row, jm);
            if (c) e += 2 * slope * Cidist[c];
            if (o.froudeLimit && row >= r.istart) {
                const double fr = sectionHydraulics(row, q, e);
                if (fr > o.froudeMax) {
                    const double fr2 = sectionHydraulics(row, q, e + radius / 2);
                    e += (fr - o.froudeMax) / (fr - std::min(fr2, o.froudeMax) + 1e-20) * radius / 2;
                }
            }
        }
        if (o.writeLevels) {
            setLineLevel(r, row, e);
            setColumnLevels(r, row);
        }
    }
    BackwaterLevelDrop = e - downstream;
    if (o.writeLevels && GlobZRef >= -1000) holdReferenceTop(r, downstream);
    return 0;
}

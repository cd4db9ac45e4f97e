// Geometric sand slides by the F 56 variant: a bed steeper than the angle of
// repose is laid back to it. The plane turn (200, 201, 207) tilts each wet
// column's bed plane about its centre; the column moves (202 to 206) shift
// sediment through the bed layers, or the step's pending change, between
// neighbouring columns; the point slides (1..199, above 207) pull the two
// ends of every over-steep grid side together. All sweeps are serial and in
// place: each test reads the levels the moves before it have left, and what
// one call leaves steeper is taken up by the next call.
//
// Kept sound where the plain rules are not: a column whose top layer is its
// bottom layer gives nothing in 203; the solid fraction moves with the layer
// in 203; in the point slides with several sizes every side moves half the
// excess (the form of the north side), so that no side is left standing at up
// to twice the repose slope, and the sediment laid around the lower point is
// exactly the sediment taken around the higher one, size by size; the higher
// point drops by what its columns gave (thin layers give less than the
// excess); the point slides add their moves to Surfaces[1].

#include "core/morphology/sand_slides.h"

#include <algorithm>
#include <cmath>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grain_sizes.h"
#include "core/model/run_state.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_layers.h"
#include "core/sediment/sediment_helpers.h"

double SlideBuffer[MaxSedimentFractions + 2];

namespace {

constexpr double SmallestMove = 1e-12;  // a point move of this or less is skipped

struct Options {
    double s;          // repose slope (tangent), F 56 second value
    double sAgainst;   // repose slope against the flow (201), F 270 second value
    bool angleOfCell;  // 200, 207: the slope of each bed cell from the bedangle file
    int nf;            // size fractions
};

Options readOptions() {
    Options o;
    o.s = Freal(56, 2);
    o.sAgainst = Freal(270, 2);
    o.angleOfCell = Fint(274) > 1 && Bangle4 != nullptr;
    o.nf = std::clamp(nfractions, 0, MaxSedimentFractions);
    return o;
}

inline double& bedLevel(int p, int q) { return zval[p][q][1]; }

// A point slide moves the bed level of a grid point and, like every other
// bed move of the run, the accumulated bed change Surfaces[1] with it.
inline void movePoint(int p, int q, double dz) {
    bedLevel(p, q) += dz;
    if (Surfaces && NoSurfaceLayers > 1) Surfaces[1][p][q] += dz;
}
inline double floorLevel(int p, int q) { return Surfaces[3][p][q]; }

inline int validBed(int b) { return b >= 1 && b <= NoBedCells ? b : 0; }
inline int bedOfCell(int c) { return isCell(c) ? validBed(Cbedcell[c]) : 0; }

inline double& thick(int l, int b) { return BSedDistrib[l][0][b]; }
inline double& share(int l, int k, int b) { return BSedDistrib[l][k][b]; }

// The index ranges of a block's columns, clamped so that every corner lies in
// the plan arrays (as forEachBlockColumn clamps them).
struct Columns {
    int i0, i1, j0, j1;
};

Columns columnsOf(int block) {
    const BlockRecord& r = BlockTable[block];
    return {std::max(r.istart, 1), std::min(r.iend, ni), std::max(r.jstart, 1), std::min(r.jend, nj)};
}

// ---------------------------------------------------------------------------
// Plane turn: 200, 201 (slope blended by the flow direction), 207 (sine in
// the depth test, a second reversed pass).

enum class Turn { Plain, AlongFlow, Sine };

template <Turn T>
double reposeSlope(int c, const Options& o) {
    if (T == Turn::AlongFlow) {
        const int f = Csurfb[c];
        const double cosine = isFace(f) ? vectorCosine(Fvecx[f], Fvecy[f], Cxvel[c], Cyvel[c]) : 0.0;
        const double w = (cosine + 1) * 0.5;
        return (1 - w) * o.sAgainst + w * o.s;
    }
    const int b = bedOfCell(c);
    return o.angleOfCell && b ? Bangle4[b] : o.s;
}

template <Turn T>
void turnColumn(int i, int j, const Options& o) {
    const int c = columnBottom(i, j);
    if (!c) return;
    const double cr = std::cos(std::atan(reposeSlope<T>(c, o)));

    const int corner[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
    double P[4][3];
    for (int n = 0; n < 4; ++n) {
        const int p = corner[n][0], q = corner[n][1];
        P[n][0] = Xgrid[p][q];
        P[n][1] = Ygrid[p][q];
        P[n][2] = bedLevel(p, q);
    }
    double d1[3], d2[3];
    for (int a = 0; a < 3; ++a) {
        d1[a] = P[0][a] - P[2][a];
        d2[a] = P[3][a] - P[1][a];
    }
    const double N[3] = {d2[1] * d1[2] - d2[2] * d1[1], d2[2] * d1[0] - d2[0] * d1[2],
                         d2[0] * d1[1] - d2[1] * d1[0]};
    const double size = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    const double L = std::sqrt(size);
    const double nx = N[0] / (size + 1e-20), ny = N[1] / (size + 1e-20), cosine = N[2] / (size + 1e-20);
    if (!(cr > cosine) || !(1 - cosine * cosine > 0)) return;

    // Enough erodible sediment at every corner for the turn.
    const double gap = std::acos(cosine) - std::acos(cr);
    const double need = 2 * (T == Turn::Sine ? std::sin(gap) : std::tan(gap)) * L;
    for (const auto& p : corner)
        if (!(bedLevel(p[0], p[1]) - floorLevel(p[0], p[1]) > need)) return;

    const double k = std::sqrt((1 - cr * cr) / (1 - cosine * cosine));
    const double mx = nx * k, my = ny * k;
    double xm = 0, ym = 0, zm = 0;
    for (const auto& v : P) {
        xm += 0.25 * v[0];
        ym += 0.25 * v[1];
        zm += 0.25 * v[2];
    }
    const double d = mx * xm + my * ym + cr * zm;

    double mean = 0;
    for (int n = 0; n < 4; ++n) {
        const int p = corner[n][0], q = corner[n][1];
        const double level = std::max((d - mx * P[n][0] - my * P[n][1]) / cr, floorLevel(p, q));
        Surfaces[1][p][q] += level - bedLevel(p, q);
        bedLevel(p, q) = level;
        mean += 0.25 * level;
    }
    // A clipped corner raises the plane's mean: the column keeps its own.
    const double u = zm - mean;
    for (const auto& p : corner) {
        bedLevel(p[0], p[1]) += u;
        Surfaces[1][p[0]][p[1]] += u;
    }
}

template <Turn T>
void planeTurn(const Options& o) {
    forEachBedBlock([&](int block) { forEachBlockColumn(block, [&](int i, int j) { turnColumn<T>(i, j, o); }); });
    if (T != Turn::Sine) return;
    forEachBedBlock([&](int block) {
        const Columns r = columnsOf(block);
        for (int i = r.i1; i >= r.i0; --i)
            for (int j = r.j1; j >= r.j0; --j) turnColumn<T>(i, j, o);
    });
}

// ---------------------------------------------------------------------------
// Column moves: 202 to 206.

// What a column's level is: its layer stack, the stack with the pending
// change (205), or the mean of its corner bed levels (206).
enum class Level { Layers, Pending, Corners };

struct Column {
    int i, j, b;
};

template <Level L>
double columnLevel(const Column& a) {
    if (L == Level::Corners)
        return 0.25 * (bedLevel(a.i, a.j) + bedLevel(a.i - 1, a.j) + bedLevel(a.i - 1, a.j - 1) +
                       bedLevel(a.i, a.j - 1));
    const double level = layerLevel(a.b, a.i, a.j);
    return L == Level::Pending ? level + Bedmove[a.b] : level;
}

inline double planLength(double x, double y) { return std::sqrt(x * x + y * y); }

// The distance between the centres of two neighbouring columns, times s: the
// level difference the repose slope allows.
double allowedAlongJ(int i, int j, double s) {  // (i, j) and (i, j + 1)
    const double x = Xgrid[i][j + 1] + Xgrid[i - 1][j + 1] - Xgrid[i][j - 1] - Xgrid[i - 1][j - 1];
    const double y = Ygrid[i][j + 1] + Ygrid[i - 1][j + 1] - Ygrid[i][j - 1] - Ygrid[i - 1][j - 1];
    return s * 0.25 * planLength(x, y);
}
double allowedAlongI(int i, int j, double s) {  // (i, j) and (i + 1, j)
    const double x = Xgrid[i + 1][j] + Xgrid[i + 1][j - 1] - Xgrid[i - 1][j] - Xgrid[i - 1][j - 1];
    const double y = Ygrid[i + 1][j] + Ygrid[i + 1][j - 1] - Ygrid[i - 1][j] - Ygrid[i - 1][j - 1];
    return s * 0.25 * planLength(x, y);
}

inline Column columnAt(int i, int j) { return {i, j, validBed(pointbed[i][j])}; }

// Moves from a to b when a stands higher than b by more than the allowed
// difference (strictly); move gets half the excess. True when a was too high.
template <Level L, typename Move>
bool settle(const Column& a, const Column& b, double allowed, Move&& move) {
    if (!a.b || !b.b) return false;
    const double difference = columnLevel<L>(a) - columnLevel<L>(b);
    if (!(difference > allowed)) return false;
    move(a.b, b.b, 0.5 * (difference - allowed));
    return true;
}

// e metres of the top of a's stack onto b's, as one step's erosion and deposit.
void layerMove(int a, int b, double e, int nf) {
    double v[MaxSedimentFractions + 2];
    erodedComposition(a, v, -e);
    for (int k = 1; k <= nf; ++k) Bbedchange[k][a] = -v[k];
    ChangeLayers(a, -e);
    for (int k = 1; k <= nf; ++k) Bbedchange[k][b] = v[k];
    ChangeLayers(b, e);
}

// a's whole top layer onto b's stack (203); a's bottom layer stays.
void topLayerMove(int a, int b, int nf) {
    const int from = BlayerTop[a], last = Fint(134) - 1;
    if (from < 1) return;
    if (BlayerTop[b] >= last) mergeLayers(b, chooseMergeLayer(b));
    const int to = BlayerTop[b] + 1;
    if (to > last || to < 0) return;
    for (int k = 0; k <= nf; ++k) {
        share(to, k, b) = share(from, k, a);
        share(from, k, a) = 0;
    }
    if (Bsolidfraction) Bsolidfraction[to][b] = Bsolidfraction[from][a];
    BlayerTop[a] = from - 1;
    BlayerTop[b] = to;
}

// e metres of a's pending change handed to b (205).
void pendingMove(int a, int b, double e, int nf) {
    Bedmove[a] -= e;
    Bedmove[b] += e;
    if (!Bbedchange) return;
    double v[MaxSedimentFractions + 2];
    erodedComposition(a, v, -e);
    for (int k = 1; k <= nf; ++k) {
        Bbedchange[k][a] -= v[k];
        Bbedchange[k][b] += v[k];
    }
}

// a's pending deposition handed whole to b (206); an erosion stays.
void handOnDeposition(int a, int b, int nf) {
    if (!(Bedmove[a] > 0)) return;
    Bedmove[b] += Bedmove[a];
    Bedmove[a] = 0;
    if (!Bbedchange) return;
    for (int k = 1; k <= nf; ++k) {
        Bbedchange[k][b] += Bbedchange[k][a];
        Bbedchange[k][a] = 0;
    }
}

// Forward and backward along j for every i, then along i for every j (202,
// 203 only the second half).
template <Level L, typename Move>
void sweepAlongJ(const Columns& r, double s, Move&& move) {
    for (int i = r.i0; i <= r.i1; ++i) {
        for (int j = r.j0; j < r.j1; ++j) settle<L>(columnAt(i, j), columnAt(i, j + 1), allowedAlongJ(i, j, s), move);
        for (int j = r.j1 - 1; j >= r.j0; --j)
            settle<L>(columnAt(i, j + 1), columnAt(i, j), allowedAlongJ(i, j, s), move);
    }
}

template <Level L, typename Move>
void sweepAlongI(const Columns& r, double s, Move&& move) {
    for (int j = r.j0; j <= r.j1; ++j) {
        for (int i = r.i0; i < r.i1; ++i) settle<L>(columnAt(i, j), columnAt(i + 1, j), allowedAlongI(i, j, s), move);
        for (int i = r.i1 - 1; i >= r.i0; --i)
            settle<L>(columnAt(i + 1, j), columnAt(i, j), allowedAlongI(i, j, s), move);
    }
}

// One pass along i: each pair moves whichever way it is too steep (204 to 206).
template <Level L, typename Move>
void pairsAlongI(const Columns& r, double s, Move&& move) {
    for (int i = r.i0; i < r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const Column a = columnAt(i, j), b = columnAt(i + 1, j);
            const double allowed = allowedAlongI(i, j, s);
            if (!settle<L>(a, b, allowed, move)) settle<L>(b, a, allowed, move);
        }
}

bool layersPresent() { return BSedDistrib && BlayerTop && pointbed; }
bool stepArraysPresent() { return layersPresent() && Bbedchange && Bvolleft; }

void columnMoves(int variant, const Options& o) {
    const int nf = o.nf;
    const double s = o.s;
    auto layers = [nf](int a, int b, double e) { layerMove(a, b, e, nf); };
    switch (variant) {
    case 202:
        if (!stepArraysPresent()) return;
        forEachBedBlock([&](int block) {
            const Columns r = columnsOf(block);
            sweepAlongJ<Level::Layers>(r, s, layers);
            sweepAlongI<Level::Layers>(r, s, layers);
        });
        return;
    case 203:
        if (!layersPresent()) return;
        forEachBedBlock([&](int block) {
            sweepAlongI<Level::Layers>(columnsOf(block), s, [nf](int a, int b, double) { topLayerMove(a, b, nf); });
        });
        return;
    case 204:
        if (!stepArraysPresent()) return;
        forEachBedBlock([&](int block) { pairsAlongI<Level::Layers>(columnsOf(block), s, layers); });
        return;
    case 205:
        if (!layersPresent() || !Bedmove) return;
        forEachBedBlock([&](int block) {
            pairsAlongI<Level::Pending>(columnsOf(block), s,
                                        [nf](int a, int b, double e) { pendingMove(a, b, e, nf); });
        });
        return;
    case 206:
        if (!pointbed || !Bedmove) return;
        forEachBedBlock([&](int block) {
            pairsAlongI<Level::Corners>(columnsOf(block), s,
                                        [nf](int a, int b, double) { handOnDeposition(a, b, nf); });
        });
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Point slides.

enum Dir { East, West, North, South, NorthEast, NorthWest, SouthEast, SouthWest, Dirs };

inline int step(int c, const int* link) { return isCell(c) && isCell(link[c]) ? link[c] : 0; }
inline int firstOf(int a, int b) { return a ? a : b; }

// Bed cells of the eight columns around lowest cell c, by the cell links; a
// diagonal is found through either of its two sides.
void neighbourBeds(int c, int bed[Dirs]) {
    const int e = step(c, Ccelle), w = step(c, Ccellw), n = step(c, Ccelln), s = step(c, Ccells);
    bed[East] = bedOfCell(e);
    bed[West] = bedOfCell(w);
    bed[North] = bedOfCell(n);
    bed[South] = bedOfCell(s);
    bed[NorthEast] = bedOfCell(firstOf(step(n, Ccelle), step(e, Ccelln)));
    bed[NorthWest] = bedOfCell(firstOf(step(n, Ccellw), step(w, Ccelln)));
    bed[SouthEast] = bedOfCell(firstOf(step(s, Ccelle), step(e, Ccells)));
    bed[SouthWest] = bedOfCell(firstOf(step(s, Ccellw), step(w, Ccells)));
}

// One side of a column: its end points as offsets from (i, j), the column
// across it, the two other columns around each end, and whether its length
// runs along i.
struct Side {
    int a[2], b[2];
    Dir across;
    Dir aOthers[2], bOthers[2];
    bool alongI;
};

constexpr Side Sides[4] = {
    {{0, 0}, {-1, 0}, North, {East, NorthEast}, {West, NorthWest}, true},
    {{0, -1}, {-1, -1}, South, {East, SouthEast}, {West, SouthWest}, true},
    {{-1, 0}, {-1, -1}, West, {North, NorthWest}, {South, SouthWest}, false},
    {{0, 0}, {0, -1}, East, {North, NorthEast}, {South, SouthEast}, false},
};

// The column being slid: its place, its block's edges and its neighbours.
struct Place {
    int i, j, c;
    bool eastEdge, westEdge, northEdge, southEdge;
    int bed[Dirs];
};

inline double bedArea(int b) { return b ? Barea[b] : 0.0; }

// Plan area around point (p, q): the four columns of the plan arrays, plus
// across a block edge the columns of the neighbouring block.
double pointArea(int p, int q, const Place& x) {
    double a = areaij[p][q] + areaij[p + 1][q] + areaij[p][q + 1] + areaij[p + 1][q + 1];
    const bool east = x.eastEdge && p == x.i, west = x.westEdge && p == x.i - 1;
    const bool north = x.northEdge && q == x.j, south = x.southEdge && q == x.j - 1;
    if (east) a += bedArea(x.bed[East]);
    if (west) a += bedArea(x.bed[West]);
    if (north) a += bedArea(x.bed[North]);
    if (south) a += bedArea(x.bed[South]);
    if (east && north) a += bedArea(x.bed[NorthEast]);
    if (west && north) a += bedArea(x.bed[NorthWest]);
    if (east && south) a += bedArea(x.bed[SouthEast]);
    if (west && south) a += bedArea(x.bed[SouthWest]);
    return a;
}

// One size: the two ends meet the repose slope, each moving inversely to the
// area around it so that the volume stays.
struct LevelSlide {
    static void side(const Side& d, const Place& x, double h, double s) {
        int hp = x.i + d.a[0], hq = x.j + d.a[1], lp = x.i + d.b[0], lq = x.j + d.b[1];
        const double ex = std::fabs(bedLevel(hp, hq) - bedLevel(lp, lq)) - h * s;
        if (!(ex > 0)) return;
        if (bedLevel(hp, hq) < bedLevel(lp, lq)) {
            std::swap(hp, lp);
            std::swap(hq, lq);
        }
        const double high = pointArea(hp, hq, x), low = pointArea(lp, lq, x);
        const double w = high + low > 0 ? low / (high + low) : 0.5;
        movePoint(hp, hq, -ex * w);
        movePoint(lp, lq, ex * (1 - w));
    }
};

// Several sizes: the higher end drops by half the excess (at most its
// erodible depth) and its sediment goes to the columns of the lower end.
struct LayerSlide {
    static void side(const Side& d, const Place& x, double h, double s) {
        const int b1 = bedOfCell(x.c);
        if (!b1) return;
        const int ap = x.i + d.a[0], aq = x.j + d.a[1], bp = x.i + d.b[0], bq = x.j + d.b[1];
        const bool aHigh = bedLevel(ap, aq) >= bedLevel(bp, bq);
        const int hp = aHigh ? ap : bp, hq = aHigh ? aq : bq, lp = aHigh ? bp : ap, lq = aHigh ? bq : aq;
        const Dir* highOthers = aHigh ? d.aOthers : d.bOthers;
        const Dir* lowOthers = aHigh ? d.bOthers : d.aOthers;
        double move = 0.5 * (bedLevel(hp, hq) - bedLevel(lp, lq) - h * s);
        if (!(move > 0)) return;
        move = std::min(move, bedLevel(hp, hq) - floorLevel(hp, hq));
        if (!(move > SmallestMove)) return;
        slideMovePoint(move, b1, x.bed[d.across], x.bed[highOthers[0]], x.bed[highOthers[1]], x.bed[lowOthers[0]],
                       x.bed[lowOthers[1]], hp, hq, lp, lq);
    }
};

// The horizontal length of a side: the repose slope is a tangent, so the
// level difference it allows is s times the plan distance of the two ends.
// (The cell's own length, 2 Cidist or 2 Cjdist, runs along the sloping bed
// and grows with the rise; over it a 0.8 step settled at 0.67 for s 0.6.)
double sideLength(const Side& d, int i, int j) {
    const int ap = i + d.a[0], aq = j + d.a[1], bp = i + d.b[0], bq = j + d.b[1];
    return planLength(Xgrid[ap][aq] - Xgrid[bp][bq], Ygrid[ap][aq] - Ygrid[bp][bq]);
}

template <typename Slide>
void slideColumn(int i, int j, int c, const BlockRecord& r, double s) {
    Place x{i, j, c, i == r.iend, i == r.istart, j == r.jend, j == r.jstart, {}};
    neighbourBeds(c, x.bed);
    for (const Side& d : Sides) Slide::side(d, x, sideLength(d, i, j), s);
}

template <typename Slide>
void pointSlides(int passes, double s) {
    for (int pass = 0; pass < passes; ++pass)
        forEachBedBlock([&](int block) {
            const BlockRecord& r = BlockTable[block];
            forEachBlockColumn(block, [&](int i, int j) {
                const int c = columnBottom(i, j);
                if (c) slideColumn<Slide>(i, j, c, r, s);
            });
        });
}

}  // namespace

// ---------------------------------------------------------------------------

void slideErode(int b, double t) {
    if (!validBed(b) || !BSedDistrib || !Barea) return;
    const int nf = std::clamp(nfractions, 0, MaxSedimentFractions);
    const double t1 = thick(1, b), t0 = thick(0, b);
    t = std::min(t, t1);
    if (!(t > 0)) return;
    for (int k = 1; k <= nf; ++k) SlideBuffer[k] += share(1, k, b) * t * Barea[b];
    // Layer 0 refills what it can; layer 1 mixes what it kept with what it drew up.
    const double refill = std::min(t, t0), kept = t1 - t, after = kept + refill;
    if (after > 0)
        for (int k = 1; k <= nf; ++k) share(1, k, b) = (share(1, k, b) * kept + share(0, k, b) * refill) / after;
    thick(1, b) = after;
    thick(0, b) = t0 - refill;
}

void slideDeposit(int b, double t) {
    if (!validBed(b) || !BSedDistrib || !(t > 0) || !(SlideBuffer[0] > 0)) return;
    const int nf = std::clamp(nfractions, 0, MaxSedimentFractions);
    const double full = activeLayerThickness(nf);
    const double t1 = thick(1, b), t0 = thick(0, b);
    const double a = std::min(t, full - t1);  // negative when layer 1 is over-full
    const double d1 = t1 + a, d0 = t0 + t - a;
    const double onTop = std::min(t, d1);
    const double keptOnTop = std::clamp(d1 - t, 0.0, t1);
    const double below = std::max(t - d1, 0.0);
    for (int k = 1; k <= nf; ++k) {
        const double g = SlideBuffer[k] / SlideBuffer[0], f1 = share(1, k, b), f0 = share(0, k, b);
        if (d1 > 0) share(1, k, b) = (g * onTop + f1 * keptOnTop) / d1;
        if (d0 > 0) share(0, k, b) = (f0 * t0 + f1 * (t1 - keptOnTop) + g * below) / d0;
    }
    thick(1, b) = d1;
    thick(0, b) = d0;
}

void slideMovePoint(double x, int b1, int b2, int b3, int b4, int b5, int b6, int i1, int j1, int i2, int j2) {
    if (!(x > SmallestMove) || !validBed(b1) || !Barea || !zval) return;
    const int nf = std::clamp(nfractions, 0, MaxSedimentFractions);
    double high = 0, low = 0;
    for (int b : {b1, b2, b3, b4})
        if (validBed(b)) high += Barea[b];
    for (int b : {b1, b2, b5, b6})
        if (validBed(b)) low += Barea[b];
    // Without columns to take the sediment nothing moves.
    if (!(high > 0) || !(low > 0)) return;
    std::fill(SlideBuffer, SlideBuffer + nf + 1, 0.0);
    // A point that moves by x moves the mean level of each column around it by x / 4.
    const double t = x / 4;
    for (int b : {b1, b2, b3, b4})
        if (validBed(b)) slideErode(b, t);
    double volume = 0;
    for (int k = 1; k <= nf; ++k) volume += SlideBuffer[k];
    SlideBuffer[0] = volume;
    if (!(volume > 0)) return;
    // The points move by the sediment that really moved: thin layers give
    // less than x / 4, and the higher point drops only as far as they gave.
    movePoint(i1, j1, -4 * volume / high);
    movePoint(i2, j2, 4 * volume / low);
    for (int b : {b1, b2, b5, b6})
        if (validBed(b)) slideDeposit(b, volume / low);
}

void sandSlide() {
    const int variant = Fint(56, 1);
    if (variant <= 0) return;
    if (!zval || !Surfaces || NoSurfaceLayers < 4 || !Cbedcell || !Barea || !areaij) return;
    Cbedcell[0] = 0;
    Barea[0] = 0;
    const Options o = readOptions();
    switch (variant) {
    case 200: planeTurn<Turn::Plain>(o); return;
    case 201: planeTurn<Turn::AlongFlow>(o); return;
    case 207: planeTurn<Turn::Sine>(o); return;
    case 202:
    case 203:
    case 204:
    case 205:
    case 206: columnMoves(variant, o); return;
    default: break;
    }
    if (o.nf <= 1) {
        pointSlides<LevelSlide>(variant, o.s);
        return;
    }
    // Several sizes move through the two-layer bed only.
    if (Fint(37) > 2 || !BSedDistrib || Fint(134) < 2) return;
    pointSlides<LayerSlide>(variant, o.s);
}

// Soil stresses by linear elasticity: the displacement equations u, v, w on the
// cell stencil (finite volumes, the flow's solver), then the stresses from
// differences of the displacements.
//
// The body is held at its base: a bottom cell's bed face ties it to zero
// displacement (its vertical coefficient over the half cell height added to
// Cap); the top and the outer lateral faces are free. F 259 4 takes the F 259 9
// coefficients with the normal stiffness of its own stress law, 2 x 2G +
// lambda; F 259 5 is held at its base by 2G; F 259 2 and the values that set
// no coefficient are refused (no support). A displacement that is not a
// number or larger than the body ends the run. A ratio over a zero vertical
// stress is 0. Lateral neighbours
// are read at the level of the cell through a stencil fixed once per call.
#include "core/morphology/stresses.h"

#include "core/flow/face_fluxes.h"
#include "core/grid/bed_cells.h"
#include "core/grid/cell_walks.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double RhoG = 9810.0;        // weight of the body per m3 (N)
constexpr double MinCentral = 1e-5;    // Cap never falls below this
constexpr double FluxPerVelocity = 1000.0;
constexpr int ReportedCell = 950;      // the cell whose forces and stresses go to the log
constexpr double OldCopyStep = 1e-8;   // F 17 above this keeps the displacements of the previous solve

void (*Observer)() = nullptr;

struct Elastic {
    double e, nu;
    double twoG, lambda;  // 2G = E / (1 + nu); lambda = E nu / ((1 - 2 nu)(1 + nu))
    double plate;         // E / (1 - nu^2)
    double normal4;       // 2 x 2G + lambda, the normal stiffness of the F 259 4 stress law
};

Elastic elasticConstants() {
    Elastic k;
    k.e = Freal(247, 1);
    k.nu = Freal(247, 2);
    k.twoG = k.e / (1.0 + k.nu);
    k.lambda = k.e * k.nu / ((1.0 - 2.0 * k.nu) * (1.0 + k.nu));
    k.plate = k.e / (1.0 - k.nu * k.nu);
    k.normal4 = 2.0 * k.twoG + k.lambda;
    return k;
}

double ratioOrZero(double a, double b) { return b > 0.0 ? a / b : 0.0; }

// --- The difference family ----------------------------------------------------

enum Side { East, West, North, South, Sides };

int sideCell(int c, int side) {
    switch (side) {
    case East: return Ccelle[c];
    case West: return Ccellw[c];
    case North: return Ccelln[c];
    default: return Ccells[c];
    }
}

// The lateral neighbour of c on a side; a missing one is taken from the
// column's lowest cell.
int lateralNeighbour(int c, int side) {
    const int n = sideCell(c, side);
    if (isCell(n)) return n;
    const int b = Cbedcell[c];
    int lowest = b >= 1 && b <= NoBedCells ? Bcellb[b] : 0;
    if (!isCell(lowest)) lowest = lowestOf(c);
    if (!isCell(lowest)) return 0;
    const int m = sideCell(lowest, side);
    return isCell(m) ? m : 0;
}

// A value read from a column at a level: f[p] + w (f[q] - f[p]); p 0 when
// there is no column to read.
struct LevelPoint {
    int p = 0, q = 0;
    double w = 0.0;
};

inline double valueOf(const double* f, const LevelPoint& s) { return f[s.p] + s.w * (f[s.q] - f[s.p]); }

LevelPoint levelPoint(int c, int n) {
    LevelPoint s;
    if (!isCell(n)) return s;
    s.p = s.q = n;
    const double z = Czcenter[c];
    int p = n, from = 0;
    if (Czcenter[n] > z) {
        for (int steps = 0; Czcenter[p] >= z && isCell(Ccellb[p]) && steps < NoCells; ++steps) from = p, p = Ccellb[p];
        if (from) s = {p, from, (z - Czcenter[p]) / (Ckdist[p] + Ckdist[from])};
    } else if (Czcenter[n] < z) {
        for (int steps = 0; Czcenter[p] <= z && isCell(Ccellt[p]) && steps < NoCells; ++steps) from = p, p = Ccellt[p];
        if (from) s = {p, from, (Czcenter[p] - z) / (Ckdist[p] + Ckdist[from])};
    }
    return s;
}

// Where the lateral neighbours of a cell are read: walked on each call, or
// from the table of the call of computeStresses.
struct WalkedSides {
    LevelPoint operator()(int c, int side) const { return levelPoint(c, lateralNeighbour(c, side)); }
};
struct TabledSides {
    const LevelPoint* table;
    LevelPoint operator()(int c, int side) const { return table[Sides * c + side]; }
};

// One grid difference along a line of two neighbours (plus, minus).
inline double lineDifference(double fc, const double* f, const LevelPoint& plus, const LevelPoint& minus) {
    if (plus.p && minus.p) return 0.5 * (valueOf(f, plus) - valueOf(f, minus));
    if (plus.p) return valueOf(f, plus) - fc;
    if (minus.p) return fc - valueOf(f, minus);
    return 0.0;
}

inline double plainDifference(const double* f, int c, int plus, int minus) {
    const bool hasPlus = isCell(plus), hasMinus = isCell(minus);
    if (hasPlus && hasMinus) return 0.5 * (f[plus] - f[minus]);
    if (hasPlus) return f[plus] - f[c];
    if (hasMinus) return f[c] - f[minus];
    return 0.0;
}

inline double verticalDifference(const double* f, int c) { return plainDifference(f, c, Ccellt[c], Ccellb[c]); }

// Half the sum over the four lateral faces of the component times the grid
// difference in its direction.
template <class Neighbours>
double lateralSum(const Neighbours& at, const double* comp, const double* f, int c, bool levelJ) {
    const double di = lineDifference(f[c], f, at(c, East), at(c, West));
    const double dj = levelJ ? lineDifference(f[c], f, at(c, North), at(c, South))
                             : plainDifference(f, c, Ccelln[c], Ccells[c]);
    return ((comp[Csurfe[c]] + comp[Csurfw[c]]) * di + (comp[Csurfn[c]] + comp[Csurfs[c]]) * dj) * 0.5;
}

const double* areaComponent(int direction) { return direction == 2 ? Fay : Fax; }
const double* normalComponent(int direction) { return direction == 2 ? Fvecy : Fvecx; }

double verticalGradient(const double* f, int c) {
    const int t = Ccellt[c], b = Ccellb[c];
    const bool hasT = isCell(t), hasB = isCell(b);
    if (hasT && hasB) return (f[t] - f[b]) / (Ckdist[t] + Ckdist[b] + 2.0 * Ckdist[c]);
    if (hasT) return (f[t] - f[c]) / (Ckdist[t] + Ckdist[c]);
    if (hasB) return (f[c] - f[b]) / (Ckdist[b] + Ckdist[c]);
    return 0.0;
}

template <class Neighbours>
double gradientWith(const Neighbours& at, const double* f, int direction, int c) {
    if (direction == 3) return verticalGradient(f, c);
    return lateralSum(at, areaComponent(direction), f, c, true) / Cvol[c];
}

template <class Neighbours>
double differenceWith(const Neighbours& at, const double* f, int direction, int c) {
    if (direction == 3) return verticalDifference(f, c);
    return lateralSum(at, normalComponent(direction), f, c, true);
}

template <class Neighbours>
double differenceAreaWith(const Neighbours& at, const double* f, int direction, int c) {
    if (direction == 3) return verticalDifference(f, c) * Faz[Csurft[c]];
    const bool levelJ = isCell(Ccellt[c]) && isCell(Ccellb[c]);
    return lateralSum(at, areaComponent(direction), f, c, levelJ);
}

// The lateral stencil of every cell, fixed for the call (the grid does not
// change while the stresses are computed).
void buildSideTable(std::vector<LevelPoint>& table) {
    table.assign(static_cast<std::size_t>(Sides) * (NoCells + 1), LevelPoint{});
    const WalkedSides walk;
    for (int c = 1; c <= NoCells; ++c)
        for (int side = 0; side < Sides; ++side) table[Sides * c + side] = walk(c, side);
}

// --- Coefficients ---------------------------------------------------------------

double* sideCoefficients(int side) {
    switch (side) {
    case 1: return Cas;
    case 2: return Cae;
    case 3: return Can;
    case 4: return Caw;
    case 5: return Cab;
    case 6: return Cat;
    default: return nullptr;
    }
}

inline bool lateralSide(int side) { return side >= 1 && side <= 4; }

// The elastic coefficients over distance d: lateral and vertical. The w
// equation is stiff vertically, u and v laterally, with the normal stiffness
// of the variant's stress law: E / (1 - nu^2) for F 259 9, 2 x 2G + lambda
// for F 259 4, so that the vertical stress it computes from w carries the
// weight (with the plate modulus it came out 2.4 times the weight at nu 0.4,
// and the lateral stiffness was too small to hold the u iteration: it grew
// without bound on a flat layer).
double normalStiffness(const Elastic& k, int variant) { return variant == 4 ? k.normal4 : k.plate; }
double lateralCoefficient(const Elastic& k, int variant, int n, double area, double d) {
    if (!(d > 0.0)) return 0.0;
    return n == 3 ? k.e * area / ((k.nu + 2.0) * d) : normalStiffness(k, variant) * area / d;
}
double verticalCoefficient(const Elastic& k, int variant, int n, double area, double d) {
    if (!(d > 0.0)) return 0.0;
    return n == 3 ? normalStiffness(k, variant) * area / d : k.e * area / ((k.nu + 2.0) * d);
}

// A bottom cell held at zero displacement on its bed face, the face half a
// cell height from its centre, with the vertical coefficient of the variant:
// the elastic one (F 259 9 and 4) or 2G over the distance (F 259 5).
double bedSupport(const Elastic& k, int variant, int n, int c) {
    const int f = isCell(c) ? Csurfb[c] : 0;
    if (!isFace(f) || !(Ckdist[c] > 0.0)) return 0.0;
    if (variant == 5) return k.twoG * std::fabs(Faz[f]) / Ckdist[c];
    return verticalCoefficient(k, variant, n, Fareas[f], Ckdist[c]);
}

bool supportedVariant(int variant) { return variant == 9 || variant == 4 || variant == 5; }

void setSide(int c, int side, double a) {
    if (!isCell(c)) return;
    if (double* slot = sideCoefficients(side)) slot[c] = a;
}

// F 259 9: each cell of a face takes the lateral or vertical coefficient on
// the side the face lies; a face with one cell gives 0 (the bed support is
// added to Cap by the assembly).
void elasticRow(const Elastic& k, int variant, int n, int first, int last) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const bool both = isCell(c1) && isCell(c2);
        const double d = Fdist1[f] + Fdist2[f];
        const double al = both ? lateralCoefficient(k, variant, n, Fareas[f], d) : 0.0;
        const double av = both ? verticalCoefficient(k, variant, n, Fareas[f], d) : 0.0;
        for (const auto& [c, side] : {std::pair<int, int>{c1, Ftype1[f]}, std::pair<int, int>{c2, Ftype2[f]}}) {
            if (lateralSide(side)) setSide(c, side, al);
            else if (side == 5 || side == 6) setSide(c, side, av);
        }
    }
}

// F 259 5: shear coefficients 2G Faz.
void shearRow(const Elastic& k, int first, int last) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const bool both = isCell(c1) && isCell(c2);
        const double a = both ? k.twoG * Faz[f] : 0.0;
        const double d = Fdist1[f] + Fdist2[f];
        const double av = both && d > 0.0 ? a / d : 0.0;
        switch (Ftype1[f]) {
        case 2: setSide(c2, 2, a); break;
        case 1: setSide(c2, 1, a); break;
        case 6: setSide(c1, 6, av); break;
        default: break;
        }
        if (Ftype2[f] == 5) setSide(c2, 5, av);
    }
}

// F 259 2: lateral coefficients upwinded by the face flux.
void upwindRow(const Elastic& k, int n, int first, int last) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const bool both = isCell(c1) && isCell(c2);
        const double e = both ? 0.5 * k.e * Fareas[f] : 0.0;
        const double flux = Fflux[f];
        const int s1 = Ftype1[f], s2 = Ftype2[f];
        if (lateralSide(s1)) {
            setSide(c1, s1, flux < 0.0 && both ? e / Fdist2[f] : 0.0);
        } else if (s1 == 6 && both) {
            const int above = Ccellt[c1];
            if (n == 3) {
                const double d = Ckdist[c1] + (isCell(above) ? Ckdist[above] : 0.0);
                setSide(c1, 6, d > 0.0 ? k.e * Faz[f] / d : 0.0);
            } else if (n == 2 && flux < 0.0 && Fdist2[f] > 0.0) {
                setSide(c1, 6, k.e * 0.5 * std::fabs(Fay[f]) / Fdist2[f]);
            }
        }
        if (lateralSide(s2)) setSide(c2, s2, flux > 0.0 && both ? e / Fdist1[f] : 0.0);
        else if (s2 == 5) setSide(c2, 5, 0.0);
    }
}

// --- The call -------------------------------------------------------------------

// Runs body(first, last) over the cells, on the OpenMP threads in the chunks
// of F 206 (each cell's result independent of the others), else serially.
template <class Body>
void forCells(Body body) {
    const int chunks = Fint(206);
    if (chunks <= 0 || NoCells < 2) {
        body(1, NoCells);
        return;
    }
#pragma omp parallel
    {
        const IndexRange r = myThreadRange(1, NoCells, chunks);
        body(r.first, r.last);
    }
}

void requireArrays() {
    if (!Cstress || !Cwaterfrac || !Cwet)
        fatalLog(-9, "Error in computeStresses: the stress arrays are not allocated (F 248 was 0 when the case was read)\n");
}

struct Fields {
    double* now;
    double* old;
};

Fields displacement(int n) {
    switch (n) {
    case 3: return {Czvel, Czvel_old};
    case 2: return {Cyvel, Cyvel_old};
    default: return {Cxvel, Cxvel_old};
    }
}

void clearCoefficients() {
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a + 1, a + NoCells + 1, 0.0);
}

// Second-neighbour coefficients a flow run may have left are no part of these
// equations.
void clearSecondNeighbours() {
    for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb})
        if (a) std::fill(a + 1, a + NoCells + 1, 0.0);
}

struct Iteration {
    Elastic k;
    int variant;  // F 259
    const LevelPoint* sides;
};

// Coefficients, central coefficient, support and source of equation n, the
// lateral neighbours read through `at`.
template <class Neighbours>
void assembleWith(const Elastic& k, int variant, const Neighbours& at, int n) {
    clearCoefficients();
    stressCoefficients(n, 1, NoSurfaces);
    const bool supported = supportedVariant(variant);
    const double* sz = Cstress[2];
    forCells([&](int first, int last) {
        for (int c = first; c <= last; ++c) {
            if (!isCell(Ccellt[c])) Cat[c] = 0.0;
            if (!isCell(Ccelle[c])) Cae[c] = 0.0;
            if (!isCell(Ccellw[c])) Caw[c] = 0.0;
            Cap[c] = std::max(Cab[c] + Cat[c] + Cas[c] + Can[c] + Cae[c] + Caw[c], MinCentral);
            if (supported && !isCell(Ccellb[c])) Cap[c] += bedSupport(k, variant, n, c);
            if (n == 3) {
                Csource[c] = -RhoG * Cvol[c];
            } else {
                const double lateral = n == 1 ? Cidist[c] : Cjdist[c];
                const double a = differenceAreaWith(at, sz, n, c), d = differenceWith(at, sz, n, c);
                Csource[c] = k.nu * a * ratioOrZero(Ckdist[c], lateral) +
                             d * 2.0 * Faz[Csurft[c]] * (k.nu + 1.0) / (1.0 - k.nu * k.nu);
            }
        }
    });
}

// The stresses from the lateral and vertical differences of the new u
// (F 259 9), then the two log lines of the reported cell.
void shearStresses() {
    const double* u = Cxvel;
    double* s3 = Cstress[3];
    double* s5 = Cstress[5];
    double* s6 = Cstress[6];
    for (int c = 1; c <= NoCells; ++c) {
        const int w = Ccellw[c], e = Ccelle[c], t = Ccellt[c], b = Ccellb[c];
        const double lateral = Fax[Csurfe[c]] + Fax[Csurfw[c]];
        const double moment = 2.0 * ((u[w] - u[c]) * Caw[c] + (u[e] - u[c]) * Cae[c]);
        s6[c] = lateral != 0.0 ? moment / lateral : 0.0;
        const double area = Faz[Csurft[c]];
        double a3, a5;
        if (isCell(t) && isCell(b)) {
            a3 = ((u[t] - u[c]) * Cat[c] + (u[b] - u[c]) * Cab[c]) * 0.5;
            a5 = ((u[t] - u[c]) * Cat[c] - (u[b] - u[c]) * Cab[c]) * 0.5;
        } else if (isCell(t)) {
            a3 = a5 = (u[t] - u[c]) * Cat[c];
        } else {
            a3 = a5 = -Cab[c] * (u[b] - u[c]);
        }
        s3[c] = area != 0.0 ? a3 / area : 0.0;
        s5[c] = area != 0.0 ? a5 / area : 0.0;
    }
    if (NoCells < ReportedCell) return;
    const int c = ReportedCell;
    const double area = Faz[Csurft[c]];
    LogScope log;
    log.printf("Forces cell %d (Newton): %lf %lf %lf %lf %lf\n", c, (Fax[Csurfe[c]] + Fax[Csurfw[c]]) * s5[c] / 2.0,
               area * s6[c], s3[c] * area, Csource[c], Ckdist[c]);
    log.printf("Stresses cell %d (Pa): %lf %lf %lf %lf\n", c, s5[c], s6[c], s3[c], Cstress[2][c]);
}

// The normal stresses of one cell by F 259, into sx and sz.
template <int Variant>
void normalStresses(const Iteration& it, int c, double& sx, double& sz) {
    const Elastic& k = it.k;
    const TabledSides at{it.sides};
    if constexpr (Variant == 9) {
        const double gw = gradientWith(at, Czvel, 3, c), gu = gradientWith(at, Cxvel, 1, c);
        sx = k.nu * k.e * gw + k.plate * gu;
        sz = k.plate * gw;
        Cstress[4][c] = sz != 0.0 ? Cstress[6][c] / sz : 0.0;
        Cstress[1][c] = sz != 0.0 ? Cstress[5][c] / sz : 0.0;
    } else {
        const double x = differenceAreaWith(at, Cxvel, 1, c), z = differenceAreaWith(at, Czvel, 3, c);
        if constexpr (Variant == 4) {
            sx = ((2.0 * k.twoG + k.lambda) * x + k.lambda * z) / Cvol[c];
            sz = ((2.0 * k.twoG + k.lambda) * z + k.lambda * x) / Cvol[c];
        } else {
            sx = k.twoG * x / Cvol[c] + k.lambda * Cstress[4][c];
            sz = k.twoG * z / Cvol[c];
        }
    }
}

// Normal stresses, the ratio r and its class, every cell.
template <int Variant>
void stressesAndRatios(const Iteration& it) {
    forCells([&](int first, int last) {
        for (int c = first; c <= last; ++c) {
            double sx, sz;
            normalStresses<Variant>(it, c, sx, sz);
            Cstress[0][c] = sx;
            Cstress[2][c] = sz;
            const double r = std::fabs((sx - sz) / (sx + sz + 1e-20));
            Cwaterfrac[c] = r;
            Cwet[c] = r > 1.1 ? 2 : (r >= 0.9 ? 1 : 0);
        }
    });
}

using StressPass = void (*)(const Iteration&);

StressPass stressPass(int variant) {
    switch (variant) {
    case 9: return stressesAndRatios<9>;
    case 4: return stressesAndRatios<4>;
    default: return stressesAndRatios<0>;
    }
}

void setFieldsToZero() {
    const bool old = Freal(17) > OldCopyStep;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
        Cstress[0][c] = Cstress[1][c] = Cstress[2][c] = 0.0;
    }
    if (old)
        for (double* a : {Cxvel_old, Cyvel_old, Czvel_old})
            if (a) std::fill(a + 1, a + NoCells + 1, 0.0);
}

// The size of the body: the largest of its spans in x, y and z. Linear
// elasticity holds for displacements far below it; one beyond it means that
// the iteration diverges (or E is far too small for the load).
double bodyExtent() {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int c = 1; c <= NoCells; ++c) {
        const double at[3][2] = {{Cxcenter[c], Cxcenter[c]},
                                 {Cycenter[c], Cycenter[c]},
                                 {Czcenter[c] - Ckdist[c], Czcenter[c] + Ckdist[c]}};
        for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], at[d][0]), hi[d] = std::max(hi[d], at[d][1]);
    }
    double extent = 0.0;
    for (int d = 0; d < 3; ++d)
        if (hi[d] >= lo[d]) extent = std::max(extent, hi[d] - lo[d]);
    return extent;
}

// Watches the outer iterations: a displacement or a normal stress that is
// not a number, a displacement larger than the body, or a change per
// iteration that has grown far above the smallest change seen (an iteration
// that converges only ever shrinks its changes, up to round-off) ends the
// run: a blown-up result must never be left as the answer of a run that ends
// well.
class DivergenceWatch {
public:
    DivergenceWatch(int variant, double extent)
        : variant_(variant), extent_(extent), previous_(3 * static_cast<std::size_t>(NoCells + 1), 0.0) {}

    void check(int iteration) {
        double largest = 0.0, change = 0.0;
        int at = 0;
        for (int c = 1; c <= NoCells; ++c) {
            for (double d : {Cxvel[c], Cyvel[c], Czvel[c], Cstress[0][c], Cstress[2][c]})
                if (!std::isfinite(d))
                    fatalLog(-4,
                             "Error in computeStresses: F 259 %d: a displacement or stress of cell %d is not a "
                             "number at iteration %d\n",
                             variant_, c, iteration);
            const double now[3] = {Cxvel[c], Cyvel[c], Czvel[c]};
            for (int m = 0; m < 3; ++m) {
                double& before = previous_[3 * static_cast<std::size_t>(c) + m];
                change = std::max(change, std::fabs(now[m] - before));
                before = now[m];
                if (std::fabs(now[m]) > largest) largest = std::fabs(now[m]), at = c;
            }
        }
        if (largest > extent_) fail(iteration, largest, at, "more than the size of the body");
        if (iteration > 0) {
            smallest_ = std::min(smallest_, change);
            if (change > GrowthLimit * smallest_ && change > RoundOff * extent_)
                fail(iteration, largest, at, "the change per iteration keeps growing");
        }
    }

private:
    static constexpr double GrowthLimit = 100.0;
    static constexpr double RoundOff = 1e-9;

    [[noreturn]] void fail(int iteration, double largest, int cell, const char* why) const {
        fatalLog(-4,
                 "Error in computeStresses: F 259 %d: the displacements grow without bound: largest %g m (cell %d) "
                 "at iteration %d, %s (body %g m)\n",
                 variant_, largest, cell, iteration, why, extent_);
    }

    int variant_;
    double extent_;
    double smallest_ = HUGE_VAL;
    std::vector<double> previous_;
};

// The top faces carry the displacement through them as a flux.
void topFaceFluxes() {
    for (int c = 1; c <= NoCells; ++c) {
        if (isCell(Ccellt[c])) continue;
        const int f = Csurft[c];
        if (isFace(f)) Fflux[f] = (Czvel[c] * Faz[f] + Cxvel[c] * Fax[f]) * FluxPerVelocity;
    }
}

}  // namespace

double valueAtLevel(const double* f, int c, int n) {
    if (!isCell(c) || !isCell(n)) return 0.0;
    return valueOf(f, levelPoint(c, n));
}

double cellGradient(const double* f, int direction, int c) { return gradientWith(WalkedSides{}, f, direction, c); }

double cellDifference(const double* f, int direction, int c) { return differenceWith(WalkedSides{}, f, direction, c); }

double cellDifferenceArea(const double* f, int direction, int c) {
    return differenceAreaWith(WalkedSides{}, f, direction, c);
}

double crossDifference(const double* f, int direction, int c) {
    if (direction == 3) return 0.0;
    const int w = lateralNeighbour(c, West), e = lateralNeighbour(c, East);
    if (!w || !e) return 0.0;
    auto slope = [&](int m) {
        const int p = isCell(Ccellt[m]) ? Ccellt[m] : m, q = isCell(Ccellb[m]) ? Ccellb[m] : m;
        const double dz = Czcenter[p] - Czcenter[q];
        return dz != 0.0 ? (f[p] - f[q]) / dz : 0.0;
    };
    const double* comp = areaComponent(direction);
    return (slope(e) - slope(w)) * 0.25 * (comp[Csurfe[c]] + comp[Csurfw[c]]);
}

void stressCoefficients(int n, int first, int last) {
    Cidist[0] = 0.0;
    Cjdist[0] = 0.0;
    first = std::max(first, 1);
    last = std::min(last, NoSurfaces);
    const Elastic k = elasticConstants();
    switch (const int variant = Fint(259)) {
    case 9:
    case 4: elasticRow(k, variant, n, first, last); break;
    case 5: shearRow(k, first, last); break;
    case 2: upwindRow(k, n, first, last); break;
    default: break;
    }
}

double bedSupportCoefficient(int n, int c) {
    const int variant = Fint(259);
    return supportedVariant(variant) ? bedSupport(elasticConstants(), variant, n, c) : 0.0;
}

void assembleStressEquation(int n) { assembleWith(elasticConstants(), Fint(259), WalkedSides{}, n); }

void setComputeStressesObserver(void (*observer)()) { Observer = observer; }

int computeStresses() {
    if (Observer) {
        Observer();
        return 0;
    }
    requireArrays();
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;
    Iteration it;
    it.k = elasticConstants();
    it.variant = Fint(259);
    if (it.variant != 9 && !(it.k.nu < 0.5))
        fatalLog(-1, "Error in computeStresses: F 259 %d needs a Poisson's ratio below 0.5\n", it.variant);
    // F 259 2 ties each cell only to the cell above it (no coefficient
    // towards the cell below) and any other value sets none: the top cells,
    // and with them every column, hang from nothing, and the displacements
    // come out of the 1e-5 floor of Cap.
    if (!supportedVariant(it.variant))
        fatalLog(-1,
                 "Error in computeStresses: F 259 %d gives the displacement equations no support, so the "
                 "displacements are undetermined; use F 259 9, 4 or 5\n",
                 it.variant);
    if (NoBedCells == 0) BedMake();

    setFieldsToZero();
    clearSecondNeighbours();
    std::vector<LevelPoint> sides;
    buildSideTable(sides);
    it.sides = sides.data();
    const StressPass stresses = stressPass(it.variant);
    const bool keepOld = Freal(17) > OldCopyStep;
    const int iterations = Kint(1, 1);
    DivergenceWatch watch(it.variant, bodyExtent());
    double* const savedCf = Cf;
    double* const savedOld = Cf_old;

    for (int i = 0; i < iterations; ++i) {
        if (Fint(206) > 0) faceFluxesChunks(1, NoSurfaces);
        else faceFluxes(1, NoSurfaces);
        topFaceFluxes();
        for (int n = 3; n >= 1; --n) {
            Equation = n;
            const Fields field = displacement(n);
            Cf = field.now;
            Cf_old = field.old;
            assembleWith(it.k, it.variant, TabledSides{it.sides}, n);
            solveEquation();
            if (keepOld && field.old) std::copy(field.now + 1, field.now + NoCells + 1, field.old + 1);
        }
        if (it.variant == 9) shearStresses();
        stresses(it);
        watch.check(i);

        waitPoint(4, "PauseFlag = 4");
        ActivityText.format("Iter %d", i);
        if (Fint(37) == 0) {
            int single = 101;
            PauseFlag.compare_exchange_strong(single, 4);
        }
    }
    Cf = savedCf;
    Cf_old = savedOld;
    return 0;
}

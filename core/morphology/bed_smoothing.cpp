// Bed smoothing by the F 144 rules: side diffusion between neighbouring
// columns (1, 3), spreading of the pending bed change (5), flattening of the
// bed slope by gravity (6) and relaxation of single points toward their four
// neighbours (9 to 14). The sweeps are serial and in place: each update reads
// the levels its predecessors in the same sweep have just written.
// Kept sound where the plain formulas are not: rule 3 splits its step like
// rule 1, so that the two points keep their sediment volume; rule 6 skips a
// column without turbulence (no bed shear, and the shear ratio's -0.5 power
// would be unbounded) and, like every other rule, scales by the strength.

#include "core/morphology/bed_smoothing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/sediment/sediment_helpers.h"

namespace {

std::atomic<bool> HydraulicsWarned{false};

constexpr double FastFroude = 0.6;
constexpr double ChangeFloor = 1e-12;  // a smaller pending change is not spread
constexpr double DuneShape = 7.3;      // dune length over height
constexpr double MinTimeScales = 20.0; // rule 1 relaxes over at least 20 time steps

// The index ranges of one sweep, clamped so that every point and column it
// reads (lo below and hi above the visited index) lies in the plan arrays.
struct Sweep {
    int i0, i1, j0, j1;
};

Sweep clampSweep(int i0, int i1, int j0, int j1, int loI, int hiI, int loJ, int hiJ) {
    return {std::max(i0, loI), std::min(i1, ni + 1 - hiI), std::max(j0, loJ), std::min(j1, nj + 1 - hiJ)};
}

inline double& bedLevel(int p, int q) { return zval[p][q][1]; }

inline void movePoint(int p, int q, double d) {
    zval[p][q][1] += d;
    Surfaces[1][p][q] += d;
}

inline bool hasCell(int i, int j) { return columnBottom(i, j) > 0; }

// Bed cell of lowest cell c (Cbedcell[0] is 0), 0 when it names none.
inline int bedCellOf(int c) {
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? b : 0;
}
inline int columnBed(int i, int j) { return bedCellOf(columnBottom(i, j)); }

// Bed cell of column (i, j) by the plan table, 0 when it names none.
inline int planBed(int i, int j) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

inline double speed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

template <typename Visit>
void forward(const Sweep& s, Visit&& visit) {
    for (int i = s.i0; i <= s.i1; ++i)
        for (int j = s.j0; j <= s.j1; ++j) visit(i, j);
}

template <typename Visit>
void backward(const Sweep& s, Visit&& visit) {
    for (int i = s.i1; i >= s.i0; --i)
        for (int j = s.j1; j >= s.j0; --j) visit(i, j);
}

// --- rules 1 and 3: diffusion across the sides between two wet columns ---

enum class Diffusion { TimeScale, Rate };

struct DiffusionInputs {
    double f, dt, solid;
};

// Water depth of the column above lowest cell c: twice the half heights.
double columnDepth(int c) {
    double h = 0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) h += 2 * Ckdist[c];
    return h;
}

// Sum of the bed areas of the wet columns around point (p, q).
double pointArea(int p, int q) {
    double a = 0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj) {
            const int c = columnBottom(p + di, q + dj);
            if (c) a += Careaz[c];
        }
    return a;
}

// Rule 1: the time scale T of the column; rule 3: its rate R.
template <Diffusion D>
double columnCoefficient(int c, const DiffusionInputs& in) {
    const int b = bedCellOf(c);
    const double h = columnDepth(c), form = b ? Bformheight[b] : 0.0, load = Cconc[0][c] * Ckdist[c] * speed(c);
    if (D == Diffusion::TimeScale) return 0.5 * DuneShape * h * form / (2 * load * in.solid + 1e-10);
    const int fb = Csurfb[c] >= 0 && Csurfb[c] <= NoSurfaces ? Csurfb[c] : 0;
    return 4 * load * in.dt * form / (DuneShape * h * Fareas[fb] * in.solid + 1e-20);
}

// Moves M from point a to point b (a loses, b gains), split so that the
// point areas keep the volume: A(a) x dz(a) = -A(b) x dz(b).
inline void exchange(int ai, int aj, int bi, int bj, double m) {
    const double aa = pointArea(ai, aj), ab = pointArea(bi, bj);
    const double r = aa + ab > 0 ? aa / (aa + ab) : 0.5;
    bedLevel(ai, aj) -= (1 - r) * m;
    bedLevel(bi, bj) += r * m;
}

template <Diffusion D>
inline double pairStep(double dz, double k1, double k2, const DiffusionInputs& in) {
    if (D == Diffusion::TimeScale) {
        const double t = std::max(0.5 * (k1 + k2), MinTimeScales * in.dt);
        return t > 0 ? dz * in.dt * in.f / t : 0.0;
    }
    return dz * in.f * 0.5 * (k1 + k2);
}

template <Diffusion D>
void sideDiffusion(int block, const DiffusionInputs& in, std::vector<double>& coef) {
    const BlockRecord& r = BlockTable[block];
    const int stride = nj + 2;
    // The column coefficients do not depend on the levels: once per column.
    const Sweep cols = clampSweep(r.istart, r.iend, r.jstart, r.jend, 0, 0, 0, 0);
    forward(cols, [&](int i, int j) {
        const int c = columnBottom(i, j);
        coef[i * stride + j] = c ? columnCoefficient<D>(c, in) : 0.0;
    });
    // Sides between (i, j) and (i + 1, j): points (i, j) and (i, j - 1).
    const Sweep a = clampSweep(r.istart, r.iend - 1, r.jstart, r.jend, 0, 1, 1, 1);
    forward(a, [&](int i, int j) {
        if (!hasCell(i, j) || !hasCell(i + 1, j)) return;
        const double m = pairStep<D>(bedLevel(i, j) - bedLevel(i, j - 1), coef[i * stride + j],
                                     coef[(i + 1) * stride + j], in);
        exchange(i, j, i, j - 1, m);
    });
    // Sides between (i, j) and (i, j + 1): points (i, j) and (i - 1, j).
    const Sweep b = clampSweep(r.istart, r.iend, r.jstart, r.jend - 1, 1, 1, 0, 1);
    forward(b, [&](int i, int j) {
        if (!hasCell(i, j) || !hasCell(i, j + 1)) return;
        const double m = pairStep<D>(bedLevel(i, j) - bedLevel(i - 1, j), coef[i * stride + j],
                                     coef[i * stride + j + 1], in);
        exchange(i, j, i - 1, j, m);
    });
}

template <Diffusion D>
void runSideDiffusion(double f) {
    if (!Bformheight || !Cconc) return;
    const DiffusionInputs in{f, Freal(17), Freal(26)};
    // Per-column coefficients; kept between calls only as scratch memory.
    static thread_local std::vector<double> coef;
    const std::size_t size = static_cast<std::size_t>(ni + 2) * static_cast<std::size_t>(nj + 2);
    if (coef.size() < size) coef.resize(size);
    forEachBedBlock([&](int block) { sideDiffusion<D>(block, in, coef); });
}

// --- rule 5: spreading of the pending change ---

void spreadPendingChange(double f) {
    if (!Bedmove || !Bcellb) return;
    Bedmove[0] = 0;
    auto visit = [f](int i, int j) {
        const int b = columnBed(i, j);
        if (!b || Bcellb[b] <= 0 || !(std::fabs(Bedmove[b]) > ChangeFloor)) return;
        Bedmove[b] += f * 0.125 *
                      (Bedmove[columnBed(i + 1, j)] + Bedmove[columnBed(i - 1, j)] + Bedmove[columnBed(i, j + 1)] +
                       Bedmove[columnBed(i, j - 1)]);
    };
    forEachBedBlock([&](int block) {
        const BlockRecord& r = BlockTable[block];
        const Sweep s = clampSweep(r.istart, r.iend, r.jstart, r.jend, 0, 0, 0, 0);
        forward(s, visit);
        backward(s, visit);
    });
}

// --- rule 6: slope flattening by gravity ---

void flattenSlopes(double f) {
    if (!Cconc || !BSedDistrib || Fint(134) < 1 || !Ckinen) return;
    const int nf = std::min(nfractions, MaxSedimentFractions);
    // Per fraction the critical stress over the shear ratio's numerator.
    double critical[MaxSedimentFractions + 1] = {};
    const double theta = std::fabs(Freal(11, 2)), weight = (Freal(11, 1) - 1) * 9810;
    for (int k = 1; k <= nf; ++k) critical[k] = theta * Diameter[k] * weight;
    const double dt = Freal(17), solid = Freal(26);

    auto visit = [&](int i, int j) {
        const int c = columnBottom(i, j);
        const int b = bedCellOf(c);
        if (!b || !(Ckinen[c] > 0)) return;
        const int fb = Csurfb[c];
        if (!isFace(fb)) return;
        const double tau = 300 * Ckinen[c];
        const double sine = std::sqrt(std::max(0.0, 1 - Fvecz[fb] * Fvecz[fb]));
        double s = 0;
        for (int k = 1; k <= nf; ++k)
            if (critical[k] > 0) s += 0.6 * std::sqrt(critical[k] / tau) * sine * Cconc[k][c];
        const double m = std::min(f * 2 * speed(c) * Ckdist[c] / solid * dt * s, BSedDistrib[1][0][b]);
        if (!std::isfinite(m)) return;
        const int corner[4][2] = {{i, j}, {i, j - 1}, {i - 1, j - 1}, {i - 1, j}};
        for (const auto& p : corner) {
            const double w = vectorCosine(Fvecx[fb], Fvecy[fb], Xgrid[p[0]][p[1]] - Cxcenter[c],
                                          Ygrid[p[0]][p[1]] - Cycenter[c]);
            movePoint(p[0], p[1], w * m);
        }
    };
    forEachBedBlock([&](int block) {
        const BlockRecord& r = BlockTable[block];
        forward(clampSweep(r.istart, r.iend, r.jstart, r.jend, 1, 0, 1, 0), visit);
    });
}

// --- rules 9 to 14: relaxation of single points ---

inline double mean4(int i, int j) {
    return 0.25 * (bedLevel(i + 1, j) + bedLevel(i - 1, j) + bedLevel(i, j + 1) + bedLevel(i, j - 1));
}

// Moves O from the point to its four neighbours, a quarter each.
inline void relaxPoint(int i, int j, double o) {
    const double q = 0.25 * o;
    movePoint(i, j, -o);
    movePoint(i + 1, j, q);
    movePoint(i - 1, j, q);
    movePoint(i, j + 1, q);
    movePoint(i, j - 1, q);
}

// The four columns sharing point (i, j) hold cells.
inline bool fourWet(int i, int j) {
    return hasCell(i, j) && hasCell(i + 1, j) && hasCell(i, j + 1) && hasCell(i + 1, j + 1);
}

inline bool strictPeak(int i, int j) {
    const double z = bedLevel(i, j);
    return z > bedLevel(i + 1, j) && z > bedLevel(i - 1, j) && z > bedLevel(i, j + 1) && z > bedLevel(i, j - 1);
}

// Rule 9: a peak whose neighbours rise again one step further out.
void relaxIsolatedPeaks(const BlockRecord& r, double f) {
    forward(clampSweep(r.istart + 1, r.iend - 2, r.jstart + 1, r.jend - 2, 2, 2, 2, 2), [f](int i, int j) {
        if (!fourWet(i, j) || !strictPeak(i, j)) return;
        if (!(bedLevel(i + 1, j) < bedLevel(i + 2, j) && bedLevel(i - 1, j) < bedLevel(i - 2, j) &&
              bedLevel(i, j + 1) < bedLevel(i, j + 2) && bedLevel(i, j - 1) < bedLevel(i, j - 2)))
            return;
        relaxPoint(i, j, f * (bedLevel(i, j) - mean4(i, j)));
    });
}

Sweep innerPoints(const BlockRecord& r) {
    return clampSweep(r.istart + 1, r.iend - 1, r.jstart + 1, r.jend - 1, 1, 1, 1, 1);
}

void relaxPeaks(const BlockRecord& r, double f) {
    forward(innerPoints(r), [f](int i, int j) {
        if (fourWet(i, j) && strictPeak(i, j)) relaxPoint(i, j, f * (bedLevel(i, j) - mean4(i, j)));
    });
}

void relaxWetPoints(const BlockRecord& r, double f) {
    auto visit = [f](int i, int j) {
        if (fourWet(i, j)) relaxPoint(i, j, f * (bedLevel(i, j) - mean4(i, j)));
    };
    const Sweep s = innerPoints(r);
    forward(s, visit);
    backward(s, visit);
}

// Rule 11 on blocks one cell wide in j: the two point rows relax along i.
void relaxAlongI(const BlockRecord& r, double f) {
    const int j = r.jend;
    if (j < 1 || j > nj + 1) return;
    auto visit = [f, j](int i) {
        if (!hasCell(i, j) || !hasCell(i + 1, j)) return;
        for (int q = j; q >= j - 1; --q) {
            const double o = f * (bedLevel(i, q) - 0.5 * (bedLevel(i + 1, q) + bedLevel(i - 1, q)));
            movePoint(i, q, -o);
            movePoint(i + 1, q, 0.5 * o);
            movePoint(i - 1, q, 0.5 * o);
        }
    };
    const int i0 = std::max(r.istart + 1, 1), i1 = std::min(r.iend - 1, ni);
    for (int i = i0; i <= i1; ++i) visit(i);
    for (int i = i1; i >= i0; --i) visit(i);
}

void relaxSteepPoints(const BlockRecord& r, double f) {
    auto steep = [f](int i, int j, bool signedSlope) {
        const int b[4] = {planBed(i, j), planBed(i + 1, j), planBed(i, j + 1), planBed(i + 1, j + 1)};
        for (int x : b)
            if (!((signedSlope ? Bslope[x] : std::fabs(Bslope[x])) > f)) return false;
        return true;
    };
    const Sweep s = innerPoints(r);
    forward(s, [&](int i, int j) {
        if (fourWet(i, j) && steep(i, j, false)) relaxPoint(i, j, f * (bedLevel(i, j) - mean4(i, j)));
    });
    backward(s, [&](int i, int j) {
        if (fourWet(i, j) && steep(i, j, true)) relaxPoint(i, j, f * (bedLevel(i, j) - mean4(i, j)));
    });
}

// Rule 13: every point, its step bounded by the pending change around it.
void relaxWithinChange(const BlockRecord& r, double f) {
    auto visit = [f](int i, int j) {
        const double limit = f * 0.25 *
                             (std::fabs(Bedmove[planBed(i, j)]) + std::fabs(Bedmove[planBed(i + 1, j)]) +
                              std::fabs(Bedmove[planBed(i, j + 1)]) + std::fabs(Bedmove[planBed(i + 1, j + 1)]));
        const double o = std::clamp(bedLevel(i, j) - mean4(i, j), -limit, limit);
        relaxPoint(i, j, o);
    };
    const Sweep s = clampSweep(r.istart, r.iend - 1, r.jstart, r.jend - 1, 1, 1, 1, 1);
    forward(s, visit);
    backward(s, visit);
}

// Rule 14: a point moves toward its neighbours along the sides next to fast flow.
void relaxUnderFastFlow(const BlockRecord& r, double f) {
    auto fast = [](int i, int j) { return Bfroude[columnBed(i, j)] > FastFroude; };
    auto visit = [&](int i, int j) {
        const bool a = fast(i, j), b = fast(i + 1, j), c = fast(i, j + 1), d = fast(i + 1, j + 1);
        int n = 0;
        double s = 0;
        if ((a || b) && hasCell(i, j)) ++n, s += bedLevel(i, j - 1);
        if (b || d) ++n, s += bedLevel(i + 1, j);
        if (d || c) ++n, s += bedLevel(i, j + 1);
        if (c || a) ++n, s += bedLevel(i - 1, j);
        if (n) movePoint(i, j, f * (s / n - bedLevel(i, j)));
    };
    const Sweep s = clampSweep(r.istart - 1, r.iend, r.jstart - 1, r.jend, 1, 1, 1, 1);
    forward(s, visit);
    backward(s, visit);
}

bool hydraulicsPresent(int rule, const double* array) {
    if (array) return true;
    if (!HydraulicsWarned.exchange(true))
        logPrintf("Warning: F 144 %d needs the column hydraulics arrays, bed not smoothed\n", rule);
    return false;
}

}  // namespace

void resetBedSmoothingWarning() { HydraulicsWarned = false; }

void smoothBed() {
    if (!zval || !Surfaces || NoSurfaceLayers < 2 || !Cbedcell || !pointbed) return;
    const int rule = Fint(144, 1);
    const double f = Freal(144, 2);
    Cbedcell[0] = 0;

    void (*relax)(const BlockRecord&, double) = nullptr;
    switch (rule) {
    case 1: runSideDiffusion<Diffusion::TimeScale>(f); return;
    case 3: runSideDiffusion<Diffusion::Rate>(f); return;
    case 5: spreadPendingChange(f); return;
    case 6: flattenSlopes(f); return;
    case 9: relax = relaxIsolatedPeaks; break;
    case 10: relax = relaxPeaks; break;
    case 11: {
        // A first block one cell wide in j switches every block to the along-i form.
        const bool narrow = NoBlocks >= 1 && BlockTable[1].jend == BlockTable[1].jstart;
        relax = narrow ? relaxAlongI : relaxWetPoints;
        break;
    }
    case 12:
        if (!hydraulicsPresent(rule, Bslope)) return;
        Bslope[0] = 0;
        relax = relaxSteepPoints;
        break;
    case 13:
        if (!Bedmove) return;
        Bedmove[0] = 0;
        relax = relaxWithinChange;
        break;
    case 14:
        if (!hydraulicsPresent(rule, Bfroude)) return;
        Bfroude[0] = 0;
        relax = relaxUnderFastFlow;
        break;
    default: return;
    }
    forEachBedBlock([&](int block) { relax(BlockTable[block], f); });
}

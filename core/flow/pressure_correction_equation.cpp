#include "core/flow/pressure_correction_equation.h"

#include "core/flow/pressure_group_sources.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <omp.h>

namespace {

// Once-per-run notes.
std::atomic<bool> notedLevelTermSteady{false};
std::atomic<bool> notedNoSurfacework{false};
std::atomic<bool> notedLevelStorageSpan{false};
std::atomic<bool> notedSurfaceStorageStep{false};
std::atomic<bool> notedNoSurfaces{false};
std::atomic<bool> noted284{false};
std::atomic<bool> notedGradientRows{false};

// Below this a time step means a steady run.
constexpr double SteadyStep = 1e-8;

// Weights of Fcell1 and Fcell2 in the face value of a cell quantity.
inline void faceWeights(int f, double& w1, double& w2) {
    const double sum = Fdist1[f] + Fdist2[f];
    if (sum > 0.0) {
        w1 = Fdist2[f] / sum;
        w2 = Fdist1[f] / sum;
    } else {
        w1 = w2 = 0.5;
    }
}

inline bool aloneInColumn(int c) { return Ccellb[c] == 0 && Ccellt[c] == 0; }

inline double flux(int f) { return f > 0 ? Fflux[f] : 0.0; }

struct SideCoefficients {
    double* a[7];  // by side code: 1 Cas, 2 Cae, 3 Can, 4 Caw, 5 Cab, 6 Cat
};

inline void store(const SideCoefficients& s, int side, int c, double v) {
    if (c > 0 && static_cast<unsigned>(side - 1) < 6u) s.a[side][c] = v;
}

// 0.2 times the mean area of the interior faces between horizontal
// neighbours; 0 when the range holds none (no face is raised then).
double minimumArea(int first, int last) {
    double sum = 0.0;
    long count = 0;
    for (int f = first; f <= last; ++f) {
        if (Fcell1[f] > 0 && Fcell2[f] > 0 && (Ftype1[f] == 2 || Ftype1[f] == 3)) {
            sum += Fareas[f];
            ++count;
        }
    }
    return count > 0 ? 0.2 * sum / count : 0.0;
}

void standardFaces(int first, int last, int f184, double aMin, const SideCoefficients& s) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        double a = 0.0;
        if (c1 > 0 && c2 > 0) {
            double w1, w2;
            faceWeights(f, w1, w2);
            double d = w1 * CinvAp[c1] + w2 * CinvAp[c2];
            double area = Fareas[f];
            if (f184 == 1) area = std::max(area, aMin);
            else if (f184 == 3) d = std::max(CinvAp[c1], CinvAp[c2]);
            else if (f184 == 5) area = std::max(area, 0.3 * Fareas[Csurft[c2]]);
            a = 1000.0 * d * area * area;
            if (f184 == 2 && Ftype1[f] <= 4 && (aloneInColumn(c1) || aloneInColumn(c2)) && Fdepth[f] > 0.0)
                a = std::max(a, area / std::sqrt(9810.0 * Fdepth[f]));
        }
        store(s, Ftype1[f], c1, a);
        store(s, Ftype2[f], c2, a);
    }
}

// F 271 1: levelFactor = 0.125 / (dt 9.81), 0 to leave the level term out.
void levelFaces(int first, int last, double levelFactor, const SideCoefficients& s) {
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        double a = 0.0;
        if (c1 > 0 && c2 > 0) {
            double w1, w2;
            faceWeights(f, w1, w2);
            const double area = Fareas[f];
            a = 1000.0 * (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * area * area;
            // Cells of one column are numbered consecutively.
            if (c2 != c1 + 1 && levelFactor > 0.0) {
                const int b = Cbedcell[c1];
                if (b > 0 && b <= NoBedCells && Bnocells[b] > 0)
                    a += (Fareas[Csurft[c1]] + Fareas[Csurft[c2]]) * levelFactor / Bnocells[b];
            }
        }
        store(s, Ftype1[f], c1, a);
        store(s, Ftype2[f], c2, a);
    }
}

// One side of the non-conformal lists: the listing cell c, its consecutive
// neighbours nb, the neighbour's face toward c and who is Fcell1 of it.
struct ListSide {
    int* count;
    int** nb;
    double** list;
    int* face;         // the neighbour's face toward c
    double* nbCoeff;   // the neighbour's coefficient toward c
    double* own;       // c's single coefficient of the side
    bool cIsFirst;     // c is Fcell1 of that face (east and north sides)
};

void listSide(const ListSide& s, int c) {
    int n = s.count[c];
    if (n <= 0) return;
    n = std::min(n, nk);
    const int nb0 = s.nb[c][0];
    for (int j = 0; j < n; ++j) {
        const int nb = nb0 + j;
        if (nb < 1 || nb > NoCells) continue;
        const int f = s.face[nb];
        double a = 0.0;
        if (f > 0) {
            double w1, w2;
            faceWeights(f, w1, w2);
            const double wc = s.cIsFirst ? w1 : w2, wn = s.cIsFirst ? w2 : w1;
            a = 1000.0 * (wc * CinvAp[c] + wn * CinvAp[nb]) * Fareas[f] * Fareas[f];
        }
        s.nbCoeff[nb] = a;
        s.list[c][j] = a;
    }
    s.own[c] = 0.0;
}

void sideLists() {
    if (!(CnoEast && CnoWest && CnoNorth && CnoSouth && CnbEast && CnbWest && CnbNorth && CnbSouth && CaEast &&
          CaWest && CaNorth && CaSouth))
        return;
    const ListSide east{CnoEast, CnbEast, CaEast, Csurfw, Caw, Cae, true};
    const ListSide west{CnoWest, CnbWest, CaWest, Csurfe, Cae, Caw, false};
    const ListSide north{CnoNorth, CnbNorth, CaNorth, Csurfs, Cas, Can, true};
    const ListSide south{CnoSouth, CnbSouth, CaSouth, Csurfn, Can, Cas, false};
    for (int c = std::max(CellFirst, 1); c <= CellLast; ++c) {
        listSide(east, c);
        listSide(west, c);
        listSide(north, c);
        listSide(south, c);
    }
}

// Subtracts s from Csource of every cell of the column starting at c.
inline void subtractFromColumn(int c, double s) {
    for (int n = 0; n < NoCells && c > 0 && c <= NoCells; ++n) {
        Csource[c] -= s;
        c = Ccellt[c];
    }
}

inline int columnCells(int c) {
    int n = 0;
    for (; n < NoCells && c > 0 && c <= NoCells; ++n) c = Ccellt[c];
    return n;
}

// Level storage of F 271 > 0 over every wet column.
void levelStorage() {
    const int option = Fint(271);
    if (!Csurfacework) {
        if (!notedNoSurfacework.exchange(true))
            logPrintf("Warning: F 271 %d without the level changes of the surface algorithm, "
                      "no level storage is added to the pressure correction\n",
                      option);
        return;
    }
    const double span = std::max(Freal(17), SurfaceUpdateTime - PrevSurfaceUpdateTime);
    if (!(span > SteadyStep)) {
        if (!notedLevelStorageSpan.exchange(true))
            logPrintf("Warning: F 271 %d without a time step or a surface update interval, "
                      "no level storage is added to the pressure correction\n",
                      option);
        return;
    }
    // The water the top cells stored so far in this step.
    if (levelFromTopCellPressure()) levelsFromTopCellPressure();
    for (int b = 1; b <= NoBedCells; ++b) {
        const int c0 = Bcellb[b];
        if (c0 <= 0 || Bnocells[b] <= 0) continue;
        subtractFromColumn(c0, Csurfacework[b] * 1000.0 * Barea[b] / (Bnocells[b] * span));
    }
}

// Surface storage of F 36 > 0 with F 287 7, from the level change of the grid
// points (Surfaces field 4) of the blocks of the 2D level equation.
void surfaceStorage() {
    const double dt = Freal(17);
    const double steps = Fint(105) * dt;
    if (!(dt > SteadyStep) || !(steps > 0.0)) {
        if (!notedSurfaceStorageStep.exchange(true))
            logPrintf("Warning: F 287 7 without a time step, no surface storage is added to the pressure "
                      "correction\n");
        return;
    }
    if (!Surfaces || NoSurfaceLayers <= 4 || !zval) {
        if (!notedNoSurfaces.exchange(true))
            logPrintf("Warning: F 287 7 without the level changes of the surface, no surface storage is added "
                      "to the pressure correction\n");
        return;
    }
    double** s = Surfaces[4];
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int h = 1; h <= blocks; ++h) {
        const BlockRecord& r = BlockTable[h];
        if (r.derived != 0 || G26Flag[h] != 1) continue;
        // The grid points i - 1 and j - 1 are read too: stay inside the arrays.
        const int i0 = std::max(r.istart - 1, 1), i1 = std::min(r.iend, ni + 1);
        const int j0 = std::max(r.jstart - 1, 1), j1 = std::min(r.jend, nj + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const int c0 = static_cast<int>(zval[i][j][0]);
                if (c0 <= 0 || c0 > NoCells) continue;
                const int b = Cbedcell[c0];
                const int n = columnCells(c0);
                if (b < 1 || b > NoBedCells || n == 0) continue;
                const double x =
                    250.0 * (s[i][j] + s[i - 1][j] + s[i][j - 1] + s[i - 1][j - 1]) * Barea[b] / steps / n;
                subtractFromColumn(c0, x);
            }
    }
}

// Difference of p per index step along one line through c (a, b the
// neighbours in the + and - directions; far the next ones, 0 when unused).
inline double lineDifference(const double* p, int c, int a, int b, int farA, int farB, bool oneSided) {
    if (a > 0 && b > 0) return 0.5 * (p[a] - p[b]);
    if (a > 0) return (oneSided && farA > 0) ? 0.5 * (4.0 * p[a] - 3.0 * p[c] - p[farA]) : p[a] - p[c];
    if (b > 0) return (oneSided && farB > 0) ? 0.5 * (3.0 * p[c] - 4.0 * p[b] + p[farB]) : p[c] - p[b];
    return 0.0;
}

inline double faceValue(const double* v, int f) { return f > 0 ? v[f] : 0.0; }

}  // namespace

namespace {

// Continuity defect of cells lo..hi: what enters minus what leaves.
void continuityDefect(int lo, int hi) {
    for (int c = lo; c <= hi; ++c)
        Csource[c] = -(flux(Csurfe[c]) - flux(Csurfw[c]) + flux(Csurfn[c]) - flux(Csurfs[c]) + flux(Csurft[c]) -
                       flux(Csurfb[c]));
}

// Equal shares of first..last for thread t of a team.
IndexRange teamShare(int first, int last, int t, int team) {
    const long count = static_cast<long>(last) - first + 1;
    if (count <= 0) return {first, first - 1};
    const long base = count / team, extra = count % team;
    const long lo = first + t * base + std::min<long>(t, extra);
    const long hi = lo + base + (t < extra ? 1 : 0) - 1;
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

// The rest of pressureSource after the defect.
void sourcesAfterDefect() {
    if (Fint(271) > 0) levelStorage();
    if (Fint(36) > 0 && Fint(287, 1) == 7) surfaceStorage();
    // The flow loops set Cap from the neighbour sums after this call, so
    // storage terms on the central coefficient would be lost.
    if (Fint(284) != 0 && !noted284.exchange(true)) logPrintf("F 284 has no effect on the pressure correction\n");
    pressureGroupSources();
    const int clip = Fint(373);
    if (clip >= 2) {
        const double limit = 0.01 * clip;
        for (int c = std::max(CellFirst, 1); c <= CellLast; ++c) Csource[c] = std::min(std::max(Csource[c], -limit), limit);
    }
}

// The face coefficients and, with `defect`, the continuity defect of
// CellFirst..CellLast in the same parallel region.
void coefficientsPass(bool defect) {
    const int first = std::max(FaceFirst, 1), last = std::min(FaceLast, NoSurfaces);
    const int cellFirst = std::max(CellFirst, 1), cellLast = CellLast;
    const SideCoefficients s{{nullptr, Cas, Cae, Can, Caw, Cab, Cat}};
    const bool levelForm = Fint(271) == 1;
    const int f184 = Fint(184);
    const double aMin = (!levelForm && f184 == 1) ? minimumArea(first, last) : 0.0;
    double levelFactor = 0.0;
    if (levelForm) {
        const double dt = Freal(17);
        if (dt > SteadyStep) {
            levelFactor = 0.125 / (dt * 9.81);
        } else if (!notedLevelTermSteady.exchange(true)) {
            logPrintf("Warning: F 271 1 in a steady run, the water-level term of the pressure correction is left "
                      "out\n");
        }
    }
    if (last >= first || (defect && cellLast >= cellFirst)) {
        const int threads = std::max(Fint(206), 1);
        // Each face writes only its own side of its two cells: no two threads
        // write the same element.
#pragma omp parallel num_threads(threads) if (threads > 1)
        {
            const int t = omp_get_thread_num(), team = omp_get_num_threads();
            const IndexRange faces = teamShare(first, last, t, team);
            if (!faces.empty()) {
                if (levelForm) levelFaces(faces.first, faces.last, levelFactor, s);
                else standardFaces(faces.first, faces.last, f184, aMin, s);
            }
            if (defect) {
                const IndexRange cells = teamShare(cellFirst, cellLast, t, team);
                if (!cells.empty()) continuityDefect(cells.first, cells.last);
            }
        }
    }
    if (Fint(137) > 0) sideLists();
}

}  // namespace

void pressureCoefficients() { coefficientsPass(false); }

void pressureSource() {
    continuityDefect(std::max(CellFirst, 1), CellLast);
    sourcesAfterDefect();
}

void pressureCoefficientsAndSource() {
    coefficientsPass(true);
    sourcesAfterDefect();
}

void pressureGradientFast() {
    // Rows 0..2 of Csourcem are the U, V and W sources of the coupled loop.
    const int rows = !Csourcem ? 0 : (Fint(170) > 0 && nfractions <= 4) ? 5 : nfractions + 1;
    if (rows < 3) {
        if (!notedGradientRows.exchange(true))
            logPrintf("Warning: no sources of the coupled flow loop (F 170), the pressure gradient is not added\n");
        return;
    }
    const bool oneSided = Fint(69, 5) != 0;
    const double* p = Cpres;
    double* su = Csourcem[0];
    double* sv = Csourcem[1];
    double* sw = Csourcem[2];
    for (int c = std::max(CellFirst, 1); c <= CellLast; ++c) {
        const int t = Ccellt[c], b = Ccellb[c];
        const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
        const double dk = lineDifference(p, c, t, b, 0, 0, false);
        const double di =
            oneSided ? lineDifference(p, c, e, w, e > 0 ? Ccelle[e] : 0, w > 0 ? Ccellw[w] : 0, true)
                     : lineDifference(p, c, e, w, 0, 0, false);
        const double dj =
            oneSided ? lineDifference(p, c, n, s, n > 0 ? Ccelln[n] : 0, s > 0 ? Ccells[s] : 0, true)
                     : lineDifference(p, c, n, s, 0, 0, false);
        const int fe = Csurfe[c], fw = Csurfw[c], fn = Csurfn[c], fs = Csurfs[c], ft = Csurft[c], fb = Csurfb[c];
        su[c] -= 0.5 * ((faceValue(Fax, fe) + faceValue(Fax, fw)) * di + (faceValue(Fax, fn) + faceValue(Fax, fs)) * dj +
                        (faceValue(Fax, ft) + faceValue(Fax, fb)) * dk);
        sv[c] -= 0.5 * ((faceValue(Fay, fe) + faceValue(Fay, fw)) * di + (faceValue(Fay, fn) + faceValue(Fay, fs)) * dj +
                        (faceValue(Fay, ft) + faceValue(Fay, fb)) * dk);
        sw[c] -= dk * faceValue(Faz, ft);
    }
}

void resetPressureCorrectionEquation() {
    notedLevelTermSteady = false;
    notedNoSurfacework = false;
    notedLevelStorageSpan = false;
    notedSurfaceStorageStep = false;
    notedNoSurfaces = false;
    noted284 = false;
    notedGradientRows = false;
}

// Where the slide block is about to slide and how deep: a local stability
// per column (cohesion and friction against the slope of the ground and of
// the groundwater), its deficit spread through the soil's stiffness, the
// slides labelled and listed, a sliding surface per slide from a depth
// equation whose load is tuned to the slide's target (F 325), and the
// stability check that drops the slides that hold.
//
// The equation context's arrays serve as work storage at the bottom cells of
// the slide block; a column is held at v by Cap 1e20 and Csource v x 1e20.
// Serial: everything runs in the caller's thread.
#include "core/morphology/slides.h"

#include "core/grid/bed_cells.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/run_reports.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Held = 1e20;
constexpr double HeldAbove = 1e19;
constexpr double SoilWeight = 13600.0;       // N/m3
constexpr double WaterWeight = 9810.0;       // N/m3
constexpr double CohesionWeight = 17903.25;  // 1.825 x 9810
constexpr double Tiny = 1e-20;
constexpr double StableDeficit = -1e-8;
constexpr double SlidAbove = 0.01;           // m: a column has slid before
constexpr int SweepPairs = 30;               // per outer iteration of the depth solver
constexpr double Accepted = 0.1;             // largest mean correction of an accepted surface
constexpr double Converged = 0.01;

bool F410Warned = false;
void (*Observer)() = nullptr;

struct Block {
    int record;
    int first, last;     // bed cells
    int i0, i1, j0, j1;  // index ranges
};

// Bed cells of the bottom cells' side neighbours (0: none), per bed cell.
struct Neighbours {
    std::vector<int> east, west, north, south;
};
Neighbours Sides;
std::vector<int> Labelled;    // labelled bed cells of the depth solver
std::vector<int> SlideCells;  // bed cells of the listed slides, grouped by list position
std::vector<int> SlideStart;  // group k is SlideCells[SlideStart[k] .. SlideStart[k + 1])

int bedOf(const Block& k, int cell) {
    if (!isCell(cell)) return 0;
    const int b = Cbedcell[cell];
    return b >= k.first && b <= k.last ? b : 0;
}

void buildNeighbours(const Block& k) {
    const std::size_t n = static_cast<std::size_t>(k.last) + 2;
    for (std::vector<int>* v : {&Sides.east, &Sides.west, &Sides.north, &Sides.south}) v->assign(n, 0);
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        Sides.east[l] = bedOf(k, Ccelle[c]);
        Sides.west[l] = bedOf(k, Ccellw[c]);
        Sides.north[l] = bedOf(k, Ccelln[c]);
        Sides.south[l] = bedOf(k, Ccells[c]);
    }
}

void lineSweeps(double* values, int first, int last, double cap) {
    auto update = [&](int l) {
        const int c = Bcellb[l];
        if (!isCell(c)) return;
        double sum = Csource[c];
        if (l < last) sum += Can[c] * values[l + 1];
        if (l > first) sum += Cas[c] * values[l - 1];
        if (const int e = Sides.east[l]) sum += Cae[c] * values[e];
        if (const int w = Sides.west[l]) sum += Caw[c] * values[w];
        values[l] = std::min(sum / Cap[c], cap);
    };
    for (int pair = 0; pair < 3; ++pair) {
        for (int l = first; l <= last; ++l) update(l);
        for (int l = last; l >= first; --l) update(l);
    }
}

double columnHeight(int c) {
    double h = 0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) h += 2 * Ckdist[c];
    return h;
}

int bedAt(const Block& k, int i, int j) {
    if (i < k.i0 || i > k.i1 || j < k.j0 || j > k.j1) return 0;
    const int b = pointbed[i][j];
    return b >= k.first && b <= k.last ? b : 0;
}

double topOfBottomCell(int c) { return Czcenter[c] + Ckdist[c]; }

// Step 5: stiffness coefficients of the horizontal solver.
void horizontalCoefficients(const Block& k) {
    const double E = Freal(247, 1);
    const int option = Fint(410, 3);
    if (option > 1 && !F410Warned) {
        logPrintf("Warning: third value of F 410 is %d, stiffness E is used on all faces\n", option);
        F410Warned = true;
    }
    const double eastWest = option == 1 ? F247Flag : E;
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        Cae[c] = isCell(Ccelle[c]) ? 2 * eastWest * Cjdist[c] : 0.0;
        Caw[c] = isCell(Ccellw[c]) ? 2 * eastWest * Cjdist[c] : 0.0;
        Cas[c] = isCell(Ccells[c]) ? 2 * E * Cidist[c] : 0.0;
        Can[c] = isCell(Ccelln[c]) ? 2 * E * Cidist[c] : 0.0;
        Cap[c] = std::max(Cae[c] + Caw[c] + Cas[c] + Can[c], 1.0);
        Cat[c] = Cab[c] = 0;
        Csource[c] = 0;
    }
}

// Step 6: starting levels and the held edges of F 408.
void startingValues(const Block& k, bool firstCall) {
    const bool oneWideI = k.i0 == k.i1, oneWideJ = k.j0 == k.j1;
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        if (firstCall) {
            const double top = columnTopLevel(c);
            Cf[c] = Cwaterfrac[c] = Bwaterlevel[l] = Bslide1[l] = top;
            Bslide2[l] = 0;
            if (Bsolidfraction && Bsolidfraction[1]) Bsolidfraction[1][l] = 0.5;
        } else {
            Cf[c] = Cwaterfrac[c] = Bwaterlevel[l];
        }
        if (Fint(408) != 1) continue;
        const bool s = isCell(Ccells[c]), n = isCell(Ccelln[c]), e = isCell(Ccelle[c]), w = isCell(Ccellw[c]);
        bool edge;
        if (oneWideI)
            edge = !s || !n;
        else if (oneWideJ)
            edge = !e || !w;
        else
            edge = !s || !n || !e || !w;
        if (edge) {
            Cap[c] = Held;
            Csource[c] = 0;
        }
    }
}

// Step 7: the local stability of the free columns.
void localStability(const Block& k, bool layered) {
    const double tanphi = Freal(236, 4), cohesion = Freal(236, 3);
    const bool groundwater = Fint(262, 1) > 0 && Bgroundwater;
    const bool factorField = Surfaces && NoSurfaceLayers > 7;
    auto g = [&](int i, int j) { return Bgroundwater[bedAt(k, i, j)]; };
    if (Bgroundwater) Bgroundwater[0] = 0;
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        const int i = Bkooi[l], j = Bkooj[l];
        if (i < 1 || j < 1 || i > ni || j > nj) continue;
        if (Cap[c] >= HeldAbove) {
            if (factorField) Surfaces[7][i][j] = 0;
            continue;
        }
        const double Lj = std::hypot(Xgrid[i][j] + Xgrid[i - 1][j] - Xgrid[i][j - 1] - Xgrid[i - 1][j - 1],
                                     Ygrid[i][j] + Ygrid[i - 1][j] - Ygrid[i][j - 1] - Ygrid[i - 1][j - 1]);
        const double Li = std::hypot(Xgrid[i][j] - Xgrid[i - 1][j] + Xgrid[i][j - 1] - Xgrid[i - 1][j - 1],
                                     Ygrid[i][j] - Ygrid[i - 1][j] + Ygrid[i][j - 1] - Ygrid[i - 1][j - 1]);
        auto z = [&](int p, int q) { return zval[p][q][nk]; };
        double Si = 0, Sj = 0;
        if (Li > 0) Si = SoilWeight * (z(i, j) + z(i, j - 1) - z(i - 1, j) - z(i - 1, j - 1)) / Li;
        if (Lj > 0) Sj = SoilWeight * (z(i, j) + z(i - 1, j) - z(i, j - 1) - z(i - 1, j - 1)) / Lj;
        if (groundwater) {
            if (isCell(Ccelle[c]) && isCell(Ccellw[c]) && Li > 0) Si += WaterWeight * (g(i + 1, j) - g(i - 1, j)) / Li;
            if (isCell(Ccelln[c]) && isCell(Ccells[c]) && Lj > 0) Sj += WaterWeight * (g(i, j + 1) - g(i, j - 1)) / Lj;
        }
        const double D = std::hypot(Si, Sj) + Tiny;
        const double top = columnTopLevel(c);
        const double h = std::max({columnHeight(Ccellt[c]), 8 * cohesion / CohesionWeight, top - Bslide1[l]});
        const double d = layered && Bwaterlevel[l] > Bslide1[l] + SlidAbove ? Freal(334, 2) : 1.0;
        const double resisting = cohesion * d / (h + Tiny);
        Csource[c] = SoilWeight * tanphi - D + resisting;
        if (factorField) Surfaces[7][i][j] = (resisting + SoilWeight * tanphi) / D;
    }
    Csource[0] = 0;
}

// Steps 9 and 11: the stable columns held, the depth coefficients of the labelled ones.
void holdStableColumns(const Block& k) {
    const double lowest = Freal(94, 1);
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        if (Bslide2[l] > StableDeficit || columnHeight(c) < lowest) {
            Cap[c] = Held;
            Csource[c] = Bwaterlevel[l] * Held;
        }
    }
}

void depthCoefficients(const Block& k) {
    Labelled.clear();
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        if (Bslideflag[l] > 0) {
            Cae[c] = Sides.east[l] ? 0.25 : 0.0;
            Caw[c] = Sides.west[l] ? 0.25 : 0.0;
            Can[c] = Sides.north[l] ? 0.25 : 0.0;
            Cas[c] = Sides.south[l] ? 0.25 : 0.0;
            Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c];
            Csource[c] = 0;
            Labelled.push_back(l);
        } else {
            Cap[c] = Held;
            Csource[c] = Bwaterlevel[l] * Held;
        }
        Cf[c] = Bwaterlevel[l];
    }
}

int listLength() {
    int n = 0;
    while (n < MaxListedSlides && BVal[n] > 0) ++n;
    return n;
}

// The bed cells of each listed slide, grouped by list position.
void groupSlideCells(const Block& k, int listed) {
    SlideStart.assign(static_cast<std::size_t>(listed) + 1, 0);
    for (int l = k.first; l <= k.last; ++l) {
        const int s = Bslideflag[l] > 0 ? slideListPosition(Bslideflag[l]) : -1;
        if (s >= 0) ++SlideStart[s + 1];
    }
    for (int s = 0; s < listed; ++s) SlideStart[s + 1] += SlideStart[s];
    SlideCells.assign(static_cast<std::size_t>(SlideStart[listed]), 0);
    std::vector<int> at(SlideStart.begin(), SlideStart.end() - 1);
    for (int l = k.first; l <= k.last; ++l) {
        const int s = Bslideflag[l] > 0 ? slideListPosition(Bslideflag[l]) : -1;
        if (s >= 0) SlideCells[at[s]++] = l;
    }
}

template <class F>
void forSlideCells(int s, F&& f) {
    for (int n = SlideStart[s]; n < SlideStart[s + 1]; ++n) f(SlideCells[n]);
}

double zAtCentre(int s) { return BCen[s] > 0 ? Cf[Bcellb[BCen[s]]] : 0.0; }

void depthSweep(int l) {
    const int c = Bcellb[l];
    double sum = Csource[c];
    if (const int e = Sides.east[l]) sum += Cae[c] * Cf[Bcellb[e]];
    if (const int w = Sides.west[l]) sum += Caw[c] * Cf[Bcellb[w]];
    if (const int n = Sides.north[l]) sum += Can[c] * Cf[Bcellb[n]];
    if (const int s = Sides.south[l]) sum += Cas[c] * Cf[Bcellb[s]];
    Cf[c] = std::min(sum / Cap[c], topOfBottomCell(c));
}

struct DepthResult {
    double diffmax = 0, diffav = 0, sf1 = 10;
};

// One outer iteration's adjustment of the loads; true when the solver stops.
bool adjustLoads(int option, int listed, DepthResult& r) {
    if (option <= 0) {
        r = DepthResult();
        return true;
    }
    if (option == 5) {
        r.diffmax = 0;
        for (int s = 0; s < listed; ++s) {
            const double before = SlideSafetyFactor[s];
            const double sf = slideForces(s);
            double factor = SlideSourceFactor[s];
            if (sf > before) factor = (SlideSourceFactor[s] > 1 ? 1.02 : 0.98) / SlideSourceFactor[s];
            if (before - sf > 1e-8 && sf > 1e-8) forSlideCells(s, [&](int l) { Csource[Bcellb[l]] *= factor; });
            SlideSourceFactor[s] = factor;
            r.diffmax = std::max(r.diffmax, std::fabs(before - sf));
            r.sf1 = before;
        }
        r.diffav = 0;
        return true;
    }
    double sum = 0, largest = 0;
    int counted = 0;
    if (option == 6) {
        for (int s = 0; s < listed; ++s) {
            if (BCen[s] == 0) continue;
            const double dev = SlideTargetLevel[s] - zAtCentre(s);
            const double n = BslideArea[s];
            forSlideCells(s, [&](int l) { Csource[Bcellb[l]] += dev / n; });
            sum += std::fabs(dev), largest = std::max(largest, std::fabs(dev)), ++counted;
        }
    } else if (option == 7) {
        for (int s = 0; s <= listed && s < MaxSlideMarkers; ++s) SlidePlaneDepth[s] = 0;
        for (int l : Labelled) {
            const int s = slideListPosition(Bslideflag[l]);
            if (s < 0)
                fatalLog(-88, "Error in ComputeSlideLocation: bed cell %d carries slide label %d, which is not in the slide list\n",
                         l, Bslideflag[l]);
            if (BCen[s] == 0) continue;  // no reference plane
            const int c = Bcellb[l];
            SlidePlaneDepth[s] = std::max(SlidePlaneDepth[s], slidePlaneLevel(s, Cxcenter[c], Cycenter[c]) - Cf[c]);
        }
        for (int s = 0; s < listed; ++s) {
            if (BCen[s] == 0) continue;
            const double dev = SlidePlaneDepth[s] - SlideLength[s] * SlideDepthRatio[s];
            const double n = BslideArea[s];
            forSlideCells(s, [&](int l) {
                double& q = Csource[Bcellb[l]];
                q = std::min(q + dev / n, 0.0);
            });
            sum += std::fabs(dev), largest = std::max(largest, std::fabs(dev)), ++counted;
        }
    } else {
        for (int s = 0; s < listed; ++s) {
            if (!(SlideLength[s] > 1e-7)) continue;
            const double V = std::clamp(0.5 * (SlideTargetLevel[s] - zAtCentre(s)) / (SlideLength[s] + 1e-15), -0.5, 0.5);
            forSlideCells(s, [&](int l) { Csource[Bcellb[l]] *= 1 - V; });
            sum += std::fabs(V), largest = std::max(largest, std::fabs(V)), ++counted;
        }
    }
    r.diffmax = largest;
    r.diffav = counted > 0 ? sum / counted : 0.0;
    return counted == 0 || r.diffav < Converged;
}

DepthResult depthSolver(int listed) {
    const int option = Fint(325);
    const double exponent = Fint(159) == 0 ? 1.4 : 0.77;
    for (int s = 0; s < listed; ++s) {
        SlideSafetyFactor[s] = 1000;
        SlideSourceFactor[s] = 1.2;
        const double load = -(0.05 * SlideLength[s]) / std::pow(BslideArea[s] + Tiny, exponent);
        forSlideCells(s, [&](int l) { Csource[Bcellb[l]] = load; });
    }
    DepthResult r;
    const int outer = Fint(465, 2);
    for (int n = 0; n < outer; ++n) {
        for (int pair = 0; pair < SweepPairs; ++pair) {
            for (int l : Labelled) depthSweep(l);
            for (auto it = Labelled.rbegin(); it != Labelled.rend(); ++it) depthSweep(*it);
        }
        if (adjustLoads(option, listed, r)) break;
        ActivityText.format("ComputeSlideLocation - depth solver %d", n);
    }
    return r;
}

// Step 15: the sliding surface taken over.
void accept(const Block& k) {
    for (int l = k.first; l <= k.last; ++l) {
        const int c = Bcellb[l];
        if (!isCell(c)) continue;
        const double z = Cf[c];
        Bslide1[l] = std::min({Bslide1[l], Bwaterlevel[l], z});
        const int i = Bkooi[l], j = Bkooj[l];
        const double lowest = i >= 1 && j >= 1 && i <= ni && j <= nj ? cornerMean(Surfaces[3], i, j) : z;
        Bwaterlevel[l] = std::max(z, lowest);
    }
}

// Moves list entries above k down by one.
void removeListEntry(int k) {
    auto shift = [k](auto* a) { std::copy(a + k + 1, a + MaxSlideMarkers, a + k); };
    shift(BVal), shift(BslideArea), shift(BCen), shift(SlideHeight), shift(SlideLength), shift(SlideDepthRatio);
    shift(SlideTargetLevel), shift(SlidePlaneDepth), shift(SlideSourceFactor);
    std::copy(&SlidePlane[k + 1][0], &SlidePlane[0][0] + 5 * MaxSlideMarkers, &SlidePlane[k][0]);
    shift(SlideSafetyFactor), shift(SlideDeficitMax), shift(SlideCohesion), shift(SlideFriction);
    shift(SlideGravityI), shift(SlideGravityJ), shift(SlideGroundwaterI), shift(SlideGroundwaterJ);
    shift(SlideThickness), shift(SlideWetThickness), shift(SlideDryThickness);
    BVal[MaxSlideMarkers - 1] = 0;
}

// Step 17: slides that hold go back to their tops and leave the list (or,
// with F 236 3, stay listed without driving force).
void stabilityCheck(bool layered, int listed) {
    BVal[MaxSlideMarkers - 1] = 0;
    const double threshold = layered ? Freal(334, 1) : 1.0;
    const bool keep = Fint(236, 1) == 3;
    const bool report = Fletter(1) == 'S';
    for (int s = listed - 1; s >= 0; --s) {
        if (BVal[s] <= 0) continue;
        const double sf = slideForces(s);
        if (report) {
            LogScope log;
            log.printf("Slide no. %d, sf = %lf, Cohesion, Friction, Gravity, Groundw = %lf %lf %lf %lf %lf %lf", s, sf,
                       SlideCohesion[s], SlideFriction[s], SlideGravityI[s], SlideGravityJ[s], SlideGroundwaterI[s],
                       SlideGroundwaterJ[s]);
            log.printf(" Heights: %lf %lf %lf\n", SlideThickness[s], SlideWetThickness[s], SlideDryThickness[s]);
        }
        if (!(sf > threshold || SlideLength[s] < 1e-4)) continue;
        forSlideCells(s, [](int l) {
            Bwaterlevel[l] = columnTopLevel(Bcellb[l]);
            Bslideflag[l] = 0;
        });
        if (keep)
            SlideGravityI[s] = SlideGravityJ[s] = SlideGroundwaterI[s] = SlideGroundwaterJ[s] = 0;
        else
            removeListEntry(s);
    }
    indexSlideList();
}

Block slideBlock(int record) {
    const BlockRecord& r = BlockTable[record];
    return Block{record, std::max(r.bedstart, 1), std::min(r.bedend, NoBedCells), r.istart, r.iend, r.jstart, r.jend};
}

bool arraysExist() {
    return Bwaterlevel && Bslide1 && Bslide2 && Bslideflag && Bcellb && Cwaterfrac && Cf && Cap && Cae && Caw && Can &&
           Cas && Cat && Cab && Csource && Surfaces && NoSurfaceLayers > 3 && pointbed;
}

}  // namespace

void resetSlideState() {
    SlideLocationStarted = 0;
    F410Warned = false;
    std::fill(BVal, BVal + MaxSlideMarkers, 0);
    std::fill(BslideArea, BslideArea + MaxSlideMarkers, 0);
    std::fill(BCen, BCen + MaxSlideMarkers, 0);
    for (double* a : {SlideSafetyFactor, SlideHeight, SlideLength, SlideDepthRatio, SlideTargetLevel, SlidePlaneDepth,
                      SlideSourceFactor, SlideDeficitMax, SlideCohesion, SlideFriction, SlideGravityI, SlideGravityJ,
                      SlideGroundwaterI, SlideGroundwaterJ, SlideThickness, SlideWetThickness, SlideDryThickness})
        std::fill(a, a + MaxSlideMarkers, 0.0);
    std::fill(&SlidePlane[0][0], &SlidePlane[0][0] + 5 * MaxSlideMarkers, 0.0);
}

void slideLineSolver(double* values, int first, int last, double cap) {
    const int record = lastSlideBlock();
    Block k{record, std::max(first, 1), std::min(last, NoBedCells), 0, 0, 0, 0};
    if (k.last < k.first) return;
    buildNeighbours(k);
    lineSweeps(values, k.first, k.last, cap);
}

void setSlideLocationObserver(void (*observer)()) { Observer = observer; }

int ComputeSlideLocation() {
    if (Observer) {
        Observer();
        return 0;
    }
    ActivityText.set("ComputeSlideLocation");
    const bool timing = Fletter(1) == 'P';
    const double start = timing ? omp_get_wtime() : 0.0;
    const int record = lastSlideBlock();
    if (record == 0) return 0;
    if (!slideBlockLayoutOk()) fatalLog(-4, "Error in ComputeSlideLocation: the slide block must be block record 2\n");
    if (!arraysExist())
        fatalLog(-4, "Error in ComputeSlideLocation: the slide levels are not allocated "
                     "(F 236 and F 248 were 0 when the case was read)\n");
    const BlockRecord& r2 = BlockTable[2];
    const bool firstCall = SlideLocationStarted == 0;
    const bool layered = !firstCall && r2.cellend - r2.cellstart != r2.bedend - r2.bedstart;
    if (NoBedCells == 0) BedMake();
    const Block k = slideBlock(record);
    if (k.last < k.first) return 0;

    buildNeighbours(k);
    horizontalCoefficients(k);
    startingValues(k, firstCall);
    localStability(k, layered);

    const double horizontalStart = timing ? omp_get_wtime() : 0.0;
    const int passes = Fint(465, 1);
    for (int n = 0; n < passes; ++n) {
        ActivityText.format("ComputeSlideLocation - horiz solver %d", n);
        lineSweeps(Bslide2, k.first, k.last, 0.0);
    }
    const double horizontalEnd = timing ? omp_get_wtime() : 0.0;

    holdStableColumns(k);
    slideSetup();
    depthCoefficients(k);
    const int listed = listLength();
    groupSlideCells(k, listed);

    const double depthStart = timing ? omp_get_wtime() : 0.0;
    const DepthResult result = depthSolver(listed);
    SlideLocationStarted = 1;
    if (listed > 0 && std::fabs(result.diffav) < Accepted) {
        accept(k);
    } else if (listed > 0 && Fletter(1) == 'D') {
        const double diff = (SlideTargetLevel[0] - zAtCentre(0)) / (SlideHeight[0] + Tiny);
        logPrintf("Sand slide not converged, BVal = %d, diff = %lf, diffav = %lf, diffmax = %lf\n", BVal[0], diff,
                  result.diffav, result.diffmax);
    }
    const double depthEnd = timing ? omp_get_wtime() : 0.0;

    if (Fletter(1) == 'D')
        logPrintf("Sand slide data, noslides = %d, diffmax = %lf, diffav = %lf, sf1 = %lf\n", listed, result.diffmax,
                  result.diffav, result.sf1);
    if (timing) {
        logPrintf("Slides time: Intro: %lf, HorSolver: %lf, IntroVert: %lf, VertSolver: %lf seconds\n",
                  horizontalStart - start, horizontalEnd - horizontalStart, depthStart - horizontalEnd,
                  depthEnd - depthStart);
        SlideVertTime += depthEnd - depthStart;
    }

    if (Fint(325) > 0) stabilityCheck(layered, listed);

    if (BVal[0] > 1) waitPoint(49, "End computeSlideLocation");
    if (PauseFlag.load() == 101 && Fint(37) == 0) PauseFlag = 4;
    ActivityText.set("End ComputeSlideLocation");
    return 0;
}

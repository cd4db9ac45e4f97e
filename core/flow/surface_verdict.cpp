#include "core/flow/surface_verdict.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The convergence monitor's test of the flow.
constexpr double ConvergedResidual = 0.001;
constexpr double LargestTolerance = 0.001;  // m
constexpr double DepthShare = 0.01;         // of the mean depth, for shallow flumes

struct SurfaceWatch {
    bool active = false;
    double tolerance = LargestTolerance;
    std::vector<double> before;  // levels of the grid points before the update
    bool onConvergedFlow = false;
    bool anyUpdate = false;       // an update in the current run
    bool lastOnConvergedFlow = false;
    double lastMove = -1;
    int lastIteration = 0;
    bool waitSaid = false;  // the wait for the next update is in the log
};
SurfaceWatch Watch;

// The surface as verified: the case state right after the update that
// verified it.
struct VerifiedSurface {
    bool ok = false;
    std::uint64_t fingerprint = 0;
};
VerifiedSurface Verified;

// FNV-1a over the bytes of the values hashed.
struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

void hashSets(Hash& h, const DataSetValues* sets, int last) {
    for (int n = 0; n <= last; ++n) {
        h.bytes(sets[n].i, sizeof sets[n].i);
        h.bytes(sets[n].r, sizeof sets[n].r);
        h.bytes(sets[n].c, sizeof sets[n].c);
    }
}

// What the steady flow and its surface follow from: the data sets (not the P
// data sets: output and display), the grid's levels, the cell counts and the
// discharge groups as the editor and the time series leave them.
std::uint64_t caseFingerprint() {
    Hash h;
    hashSets(h, Params.F, MaxFNumber);
    hashSets(h, Params.G, MaxGNumber);
    hashSets(h, Params.K, MaxKNumber);
    hashSets(h, Params.W, MaxWNumber);
    h.value(NoCells);
    h.value(NoSurfaces);
    h.value(NoPoints);
    if (zval && ni >= 0 && nj >= 0 && nk >= 0)
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) h.bytes(zval[i][j], sizeof(double) * (nk + 2));
    if (DischargeGroups) {
        for (int g = 1; g < NoDischargeGroups; ++g) {
            const DischargeGroup& d = DischargeGroups[g];
            h.value(d.inflow);
            h.value(d.zerogradient);
            h.value(d.auxflag);
            h.value(d.firstlevel);
            h.value(d.lastlevel);
            h.value(d.surfno);
            h.value(d.nosides);
            h.value(d.discharge);
            h.value(d.auxvalue);  // not kinflow, epsinflow: the run makes them from the grid's areas
            const int sides = std::clamp(d.nosides, 0, MaxGroupSidePoints);
            h.bytes(d.sidex, sizeof(double) * sides);
            h.bytes(d.sidey, sizeof(double) * sides);
            h.bytes(d.surflist, sizeof(int) * std::clamp(d.surfno, 0, MaxGroupFaces));
        }
    }
    h.bytes(GroupDischarge, sizeof GroupDischarge);
    return h.h;
}

bool columnWet(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1 && zval[i][j][0] > 0; }

// A grid point carries the surface when one of its four columns holds cells.
bool wetPoint(int i, int j) {
    return columnWet(i, j) || columnWet(i, j + 1) || columnWet(i + 1, j + 1) || columnWet(i + 1, j);
}

bool levelsKnown() { return zval && ni >= 0 && nj >= 0 && nk >= 1; }

void keepLevels(std::vector<double>& levels) {
    levels.clear();
    if (!levelsKnown()) return;
    levels.reserve(static_cast<std::size_t>(ni + 2) * (nj + 2));
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) levels.push_back(zval[i][j][nk]);
}

// The largest level change of a wet grid point since `levels` were kept.
double largestMove(const std::vector<double>& levels) {
    if (!levelsKnown() || levels.size() != static_cast<std::size_t>(ni + 2) * (nj + 2)) return 0;
    double move = 0;
    std::size_t p = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j, ++p)
            if (wetPoint(i, j)) move = std::max(move, std::fabs(zval[i][j][nk] - levels[p]));
    return move;
}

double meanDepth() {
    if (!levelsKnown()) return 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j)
            if (wetPoint(i, j) && zval[i][j][nk] > zval[i][j][1]) {
                sum += zval[i][j][nk] - zval[i][j][1];
                ++n;
            }
    return n > 0 ? sum / n : 0;
}

std::string methodName() { return Fint(36) == 0 ? "F 36 0 with G 6" : "F 36 " + std::to_string(Fint(36)); }

}  // namespace

bool surfaceMovesDuringRun(SurfaceSchedule schedule) {
    const int f36 = Fint(36);
    const bool k2 = Kint(2, 2) == 1;
    const bool fast = schedule == SurfaceSchedule::FastDriver;
    if (f36 == 0) return k2 && Gint(6, 1) > 0 && Kint(1, 2) != 0;
    if (f36 == 1 || (f36 >= 11 && f36 <= 19)) return !fast && k2 && Fint(236, 1) <= 1;
    if (f36 == 50) return !fast && Fint(105) != 0;
    if (scheduledSurfaceMethod(f36)) {
        if (fast) return k2;
        if (schedule == SurfaceSchedule::MainLoop && (Fint(432) != 0 || SlideMode != 0)) return false;
        return k2 && Fint(105) != 0;
    }
    return false;
}

double surfaceTolerance() {
    // The surface update moves the levels by the share G 6 (4th) of their
    // distance to the levels the flow asks for, so a move of 1 mm times that
    // share leaves the surface about 1 mm from them.
    double share = 1.0;
    const int f36 = Fint(36);
    if ((f36 == 0 || scheduledSurfaceMethod(f36)) && Greal(6, 4) > 0 && Greal(6, 4) < 1) share = Greal(6, 4);
    double tolerance = LargestTolerance * share;
    const double depth = meanDepth();
    if (depth > 0) tolerance = std::min(tolerance, DepthShare * depth);
    return tolerance;
}

void startSurfaceWatch() {
    Watch.active = true;
    Watch.tolerance = surfaceTolerance();
    Watch.anyUpdate = false;
    Watch.lastOnConvergedFlow = false;
    Watch.lastMove = -1;
    Watch.lastIteration = 0;
    Watch.waitSaid = false;
    logPrintf("Surface tolerance %.5f m (%s): the run converges only on a water surface whose last update, made on "
              "the converged flow, moved it by less than that\n",
              Watch.tolerance, methodName().c_str());
}

void endSurfaceWatch() { Watch.active = false; }

void beginSurfaceUpdate(double flowResidual) {
    if (!Watch.active) return;
    Watch.onConvergedFlow = !std::isnan(flowResidual) && flowResidual < ConvergedResidual;
    keepLevels(Watch.before);
}

void endSurfaceUpdate() {
    if (!Watch.active) return;
    const double move = largestMove(Watch.before);
    Watch.anyUpdate = true;
    Watch.lastOnConvergedFlow = Watch.onConvergedFlow;
    Watch.lastMove = move;
    Watch.lastIteration = Iter.load();
    Watch.waitSaid = false;
    Verified.ok = Watch.onConvergedFlow && move < Watch.tolerance;
    if (Verified.ok) Verified.fingerprint = caseFingerprint();
    if (Watch.onConvergedFlow && (QuietIteration == 0 || Verified.ok))
        logPrintf("Surface update at iteration %d on the converged flow: moved by %.6f m (tolerance %.5f m)\n",
                  Watch.lastIteration, move, Watch.tolerance);
}

bool surfaceAllowsConvergence(LogScope& log) {
    if (!Watch.active) return true;
    if (Verified.ok && caseFingerprint() == Verified.fingerprint) return true;
    Verified.ok = false;
    if (!Watch.waitSaid) {
        log.printf("Flow converged at iteration %d: the run goes on to the next update of the water surface\n",
                   Iter.load());
        Watch.waitSaid = true;
    }
    return false;
}

bool surfaceNotSettledLine(int iterations, double residual, char* text, std::size_t size) {
    if (!Watch.active || std::isnan(residual) || residual >= ConvergedResidual) return false;
    const int n = std::snprintf(text, size,
                                "Solution not converged after %d iterations: the flow converged (largest residual %e), "
                                "but the water surface (%s) ",
                                iterations, residual, methodName().c_str());
    if (n < 0 || static_cast<std::size_t>(n) >= size) return true;
    char* rest = text + n;
    const std::size_t left = size - n;
    if (!Watch.anyUpdate)
        std::snprintf(rest, left, "was not updated in the run");
    else if (!Watch.lastOnConvergedFlow)
        std::snprintf(rest, left, "was not updated after the flow converged");
    else if (Watch.lastMove >= Watch.tolerance)
        std::snprintf(rest, left, "moved by %.6f m at its last update (iteration %d), more than %.5f m",
                      Watch.lastMove, Watch.lastIteration, Watch.tolerance);
    else
        std::snprintf(rest, left, "was updated before the case changed");
    return true;
}

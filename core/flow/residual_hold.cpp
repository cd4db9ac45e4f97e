#include "core/flow/residual_hold.h"

#include "core/flow/surface_verdict.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// A swing that dies out never grows the sum of |r| from one iteration to the
// next by half; a step on a schedule (a surface update) does.
constexpr double RiseFactor = 1.5;

struct Hold {
    int lastRise = -1;
    int interval = 0;
    int repeats = 0;
    double lowestSinceRise = std::numeric_limits<double>::infinity();
    double lowestBetween = 0.0;
    double previous = 0.0;
    int previousIteration = -1;
    double lowest = std::numeric_limits<double>::infinity();  // the lowest largest residual of the run
    std::vector<double> history;  // the largest residual of every iteration noted, in order
};
Hold State;

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Layer of c counted from the bed (1) and the layers of its column.
void layerOf(int c, int& layer, int& layers) {
    layer = layers = 0;
    if (!Ccellb || !Ccellt) return;
    int below = 0, above = 0;
    for (int m = Ccellb[c]; isCell(m) && below <= NoCells; m = Ccellb[m]) ++below;
    for (int m = Ccellt[c]; isCell(m) && above <= NoCells; m = Ccellt[m]) ++above;
    layer = below + 1;
    layers = below + above + 1;
}

// What sets the value of cell c besides its neighbours.
void setterOf(int c, char* text, std::size_t size) {
    const int g = Cgroup ? Cgroup[c] : 0;
    if (g > 0)
        std::snprintf(text, size, ", a cell of inflow group %d (the group's discharge and inflow k and epsilon)", g);
    else if (g < 0)
        std::snprintf(text, size, ", a cell of outflow group %d", -g);
    else if (Csurfb && Csurft && Csurfe && cellHasWallFace(c))
        std::snprintf(text, size, ", a cell beside a wall (the wall laws)");
    else if (Ccellt && Ccellt[c] == 0)
        std::snprintf(text, size, ", a cell at the water surface");
    else if (size > 0)
        text[0] = '\0';
}

// Dry grid columns (no cell) near column (i, j) of its block: within
// WakeReach columns along i and WakeSide across, the box they span. A flow
// held behind such an area is the wake of an island or a bank.
constexpr int WakeReach = 10, WakeSide = 2;
struct DryArea {
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    bool found() const { return i1 >= i0; }
};
DryArea dryAreaNear(int i, int j) {
    DryArea a;
    if (!zval) return a;
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind != 0 || i < r.istart || i > r.iend || j < r.jstart || j > r.jend) continue;
        // Only the block's own columns: beyond its banks nothing is dry.
        for (int di = std::max(r.istart, i - WakeReach); di <= std::min(r.iend, i + WakeReach); ++di)
            for (int dj = std::max(r.jstart, j - WakeSide); dj <= std::min(r.jend, j + WakeSide); ++dj) {
                if (static_cast<int>(zval[di][dj][0]) != 0) continue;
                if (!a.found()) a = DryArea{di, di, dj, dj};
                a.i0 = std::min(a.i0, di);
                a.i1 = std::max(a.i1, di);
                a.j0 = std::min(a.j0, dj);
                a.j1 = std::max(a.j1, dj);
            }
        break;
    }
    return a;
}

// A flow this far above its criterion at the end has not settled (a run
// that ended just after a surface update stays below it), and one that went
// back up this many times over the lowest it reached does not settle: a run
// stopped while it still converges is not told of a wake.
constexpr double UnsettledResidual = 0.1, WentBackUp = 10;
// A flow that still settles gets lower in the second half of its run than in
// the first by far more than this; one held by eddies hovers at one level,
// and its second half does not even halve the lowest of the first.
constexpr double StillFalling = 0.5;
bool hovers(const std::vector<double>& h) {
    if (h.size() < 4) return false;
    const std::size_t half = h.size() / 2;
    const double first = *std::min_element(h.begin(), h.begin() + half);
    const double second = *std::min_element(h.begin() + half, h.end());
    return !(second < StillFalling * first);
}

// A K 3 factor as the flow loops take it: as given, a 0 as 0.001.
double relaxationUsed(double given) { return given != 0 ? given : 0.001; }

// k and epsilon relaxed by this converged on every grid of long thin cells
// the user guide lists, where 0.9 swung (solver settings, long thin cells).
constexpr double SteadyTurbulenceRelaxation = 0.8;

// Rises with no scheduled step behind them: the water surface stands (a
// rigid lid, or a pressure rule without its updates), so the flow swings
// between states by itself, as k and epsilon do under a relaxation too weak
// for cells long against their layers; what to give K 3 instead.
int swingSentence(const ResidualRises& r, char* text, std::size_t size) {
    const double u = relaxationUsed(Kreal(3, 1)), v = relaxationUsed(Kreal(3, 2)), w = relaxationUsed(Kreal(3, 3));
    const double p = relaxationUsed(Kreal(3, 4)), k = relaxationUsed(Kreal(3, 5)), e = relaxationUsed(Kreal(3, 6));
    const int n = std::snprintf(text, size,
                                ". The residuals rise every %d iterations and fall only to %e before the next, and no "
                                "step of this run comes on that schedule (its water surface stands where it is): the "
                                "flow swings between states by itself. ",
                                r.interval, r.lowestBetween);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return n;
    if (k > SteadyTurbulenceRelaxation || e > SteadyTurbulenceRelaxation)
        return n + std::snprintf(text + n, size - n,
                                 "The relaxation of k and epsilon lets it (K 3 fifth and sixth values, %g and %g): "
                                 "relax them by 0.8, K 3 %g %g %g %g 0.8 0.8, as the user guide gives it for cells "
                                 "long against their layers (solver settings, long thin cells)",
                                 k, e, u, v, w, p);
    return n + std::snprintf(text + n, size - n,
                             "K 3 relaxes k and epsilon by %g and %g already: relax them more (0.7) and the velocities "
                             "(now %g) and the pressure correction (now %g) as well, and look at the cells where the "
                             "residual stays: cells much longer than their layers are high, or a bed layer thinner "
                             "than the roughness (solver settings, thin layers)",
                             k, e, u, p);
}

}  // namespace

void resetResidualHold() { State = Hold{}; }

void noteLargestResidual(int iteration, double largest) {
    Hold& h = State;
    const bool next = h.previousIteration >= 0 && iteration == h.previousIteration + 1;
    const bool rise = next && h.previous > 0.0 && largest > RiseFactor * h.previous;
    if (rise) {
        if (h.lastRise >= 0) {
            const int gap = iteration - h.lastRise;
            h.repeats = gap == h.interval ? h.repeats + 1 : 1;
            h.interval = gap;
            h.lowestBetween = h.lowestSinceRise;
        }
        h.lastRise = iteration;
        h.lowestSinceRise = largest;
    } else if (largest < h.lowestSinceRise) {
        h.lowestSinceRise = largest;
    }
    if (largest < h.lowest) h.lowest = largest;
    if (std::isfinite(largest)) h.history.push_back(largest);
    h.previous = largest;
    h.previousIteration = iteration;
}

ResidualRises residualRises() { return ResidualRises{State.interval, State.repeats, State.lowestBetween}; }

bool residualHoldLine(int equation, double criterion, bool surfaceWatched, char* text, std::size_t size) {
    if (!text || size == 0) return false;
    const ResidualPlace p = largestResidualPlace(equation);
    if (!isCell(p.cell)) return false;
    const int c = p.cell;
    const int b = Cbedcell ? Cbedcell[c] : 0;
    const bool column = Bkooi && Bkooj && b >= 1 && b <= NoBedCells;
    int layer, layers;
    layerOf(c, layer, layers);
    char setter[160];
    setterOf(c, setter, sizeof setter);
    int n = std::snprintf(text, size, "The residual of equation %d is largest in cell %d", equation, c);
    if (column && n >= 0 && static_cast<std::size_t>(n) < size)
        n += std::snprintf(text + n, size - n, " (grid column i %d, j %d, layer %d of %d from the bed)", Bkooi[b],
                           Bkooj[b], layer, layers);
    if (n >= 0 && static_cast<std::size_t>(n) < size) n += std::snprintf(text + n, size - n, "%s", setter);
    // A flow that does not settle beside a dry area: the wake of an island
    // or a bank, whose eddies a steady run cannot converge on.
    const bool unsettled = equation >= 1 && equation <= 6 && !(MaxResidual[equation] < UnsettledResidual) &&
                           (!(State.previous <= WentBackUp * State.lowest) || hovers(State.history));
    const DryArea dry = column && unsettled ? dryAreaNear(Bkooi[b], Bkooj[b]) : DryArea{};
    if (dry.found() && n >= 0 && static_cast<std::size_t>(n) < size)
        n += std::snprintf(text + n, size - n,
                           ", in the wake of a dry area (grid columns i %d to %d, j %d to %d without cells: an island "
                           "or a bank above the water). A blunt dry area sheds eddies that a steady run does not "
                           "settle on: give it a rounder outline in the grid (koosurf, the grid editor), or run the "
                           "reach in time steps (F 33, docs/unsteady-runs.md), whose flow follows the eddies",
                           dry.i0, dry.i1, dry.j0, dry.j1);
    const ResidualRises r = residualRises();
    // Two equal intervals in a row, every one ending above the criterion.
    if (r.repeats >= 2 && r.lowestBetween >= criterion && n >= 0 && static_cast<std::size_t>(n) < size) {
        if (surfaceWatched)
            n += std::snprintf(text + n, size - n,
                               ". The residuals rise at every update of the water surface (every %d iterations) and "
                               "fall only to %e before the next: the flow does not converge between two updates; a "
                               "longer interval (F 105, or the second value of K 1 for the pressure rule F 36 0) "
                               "gives it the iterations it needs",
                               r.interval, r.lowestBetween);
        else if (surfaceMovesDuringRun(SurfaceSchedule::MainLoop))
            n += std::snprintf(text + n, size - n,
                               ". The residuals rise every %d iterations and fall only to %e before the next: the "
                               "update of the water surface that comes on that schedule keeps the flow from "
                               "converging; a longer interval (F 105, or the second value of K 1 for the pressure "
                               "rule F 36 0) gives it the iterations it needs",
                               r.interval, r.lowestBetween);
        else
            n += swingSentence(r, text + n, size - n);
    }
    return n >= 0;
}

#include "core/flow/residual_hold.h"

#include "core/flow/wall_laws.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <limits>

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
        else
            n += std::snprintf(text + n, size - n,
                               ". The residuals rise every %d iterations and fall only to %e before the next: the "
                               "step that comes on that schedule keeps the flow from converging",
                               r.interval, r.lowestBetween);
    }
    return n >= 0;
}

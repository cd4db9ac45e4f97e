// Body forces of the flow equations that are neither convection, diffusion
// nor pressure: the wind shear on the water surface (with k and epsilon
// pinned at the surface), the Coriolis force with its damping, and gravity:
// the surface-slope and bed-slope forces of U and V and the weight of the
// water in W, split between neighbouring cells by F 181 or by the slide-block
// rules. Forces are in N (water density 1000, 9810 the weight of a cubic
// metre). Each option is read once per call; the cell loops test none.
#include "core/flow/flow_sources.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>

namespace {

constexpr double Pin = 1e30;
constexpr double SurfaceKFactor = 1.9999799999999998e-6;
constexpr double SurfaceEpsFactor = 0.164317 * 2.5;
constexpr double WaterWeight = 9810.0;         // N per m3
constexpr double HalfWeight = 4905.0;
constexpr double QuarterWeight = 2452.5;

// Adds factor times the surface-face area to Csource of every top cell.
void surfaceShear(int first, int last, double factor) {
    for (int c = first; c <= last; ++c)
        if (Ccellt[c] == 0) Csource[c] += factor * Fareas[Csurft[c]];
}

// Pins the value of every top cell, value(c) giving it.
template <class Value>
void pinTopCells(int first, int last, Value value) {
    for (int c = first; c <= last; ++c)
        if (Ccellt[c] == 0) {
            Cap[c] += Pin;
            Csource[c] += Pin * value(c);
        }
}

template <class Rule>
void subtractWeight(int first, int last, Rule weight) {
    for (int c = first; c <= last; ++c) Csource[c] -= weight(c);
}

// The weight of a cell's water by F 181: the two cells of a column's bed and
// top share their weight with the neighbour (1); every cell carries its own
// (2); with 3 the inner cells share with both neighbours.
double sharedBedTop(int c) {
    const int t = Ccellt[c], b = Ccellb[c];
    if (t >= 1 && b == 0) return HalfWeight * (Cvol[c] + Cvol[t]);
    if (t == 0 && b >= 1) return HalfWeight * (Cvol[c] + Cvol[b]);
    return WaterWeight * Cvol[c];
}
double ownWeight(int c) { return WaterWeight * Cvol[c]; }
double sharedAll(int c) {
    const int t = Ccellt[c], b = Ccellb[c];
    if (t >= 1 && b >= 1) return QuarterWeight * (2.0 * Cvol[c] + Cvol[t] + Cvol[b]);
    return sharedBedTop(c);
}

void gravityByF181(int first, int last) {
    switch (Fint(181)) {
    case 1: subtractWeight(first, last, sharedBedTop); break;
    case 2: subtractWeight(first, last, ownWeight); break;
    case 3: subtractWeight(first, last, sharedAll); break;
    default: break;
    }
}

// Slide block 1 (F 236 1): cells numbered below the block's first cell count
// as missing above and below.
void gravitySlideBlock1() {
    const BlockRecord& block = BlockTable[1];
    const int s = block.cellstart;
    subtractWeight(block.cellstart, block.cellend, [s](int c) {
        const int t = Ccellt[c], b = Ccellb[c];
        if (t > s && b == 0) return HalfWeight * (Cvol[c] + Cvol[t]);
        if (b > 0 && t < s) return HalfWeight * (Cvol[c] + Cvol[b]);
        return WaterWeight * Cvol[c];
    });
}

// Slide block 2 (F 236 2 or more): only the cells above their column's bed
// cell; the first rule that matches decides.
void gravitySlideBlock2() {
    const BlockRecord& block = BlockTable[2];
    const int s = block.cellstart;
    subtractWeight(block.cellstart, block.cellend, [s](int c) {
        if (c <= Bcellb[Cbedcell[c]]) return 0.0;
        const int t = Ccellt[c], b = Ccellb[c];
        if (t > s && b == 0) return HalfWeight * (Cvol[c] + Cvol[t]);
        if (b <= 0) return 0.0;
        if (t < s) return HalfWeight * (Cvol[c] + Cvol[b]);
        if (t > 0) return WaterWeight * Cvol[c];
        return 0.0;
    });
}

}  // namespace

void windStress(int e) {
    if (e != 1 && e != 2 && e != 5 && e != 6) return;
    const WindValues wind = windValues(stimet);
    const double drag = windDrag(wind.speed);
    const int first = CellFirst, last = CellLast;
    switch (e) {
    case 1: surfaceShear(first, last, wind.cx * AirDragFactor * drag); break;
    case 2: surfaceShear(first, last, wind.cy * AirDragFactor * drag); break;
    case 5: {
        const double ks = SurfaceKFactor * drag;
        pinTopCells(first, last, [ks](int) { return ks; });
        break;
    }
    default: {
        const double top = SurfaceEpsFactor * std::pow(SurfaceKFactor * drag, 1.5);
        pinTopCells(first, last, [top](int c) { return top / (Ckdist[c] + 1e-20); });
        break;
    }
    }
}

void coriolisSource() {
    const int eq = Equation;
    if (eq != 1 && eq != 2) return;
    const double f = Freal(51), damping = Freal(80, 2);
    const double* across = eq == 1 ? Cyvel : Cxvel;
    const int first = CellFirst, last = CellLast;
    if (eq == 1)
        for (int c = first; c <= last; ++c) Csource[c] += Cvol[c] * (1000.0 * f * across[c]);
    else
        for (int c = first; c <= last; ++c) Csource[c] -= Cvol[c] * (1000.0 * f * across[c]);
    if (damping == 0.0) return;
    // Both equations damp with the x velocity, as the method has it.
    for (int c = first; c <= last; ++c) {
        const double s = 1000.0 * f * across[c];
        Cap[c] += std::sqrt(2.0 * Cvol[c] * Ckdist[c]) * std::fabs(s - 1000.0 * Cxvel[c]) * damping;
    }
}

void buoyancySource(int e, int first, int last) {
    const int slide = Fint(236, 1);
    if (slide > 0 && SlideMode == 0) return;

    // Surface slope: the slope of each column's top face drives the whole column.
    if (Fint(135) > 0 && (e == 1 || e == 2)) {
        const double* normal = e == 1 ? Fvecx : Fvecy;
        for (int c = first; c <= last; ++c) {
            if (Ccellt[c] != 0) continue;
            const double g = WaterWeight * normal[Csurft[c]];
            for (int k = c; k > 0; k = Ccellb[k]) Csource[k] += Cvol[k] * g;
        }
    }

    if (slide == 0 && e == 3)
        gravityByF181(first, last);
    else if (slide == 1 && Equation == 3)
        gravitySlideBlock1();
    else if (slide >= 2 && NoBlocks >= 2 && BlockTable[2].slide > 0 && Equation == 3)
        gravitySlideBlock2();

    // Bed slope of a flume whose grid is laid level.
    if (Fint(181) == 4 && Equation == 1 && slide == 0) {
        const double g = WaterWeight * Freal(505);
        for (int c = first; c <= last; ++c) Csource[c] += Cvol[c] * g;
    }
}

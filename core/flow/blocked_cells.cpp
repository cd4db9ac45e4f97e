// Velocities of the slide block before the velocity equations are assembled:
// cells that are dry, blocked or below the water table by the fourth F 289
// value lose their velocity, or keep the share of it their water fraction
// (and, for option 5, that of their upstream and side neighbours) allows.
// The block is block 1 when it slides, else block 2 when it slides.
#include "core/flow/pressure_correction.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

namespace {

void scaleVelocity(int c, double factor) {
    Cxvel[c] *= factor;
    Cyvel[c] *= factor;
    Czvel[c] *= factor;
}

template <class Blocked>
void zeroWhere(int first, int last, Blocked blocked) {
    for (int c = first; c <= last; ++c)
        if (blocked(c)) scaleVelocity(c, 0.0);
}

// Option 5: the cell's own fraction, lowered to that of the upstream
// neighbour across the west face and to those of the side neighbours.
double passableFraction(int c, const double* f) {
    double a = std::min(1.0, f[c]);
    const double westFlux = Fflux[Csurfw[c]];
    const int e = Ccelle[c], w = Ccellw[c], s = Ccells[c], n = Ccelln[c];
    if (e > 0 && westFlux < 0.0) a = std::min(a, f[e]);
    if (w > 0 && westFlux > 0.0) a = std::min(a, f[w]);
    if (s > 0) a = std::min(a, f[s]);
    if (n > 0) a = std::min(a, f[n]);
    return a;
}

}  // namespace

void blockedCellVelocities() {
    int block = 0;
    if (NoBlocks >= 1 && BlockTable[1].slide > 0)
        block = 1;
    else if (NoBlocks >= 2 && BlockTable[2].slide > 0)
        block = 2;
    if (block == 0) return;
    const int first = std::max(1, BlockTable[block].cellstart), last = std::min(NoCells, BlockTable[block].cellend);
    const double* f = Cwaterfrac;
    const int option = Fint(289, 4);
    // Options 1 to 5 read the wet flags and water fractions of slide cases.
    if (option >= 1 && option <= 5 && (!Cwet || !Cwaterfrac)) return;
    switch (option) {
    case 1: zeroWhere(first, last, [](int c) { return Cwet[c] < 1; }); break;
    case 2: zeroWhere(first, last, [f](int c) { return f[c] < 0.0; }); break;
    case 3: zeroWhere(first, last, [f](int c) { return f[c] < 1.0; }); break;
    case 4:
        for (int c = first; c <= last; ++c) scaleVelocity(c, std::min(1.0, f[c]));
        break;
    case 5:
        for (int c = first; c <= last; ++c) {
            const double a = passableFraction(c, f);
            scaleVelocity(c, a * a * a * a);
        }
        break;
    case 6:
        if (!Bwaterlevel) return;
        zeroWhere(first, last, [](int c) { return Bwaterlevel[Cbedcell[c]] > Czcenter[c]; });
        break;
    case 7: zeroWhere(first, last, [](int c) { return Ccellb[c] == 0; }); break;
    default: break;
    }
}

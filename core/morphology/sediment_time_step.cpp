/*
 * Sets the time step F 17 of the sediment run from the discharge, from time records or by growth
 * over the first steps, and derives mean bed changes and a tracer share from the bed arrays. Each
 * rule hands its step to one check, which alone writes F 17 here. The bed statistics leave the
 * step alone and put their results in shared model variables.
 */
#include "core/morphology/sediment_time_step.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool Warned = false;

// Takes the step when it is usable; else F 17 stays and the log gets one note
// per run.
void takeStep(double dt) {
    // Zero and negative steps fail the limit, and isfinite stops the infinity that
    // setDischargeTimeStep passes on purpose.
    if (std::isfinite(dt) && dt > 1e-8) {
        Freal(17) = dt;
        return;
    }
    if (Warned) return;
    Warned = true;
    logPrintf("Warning: time step %lg not used at step %d, F 17 stays %lg s\n", dt, Iter.load(), Freal(17));
}

// Mean of zval[i][j][1] - Surfaces[0][i][j] over grid points i = i1..i2, j =
// j1..j2; 0 for an empty band, a negative mean or one that is not a number.
double meanChange(int i1, int i2, int j1, int j2) {
    double sum = 0;
    int n = 0;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j) {
            sum += zval[i][j][1] - Surfaces[0][i][j];
            ++n;
        }
    const double mean = n > 0 ? sum / n : 0;
    return mean > 0 ? mean : 0;
}

}  // namespace

void clearTimeStepWarning() { Warned = false; }

void setDischargeTimeStep() {
    const double a = Freal(350, 1), dtmin = Freal(350, 2), q0 = Freal(350, 3), n = Freal(350, 4);
    const double q = GroupDischarge[1];
    // With a = 10, q0 = 0.05, n = 1 and q = 100 the ratio is 0.5 and the step 5 s, or dtmin if
    // that is larger.
    const double dt = std::max(a * std::pow(1000 * q0 / q, n), dtmin);
    // No discharge in group 1: the ratio has no meaning.
    takeStep(q > 0 ? dt : std::numeric_limits<double>::infinity());
}

void seriesTimeStep() {
    const int records = NoTimeiSteps;
    if (TimeiStepsGiven == 1 && records >= 1 && TimeiTime && TimeiValue2) {
        // Picks the first record at or after stimet, so the times must ascend: with 0, 100 and
        // 200, stimet 150 takes the third. After the last time the last record holds.
        int j = 0;
        while (j < records && TimeiTime[j] < stimet) ++j;
        takeStep(TimeiValue2[std::min(j, records - 1)]);
    }
    const int steps = Fint(532, 1);
    if (steps > 0) {
        const double dt0 = Freal(532, 2), dt1 = Freal(532, 3);
        const int iter = Iter.load();
        // Growth from 1 s to 16 s over 4 steps gives 1, 2, 4, 8 and then 16 from iteration 5 on.
        double dt = dt1;
        if (iter <= 1)
            dt = dt0;
        else if (iter <= steps)
            dt = std::min(dt0 * std::pow(dt1 / dt0, static_cast<double>(iter - 1) / steps), dt1);
        takeStep(dt);
    }
}

void averageBedChange() {
    MeanBedChangeDownstream = MeanBedChangeUpstream = 0;
    if (NoBlocks < 1) return;
    const BlockRecord& block = BlockTable[1];
    const int ie = block.iend;
    // The default is stored, so later calls keep it: ie = 60 gives 10, a band of i = 50 to 59.
    if (Fint(463) == 0) Fint(463) = ie / 6;
    const int j1 = block.jstart - 1, j2 = block.jend - 1;
    MeanBedChangeDownstream = meanChange(ie - Fint(463), ie - 1, j1, j2);
    const int m = std::max(block.istart + 2, ie / 5);
    MeanBedChangeUpstream = meanChange(block.istart, m - 1, j1, j2);
}

void fractionShare() {
    // The fractions that carry the tracer, by the number of fractions.
    static const int Sizes10[] = {3, 5, 7, 9};
    static const int Sizes14[] = {3, 4, 6, 7, 9, 10, 12, 13};
    static const int Sizes18[] = {2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17};
    static const int Sizes22[] = {3, 5, 7, 9, 11, 13, 15, 17, 19, 21};
    const int* sizes = nullptr;
    int count = 0;
    switch (nfractions) {
        case 10: sizes = Sizes10, count = 4; break;
        case 14: sizes = Sizes14, count = 8; break;
        case 18: sizes = Sizes18, count = 12; break;
        case 22: sizes = Sizes22, count = 10; break;
        default: return;
    }
    if (!Btracer || !BSedDistrib || !BlayerTop) return;
    const double depth = Freal(433, 2);
    for (int b = 1; b <= NoBedCells; ++b) {
        double total = 0, share = 0;
        // Goes down from the top layer and counts the layer that passes the depth in full: depth
        // 0.1 with layers of 0.06 and 0.08 and parts 0.5 and 0.25 gives 0.05 / 0.14 = 0.36.
        for (int l = BlayerTop[b]; l >= 0; --l) {
            const double t = BSedDistrib[l][0][b];
            double part = 0;
            for (int s = 0; s < count; ++s) part += BSedDistrib[l][sizes[s]][b];
            total += t;
            share += t * part;
            if (total > depth) break;
        }
        Btracer[b] = share / (total + 1e-20);
    }
}

// The log lines of a step of the sediment run: warnings of the concentration
// equation, the F 1 P timing lines and the G 29 sediment-volume lines.
#include "core/morphology/run_reports.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <algorithm>

// Writes the sediment run's warning, timing and volume lines to the log. The timing lines also add
// each duration to a running total for flow, slides or sediment, and the end-of-run report in
// run_report.cpp prints these totals. The durations are differences between stamps in
// MorphTimestamps, so a stamp has to be set before the line that measures from it. The two G 29
// volumes share one rectangle and one bed-cell lookup, so they sum over the same columns.
double WaterSolveTime = 0, SlideTime = 0, SlideVertTime = 0;

namespace {

// Cell numbers start at 1, so 0 or a number above NoCells ends an upward walk through Ccellt.
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The bed cell of the column's lowest cell; 0 for a column without cells.
int columnBedCell(int i, int j) {
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? Cbedcell[c] : 0;
}

// The G 29 rectangle, kept inside the grid's columns.
struct Rectangle {
    int i1, i2, j1, j2;
};
Rectangle g29Rectangle() {
    // The lower limit of 2 keeps the corner reads at i - 1 and j - 1 at index 1 or above. An upper
    // limit below the lower one leaves the loops empty and the volume 0.
    return {std::max(Gint(29, 1), 2), std::min(Gint(29, 2), ni), std::max(Gint(29, 3), 2), std::min(Gint(29, 4), nj)};
}

// The latest stamp the flow driver took in its inner iterations.
double lastFlowStamp() { return *std::max_element(WallStart + 1, WallStart + WallStampSlots); }

}  // namespace

void writeTscWarnings() {
    const int nf = std::min(nfractions, MaxSedimentFractions);
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    LogScope log(LogOpen::OnFirstWrite);
    for (int c = first; c <= last; ++c)
        for (int l = 1; l <= nf; ++l) {
            const double ap = Capm[l][c], source = Csourcem[l][c];
            // Either condition alone brings the warning: a Capm of 1e-9 is reported even when the
            // source is small.
            if (!(ap < 1e-8 || source > 1e8)) continue;
            const int b = Cbedcell[c];
            const int bottom = Csurfb[c];
            log.printf("Warning in TSC method: l=%d, i=%d, j=%d, Capm = %lf, Csourcem = %lf\n", l, Bkooi[b], Bkooj[b], ap,
                       source);
            log.printf("Vol = %lf, Az = %lf\n", Cvol[c], bottom > 0 ? Faz[bottom] : 0.0);
        }
}

// Neither k nor c is checked, so c must be a cell with a bed cell and k a fraction that the arrays
// hold.
void reportInstability(int k, int c) {
    const int b = Cbedcell[c];
    double depth = 0;
    int cells = 0;
    for (int u = c; isCell(u); u = Ccellt[u]) {
        depth += Ckdist[u];
        ++cells;
    }
    // Ckdist is half a cell height, so half heights of 0.1, 0.2 and 0.2 m give a depth of 1.0 m,
    // counted from cell c upwards.
    depth *= 2;
    const int above = Ccellt[c];
    LogScope log;
    log.printf("Warning for instability in TSC method: high sediment conc(%d,%d)=%lf, depth = %lf ", k, c, Cconc[k][c],
               depth);
    log.printf("Bconc[%d] = %lf, frac = %lf\n", b, Bconc[k][b], BSedDistrib[1][k][b]);
    log.printf("NoVcells = %d, c_bed = %d, 300k = %lf, velocity = %lf %lf %lf, Ckdist = %lf, Cconc[top] = %lf\n", cells,
               Bcellb[b], 300 * Ckinen[c], Cxvel[c], Cyvel[c], Czvel[c], Ckdist[c],
               isCell(above) ? Cconc[k][above] : 0.0);
    // A run with one fraction takes its coefficients from Cap and Csource, which have no fraction
    // index.
    if (nfractions > 1)
        log.printf("Capm = %lf, Csourcem = %lf Bsource = %lf, Vol = %lf", Capm[k][c], Csourcem[k][c], Bsource[k][b],
                   Cvol[c]);
    else
        log.printf("Cap = %lf, Csource = %lf Bsource = %lf, Vol = %le", Cap[c], Csource[c], Bsource[1][b], Cvol[c]);
    if (Fint(499) > 0 && bedshear) log.printf(", bedshear = %lf", bedshear[Bkooi[b]][Bkooj[b]]);
    log.printf("\n");
}

void writeTimingLine(int kind) {
    const double now = omp_get_wtime();
    const double start = WallStart[0];
    if (kind == SlideTiming) {
        const double duration = now - MorphTimestamps[SlideStartStamp];
        SlideTime += duration;
        logPrintf("Slide computation time: %lf seconds at %lf seconds\n", duration, now - start);
    } else if (kind == FlowTiming) {
        const double duration = now - MorphTimestamps[0];
        WaterSolveTime += duration;
        logPrintf("Main grid WaterSolve time %lf seconds, at %lf seconds\n", duration, now - start);
        // Restarting stamp 0 here keeps the flow time out of the sediment duration, which
        // StepTiming measures from stamp 0 to stamp 18.
        MorphTimestamps[0] = now;
    } else if (kind == StepTiming) {
        MorphTimestamps[18] = now;
        LogScope log;
        // The first row has no earlier sediment stamp, so its difference is taken from the latest
        // flow stamp.
        double before = lastFlowStamp();
        for (int w = 0; w <= 18; ++w) {
            log.printf("MORPH: OpenMP %d = %.16g, %16lf\n", w + 34, MorphTimestamps[w] - start, MorphTimestamps[w] - before);
            before = MorphTimestamps[w];
        }
        const double duration = MorphTimestamps[18] - MorphTimestamps[0];
        SedimentTime += duration;
        log.printf("Sediment computation time: %lf seconds at %lf seconds\n", duration, MorphTimestamps[18] - start);
    }
}

void writeSedimentThicknessLine() {
    const Rectangle r = g29Rectangle();
    double volume = 0;
    for (int i = r.i1; i <= r.i2; ++i)
        for (int j = r.j1; j <= r.j2; ++j) {
            const int b = columnBedCell(i, j);
            if (b == 0) continue;
            double thickness = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) thickness += zval[p][q][1] - Surfaces[3][p][q];
            // The four corner thicknesses average to the cell's: a sum of 1.2 m over 10 m2 gives
            // 0.25 * 1.2 * 10 = 3 m3.
            volume += 0.25 * thickness * Barea[b];
        }
    logPrintf("G 29 data set sediment thickness: %lf m3\n", volume);
}

double depositedVolumeG29() {
    const Rectangle r = g29Rectangle();
    double volume = 0;
    for (int i = r.i1; i <= r.i2; ++i)
        for (int j = r.j1; j <= r.j2; ++j) {
            const int b = columnBedCell(i, j);
            // Takes one value per column from Surfaces[1], with no averaging over corners as in
            // the thickness line.
            if (b != 0) volume += Surfaces[1][i][j] * Barea[b];
        }
    return volume;
}

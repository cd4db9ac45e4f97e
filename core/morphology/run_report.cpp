// The report the sediment run writes to the log at its end.
#include "core/morphology/run_reports.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_change.h"
#include "core/morphology/sediment_continuity.h"

#include <algorithm>
#include <cmath>

namespace {

// Writes the end-of-run report in two parts, a head and a tail, from totals and arrays that the
// run has already filled. The head gives the optional bed listing, the simulated time, the
// continuity lines, surface and grid counts, and the F 358 statistics. The tail gives time
// averages, slide volumes, the comparison with measured bed changes and the computing times. Most
// lines depend on a setting or a positive count, which also guards the divisions. The tail changes
// the measured-point sums in place, so it may run only once per run.
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// F 1 B: one line per wet bed cell of the range.
void bedListing(LogScope& log) {
    const int nf = std::min(nfractions, MaxSedimentFractions);
    log.printf("\n2D cell, 3D cell, Bedmove (m), 1/2 cell height (m), Bed shear (Pa), sediment transp. (kg/s/m)\n");
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    for (int b = first; b <= last; ++b) {
        const int c0 = Bcellb[b];
        if (!isCell(c0)) continue;
        double transport = 0;
        // Sums speed times concentration times full cell height up the column, using horizontal
        // velocity only. With 1 m/s, a concentration of 0.001 and a half height of 0.1 m, a cell
        // adds 1 * 0.001 * 0.2 * 2650 = 0.53 kg/s/m.
        for (int c = c0; isCell(c); c = Ccellt[c]) {
            double conc = 0;
            for (int k = 1; k <= nf; ++k) conc += Cconc[k][c];
            transport += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * conc * 2 * Ckdist[c] * 2650;
        }
        // The shear comes from the turbulent kinetic energy of the lowest cell: 0.01 m2/s2 gives 3
        // Pa.
        log.printf("%8d %8d %16lg %12lf %16lg %16lg\n", b, c0, Bedmove[b], Ckdist[c0], 300 * Ckinen[c0], transport);
    }
}

void timeLine(LogScope& log) {
    // The unit follows the size of the time: 9000 stays in seconds, 36000 becomes 10 hours and
    // 8640000 becomes 100 days.
    if (stimet < 10000)
        log.printf("Time: %lf seconds\n", stimet);
    else if (stimet < 5000000)
        log.printf("Time: %lf hours\n", stimet / 3600);
    else
        log.printf("Time: %lf days\n", stimet / 86400);
}

void surfaceLines(LogScope& log) {
    if (SurfaceUpdates > 0) log.printf("Surface updated %d times\n", SurfaceUpdates);
    if (SurfaceUpdateFailures > 0) log.printf("Surface update failed %d times\n", SurfaceUpdateFailures);
    // The division is between integers: 25 updates give a limit of 2, so the third failure brings
    // the advice. Below 10 updates a single failure is enough.
    if (SurfaceUpdateFailures > SurfaceUpdates / 10 && SurfaceUpdateFailures > 0) {
        log.printf("Advice for solving problem of too few surface updates: \n");
        log.printf("1. Increase the number of inner iterations for each time step: F 33 data set\n");
        log.printf("2. Decrease relaxation coefficients: K 3 data set\n");
        log.printf("3. Use multi-grid method: F 168 / K 5 data sets\n");
        log.printf("4. Increase the residual criteria for updates: F 224 data set\n");
        log.printf("5. Increase scaling parameters for k and epsilon: F 200 data set\n");
    }
}

// F 358: the sampled depths and bed levels of the raster, and their averages.
void bedStatistics(LogScope& log) {
    // Without samples the averages below would divide by zero, and without the raster there is
    // nothing to read.
    if (Fint(358, 1) <= 0 || NoBedSamples <= 0 || !f358raster1) return;
    const int i1 = std::max(Fint(358, 1), 0), i2 = std::min(Fint(358, 2), ni + 1);
    const int j1 = std::max(Fint(358, 3), 0), j2 = std::min(Fint(358, 4), nj + 1);
    const double n = NoBedSamples;
    log.printf("\nBed statistics after %d samples\n", NoBedSamples);
    log.printf("i, j, depth [m], orig. bedlevel [m], bedlevel [m], bedlevel deviation [m]\n");
    double depth = 0, deviation = 0, factor = 0;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j) {
            // The rasters hold sums over the samples, so each is divided by n; the original bed
            // level in Surfaces[0] is a single value and is printed as it stands.
            log.printf("%d %d %lf %lf %lf %lf\n", i, j, f358raster1[i][j] / n, Surfaces[0][i][j], f358raster2[i][j] / n,
                       f358raster3[i][j] / n);
            depth += f358raster1[i][j];
            deviation += f358raster3[i][j];
            factor += f358raster4[i][j];
        }
    // An empty raster (j2 below j1) has no points to average over.
    const double points = static_cast<double>(Fint(358, 2) - Fint(358, 1) + 1) * (Fint(358, 4) - Fint(358, 3) + 1);
    // One factor divides by samples and points together: 10 samples over 3 by 4 points give 1/120.
    const double scale = points > 0 ? 1.0 / (n * points) : 0.0;
    log.printf("Average depth: %lf m, Average bed deviation: %lf m\n", depth * scale, deviation * scale);
    log.printf("Average K factor: %lf\n\n", factor * scale);
}

// F 236: the slide movement of the ordinary blocks, signed and absolute.
void slideVolumeLine(LogScope& log) {
    double change = 0, absolute = 0;
    for (int bl = 1; bl <= std::min(NoBlocks, MaxBlocks); ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (!bedAccountBlock(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const double a = 0.25 * areaij[i][j];
                // The sum of the four corners times a quarter of the area is the cell's volume
                // change. Corners of opposite sign cancel within a cell before the absolute value
                // is taken; between cells they cancel only in the signed total. Two cells of +2
                // and -2 m3 give a change of 0 and an absolute change of 4.
                const double s = Surfaces[6][i][j] + Surfaces[6][i - 1][j] + Surfaces[6][i][j - 1] + Surfaces[6][i - 1][j - 1];
                change += a * s;
                absolute += a * std::fabs(s);
            }
    }
    log.printf("Total volume change due to slides: %e m3. Absolute change: %e m3\n", change, absolute);
}

}  // namespace

void writeRunReportHead() {
    if (Fletter(1) == 'B') {
        LogScope log;
        bedListing(log);
    }
    {
        LogScope log;
        timeLine(log);
    }
    // The scopes above have closed by now, so this function holds no LogScope open during the
    // call.
    writeContinuityEndLines();
    LogScope log;
    surfaceLines(log);
    // Only counters above zero get a line, so a run without such errors adds nothing here.
    for (int l = 0; l <= 26; ++l)
        if (NoErrorsTrekant[l] > 0) log.printf("NoErrorsTrekant[%d]=%d\n", l, NoErrorsTrekant[l]);
    log.printf("Grid size: Cells: %d, Surfaces: %d, Points: %d\n", NoCells, NoSurfaces, NoPoints);
    const RebuildCellCounts cells = rebuildCellCounts();
    if (cells.changes > 0)
        log.printf("Grid of the sediment steps: the bed change changed the cell count at %d rebuilds, from %d cells "
                   "before the first step to %d after the last (between %d and %d)\n",
                   cells.changes, cells.start, cells.end, cells.fewest, cells.most);
    if (Gint(29, 1) > 0) log.printf("G 29 data set deposited volume: %lf m3\n", depositedVolumeG29());
    bedStatistics(log);
}

void writeRunReportTail() {
    LogScope log;
    const int n = SumDepthCount;
    if (n > 0)
        log.printf("Time-averaged depth: %lf m, shears: %10.5le %10.5le %10.5le %10.5le Newton\n", SumDepth / n,
                   SumShear1 / n, SumShear2 / n, SumShear3 / n, SumShear4 / n);
    // The slide movement is in Surfaces[6], which exists only when there are at least seven
    // layers.
    if (Fint(236, 1) > 0 && Surfaces && NoSurfaceLayers > 6) slideVolumeLine(log);
    if (NoMeasuredPoints > 0) {
        // Turns the sums into averages in the shared variables themselves; a second call would
        // divide them again.
        BedChangeDeviation /= NoMeasuredPoints;
        AvMeasured /= NoMeasuredPoints;
        log.printf("Standard deviation measured-computed bed changes: %lf meters. Av. measured: %lf meters.\n\n",
                   BedChangeDeviation, AvMeasured);
    }
    // The flow, sediment and slide totals grow in writeTimingLine, so they cover only the steps
    // for which it was called.
    if (Fletter(1) == 'P')
        log.printf("Time: Watersolve: %lf, Sediments: %lf, Slides: %lf, Grid: %lf, Surface: %lf, SlideVert: %lf\n",
                   WaterSolveTime, SedimentTime, SlideTime, GridTimeTotal, SurfaceTime, SlideVertTime);
}

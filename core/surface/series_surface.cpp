// Surface from a level series. The series level at the current time comes
// from the shared position in the "timei" records (a single record gives its
// own level); without records the reference column's own top level is used.
#include "core/surface/series_surface.h"

#include <algorithm>

#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_finish.h"

namespace {

constexpr double Pin = 1e20;

bool seriesPresent() { return NoTimeiSteps > 0 && TimeiTime && TimeiLevel && TimeiValue; }

// The two series levels at the current time (records present).
void seriesLevels(double& level, double& second) {
    const TimeiPosition p = timeiPosition(stimet);
    level = p.w * TimeiLevel[p.before] + (1.0 - p.w) * TimeiLevel[p.after];
    second = p.w * TimeiValue[p.before] + (1.0 - p.w) * TimeiValue[p.after];
}

double topLevel(int top) { return Czcenter[top] + Ckdist[top]; }

// Top cell of grid column (i, j); 0 for a dry column.
int columnTop(int i, int j) { return topOf(columnBottom(i, j)); }

void pinCorrection(int lowest, double correction) {
    if (!isCell(lowest)) return;
    Cap[lowest] = Pin;
    Csource[lowest] = correction * Pin;
}

// The lowest cell of every face column of group g at the correction to level.
void pinGroupAt(int g, double level) {
    if (g < 1 || g >= NoDischargeGroups || !DischargeGroups) return;
    const DischargeGroup& d = DischargeGroups[g];
    const int faces = std::min(d.surfno, MaxGroupFaces);
    for (int k = 0; k < faces; ++k) {
        const int c = faceCell(d.surflist[k]);
        if (c && !isCell(Ccellb[c])) pinCorrection(c, level - topLevel(topOf(c)));
    }
}

template <class PerPoint>
void forLevelPoints(PerPoint point) {
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlockInGrid(h)) continue;
        const BlockRecord& r = BlockTable[h];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) point(i, j);
    }
}

// Each column's equation on its own, pinned at the series level b.
void solveUncoupledColumns(double b) {
    for (int c = 0; c <= NoCells; ++c) {
        Caw[c] = Cas[c] = Can[c] = Cae[c] = Cat[c] = Cab[c] = Csource[c] = Cf[c] = 0.0;
        Cap[c] = 1e-4;
    }
    if (inPlan(Fint(91, 1), Fint(91, 2))) zval[Fint(91, 1)][Fint(91, 2)][nk + 1] = b;
    const int f116 = Fint(116);
    forLevelPoints([f116](int i, int j) {
        const int c = columnBottom(i, j);
        if (!c) return;
        if (f116 == 2 || f116 == 4) Caw[c] = Cae[c] = Cas[c] = Can[c] = 0.0;
        Cap[c] = Caw[c] + Cae[c] + Cas[c] + Can[c] + 1e-20;
        if (f116 == 3) Cap[c] *= 2.0;
    });
    const int reference = columnTop(iPres, jPres);
    if (reference) pinCorrection(lowestOf(reference), b - topLevel(reference));
    pinGroupAt(Gint(6, 3), b);
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 2.0 * Csource[c] / (Cap[c] + 1e-30);
    solveEquation();
    Cf[0] = 0.0;
}

// Every grid point moved by G 6 (4th) x the mean correction of its columns.
void moveByMeanCorrection() {
    const double relax = Greal(6, 4);
    forLevelPoints([relax](int i, int j) {
        int cells[4];
        gridPointLowestCells(i, j, cells);
        if (!cells[0] && !cells[1] && !cells[2] && !cells[3]) return;
        completeGridPointCells(cells);
        double s = 0;
        int n = 0;
        for (int c : cells)
            if (isCell(c)) s += Cf[c], ++n;
        if (n == 0) return;
        zval[i][j][nk] += relax * s / n;
        zval[i][j][nk + 1] = zval[i][j][nk];
    });
}

// F 154 1 on the copy levels, in place along the lines i: the inner points
// towards the mean of four neighbours, then the line's end points towards the
// mean of their three.
void smoothCopyLevels(double w) {
    auto copy = [](int i, int j) -> double& { return zval[i][j][nk + 1]; };
    auto relax = [&](int i, int j, double mean) {
        const double z = (1.0 - w) * copy(i, j) + w * mean;
        zval[i][j][nk] = copy(i, j) = z;
    };
    for (int h = 1; h <= lastBlockRecord(); ++h) {
        if (!isLevelBlockInGrid(h)) continue;
        const BlockRecord& r = BlockTable[h];
        const int j0 = r.jstart - 1, j1 = r.jend;
        for (int i = r.istart; i <= r.iend - 1; ++i) {
            for (int j = r.jstart; j <= r.jend - 1; ++j)
                relax(i, j, 0.25 * (copy(i - 1, j) + copy(i + 1, j) + copy(i, j - 1) + copy(i, j + 1)));
            relax(i, j0, 0.3333333 * (copy(i - 1, j0) + copy(i + 1, j0) + copy(i, j0 + 1)));
            relax(i, j1, 0.3333333 * (copy(i - 1, j1) + copy(i + 1, j1) + copy(i, j1 - 1)));
        }
    }
}

}  // namespace

void referenceLevelFromSeries() {
    if (!zval || !Cap || !Csource) return;
    const int a = columnTop(iPres, jPres);
    const int b = Gint(6, 2) != 0 ? columnTop(iPres2, jPres2) : 0;
    const double Za = a ? topLevel(a) : 0.0, Zb = b ? topLevel(b) : 0.0;
    double g = Za, f = Zb;
    if (seriesPresent()) {
        double second;
        seriesLevels(g, second);
        if (b) f = second;
    }
    if (a) pinCorrection(lowestOf(a), g - Za);
    if (b) pinCorrection(lowestOf(b), f - Zb);
    pinGroupAt(Gint(6, 3), g);
    pinGroupAt(Fint(250), g);
}

void surfaceFromSeries() {
    if (!zval || !Cf || !Cap || !Csource) return;
    if (Fint(37) == 0 && Fint(36) > 1) stimet += Freal(17);
    double b = 0;
    if (seriesPresent()) {
        double second;
        seriesLevels(b, second);
    } else if (const int a = columnTop(iPres, jPres)) {
        b = topLevel(a);
    }
    if (Fint(36) == 4) {
        solveUncoupledColumns(b);
        moveByMeanCorrection();
    }
    if (Fint(187) == 1) extendEdgeLevels(b);
    if (Fint(154, 1) == 1) smoothCopyLevels(Freal(154, 2));
    if (Fint(37) == 0) {
        GridRebuild how;
        how.twoStepsBack = false;
        how.wholeGrid = true;
        how.multigrid = false;
        rebuildGridUnderSurface(how);
    }
    SurfaceUpdated = 1;
}

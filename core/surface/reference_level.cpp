#include "core/surface/reference_level.h"

#include <cmath>

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/state_dump.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/level_blocks.h"

namespace {

bool isGroup(int g) { return g >= 1 && g < NoDischargeGroups && DischargeGroups; }
bool isColumn(int i, int j) { return zval && i >= 1 && i <= ni && j >= 1 && j <= nj; }

// Top cell of grid column (i, j); 0 when dry or outside the grid.
int columnTop(int i, int j) {
    if (!isColumn(i, j)) return 0;
    return topOf(static_cast<int>(zval[i][j][0]));
}

double topLevel(int c) { return Czcenter[c] + Ckdist[c]; }
bool isTopCell(int c) { return !isCell(Ccellt[c]); }

bool haveGrid() { return zval && Xgrid && Ygrid && Ccellt && Ccellb && Fcell1 && Fareas; }

// The column (i, j) whose lowest cell is n: the last row i holding it, the
// first j of that row. False when no column holds it.
bool findColumn(int n, int& ci, int& cj) {
    ci = cj = 0;
    if (!zval) return false;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j)
            if (zval[i][j][0] == n) {
                ci = i;
                cj = j;
                break;
            }
    return ci != 0 && cj != 0;
}

// Cell number n walked down to the lowest cell of its column when it has
// cells below it (other numbers stay as given and are then not found).
int lowestOrSelf(int n) { return isCell(n) && Ccellb ? lowestOf(n) : n; }

// The cell of the middle face of group g's face list; 0 when there is none.
int middleFaceCell(int g) {
    if (!isGroup(g)) return 0;
    const DischargeGroup& d = DischargeGroups[g];
    const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
    return faces > 0 ? faceCell(d.surflist[faces / 2]) : 0;
}

// The column at the middle of group g's side points on a block edge, for the
// first (second = false) or the second reference. Sets i, j and the cell
// number (top cell of that column) on a match; leaves them alone otherwise.
void locateFromGroup(int g, bool second, int& ri, int& rj, int& cell) {
    const DischargeGroup& d = DischargeGroups[g];
    const int points = d.nosides < MaxGroupSidePoints ? d.nosides : MaxGroupSidePoints;
    const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
    if (points < 1 || faces < 1 || !haveGrid() || !Csurft) return;

    // Point 0 is not used when there are others.
    const int first = points >= 2 ? 1 : 0;
    double xmin = d.sidex[first], xmax = xmin, ymin = d.sidey[first], ymax = ymin;
    for (int p = first; p < points; ++p) {
        xmin = std::fmin(xmin, d.sidex[p]);
        xmax = std::fmax(xmax, d.sidex[p]);
        ymin = std::fmin(ymin, d.sidey[p]);
        ymax = std::fmax(ymax, d.sidey[p]);
    }
    const double xc = 0.5 * (xmin + xmax), yc = 0.5 * (ymin + ymax);
    int best = first;
    double bestDistance = 1e300;
    for (int p = first; p < points; ++p) {
        const double dx = d.sidex[p] - xc, dy = d.sidey[p] - yc;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = p;
        }
    }
    const double xs = d.sidex[best], ys = d.sidey[best];

    // Tolerance from the plan area of a face cell of the group.
    const int c = faceCell(d.surflist[faces >= 2 ? 1 : 0]);
    if (!c || !isFace(Csurft[c])) return;
    const double t = 1e-4 * std::sqrt(Fareas[Csurft[c]]);

    auto matches = [&](int ia, int ja, int ib, int jb) {
        return std::fabs(0.5 * (Xgrid[ia][ja] + Xgrid[ib][jb]) - xs) < t &&
               std::fabs(0.5 * (Ygrid[ia][ja] + Ygrid[ib][jb]) - ys) < t;
    };
    auto set = [&](int i, int j) {
        ri = i;
        rj = j;
        cell = columnTop(i, j);
    };
    // The west and south lines: one grid line inside the block edge for the
    // first reference, the edge itself for the second.
    const int inside = second ? 0 : 1;
    for (int b = 1; b <= NoBlocks && b < BlockTableSize; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.flagC != 1 || checkBlockBounds(r) != 0 || r.istart > r.iend || r.jstart > r.jend) continue;
        for (int j = r.jstart; j <= r.jend; ++j)
            if (matches(r.iend, j - 1, r.iend, j)) {
                set(r.iend, j);
                break;
            }
        const int iw = r.istart - 1 + inside;
        for (int j = r.jstart; j <= r.jend; ++j)
            if (matches(iw, j - 1, iw, j)) {
                set(iw + 1, j);
                break;
            }
        for (int i = r.istart; i <= r.iend; ++i)
            if (matches(i - 1, r.jend, i, r.jend)) {
                set(i, r.jend);
                break;
            }
        const int js = r.jstart - 1 + inside;
        for (int i = r.istart; i <= r.iend; ++i)
            if (matches(i - 1, js, i, js)) {
                set(i, js + 1);
                break;
            }
    }
}

void checkGroupNumber(int g) {
    if (g < NoDischargeGroups) return;
    fatalLog(-4, "Error in G 6 or G 62 data set: discharge group %d does not exist, groups 1 to %d are possible\n",
             g, NoDischargeGroups - 1);
}

void checkIndexes(const char* what, int i, int j) {
    if (i >= 0 && i <= ni && j >= 0 && j <= nj) return;
    fatalLog(-1, "Error: %s reference indexes %d %d lie outside the grid (i 1..%d, j 1..%d)\n", what, i, j, ni,
             nj);
}

// Sums over the cells of group g's faces: the pressure of every counted cell
// (F 416 3 skips cells whose pressure is not below the limit) and the top
// level of the counted cells that are top cells.
struct GroupSums {
    int count = 0, topCount = 0;
    double pressure = 0, level = 0;
};

GroupSums groupSums(int g, bool limited, double limit) {
    GroupSums s;
    const DischargeGroup& d = DischargeGroups[g];
    const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
    for (int q = 0; q < faces; ++q) {
        const int c = faceCell(d.surflist[q]);
        if (!c || (limited && !(std::fabs(Cpres[c]) < limit))) continue;
        ++s.count;
        s.pressure += Cpres[c];
        if (isTopCell(c)) {
            ++s.topCount;
            s.level += topLevel(c);
        }
    }
    return s;
}

void warnGroupUnusable(int g) {
    logPrintf("Warning: reference group %d has no usable face cell, reference values kept\n", g);
}

}  // namespace

void locateReferenceCell() {
    const bool whole = Fint(308) == 0;
    if (whole) {
        checkGroupNumber(Gint(6, 3));
        checkGroupNumber(Fint(250));
    }

    // First reference from a cell number.
    if (whole && Fint(36) > 1 && iPres == 0 && Gint(6, 1) > 0) {
        const int n = lowestOrSelf(Gint(6, 1));
        int i = 0, j = 0;
        if (!findColumn(n, i, j)) {
            {
                LogScope log;
                log.printf("Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n");
                log.printf("for cell number %d, first integer on the data set.\n", n);
                log.printf("Searched areas i=%d,%d; j=%d,%d\n\n", 1, ni, 1, nj);
            }
            fatalExit(-1);
        }
        iPres = i;
        jPres = j;
    }

    // First reference from a discharge group.
    const int g = Gint(6, 3);
    if (whole && iPres == 0 && Gint(6, 1) == 0 && isGroup(g)) {
        int i = 0, j = 0, cell = Gint(6, 1);
        locateFromGroup(g, false, i, j, cell);
        iPres = i;
        jPres = j;
        Gint(6, 1) = cell;
    }

    // Second reference from a cell number.
    if (whole && Fint(36) >= 2 && Fint(36) <= 10 && Gint(6, 2) > 0 && iPres2 == 0) {
        const int n = lowestOrSelf(Gint(6, 2));
        int i = 0, j = 0;
        if (!findColumn(n, i, j)) {
            {
                LogScope log;
                log.printf("Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n");
                log.printf("for cell number %d, second integer on data set.\n\n", n);
            }
            fatalExit(-1);
        }
        iPres2 = i;
        jPres2 = j;
    }

    // Second reference from a discharge group.
    const int g2 = Fint(250);
    if (whole && iPres2 == 0 && Gint(6, 2) == 0 && isGroup(g2)) {
        int i = 0, j = 0, cell = Gint(6, 2);
        locateFromGroup(g2, true, i, j, cell);
        iPres2 = i;
        jPres2 = j;
        Gint(6, 2) = cell;
    }

    logPrintf("G 6/62 2D reference indexes: %d %d %d %d\n", iPres, jPres, iPres2, jPres2);
    if (!whole) return;

    // Indexes given directly (F 91) must lie in the grid.
    checkIndexes("F 91", iPres, jPres);
    checkIndexes("second", iPres2, jPres2);

    // The reference cell must be on a face of its group.
    if (g >= 1 && isGroup(g) && UnstrucType != 4) {
        const DischargeGroup& d = DischargeGroups[g];
        const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
        const int n = Gint(6, 1);
        bool found = false;
        for (int q = 0; q < faces && !found; ++q) found = n >= 1 && faceCell(d.surflist[q]) == n;
        if (!found) {
            {
                LogScope log;
                log.printf("Error in G 6 or G 62 data set: Cell number %d is not in discharge group %d\n", n, g);
                log.printf("This error can be caused by a too low 'to' value the 'Vertical level' \n");
                log.printf("part in the input dialog box of the discharge editor, when the unstruc file was made.\n");
            }
            fatalExit(-4);
        }
    }
}

int referenceLevel() {
    ZRef2 = 0;
    int a = columnTop(iPres, jPres);
    const int a2 = Gint(6, 2) != 0 ? columnTop(iPres2, jPres2) : 0;
    const int g = Gint(6, 3);

    if (a == 0 && Fint(36) != 3 && ReferenceGroup == -1 && g == 0) {
        {
            LogScope log;
            log.printf("Error 1 in Surface update, reference cell %d %d is dry\n", iPres, jPres);
            log.printf("This may be due to drying up of the reference cell area\n");
            log.printf("If the 2D index does not fit, the problem may be due to that\n");
            log.printf("the choise of the number of the G 6 data set was done when F 112 1\n");
            log.printf("was used in the control file.\n\n");
            log.printf("The problem may be solved by using G 6 0 0 X ... \n");
            log.printf("where X is the number of the discharge group of the outflow region\n\n");
        }
        ActivityText.format("Error, reference cell %d %d is dry      ", iPres, jPres);
        PauseFlag = 11;
        haltPoint(11, "PauseFlag = 11");
        return -1;  // not a computation thread: nothing holds, the caller gives up
    }

    PrevSurfaceUpdateTime = SurfaceUpdateTime;
    SurfaceUpdateTime = stimet;
    ++ReferenceUpdateCount;

    // The outflow group holding the reference cell (the last match wins).
    if (ReferenceGroup == -1 && g > 0 && a > 0 && DischargeGroups) {
        for (int h = 1; h < NoDischargeGroups; ++h) {
            const DischargeGroup& d = DischargeGroups[h];
            if (d.surfno <= 0 || d.inflow == 1) continue;
            const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
            for (int q = 0; q < faces; ++q)
                if (faceCell(d.surflist[q]) == a) ReferenceGroup = h;
        }
    }

    // A dry reference column: the middle face of the reference group.
    if (a == 0) {
        a = topOf(middleFaceCell(ReferenceGroup));
        if (a == 0 && Fint(36) != 3) {
            {
                LogScope log;
                log.printf("Error 2 in Surface update, reference cell is dry\n");
                log.printf("This is probablye due to a grid split where the cells in front \n");
                log.printf("of the outflow area have dried up\n\n");
                log.printf("Writing alldata file\n\n");
            }
            writeCompleteState();
            writeResultFiles();
            fatalExit(-5);
        }
    }

    // Reference level and pressure.
    if (Fint(36) == 3) {
        if (isColumn(iPres, jPres)) GlobZRef = zval[iPres][jPres][nk];
    } else if (NoTimeiSteps > 0 || Gint(6, 2) != 0 || g != 0 || GlobZRef < -1e10) {
        GlobZRef = topLevel(a);
    }
    GlobPresRef = Cpres[a];
    if (a > 0 && (Fint(233) == 6 || Fint(233) == 7)) GlobPresRef = columnMeanPressure(a);

    // Second reference: a cell, or the faces of an inflow group.
    if (a2 > 0) {
        ZRef2 = topLevel(a2);
        PresRef2 = Cpres[a2];
    }
    const int g2 = Fint(250);
    if (isGroup(g2) && DischargeGroups[g2].inflow == 1) {
        const GroupSums s = groupSums(g2, false, 0);
        if (s.count > 0) PresRef2 = s.pressure / s.count;
        if (s.topCount > 0) ZRef2 = s.level / s.topCount;
        if (s.count == 0 || s.topCount == 0) warnGroupUnusable(g2);
    }

    // Reference from the faces of the reference group.
    const int h = Fint(416, 1);
    if (h > 0 && isGroup(g) && DischargeGroups[g].inflow != 1) {
        const GroupSums s = groupSums(g, h == 3, Freal(416, 2));
        if (s.count > 0) GlobPresRef = s.pressure / s.count;
        if (s.topCount > 0) GlobZRef = s.level / s.topCount;
        if (s.count == 0 || s.topCount == 0) warnGroupUnusable(g);
        if (h == 2 || h == 3) {
            for (int c = 1; c <= NoCells; ++c) Cpres[c] -= GlobPresRef;
            GlobPresRef = 0;
        }
    }

    // Water levels from the time series.
    const int records = NoTimeiSteps;
    const bool series = records > 0 && TimeiTime && TimeiLevel && TimeiValue;
    if (series) {
        const TimeiPosition p = timeiPosition(stimet);
        GlobZRef = p.w * TimeiLevel[p.before] + (1 - p.w) * TimeiLevel[p.after];
        if (a2 > 0) ZRef2 = p.w * TimeiValue[p.before] + (1 - p.w) * TimeiValue[p.after];
    }

    // The first record's levels following the mean bed changes.
    const int f439 = Fint(439);
    if (f439 > 0 && series) {
        const double down = MeanBedChangeDownstream, up = MeanBedChangeUpstream;
        GlobZRef = TimeiLevel[0] + down;
        if (f439 == 2) ZRef2 = TimeiValue[0] + up;
        if (f439 == 3) {
            GlobZRef = TimeiLevel[0] + 0.5 * (down + up);
            ZRef2 = TimeiValue[0] + 0.5 * (down + up);
        }
        if (f439 == 4) {
            GlobZRef = TimeiLevel[0] + down + up;
            ZRef2 = TimeiValue[0] + down + up;
        }
    }

    if (Fint(539) > 0 && series) {
        if (Iter > 1) interpolateReferenceLevels();
        PrevGlobZRef = GlobZRef;
        PrevZRef2 = ZRef2;
    }

    if (Fletter(1) == 'D')
        logPrintf("In surface generation, iSurfLocal = %d, iSurfLocal2 = %d, ZRef = %lg, ZRef2 = %lg\n", a, a2,
                  GlobZRef, ZRef2);
    return a;
}

int referenceColumnBottom() {
    const int c = isColumn(iPres, jPres) ? static_cast<int>(zval[iPres][jPres][0]) : 0;
    return isCell(c) ? c : lowestOf(middleFaceCell(ReferenceGroup));
}

void interpolateReferenceLevels() {
    // Nothing to follow before a previous level was kept.
    if (PrevGlobZRef < -1e10 || NoBlocks < 1 || !zval || !Xgrid || !Ygrid) return;
    const BlockRecord& r = BlockTable[1];
    if (checkBlockBounds(r) != 0 || r.istart > r.iend || r.jstart > r.jend) return;
    const int m = r.jend / 2 + 1;

    double total = 0;
    for (int i = r.istart; i <= r.iend; ++i)
        total += std::hypot(Xgrid[i][m] - Xgrid[i - 1][m - 1], Ygrid[i][m] - Ygrid[i - 1][m - 1]);
    if (!(total > 0)) return;

    const double change = GlobZRef - PrevGlobZRef, change2 = ZRef2 - PrevZRef2;
    const bool two = iPres2 > 0 && ZRef2 > 0;
    double run = 0;
    for (int i = r.istart; i <= r.iend; ++i) {
        run += std::hypot(Xgrid[i][m] - Xgrid[i - 1][m - 1], Ygrid[i][m] - Ygrid[i - 1][m - 1]);
        const double f = run / total;
        const double shift = two ? change * f + (1 - f) * change2 : change * f;
        for (int j = r.jstart - 1; j <= r.jend; ++j) zval[i][j][nk] += shift;
    }
    if (two)
        for (int j = r.jstart - 1; j <= r.jend; ++j) zval[r.istart - 1][j][nk] += change2;
}

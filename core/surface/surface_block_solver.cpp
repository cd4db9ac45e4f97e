// The surface block solver (F 323 1): picks the surface method by F 36, pins
// the references and rating curves in the column equation, solves it in 2D,
// moves the grid points and always finishes the update (grid rebuild).
// Mends: a rating curve with a reversed discharge takes its zero-discharge
// level instead of a NaN; a G 28 record reaching outside the grid ends the run
// with the reader's message before anything is read.
#include "core/surface/surface_block_solver.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/backwater.h"
#include "core/surface/block_level_updates.h"
#include "core/surface/column_level_equations.h"
#include "core/model/params_f1.h"
#include "core/surface/level_blocks.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_solvers.h"
#include "core/surface/surface_update.h"

// SolverStart is stamped on each call, the other three only by the F 36 9 method, so after another
// method they still hold older times.
double SurfaceSolverWall[SolverStamps] = {};

namespace {

// With Cap at 1e20 and Csource at v x 1e20 the neighbour terms vanish beside them, and the solve
// returns v for that column.
constexpr double Pin = 1e20;
// Ten orders above Pin, so where a rating curve meets a pinned reference column the rating level
// wins.
constexpr double RatingPin = 1e30;

// One flag per G 28 record, so a lasting negative discharge is reported once until
// resetRatingCurveNotes().
bool ratingWarned[MaxG28] = {};

// Replaces the row's own diagonal and source. Column 0 means no cell and is ignored, which keeps
// the shared zero entry unpinned.
void pinColumn(int c, double v) {
    if (!c) return;
    Csource[c] = v * Pin;
    Cap[c] = Pin;
}

// The value pinned at column c: the level itself for F 36 9, else the level
// correction against the column's top.
double pinnedValue(int c, double level) {
    // The pin must have the meaning of the solved field. For a target of 10.2 over a column top of
    // 10.0 it is 10.2 with F 36 9 and 0.2 otherwise.
    if (Fint(36) == 9) return level;
    const int t = topOf(c);
    return level - (Czcenter[t] + Ckdist[t]);
}

void pinReference(int i, int j, double level) {
    const int c = levelEquationCell(i, j);
    if (c) pinColumn(c, pinnedValue(c, level));
}

// Every face of group g whose cell is the lowest cell of its column.
void pinGroup(int g, double level) {
    forGroupBottomFaces(g, [level](int, int c) { pinColumn(c, pinnedValue(c, level)); });
}

// F 36 9: the discharge of each group spread over its columns by face area.
void addGroupDischarges() {
    // Positive for inflow groups, negative for the others. The face's share of the discharge is
    // divided by the plan area of its column, which gives a rate of level change. A discharge of
    // 20 through a group area of 2 gives speed 0.01; a face of 0.5 over a column of 10 then adds
    // 0.0005.
    if (!DischargeGroups) return;
    for (const int inflow : {1, 0}) {
        const double s = inflow ? 1.0 : -1.0;
        for (int g = 1; g < NoDischargeGroups; ++g) {
            const DischargeGroup& grp = DischargeGroups[g];
            if (grp.surfno <= 0 || (grp.inflow == 1) != (inflow == 1)) continue;
            const double speed = GroupDischarge[g] * 0.001 / (grp.area + 1e-30);
            const int faces = std::min(grp.surfno, MaxGroupFaces);
            for (int k = 0; k < faces; ++k) {
                const int f = grp.surflist[k];
                const int c = lowestOf(faceCell(f));
                if (!c) continue;
                // With F64Flag 1 the source goes to the top cell of the column, but the area is
                // still that of the lowest cell's bottom face.
                const int e = (F64Flag == 1) ? topOf(c) : c;
                Csource[e] += s * Fareas[f] * speed / (Faz[Csurfb[c]] + 1e-30);
            }
        }
    }
}

// Visits cell columns from istart and jstart; the grid point loops start one lower, because points
// surround the cells.
template <typename F>
void forLevelColumns(F&& f) {
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) f(i, j);
    }
}

// Discharge through the cells of the columns of one G 28 line: the mean area
// vector of the two faces across the line times the cell velocity.
double lineDischarge(const G28Record& g) {
    // A line with constant j runs along i and is crossed by the Csurfe and Csurfs pair chosen
    // here; a single column also counts as running along i. If the first index is larger than the
    // last, the loop does not run and the discharge is 0.
    const bool alongI = g.jfirst == g.jlast;
    double S = 0;
    const int from = alongI ? g.ifirst : g.jfirst, to = alongI ? g.ilast : g.jlast;
    for (int n = from; n <= to; ++n) {
        const int i = alongI ? n : g.ifirst, j = alongI ? g.jfirst : n;
        // Climbs from the lowest cell to the top. The step count limits the walk to NoCells even
        // if the links formed a loop.
        for (int c = columnBottom(i, j), steps = 0; c && steps < NoCells; c = isCell(Ccellt[c]) ? Ccellt[c] : 0, ++steps) {
            const int f1 = alongI ? Csurfe[c] : Csurfs[c], f2 = alongI ? Csurfw[c] : Csurfn[c];
            S += 0.5 * (Fax[f1] + Fax[f2]) * Cxvel[c] + 0.5 * (Fay[f1] + Fay[f2]) * Cyvel[c];
        }
    }
    return S;
}

bool ratingInGrid(const G28Record& g) {
    // Both ends must lie within 1 to ni and 1 to nj, because lineDischarge() and the pinning loop
    // use all indices between them.
    auto inside = [](int v, int hi) { return v >= 1 && v <= hi; };
    return inside(g.ifirst, ni) && inside(g.ilast, ni) && inside(g.jfirst, nj) && inside(g.jlast, nj);
}

void uniformLevel() {
    if (!inPlan(iPres, jPres)) return;
    // Saved before the loop, since the reference point moves with the others and would otherwise
    // change the shift halfway.
    const double zr = zval[iPres][jPres][nk];
    const bool slides = Fint(236, 1) != 0;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.derived != 0 || r.kind != 0 || r.slide > 0 || checkBlockBounds(r) != 0) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                // With the reference going from 5.0 to 5.1, a point at 5.3 moves to 5.4 and keeps
                // the surface shape; with F 236 set it is put flat at 5.1.
                const double z = slides ? GlobZRef : zval[i][j][nk] + GlobZRef - zr;
                zval[i][j][nk] = zval[i][j][nk + 1] = z;
            }
    }
}

void clearSolved() {
    // Clears only the active cell range, so the solve does not start from the values of an earlier
    // field; the lower bound guards against a negative CellFirst.
    for (int c = std::max(CellFirst, 0); c <= CellLast; ++c) Cf[c] = 0;
}

void method4() {
    assembleLevelEquation4();
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0;
    solve2DEquation(4);
    const char f1 = Fletter(1);
    if (f1 == 'D' || f1 == 'E') checkSurfaceEquation(5);
    Cf[0] = 0;
    surfaceUpdate(LevelField::Changes);
}

// The pins go in after assembly, as they replace finished rows, and before Cf is cleared, as the
// linked cells still read it.
void method7() {
    assembleLevelEquation7();
    fixReferenceLevels();
    if (NoInterfaceFaces > 1 && Fint(261, 1) == 4 && Cfix) {
        // Ties each linked cell to the Cf value of its partner. This replaces a reference pin on
        // the same cell, and it has to run before clearSolved(), which would turn the partner's
        // value into 0.
        for (int c = std::max(CellFirst, 0); c <= CellLast; ++c) {
            const int to = Cfix[c];
            if (to > 0 && to <= NoCells) {
                Cap[c] = Pin;
                Csource[c] = Cf[to] * Pin;
            }
        }
    }
    clearSolved();
    solve2DEquation(Fint(351, 1) != 0 ? 83 : 8);
    if (Fletter(1) == 'E') checkSurfaceEquation(7);
    Cf[0] = 0;
    if (Fint(282) != 0) levelsFromCorrection();
    else surfaceUpdate(LevelField::Changes);
    if (Fint(229) != 0) raiseEdgeLevels();
    // Here the relaxation runs only for F 271 3 or 4, while the F 36 7 branch of surface() calls
    // it without this test.
    const int f271 = Fint(271);
    if (f271 == 3 || f271 == 4) relaxLevelCorrection();
}

void method8() {
    assembleLevelEquation8();
    clearSolved();
    solve2DEquation(8);
    if (Fletter(1) == 'E') checkSurfaceEquation(6);
    Cf[0] = 0;
    surfaceUpdate(LevelField::Changes);
}

// Solves for the levels themselves, so Cf is not cleared: it carries the starting levels that
// fixReferenceLevels() may have raised. Convection is added before the pins, which then overrule
// it, and the rating curves come last so that they overrule the reference pins.
void method9() {
    assembleLevelEquation9();
    if (Fint(322, 2) == 1) addLevelConvection();
    fixReferenceLevels();
    if (G28Count > 0) ratingCurves();
    ActivityText.set("Surface block solver");
    SurfaceSolverWall[BeforeCorrection] = omp_get_wtime();
    if (Fint(343) == 1) lineCorrectionLevels();
    else if (Fint(343) == 2) blockCorrection2D();
    ActivityText.set("Surface solver");
    SurfaceSolverWall[BeforeSolve] = omp_get_wtime();
    solve2DEquation(Fint(351, 1) != 0 ? 43 : 4);
    SurfaceSolverWall[AfterSolve] = omp_get_wtime();
    ActivityText.set("End surface solver");
    const char f1 = Fletter(1);
    if (f1 == 'D' || f1 == 'E') checkSurfaceEquation(1);
    Cf[0] = 0;
    surfaceUpdate(LevelField::Levels);
}

}  // namespace

void resetRatingCurveNotes() { std::fill(std::begin(ratingWarned), std::end(ratingWarned), false); }

// The pins are written in sequence, so where two of them fall on one cell the later one holds. The
// first column and group G 6 (3rd) take GlobZRef; the second column and group F 250 take ZRef2.
void fixReferenceLevels() {
    pinReference(iPres, jPres, GlobZRef);
    if (Gint(6, 2) > 0) pinReference(iPres2, jPres2, ZRef2);
    if (Gint(6, 3) > 0) pinGroup(Gint(6, 3), GlobZRef);
    if (Fint(250) > 0) pinGroup(Fint(250), ZRef2);
    if (Fint(36) != 9) return;

    // Adding discharges after the pins does no harm to a pinned row: beside a source of 10 x 1e20
    // a term of 0.0005 is lost in rounding.
    addGroupDischarges();
    // Raises starting levels below the reference, so 9.8 becomes 10 for a reference of 10 while
    // 10.3 stays. This is done only with a wet reference column and no second reference.
    if (columnBottom(iPres, jPres) && Gint(6, 2) == 0) {
        forLevelColumns([](int i, int j) {
            const int c = levelEquationCell(i, j);
            if (c) Cf[c] = std::max(Cf[c], GlobZRef);
        });
    }
}

// Pins levels, not corrections, and is therefore called only from the F 36 9 method.
void ratingCurves() {
    const int records = std::min(G28Count, MaxG28);
    for (int r = 0; r < records; ++r) {
        const G28Record& g = G28List[r];
        if (!ratingInGrid(g)) fatalLog(-1, "Error for G 28 in the control file, %d occurrence\n", r + 1);
        // A line must run along i or along j; a slanting record is skipped without a message.
        if (g.ifirst != g.ilast && g.jfirst != g.jlast) continue;
        // Inverts the curve Q = b (L - a)^c. With a = 2, b = 4, c = 2 and a discharge of 36 the
        // ratio is 9, its root 3 and the level 5. A zero b gives ratio 0 and level a, and a
        // negative ratio never reaches pow.
        const double ratio = g.b != 0 ? lineDischarge(g) / g.b : 0.0;
        double L = g.a;
        if (ratio > 0) {
            L = g.a + std::pow(ratio, 1 / g.c);
        } else if (ratio < 0 && !ratingWarned[r]) {
            ratingWarned[r] = true;
            logPrintf("Warning: G 28 record %d has a negative discharge, level set to %lf\n", r + 1, L);
        }
        const bool alongI = g.jfirst == g.jlast;
        const int from = alongI ? g.ifirst : g.jfirst, to = alongI ? g.ilast : g.jlast;
        for (int n = from; n <= to; ++n) {
            const int c = levelEquationCell(alongI ? n : g.ifirst, alongI ? g.jfirst : n);
            if (!c) continue;
            // The source is replaced while the diagonal is added to; beside 1e30 the old diagonal,
            // even a 1e20 pin, has no weight, so the solve returns L.
            Cap[c] += RatingPin;
            Csource[c] = L * RatingPin;
        }
    }
}

// Reads the coefficients and the solution without changing them; the location number tells the log
// which call reported.
void checkSurfaceEquation(int location) {
    LogScope log(LogOpen::OnFirstWrite);
    const int f36 = Fint(36);
    double sumCap = 0, sumSource = 0, sumCf = 0;
    int counted = 0;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c = columnBottom(i, j);
                // Written as a negated comparison, so pinned rows and rows with a NaN diagonal
                // both stay out of the averages.
                if (!c || !(Cap[c] < 1e10)) continue;
                ++counted;
                sumCf += Cf[c];
                sumCap += Cap[c];
                sumSource += Csource[c];
            }
        const int first = std::max(r.cellstart, 1), last = std::min(r.cellend, NoCells);
        for (int c = first; c <= last; ++c) {
            if (isCell(Ccellb[c])) continue;
            const bool notNumber = std::isnan(Cf[c]);
            const bool odd = Cap[c] < 1e-5 || Cae[c] < -1e-10 || Caw[c] < -1e-10 || Cas[c] < -1e-10 ||
                             Can[c] < -1e-10 || std::fabs(Cf[c]) > 1000;
            // A NaN solution is reported in any case. Odd coefficients are reported only if the
            // solved value is not practically zero, which keeps inactive rows out of the log.
            if (!notNumber && !(odd && std::fabs(Cf[c]) > 1e-10)) continue;
            const int bed = Cbedcell ? Cbedcell[c] : 0;
            log.printf("Warning, strange values in surface algorithm, F 36 %d, cell %d\n", f36, c);
            log.printf("Called from location %d\n", location);
            log.printf("Cap, Cae, Caw, Cas, Can, Cf, Csource = %lf %lf %lf %lf %lf %lf %lf\n", Cap[c], Cae[c], Caw[c],
                       Cas[c], Can[c], Cf[c], Csource[c]);
            // A bed cell number out of range falls back to entry 0, so the report itself cannot
            // read outside the array.
            log.printf("Froude no.: %lf\n", Bfroude[bed >= 1 && bed <= NoBedCells ? bed : 0]);
        }
    }
    if (location == 9 && Fletter(1) == 'D') {
        log.printf("Special data for F 369 1: \n");
        for (int b = 1; b <= 12; ++b)
            log.printf("Block %d, cellstart %d, cellend %d\n", b, BlockTable[b].cellstart, BlockTable[b].cellend);
        log.printf("\n");
    }
    if (f36 == 4 || f36 == 7) {
        // Avoids a division by zero when no row was counted; the averages are then 0.
        const double n = counted > 0 ? counted : 1;
        log.printf("Surface sums: Cap = %lf, Csource = %lf, Cf = %lf\n", sumCap / n, sumSource / n, sumCf / n);
    }
}

void surfaceBlockSolver() {
    const double start = omp_get_wtime();
    SurfaceSolverWall[SolverStart] = start;
    switch (Fint(36)) {
    case 3: uniformLevel(); break;
    case 4: method4(); break;
    case 5:
    case 6: depthContinuity(); break;
    case 7: method7(); break;
    case 8: method8(); break;
    case 9: method9(); break;
    case 10: {
        const int c = columnBottom(iPres, jPres);
        // Changes the shared reference level before the equation uses it. For a dry column the
        // index is 0, and surface() has set that pressure to zero.
        GlobZRef -= LevelPerPascal * Cpres[c];
        waterLevelEquation(c, GlobZRef);
        break;
    }
    case 30: backwaterLevels(); break;
    case 0:
    case 2: levelsFromPressure(); break;
    // Other values of F 36, among them 21, which surface() handles in its own switch, move no
    // level here, but the update is still finished below.
    default: break;
    }
    finishSurfaceUpdate();
    if (Fletter(1) == 'P') {
        // The time is taken after finishSurfaceUpdate(), so the logged duration and the running
        // total include the finishing work.
        const double now = omp_get_wtime();
        logPrintf("Surface genereation time: %lf seconds at %lf seconds\n", now - start, now - WallStart[0]);
        SurfaceTime += now - start;
    }
    ActivityText.set("End Surface ");
}

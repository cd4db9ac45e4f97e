/*
 * Moves the water surface once per call of surface(), which prepares the column data and the
 * reference level, then picks a method by F 36. The equation methods assemble into shared
 * coefficient arrays and solve into Cf, one value per column. surfaceUpdate() then averages Cf
 * over the columns round each grid point and stores the new level in zval at index nk, with a copy
 * at nk + 1. The weir factors must be set before that, since WeirSlopeFactor scales the level
 * changes. A halt that cannot hold sets a shared flag, and the callers return without finishing
 * the update.
 */
#include "core/surface/surface_update.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f3.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/state_dump.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/backwater.h"
#include "core/surface/block_level_updates.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/cross_section_levels.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/level_blocks.h"
#include "core/surface/pressure_rule.h"
#include "core/surface/reference_level.h"
#include "core/surface/surface_block_solver.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_level_equations.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_solvers.h"
#include "core/surface/weir_factors.h"

// Written by setWeirFactors() in the modes that compare groups 1 and 2; in other modes they keep
// their earlier values.
double GroupPressure1 = 0, GroupPressure2 = 0;
// Refreshed by surface() with F 427 5, before the reference level and the method run.
double PressureCorrectionThreshold = 0;
double SurfaceWallStart = 0;

namespace {

// Pressure of one metre of water, 1000 x 9.81; dividing a pressure difference by it gives a head
// in metres, so 4905 becomes 0.5.
constexpr double RhoG = 9810;
constexpr int MaxGroupPressureSamples = 49;

// One flag per group, so a group without samples is reported once and not at each update;
// resetSurfaceNotes() arms the warnings again.
bool noTopCellNoted[NoDischargeGroups] = {};

// The level-equation solver lies below this subsystem and reaches the
// diagnostic of the assembled equation through its hook.
const bool levelCheckInstalled = (installLevelEquationCheck(checkSurfaceEquation), true);

// Set when a halt could not hold (not a computation thread): the update is
// abandoned where it stands.
bool abandoned = false;

bool isGridPoint(int i, int j) { return zval && inPlan(i, j); }

// The level and its copy must stay equal here, because surfaceUpdate() takes the copy as the old
// level when it records a change.
void setLevel(int i, int j, double z) {
    zval[i][j][nk] = z;
    zval[i][j][nk + 1] = z;
}

// Returns 0 outside the grid, so the error report can ask for the neighbours i + 1 and j + 1 of an
// edge point.
int lowestCellAt(int i, int j) { return isGridPoint(i, j) ? static_cast<int>(zval[i][j][0]) : 0; }
double levelAt(int i, int j) { return isGridPoint(i, j) ? zval[i][j][nk] : 0.0; }

// Step 4: cell number 0 (no cell) reads as zero in every sum.
void zeroCellZero() {
    // The single test on Ccells stands for all four neighbour arrays, so they have to be allocated
    // together.
    if (Ccells) Ccells[0] = Ccellw[0] = Ccelln[0] = Ccelle[0] = 0;
    if (Cpres) Cpres[0] = 0;
    if (Fflux) Fflux[0] = 0;
    if (BcolumnPressure) BcolumnPressure[0] = 0;
    // Cleared before referenceLevel() runs, so a second reference level from the previous update
    // cannot carry over.
    ZRef2 = 0;
}

bool timeLogDue() {
    const char f1 = Fletter(1);
    if (f1 == 'C' || f1 == 'D' || f1 == 'E') return true;
    return f1 == 'J' && std::fabs(std::fmod(static_cast<double>(Iter.load()), 100.0)) > 0.001;
}

// Steps 11 to 13: the reference cell of the log, the time-log row and the
// complete-state file of a braiding run.
void logReference(int a) {
    // Without a reference cell the row is still written, with the centre and height stored for
    // cell 0.
    int c = referenceColumnBottom();
    if (!isCell(c)) {
        c = 0;
        logPrintf("Error 9 in surface computation, reference cell is zero. iPres=%d, jPres=%d, i=%d\n\n\n", iPres,
                  jPres, a);
    }
    if (!timeLogDue()) return;

    SurfaceLogRow row;
    row.time = stimet;
    row.level = levelAt(iPres, jPres);
    // Measured before the method moves the grid: with a target of 10.2 and a present level of 10.0
    // the row shows 0.2.
    row.dh = GlobZRef - row.level;
    row.zcenter = Czcenter[c];
    row.kdist = Ckdist[c];
    row.cell = c;
    row.i = iPres;
    row.j = jPres;
    row.zref = GlobZRef;
    row.pref = GlobPresRef;
    row.residual = MaxResidual[4];
    row.braiding = braidingCount();
    row.depth = meanWaterDepth();
    // The row may still be open after this call; when the weir factors end the update early,
    // surface() closes it.
    writeSurfaceLogRow(row);
    if (row.braiding < 0.1 && Fint(389) < 0 && Iter.load() > 1000) writeCompleteState();
}

// F 36 3: every level of the ordinary blocks moves with the reference level.
void uniformShift() {
    // Read once before the loop, because the loop also moves the reference point. With target 10.2
    // and level 10.0 each point rises by 0.2; taken again after the reference point had moved, the
    // shift would be 0.
    const double d = GlobZRef - levelAt(iPres, jPres);
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.derived != 0 || r.kind != 0 || checkBlockBounds(r) != 0) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) setLevel(i, j, zval[i][j][nk] + d);
    }
}

int levelSolverCode() { return Fint(351, 1) != 0 ? 43 : 4; }

// Passes the field kind explicitly, so Cf is read as level changes whatever F 36 says.
void levelUpdate() {
    Cf[0] = 0;
    surfaceUpdate(LevelField::Changes);
}

// Step 20: the method of F 36.
void surfaceMethod() {
    // Each equation method assembles, solves, checks and updates in that order, since all steps
    // share the same coefficient arrays and Cf. The checks run after the solve and before the grid
    // points move, and their number tells the log which call reported.
    const int f36 = Fint(36);
    const char f1 = Fletter(1);
    switch (f36) {
    case 3: uniformShift(); break;
    case 5:
    case 6: depthContinuity(); break;
    case 30: backwaterLevels(); break;
    case 21:
        surfaceEquation21();
        solve2DEquation(levelSolverCode());
        levelUpdate();
        break;
    case 4:
        surfaceEquation4();
        if (Fint(343) == 30) backwaterLevels();
        if (Fint(343) == 4) sectionPressureLevels();
        solve2DEquation(levelSolverCode());
        if (f1 == 'D' || f1 == 'E') checkSurfaceEquation(2);
        levelUpdate();
        break;
    case 8:
        surfaceEquation8();
        solve2DEquation(8);
        if (f1 == 'E') checkSurfaceEquation(3);
        levelUpdate();
        break;
    case 10: {
        const int c0 = lowestCellAt(iPres, jPres);
        // A positive pressure in the lowest reference cell lowers the reference level itself, not
        // a local copy. Without a cell the index falls back to 0, whose pressure zeroCellZero()
        // cleared, so the level stays as it is.
        GlobZRef -= LevelPerPascal * Cpres[isCell(c0) ? c0 : 0];
        waterLevelEquation(c0, GlobZRef);
        break;
    }
    case 7:
    case 9:
        surfaceEquation7();
        solve2DEquation(8);
        if (f1 == 'E') checkSurfaceEquation(4);
        Cf[0] = 0;
        // Both methods solve a change of each column's level here (the block
        // solver's F 36 9 equation solves the levels themselves).
        if (Fint(282) != 0) levelsFromCorrection();
        else surfaceUpdate(LevelField::Changes);
        // The loop over the grid points may have stopped halfway; edge raising and relaxation must
        // not work on a partly moved surface.
        if (abandoned) return;
        if (Fint(229) != 0) raiseEdgeLevels();
        relaxLevelCorrection();
        break;
    default: pressureRule(); break;
    }
}

// Damping factor of a falling level by the mean Froude number (F 346).
double fallDamping(double froude) {
    // With F 346 1 a Froude number of 0.7 leaves 0.3 of the fall, and 1.5 leaves 1e-4. With F 346
    // 2 a Froude number of 0.3 leaves 0.2, and 0.6 leaves 0.001. The lower bounds keep the factor
    // positive, so a fall is never turned into a rise.
    switch (Fint(346)) {
    case 1: return std::max(1 - froude, 1e-4);
    case 2: return std::max(0.5 - froude, 0.001);
    default: return 1.0;
    }
}

// A field of solved levels (the block solver's F 36 9) whose sum equals the
// columns' depths below their top cells within 0.1 %: the surface has settled.
bool levelsSettled() {
    double s1 = 0, s2 = 0;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c0 = static_cast<int>(zval[i][j][0]);
                if (!isCell(c0)) continue;
                s1 += Cf[c0];
                int steps = 0;
                // Adds the full height of each cell that has another above it, which leaves the
                // top cell out. The step count ends the walk even if the upward links formed a
                // loop.
                for (int c = c0; isCell(Ccellt[c]) && steps < NoCells; c = Ccellt[c], ++steps) s2 += 2 * Ckdist[c];
            }
    }
    // The divisor is the sum of both totals: 100.1 against 100 gives 0.1 / 200.1 = 0.0005, which
    // counts as settled. With no wet column both sums are 0, the quotient is not a number, the
    // test is false and the update goes on.
    return std::fabs(s1 - s2) / (s1 + s2) < 0.001;
}

// F 369 1: an implausible level stops the computation for inspection.
bool levelPlausible(int i, int j) {
    double& z = zval[i][j][nk];
    if (z >= -1000 && z <= 10000) return true;  // false for NaN too
    {
        // The inner block ends the log scope before the halt, and the bad value is logged before a
        // NaN is replaced below.
        LogScope log;
        log.printf("surfaceUpdate: Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
        log.printf("Z levels: %lf %lf\n", zval[i][j][1], z);
    }
    if (std::isnan(z)) z = 1000;
    PauseFlag = 40;
    return haltPoint(40, "Bug in grid found");
}

// The cells array indexes Cpres directly, so the caller must have replaced negative entries by 0
// first.
[[noreturn]] void levelSumFailed(int n, double s, int i, int j, const int cells[4]) {
    {
        LogScope log;
        log.printf("Error in surface update. index = %d, pres = %lf\n", n, s);
        log.printf("Location i=%d, j=%d, zval[0] = %d, %d, %d, %d\n", i, j, lowestCellAt(i, j),
                   lowestCellAt(i + 1, j), lowestCellAt(i + 1, j + 1), lowestCellAt(i, j + 1));
        log.printf("Cpres[i1-4] = %lf %lf %lf %lf\n", Cpres[cells[CornerE]], Cpres[cells[CornerD]],
                   Cpres[cells[CornerF]], Cpres[cells[CornerG]]);
    }
    fatalExit(-99);
}

}  // namespace

// Returns false only for F 477 1 with a ratio below F 479, and surface() then moves nothing.
// WeirFactor and WeirSlopeFactor are both reset to 1 on each call, so modes that do not use them
// have no effect on the levels.
bool setWeirFactors() {
    const int f36 = Fint(36), f343 = Fint(343), f477 = Fint(477);
    // For F 36 4 with F 343 30 a negative drop means it has to be computed first; with F 477 above
    // 0 it is computed at each call.
    if ((f36 == 4 && f343 == 30 && BackwaterLevelDrop < 0) || f477 > 0) backwaterLevels();

    WeirFactor = 1.0;
    if (f343 == 30 && f36 == 4) {
        GroupPressure1 = groupSurfacePressure(1);
        GroupPressure2 = groupSurfacePressure(2);
        // The larger of head difference and drop is the divisor, so a positive drop gives at most
        // 1: drop 0.5 with head 1.0 gives about 0.5, with head 0.2 about 1. The 1e-7 avoids a
        // division by zero.
        WeirFactor = BackwaterLevelDrop /
                     (std::max(std::fabs(GroupPressure1 - GroupPressure2) / RhoG, BackwaterLevelDrop) + 1e-7);
    }

    WeirSlopeFactor = 1.0;
    if (f477 < 1 || f477 > 3) return true;
    GroupPressure1 = groupSurfacePressure(1);
    GroupPressure2 = groupSurfacePressure(2);
    const double dp = (GroupPressure1 - GroupPressure2) / RhoG;
    double r = 1.0;
    if (f477 == 1) {
        r = BackwaterLevelDrop / (dp + 1e-7);
        // Stored before the test, so a refused update leaves the unlimited ratio here. On success
        // fmin limits it to 1 and also turns a NaN into 1.
        WeirSlopeFactor = r;
        if (r < Freal(479)) return false;
        WeirSlopeFactor = std::fmin(r, 1.0);
        return true;
    }
    if (f477 == 2) {
        // Here the present drop dz along the middle line of block 1 counts as already reached, and
        // the factor is the share of the remaining head still needed. Drop 0.5, dz 0.3 and head
        // 0.7 give 0.2 / 0.4 = 0.5. If block 1 is not usable, dz stays 0.
        double dz = 0;
        if (NoBlocks >= 1 && checkBlockBounds(BlockTable[1]) == 0) {
            const BlockRecord& b = BlockTable[1];
            const int jm = b.jend / 2 + 1;
            dz = zval[b.istart - 1][jm][nk] - zval[b.iend][jm][nk];
        }
        r = (BackwaterLevelDrop - dz) / (dp - dz + 1e-30);
    } else {
        r = BackwaterLevelDrop / (dp + 1e-30);
    }
    if (r > 0 && r < 1) WeirSlopeFactor = r;
    else if (r <= 0) WeirSlopeFactor = 0;
    else WeirSlopeFactor = 1.0;  // 1 or more, or not a number
    return true;
}

void resetSurfaceNotes() {
    std::fill(std::begin(noTopCellNoted), std::end(noTopCellNoted), false);
    resetRatingCurveNotes();
    resetLevelEquationNotes();
}

// Takes a value near the median of the pressures in the group's top cells, so single outliers have
// little weight. An invalid group, missing arrays or an empty sample give 0.
double groupSurfacePressure(int g) {
    if (g < 1 || g >= NoDischargeGroups || !DischargeGroups || !Cpres) return 0.0;
    const DischargeGroup& d = DischargeGroups[g];
    const int faces = std::min(d.surfno, MaxGroupFaces);
    double v[MaxGroupPressureSamples];
    int n = 0;
    // Position 0 of the face list is not used.
    for (int p = 1; p < faces && n < MaxGroupPressureSamples; ++p) {
        const int c = faceCell(d.surflist[p]);
        // A cell with no cell above it is the top of its column; faces on deeper cells are left
        // out.
        if (c && !isCell(Ccellt[c])) v[n++] = Cpres[c];
    }
    if (n == 0) {
        if (!noTopCellNoted[g]) {
            noTopCellNoted[g] = true;
            logPrintf("Warning: no top cell in discharge group %d for the surface pressure\n", g);
        }
        return 0.0;
    }
    // Repeats passes over neighbouring pairs until one makes no swap; the list is at most 49 long.
    // Five samples then return index 3, two return index 1 and one returns index 0.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int k = 0; k + 1 < n; ++k)
            if (v[k] > v[k + 1]) {
                std::swap(v[k], v[k + 1]);
                swapped = true;
            }
    }
    // The value just above the middle, the last one for short lists.
    return v[std::min(n / 2 + 1, n - 1)];
}

double meanPressureCorrection() {
    if (!Cpres_res || NoCells < 1) return 0.0;
    double sum = 0;
    for (int c = 1; c <= NoCells; ++c) sum += std::fabs(Cpres_res[c]);
    // Three times the mean absolute correction, so a mean of 2 gives a threshold of 6.
    return 3 * sum / NoCells;
}

void blockPressureOffsets() {
    if (!Cparent || !Cpres) return;
    for (int b = 1; b <= lastBlockRecord(); ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.nested <= 0) continue;
        const int first = std::max(r.cellstart, 1), last = std::min(r.cellend, NoCells);
        double parents = 0, own = 0;
        int m = 0;
        for (int c = first; c <= last; ++c) {
            const int p = Cparent[c];
            if (!isCell(p)) continue;
            ++m;
            parents += Cpres[p];
            own += Cpres[c];
        }
        // Shifts the whole nested block by one constant, which keeps its pressure pattern and
        // brings the mean over the cells with a parent to the parents' mean. Sums of 300 and 240
        // over 3 cells add 20 to each cell. Without parents the shift is 0.
        const double d = (parents - own) / std::max(m, 1);
        for (int c = first; c <= last; ++c) Cpres[c] += d;
    }
}

void surfaceUpdate() { surfaceUpdate(Fint(36) == 9 ? LevelField::Levels : LevelField::Changes); }

void surfaceUpdate(LevelField field) {
    abandoned = false;
    if (!Cf || !zval || !Ccellt) return;
    Cf[0] = 0;
    if (Bfroude && Cbedcell) {
        const int b0 = Cbedcell[0];
        // Clears the Froude number that cell 0 points to, so missing columns add nothing to
        // froudeSum.
        if (b0 >= 0 && b0 <= NoBedCells) Bfroude[b0] = 0;
    }
    const bool levels = field == LevelField::Levels;
    if (levels && levelsSettled()) return;

    double** change = Surfaces && NoSurfaceLayers > 4 ? Surfaces[4] : nullptr;
    const double relax = Greal(6, 4), f466 = Freal(466);
    const bool damp = Fint(346) > 0 && Bfroude && Cbedcell;
    const bool checkLevels = Fint(369) == 1;
    auto froudeSum = [](const int cells[4]) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += Bfroude[Cbedcell[cells[k]]];
        return s;
    };

    for (int b = 1; b <= lastBlockRecord(); ++b) {
        if (!isLevelBlockInGrid(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                int cells[4];
                // A point with no wet column round it keeps its level. Otherwise the four Cf
                // values are summed without tests, since empty entries become 0 and Cf[0] is 0,
                // and the sum is divided by the count n.
                gridPointLowestCells(i, j, cells);
                if (cells[0] > 0 || cells[1] > 0 || cells[2] > 0 || cells[3] > 0) {
                    const int n = completeGridPointCells(cells);
                    for (int& c : cells)
                        if (c < 0) c = 0;
                    const double s = Cf[cells[0]] + Cf[cells[1]] + Cf[cells[2]] + Cf[cells[3]];
                    // Ends the run before the bad mean reaches zval.
                    if (n == 0 || std::isnan(s)) levelSumFailed(n, s, i, j, cells);

                    const double z0 = zval[i][j][nk];
                    double zn;
                    if (levels) {
                        // F 466 weighs the old level, unlike G 6 (4th) below, which weighs the
                        // change. With F 466 0.8, old level 10 and mean 11 the new level is 10.2.
                        // Damping then shortens falls only: from 10 to 9.6 with factor 0.25 ends
                        // at 9.9.
                        zn = f466 * z0 + (1 - f466) * s / n;
                        if (damp && zn < z0) zn = z0 - (z0 - zn) * fallDamping(froudeSum(cells) / n);
                    } else {
                        // A mean change of 0.3 with relaxation 0.8 and slope factor 0.5 moves the
                        // point by 0.12.
                        double dz = (s / n) * relax * WeirSlopeFactor;
                        if (damp && dz < 0) dz *= fallDamping(froudeSum(cells) / (n + 1e-20));
                        zn = z0 + dz;
                    }
                    zval[i][j][nk] = zn;
                    // Must come before the copy is overwritten, because the copy still holds the
                    // old level.
                    if (change) change[i][j] = zn - zval[i][j][nk + 1];
                    zval[i][j][nk + 1] = zn;
                }
                if (checkLevels && !levelPlausible(i, j)) {
                    abandoned = true;
                    return;
                }
            }
    }

    // F 381 (block 1 in the grid only, as the other level loops here).
    if (F381Flag && NoBlocks >= 1 && checkBlockBounds(BlockTable[1]) == 0) clampBlockOneLevels();
}

void surface() {
    abandoned = false;
    dropSurfaceLogRow();
    ActivityText.set(" Surface ");
    if (Fint(521) == 1) logPrintf("Start surface\n");
    if (!zval || !Ccellt || !Cpres || !Cf) return;  // no grid to move
    if (Fletter(1) == 'P') SurfaceWallStart = omp_get_wtime();
    if (Fint(371, 1) >= 1) crossSectionLevels();
    zeroCellZero();
    // The volume is taken before the method moves the levels.
    if (Fint(287, 1) >= 1) StorageChange = waterVolume();
    if (Fint(427) == 5) PressureCorrectionThreshold = meanPressureCorrection();
    if (Fint(238, 1) == 4) blockPressureOffsets();

    const int f36 = Fint(36);
    const bool columnPressure = (Fint(233) == 6 || Fint(233) == 7) && BcolumnPressure;
    // These methods need fresh column values before their equations are assembled; derived blocks
    // are skipped.
    if (f36 == 4 || f36 == 7 || f36 == 8 || f36 == 9 || columnPressure)
        for (int b = 1; b <= lastBlockRecord(); ++b)
            if (BlockTable[b].derived == 0) columnHydraulics(BlockTable[b].bedstart, BlockTable[b].bedend);

    if (Fint(316) == 8) clipFlowPressure();

    // The reference step halts or ends the program itself; -1: its halt could
    // not hold here, the update is abandoned.
    const int a = referenceLevel();
    if (a < 0) return;
    logReference(a);

    if (std::isnan(GlobPresRef)) {
        logPrintf("Stopped after %lf seconds due to NAN value for pressure reference\n\n", stimet);
        PauseFlag = 311;
        // If the halt cannot hold, the update ends before any level is computed from the NaN
        // reference.
        if (!haltPoint(311, "PauseFlag = 311")) return;
    }
    waitPoint(311, "Start surface(), PauseFlag == 311");

    if (!setWeirFactors()) {
        // Nothing moves; the log row is closed with the depth it started with,
        // so that the next row starts on a line of its own.
        if (surfaceLogRowOpen()) finishSurfaceLogRow(meanWaterDepth());
        return;
    }

    // The block solver calls finishSurfaceUpdate() itself, so returning here keeps the update from
    // being finished twice.
    if (Fint(323) == 1) {
        surfaceBlockSolver();
        return;
    }
    if (Fint(323) == 2) {
        surface3();
        return;
    }

    surfaceMethod();
    // A partly moved grid must not reach finishSurfaceUpdate().
    if (abandoned) return;

    waitPoint(303, "End surface, PauseFlag = 303");
    finishSurfaceUpdate();
    if (Fint(521) == 1) logPrintf("End surface\n");
    waitPoint(304, "End surface, PauseFlag = 304");
}

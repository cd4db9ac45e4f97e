/*
 * Supplies the steps that surround the equation solves of a flow run: report switch, relaxation
 * factors, time-step copies, statistics, surface update rules and the clean-up at the end.
 * WaterSolveNew sets the factors and chunk sizes at the start of an outer iteration, copies the
 * fields when the run is transient, and asks for a pressure-rule update after an inner iteration.
 * Statistics come after the inner loop and the scheduled surface update follows them, judged by
 * the last residual. Settings come from the F, G and K data sets, and results are left in globals
 * that outlive a call.
 */
#include "core/flow/water_solve_support.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/surface_verdict.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/params_f2.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"
#include "core/results/timeo_file.h"
#include "core/surface/level_change_surface.h"
#include "core/surface/surface_tfs.h"
#include "core/surface/surface_update.h"
#include "core/surface/water_fraction.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <omp.h>

int QuietIteration = 0;
int CellChunkSize = 0, FaceChunkSize = 0;
int InnerIterationsDone = 0;
int SurfaceUpdateFailures = 0;
int SurfaceUpdates = 0;
int NoErrorsTrekant[MaxTrekantCodes] = {};
double SumMaxResidual = 0;
int SummedOuterIterations = 0, SummedInnerIterations = 0;

namespace {
// Sized 7 so that equation numbers 1 to 6 index it directly.
bool RelaxationWarned[7] = {};
double KeptTimeStep = -1;  // F 17 at the first setRangeTimeStep call

// F 481: the reference pressure p0 taken out of block 1 before the update, p0
// from the lowest cell of the F 91 column when it is wet, else block 1's last cell.
void subtractReferencePressure() {
    const BlockRecord& b1 = BlockTable[1];
    const int i = Fint(91, 1), j = Fint(91, 2);
    int c = 0;
    // Layer 0 of zval holds the number of the column's lowest cell as a floating value, hence the
    // cast; 0 marks a dry column.
    if (i > 0 && j > 0 && i <= ni + 1 && j <= nj + 1 && zval && zval[i][j][0] > 0) c = static_cast<int>(zval[i][j][0]);
    if (c <= 0 || c > NoCells) c = b1.cellend;
    if (c <= 0 || c > NoCells) return;
    // Read once before the loop: the reference cell can lie in block 1, and its own pressure
    // becomes 0 when the loop passes it.
    const double p0 = Cpres[c];
    for (int cc = b1.cellstart; cc <= b1.cellend; ++cc)
        if (cc > 0 && cc <= NoCells) Cpres[cc] -= p0;
}
}  // namespace

bool isMultiple(double n, double m) {
    // An interval of 0 means never due.
    if (m == 0) return false;
    // For n = 20, m = 10 the remainder is 0 and the result true; for 25 it is 5 and false. n = 0
    // is a multiple of any nonzero m, so callers that must skip iteration 0 test for it
    // themselves.
    return std::fabs(std::fmod(n, m)) < 0.001;
}

void setReportSwitch(HundredsWithJ hundreds) {
    const int it = Iter.load();
    const char f1 = Fletter(1);
    const bool everyHundred = hundreds == HundredsWithJ::Report && f1 == 'J' && isMultiple(it, 100);
    // With K 1 250, F 53 100 and no D, E or J on F 1, iterations 1 to 9, 10, 20 and so on to 90,
    // 100, 200 and 250 report, while 45 and 110 stay quiet.
    const bool report = f1 == 'D' || f1 == 'E' || it <= 9 || it == Kint(1, 1) || (it <= 99 && isMultiple(it, 10)) ||
                        isMultiple(it, Fint(53, 1)) || everyHundred;
    QuietIteration = report ? 0 : 1;
}

void wallStamp(int slot) {
    if (SlideMode != 0 || slot < 0 || slot >= WallStampSlots) return;
    WallStart[slot] = omp_get_wtime();
}

void setChunkSizes() {
    const int threads = Fint(206);
    // Without a thread count the earlier chunk sizes stay as they are.
    if (threads <= 0) return;
    // Whole-number division: 103 cells on 4 threads give 25, and the 3 left over are not in the
    // size. The sizes follow the current cell and face range, so they must be set again after the
    // range changes.
    CellChunkSize = (CellLast - CellFirst + 1) / threads;
    FaceChunkSize = (FaceLast - FaceFirst + 1) / threads;
}

double relaxationFromK3(int eq) {
    const double value = Kreal(3, eq);
    if (value != 0) return value;
    // A K 3 value of 0 counts as not given. The replacement is nonzero because setRelaxationFromK3
    // divides by the velocity factor.
    const double lower = eq >= 5 ? 0.01 : 0.001;
    // The factors are read again in each outer iteration, so the flag limits the warning to one
    // per equation until resetRelaxationWarnings.
    if (eq >= 1 && eq <= 6 && !RelaxationWarned[eq]) {
        RelaxationWarned[eq] = true;
        logPrintf("Warning: K 3 value no. %d is 0, using %lf\n", eq, lower);
    }
    return lower;
}

void resetRelaxationWarnings() {
    for (bool& w : RelaxationWarned) w = false;
}

void setRelaxationFromK3() {
    VelocityRelaxation = relaxationFromK3(1);
    InvRelaxU = 1.0 / VelocityRelaxation;
    PressureRelaxation = relaxationFromK3(4);
    KinenRelaxation = relaxationFromK3(5);
    EpsilonRelaxation = relaxationFromK3(6);
}

void clearRunStatistics() {
    SumMaxResidual = 0;
    SummedOuterIterations = 0;
    SummedInnerIterations = 0;
}

void setRangeTimeStep() {
    // The first F 17 is kept and later calls start from it, not from the current value. With F 17
    // at 10, a range behind block 1 gets 1 however often this is called, and block 1 gets 10 back.
    if (KeptTimeStep < 0) KeptTimeStep = Freal(17);
    Freal(17) = CellFirst > BlockTable[1].cellend ? KeptTimeStep / 10.0 : KeptTimeStep;
}

void hydrostaticPressure() {
    if (!zval || !Cpres || !Ccellt || NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    const int i1 = b.iend, j1 = b.jend;
    if (i1 < 0 || i1 > ni + 1 || j1 / 2 < 0 || j1 / 2 > nj + 1) return;
    // The reference is the top level of one column at the iend edge of block 1, halfway along j,
    // so pressure is 0 there. A column whose top is 0.02 higher gets 9810 * 0.02 = 196.2 in all
    // its cells, with no variation over the depth.
    const double zref = zval[i1][j1 / 2][nk];
    // Only the columns of block 1; dry columns (no lowest cell) are skipped.
    for (int i = b.iend; i >= b.istart && i >= 0; --i) {
        if (i > ni + 1) continue;
        for (int j = b.jstart; j <= b.jend; ++j) {
            if (j < 0 || j > nj + 1) continue;
            int c = static_cast<int>(zval[i][j][0]);
            if (c <= 0) continue;
            const double p = 9810.0 * (zval[i][j][nk] - zref);
            // The guard ends the upward walk even if the Ccellt links form a loop.
            for (int guard = 0; c > 0 && c <= NoCells && guard <= NoCells; ++guard) {
                Cpres[c] = p;
                c = Ccellt[c];
            }
        }
    }
}

void keepTimeStepFields() {
    const int first = CellFirst, last = CellLast;
    // This copy must come before the next one: once the old fields are overwritten, the values
    // from two steps back are lost.
    if (Fint(208) > 0 && Cxvel_old2 && Cyvel_old2 && Czvel_old2 && Cxvel_old) {
        for (int c = first; c <= last; ++c) {
            Cxvel_old2[c] = Cxvel_old[c];
            Cyvel_old2[c] = Cyvel_old[c];
            Czvel_old2[c] = Czvel_old[c];
        }
    }
    if (Cxvel_old && Cyvel_old && Czvel_old && Ckinen_old && Cepsilon_old) {
        for (int c = first; c <= last; ++c) {
            Cxvel_old[c] = Cxvel[c];
            Cyvel_old[c] = Cyvel[c];
            Czvel_old[c] = Czvel[c];
            Ckinen_old[c] = Ckinen[c];
            Cepsilon_old[c] = Cepsilon[c];
        }
    }
    if (Fint(62) == 1 && Cwq && Ccomp) {
        for (int k = 0; k < Fint(50); ++k) {
            if (!Cwq[k] || !Ccomp[k]) continue;
            for (int c = first; c <= last; ++c) Ccomp[k][c] = Cwq[k][c];
        }
    }
    // Time advances before the step is solved, so during the inner iterations stimet is the time
    // at the end of the step.
    stimet += Freal(17);
    startStepWaterAccount();
    if (levelFromTopCellPressure()) keepStepStartTopPressures();
}

// Gathers per column the sums a straight-line fit of top-cell pressure p against t needs: the
// number of samples, t, t squared, p and t times p. For p = 10, 12, 14 at t = 1, 2, 3 they are 3,
// 6, 14, 36 and 76, which gives a slope of (3*76 - 6*36) / (3*14 - 6*6) = 2.
void f143Sums() {
    ItersSinceSurfaceUpdate += 1;
    const int t = ItersSinceSurfaceUpdate;
    if (!f143flag || !f143mark || !f143count || !f143level || !f143value || !zval || !Ccellt) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        // Coarse grid levels carry a nonzero derived mark and are left out.
        if (r.derived != 0) continue;
        for (int i = r.istart; i <= r.iend; ++i) {
            if (i < 0 || i > ni + 1) continue;
            for (int j = r.jstart; j <= r.jend; ++j) {
                if (j < 0 || j > nj + 1 || zval[i][j][0] <= 0) continue;
                int top = static_cast<int>(zval[i][j][0]);
                if (top > NoCells) continue;
                for (int guard = 0; Ccellt[top] > 0 && Ccellt[top] <= NoCells && guard < NoCells; ++guard)
                    top = Ccellt[top];
                const double p = Cpres[top];
                f143flag[i][j] += 1;
                f143mark[i][j] += t;
                f143count[i][j] += t * t;
                f143level[i][j] += p;
                f143value[i][j] += t * p;
            }
        }
    }
}

// These F 36 methods go through surface() at the F 105 interval. Methods 1, 11 to 19 and 50 have
// their own branches in surfaceUpdates, and 0 belongs to pressureRuleUpdateNow.
bool scheduledSurfaceMethod(int f36) {
    switch (f36) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 21: case 30: return true;
    default: return false;
    }
}

void checkFlowRunOptions() {
    if (Fletter(1) == 'Q') {
        {
            // The inner braces end the log object before fatalExit is called.
            LogScope log;
            log.printf("Error: The F 1 Q data set in the control file is only used when generating\n");
            log.printf("the grid. It is not used when running the program\n\n");
        }
        fatalExit(-5);
    }
    if (Fint(308) > 0) {
        LogScope log;
        log.printf("Error for F 308 data set in the control file. The data set should not be \n");
        log.printf("used when computing the water flow in a KOBRU version that is not MPI enabled\n\n");
    }
}

void emptyTimeo() {
    // Opening in "w" mode is what empties the file; nothing is written to it here.
    OutputFile out("timeo", "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite("timeo");
    out.close();
    resetTimeoWarnings();
}

namespace {
std::atomic<int> SlideWaterFractionCalls{0};
}

int slideWaterFractionCalls() { return SlideWaterFractionCalls.load(); }

void slideWaterFraction() {
    SlideWaterFractionCalls += 1;
    const int block = (NoBlocks >= 2 && BlockTable[2].slide > 0) ? 2 : 1;
    const int option = Fint(289, 1);
    // Checked before the dispatch, so options 0 and 3 do not start on a time step that is
    // practically zero.
    if ((option == 0 || option == 3) && Freal(17) <= 1e-8)
        fatalLog(1, "Error: F 289 %d needs a time step (F 17). Use F 289 1 or 2 in a steady run\n\n", option);
    if (option == 3 && !Bwaterlevel) fatalLog(1, "Error: F 289 3 needs the water level array of the slide block\n\n");
    switch (option) {
    case 0: waterFraction(block); break;
    case 1: waterFractionSolve(block); break;
    case 2: waterFraction2(block); break;
    case 3: waterFraction3(block); break;
    default: break;
    }
}

// The new driver calls this only in the last permitted inner iteration, so a step that leaves the
// inner loop earlier adds nothing.
void countDefectCellShape() {
    const int c = DefMaxCell;
    if (!Ctrekant || c <= 0 || c > NoCells) return;
    const int code = Ctrekant[c];
    if (code > 0 && code < MaxTrekantCodes) NoErrorsTrekant[code] += 1;
}

void addRunStatistics(double iterRes, int innerMade) {
    SumMaxResidual += iterRes;
    SummedOuterIterations += 1;
    SummedInnerIterations += innerMade;
    InnerIterationsDone = innerMade;
    // The 1e-20 also makes the divisions floating point: 7 inner iterations over 2 outer ones
    // average 3.5, not 3.
    if (QuietIteration == 0 && Fletter(1) == 'D')
        logPrintf("Average max residual: %lf, Average number of inner iterations: %lf\n",
                  SumMaxResidual / (SummedOuterIterations + 1e-20),
                  SummedInnerIterations / (SummedOuterIterations + 1e-20));
}

bool pressureRuleUpdateNow(double residual, bool& madeInStep) {
    if (Fint(36) != 0 || Gint(6, 1) <= 0 || Kint(2, 2) != 1 || !isMultiple(Iter.load(), Kint(1, 2))) return false;
    // Within a sediment step one update is the limit, also when the step is computed again. In a
    // run of its own, several inner iterations of one outer iteration may each ask for an update.
    if (Fint(37) > 0 && (madeInStep || surfaceMadeEarlierInStep())) return false;
    const bool made = residual < Greal(6, 5);
    // Noted before the answer is returned, so an update held back by the residual is recorded as
    // well.
    noteSurfaceDue(made, Greal(6, 5), "G 6");
    madeInStep = madeInStep || made;
    return made;
}

void surfaceUpdates(double iterRes, SurfaceRule rule) {
    const bool mainLoop = rule == SurfaceRule::MainLoop;
    const int f36 = Fint(36);
    const int it = Iter.load();
    // A step of a sediment run computed again keeps the update it made.
    if (Fint(37) > 0 && surfaceMadeEarlierInStep()) return;
    const bool mainLoopAllows = !mainLoop || (Fint(432) == 0 && SlideMode == 0);
    if (mainLoopAllows && scheduledSurfaceMethod(f36) && Kint(2, 2) == 1 && it != 0 && isMultiple(it, Fint(105))) {
        // With F 224 at 0.01, a residual of 0.005 allows the update and 0.02 does not. A negative
        // F 224 turns to residual no. 4 and the fixed limit 0.001 instead.
        const bool allowed = Freal(224) > iterRes || (Freal(224) < 0 && MaxResidual[4] < 0.001) || Fint(308) > 0 ||
                             (mainLoop && f36 == 3);
        noteSurfaceDue(allowed, Freal(224), "F 224");
        if (allowed) {
            watchedSurfaceUpdate(iterRes, [mainLoop] {
                // Done inside the callback so that the shift comes directly before surface() reads
                // the run's fields.
                if (mainLoop && Fint(481) > 0) subtractReferencePressure();
                surface();
            });
            SurfaceUpdates += 1;
        } else {
            SurfaceUpdateFailures += 1;
        }
    }
    // These methods have no residual limit: the update is made however large the residual is, and
    // the two counters above do not include it.
    if ((f36 == 1 || (f36 >= 11 && f36 <= 19)) && Kint(2, 2) == 1 && it != 0 && Fint(236, 1) <= 1) {
        noteSurfaceDue(true, 0, "");
        watchedSurfaceUpdate(iterRes, [] { surface_tfs(0, 1); });
    }
    if (f36 == 50 && isMultiple(it, Fint(105))) {
        noteSurfaceDue(true, 0, "");
        watchedSurfaceUpdate(iterRes, [] { surfaceFromLevelChange(); });
    }
}

void endOfRunRestore() {
    // Reading K 3 again undoes factors that were changed during the run.
    setRelaxationFromK3();
    Fint(113) = F113Copy;
    FlowRunning = 0;
}

void restoreFlushedSettings() {
    Fint(159, 2) = F159Flag;
    Fint(159, 5) = F159Fifth;
    Fint(168) = F168Flag;
}

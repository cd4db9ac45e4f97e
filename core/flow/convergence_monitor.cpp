#include "core/flow/convergence_monitor.h"

#include "core/flow/residual_hold.h"
#include "core/flow/surface_verdict.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/residual_diagnostics.h"
#include "core/surface/pressure_rule.h"
#include "core/surface/surface_pressure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

double ResMax = 0, ResMaxPrevious = 0;
int ResMaxEquation = 0;
int RunFlushings = 0;

namespace {

// The volume of the active cells when the current time step began, and the
// time of that step (NaN: no step began in this program run).
double StepStartVolume = 0;
double StepStartTime = std::nan("");

double activeWaterVolume() {
    if (!Cvol) return 0.0;
    double v = 0;
    for (int c = CellFirst; c <= CellLast; ++c) v += Cvol[c];
    return v;
}

bool validCell(int c) { return c > 0 && c <= NoCells; }

void appendZembarRow() {
    OutputFile out("zembar", "a");
    std::FILE* f = out.get();
    if (!f) return;  // the history is optional
    std::fprintf(f, "%d %lf %lf %lf %lf %lf %lf\n", Iter.load(), MaxResidual[1], MaxResidual[2], MaxResidual[3],
                 MaxResidual[4], MaxResidual[5], MaxResidual[6]);
    out.close();
}

void timeLines(LogScope& log) {
    if (stimet < 10000)
        log.printf("Time: %lf seconds\n", stimet);
    else if (stimet < 5000000)
        log.printf("Time: %lf hours\n", stimet / 3600.0);
    else
        log.printf("Time: %lf days\n", stimet / 86400.0);
    for (int g = 1; g <= 2; ++g)
        log.printf("Water discharge (l/s), group %d: %lf, surfno: %d\n", g, GroupDischarge[g],
                   DischargeGroups ? DischargeGroups[g].surfno : 0);
    for (int g = 3; g <= 9 && GroupDischarge[g] > 1e-20; ++g)
        log.printf("Water discharge (l/s), group %d: %lf\n", g, GroupDischarge[g]);
}

// The P 11 lines of the report, one writer per value of P 11.
void amountLine(LogScope& log) {
    if (Fint(50) < 2 || !Cwq || !Cwq[1] || !Cvol) return;
    double sum = 0;
    for (int c = CellFirst; c <= CellLast; ++c) sum += Cwq[1][c] * Cvol[c];
    log.printf("Amount: %e\n", sum);
}

void surfaceConcentrationLine(LogScope& log) {
    if (Fint(50) < 1 || !Cwq || !Cwq[0] || !Cvol || !Ccellt) return;
    double sum = 0, vol = 0;
    for (int c = CellFirst; c <= CellLast; ++c) {
        if (Ccellt[c] != 0) continue;
        sum += Cwq[0][c] * Cvol[c];
        vol += Cvol[c];
    }
    log.printf("Average surface conc.: %e\n", vol > 0 ? sum / vol : 0.0);
}

void topVelocityLine(LogScope& log) {
    if (!Ccellt || !Cxvel || !Cyvel) return;
    double u = 0, v = 0;
    int n = 0;
    for (int c = CellFirst; c <= CellLast; ++c) {
        if (Ccellt[c] != 0) continue;
        u += Cxvel[c];
        v += Cyvel[c];
        ++n;
    }
    if (n > 0) u /= n, v /= n;
    log.printf("Average top velocity: %e\n", std::sqrt(u * u + v * v));
}

void countsLine(LogScope& log) {
    log.printf("Number of cells: %d, surfaces: %d, points: %d\n", NoCells, NoSurfaces, NoPoints);
}

void shearProfileLines(LogScope& log) {
    if (!Ccellb || !Ccellt || !Cxcenter || !Czcenter || !Ckdist || !Ckinen) return;
    log.printf("x,z_bed,z_surf,shear\n");
    for (int c = CellFirst; c <= CellLast; ++c) {
        if (Ccellb[c] != 0) continue;
        int top = c;
        for (int guard = 0; Ccellt[top] > 0 && guard < NoCells; ++guard) top = Ccellt[top];
        log.printf("%lf %lf %lf %lf\n", Cxcenter[c], Czcenter[c] - Ckdist[c], Czcenter[top] + Ckdist[top],
                   300.0 * Ckinen[c]);
    }
}

// The cell lines of a divergence report for the cell with the largest defect.
void divergedCellLines(LogScope& log, int c) {
    if (!validCell(c)) return;
    log.printf("Max. water defect in cell %d\n", c);
    if (Pz && Cpoint1) {
        log.printf("Corner heights Pz(1-4): %lf %lf %lf %lf\n\n", Pz[Cpoint5[c]] - Pz[Cpoint1[c]],
                   Pz[Cpoint6[c]] - Pz[Cpoint2[c]], Pz[Cpoint7[c]] - Pz[Cpoint3[c]], Pz[Cpoint8[c]] - Pz[Cpoint4[c]]);
    }
    const int b = Cbedcell ? Cbedcell[c] : 0;
    if (b > 0 && Bkooi && Bkooj && zval) {
        const int i = Bkooi[b], j = Bkooj[b];
        if (i >= 1 && i <= ni + 1 && j >= 1 && j <= nj + 1) {
            const int pi[4] = {i - 1, i, i, i - 1};
            const int pj[4] = {j - 1, j - 1, j, j};
            auto line = [&](const char* fmt, auto value) {
                log.printf(fmt, value(pi[0], pj[0]), value(pi[1], pj[1]), value(pi[2], pj[2]), value(pi[3], pj[3]));
            };
            line("Corner zval[1]:       %lf %lf %lf %lf\n", [](int a, int bb) { return zval[a][bb][1]; });
            line("Corner zval[znumber]: %lf %lf %lf %lf\n", [](int a, int bb) { return zval[a][bb][nk]; });
            if (Surfaces) line("Corner Surfaces[LB]:  %lf %lf %lf %lf\n", [](int a, int bb) { return Surfaces[3][a][bb]; });
        }
    }
    if (Cepsilon && Csource && Cap)
        log.printf("Epsilon = %lf, Source = %lf, Cap = %lf, S/Cap = %lf\n", Cepsilon[c], Csource[c], Cap[c],
                   Csource[c] / Cap[c]);
}

// A face of less area than this lets no water through: the surface at its
// side has fallen to the bed.
constexpr double DryFaceArea = 1e-12;  // m2

// Whether a group's listed faces are faces of this grid and all without
// area; a list of no face of this grid is not judged here.
bool listedFacesDry(const DischargeGroup& d) {
    if (!Fareas) return false;  // no geometry yet
    const int n = std::min(std::max(d.surfno, 0), MaxGroupFaces);
    double area = 0.0;
    int faces = 0;
    for (int q = 0; q < n; ++q)
        if (d.surflist[q] >= 1 && d.surflist[q] <= NoSurfaces) {
            area += Fareas[d.surflist[q]];
            ++faces;
        }
    return faces > 0 && area < DryFaceArea;
}

// The first discharge group that carries water but has no face to let it
// through (0: none): its build found no face (and said "Zero inflow/outflow
// area" in the log), or its faces are left without area (a series that
// takes the water out faster than it comes drew the surface at the outlet
// down to the bed, and the group's discharge went nowhere, step after step).
// The lines below do not repeat that text: "inflow" is also the name of a
// case file, and a last line should name only the files it means.
int groupWithoutFaces() {
    if (!DischargeGroups) return 0;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const bool carries = std::fabs(d.discharge) > 1e-20 || std::fabs(GroupDischarge[g]) > 1e-8;
        if (d.nosides > 0 && carries && (d.surfno == 0 || listedFacesDry(d))) return g;
    }
    return 0;
}

// The line of a group without a wet face: its water has nowhere to go, and
// no relaxation or surface method changes that.
bool dryGroupLine(LogScope& log, const char* stop) {
    const int g = groupWithoutFaces();
    if (!g) return false;
    const DischargeGroup& d = DischargeGroups[g];
    const double litres = std::fabs(GroupDischarge[g]) > 1e-8 ? GroupDischarge[g] : d.discharge;
    const bool transient = Freal(17) > 1e-8;
    // Faces without area: the build found them and warned of nothing.
    if (d.surfno > 0)
        log.printf("\nWarning: Zero inflow/outflow area for discharge group no. %d\nIts %d faces have no area left: "
                   "the water surface at its side lies on the bed\n",
                   g, d.surfno);
    if (d.inflow == 0 && transient && Fint(234) != 4) {
        log.printf("%s at t = %.3f s: discharge group %d, which takes %.1f l/s out, had no wet face left (the "
                   "zero area warned above), so its discharge had nowhere to go: the surface at the outlet fell "
                   "below its faces, as a series that takes the water out faster than it comes drains it; for a free "
                   "outflow use the level outlet (F 234 4 with the outlet level as the fifth value of the I lines, "
                   "docs/unsteady-runs.md), or give the outflow group the series of the discharge that comes in\n",
                   stop, stimet, g, litres);
        return true;
    }
    char when[64] = "";
    if (transient) std::snprintf(when, sizeof when, " at t = %.3f s", stimet);
    log.printf("%s%s: discharge group %d, which %s %.1f l/s, had no wet face (the zero area warned above), so "
               "its discharge had nowhere to go: its side lies above the water surface or its levels below the "
               "bed; raise the start water level at that side (W 1, koosurf, or a surface that slopes with the "
               "bed) or move the group's faces into the water (F 314, the discharge editor)\n",
               stop, when, g, d.inflow != 0 ? "brings in" : "takes out", litres);
    return true;
}

}  // namespace

bool dryDischargeGroupLine(LogScope& log) { return dryGroupLine(log, "The flow stopped"); }

bool dryDischargeGroupStop() {
    if (!groupWithoutFaces()) return false;
    {
        LogScope log;
        dryGroupLine(log, "The flow stopped");
    }
    StatusText.set("Error: a discharge group has no wet face  ");
    recordFlowOutcome(FlowOutcome::StoppedOnError);
    FlowRunning = 0;
    ErrorBreak = 1;
    return true;
}

void continuityAdviceLine(LogScope& log) {
    if (dryGroupLine(log, "The flow stopped on continuity")) return;
    // In a transient run the surface of the pressure rule stores no water: a
    // hydrograph whose outflow lags its inflow stops here, and the line says
    // what carries one.
    if (Freal(17) > 1e-8)
        log.printf("The surface of this transient run stores no water (F 36 0 sets it from the pressures), so "
                   "the water that came in and did not go out had nowhere to go at t = %.3f s: give the "
                   "outflow group the series of the discharge that comes in, or use the level change with "
                   "top-cell storage for a flood wave (F 36 50 with F 105 1, F 419 2, F 271 2 and K 5 0 0 0 1 0 0; "
                   "docs/unsteady-runs.md)\n",
                   stimet);
    else
        log.printf("The flow stopped on continuity: the water that comes in does not go out, and a water surface "
                   "that does not store water (F 36 0) has no room for the difference: give the discharge groups "
                   "that bring it in and take it out the same discharge (F 237), or use a surface method that "
                   "stores water (docs/unsteady-runs.md)\n");
}

namespace {
// Below these K 3 relaxes strongly already: a lower value no longer steadies
// a flow that breaks down, and a value far below 0.3 only slows it.
constexpr double StrongVelocityRelaxation = 0.2;
constexpr double StrongPressureRelaxation = 0.1;
// A move of the surface this much larger than its tolerance in one update
// (or than half a metre, where there is none) is no settling surface.
constexpr double SurfaceJumpFactor = 100, SurfaceJump = 0.5;

// A K 3 factor as the flow loops take it: as given, a 0 as 0.001.
double relaxationUsed(double given) { return given != 0 ? given : 0.001; }

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// How far to lower the relaxation of the velocities and of the pressure
// correction from the case's own K 3 ("the velocities from 0.8 to 0.5 and
// the pressure correction from 0.3 to 0.2"); empty when both relax strongly
// already.
std::string lowerRelaxation() {
    const double velocity = relaxationUsed(Kreal(3, 1)), pressure = relaxationUsed(Kreal(3, 4));
    std::string lower;
    if (velocity > StrongVelocityRelaxation)
        lower = "the velocities from " + number(velocity) + " to " + number(velocity > 0.5 ? 0.5 : velocity / 2);
    if (pressure > StrongPressureRelaxation)
        lower += (lower.empty() ? "" : " and ") + std::string("the pressure correction from ") + number(pressure) +
                 " to " + number(pressure > 0.2 ? 0.2 : pressure / 2);
    return lower;
}

std::string strongRelaxation() {
    return "K 3 relaxes the velocities (" + number(relaxationUsed(Kreal(3, 1))) + ") and the pressure correction (" +
           number(relaxationUsed(Kreal(3, 4))) + ") strongly already, and a lower relaxation will not help";
}
}  // namespace

void divergenceAdviceLine(LogScope& log) {
    if (dryGroupLine(log, "The flow diverged")) return;
    const bool transient = Freal(17) > 1e-8;
    char when[200];
    if (transient)
        std::snprintf(when, sizeof when, "The flow diverged at t = %.3f s, in a time step of %g s with %d inner iterations",
                      stimet, Freal(17), Fint(33, 2));
    else
        std::snprintf(when, sizeof when, "The flow diverged at iteration %d", Iter.load());
    // A surface that jumped in its last update broke the flow, not the step size.
    SurfaceMove m;
    if (lastSurfaceMove(m) && m.move > (m.tolerance > 0 ? SurfaceJumpFactor * m.tolerance : SurfaceJump)) {
        // The pressure rule's depth floor (F 132) at the speed of a flow far
        // from its surface can ask for metres: then the floor is the cause
        // and no start nearer the settled surface helps while it stands.
        const FloorLift f = Fint(323) == 1 || Fint(323) == 2 ? FloorLift{} : lastFloorLift();
        if (f.i >= 0 && ((f.i == m.i && f.j == m.j) || f.lift >= 0.5 * m.move)) {
            log.printf("%s after the last update of the water surface (iteration %d) moved it by %.3f m at grid "
                       "point (%d, %d), far more than its tolerance %g m: the depth floor of F 132 %g lifted grid "
                       "point (%d, %d) %.3f m above the level the flow's pressure asked for, to %.3f m deep, the "
                       "depth at which its speed there, %.3f m/s, runs at Froude number %g; the floor grows with "
                       "the square of the speed, and a flow far from its settled surface runs fast: remove F 132 "
                       "(wherever the flow runs faster than Froude number %g its floor holds the surface above the "
                       "level the flow asks for)\n",
                       when, m.iteration, m.move, m.i, m.j, m.tolerance, Freal(132), f.i, f.j, f.lift, f.depth,
                       f.speed, Freal(132), Freal(132));
            return;
        }
        log.printf("%s after the last update of the water surface (iteration %d) moved it by %.3f m at grid point "
                   "(%d, %d), far more than its tolerance %g m: the surface, not the relaxation, is the likely "
                   "cause, and a lower K 3 will not help; start from a water surface nearer the settled one "
                   "(koosurf), and look at the discharges against the cross-section and the level kept at the "
                   "reference column (F 91, G 6)\n",
                   when, m.iteration, m.move, m.i, m.j, m.tolerance);
        return;
    }
    const std::string lower = lowerRelaxation();
    if (transient) {
        if (!lower.empty())
            log.printf("%s: shorten the time step or give it more inner iterations (F 33), or lower the relaxation "
                       "(K 3), %s for example\n",
                       when, lower.c_str());
        else
            log.printf("%s: shorten the time step or give it more inner iterations (F 33); %s\n", when,
                       strongRelaxation().c_str());
    } else if (!lower.empty()) {
        log.printf("%s: lower the relaxation of the velocities and the pressure correction (K 3), %s for example, or "
                   "start from a water surface nearer the settled one (koosurf)\n",
                   when, lower.c_str());
    } else {
        log.printf("%s: %s; start from a water surface nearer the settled one (koosurf), and look at the case: the "
                   "discharges against the cross-section, the bed and the grid near the inflow, the roughness (F 16)\n",
                   when, strongRelaxation().c_str());
    }
}

void startStepWaterAccount() {
    StepStartVolume = activeWaterVolume();
    StepStartTime = stimet;
}

double unstoredInflow() {
    const double dt = Freal(17);
    // Without a step begun at the current time nothing is known to be stored.
    if (!(dt > 1e-8) || !(StepStartTime == stimet)) return Cont;
    return Cont - 1000.0 * (activeWaterVolume() - StepStartVolume) / dt;
}

bool continuityBroken() {
    if (Fint(36) != 0 || Fint(85) != 0) return false;
    const double scale = ResidualScale[4];
    return std::fabs(Cont) / scale > 1e-6 && std::fabs(unstoredInflow()) / scale > 1e-6;
}

double largestResidual(int& equation) {
    equation = 0;
    double largest = 0;
    for (int k = 1; k <= 6; ++k) {
        if (MaxResidual[k] < 1e-90) MaxResidual[k] = 0;  // also leaves a NaN alone
        if (std::isnan(MaxResidual[k])) {
            if (!std::isnan(largest)) {
                largest = MaxResidual[k];
                equation = k;
            }
        } else if (!std::isnan(largest) && MaxResidual[k] > largest) {
            largest = MaxResidual[k];
            equation = k;
        }
    }
    return largest;
}

void p11Lines(LogScope& log, P11Lines lines) {
    using Writer = void (*)(LogScope&);
    static const Writer writers[] = {nullptr, amountLine, surfaceConcentrationLine, topVelocityLine, countsLine,
                                     shearProfileLines};
    const int what = Pint(11);
    const int last = lines == P11Lines::WithShearProfile ? 5 : 4;
    if (what >= 1 && what <= last) writers[what](log);
}

int watersolver(int m) {
    const int defectCell = DefMaxCell;
    const char f1 = Fletter(1);
    const bool transient = Freal(17) > 1e-8;

    // 1. The largest residual and its equation.
    ResMaxPrevious = ResMax;
    int eq = 0;
    ResMax = largestResidual(eq);
    ResMaxEquation = eq;
    const bool notNumber = std::isnan(ResMax);
    noteLargestResidual(Iter.load(), ResMax);

    int stop = 0;
    bool writeResults = false, diagnostics = false;
    {
        // Opened at the first line (most iterations of a quiet run write
        // none); ends the process with -3 when "ravavu" cannot be opened.
        LogScope log(LogOpen::OnFirstWrite);

        // 3. The iteration report.
        const bool lastInner = m == Fint(33, 2);
        const bool stepEnds = transient && Freal(54) > ResMax && Fint(308) == 0;
        if (QuietIteration == 0 && (lastInner || stepEnds)) {
            log.printf("Iter: %d, Resid: %8.2le %8.2le %8.2le %8.2le %8.2le %8.2le\n", Iter.load(), MaxResidual[1],
                       MaxResidual[2], MaxResidual[3], MaxResidual[4], MaxResidual[5], MaxResidual[6]);
            if (f1 == 'D') {
                const int c = validCell(DefMaxCell) && Cxvel ? DefMaxCell : 0;
                log.printf("Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", Cont, DefMax, DefMaxCell,
                           c ? Cxvel[c] : 0.0, c ? Cyvel[c] : 0.0, c ? Czvel[c] : 0.0);
                if (transient && NoTimeiSteps > 0) timeLines(log);
            }
            if (Fint(293) == 1) appendZembarRow();
            if (f1 == 'D')
                log.printf("NoCells = %d, NoSurfaces = %d, NoPoints = %d, InnerIter = %d\n", NoCells, NoSurfaces,
                           NoPoints, m);
            if (f1 == 'P' && SlideMode == 0) {
                for (int k = 1; k <= 32; ++k)
                    log.printf("OpenMP %d = %.16g, %16lf\n", k, WallStart[k] - WallStart[0],
                               WallStart[k] - WallStart[k - 1]);
            }
            p11Lines(log, P11Lines::WithShearProfile);
        }

        // 4. Progress line.
        StatusText.format("%d ResMax: %8.2e for eq: %d", Iter.load(), ResMax, eq);

        bool flushed = false;
        // A flow converged on a surface that its update has not yet
        // confirmed goes on to the next update (surface_verdict.h); the
        // continuity test, which a converged flow never reaches, stays silent.
        const bool flowConverged = !notNumber && ResMax < ConvergedResMax && (Freal(17) < 1e-8 || Fint(221) == 1) && Fint(308) == 0;
        const bool surfaceWaits = flowConverged && !surfaceAllowsConvergence(log);
        if (flowConverged && !surfaceWaits) {
            // 5. Converged.
            log.printf("Solution converged\n");
            StatusText.set("Solution converged  ");
            recordFlowOutcome(FlowOutcome::Converged);
            stop = 1;
            writeResults = true;
        } else if (!notNumber && Fint(219) > 0 && ResMax > 5e8 && ResMax > ResMaxPrevious && RunFlushings < Fint(219)) {
            // 6. Large and growing: restart from a safe state.
            ++RunFlushings;
            TotalFlushings += 1;
            log.printf("Solution flushed at Iter=%d, InnerIter=%d, Residual=%lf, relax=%lf, TotalFlushings = %d\n",
                       Iter.load(), m, ResMax, PressureRelaxation, static_cast<int>(TotalFlushings));
            flushSolution(RunFlushings);
            flushed = true;
        }
        if (!stop && !flushed && (notNumber || (ResMax > Freal(301) && RunFlushings >= Fint(219)))) {
            // 7. Diverged.
            log.printf("Solution diverged after %d inner and %d outer iterations\n", m, Iter.load());
            log.printf("Max residual is %le\n", ResMax);
            if (f1 == 'D') {
                divergedCellLines(log, defectCell);
                if (UnstrucType <= 1) {
                    log.printf("A possible reason is that an older version of the unstruc file is used\n");
                    log.printf("and the corresponding koordina file is not read or the G 1 data set is changed\n\n");
                }
            }
            StatusText.set("Solution diverged  ");
            recordFlowOutcome(FlowOutcome::Diverged);
            ErrorBreak = 1;
            FlowRunning = 0;
            stop = 1;
            diagnostics = true;
        }
        if (!stop && !surfaceWaits && continuityBroken()) {
            // 8. Continuity broken with a fixed surface: inflow that is neither
            // let out nor stored.
            log.printf("Error in continuity, WaterSolve. Defect = %lf l/s\n", unstoredInflow());
            continuityAdviceLine(log);
            StatusText.set("Error in continuity  ");
            recordFlowOutcome(FlowOutcome::StoppedOnError);
            FlowRunning = 0;
            ErrorBreak = 1;
            stop = 1;
        }
        if (!stop && Fint(183) == 99) {
            // 9. Debug stop: the results are written after the log is closed.
            StatusText.set("Stopped for debug info    ");
            recordFlowOutcome(FlowOutcome::NotConverged);
            stop = 2;
        }
    }  // the log is closed on every path

    if (writeResults) {
        FlowRunning = 0;
        WriteReason.set("Written from watersolver due to convergence");
        writeOutputFiles();
    } else if (diagnostics) {
        residualDiagnostics();
        // The diagnostics end with the grid check's lines: the reason and
        // what to change come last.
        LogScope log;
        divergenceAdviceLine(log);
    } else if (stop == 2) {
        writeOutputFiles();
        FlowRunning = 0;
        ErrorBreak = 1;
    }
    return stop ? 1 : 0;
}

void flushSolution(int n) {
    const int first = CellFirst, last = CellLast;

    // 1. Fields back to a safe state.
    if (Fint(168) <= 1) {
        auto clip = [](double v, double lo, double hi) {
            if (std::isnan(v)) return lo;
            return v < lo ? lo : (v > hi ? hi : v);
        };
        // A steady run may have no old copies: then the current values are clipped.
        const double* u0 = Cxvel_old ? Cxvel_old : Cxvel;
        const double* v0 = Cyvel_old ? Cyvel_old : Cyvel;
        const double* w0 = Czvel_old ? Czvel_old : Czvel;
        for (int c = first; c <= last; ++c) {
            Cxvel[c] = clip(u0[c], -1.0, 1.0);
            Cyvel[c] = clip(v0[c], -1.0, 1.0);
            Czvel[c] = clip(w0[c], -0.1, 0.1);
            if (Ckinen_old) Ckinen[c] = Ckinen_old[c];
            if (Cepsilon_old) Cepsilon[c] = Cepsilon_old[c];
            Cpres[c] = 0;
        }
    } else {
        for (int c = first; c <= last; ++c) {
            Cpres[c] = Cxvel[c] = Cyvel[c] = Czvel[c] = 0;
            if (Cxvel_old) Cxvel_old[c] = 0;
            if (Cyvel_old) Cyvel_old[c] = 0;
            if (Czvel_old) Czvel_old[c] = 0;
            Ckinen[c] = Cepsilon[c] = 1e-4;
            if (Ckinen_old) Ckinen_old[c] = 1e-4;
            if (Cepsilon_old) Cepsilon_old[c] = 1e-4;
        }
    }

    // 2. One setting changed per restart.
    if (n == 2) {
        if (Fint(159, 5) != 2)
            Fint(159, 5) = 2;
        else if (Fint(159, 2) != 9)
            Fint(159, 2) = 9;
    } else if (n == 3) {
        if (Fint(159, 2) == 0) Fint(159, 2) = 9;
    } else if (n == 4) {
        Fint(113) = Fint(113) == 0 ? 7 : 0;
    } else if (n == 5 && Fint(168) > 1) {
        Fint(168) = 1;
    } else {
        PressureRelaxation *= 0.5;
        VelocityRelaxation *= 0.5;
        KinenRelaxation *= 0.5;
        EpsilonRelaxation *= 0.5;
        InvRelaxU *= 2.0;
    }

    // 3. A new grid with the changed generation switches.
    if (n == 2 || n == 3) {
        generateGrid();  // a failed rebuild ends the run: no iterating on half a grid
        metric();
        BedMake();
    }

    // 4. Surface pressure reset.
    if (Fint(549) == 1) {
        const int saved = Fint(128);
        Fint(128) = 3;
        resetSurfacePressure();
        Fint(128) = saved;
    }

    // 5. The control file's grid switches back once the second one was changed.
    if (Fint(159, 2) != F159Flag) {
        Fint(159, 2) = F159Flag;
        Fint(159, 5) = F159Fifth;
    }
}

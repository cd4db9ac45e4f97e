// The fast coupled flow driver (F 170 >= 1): set-up, outer iterations (steady
// iterations or time steps) and inner iterations in which one U assembly of
// the neighbour coefficients serves U, V, W, k and epsilon, solved together,
// followed by the pressure correction, the constituents, the report, the
// stopping tests and the surface updates.
//
// A residual that is not a number ends the run as a divergence (it would pass
// both the convergence and the divergence test otherwise).
#include "core/flow/fast_flow.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_correction.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/flow_run.h"
#include "core/flow/flow_phases.h"
#include "core/flow/flow_sources.h"
#include "core/flow/flux_adjustments.h"
#include "core/flow/limiters.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/wall_laws.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/params_f1.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/restart_files.h"
#include "core/results/timeo_file.h"
#include "core/flow/surface_verdict.h"
#include "core/surface/surface_update.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int Fields = 5;                  // U, V, W, k, epsilon
constexpr double StartResidual = 1e4;      // ResMax before the first residual is known
constexpr double Converged = 0.001;        // steady runs end below this ResMax
constexpr double HandOverLimit = 1e6;      // surface updates only below this ResMax
constexpr double EpsilonFloor = 1e-16;
constexpr double EmptyDiagonal = 1e-30;    // a pressure cell without coefficients takes Cap 1

void (*FastFlowObserver)() = nullptr;

void ownFaceCoefficients() {
    if (Fint(206) > 0)
        faceCoefficientsChunked();
    else
        faceCoefficients(FaceFirst, FaceLast);
}

const FastFlowStages OwnStages{eddyViscosity, ownFaceCoefficients, computeResidualsFast, solveCoupledFields,
                               constituentStep};
FastFlowStages Stages = OwnStages;

// The five fields with their rows, gathered once per stage.
struct CoupledRows {
    double* field[Fields];
    double* work[Fields];
    double* coeff[Fields];
    double* source[Fields];
};

CoupledRows coupledRows() {
    CoupledRows r;
    double* const fields[Fields] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon};
    for (int l = 0; l < Fields; ++l) {
        r.field[l] = fields[l];
        r.work[l] = FastSolverWork[l];
        r.coeff[l] = FastCoeff[l];
        r.source[l] = Csourcem[l];
    }
    return r;
}

// The thread's part of a range inside a stage's region; the whole range
// without threads (F 206 0).
struct ThreadPart {
    int chunks;
    bool threaded;
    IndexRange of(int first, int last) const {
        return threaded ? myThreadRange(first, last, chunks) : IndexRange{first, last};
    }
};

// Runs body(part) once per thread of one F 206 region, or once serially.
template <class Body>
void stageRegion(const Body& body) {
    const int chunks = Fint(206);
    if (chunks <= 0) {
        body(ThreadPart{1, false});
        return;
    }
#pragma omp parallel num_threads(chunks)
    body(ThreadPart{chunks, true});
}

// ------------------------------------------------------------ central coefficients

template <bool Transient, bool Second>
void centralRange(const CoupledRows& r, const double* const old[Fields], const double relax[Fields], double dt,
                  int first, int last) {
    for (int c = first; c <= last; ++c) {
        double neighbours = Caw[c] + Cas[c] + Cae[c] + Can[c] + Cat[c] + Cab[c];
        if constexpr (Second) neighbours += Caww[c] + Cass[c] + Caee[c] + Cann[c] + Catt[c] + Cabb[c];
        const double t = Transient ? 1000.0 * Cvol[c] / dt : 0.0;
        for (int l = 0; l < Fields; ++l) {
            double a = r.coeff[l][c];
            double s = r.source[l][c];
            if constexpr (Transient) {
                a += t;
                s += t * old[l][c];
            }
            a = (a + neighbours) / relax[l];
            s += (1.0 - relax[l]) * a * r.field[l][c];
            r.source[l][c] = s;
            r.coeff[l][c] = 1.0 / a;
        }
        CinvAp[c] = r.coeff[0][c];
    }
}

using CentralFn = void (*)(const CoupledRows&, const double* const*, const double*, double, int, int);

// ------------------------------------------------------------ pressure diagonal

template <bool Isolated>
void pressureDiagonalRange(int first, int last, double extra) {
    for (int c = first; c <= last; ++c) {
        const double sum = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
        double a = sum < EmptyDiagonal ? 1.0 : sum;
        if constexpr (Isolated) {
            if (Ccellt[c] <= 0 && Ccellb[c] <= 0) {
                const int sides = (Ccellw[c] > 0) + (Ccells[c] > 0) + (Ccelle[c] > 0) + (Ccelln[c] > 0);
                if (sides <= 1) a += extra * Cvol[c];
            }
        }
        Cap[c] = a;
    }
}

// ------------------------------------------------------------ driver steps

void wholeRange() {
    CellFirst = 1;
    CellLast = NoCells;
    FaceFirst = 1;
    FaceLast = NoSurfaces;
}

// Inner step 2: without nested interface faces the whole grid; with them the
// range ends with the last ordinary block that is not a nested block of
// level 1.
void innerRange() {
    CellFirst = 1;
    FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    if (NoInterfaceFaces < 1) return;
    for (int b = 1; b <= NoBlocks && b < BlockTableSize; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.nested == 1 || r.kind != 0) continue;
        CellLast = r.cellend;
        FaceLast = r.surfend;
    }
}

void pressureFluxes() {
    if (Fint(206) <= 0 || g50Serial(4))
        faceFluxes(FaceFirst, FaceLast);
    else
        faceFluxesChunks(FaceFirst, FaceLast);
}

void zeroCorrection() {
    double* const p = Cf;
    double* const p2 = Cf2;
    stageRegion([p, p2](const ThreadPart& part) {
        const IndexRange r = part.of(CellFirst, CellLast);
        for (int c = r.first; c <= r.last; ++c) p[c] = 0.0;
        if (p2)
            for (int c = r.first; c <= r.last; ++c) p2[c] = 0.0;
    });
}

bool resultsDue(int iter) {
    // A sediment step's files are the sediment run's to write, after its bed change.
    if (Fint(37) > 0) return false;
    return (Pint(10) != 0 && isMultiple(iter + 1, Pint(10))) || (Pint(15) != 0 && iter > Pint(15));
}

// The two report lines of the last inner iteration and the P 11 line.
void reportLines(LogScope& log) {
    const int it = Iter.load();
    log.printf("Iter: %d, Resid: %8.2e %8.2e %8.2e %8.2e %8.2e %8.2e\n", it, MaxResidual[1], MaxResidual[2],
               MaxResidual[3], MaxResidual[4], MaxResidual[5], MaxResidual[6]);
    const int c = DefMaxCell > 0 && DefMaxCell <= NoCells ? DefMaxCell : 0;
    log.printf("Cont: %8.2e, DefMax: %8.2e, U,V,W(%d): %8.2e %8.2e %8.2e\n", Cont, DefMax, DefMaxCell, Cxvel[c],
               Cyvel[c], Czvel[c]);
    p11Lines(log, P11Lines::UpToCounts);
}

enum class Verdict { GoOn, Converged, Stop };

// Inner steps 30 to 36: ResMax, the report, the status text and the stopping
// tests, with the log open. The caller writes the results of a converged run.
// The verdict that stops the run is recorded as the flow outcome.
Verdict judge(int inner, int lastInner, double& resMax, int& equation) {
    LogScope log;  // ends the process with -3 when "ravavu" cannot be opened
    equation = 0;
    resMax = largestResidual(equation);
    if (inner == lastInner && QuietIteration != 1) reportLines(log);
    StatusText.format("%d ResMax: %8.2e for eq: %d", Iter.load(), resMax, equation);

    const bool notNumber = std::isnan(resMax);
    if (!notNumber && resMax < Converged && Freal(17) < 1e-8) {
        // A surface its update has not yet confirmed: on to the next update.
        if (!surfaceAllowsConvergence(log)) return Verdict::GoOn;
        log.printf("Solution converged\n");
        StatusText.set("Solution converged  ");
        recordFlowOutcome(FlowOutcome::Converged);
        return Verdict::Converged;
    }
    if (notNumber || resMax > Freal(301)) {
        log.printf("Solution diverged\n");
        divergenceAdviceLine(log);
        StatusText.set("Solution diverged  ");
        recordFlowOutcome(FlowOutcome::Diverged);
        ErrorBreak = 1;
        FlowRunning = 0;
        return Verdict::Stop;
    }
    if (continuityBroken()) {
        log.printf("Error in continuity\n");
        continuityAdviceLine(log);
        StatusText.set("Error in continuity  ");
        recordFlowOutcome(FlowOutcome::StoppedOnError);
        FlowRunning = 0;
        ErrorBreak = 1;
        return Verdict::Stop;
    }
    return Verdict::GoOn;
}

}  // namespace

void setFastFlowStages(const FastFlowStages& stages) {
    Stages.eddyViscosity = stages.eddyViscosity ? stages.eddyViscosity : OwnStages.eddyViscosity;
    Stages.faceCoefficients = stages.faceCoefficients ? stages.faceCoefficients : OwnStages.faceCoefficients;
    Stages.residuals = stages.residuals ? stages.residuals : OwnStages.residuals;
    Stages.coupledSolve = stages.coupledSolve ? stages.coupledSolve : OwnStages.coupledSolve;
    Stages.constituents = stages.constituents ? stages.constituents : OwnStages.constituents;
}

void resetFastFlowStages() { Stages = OwnStages; }

void setFastFlowObserver(void (*observer)()) { FastFlowObserver = observer; }

void fastStartAssembly() {
    const CoupledRows r = coupledRows();
    const int cells = NoCells, first = CellFirst, last = CellLast;
    stageRegion([&r, cells, first, last](const ThreadPart& part) {
        const IndexRange all = part.of(1, cells);
        for (int l = 0; l < Fields; ++l) {
            const double* const from = r.field[l];
            double* const to = r.work[l];
            for (int c = all.first; c <= all.last; ++c) to[c] = from[c];
        }
        const IndexRange range = part.of(first, last);
        for (int l = 0; l < Fields; ++l) {
            double* const a = r.coeff[l];
            double* const s = r.source[l];
            for (int c = range.first; c <= range.last; ++c) a[c] = s[c] = 0.0;
        }
    });
}

void fastCentralCoefficients() {
    static const CentralFn forms[2][2] = {{centralRange<false, false>, centralRange<false, true>},
                                          {centralRange<true, false>, centralRange<true, true>}};
    const CoupledRows r = coupledRows();
    const double dt = Freal(17);
    const bool transient = dt > 1e-8 && Cxvel_old && Cyvel_old && Czvel_old && Ckinen_old && Cepsilon_old;
    const bool second = equationScheme(1) == 1 && linsolve::secondNeighboursExist();
    const double* const old[Fields] = {Cxvel_old, Cyvel_old, Czvel_old, Ckinen_old, Cepsilon_old};
    const double relax[Fields] = {VelocityRelaxation, VelocityRelaxation, VelocityRelaxation, KinenRelaxation,
                                  EpsilonRelaxation};
    const CentralFn form = forms[transient][second];
    const int first = CellFirst, last = CellLast;
    stageRegion([&](const ThreadPart& part) {
        const IndexRange range = part.of(first, last);
        if (!range.empty()) form(r, old, relax, dt, range.first, range.last);
    });
}

void fastTakeSolution() {
    const CoupledRows r = coupledRows();
    const int cells = NoCells, first = CellFirst, last = CellLast;
    const double kFloor = Freal(138);
    stageRegion([&r, cells, first, last, kFloor](const ThreadPart& part) {
        const IndexRange all = part.of(1, cells);
        for (int l = 0; l < Fields; ++l) {
            const double* const from = r.work[l];
            double* const to = r.field[l];
            for (int c = all.first; c <= all.last; ++c) to[c] = from[c];
        }
        // The floors over this thread's own part of the range: its copies are in place.
        const int lo = all.first > first ? all.first : first;
        const int hi = all.last < last ? all.last : last;
        double* const k = r.field[3];
        double* const eps = r.field[4];
        for (int c = lo; c <= hi; ++c) {
            if (k[c] < kFloor) k[c] = kFloor;
            if (eps[c] < EpsilonFloor) eps[c] = EpsilonFloor;
        }
    });
}

void fastPressureDiagonal() {
    const int extra = Fint(104);
    const int first = CellFirst, last = CellLast;
    stageRegion([extra, first, last](const ThreadPart& part) {
        const IndexRange range = part.of(first, last);
        if (extra != 0)
            pressureDiagonalRange<true>(range.first, range.last, extra);
        else
            pressureDiagonalRange<false>(range.first, range.last, 0.0);
    });
}

int watersolve_fast() {
    if (FastFlowObserver) {
        FastFlowObserver();
        return 0;
    }
    if (!flowGridInMemory() || !Ckinen || !Cepsilon || !CinvAp || !Cf) {
        logPrintf("Error: no grid in memory, the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }
    // The coupled rows exist only when F 170 was given before the arrays were allocated.
    if (!FastCoeff || !FastSolverWork || !Csourcem) {
        logPrintf("Error: the arrays of the fast flow driver (F 170) are not allocated, "
                  "the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }

    // Set-up.
    double* const entryCf = Cf;
    double* const entryCfOld = Cf_old;
    metric();
    // A grid that came without bed cells gets them first, as in the main flow
    // loop: the flow initialisation and the wall laws read them.
    if (Fint(37) == 0 && NoBedCells == 0) BedMake();
    initFlow();
    if (FlowInitialized == 0) faceFluxes(FaceFirst, FaceLast);
    FlowInitialized = 1;
    if (NoTimeoPeriods >= 1 && Fint(37) == 0) emptyTimeo();
    const bool transient = Freal(17) > 1e-8;
    if (Fint(37) == 0 && transient) stimet = 0;
    if (Fint(168) >= 1 && NoBlocks >= 0 && NoBlocks < BlockTableSize && BlockTable[NoBlocks].kind == 0)
        buildMultigridLevels();
    int outerCount = Kint(1, 1);
    if (Fint(152) > 0)
        outerCount = 300;
    else if (Fint(37) > 0)
        outerCount = 1;

    const int lastInner = Fint(33, 2);
    const int f36 = Fint(36);
    double resMax = StartResidual;
    int resEquation = 0;
    // A steady run of its own that uses up its outer iterations is not converged.
    FlowRunScope run(Fint(37) == 0, !transient);
    run.watchSurface(SurfaceSchedule::FastDriver);
    for (int j = 1; j <= outerCount; ++j) {
        if (Fint(37) == 0 && Fint(152) == 0) Iter = j;
        run.startOuterIteration(j == outerCount);
        if (Fint(152) == 0) wholeRange();
        if (Fint(37) == 0) setReportSwitch(HundredsWithJ::Ignore);
        if (transient) keepTimeStepFields();
        if (NoTimeoPeriods >= 1 && Fint(37) == 0 && stimet >= TimeoRecords[0].starttime &&
            (isMultiple(Iter.load(), Fint(53, 4)) || Iter.load() == 2))
            writeTimeo();

        int innerMade = 0;
        bool surfaceMadeInStep = false;
        for (int i = 1; i <= lastInner; ++i) {
            innerMade = i;
            ActivityText.format(" MB-Flow fast %d          ", i);
            if (Fint(152) == 0) innerRange();
            setChunkSizes();
            if (SurfaceUpdated.load() == 1) {
                // The grid changed under a new water surface.
                SurfaceUpdated = 0;
                Equation = 1;
                metric();
                initFlow();
                dischargeBoundary();
                faceFluxes(FaceFirst, FaceLast);
            }

            // The coupled fields on U's neighbour coefficients.
            Equation = 1;
            Stages.eddyViscosity(CellFirst, CellLast);
            Stages.faceCoefficients();
            fastStartAssembly();
            turbulenceSourcesFast();
            if (!(TurbulenceModel >= 4 && TurbulenceModel <= 7)) wallLawsFast();
            pressureGradientFast();
            dischargeBoundaryFast();
            fastCentralCoefficients();
            Stages.residuals();
            Stages.coupledSolve();
            fastTakeSolution();

            // Pressure correction, solved into the field Cf named on entry.
            Equation = 4;
            Cf = entryCf;
            Cf_old = entryCfOld;
            pressureFluxes();
            if (f36 == 6 && resMax < HandOverLimit && Kint(2, 2) == 1 && i == lastInner &&
                (Fint(37) == 0 || (Iter.load() != 0 && isMultiple(Iter.load(), Fint(105))))) {
                surface();
                InnerIterationsDone = innerMade;
                return j;
            }
            pressureCoefficients();
            pressureSource();
            if (NoInterfaceFaces >= 1) nestedInterfaceCoupling();
            fastPressureDiagonal();
            MaxResidual[4] = 0;
            computeResidual(CellFirst, CellLast);
            zeroCorrection();
            pressureCorrectionAccelerators(i);
            solveEquation();
            if (F93Flag) supercriticalPressure();
            waitPoint(3, "PauseFlag = 3");
            endSingleStep();
            correctActiveFlow();
            correctCornerFlow(i);
            waitPoint(4, "PauseFlag = 4");
            if (Fint(69, 4) >= 1) verticalFluxes();
            blendParentVelocities();
            continuityStatistics(CellFirst, CellLast);

            if (Fint(50) >= 1) {
                Stages.constituents(i);
                if (Fint(37) == 0 && Pint(9) != 0 && i == lastInner && isMultiple(Iter.load(), Pint(9)))
                    writeCompres();
            }
            if (i == lastInner && resultsDue(Iter.load())) {
                WriteReason.set("Written from watersolve_fast");
                writeOutputFiles();
            }
            Cf = entryCf;
            Cf_old = entryCfOld;

            const Verdict verdict = judge(i, lastInner, resMax, resEquation);
            run.setFigures(Iter.load(), resMax, resEquation);
            if (verdict != Verdict::GoOn) {
                InnerIterationsDone = innerMade;
                if (verdict == Verdict::Converged) {
                    FlowRunning = 0;
                    writeOutputFiles();
                }
                return j;
            }
            noteStepResidual(resMax, resEquation);
            if (pressureRuleUpdateNow(resMax, surfaceMadeInStep)) watchedSurfaceUpdate(resMax, [] { surface(); });
            if (transient && resMax < Freal(54)) break;
        }
        InnerIterationsDone = innerMade;

        if (Fint(143) >= 1) f143Sums();
        if (scheduledSurfaceMethod(f36) && Kint(2, 2) == 1 &&
            (Fint(37) == 0 || (Iter.load() != 0 && isMultiple(Iter.load(), Fint(105)) && !surfaceMadeEarlierInStep()))) {
            const bool made = resMax < HandOverLimit;
            noteSurfaceDue(made, HandOverLimit, "");
            if (made) watchedSurfaceUpdate(resMax, [] { surface(); });
        }
        if (userStopEndsRun(run)) return j;
        if (run.waitsInVain()) {
            FlowRunning = 0;
            return j;
        }
    }
    FlowRunning = 0;
    return outerCount;
}

// The flow drivers of F 68 1 (hydrostatic) and 3 (depth-averaged): one set-up,
// one outer loop and one 2D inner loop on the depth-averaged layer (the last
// block record), then the hand-over to the 3D columns; the hydrostatic driver
// goes on with U, V, k and epsilon on the 3D grid under the 2D pressure and
// takes W from continuity.
//
// Each call runs the outer iterations up to K 1 (in a sediment run the one of
// its present step) and stops early on divergence (a residual that is not a
// number included), on a vanishing U diagonal, or, in a steady run of its own
// whose surface moves, when the surface verdict lets the converged flow stop
// (core/flow/surface_verdict.h). A steady run with a fixed surface is judged
// at its end by the last residual of the 2D loop: converged below the flow
// monitor's criterion, else not converged. A converged run writes the result
// files as the main loop does.
#include "core/flow/column_pairs.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/depth_averaged.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/flow_run.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/surface_verdict.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/metric.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"
#include "core/results/restart_files.h"
#include "core/results/timeo_file.h"
#include "core/surface/surface_update.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

enum class Driver { DepthAveraged, Hydrostatic };

void (*Observer)(const char*) = nullptr;

constexpr double FluxToVelocity = 0.0005;  // half of 1 / 1000: kg/s over two faces to m/s

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

void setRange(int cellFirst, int cellLast, int faceFirst, int faceLast) {
    CellFirst = cellFirst;
    CellLast = cellLast;
    FaceFirst = faceFirst;
    FaceLast = faceLast;
    setChunkSizes();
}

void emptyTimeo() {
    OutputFile out("timeo", "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite("timeo");
    out.close();
    resetTimeoWarnings();
}

bool turbulenceSolved() { return !(Fint(24) >= 4 && Fint(24) <= 7); }

// ---------------------------------------------------------------- vertical fluxes

double topArea(int c) { return isFace(Csurft[c]) ? Fareas[Csurft[c]] : 0.0; }
double flux(int f) { return isFace(f) ? Fflux[f] : 0.0; }

// Every cell from c along `next` exists with a top face of some area, and the
// faces between them exist.
bool usableColumn(int c, const int* next, const int* between) {
    for (int steps = 0; steps < NoCells; ++steps) {
        if (!isCell(c) || !(topArea(c) > 0.0)) return false;
        if (next[c] <= 0) return true;
        if (!isFace(between[c])) return false;
        c = next[c];
    }
    return false;
}

void velocitiesFromFluxes(int top) {
    for (int c = top; isCell(c); c = Ccellb[c])
        Czvel[c] = (flux(Csurft[c]) + flux(Csurfb[c])) * FluxToVelocity / topArea(c);
}

// Options 0 and 4: from the top down, the bottom face of each cell with a cell
// below carries what the cell and those above it lose sideways.
void fromTop(int top, bool spread) {
    if (spread) {
        double defect = 0.0, height = 0.0;
        for (int c = top; isCell(c); c = Ccellb[c]) {
            defect += Csource[c];
            height += Ckdist[c];
        }
        for (int c = top; isCell(c); c = Ccellb[c]) Csource[c] -= defect / (height + 1e-20) * Ckdist[c];
    }
    double s = 0.0;
    for (int c = top; isCell(Ccellb[c]); c = Ccellb[c]) {
        s -= Csource[c];
        Fflux[Csurfb[c]] = s;
    }
    velocitiesFromFluxes(top);
}

// Option 1: from the bed up, the top face of each cell with a cell above
// carries what the cell and those below it gain sideways.
void fromBed(int bed) {
    double s = 0.0;
    int top = bed;
    for (int c = bed; isCell(Ccellt[c]); c = Ccellt[c]) {
        s += Csource[c];
        Fflux[Csurft[c]] = s;
        top = Ccellt[c];
    }
    velocitiesFromFluxes(top);
}

// Options 2 and 3: W of each cell from its own gain (3: relaxed against the
// old values, keeping 0.8 of them), then the faces from the mean W.
void cellByCell(int bed, double wFactor, double fluxFactor, double keep) {
    for (int c = bed; isCell(c); c = Ccellt[c]) Czvel[c] = Csource[c] * wFactor / topArea(c) + keep * Czvel[c];
    for (int c = bed; isCell(Ccellt[c]); c = Ccellt[c]) {
        const int f = Csurft[c];
        Fflux[f] = (Czvel[c] + Czvel[Ccellt[c]]) * fluxFactor * topArea(c) + keep * Fflux[f];
    }
}

// Each face of every discharge group with the 3D cell behind it.
template <class Visit>
void forGroupFaces(Visit visit) {
    if (!DischargeGroups) return;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        // Read once: the discharge editor may change the list meanwhile.
        const int n = std::clamp(__atomic_load_n(&d.surfno, __ATOMIC_RELAXED), 0, MaxGroupFaces);
        for (int q = 0; q < n; ++q) {
            const int f = d.surflist[q];
            if (!isFace(f)) continue;
            visit(f, Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]);
        }
    }
}

// The faces of the discharge groups carry no flux: the water of a group
// enters or leaves its cells as a source. Each cell of a group takes in or
// lets out what its side faces carry on or bring, so its column takes no
// vertical flux from the group. Left in the continuity of the column, the
// whole outflow of the outlet column came down through it and left through
// its bottom cell (W -0.1 to -0.2 m/s there), the sand of the bottom cell
// leaving with the water of the whole column, and a depositing flume dug
// its outlet; the inflow column likewise took all its water in through its
// bottom cell, which scoured the inlet three times as deep as the 3D flow.
void groupCellsPassOnTheirWater(int first, int last) {
    forGroupFaces([first, last](int, int c) {
        if (c >= first && c <= last) Csource[c] = 0.0;
    });
}

// The layer's cells stand over the columns whose side faces the discharge
// groups let water through, but the layer's own faces on those sides are
// made as walls: its inflow and outflow cells took a wall's turbulence (the
// outlet's k 6 % below the reach's, the bed shear with it, so that the last
// two grid lines silted where the 3D flow keeps them). Each layer face over a
// group face is a flow face, as the group's faces are in the 3D grid.
void openLayerGroupSides() {
    if (!DischargeGroups) return;
    static std::vector<int> layerCellOf;  // 3D cell -> the layer cell over its column; grown, never shrunk
    if (layerCellOf.size() < static_cast<std::size_t>(NoCells) + 1) layerCellOf.resize(NoCells + 1);
    std::fill(layerCellOf.begin(), layerCellOf.begin() + NoCells + 1, 0);
    forColumnPairs([](int top, int cell2D) {
        for (int c = top; isCell(c); c = Ccellb[c]) layerCellOf[c] = cell2D;
    });
    forGroupFaces([](int f, int c) {
        if (!isCell(c) || layerCellOf[c] == 0) return;
        const int l = layerCellOf[c];
        const int side = f == Csurfw[c] ? Csurfw[l] : f == Csurfe[c] ? Csurfe[l] : f == Csurfs[c] ? Csurfs[l]
                         : f == Csurfn[c] ? Csurfn[l] : 0;
        if (isFace(side) && (Fcell1[side] == 0 || Fcell2[side] == 0)) Fflagflow[side] = 1;
    });
}

// ---------------------------------------------------------------- the loops

// The largest residual of the last 2D inner iteration and its equation.
struct LastResidual {
    double value = 1e4;
    int equation = 0;
};

// The flow monitor's convergence criterion, by which a steady run is judged at its end.
constexpr double ConvergedResidual = 0.001;

// The water surface under the depth-averaged flow. The layer's pressure,
// handed to every cell of its column, is the top cells' pressure the surface
// methods read, so they move the surface from it as they do from the 3D flow:
// the pressure rule (F 36 0) on its G 6 schedule, the scheduled methods every
// F 105 iterations. Without these updates the run would stop on the surface
// it started from. True when an update made a new grid.
bool depthAveragedSurfaceUpdates(double residual) {
    if (Fint(37) != 0 || Freal(17) > 1e-8) return false;  // a step of a sediment or transient run: its caller's
    const int it = Iter.load();
    if (Fint(36) == 0) {
        if (Gint(6, 1) > 0 && Kint(2, 2) == 1 && isMultiple(it, Kint(1, 2))) {
            const bool made = residual < Greal(6, 5);
            noteSurfaceDue(made, Greal(6, 5), "G 6");
            if (made) watchedSurfaceUpdate(residual, [] { surface(); });
        }
    } else {
        surfaceUpdates(residual, SurfaceRule::NewDriver);
    }
    return SurfaceUpdated.load() == 1;
}

// The sediment step's methods of the main loop's step tail: the scheduled
// methods every F 105 steps (the flow below F 224), as F 68 0. The top-cell
// levels and the level change are refused with F 68 1 and 3 at reading.
bool sedimentStepScheduledUpdates(double residual) {
    surfaceUpdates(residual, SurfaceRule::MainLoop);
    return SurfaceUpdated.load() == 1;
}

void markLayerCells(int layer) {
    for (int c = 0; c <= NoCells; ++c) Ckind[c] = 0;
    const BlockRecord& L = BlockTable[layer];
    for (int c = L.cellstart; c <= L.cellend; ++c) Ckind[c] = 1;
}

// Where the layer's cells lay before a grid rebuild.
struct LayerPlace {
    int first = 0, count = 0;
};
LayerPlace layerPlace(int layer) {
    const BlockRecord& L = BlockTable[layer];
    return {L.cellstart, L.cellend - L.cellstart + 1};
}

// After a surface update rebuilt the grid: the layer of the new grid, 0 when
// it has none (logged; the run stops). The rebuild carries the fields of the
// 3D columns into their new cells, not those of the layer: when the 3D grid
// gained or lost cells, the layer's cells are numbered anew and held the
// values of other cells (a 0.9 m update of a flat start diverged at the
// next iteration). They take their columns' means then.
int followRebuiltGrid(const LayerPlace& before) {
    const int layer = depthAveragedBlock();
    if (layer == 0) {
        logPrintf("Error: the grid made under the updated water surface has no 2D block; the water flow stops\n");
        return 0;
    }
    markLayerCells(layer);
    const LayerPlace now = layerPlace(layer);
    if (now.first != before.first || now.count != before.count) layerFromColumns();
    return layer;
}

// A step of a sediment run moves its surface on the schedule of the main
// flow loop's steps, so that the sediment run makes the updates its lines
// make due under every driver: the pressure rule (F 36 0 with G 6) once in a
// step whose number is a multiple of K 1's second value, at its first inner
// iteration whose flow is below G 6's fifth value (the surface methods read
// the top cells' pressure, the layer's). Returns whether an update was made.
bool sedimentStepPressureRule(double residual, bool& madeInStep) {
    if (Fint(37) == 0 || !pressureRuleUpdateNow(residual, madeInStep)) return false;
    transferToColumns(false);
    watchedSurfaceUpdate(residual, [] { surface(); });
    return true;
}

// Step 5.5-5.6 of an inner iteration: the report, the status and the
// divergence test. True when the run diverged. A run of its own whose flow
// diverges after a surface update made on its converged flow ends as the
// surface verdict ends a run the surface held: not converged, naming the
// update and what to change (the flow had converged; the grid the update
// made is what it did not take).
bool reportInner(int j, int lastInner, LastResidual& last, bool watchedRun) {
    LogScope log;  // ends the process with -3 when "ravavu" cannot be opened
    int equation = 0;
    const double resMax = largestResidual(equation);
    last.value = resMax;
    last.equation = equation;
    noteStepResidual(resMax, equation);
    if (j == lastInner && QuietIteration == 0)
        log.printf("Iter: %d, Resid: %8.2e %8.2e %8.2e %8.2e %8.2e %8.2e\n", Iter.load(), MaxResidual[1],
                   MaxResidual[2], MaxResidual[3], MaxResidual[4], MaxResidual[5], MaxResidual[6]);
    StatusText.format("%d ResMax: %8.2e for eq: %d", Iter.load(), resMax, equation);
    if (std::isnan(resMax) || resMax > Freal(301)) {
        char text[900];
        if (watchedRun && !std::isnan(resMax) &&
            surfaceUpdateDivergedLine(Iter.load(), resMax, equation, text, sizeof text)) {
            log.printf("%s\n", text);
            StatusText.set(text);
            recordFlowOutcome(FlowOutcome::NotConverged);
        } else {
            log.printf("Solution diverged\n");
            divergenceAdviceLine(log);
            StatusText.set("Solution diverged  ");
            recordFlowOutcome(FlowOutcome::Diverged);
        }
        ErrorBreak = 1;
        FlowRunning = 0;
        return true;
    }
    return false;
}

struct EntryFields {
    double* cf;
    double* cfOld;
    void restore() const {
        Cf = cf;
        Cf_old = cfOld;
    }
};

// A momentum solve that stopped on a vanishing diagonal ends the run: the
// fields it left are not a solution to go on from.
bool momentumStopped(int type) {
    if (momentumEquations2D(type) == 0) return false;
    recordFlowOutcome(FlowOutcome::StoppedOnError);
    FlowRunning = 0;
    return true;
}

// The 2D inner loop of one outer iteration; `layer` follows a grid rebuilt
// by a sediment step's surface update. False when the run must end.
bool depthAveragedIterations(const EntryFields& entry, int& layer, LastResidual& last, bool watchedRun) {
    const int lastInner = Fint(33, 2);
    const bool transient = Freal(17) > 1e-8;
    bool surfaceMadeInStep = false;
    for (int j = 1; j <= 20 * lastInner; ++j) {
        const BlockRecord& L = BlockTable[layer];
        if (SurfaceUpdated.load() == 1) {
            SurfaceUpdated = 0;
            metric();
            openLayerGroupSides();
            initFlow();
            dischargeBoundary();
            faceFluxes(FaceFirst, FaceLast);
        }
        if (!(j == 1 && Iter.load() == 1)) dischargeBoundary();
        Equation = 1;
        setRange(L.cellstart, L.cellend, L.surfstart, L.surfend);
        eddyViscosity(CellFirst, CellLast);
        faceCoefficients(FaceFirst, FaceLast);
        if (momentumStopped(DepthAveragedBlock)) return false;
        entry.restore();
        pressureCorrection(j);
        if (turbulenceSolved()) {
            turbulenceEquation(5);
            turbulenceEquation(6);
        }
        entry.restore();
        if (reportInner(j, lastInner, last, watchedRun)) return false;
        const LayerPlace before = layerPlace(layer);
        if (sedimentStepPressureRule(last.value, surfaceMadeInStep)) {
            layer = followRebuiltGrid(before);
            if (layer == 0) {
                recordFlowOutcome(FlowOutcome::StoppedOnError);
                FlowRunning = 0;
                ErrorBreak = 1;
                return false;
            }
            // The next iteration sets the flow up on the new grid, the whole of it.
            setRange(1, NoCells, 1, NoSurfaces);
        }
        if (transient && last.value < Freal(54)) break;
    }
    return true;
}

// The faces between two 3D columns carry together what the layer's face
// between them carries, each its share by area added to what the columns'
// velocities gave it: the layer's fluxes hold its continuity, the 3D ones
// formed from the columns' velocities only nearly (the sections of flumes
// of the sweep 0.93 to 1.02 of the discharge), and a section that carries
// less or more moves less or more sand than the river.
void holdFacesToLayer() {
    auto oriented = [](int f, int c) { return Fcell1[f] == c ? Fflux[f] : -Fflux[f]; };
    auto interior = [](int f) { return isFace(f) && Fcell1[f] != 0 && Fcell2[f] != 0; };
    forColumnPairs([&](int top, int cell2D) {
        for (const int* side : {Csurfe, Csurfn}) {
            const int layerFace = side[cell2D];
            if (!interior(layerFace)) continue;
            double carried = 0.0, area = 0.0;
            for (int c = top; isCell(c); c = Ccellb[c]) {
                const int f = side[c];
                if (!interior(f)) continue;
                carried += oriented(f, c);
                area += Fareas[f];
            }
            if (!(area > 0.0)) continue;
            const double missing = oriented(layerFace, cell2D) - carried;
            for (int c = top; isCell(c); c = Ccellb[c]) {
                const int f = side[c];
                if (!interior(f)) continue;
                const double add = missing * Fareas[f] / area;
                Fflux[f] += Fcell1[f] == c ? add : -add;
            }
        }
    });
}

// The vertical faces of the 3D range from continuity: Csource takes each
// cell's net horizontal inflow, the cells of the discharge groups pass their
// water on sideways, and the column takes the rest up or down by F 69 (4th).
void verticalFluxesFromContinuity(int first, int last) {
    holdFacesToLayer();
    for (int c = first; c <= last; ++c)
        Csource[c] = -(flux(Csurfe[c]) - flux(Csurfw[c]) + flux(Csurfn[c]) - flux(Csurfs[c]));
    groupCellsPassOnTheirWater(first, last);
    hydrostaticVerticalFluxes();
}

// The depth-averaged flow runs level over the whole depth (W 0), and the
// faces between the cells of a column follow the bed and the surface: its
// velocities alone put u times their slope through them, up from every
// bottom cell of a reach falling 0.5 m per kilometre (25 kg/s over 10 m x
// 5 m at 1 m/s), which no cell balanced. The sand of the bottom cells rose
// with that water, and the outlet column, taking it up or down with its own
// slope, silted or dug. So those faces carry what continuity asks of them,
// as under the hydrostatic flow; the cells keep W 0, the layer's.
void depthAveragedColumnFluxes() {
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    faceFluxes(FaceFirst, FaceLast);
    verticalFluxesFromContinuity(first, last);
    for (int c = first; c <= last; ++c) Czvel[c] = 0.0;
}

// The hydrostatic 3D velocities under the layer's pressure meet the bed's
// friction of the 3D wall laws, not the layer's, and alone carried 0.90 to
// 1.00 of the discharge through the sections of two reaches of ours (the
// rest of the inflow lost in the bottom cells of the first columns, as
// continuity put it there), and with it less of the bed shear and the load.
// Each column keeps the profile its 3D equations give it and takes the
// layer's depth-mean velocity, which carries the discharge.
void holdColumnsToLayer() {
    forColumnPairs([](int top, int cell2D) {
        double u = 0.0, v = 0.0, volume = 0.0;
        for (int c = top; isCell(c); c = Ccellb[c]) {
            u += Cvol[c] * Cxvel[c];
            v += Cvol[c] * Cyvel[c];
            volume += Cvol[c];
        }
        if (!(volume > 0.0)) return;
        const double du = Cxvel[cell2D] - u / volume, dv = Cyvel[cell2D] - v / volume;
        for (int c = top; isCell(c); c = Ccellb[c]) {
            Cxvel[c] += du;
            Cyvel[c] += dv;
        }
    });
}

// Step 8 of the hydrostatic driver on the 3D range. False when the run must end.
bool hydrostaticIterations(const EntryFields& entry) {
    ActivityText.set(" MB-Flow 3D-Hystat    ");
    const int first = CellFirst, last = CellLast;
    for (int j = 1; j <= Fint(33, 2); ++j) {
        Equation = 1;
        eddyViscosity(first, last);
        faceCoefficients(FaceFirst, FaceLast);
        if (momentumStopped(HydrostaticGrid)) return false;
        holdColumnsToLayer();
        if (turbulenceSolved()) {
            turbulenceEquation(5);
            turbulenceEquation(6);
        }
        entry.restore();
    }
    faceFluxes(FaceFirst, FaceLast);
    verticalFluxesFromContinuity(first, last);
    return true;
}

bool timeoDue(Driver d) {
    if (NoTimeoPeriods <= 0 || Fint(37) != 0 || !(stimet >= TimeoRecords[0].starttime)) return false;
    if (d == Driver::Hydrostatic && !(stimet > 1e-10)) return false;
    return isMultiple(Iter.load(), Fint(53, 4)) || Iter.load() == 2;
}

int depthAveragedFlow(Driver d) {
    const bool hydrostatic = d == Driver::Hydrostatic;
    if (!flowGridInMemory()) {
        logPrintf("Error: no grid in memory, the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }
    int layer = depthAveragedBlock();
    if (layer == 0) {
        logPrintf("Error: the flow of F 68 %d needs the 2D block of the grid (one cell per wet column, the last "
                  "block), which is missing or empty; the water flow is not computed\n",
                  hydrostatic ? 1 : 3);
        FlowRunning = 0;
        return FlowNoGrid;
    }
    resetColumnPairNote();
    resetRelaxationWarnings();
    // The equations these drivers do not solve have no residual: W (from
    // continuity under F 68 1), and k and epsilon under F 24 4 to 7. Left
    // from an earlier run of the program (the 3D flow's W at 2.9e-3), the
    // largest residual never fell below the convergence criterion and the
    // run went on to its K 1 limit.
    MaxResidual[3] = 0;
    if (!turbulenceSolved()) MaxResidual[5] = MaxResidual[6] = 0;

    // Set-up.
    const EntryFields entry{Cf, Cf_old};
    startFlowFields();
    openLayerGroupSides();
    const bool emptiesTimeo = NoTimeoPeriods > 0 && Fint(37) == 0;
    if (hydrostatic && emptiesTimeo) emptyTimeo();
    markLayerCells(layer);
    if (!hydrostatic && emptiesTimeo) emptyTimeo();
    if (Fint(37) == 0) Iter = 1;
    const bool transient = Freal(17) > 1e-8;
    // A sediment run keeps its own time.
    if (transient && Fint(37) == 0) stimet = 0;
    int threeDCells = BlockTable[layer - 1].cellend, threeDFaces = BlockTable[layer - 1].surfend;

    FlowRunScope run(Fint(37) == 0, !transient);
    run.watchSurface(SurfaceSchedule::NewDriver);
    // Without a wet face an inflow brings the layer nothing: the run would
    // spend its K 1 iterations and end "not converged" without the cause.
    if (dryDischargeGroupStop()) return 0;
    LastResidual last;
    bool ownRunConverged = false;
    const int firstIter = Iter.load();
    // A sediment run asks for the flow of its present step only, as of every
    // single-level driver, and counts its steps itself: running on to K 1 here
    // would leave the sediment run one step of a flow K 1 steps ahead.
    const bool oneStep = Fint(37) > 0;
    while (Iter.load() <= Kint(1, 1)) {
        run.startOuterIteration(Iter.load() == Kint(1, 1));
        if (Fint(37) == 0) setReportSwitch(hydrostatic ? HundredsWithJ::Report : HundredsWithJ::Ignore);
        setRange(1, NoCells, 1, NoSurfaces);
        if (transient) keepTimeStepFields();
        ActivityText.set(" MB-Flow 2D ");
        if (!depthAveragedIterations(entry, layer, last, run.watching())) return 0;
        threeDCells = BlockTable[layer - 1].cellend;
        threeDFaces = BlockTable[layer - 1].surfend;

        transferToColumns(!hydrostatic);
        setRange(1, std::min(threeDCells, NoCells), 1, std::min(threeDFaces, NoSurfaces));
        // The 3D faces carry the flow the columns were given (a sediment run
        // moves its sand by them), as the hydrostatic branch forms them below.
        if (!hydrostatic) depthAveragedColumnFluxes();
        if (hydrostatic) {
            if (!hydrostaticIterations(entry)) return 0;
            if (Fint(50) > 0) {
                upper::solveComponents();
                if (Pint(9) != 0 && isMultiple(Iter.load(), Pint(9))) writeCompres();
            }
        }
        bool converged = false;
        const LayerPlace before = layerPlace(layer);
        const bool newGrid =
            oneStep ? sedimentStepScheduledUpdates(last.value) : depthAveragedSurfaceUpdates(last.value);
        if (newGrid) {
            // The surface update made a new grid: the layer and the 3D range with it.
            layer = followRebuiltGrid(before);
            if (layer == 0) {
                FlowRunning = 0;
                ErrorBreak = 1;
                run.stoppedOnError();
                return FlowNoGrid;
            }
            threeDCells = BlockTable[layer - 1].cellend;
            threeDFaces = BlockTable[layer - 1].surfend;
        }
        if (run.watching() && !newGrid && last.value < ConvergedResidual) {
            // The surface is judged as under the 3D flow: a flow converged
            // on a surface its updates have not settled goes on. Not in the
            // pass whose update made a new grid: its residual and pressure
            // are of the flow on the grid before (which read, after a 0.9 m
            // update, as a surface 2.1 m from its levels).
            LogScope log;
            converged = surfaceAllowsConvergence(log);
        }
        // A sediment step's files are the sediment run's to write, after its bed change.
        if (Fint(37) == 0 && Pint(10) != 0 && isMultiple(Iter.load(), Pint(10))) writeOutputFiles();
        if (timeoDue(d)) writeTimeo();
        if (oneStep) break;
        if (converged) {
            ownRunConverged = true;
            break;
        }
        if (userStopEndsRun(run)) return 0;
        // Ended as the loop ends at K 1: Iter one past the last iteration.
        const bool waitsInVain = run.waitsInVain();
        Iter.fetch_add(1);
        if (waitsInVain) break;
    }
    FlowRunning = 0;
    // A surface that is watched converges only as judged above; one that is
    // not (a fixed surface) by the flow alone.
    if (run.owner() && !transient && (ownRunConverged || (!run.watching() && last.value < ConvergedResidual))) {
        logPrintf("Solution converged\n");
        StatusText.set("Solution converged  ");
        recordFlowOutcome(FlowOutcome::Converged);
        // What the 3D flow leaves at its convergence: the result files of
        // F 329 (result.end among them) for a continuation.
        WriteReason.set("Written from the depth-averaged flow due to convergence");
        writeOutputFiles();
    }
    run.setFigures(Iter.load() - firstIter, last.value, last.equation);
    return 0;
}

}  // namespace

void transferToColumns(bool allFields) {
    if (allFields) {
        forColumnPairs([](int top, int cell2D) {
            for (int c = top; isCell(c); c = Ccellb[c]) {
                Cpres[c] = Cpres[cell2D];
                Cxvel[c] = Cxvel[cell2D];
                Cyvel[c] = Cyvel[cell2D];
                Ckinen[c] = Ckinen[cell2D];
                Cepsilon[c] = Cepsilon[cell2D];
                Cgamma[c] = Cgamma[cell2D];
                Czvel[c] = 0.0;
            }
        });
    } else {
        forColumnPairs([](int top, int cell2D) {
            for (int c = top; isCell(c); c = Ccellb[c]) Cpres[c] = Cpres[cell2D];
        });
    }
}

void layerFromColumns() {
    forColumnPairs([](int top, int cell2D) {
        double fields[6] = {}, volume = 0;
        for (int c = top; isCell(c); c = Ccellb[c]) {
            const double v = Cvol[c];
            volume += v;
            fields[0] += v * Cxvel[c];
            fields[1] += v * Cyvel[c];
            fields[2] += v * Ckinen[c];
            fields[3] += v * Cepsilon[c];
            fields[4] += v * Cpres[c];
            fields[5] += v * Cgamma[c];
        }
        if (!(volume > 0)) return;
        for (double& f : fields) f /= volume;
        Cxvel[cell2D] = fields[0];
        Cyvel[cell2D] = fields[1];
        Czvel[cell2D] = 0.0;
        Ckinen[cell2D] = fields[2];
        Cepsilon[cell2D] = fields[3];
        Cpres[cell2D] = fields[4];
        Cgamma[cell2D] = fields[5];
        if (Cgammaz) Cgammaz[cell2D] = fields[5];
    });
}

void hydrostaticVerticalFluxes() {
    if (!Fflux || !Csource || !Czvel) return;
    const int option = Fint(69, 4);
    if (option < 0 || option > 4) return;
    const bool downward = option == 0 || option == 4;
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    for (int c = first; c <= last; ++c) {
        if (downward) {
            if (Ccellt[c] > 0 || !isCell(Ccellb[c]) || !usableColumn(c, Ccellb, Csurfb)) continue;
            fromTop(c, option == 4);
        } else {
            if (Ccellb[c] > 0 || !isCell(Ccellt[c]) || !usableColumn(c, Ccellt, Csurft)) continue;
            if (option == 1) fromBed(c);
            else if (option == 2) cellByCell(c, 0.001, 500.0, 0.0);
            else cellByCell(c, 0.0002, 100.0, 0.8);
        }
    }
}

void setDepthAveragedObserver(void (*observer)(const char*)) { Observer = observer; }

int WaterSolveHystat() {
    if (Observer) {
        Observer("WaterSolveHystat");
        return 0;
    }
    return depthAveragedFlow(Driver::Hydrostatic);
}

int WaterSolve2D() {
    if (Observer) {
        Observer("WaterSolve2D");
        return 0;
    }
    return depthAveragedFlow(Driver::DepthAveraged);
}

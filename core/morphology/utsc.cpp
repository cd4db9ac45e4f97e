// The transient sediment and bed run: per time step the flow (block group by
// block group), the suspended-sediment equations, the exchange with the bed
// layers, the bed change with the grid rebuild, the mass balance and the
// monitoring outputs. The run's own work is bookkeeping between those stages:
// ranges, old values, the bed sources of the concentration equation, the
// instability cap and the pause and halt points.
//
// Mends: Bfrac1 is cleared at every step for every variant (it only summed up
// for F 37 2 and 3 with F 137); entry 0 of the neighbour coefficients is 0
// before a missing neighbour is looked up; Equation goes back to 7 after each
// nested coupling; a missing cohesion file ends with -1 (not 0); F 188 -1
// without nested blocks covers the whole grid with a warning; a dry section
// prints an average depth of 0; the volume stop needs a positive start volume;
// the status shows the end of the run also after the writers have reported; a
// size without a diameter or fall velocity, F 26 0 and a negative M inflow
// concentration stop the run at its start instead of running to a wrong end;
// after the inflow terms the central coefficients take each cell's net water
// outflow (addNetWaterOutflow), so that a cell whose faces do not balance
// keeps the sediment of the water it holds back.
#include "core/morphology/utsc.h"

#include "core/flow/column_pairs.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/water_balance.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/pressure_group_sources.h"
#include "core/flow/flow_run.h"
#include "core/flow/flow_sources.h"
#include "core/flow/surface_verdict.h"
#include "core/flow/water_solve_support.h"
#include "core/grid/bed_cells.h"
#include "core/grid/cell_walks.h"
#include "core/grid/ranges.h"
#include "core/linsolve/equation_context.h"
#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grain_sizes.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_change.h"
#include "core/morphology/bed_layer_updates.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/bed_smoothing.h"
#include "core/morphology/cohesion.h"
#include "core/morphology/dredging.h"
#include "core/morphology/first_step_roughness.h"
#include "core/morphology/option_effects.h"
#include "core/morphology/roughness_cycle.h"
#include "core/morphology/step_loads.h"
#include "core/morphology/run_reports.h"
#include "core/morphology/sand_slides.h"
#include "core/morphology/sediment_continuity.h"
#include "core/morphology/sediment_time_step.h"
#include "core/morphology/slides.h"
#include "core/morphology/step_flow_verdict.h"
#include "core/morphology/step_sections.h"
#include "core/results/output_files.h"
#include "core/surface/column_hydraulics.h"
#include "core/surface/pressure_rule.h"
#include "core/results/restart_files.h"
#include "core/results/sediment_budget.h"
#include "core/results/timeo_file.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/bed_forms.h"
#include "core/sediment/concentration_solution.h"
#include "core/sediment/sediment_equations.h"
#include "core/sediment/sediment_inflow.h"
#include "core/sediment/sediment_sums.h"
#include "core/sediment/stone_tracer.h"
#include "core/sediment/transport_formulas.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void (*RunObserver)() = nullptr;
void (*StageObserver)(const char* stage) = nullptr;

// Reports a stage of the run that has returned to the test hook, if any.
void stage(const char* name) {
    if (StageObserver) StageObserver(name);
}

// More fractions than the run's per-fraction tables hold.
constexpr int MaxRunFractions = 49;

// The formula line of F 84 (index 0..11; an empty entry writes nothing).
// The u-umlaut is the single ISO 8859-1 byte the log has always carried.
const char* const FormulaLines[] = {
    "Using van Rijns suspended load formula\n\n",
    "Using van Rijns bed load formula\n\n",
    "Using van Rijns suspended and bed load formulas\n\n",
    "Using Wu's sediment transport formula\n\n",
    nullptr,
    "Using Mayer-Peter and M\xFCllers sediment transport formula\n\n",
    "Using Engelund-Hansens sediment transport formula\n\n",
    "Using Hillebrands sediment transport formulas\n\n",
    "Using Engelund-Hansens formula modified for critical shear\n\n",
    "Using Engelund-Hansens formula modified for d50 and critical shear\n\n",
    nullptr,
    "Using Engelund-Hansens formula modified for d50\n\n",
};

// Step 7's flow driver, chosen once per run in this order: F 328 1, F 170
// above 0, F 68 0 with F 152 0, F 152 above 0, then F 68 1 to 4. Any other
// F 68 leaves the run with no flow at all (None), which the start refuses.
enum class SedimentFlow {
    New,
    Fast,
    Main,
    MultiLevel,
    Hydrostatic,
    NoFlow,
    DepthAveraged,
    DepthAveragedThenMain,
    None
};

SedimentFlow sedimentFlow(int f68) {
    if (Fint(328) == 1) return SedimentFlow::New;
    if (Fint(170) > 0) return SedimentFlow::Fast;
    if (f68 == 0 && Fint(152) == 0) return SedimentFlow::Main;
    if (Fint(152) > 0) return SedimentFlow::MultiLevel;
    switch (f68) {
    case 1: return SedimentFlow::Hydrostatic;
    case 2: return SedimentFlow::NoFlow;
    case 3: return SedimentFlow::DepthAveraged;
    case 4: return SedimentFlow::DepthAveragedThenMain;
    default: return SedimentFlow::None;
    }
}

// The case options of the run, read once.
struct Options {
    int nf, variant;  // G 1 fourth integer, F 37
    int steps;        // K 1
    double dt() const { return Freal(17); }
    char logLetter;   // F 1
    bool timing;      // F 1 P
    int flowEvery;    // F 454
    int groupCount;   // G 25 first integer
    int rangeChoice;  // F 188
    double endTime, volumeStop, ceiling;  // F 335, F 421, F 256
    bool haltOnBadConc;                   // F 369 1
    int bedChange;                        // F 255
    int hydrostatic;                      // F 68
    SedimentFlow flow;                    // step 7's driver
    bool trace;                           // F 521 1
};

Options readOptions() {
    Options o;
    o.nf = nfractions;
    o.variant = Fint(37);
    o.steps = Kint(1, 1);
    o.logLetter = Fletter(1);
    o.timing = o.logLetter == 'P';
    o.flowEvery = Fint(454);
    o.groupCount = Gint(25);
    o.rangeChoice = Fint(188);
    o.endTime = Freal(335);
    o.volumeStop = Freal(421);
    o.ceiling = Freal(256);
    o.haltOnBadConc = Fint(369) == 1;
    o.bedChange = Fint(255);
    o.hydrostatic = Fint(68);
    o.flow = sedimentFlow(o.hydrostatic);
    o.trace = Fint(521) == 1;
    return o;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Below the layer's first cell and face lie the 3D grid's (the layer is the
// last block); the layer keeps no concentration of its own.
void leaveOutLayer() {
    const int layer = sandFreeLayer();
    if (layer == 0) return;
    const BlockRecord& r = BlockTable[layer];
    CellLast = std::min(CellLast, r.cellstart - 1);
    FaceLast = std::min(FaceLast, r.surfstart - 1);
    for (int k = 0; k <= std::min(nfractions, MaxSedimentFractions); ++k) {
        std::fill(Cconc[k] + r.cellstart, Cconc[k] + r.cellend + 1, 0.0);
        if (Cconc_old) std::fill(Cconc_old[k] + r.cellstart, Cconc_old[k] + r.cellend + 1, 0.0);
    }
}

void wholeGrid() {
    CellFirst = FaceFirst = BedCellFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    BedCellLast = NoBedCells;
    leaveOutLayer();
}

void activateUnderivedBlocks() {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) BlockTable[b].active = BlockTable[b].derived == 0 ? 1 : 0;
}

// Calls f(c) for the cells of the current range that exist.
template <typename F>
void forRangeCells(F&& f) {
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    for (int c = first; c <= last; ++c) f(c);
}

void copyConcToOld(int nf) {
    if (!Cconc_old) return;
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    for (int k = 1; k <= nf; ++k) {
        const double* now = Cconc[k];
        double* old = Cconc_old[k];
        for (int c = first; c <= last; ++c) old[c] = now[c];
    }
}

double rangeVolume() {
    double v = 0;
    forRangeCells([&](int c) { v += Cvol[c]; });
    return v;
}

int largestBlockGroup(int groupCount) {
    int g = 1;
    for (int b = 1; b <= std::min(groupCount, MaxBlocks); ++b) g = std::max(g, BlockGroup[b]);
    return g;
}

// Sediment inputs that would run to a wrong end without a word: a size with
// no diameter (no S data set, or diameter 0) moves nothing and books mass
// out of nothing; a fall velocity of 0 never settles; a negative inflow
// concentration erodes the bed. (F 26 is held to a solid fraction at reading.)
// A negative fall velocity stays allowed: it is a rising fraction.
void checkSedimentInputs(const Options& o) {
    const int nf = std::min(o.nf, MaxSedimentFractions);
    for (int k = 1; k <= nf; ++k) {
        if (!(Diameter[k] > 0))
            fatalLog(1,
                     "Input error for S %d in control: size %d has diameter %g; every size of G 1 needs an S data "
                     "set with a diameter above zero\n",
                     k, k, Diameter[k]);
        if (FallVelocity[k] == 0 || !std::isfinite(FallVelocity[k]))
            fatalLog(1,
                     "Input error for S %d in control: size %d has fall velocity %g; every size of G 1 needs an S "
                     "data set with a fall velocity other than zero\n",
                     k, k, FallVelocity[k]);
    }
    if (Fint(385, 1) > 0 && Fint(134) < 2)
        fatalLog(InputErrorExit,
                 "Error in control file: F 385 (cohesion) needs at least two bed layers, and F 134 is %d\n",
                 Fint(134));
    for (int g = 1; g <= 9 && g < NoMInflowRecords; ++g)
        for (int k = 1; k <= nf && k < MInflowEntries; ++k)
            if (MInflow[g].order[k] >= 0 && !(MInflow[g].value[k] >= 0))
                fatalLog(1, "Error for M %d %d data set: the inflow concentration %g is negative\n", g, k,
                         MInflow[g].value[k]);
}

// Start step 15: a case that cannot be run ends here.
void checkCase(const Options& o) {
    if (CompresRead == 0 && NCount < 1 && Fint(306) == 0 && AlldataRead == 0)
        fatalLog(-8,
                 "Error in input data: it is necessary to specify the grain size distribution\n"
                 "on the bed. This is done with an N data set in the control file or with a \n"
                 "fracres file read with the F 2 O option\n\n");
    if (o.variant == 0)
        fatalLog(-9,
                 "In KOBRU 2 you have to specify a value on the F 37 data set \n"
                 "in the control file to compute sediment transport\n\n");
    if (NoTimeoPeriods > 0) {
        OutputFile out("timeo", "w");
        std::FILE* f = out.get();
        if (!f) fatalLog(-3, "cannot open file 'timeo' \n");
        out.close();
        resetTimeoWarnings();
    }
    if (o.dt() < 1e-8)
        fatalLog(InputErrorExit,
                 "Error in control file. To do a transient sediment computation you have\n"
                 "to include a time step in the control file, for example by using the \n"
                 "F 33 data set\n\n");
    if (o.nf > MaxRunFractions) fatalLog(1, "Error- Increase nsm in utsc and recompile\n");
    if (Fint(277) == 2 && Fint(453) == 0)
        fatalLog(InputErrorExit,
                 "Error in control file: If you use F 277 2, you also have to use F 453 with an integer above zero\n");
    // A run with no flow solver would move sediment on the flow it started
    // from, step after step, as if it were the river's.
    if (o.flow == SedimentFlow::None)
        fatalLog(InputErrorExit,
                 "Error in control file: a sediment computation (F 37) has no flow solver for F 68 %d; use F 68 0 "
                 "to 3\n\n",
                 o.hydrostatic);
    if (o.rangeChoice < -1 || o.rangeChoice > NoBlocks)
        fatalLog(-1, "Error for F 188 in control: block %d does not exist\n", o.rangeChoice);
    checkSedimentInputs(o);
}

// Start step 16: relaxation, formula and discharge lines.
void logRunHeader() {
    ensureDischargeGroups();
    LogScope log;
    log.printf("Relaxation: %lf %lf %lf %lf\n", K3Relaxation[1], K3Relaxation[4], K3Relaxation[5], K3Relaxation[6]);
    const int formula = Fint(84);
    if (Fint(111) != 0)
        log.printf("Using sediment transport formula in DLL\n\n");
    else if (formula >= 0 && formula < static_cast<int>(sizeof FormulaLines / sizeof *FormulaLines) &&
             FormulaLines[formula])
        log.printf("%s", FormulaLines[formula]);
    // F 60 1 moves the reference level of the formulas that carry a
    // concentration from it (van Rijn's, the bed-load rows, Hillebrand's);
    // the others never read it, and a user who gave it is told so.
    const bool usesReferenceLevel = formula == 0 || formula == 1 || formula == 2 || formula == 3 ||
                                    formula == 5 || formula == 7;
    if (Fint(60, 1) == 1 && Fint(111) == 0 && !usesReferenceLevel)
        log.printf("Note: F 60 1 (the reference level from d90, the bed forms and the depth) has no effect with "
                   "F 84 %d: it needs a formula that takes a reference level (F 84 0, 1, 2, 3, 5 or 7)\n",
                   formula);
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.discharge > 1e-20)
            log.printf("Discharge group %d: Discharge = %lf, Area = %lf, surfaces = %d\n", g, d.discharge, d.area,
                       d.surfno);
    }
}

// Start step 18 (F 1 L): wet area, width and mean depth of every cross-section of block 1.
void logSections() {
    if (NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    LogScope log;
    for (int i = r.istart; i <= r.iend; ++i) {
        double area = 0, width = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            int c = columnBottom(i, j);
            if (!c) continue;
            for (int steps = 0; steps < NoCells; ++steps) {
                const int e = Csurfe[c], w = Csurfw[c];
                area += 0.5 * ((isFace(e) ? Fareas[e] : 0.0) + (isFace(w) ? Fareas[w] : 0.0));
                if (!isCell(Ccellt[c])) break;
                c = Ccellt[c];
            }
            width += 2 * Cjdist[c];
        }
        log.printf("Section %d, Area = %lf, width = %lf, averagedepth = %lf\n", i, area, width,
                   width > 0 ? area / width : 0.0);
    }
}

// Start step 24 (F 545 2, F 181 > 0): hydrostatic pressure down every column.
void setHydrostaticPressure() {
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top] != 0) continue;
        double d = 0;
        int c = top;
        for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellb[c]) {
            d += Ckdist[c];
            Cpres[c] = 9810 * d;
            d += Ckdist[c];
        }
    }
}

// Step 7: the flow driver of the case for the current block group. False
// when the driver found no grid to compute on (the depth-averaged drivers
// without their layer): the step has no flow of its own.
bool solveFlow(const Options& o) {
    int found = 0;
    switch (o.flow) {
    case SedimentFlow::New:
        WaterSolveNew();
        stage("WaterSolveNew");
        break;
    case SedimentFlow::Fast:
        watersolve_fast();
        stage("watersolve_fast");
        break;
    case SedimentFlow::Main:
        WaterSolve();
        stage("WaterSolve");
        break;
    case SedimentFlow::MultiLevel:
        WaterSolveMultiLevel();
        stage("WaterSolveMultiLevel");
        break;
    case SedimentFlow::Hydrostatic:
        found = WaterSolveHystat();
        stage("WaterSolveHystat");
        break;
    case SedimentFlow::NoFlow:
        // No flow: the discharge areas follow the present faces.
        ensureDischargeGroups();
        for (int g = 1; g <= 9; ++g) {
            DischargeGroup& d = DischargeGroups[g];
            if (!(std::fabs(d.discharge) > 1e-20)) continue;
            double area = 0;
            for (int n = 0; n < std::min(d.surfno, MaxGroupFaces); ++n)
                if (isFace(d.surflist[n])) area += Fareas[d.surflist[n]];
            d.area = area;
        }
        break;
    case SedimentFlow::DepthAveraged:
        found = WaterSolve2D();
        stage("WaterSolve2D");
        break;
    case SedimentFlow::DepthAveragedThenMain:
        WaterSolve2D();
        stage("WaterSolve2D");
        WaterSolve();
        stage("WaterSolve");
        break;
    case SedimentFlow::None:
        break;  // refused at the start
    }
    return found != FlowNoGrid;
}

// Step 10: the ranges of the sediment computation.
void setSedimentRanges(const Options& o, bool& nestedWarned) {
    if (o.rangeChoice > 0) {
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = b == o.rangeChoice ? 1 : 0;
        const BlockRecord& r = BlockTable[o.rangeChoice];
        CellFirst = r.cellstart;
        CellLast = r.cellend;
        FaceFirst = r.surfstart;
        FaceLast = r.surfend;
        BedCellFirst = r.bedstart;
        BedCellLast = r.bedend;
        return;
    }
    if (o.rangeChoice == -1) {
        int first = 0, last = 0;
        for (int b = 1; b <= NoBlocks; ++b) {
            const bool nested = BlockTable[b].nested >= 1;
            if (nested) {
                if (!first) first = b;
                last = b;
            }
        }
        if (first) {
            for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = BlockTable[b].nested >= 1 ? 1 : 0;
            CellFirst = BlockTable[first].cellstart;
            FaceFirst = BlockTable[first].surfstart;
            BedCellFirst = BlockTable[first].bedstart;
            CellLast = BlockTable[last].cellend;
            FaceLast = BlockTable[last].surfend;
            BedCellLast = BlockTable[last].bedend;
            return;
        }
        if (!nestedWarned)
            logPrintf("Warning: F 188 -1 but no nested blocks, the sediment computation covers the whole grid\n");
        nestedWarned = true;
    }
    wholeGrid();
    activateUnderivedBlocks();
}

// Step 24: inflow terms and the bed sources of the concentration equation.
void bedSources(const Options& o) {
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    const double timeTerm = 1000.0 / o.dt();
    // A missing neighbour (number 0) must contribute nothing.
    Can[0] = Cas[0] = Cae[0] = Caw[0] = Cab[0] = 0;
    for (int k = 1; k <= o.nf; ++k) {
        if (Cfrac1) Cfrac1[k][0] = 0;
        std::fill(Bfrac1[k], Bfrac1[k] + NoBedCells + 1, 0.0);
    }
    auto couple = [](int equation) {
        if (NoInterfaceFaces <= 0) return;
        Equation = equation;
        nestedInterfaceCoupling();
        stage("nestedInterfaceCoupling");
        Equation = 7;
    };
    // above: the coefficient array of the cell above, seen from it.
    auto sources = [&](int k, const double* source, const double* above) {
        double* bsource = Bsource[k];
        double* bfrac = Bfrac1[k];
        for (int b = first; b <= last; ++b) {
            const int c = Bcellb[b];
            if (!isCell(c)) continue;
            bsource[b] = source[c];
            if (o.variant != 1) continue;
            bfrac[b] = Can[Ccells[c]] + Cas[Ccelln[c]] + Cae[Ccellw[c]] + Caw[Ccelle[c]] + above[Ccellt[c]] +
                       Cvol[c] * timeTerm;
        }
    };
    if (o.nf == 1 && o.variant <= 2) {
        inflowConc();
        stage("inflowConc");
        couple(7);
        sources(1, Csource, Cab);
        if (o.variant == 1 && sedimentSecondOrder()) {
            for (int b = first; b <= last; ++b)
                if (isCell(Bcellb[b])) Bfrac1[1][b] += secondNeighbourOutflow(Bcellb[b]);
        }
        if (o.variant == 1) {
            inflowSediment(1);
            stage("inflowSediment");
        }
        return;
    }
    if (!Csourcem || !Cfrac1) return;  // allocated for every case that comes here
    for (int k = 1; k <= o.nf; ++k) {
        inflowConcFractions(k);
        stage("inflowConcFractions");
        couple(6 + k);
        sources(k, Csourcem[k], Cfrac1[k]);
        if (o.variant == 1) {
            inflowSediment(k);
            stage("inflowSediment");
        }
    }
}

// Step 25 (F 137): the first coefficient of each non-conformal side adds to
// the bed outflow coefficient of the neighbour's bed cell.
void nonConformalBedSources(const Options& o) {
    if (!CnoEast || !CaEast || !CnbEast) return;
    const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
    int* const* counts[] = {&CnoEast, &CnoWest, &CnoNorth, &CnoSouth};
    int** const* neighbours[] = {&CnbEast, &CnbWest, &CnbNorth, &CnbSouth};
    double** const* coefficients[] = {&CaEast, &CaWest, &CaNorth, &CaSouth};
    for (int b = first; b <= last; ++b) {
        const int c = Bcellb[b];
        if (!isCell(c)) continue;
        for (int s = 0; s < 4; ++s) {
            if ((*counts[s])[c] <= 0) continue;
            const int n = (*neighbours[s])[c][0];
            if (!isCell(n)) continue;
            const int nb = Cbedcell[n];
            for (int k = 1; k <= o.nf; ++k) Bfrac1[k][nb] += (*coefficients[s])[c][0];
        }
    }
}

// Step 31: values above 1.5 times the ceiling are reported and capped.
void capConcentrations(const Options& o) {
    const double limit = 1.5 * o.ceiling;
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    for (int k = 1; k <= o.nf; ++k) {
        double* conc = Cconc[k];
        for (int c = first; c <= last; ++c)
            if (conc[c] > limit) {
                reportInstability(k, c);
                stage("reportInstability");
                conc[c] = o.ceiling;
            }
    }
}

// Step 33 (F 369 1): false when a concentration is not a volume fraction
// (the halt was entered and could not hold the thread).
bool concentrationsSound(const Options& o) {
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    for (int k = 1; k <= o.nf; ++k)
        for (int c = first; c <= last; ++c) {
            const double v = Cconc[k][c];
            if (v >= 0 && v <= 1) continue;
            {
                LogScope log;
                log.printf("Bug found in sediment concentration, size %d, Cell %d, Iter = %d\n", k, c, Iter.load());
                log.printf("Concentration = %lf, shear = %lf\n", v, 300 * Ckinen[c]);
            }
            PauseFlag = 41;
            return haltPoint(41, "Bug in conc. comp. found");
        }
    return true;
}

// Step 38: the values of this step become the old values of the next.
void keepOldValues(const Options& o) {
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    const int n = last - first + 1;
    if (n <= 0) return;
    copyConcToOld(o.nf);
    const double* now[] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon, CinvAp};
    double* old[] = {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, CinvAp_old};
    for (int a = 0; a < 7; ++a)
        if (now[a] && old[a]) std::copy(now[a] + first, now[a] + last + 1, old[a] + first);
}

// Step 45 without a grid move: the corner points collect the bed change, and
// the time advances unless the flow (or the step without flow) already moved
// it this step: the reported time then stays that of the inflow.
void bedChangeWithoutMove(bool timeAdvanced) {
    if (!timeAdvanced) stimet += Freal(17);
    { LogScope probe; }
    ActivityText.format("Morphology_tsc, %lf sec.", stimet);
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind != 0 || r.derived != 0) continue;
        forEachBlockColumn(b, [](int i, int j) {
            if (zval[i][j][0] == 0) return;
            const int bed = pointbed[i][j];
            if (bed < 1 || bed > NoBedCells || Bcellb[bed] <= 0 || !(std::fabs(Bedmove[bed]) > 1e-12)) return;
            const double q = 0.25 * Bedmove[bed];
            Surfaces[1][i][j] += q;
            Surfaces[1][i - 1][j] += q;
            Surfaces[1][i][j - 1] += q;
            Surfaces[1][i - 1][j - 1] += q;
        });
    }
}

void changeBed(const Options& o, bool timeAdvanced) {
    if (o.hydrostatic != 2) switch (o.bedChange) {
        case 0: bedchange(); stage("bedchange"); return;
        case 1: bedchange1(); stage("bedchange1"); return;
        case 3: bedchange3(); stage("bedchange3"); return;
        case 4: bedchange4(Iter.load() == 1 ? 0 : 1); stage("bedchange4"); return;
        case 5: bedchange5(); stage("bedchange5"); return;
        default: break;
        }
    bedChangeWithoutMove(timeAdvanced);
}

// The start surface, judged after the flow of the first step by the measure
// of the flow run's end line: how far the grid points stand from the levels
// the flow's pressure asks for (core/surface/pressure_rule.h). A run that
// starts on a surface away from them computes the river at other water
// levels, and where no surface update is due nothing else tells. The same
// measure of the flow the run started from (read by letter R, or left by the
// flow run before it) tells the cause: that flow's own surface is another
// (koosurf is not the surface that run ended on), or the first step's flow
// asks for another surface than the flow it started from (the run's bed
// roughness, its driver or its time step change the flow; a first step
// computed again on the bed's own roughness of F 90 2 to 6, in place of F
// 16's or W 1's that the start surface was computed with, is named as
// such). Said once.
struct StartSurface {
    bool started = false;   // a flow to start from was in memory
    PressureLevelGap read;  // the gap under that flow
};

StartSurface startSurface(bool flowFromRest) {
    StartSurface s;
    s.started = FlowInitialized == 1 && !flowFromRest;
    if (s.started) s.read = startSurfaceGap();
    return s;
}

void checkStartSurface(const StartSurface& start) {
    if (!Cpres || NoCells < 1) return;
    const PressureLevelGap gap = startSurfaceGap();
    const double tolerance = surfaceTolerance();
    if (!(gap.gap >= tolerance)) return;
    const char* source = BedResultRead ? "'bedres' (a continued run does not read koosurf)" : "koosurf";
    // The surface lines that let the surface follow the flow.
    static const char* const follow = "Give the run the surface lines of its flow (F 36 0 with G 6 and the second "
                                      "value of K 1) so that its updates move the surface, or compute the flow again";
    char cause[800];
    if (start.started && start.read.gap >= tolerance && BedResultRead)
        std::snprintf(cause, sizeof cause,
                      "the flow it started from, the last of the run it continues, asks for another surface as well "
                      "(%.4f m at grid point (%d, %d)): the flow of that run moved away from its surface (its bed "
                      "and bed roughness changed the flow) and no update moved the surface. %s",
                      start.read.gap, start.read.i, start.read.j, follow);
    else if (start.started && start.read.gap >= tolerance)
        std::snprintf(cause, sizeof cause,
                      "the flow it started from asks for another surface as well (%.4f m at grid point (%d, %d)): a "
                      "run that continues a flow run starts on the surface that run ended on, \"koosurf.t\" (letter "
                      "H writes it)",
                      start.read.gap, start.read.i, start.read.j);
    else if (const double own = ownBedRoughnessTaken(); own > 0)
        std::snprintf(cause, sizeof cause,
                      "the flow of its first step took the bed's own roughness of F 90 %d (median %.4g m) in place of "
                      "F 16's or W 1's (%.4g m), which the surface was computed with",
                      Fint(90), own, Freal(16));
    else if (start.started)
        std::snprintf(cause, sizeof cause,
                      "the flow it started from fits this surface (within %.4f m), the flow of its first step does "
                      "not: the run's settings (the bed roughness of F 90 or of 'bedres', the flow driver, the time "
                      "step) change the flow. %s with these settings",
                      std::max(start.read.gap, 0.0), follow);
    else
        std::snprintf(cause, sizeof cause,
                      "the run started without a flow; a run that continues a flow run reads its result (letter R) "
                      "and starts on the surface that run ended on, \"koosurf.t\" (letter H writes it)");
    logPrintf("Warning: the sediment run started on a water surface that stands up to %.4f m from the level the "
              "flow of its first step asks for at grid point (%d, %d) (at x %.2f m, y %.2f m), more than the surface "
              "tolerance %.5f m; the surface is that of %s; %s\n",
              gap.gap, gap.i, gap.j, Xgrid[gap.i][gap.j], Ygrid[gap.i][gap.j], tolerance, source, cause);
}

// Where the run started, for the verdict on a surface that never moved: away
// from the flow's surface when the flow it started from asks for another by
// the tolerance or more (measured before the first step, on the flow read),
// or when it had no flow to start from.
RunStartSurface runStartSurface(const StartSurface& start, bool flowFromRest) {
    RunStartSurface s;
    s.withoutFlow = flowFromRest || !start.started;
    s.offFlowSurface = s.withoutFlow || start.read.gap >= surfaceTolerance();
    s.continued = BedResultRead != 0;
    s.gap = std::max(start.read.gap, 0.0);
    s.i = start.read.i;
    s.j = start.read.j;
    return s;
}

void stamp(int entry, bool on) {
    if (on) MorphTimestamps[entry] = omp_get_wtime();
}

}  // namespace

// The F 421 stop: the water of the range below that share of the start's.
bool takesVolumeStop(const Options& o, double geometry) {
    return o.volumeStop > 0 && geometry > 0 && rangeVolume() / geometry < o.volumeStop;
}

int sandFreeLayer() { return Fint(68) == 0 || Fint(68) == 2 ? 0 : depthAveragedBlock(); }

void setMorphologyTscObserver(void (*observer)()) { RunObserver = observer; }

void setMorphologyTscStageObserver(void (*observer)(const char* stage)) { StageObserver = observer; }

int morphology_tsc() {
    if (RunObserver) {
        RunObserver();
        return 0;
    }
    if (!flowGridInMemory() || !Cconc) {
        logPrintf("Error: no grid in memory, the sediment computation is not done\n");
        StatusText.set(" Error: no grid in memory, the sediment computation is not done ");
        return SedimentNoGrid;
    }
    const Options o = readOptions();
    // Letter R found no result file and no flow was computed since: the
    // first step's flow starts from rest, which the end summary says.
    const bool flowFromRest = ResultMissing != 0 && FlowInitialized == 0;
    // Every step assembles its first momentum equation on face fluxes made
    // again from the velocities the step before left; the first step of a
    // program run took the fluxes as it found them (those of 'result'), so a
    // run continued from its files went another way than the run that did not
    // stop, by up to 0.2 mm of bed in one step where the steps' flows end far
    // from converged.
    if (FlowInitialized != 0) MomentumAssembled = 1;
    // The flow steps record their verdicts; a run that goes through its time
    // steps is complete, one that breaks off on an error is not.
    FlowRunScope run(true, false);
    // Warnings that are written once per run may be written again.
    resetConcRijnNotes();
    resetBedFormNote();
    setBedFormTally({});
    resetBedSmoothingWarning();
    resetConcentrationSolutionNotes();
    resetLevelOutletNote();

    if (AlldataRead != 1) stimet = 0;
    clearBalanceTotals();
    // The steps' water balance lines (a transient flow step each) count from here.
    startWaterBalance();
    double* const solvedField = Cf;
    wholeGrid();
    if (Fint(522, 1) > 0) {
        createMonitoringFiles(3);
        stage("createMonitoringFiles");
    }
    activateUnderivedBlocks();
    if (Fint(514, 1) > 0) {
        createMonitoringFiles(5);
        stage("createMonitoringFiles");
    }
    if (o.logLetter == 'D' && Fint(36) == 9) logPrintf("Manning-Stricklers value of %lf is used\n", Wreal(1, 1));
    if (Fint(56, 1) >= 203 && Fint(56, 1) <= 206 && NoBlocks >= 1 && BlockTable[1].jend > BlockTable[1].jstart)
        fatalLog(1, "Error for F 56 203-206: is only coded for a 2D case\n\n");
    if (o.dt() < 1e-15)
        logPrintf("A time step (F 33) is needed in the control file to compute sediment transport (F 37)\n\n");
    if (o.variant != 0) WallStart[0] = omp_get_wtime();
    createMonitoringFiles(10);
    stage("createMonitoringFiles");
    std::unique_ptr<std::FILE, FileCloser> bootimeo;
    if (o.logLetter == 'H') {
        bootimeo.reset(std::fopen("bootimeo", "r"));
        if (!bootimeo) StatusText.set("have not open file 'bootimeo' ");
    }
    const double maxgrain = activeLayerThickness(std::min(o.nf, MaxSedimentFractions));
    const int maxgroup = largestBlockGroup(o.groupCount);
    clearBalanceFractions();
    clearTimeStepWarning();

    const int nf = std::min(o.nf, MaxSedimentFractions);
    forRangeCells([&](int c) {
        for (int k = 1; k <= nf; ++k) {
            if (Cconc[k][c] < 0) Cconc[k][c] = 0;
            if (Cconc_old && Cconc_old[k][c] < 0) Cconc_old[k][c] = 0;
        }
    });
    takeInitialSuspendedMass();
    stage("takeInitialSuspendedMass");
    suspendedMass();
    stage("suspendedMass");
    BedMake();
    BedCellLast = NoBedCells;

    checkCase(o);
    checkSedimentSchemes();
    stage("checkSedimentSchemes");
    logRunHeader();
    logOptionsReadByNothing();
    const int cohesion = Fint(385, 1) > 0 ? readCohesion() : 0;
    if (Fint(385, 1) > 0) stage("readCohesion");
    if (cohesion == -20)
        fatalLog(-1,
                 "\nError: F 385 2 data set is specified in 'control' file and 'cohesion' file can not be read\n\n");
    if (cohesion == -1)
        fatalLog(-1, "Error: F 385 is above 0 in 'control' file, but the cohesion of the bed layers cannot be set\n");
    if (o.logLetter == 'L') logSections();
    initialBedLayers(maxgrain);
    stage("initialBedLayers");
    takeInitialBedLayerMass();
    stage("takeInitialBedLayerMass");
    const double geometry = rangeVolume();
    {
        LogScope log;
        log.printf("\n ***** In morphology_tsc **********\n\n");
        log.printf("FlagTSC = %d, Hydrostatic = %d, NoBlocks = %d, iterGlobalMax = %d\n", o.variant, o.hydrostatic,
                   NoBlocks, o.steps);
        log.printf("Volume of geometry: %20.14e qubic meters\n", geometry);
        log.printf("Bed concentration flags: %d %d %d %d %d %d\n", Fint(30, 1), Fint(30, 2), Fint(30, 3),
                   Fint(30, 4), Fint(30, 5), Fint(30, 6));
    }
    if (o.logLetter == 'D' && Gint(29, 1) > 0) {
        writeSedimentThicknessLine();
        stage("writeSedimentThicknessLine");
    }
    if (Fint(30, 1) == 2 && BSedDistrib) {
        const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
        for (int k = 0; k <= nf; ++k) std::fill(BSedDistrib[1][k] + first, BSedDistrib[1][k] + last + 1, 0.0);
    }
    if (Cconc_old) {
        const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
        for (int k = nf == 1 ? 1 : 0; k <= nf; ++k) std::fill(Cconc_old[k] + first, Cconc_old[k] + last + 1, 0.0);
    }
    if (Fint(545) == 2 && Fint(181) > 0) setHydrostaticPressure();
    const StartSurface start = startSurface(flowFromRest);
    Iter = 1;

    bool nestedWarned = false;
    StepFlowVerdict flowVerdict;
    flowVerdict.setStart(runStartSurface(start, flowFromRest));
    RoughnessCycleWatch roughnessWatch;
    StepLoadWatch loadWatch;
    StepSectionWatch sectionWatch;
    int lastStep = 0;  // the last step whose bed changed: its flow is the one written
    // The sand of the depth-averaged drivers' steps moves by their sections'
    // fluxes as the flow left them, unless F 413 1 scales them to the discharge.
    const bool watchSections =
        (o.flow == SedimentFlow::Hydrostatic || o.flow == SedimentFlow::DepthAveraged) && Fint(413) != 1;
    while (Iter.load() <= o.steps) {
        const int iter = Iter.load();
        const double stepStartTime = stimet;
        setReportSwitch();
        if (o.trace) logPrintf("Start Iter = %d, zval = %lf\n", iter, zval[1][1][nk]);
        writeStateFiles();
        stage("writeStateFiles");

        if (Freal(350, 1) > 0) {
            setDischargeTimeStep();
            stage("setDischargeTimeStep");
        }
        copyConcToOld(nf);
        if (Fint(439) > 0) {
            averageBedChange();
            stage("averageBedChange");
        }
        if (Fint(71, 1) > 0 && NoBlocks >= 1) {
            columnSums(BlockTable[1].istart, BlockTable[1].iend);
            stage("columnSums");
        }
        seriesTimeStep();
        stage("seriesTimeStep");

        const int slide = Fint(236, 1);
        if (slide > 1 && slide != 100) {
            ActivityText.set(" Slide movement             ");
            stamp(SlideStartStamp, o.timing);
            if (slide == 3) {
                blockSlides();
                stage("blockSlides");
            } else {
                const int moved = slideMovement();
                stage("slideMovement");
                if (moved == -1) {
                    run.stoppedOnError();
                    return 0;
                }
            }
            if (o.timing) {
                writeTimingLine(SlideTiming);
                stage("writeTimingLine");
            }
        }

        stamp(0, o.timing);
        stamp(14, o.timing);
        // The step's flow, block group by block group; false when a flow
        // driver broke off (the results written, the run ends).
        auto stepFlow = [&]() {
            for (int g = 1; g <= maxgroup; ++g) {
                setSedimentRange(g);
                if (iter > 1 && !isMultiple(iter, o.flowEvery)) {
                    stimet += o.dt();
                } else {
                    flowVerdict.beforeFlow();
                    const bool flowed = solveFlow(o);
                    flowVerdict.afterFlow();
                    // Going on would move the sand on a flow no step computed and end as a run that did.
                    if (!flowed) {
                        logPrintf("Error: the sediment run stops at step %d: its flow could not be computed (the "
                                  "log says why above)\n",
                                  iter);
                        StatusText.set(" Error: the flow of the sediment step could not be computed ");
                        run.stoppedOnError();
                        return false;
                    }
                }
                if (ErrorBreak != 0) {
                    const std::string stop = StatusText.get();  // the flow's own stop line, if it wrote one
                    logPrintf("Written from morphology due to ErrorBreak %d in a WaterSolve function\n", ErrorBreak);
                    WriteReason.set("Written from morphology due to error");
                    writeOutputFiles();
                    stage("writeOutputFiles");
                    // The reason and what to change come last, after the files' lines.
                    if (lastFlowOutcome() == FlowOutcome::Diverged) {
                        LogScope log;
                        divergenceAdviceLine(log);
                    } else if (lastFlowOutcome() == FlowOutcome::StoppedOnError) {
                        // A discharge group without a wet face (its side
                        // above the surface, or its levels below the bed),
                        // or an inflow the step's surface dried.
                        LogScope log;
                        if (!dryDischargeGroupLine(log) && stop.rfind("Transient run stopped", 0) == 0)
                            log.printf("%s\n", stop.c_str());
                    }
                    run.stoppedOnError();
                    return false;
                }
            }
            return true;
        };
        setSurfaceMadeEarlierInStep(false);
        if (!stepFlow()) return 0;
        // The first exchange takes a flow on the run's own bed roughness.
        if (iter == 1 && o.flow != SedimentFlow::NoFlow && o.flow != SedimentFlow::None) {
            setSedimentRanges(o, nestedWarned);  // those the bed concentration works on
            const OwnBedRoughness own = compareOwnBedRoughness();
            if (own.recompute()) {
                // The flow of the step again, F 33's iterations at a time,
                // until it has settled on the new roughness: below F 54, or
                // no longer falling, or at the most iterations given.
                const int inner = std::max(Fint(33, 2), 1);
                int passes = 0;
                for (double before = HUGE_VAL;;) {
                    stimet = stepStartTime;
                    flowVerdict.restartFlow();
                    setSurfaceMadeEarlierInStep(flowVerdict.surfaceMadeInStep());
                    if (!stepFlow()) return 0;
                    stage("flowOnOwnBedRoughness");
                    ++passes;
                    const double residual = flowVerdict.stepResidual();
                    if (!(residual > Freal(54)) || !(residual < before) || passes * inner >= MaxOwnRoughnessIterations)
                        break;
                    before = residual;
                }
                logOwnBedRoughness(own, passes, flowVerdict.stepResidual());
            }
        }
        flowVerdict.endStep(iter);
        if (watchSections && (iter == 1 || isMultiple(iter, o.flowEvery))) sectionWatch.afterFlow(iter);
        if (iter == 1) checkStartSurface(start);
        if (Fint(128) == 1) {
            Cpres[0] = 0;
            forRangeCells([](int c) { Cpres[c] = 0; });
        }
        if (Bslope && Bfroude && NoBlocks >= 1) {
            columnHydraulics(BlockTable[1].bedstart, BlockTable[1].bedend);
            stage("columnHydraulics");
        }
        ActivityText.set(" Sediments            ");
        setSedimentRanges(o, nestedWarned);
        stamp(17, o.timing);
        if (o.timing) {
            writeTimingLine(FlowTiming);
            stage("writeTimingLine");
            stamp(0, true);
        }
        if (Fint(277) == 1 && Bdefect) {
            addLayersToDefect();
            stage("addLayersToDefect");
        }
        copyConcToOld(nf);

        const int coefficients = assembleSedimentEquations();
        stage("assembleSedimentEquations");
        if (coefficients != 0) {
            run.stoppedOnError();
            return 0;
        }
        {
            const int first = std::max(BedCellFirst, 1), last = std::min(BedCellLast, NoBedCells);
            if (last >= first) std::fill(Binflow + first, Binflow + last + 1, 0.0);
        }
        bedSources(o);
        if (Fint(137) > 0) nonConformalBedSources(o);
        addNetWaterOutflow();
        if (iter == 1 && primeFirstStepBedForms()) stage("primeFirstStepBedForms");
        if (Fint(111) == 0) {
            if (Fletter(10) == 'R') {
                concRijn();
                stage("concRijn");
            } else {
                transportFormula();
                stage("transportFormula");
            }
        }
        if (Fint(386, 1) == 4) {
            dredging();
            stage("dredging");
        }
        roughnessWatch.afterStep(iter);
        loadWatch.afterStep(iter);
        flowVerdict.noteRoughnessMove(loadWatch.moveAt(iter));
        if (o.logLetter == 'D' && nf > 1) {
            writeTscWarnings();
            stage("writeTscWarnings");
        }
        solveConcentrations();
        stage("solveConcentrations");
        if (o.trace) logPrintf("After sediment solver \n");
        capConcentrations(o);
        stamp(1, o.timing);
        Cf = solvedField;
        if (o.haltOnBadConc && !concentrationsSound(o)) return 0;

        if (Fint(414) > 0) {
            limitDeposition();
            stage("limitDeposition");
        }
        if (Fint(386, 1) == 2 || Fint(386, 1) == 3) {
            dredging();
            stage("dredging");
        }
        if (Fint(56, 1) == 205 || Fint(56, 1) == 206) {
            sandSlide();
            stage("sandSlide");
        }
        StatusText.set(" Morphology_fractions            ");
        updateBedLayers(maxgrain);
        stage("updateBedLayers");
        if (Fint(424) > 0) {
            trackStones();
            stage("trackStones");
        }
        if (o.trace) logPrintf("After morphology_fractions\n");
        stamp(2, o.timing || o.logLetter == 'D');
        suspendedMass();
        stage("suspendedMass");
        keepOldValues(o);
        groupDischargesAndOutflow();
        stage("groupDischargesAndOutflow");

        waitPoint(12, "PauseFlag = 12");
        int single = 103;
        PauseFlag.compare_exchange_strong(single, 12);

        if (o.variant == 3) {
            addFractionBedChange();
            stage("addFractionBedChange");
        }
        if (Fint(386, 1) == 1) {
            dredging();
            stage("dredging");
        }
        if (Fint(453) > 0 && isMultiple(iter, Fint(453))) {
            writeProfiles();
            stage("writeProfiles");
        }
        StatusText.set(" Bedchanges                     ");
        if (o.trace) logPrintf("Before bedchange\n");
        stamp(3, o.timing);
        changeBed(o, stimet != stepStartTime);
        lastStep = iter;
        stamp(4, o.timing);
        // A grid rebuild leaves the range on the rebuilt depth-averaged layer.
        if (sandFreeLayer() != 0) setSedimentRanges(o, nestedWarned);
        // The windows' "After bedchange": the bed of this step has changed
        // (and the grid followed it), its outputs are not written yet.
        waitPoint(60, "PauseFlag = 60");
        if (Fint(467) == 1) {
            scaleConcGridMove2();
            stage("scaleConcGridMove2");
        }
        writeBedLineOutputs();
        stage("writeBedLineOutputs");
        if (Fint(385, 1) > 2 || Fint(330, 1) > 0) {
            updateCohesion();
            stage("updateCohesion");
        }
        forRangeCells([&](int c) {
            double sum = 0;
            for (int k = 1; k <= nf; ++k) sum += Cconc[k][c];
            Cconc[0][c] = sum;
        });
        continuityAccount();
        stage("continuityAccount");
        writePeriodicOutputs(iter >= o.steps || stimet > o.endTime || takesVolumeStop(o, geometry));
        stage("writePeriodicOutputs");
        if (o.timing) {
            stamp(18, true);
            writeTimingLine(StepTiming);
            stage("writeTimingLine");
        }

        if (takesVolumeStop(o, geometry)) {
            logPrintf("Stopped due to %lf percent left of reservoir volume\n\n", rangeVolume() / geometry * 100);
            break;
        }
        if (stimet > o.endTime) break;
        // The user's Stop ends the run here, with the files of a normal end.
        if (takeUserStop()) break;
        Iter = iter + 1;
    }

    StatusText.set("Sediment calculation finished");
    writeRunReportHead();
    stage("writeRunReportHead");
    writeRunReportTail();
    stage("writeRunReportTail");
    WriteReason.set("Written from end of morphology");
    // The concentrations with the flow and the bed, as one set (one number
    // under P 10).
    const int con2res = writeRestartSet();
    stage("writeCon2res");
    stage("writeOutputFiles");
    logPrintf(con2res == 0 ? "Have written con2res file \n" : "Could not write con2res file \n");
    // The writers leave their own status; the window is to show that the run
    // ended, and how its flow went.
    StatusText.set("Sediment calculation finished");
    roughnessWatch.endRun();
    loadWatch.endRun();
    sectionWatch.endRun();
    sectionWatch.writtenFlow(lastStep);
    writeStepBooksSummary();
    writeRecirculationLagLine();
    logOptionsThatChangedNothing();
    if (flowFromRest)
        logPrintf("Flow of the sediment steps: started from rest: letter R found no result file, so the first steps "
                  "carried the flow of a reach filling from still water, not of the flow run\n");
    // Last: a run that ends not converged says why in the log's last line.
    flowVerdict.endRun(roughnessWatch.said());
    bootimeo.reset();
    SedimentRunActive = 0;
    return 0;
}

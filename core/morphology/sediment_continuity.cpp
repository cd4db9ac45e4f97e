#include "core/morphology/sediment_continuity.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/run_reports.h"
#include "core/sediment/outlet_fluxes.h"
#include "core/sediment/sediment_inflow.h"

#include <algorithm>
#include <cmath>

// Every sum runs serially in a fixed order (cells or bed cells, then layers,
// then fractions), so the printed balance does not depend on the thread count.

namespace {

int fractions() { return std::min(nfractions, MaxSedimentFractions); }

// Masses (kg) below which a row's percentages print 0.
constexpr double MeasurableMass = 1e-10;

// The books of a step take differences of sums over every bed cell of the
// layers' whole mass: below this share of the masses summed, what they leave
// open is the sums' rounding, not sand.
constexpr double RoundOffShare = 1e-13;

// kg of sediment per m3 of concentration volume.
double sedimentDensity() { return 1000 * Freal(11); }

int firstCell() { return std::max(CellFirst, 1); }
int lastCell() { return std::min(CellLast, NoCells); }
int firstBedCell() { return std::max(BedCellFirst, 1); }
int lastBedCell() { return std::min(BedCellLast, NoBedCells); }

double solidFraction(int l, int b) { return Bsolidfraction ? Bsolidfraction[l][b] : Freal(26); }

// Mass of each fraction in the bed layers over the bed range (kg): layers 0
// and 1 at the deposit's solid fraction for the two-layer model, every layer
// of the stack at its own solid fraction for the layer model.
void bedLayerMass(double* mass) {
    const int nf = fractions();
    std::fill(mass + 1, mass + nf + 1, 0.0);
    if (!BSedDistrib || !Barea) return;
    const double rho = sedimentDensity();
    const bool layerModel = Fint(37) == 3;
    // Layer 1 exists only when the case allocated it (F 134 at least 1).
    const int secondLayer = Fint(134) >= 1 ? 1 : 0;
    for (int b = firstBedCell(); b <= lastBedCell(); ++b) {
        const double area = Barea[b];
        if (layerModel) {
            for (int l = 0; l <= BlayerTop[b]; ++l) {
                const double solid = area * BSedDistrib[l][0][b] * solidFraction(l, b) * rho;
                for (int k = 1; k <= nf; ++k) mass[k] += solid * BSedDistrib[l][k][b];
            }
        } else {
            const double scale = area * Freal(26) * rho;
            for (int l = 0; l <= secondLayer; ++l) {
                const double t = BSedDistrib[l][0][b];
                for (int k = 1; k <= nf; ++k) mass[k] += t * BSedDistrib[l][k][b] * scale;
            }
        }
    }
}

}  // namespace

void takeInitialSuspendedMass() {
    const int nf = fractions();
    const double rho = sedimentDensity();
    std::fill(InitialSuspendedMass + 1, InitialSuspendedMass + nf + 1, 0.0);
    for (int c = firstCell(); c <= lastCell(); ++c)
        for (int k = 1; k <= nf; ++k) InitialSuspendedMass[k] += Cconc[k][c] * Cvol[c] * rho;
}

void takeInitialBedLayerMass() {
    if (Fint(37) >= 1 && Fint(37) <= 3) bedLayerMass(InitialBedLayerMass);
}

void addLayersToDefect() {
    if (!Bdefect || !BSedDistrib) return;
    for (int b = firstBedCell(); b <= lastBedCell(); ++b)
        for (int l = 0; l <= BlayerTop[b]; ++l) Bdefect[b] += BSedDistrib[l][0][b];
}

void groupDischargesAndOutflow() {
    if (TimeiFlag && NoTimeiSteps >= 1 && TimeiQ) {
        const TimeiPosition at = timeiPosition(stimet);
        for (int g = 1; g < NoDischargeGroups; ++g)
            if (g <= 2 || DischargeGroups[g].surfno > 0)
                GroupDischarge[g] = (at.w * TimeiQ[at.before][g] + (1 - at.w) * TimeiQ[at.after][g]) * 1000;
    } else {
        for (int g = 1; g < NoDischargeGroups; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    }
    // The sediment that leaves is the water that really leaves each outlet
    // cell (its face fluxes) times the cell's concentration, as the
    // concentration equation carries it out; a cell in two groups counts once.
    const int nf = fractions();
    const double perStep = Freal(17) * Freal(11);
    for (const OutletCell& o : allOutletCells()) {
        const double flux = o.water * perStep;
        for (int k = 1; k <= nf; ++k) {
            const double m = Cconc[k][o.cell] * flux;
            SedOutflowMass += m;
            FractionOutflowMass[k] += m;
        }
    }
    // What group 2 let out as booked above (a cell whose faces bring in a
    // little more than it passes on counts against it), for the
    // recirculation of the next step.
    std::fill(RecirculatedSandCarried, RecirculatedSandCarried + BalanceSlots, 0.0);
    if (DischargeGroups && NoDischargeGroups > 2) {
        const int faces = std::clamp(__atomic_load_n(&DischargeGroups[2].surfno, __ATOMIC_RELAXED), 0, MaxGroupFaces);
        for (const OutletCell& o : groupOutletCells(2, faces))
            for (int k = 1; k <= nf; ++k) RecirculatedSandCarried[k] += o.water * Cconc[k][o.cell];
    }
    RecirculatedSandStep = Iter.load();
}

void addFractionBedChange() {
    if (!Bbedchange || NoBlocks < 1) return;
    const int nf = fractions();
    const double scale = Freal(26) * 1000;
    const BlockRecord& block = BlockTable[1];
    for (int b = std::max(block.bedstart, 1); b <= std::min(block.bedend, NoBedCells); ++b)
        for (int k = 1; k <= nf; ++k) FractionBedChange[k] += Bbedchange[k][b] * Barea[b] * scale;
}

namespace {

// The fraction-sum scan of the layer model, made in the same pass as the
// bed-layer mass.
struct LayerScan {
    double worst = 0;  // largest |1 - sum of the shares| of a layer
    int cell = 0, layer = 0;
    double avLayerThickness = 0, avSolidFraction = 0, avBedThickness = 0;
};

// Bed-layer mass of the layer model into mass[1..nf] together with the scan.
LayerScan scanLayers(double* mass) {
    const int nf = fractions();
    const double rho = sedimentDensity();
    LayerScan scan;
    std::fill(mass + 1, mass + nf + 1, 0.0);
    double thickness = 0, solid = 0, bed = 0;
    int layers = 0;
    const int first = firstBedCell(), last = lastBedCell();
    for (int b = first; b <= last; ++b) {
        for (int l = 0; l <= BlayerTop[b]; ++l) {
            const double t = BSedDistrib[l][0][b], fraction = solidFraction(l, b);
            const double m = Barea[b] * t * fraction * rho;
            double sum = 0;
            for (int k = 1; k <= nf; ++k) {
                sum += BSedDistrib[l][k][b];
                mass[k] += m * BSedDistrib[l][k][b];
            }
            const double d = std::fabs(1 - sum);
            if (d > scan.worst) {
                scan.worst = d;
                scan.cell = b;
                scan.layer = l;
            }
            thickness += t;
            solid += fraction;
            ++layers;
        }
        if (Surfaces && Bkooi && Bkooj) {
            const int i = Bkooi[b], j = Bkooj[b];
            double corners = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) corners += zval[p][q][1] - Surfaces[3][p][q];
            bed += corners / 4;
        }
    }
    const int cells = std::max(last - first + 1, 1);
    scan.avLayerThickness = thickness / cells;
    scan.avSolidFraction = layers > 0 ? solid / layers : 0;
    scan.avBedThickness = bed / cells;
    return scan;
}

// Grid volume of the accumulated bed change (Surfaces[1]) over i = 2..ni, j = 2..nj.
double bedChangeVolume() {
    if (!Surfaces || !areaij) return 0;
    double v = 0;
    const double* const* s = Surfaces[1];
    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j)
            v += areaij[i][j] * 0.25 * (s[i][j] + s[i][j - 1] + s[i - 1][j] + s[i - 1][j - 1]);
    return v;
}

// The step's own books: what the continuity account left open since the
// step before, against the most sand the step moved in or out of the water,
// through the boundary or with the bed. Said once; the end of the run counts
// the steps (writeStepBooksSummary).
template <class Defect>
void checkStepBooks(int nf, Defect defect) {
    StepBooks& books = RunStepBooks;
    // open: the layers' books; iterations: what is left of it when the bed
    // changes the layers left out count as the bed's, as the bed level
    // holds them.
    double open = 0, iterations = 0, moved = 0, summed = 0;
    for (int k = 1; k <= nf; ++k) {
        const double d = defect(k);
        const double in = FractionInflowMass[k] + FractionDumpedMass[k],
                     out = FractionOutflowMass[k] + FractionDredgedMass[k];
        const double still = FractionStillLayerMass[k] - books.still[k];
        const double bed = FractionBedLayerChange[k] + FractionStillLayerMass[k];
        open += std::fabs(d - books.defect[k]);
        iterations += std::fabs(d - books.defect[k] - still);
        moved += std::max({std::fabs(in - books.in[k]), std::fabs(out - books.out[k]), std::fabs(bed - books.layers[k]),
                           std::fabs(FractionSuspendedMass[k] - books.suspended[k])});
        books.defect[k] = d;
        books.in[k] = in;
        books.out[k] = out;
        books.layers[k] = bed;
        books.suspended[k] = FractionSuspendedMass[k];
        books.still[k] = FractionStillLayerMass[k];
        summed += std::fabs(InitialBedLayerMass[k] + FractionBedLayerChange[k]) + std::fabs(FractionSuspendedMass[k]) +
                  std::fabs(in) + std::fabs(out);
    }
    ++books.steps;
    const double measurable = std::max(MeasurableMass, RoundOffShare * summed);
    auto within = [&](double mass) { return mass <= StepBooksTolerance * moved || mass <= measurable; };
    // Not a number is open too.
    if (!(open <= StepBooksTolerance * moved) && open > measurable && within(iterations)) {
        ++books.stillOpen;
        if (!(open <= books.largestStillMass)) {
            books.largestStillStep = Iter.load();
            books.largestStillMass = open;
            books.largestStillShare = moved > 0 ? open / moved : 1.0;
        }
        return;
    }
    open = iterations;
    if (!(open <= StepBooksTolerance * moved) && open > measurable) {
        ++books.open;
        books.lastOpenStep = Iter.load();
        books.lastOpenMass = open;
        books.lastOpenShare = moved > 0 ? open / moved : 1.0;
        if (!(open <= books.largestOpenMass)) {
            books.largestOpenStep = books.lastOpenStep;
            books.largestOpenMass = open;
            books.largestOpenShare = books.lastOpenShare;
        }
        if (!books.said)
            logPrintf("Step %d: the iterations of the concentrations and the pick-up (F 4's second value, %d) "
                      "ended with the step's sediment books open by %.4g kg, %.3g %% of the %.4g kg of sand the step "
                      "moved (criterion %g %%); a larger second value of F 4 (for example F 4 0.5 200 0.01) closes "
                      "them; said once, the end of the run counts the steps\n",
                      books.lastOpenStep, Fint(4, 2), open, 100 * books.lastOpenShare, moved,
                      100 * StepBooksTolerance);
        books.said = true;
    }
}

double defectRatio(int option, double defect, double in, double out, double susp, double previous) {
    switch (option) {
        case 1: return defect / (susp + 1e-20);
        case 2: return std::clamp(defect / (in + susp + out + 1e-20), -1.0, 1.0);
        case 3: return std::clamp(defect / (in + susp + out + 1e-20), -10.0, 10.0);
        default: return previous;
    }
}

}  // namespace

void continuityAccount() {
    const int nf = fractions();
    const double s = Freal(11), rho = sedimentDensity();
    const bool layerModel = Fint(37) == 3;
    const int firstBed = firstBedCell(), lastBed = lastBedCell();
    double layerMass[BalanceSlots];
    LayerScan scan;
    if (Fint(37) == 1 || Fint(37) == 2) {
        if (Bedmove && Barea)
            for (int b = firstBed; b <= lastBed; ++b) BedChangeMass += Bedmove[b] * Barea[b] * rho * Freal(26);
        bedLayerMass(layerMass);
    } else if (layerModel && BSedDistrib && Barea) {
        scan = scanLayers(layerMass);
    } else {
        std::copy(InitialBedLayerMass + 1, InitialBedLayerMass + nf + 1, layerMass + 1);
    }
    for (int k = 1; k <= nf; ++k) FractionBedLayerChange[k] = layerMass[k] - InitialBedLayerMass[k];

    std::fill(FractionSuspendedMass + 1, FractionSuspendedMass + nf + 1, 0.0);
    for (int c = firstCell(); c <= lastCell(); ++c)
        for (int k = 1; k <= nf; ++k) FractionSuspendedMass[k] += Cconc[k][c] * Cvol[c] * rho;

    BedChangeVolume = bedChangeVolume();

    double moveSum = 0, largest = 0;
    int wet = 0;
    if (Bedmove && Bcellb)
        for (int b = firstBed; b <= lastBed; ++b) {
            if (Bcellb[b] <= 0) continue;
            moveSum += Bedmove[b];
            ++wet;
            if (std::fabs(Bedmove[b]) > std::fabs(largest)) largest = Bedmove[b];
        }
    const double meanMove = moveSum / (wet + 1e-20);

    if (Fint(277) == 1 && Bdefect && BSedDistrib)
        for (int b = firstBed; b <= lastBed; ++b) {
            for (int l = 0; l <= BlayerTop[b]; ++l) Bdefect[b] -= BSedDistrib[l][0][b];
            if (Bedmove) Bdefect[b] += Bedmove[b];
        }

    // Dredging takes sediment out of the bed layers and feeding lays it in
    // without either passing through the water: both are terms of the
    // balance of the layers. The exchange's bed change (Defect2) has neither.
    auto defect = [](int k) {
        return FractionInflowMass[k] + FractionDumpedMass[k] - FractionDredgedMass[k] - FractionOutflowMass[k] -
               (FractionSuspendedMass[k] - InitialSuspendedMass[k]) - FractionBedLayerChange[k];
    };
    checkStepBooks(nf, defect);
    for (int k = 1; k <= nf; ++k)
        FractionDefectRatio[k] = defectRatio(Fint(448), defect(k), FractionInflowMass[k], FractionOutflowMass[k],
                                             FractionSuspendedMass[k], FractionDefectRatio[k]);

    const char letter = Fletter(1);
    if (!(letter == 'D' || letter == 'E' || (letter == 'J' && QuietIteration == 0))) return;
    ActivityText.set(" Continuity check            ");
    {
        LogScope log;
        log.printf("Time: %lf. Continuity: Bedchange %lf kg, Inflow %lf kg, Outflow %lf kg, Volume bed change %lf m3\n",
                   stimet, BedChangeMass, SedInflowMass, SedOutflowMass, BedChangeVolume);
        log.printf("Defect from erosion under non-movable bed: %lf kg\n", NonMovableBedDefect);
        log.printf("Bed outflow move defect: %lf kg\n", BedOutflowMoveDefect);
        log.printf("Susp. volume change defect: %lg kg\n", SuspVolumeChangeDefect);
        if (layerModel)
            log.printf(
                "Max def. fractions: %lg (%d,%d) BSD[0]=%lg, BtopL=%d, delta solidfrac: %lg, AvBedThick %lg, AvSedD0: "
                "%lg\n",
                scan.worst, scan.cell, scan.layer, BSedDistrib ? BSedDistrib[scan.layer][0][scan.cell] : 0.0,
                BlayerTop ? BlayerTop[scan.cell] : 0, scan.avSolidFraction - Freal(26), scan.avBedThickness,
                scan.avLayerThickness);
        log.printf("Size  Inflow (kg) Outflow  Suspension BedLayerCh  Bedchange  Defect     Defect2    Def,PST    Def2,PST\n");
        MaxMassDefect = 0;
        double firstDefect = 0;
        for (int k = 1; k <= nf; ++k) {
            const double in = FractionInflowMass[k], out = FractionOutflowMass[k];
            const double change = FractionSuspendedMass[k] - InitialSuspendedMass[k];
            const double bedChange = FractionBedChange[k] * s;
            const double d1 = defect(k), d2 = in - out - change - bedChange;
            // Relative to the largest mass that crossed the bed or the
            // boundary; without any the percentages are 0, not a defect
            // divided by nothing.
            const double scale = std::max({std::fabs(in), std::fabs(out), std::fabs(FractionDumpedMass[k]),
                                           std::fabs(FractionDredgedMass[k])});
            const double p1 = scale > MeasurableMass ? 100 * d1 / scale : 0.0;
            const double p2 = scale > MeasurableMass ? 100 * d2 / scale : 0.0;
            log.printf("  %2d %15lg %15lg %15lg %15lg %15lg %10lg %10lg %10lg %10lg\n", k, in, out,
                       FractionSuspendedMass[k], FractionBedLayerChange[k], bedChange, d1, d2, p1, p2);
            MaxMassDefect = std::max(std::fabs(MaxMassDefect), p1);
            MaxMassDefect = std::max(std::fabs(MaxMassDefect), p2);
            if (k == 1) firstDefect = d1;
        }
        for (int k = 1; k <= nf; ++k)
            if (FractionDredgedMass[k] != 0.0 || FractionDumpedMass[k] != 0.0)
                log.printf("  %2d dredged from the bed %lg kg, fed onto the bed %lg kg\n", k, FractionDredgedMass[k],
                           FractionDumpedMass[k]);
        if (layerModel)
            for (int k = 1; k <= nf; ++k)
                if (std::fabs(Bvollefttot[k]) > 1e-8) log.printf("Bvollefttot[%d] = %lf kg\n", k, Bvollefttot[k]);
        if (nf == 1 && Fint(78, 1) == 1 && firstDefect > 10)
            log.printf("Possible cause of continuity error: F 78 1. Try F 78 3 instead\n");
        if (Fint(369, 1) == 1 && std::isnan(SuspVolumeChangeDefect) && NoCells >= 1)
            log.printf("Bugfind: Vol(1) = %lf, Cconc[1][1] = %lf\n", Cvol[1], Cconc[1][1]);
        log.printf("Average bedchange: %lf, max: %lf\n", meanMove, largest);
    }
    // A nearly empty bottom layer with wrong shares passes.
    if (layerModel && std::fabs(scan.worst) > 0.5 &&
        (scan.layer != 0 || BSedDistrib[0][0][scan.cell] > 1e-7)) {
        const int b = scan.cell, l = scan.layer;
        LogScope log;
        log.printf("Error sum fractions = %lf. Bedmove[%d] = %le, lb=%d, BlayerTop = %d\n", scan.worst, b,
                   Bedmove ? Bedmove[b] : 0.0, l, BlayerTop[b]);
        log.printf("BSedDistrib[%d][0][%d] = %le\n", l, b, BSedDistrib[l][0][b]);
        fatalExit(-4);
    }
    if (Fint(514, 1) > 0) writeScourLine();
}

void writeStepBooksSummary() {
    const StepBooks& books = RunStepBooks;
    if (books.steps == 0) return;
    // The bed changes the layers left out open the layers' books whatever F 4
    // says: the line tells them apart from the iterations.
    char still[512] = "";
    if (books.stillOpen > 0) {
        double mass = 0;
        for (int k = 1; k <= fractions() && k < BalanceSlots; ++k) mass += FractionStillLayerMass[k];
        std::snprintf(still, sizeof still,
                      "; %d %s closed only counting the bed changes the two bed layers left out (a bed cell's net "
                      "change within 1e-9 m in a step moves its bed level, not its layers: %.4g kg in all), without "
                      "them the largest (step %d) stands open by %.4g kg (%.3g %%), which no number of iterations "
                      "closes",
                      books.stillOpen, books.open == 0 ? "of them" : "other steps", mass, books.largestStillStep,
                      books.largestStillMass, 100 * books.largestStillShare);
    }
    if (books.open == 0) {
        logPrintf("Sediment of the steps: the books of all %d steps closed within %g %% of the sand each step moved "
                  "(F 4's second value %d)%s\n",
                  books.steps, 100 * StepBooksTolerance, Fint(4, 2), still);
        return;
    }
    // The largest names where the run's books went wrong; the last, how it ended.
    logPrintf("Sediment of the steps: the iterations (F 4's second value %d) left the books of %d of %d steps open by "
              "more than %g %% of the sand the step moved, the largest (step %d) by %.4g kg (%.3g %%), the last "
              "(step %d) by %.4g kg (%.3g %%)%s\n",
              Fint(4, 2), books.open, books.steps, 100 * StepBooksTolerance, books.largestOpenStep,
              books.largestOpenMass, 100 * books.largestOpenShare, books.lastOpenStep, books.lastOpenMass,
              100 * books.lastOpenShare, still);
}

// Each step of a recirculated run feeds back what the step before let out:
// that sand is out of the reach for a step, as if in a pipe. Against the
// sand in suspension it is about the step over the water's passage through
// the reach; where the bed cannot make up for it, the load and the bed
// change follow the step (a 120 m reach with 0.15 mm sand let out 26.8, 22.4
// and 18.2 million kg in an hour with steps of 30, 60 and 120 s, its sand on
// the way back 31, 60 and 128 % of that in suspension; a 200 m reach whose
// bed gave 0.1 mm a step, 770, 532 and 234 tonnes in 2 h, 12, 25 and 50 %).
constexpr double RecirculationLagShare = 0.2;

void writeRecirculationLagLine() {
    if (recirculationOption() <= 0) return;
    // A bed at its threshold, or sand that settles before the outlet, lets
    // nothing out: the recirculated run is then the clear inflow's.
    if (!(SedOutflowMass > 0) && !(SedInflowMass > 0)) {
        logPrintf("Recirculation: no sand left the reach in this run, so F 174 fed none back, as with a clear "
                  "inflow\n");
        return;
    }
    if (RecirculatedSandStep < 1 || !Cvol) return;
    if (!DischargeGroups || NoDischargeGroups <= 2 || DischargeGroups[2].inflow != 0 ||
        DischargeGroups[1].inflow != 1)
        return;
    const int nf = fractions();
    const double perStep = Freal(17) * Freal(11);
    double onTheWay = 0, suspended = 0;
    for (int k = 1; k <= nf && k < BalanceSlots; ++k) {
        onTheWay += std::max(0.0, RecirculatedSandCarried[k]) * perStep;
        suspended += FractionSuspendedMass[k];
    }
    if (!(suspended > 0) || !(onTheWay >= RecirculationLagShare * suspended)) return;
    double volume = 0;
    for (int c = firstCell(); c <= lastCell(); ++c) volume += Cvol[c];
    const double discharge = GroupDischarge[1] / 1000.0;  // m3/s
    char passage[96] = "";
    if (discharge > 0 && volume > 0)
        std::snprintf(passage, sizeof passage, " (about %.0f s, the reach's water over its discharge)",
                      volume / discharge);
    logPrintf("Recirculation: each step feeds back the sand the step before let out, which is out of the reach for "
              "that step; step %d carried %.6g kg out, %.0f %% of the %.6g kg in suspension at the end: where the "
              "bed cannot make up for it, the load and the bed change depend on the time step (F 33, %g s); a step "
              "well below the water's passage through the reach%s keeps that share small\n",
              RecirculatedSandStep, onTheWay, 100 * onTheWay / suspended, suspended, Freal(17), passage);
}

void writeContinuityEndLines() {
    // Bed volume change of every block with a bed of grid columns: bed level
    // minus the initial bed (Surfaces[0]) at the four corners of each column.
    // The depth-averaged layer (F 68, F 311) has none: its range is empty or
    // block 1's again.
    double volume = 0;
    if (Surfaces && areaij)
        for (int n = 1; n <= std::min(NoBlocks, MaxBlocks); ++n) {
            const BlockRecord& block = BlockTable[n];
            if (!bedAccountBlock(block)) continue;
            for (int i = block.istart; i <= block.iend; ++i)
                for (int j = block.jstart; j <= block.jend; ++j) {
                    double corners = 0;
                    for (int p = i - 1; p <= i; ++p)
                        for (int q = j - 1; q <= j; ++q) corners += zval[p][q][1] - Surfaces[0][p][q];
                    volume += areaij[i][j] * corners / 4;
                }
        }
    LogScope log;
    log.printf("Continuity: Bedchange %lg kg, Inflow %lg kg, Outflow %lg kg\n", BedChangeMass, SedInflowMass,
               SedOutflowMass);
    log.printf("BedMoveDefAbs+Move: %lg %lg (kg)\n", BedMoveDefAbs, BedMoveDefMove);
    log.printf("Bed outflow move defect: %lf (kg)\n", BedOutflowMoveDefect);
    log.printf("Susp. volume change defect: %lg (kg)\n", SuspVolumeChangeDefect);
    log.printf("Total change in bed levels: %e qubic meters or %e kg\n", volume, 2650 * volume * Freal(26));
}

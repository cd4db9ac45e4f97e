// The sediment mass balance of the transient sediment run: totals and per
// size fraction (kg unless said otherwise). The run zeroes them at its start;
// the inflow, bed-layer, bed-change and dredging routines add to them.
#pragma once

#include "core/model/case_params.h"

constexpr int BalanceSlots = MaxSedimentFractions + 2;  // fractions 1..nfractions

// Totals not in run_state.h: the two sums of the bed-change distribution, the
// defect from changing cell volumes under suspended sediment, erosion below
// the bed layers, and bed moves at the outflow edge.
extern double BedMoveDefAbs, BedMoveDefMove, SuspVolumeChangeDefect, NonMovableBedDefect, BedOutflowMoveDefect;

// Per fraction k = 1..nfractions.
extern double FractionInflowMass[BalanceSlots];
// Taken out of the bed layers by dredging to levels, and laid into them by
// feeding onto the bed (kg): neither passes through the water, so the
// continuity table carries them as their own terms.
extern double FractionDredgedMass[BalanceSlots];
extern double FractionDumpedMass[BalanceSlots];
extern double FractionOutflowMass[BalanceSlots];
extern double FractionBedChange[BalanceSlots];       // solid volume x 1000
extern double FractionSuspendedMass[BalanceSlots];
// Suspended volume per fraction, sum of Cvol Cconc over all cells (m3), for
// the bootime line.
extern double FractionSuspendedVolume[BalanceSlots];
extern double FractionBedLayerChange[BalanceSlots];
// The bed change the two bed layers left out (kg, over the run): a net change
// of a bed cell within 1e-9 m in a step leaves the layers as they are while
// the bed level takes it, so the layers' books lag the bed by that much.
extern double FractionStillLayerMass[BalanceSlots];
extern double FractionDefectRatio[BalanceSlots];
extern double InitialSuspendedMass[BalanceSlots];
extern double InitialBedLayerMass[BalanceSlots];
extern double Bvollefttot[BalanceSlots];
// Suspended volume of each fraction (m3) as suspendedMass last took it.
extern double SuspendedVolume[BalanceSlots];

// Deposits of the last bed-change pass of the F 37 3 concentration solution
// (kg): computeBedmove adds to it, the solution zeroes it before each pass and
// adds the last pass's sum to BedChangeMass.
extern double DepositedMass;

// The sand the water of group 2's outlet cells carried out in the last step
// booked (kg/s of water times concentration, per fraction; 0 where none
// left), and that step: the recirculation feeds it to the next step, so
// that what comes back is what left, whatever the flow of the next step.
extern double RecirculatedSandCarried[BalanceSlots];
extern int RecirculatedSandStep;  // 0: no step booked in this run

// The books of each step against the step before: what the continuity
// account left open in the step, and the steps so counted over the run. A
// step leaves them open when its concentrations and pick-up were still
// moving after their iterations (F 4's second value). The bed changes the
// layers left out open the layers' books too; those steps are counted apart,
// since no number of iterations closes them.
struct StepBooks {
    double defect[BalanceSlots];  // each fraction's Defect at the end of the last step (kg)
    double in[BalanceSlots], out[BalanceSlots], layers[BalanceSlots], suspended[BalanceSlots];
    double still[BalanceSlots];  // FractionStillLayerMass at the end of the last step
    int steps = 0, open = 0;  // steps booked, steps left open by the iterations
    int lastOpenStep = 0;
    double lastOpenMass = 0, lastOpenShare = 0;  // kg left open, and as a share of the sand moved
    int largestOpenStep = 0;                     // the step left open by the most kg
    double largestOpenMass = 0, largestOpenShare = 0;
    // Steps whose layers' books only the bed changes the layers left out
    // opened, with the one they opened most.
    int stillOpen = 0, largestStillStep = 0;
    double largestStillMass = 0, largestStillShare = 0;
    bool said = false;
};
extern StepBooks RunStepBooks;
// The share of the sand a step moved that it may leave open.
constexpr double StepBooksTolerance = 1e-4;

// The totals that the run zeroes at its start (with BedChangeMass,
// SedInflowMass and SedOutflowMass of run_state.h, and BedOutflowMoveDefect).
void clearBalanceTotals();
// The per-fraction sums that the run zeroes at its start.
void clearBalanceFractions();

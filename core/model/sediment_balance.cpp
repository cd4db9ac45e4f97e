/*
 * Holds the global sums of the sediment mass balance and zeroes them in two parts, one for the
 * scalar totals, step books and recirculated sand, one for per-fraction sums. Other routines add
 * to these globals directly, so both parts must be cleared before a run books anything.
 * DepositedMass, SuspendedVolume and the Initial arrays are among those neither function touches.
 */
#include "core/model/sediment_balance.h"

#include "core/model/run_state.h"

#include <algorithm>

double BedMoveDefAbs = 0, BedMoveDefMove = 0, SuspVolumeChangeDefect = 0, NonMovableBedDefect = 0,
       BedOutflowMoveDefect = 0;
double DepositedMass = 0;

double FractionInflowMass[BalanceSlots];
double FractionDredgedMass[BalanceSlots];
double FractionDumpedMass[BalanceSlots];
double FractionOutflowMass[BalanceSlots];
double FractionBedChange[BalanceSlots];
double FractionSuspendedMass[BalanceSlots];
double FractionSuspendedVolume[BalanceSlots];
double FractionBedLayerChange[BalanceSlots];
double FractionStillLayerMass[BalanceSlots];
double FractionDefectRatio[BalanceSlots];
double InitialSuspendedMass[BalanceSlots];
double InitialBedLayerMass[BalanceSlots];
double Bvollefttot[BalanceSlots];
double SuspendedVolume[BalanceSlots];
StepBooks RunStepBooks;
double RecirculatedSandCarried[BalanceSlots];
int RecirculatedSandStep = 0;

void clearBalanceTotals() {
    // The outflow-edge defect is a total of the run like the others: a second
    // run in the same program starts from 0, not from the last run's value.
    BedMoveDefAbs = BedMoveDefMove = SuspVolumeChangeDefect = NonMovableBedDefect = BedOutflowMoveDefect = 0;
    BedChangeMass = SedInflowMass = SedOutflowMass = 0;
    // The empty braces also zero the arrays of StepBooks that have no initializer of their own.
    RunStepBooks = StepBooks{};
    std::fill(RecirculatedSandCarried, RecirculatedSandCarried + BalanceSlots, 0.0);
    RecirculatedSandStep = 0;
}

void clearBalanceFractions() {
    // The arrays decay to pointers here, so an array added to the list must hold BalanceSlots
    // elements.
    for (double* a : {FractionInflowMass, FractionOutflowMass, FractionBedChange, FractionSuspendedMass, Bvollefttot,
                      FractionDefectRatio, FractionDredgedMass, FractionDumpedMass, FractionStillLayerMass})
        std::fill(a, a + BalanceSlots, 0.0);
}

#include "core/model/sediment_balance.h"

#include "core/model/run_state.h"

#include <algorithm>

double BedMoveDefAbs = 0, BedMoveDefMove = 0, SuspVolumeChangeDefect = 0, NonMovableBedDefect = 0,
       BedOutflowMoveDefect = 0;
double DepositedMass = 0;

double FractionInflowMass[BalanceSlots];
double FractionOutflowMass[BalanceSlots];
double FractionBedChange[BalanceSlots];
double FractionSuspendedMass[BalanceSlots];
double FractionSuspendedVolume[BalanceSlots];
double FractionBedLayerChange[BalanceSlots];
double FractionDefectRatio[BalanceSlots];
double InitialSuspendedMass[BalanceSlots];
double InitialBedLayerMass[BalanceSlots];
double Bvollefttot[BalanceSlots];
double SuspendedVolume[BalanceSlots];

void clearBalanceTotals() {
    BedMoveDefAbs = BedMoveDefMove = SuspVolumeChangeDefect = NonMovableBedDefect = 0;
    BedChangeMass = SedInflowMass = SedOutflowMass = 0;
}

void clearBalanceFractions() {
    for (double* a : {FractionInflowMass, FractionOutflowMass, FractionBedChange, FractionSuspendedMass, Bvollefttot,
                      FractionDefectRatio})
        std::fill(a, a + BalanceSlots, 0.0);
}

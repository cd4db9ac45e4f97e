// The sediment continuity account of the sediment run: the masses taken at
// its start and the balance of each step (sediment_balance.h holds the sums).
#pragma once

void takeInitialSuspendedMass();   // after negative concentrations are cleared
void takeInitialBedLayerMass();    // after the initial bed layers
void addLayersToDefect();          // before the bed change (F 277 1)
void groupDischargesAndOutflow();  // discharges of the current time, sediment out
void addFractionBedChange();       // F 37 3, after pause point 12
void continuityAccount();          // after the bed change: balance, table, checks
void writeContinuityEndLines();    // end of the run: the mass lines of the account

// The sediment continuity account of the sediment run: the masses taken at
// its start and the balance of each step (sediment_balance.h holds the sums).
#pragma once

void takeInitialSuspendedMass();   // after negative concentrations are cleared
void takeInitialBedLayerMass();    // after the initial bed layers
void addLayersToDefect();          // before the bed change (F 277 1)
void groupDischargesAndOutflow();  // discharges of the current time, sediment out
void addFractionBedChange();       // F 37 3, after pause point 12
void continuityAccount();          // after the bed change: balance, table, checks
void writeContinuityEndLines();    // the balance lines of the end report
// The end of the run's count of the steps whose books the iterations of the
// concentrations and pick-up (F 4) left open ("Sediment of the steps: ...").
void writeStepBooksSummary();
// The end of a recirculated run whose sand on its way back (what the last
// step let out, fed only in the next) is a fifth or more of the sand in
// suspension: the load may follow the time step, and the line says so.
void writeRecirculationLagLine();

// The time step of the sediment run and its bed statistics.
#pragma once

void setDischargeTimeStep();  // F 350: from the discharge
void seriesTimeStep();        // from the timei records and the F 532 growth
void averageBedChange();      // F 439: mean bed changes at the ends of block 1
void fractionShare();         // F 433: the tracer share of the bed

// A step that a rule gives but that is not finite or not above 1e-8 is not
// taken: F 17 keeps its value and the log says so once per run. The run
// clears that note at its start.
void clearTimeStepWarning();

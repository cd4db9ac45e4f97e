// The complete case state file: grid, cell values, bed layers and fractions,
// written to the first free name of the series "alldata.%d".
#pragma once

// Writes the state and returns to the caller, which may then end the process.
void writeAlldata();

// Until the state writer is built the call is only recorded: the number of
// calls so far, and an optional observer called on every call (tests).
int alldataWriteCalls();
void setAlldataWriteObserver(void (*observer)());

// The complete-state file: the unstructured grid with its blocks, connections,
// discharge groups and load records (the layout of the grid file "unstruc"),
// the flow and concentration values of every cell, the simulated time, the
// grid-column levels with the four bed-level fields and the bed layers.
//
// writeAlldata writes the numbered series "alldata.%d"; readAlldata reads the
// file "alldata" (the user copies the wanted number to that name), so that a
// sediment computation continues from the saved state.
#pragma once

// Writes the state to the first free name of "alldata.%d" (type 4 with the
// bed-change history when the first F 404 value is 1, else type 3) and
// returns to the caller, which may then end the process. Ends the process
// with -3 when the file cannot be created; without a grid in memory it logs
// that and writes nothing.
void writeAlldata();

// The same state written to the file name (the windows' "Save alldata" writes
// "alldata", the name readAlldata reads), replacing a file of that name only
// once the new one is whole: a failed writing leaves the old one as it was.
void writeAlldataFile(const char* name);

// Calls of writeAlldata and writeAlldataFile so far, and an optional observer called at the start
// of every call (tests).
int alldataWriteCalls();
void setAlldataWriteObserver(void (*observer)());

// Reads "alldata" back: grid, cell values, bed, groups and time, then the
// geometry, bed cells and block 1's face fluxes (the grid regenerated first
// with F 112 = 2); sets FlowInitialized, GridInMemory and AlldataRead to 1.
// A missing file is logged and nothing is read. Ends the process with -55
// (type 4 without F 404), -5 (arrays too small, or other sizes or layers than
// the control file's), -99 (a multi-layer file of an old version) or -1 (a
// damaged file: a value that does not convert or lies out of range).
void readAlldata();

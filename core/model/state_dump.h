// Writers of the result-file subsystem that lower code calls before it stops
// a run or reports an overflow: the complete state, the result files, the
// unstructured grid file and the block grid. The result-file subsystem
// installs them when it is linked; until then (a test that links no writer)
// the calls write nothing.
#pragma once

using StateWriter = void (*)();

struct StateWriters {
    StateWriter completeState = nullptr;  // "alldata"
    StateWriter results = nullptr;        // the result files of the output schedule
    StateWriter gridFile = nullptr;       // "unstruc"
    StateWriter blockGrid = nullptr;      // "koosurf" of the current grid
};

void installStateWriters(const StateWriters& writers);

void writeCompleteState();
void writeResultFiles();
void writeGridFile();
void writeBlockGridFile();

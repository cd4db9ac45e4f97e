// The control-file reader.
//
// kread reads "control" once per program run, before any case array exists:
// it empties the log "ravavu" and writes its banner, gives every case
// parameter its default, hands each data set to the handler of its letter
// (first pass), checks combinations of values, allocates the structured
// arrays, reads the B data sets (second pass), fills a default grid and reads
// the optional boundary files. Every error ends the process with a log
// message and an exit code; kread returns only when reading succeeded.
#pragma once

#include "core/input/dataset_table.h"

void kread();

// The Defaults step of kread: every case parameter, the block table, the
// discharge groups, the run state and the display settings.
void setCaseDefaults();

// A second reader of the control file for Z data sets (vertical level
// redistribution of grid columns). No run letter calls it.
void gridchange();

// The B data sets (second pass): block number and i/j range.
struct BRecord { int block, ifirst, ilast, jfirst, jlast; };
constexpr int MaxBRecords = 20;
extern BRecord BList[MaxBRecords];
extern int BCount;  // index of the last stored record; -1 when none

// The first pass: hands every data set of the file to its letter's handler,
// on the case parameters as they stand (budget < 0: no character limit).
void readDataSets(std::FILE* file, long budget);

// Handlers of the letters of the first pass. Each reads its data set from
// the reader's file and returns; the frame goes on with the next character.
void handleTitle(ControlReader& in);
void handleF(ControlReader& in);
void handleG(ControlReader& in);
void handleK(ControlReader& in);
void handleW(ControlReader& in);
void handleP(ControlReader& in);
void handleH(ControlReader& in);
void handleL(ControlReader& in);
void handleS(ControlReader& in);
void handleN(ControlReader& in);
void handleM(ControlReader& in);
void handleI(ControlReader& in);
void handleQ(ControlReader& in);

// Reads the data-set number of a numbered letter into the shared number.
// False when no integer follows: the letter is then an ordinary character
// (a stale number from an earlier data set is never reused), unless what
// follows was meant as the number (refuseMistypedNumber: "K l 5 10").
bool readDataSetNumber(ControlReader& in, bool skipBlanksAfter, char letter);

// Number, then the row's values; a number no row reads gets one warning
// line (warnUnusedDataSet) and is otherwise passed over.
void handleNumbered(ControlReader& in, char letter, bool skipBlanksAfter);
// One log line for a data-set number no row reads ("Warning: data set F 999
// on line 12 is not used by this program"); letterPos is the file position of
// its letter. The reading goes on where it stood.
void warnUnusedDataSet(ControlReader& in, char letter, long letterPos);

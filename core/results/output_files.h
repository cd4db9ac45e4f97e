// The output schedule: the one routine through which every computation writes
// its periodic and final results.
//
// F 329 (twenty switch positions), F 48 (one code), F 212, F 309, F 449 and
// F 522 choose the outputs; one call writes, in a fixed order, the result
// file, the Tecplot and ParaView exports, the bed VTK files, the fraction
// file, the dabik cell table, "beddata.sim", the point results, "plonex", the
// bed-result file, "habitat" and "ravavu.spe". Callers put the reason of the
// write into WriteReason (run_state.h) first when they have one.
#pragma once

// Writes the outputs the switches select. StatusText is "Writing output files"
// and FileWriting 1 during the call, "have written output files  " and 0 after
// it. A file that cannot be written ends the process (-3) when the writer's
// name is fixed or numbered; "beddata.sim", "plonex", "habitat" and
// "ravavu.spe" are skipped with a warning in the log instead.
// Under P 10 or P 15 the numbered files of one call (the result, the bed
// result, the fractions) take one number, the largest first free one of
// their series.
void writeOutputFiles();

// What a continued sediment run reads, written as one set: the outputs of
// writeOutputFiles and the concentrations (writeCon2res), numbered alike
// under P 10 or P 15. Returns writeCon2res's result.
int writeRestartSet();

// The appending variant of "ravavu.spe" has written its title and header in
// this program run (0 at program start).
extern int SpeHeaderWritten;

// Test hooks: the number of calls so far, an observer called at the start of
// every call, and an observer called with the name and arguments of every
// writer of another file just before the dispatcher calls it.
int outputFilesWriteCalls();
void setOutputFilesWriteObserver(void (*observer)());
void setOutputWriterObserver(void (*observer)(const char* writer, int a, int b));

// The grid point files of the block grid: "koosurf.1" (block 1 in the koosurf
// layout), "koosurf.fin", "koomin.fin", "koosurf.cor", "fracres.cor",
// "bagger.cor" and "koosurf.2".
#pragma once

// Writes the files; returns silently at the first file that cannot be opened.
void writeKoosurf();

// Until the writer is built the call is only recorded: the number of calls so
// far, and an optional observer called on every call (tests).
int koosurfWriteCalls();
void setKoosurfWriteObserver(void (*observer)());

// One block-grid file "koosurf.mpi%d" per partition of a partitioned case;
// ends the process with -123 when the case defines no partitions. The result
// is not used.
int writeKoosurfMpi();

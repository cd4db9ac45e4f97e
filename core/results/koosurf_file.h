// The grid point files of the block grid: "koosurf.1" (block 1 in the koosurf
// layout), "koosurf.fin", "koomin.fin", "koosurf.cor", "fracres.cor" and
// "koosurf.2"; and the per-partition files "koosurf.mpi%d".
#pragma once

// Writes the files. When one of them cannot be created the files opened
// before it are closed (left empty), a warning names it, and nothing else is
// written.
void writeKoosurf();

// One block-grid file "koosurf.mpi%d" per partition of a partitioned case;
// ends the process with -123 when the case defines no partitions and with -1
// when a G 27 boundary lies outside block 1. The result is not used.
int writeKoosurfMpi();

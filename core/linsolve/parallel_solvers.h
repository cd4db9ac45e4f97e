// Thread-parallel point iterations selected by F 164 above 20, and the
// column-aligned chunks they (and the flow chunk bodies) divide a range into.
//
// Variants (K 6 of the equation 1: twelve-neighbour stencil, else six):
//   27  Jacobi pairs Cf -> Cf2 -> Cf over static blocks, one region, barriers
//   28  symmetric in-place Gauss-Seidel over static blocks (descending pass on
//       mirrored blocks), one region, barriers; K 6 1 runs the fallback
//   29  as 27 with a region per pass
//   30  column passes (up into Cf2, down into Cf) over static blocks of cells
//   31, 33  column passes over F 206 column-aligned chunks
//   32  column passes over sixteen column-aligned chunks
//   other values above 20: the serial fallback (CinvCap, F 137 list form,
//       nothing for F 137 < 0)
// 27, 29 and 31 to 33 give the same bits for any thread count; 28 and 30 read
// cells other threads are writing (relaxed atomic accesses) and may differ in
// the last digits from run to run.
#pragma once

// Solves the equation in the context over first..last with `sweeps` sweeps
// of the F 164 variant. Called only by solveEquation, outside parallel regions.
void solveEquationParallel(int first, int last, int sweeps);

// The variant solveEquationParallel runs with the current options: 27 .. 33,
// or 0 for the serial fallback.
int parallelVariant();

// Chunk count of the column-aligned chunks of variants 31 and 33: 1 when the
// ninth G 50 integer is 1, else F 206, at least 1.
int parallelChunkCount();

// Column-aligned chunks: ends[0] = first - 1 and chunk k (1..count) is
// ends[k-1] + 1 .. ends[k]. The range is split evenly (length
// (last - first + 1) / count, truncated), each end is moved up (at most nk
// cells) to the top cell of its column, and ends[count] = last. No column is
// split; an end moved past the next even end leaves that chunk empty; no end
// leaves the range. `ends` holds count + 1 ints. Relies on the cells of a
// column being numbered consecutively from the bottom up.
void columnChunkEnds(int first, int last, int count, int* ends);

// The sixteen chunks of variant 32: even ends first + trunc(k h) - 1 with
// h = (last - first + 1) / 16 in floating point, moved to column tops like
// columnChunkEnds. `ends` holds 17 ints.
void sixteenChunkEnds(int first, int last, int* ends);

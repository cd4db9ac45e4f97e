// The solve dispatcher and the point Gauss-Seidel solvers.
//
// solveEquation is the one entry every assembled equation is solved through:
// it takes the sweep count from K 4 (three times it for the pressure
// correction) and runs, by the first rule that holds:
//   a slide computation (F 236 > 0, SlideMode 1, Cwet)  serial sweeps
//   F 164 > 20                                        solveEquationParallel
//   F 206 = 0                                         serial sweeps
//   ninth G 50 integer 1                              serial sweeps
//   otherwise                                         chunked sweeps
// It always solves Cf for the current Equation; the fast flow loop's coupled
// five-field solve is solveCoupledFields.
#pragma once

#include "core/model/parallel.h"

enum class SolvePath { Serial, Parallel, Chunked };

// The path solveEquation takes with the current options.
SolvePath solvePath();

// Solves the equation in the context over CellFirst..CellLast. Called from
// the computation thread outside parallel regions.
void solveEquation();

// Symmetric point Gauss-Seidel on Cf over first..last: `sweeps` iterations of
// a forward and a backward pass (none for sweeps <= 0). With F 137 > 0
// exactly one iteration is made whatever `sweeps` says.
void symmetricGaussSeidel(int first, int last, int sweeps);

// One chunked parallel solve: chunks 1..chunks of first..last, chunk i
// covering first + size (i - 1) .. first + size i - 1, the last one running to
// `last`. `sweep` is the sweep body chosen for the equation.
struct SweepChunkRecord {
    int first, last;
    int chunks;     // F 206
    int chunkSize;  // (last - first + 1) / chunks
    int sweeps;     // iterations on each chunk
    void (*sweep)(int first, int last, int sweeps);
};

// Chunk i (1-based) of the record; empty when the range holds fewer cells
// than chunks and i is not the last.
IndexRange sweepChunk(const SweepChunkRecord& record, int i);

// The chunks thread t of `threads` works on: `count` chunks from
// `firstChunk` (1-based), the first (chunks mod threads) threads taking one
// more.
void chunksOfThread(int chunks, int t, int threads, int& firstChunk, int& count);

// Parallel body: the calling thread runs all iterations on each of its
// chunks in ascending order.
void symmetricGaussSeidelChunks(const SweepChunkRecord& record);

// Coupled point Gauss-Seidel of the five fields of the fast flow loop
// (FastSolverWork rows U, V, W, k, epsilon; sources Csourcem rows 0..4;
// inverse central coefficients FastCoeff): per cell the five fields are
// updated in turn. Twelve-term sums when K 6 of U is 1 or F 137 > 0.
void coupledGaussSeidel(int first, int last, int sweeps);

// The fast flow loop's coupled solve: coupledGaussSeidel over
// CellFirst..CellLast with K 4 of U sweeps, serially.
void solveCoupledFields();

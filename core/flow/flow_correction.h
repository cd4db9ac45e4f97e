// Flow correction: applies the solved pressure correction p' (the array Cf
// points to after equation 4) to the face fluxes, the cell velocities and the
// pressure.
//
//   Fflux[f] += a_f (p'(c1) - p'(c2)),  a_f = 1000 A^2 (w1 CinvAp(c1) + w2 CinvAp(c2))
//   U -= F (Cdxdi S_x D_i + Cdxdj S_y D_j)         S_x = CinvAp Careax^2 ...
//   V -= F (Cdydi S_x D_i + Cdydj S_y D_j)         F   = 1 / Cvol (by option)
//   W -= F (Cdzdi S_x D_i + Cdzdj S_y D_j + Cdzdk S_z D_k)
//   Cpres += PressureRelaxation p'                 (F 171 <= 1)
//
// D_i, D_j, D_k are the differences of p' per index step (central where both
// neighbours exist, one-sided where one does, 0 without). w1 is the weight of
// Fcell1: the distance from the face to Fcell2's centre over the sum. Boundary
// faces are never corrected.
//
// F 157 selects which faces and cells are corrected and how (shallow edge
// cells, corners, low faces, steep beds); every variant is a loop of its own,
// the options are read once per call. Around the core: F 372 1 limits p' on
// block 1 first (limitCorrection), F 258 replaces the whole correction by
// 0.2 Csource, F 271 1/2 accumulates the level change Csurfacework, F 437
// averages the pressure of block 1's corner columns (cornerPressure), F 372 2
// keeps slide pressures between 0 and hydrostatic, F 36 11 makes the top cells'
// pressure linear to zero at the surface.
//
// The caller shifts p' (WaterSolve) and passes the pause points; p' and
// CinvAp are only read here (except by limitCorrection).
#pragma once

#include "core/model/grid.h"

// Steps 1 to 10 of the correction over faces faceFirst..faceLast and cells
// cellFirst..cellLast (inclusive). Serial.
void correctFlow(int faceFirst, int faceLast, int cellFirst, int cellLast);

// The same result, bit for bit, with the face and cell ranges cut into F 206
// chunks each (chunk sizes taken from the ranges at this call) and dealt to
// the OpenMP threads in contiguous runs. limitCorrection runs once before the
// chunks, cornerPressure once after all of them; the slide limit and the
// top-cell rule, which read the pressure of the cell below (possibly in
// another chunk), run as passes of their own after it.
void correctFlowChunks(int faceFirst, int faceLast, int cellFirst, int cellLast);

// Per-thread steps run in the region of the chunked correction, on the cells
// of the thread (part = its number): `before` ahead of the correction, with a
// barrier after it (the correction reads p' of neighbour cells), `after` once
// the thread's own correction is done, with no barrier before it (it may only
// read what the correction leaves alone or the thread's own cells). Either
// may be null.
struct CorrectionChunkSteps {
    void (*before)(int first, int last, void* data) = nullptr;
    void (*after)(int first, int last, int part, void* data) = nullptr;
    void* data = nullptr;
};
void correctFlowChunks(int faceFirst, int faceLast, int cellFirst, int cellLast, const CorrectionChunkSteps& steps);

// The two parallel launches of the flow loops, over the active ranges.
inline void waterSolveCorrectionChunks() { correctFlowChunks(FaceFirst, FaceLast, CellFirst, CellLast); }
inline void pressureCorrectionChunks() { correctFlowChunks(FaceFirst, FaceLast, CellFirst, CellLast); }

// The correction over the active ranges as the flow loops make it: serial
// when F 206 is 0 or the fifth G 50 integer is 1, else the chunked form.
void correctActiveFlow();

// F 372 1: p' of every cell of block 1 that has one to three lateral
// neighbours is kept within [lo - d, hi + d], lo and hi the extremes of p'
// over those neighbours, d = 981 sqrt(Barea of its column). Columns are walked
// upward from zval[i][j][0], in place.
void limitCorrection();

// F 437: the lowest cell of each interior column of block 1 that misses two
// adjacent lateral neighbours and has the other two gets the mean of the
// column-mean pressures of those two neighbours' columns (the cells above it
// keep theirs).
void cornerPressure();

// Forgets the once-per-run log notes (a new case starts).
void resetFlowCorrectionNotes();

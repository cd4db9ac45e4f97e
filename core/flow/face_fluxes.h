// Face mass fluxes: Fflux[f] in kg/s, positive from Fcell1 to Fcell2.
//
// Each face of a range gets the velocity interpolated from its two cells,
// dotted with the area vector, plus a Rhie-Chow pressure term that damps the
// checkerboard pattern of the collocated grid:
//
//     Fflux = 1000 (Q + R)
//     R = (w1 g1 + w2 g2 - (p(c2) - p(c1))) K
//     K = (w1 CinvAp(c1) + w2 CinvAp(c2)) InvRelaxU |F 21| Fareas^2
//
// with g1, g2 the pressure slopes at the two cells along the face line. The
// form of the slopes (F 36 11, F 235 13, F 113, sixth F 69 integer) is chosen
// once per call. A face with one cell only gets 0; discharges never pass
// through Fflux (they are sources of the pressure correction).
//
// After the face loop, in this order: nested-block interface faces to 0, the
// non-conformal block sides (F 137), the thin-cell clamp (F 203 4), the
// free-surface faces (F 36 50 or F 51 given) and the balance of the sides
// between blocks 1 and 2 (F 348). Interface faces, non-conformal sides and the
// block balance reach faces anywhere in the grid; the other steps stay in the
// range.
#pragma once

#include "core/model/grid.h"

// Fluxes of faces first..last, then the whole-grid steps. Serial.
void faceFluxes(int first, int last);

// The same result, bit for bit, with the face loop spread over the OpenMP
// threads: first..last is cut into F 206 chunks (the chunk size taken from the
// range at this call), dealt to the threads in contiguous runs. The steps that
// reach beyond a chunk run once, after every chunk's fluxes are in place.
void faceFluxesChunks(int first, int last);

// The parallel launches of the flow steps, each over FaceFirst..FaceLast.
inline void pressureCorrectionFluxChunks() { faceFluxesChunks(FaceFirst, FaceLast); }
inline void momentumEquationsFluxChunks() { faceFluxesChunks(FaceFirst, FaceLast); }
inline void waterSolveMomentumFluxChunks() { faceFluxesChunks(FaceFirst, FaceLast); }
inline void waterSolvePressureFluxChunks() { faceFluxesChunks(FaceFirst, FaceLast); }

// Scales the faces on the two sides of the interface between blocks 1 and 2 so
// that both carry the mean of their sums (F 348 1: block 1's last column, east
// faces, against block 2's first column, west faces; any other positive value:
// block 2's first column, east faces, against block 1's last column, west
// faces). Sides are left alone when a sum is below 1e-20 in size, when the two
// sums have opposite signs, or when the grid has fewer than two blocks.
void balanceBlockFluxes();

// Forgets the once-per-run log notes (a new case starts).
void resetFaceFluxNotes();

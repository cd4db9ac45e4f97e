// Under-relaxation, residual and point Gauss-Seidel solve of the equation in
// the context in one call: the relaxation and the residual ride on the first
// forward pass of the solve, which reads the same stencil, instead of a pass
// of their own between the assembly and the solve.
//
// The residual is the one residuals.h measures, r_c = (neighbour terms) +
// Csource[c] - Cap[c] Cf[c] of the relaxed equation before the solve, with
// the same bits per cell: the pass relaxes and measures each cell a little
// ahead of the cell it moves, before any neighbour of it has moved (the
// distance is the largest step in the numbering to a neighbour, found per
// call), while its data are still in cache for the move. One pass over the
// arrays instead of two.
#pragma once

#include "core/linsolve/residuals.h"

// True when the equation in the context can take relaxMeasureAndSolve: the
// six-neighbour stencil (K 6 not 1, no non-conformal side lists), per-cell
// residual arrays (F 153 = 1), a residual scale, at least one sweep, and the
// serial or chunked solver path of solveEquation.
bool fusedSolveAvailable();

// Relaxes the cell equations over CellFirst..CellLast as relaxAndResidualPart
// does, measures them, and solves them as solveEquation would: the measure
// (sum |r_c| / ResidualScale[Equation]) is returned, not stored. With several
// chunks the cells next to another chunk are relaxed and measured first,
// before any chunk moves, so the measure is that of the unmoved field. Call
// only when fusedSolveAvailable() holds, from the computation thread outside
// parallel regions.
double relaxMeasureAndSolve(const CellRelaxation& relaxation);

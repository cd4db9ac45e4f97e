// Solvers of the suspended-sediment concentration of one size fraction.
//
// The caller points Cf at Cconc[f] and assembles the fraction's coefficients
// over CellFirst..CellLast; each solver makes five sweeps (an ascending and a
// descending pass) whatever K 4 says and tests no convergence.
//
//   solveFractionConc       lateral Cae Caw Can Cas, vertical Cfrac2 (top)
//                           and Cfrac1 (bottom), Csourcem[f], Capm[f]; with
//                           K 6 of the equation 1 the shared twelve-neighbour
//                           equation instead; F 253 1 adds the pick-up of
//                           bed layer 1 to bed cells and writes Bsource[f]
//   solveFractionConcFull   all six sides per fraction (Cfrac3..6 e w n s)
//   solveFractionConcBottom only cells without a cell below, lateral terms
//
// Paths (FractionPath): serial in-place Gauss-Seidel, threaded in-place
// Gauss-Seidel over static blocks, or column passes over column-aligned
// chunks; chosen by F 164 (and F 206 for the bottom solver), see the
// fraction...Path functions.
#pragma once

void solveFractionConc(int f);
void solveFractionConcFull(int f);
void solveFractionConcBottom(int f);

enum class FractionPath {
    Serial,    // in-place passes on the calling thread
    PickUp,    // serial, with the bed pick-up limit (F 253 1)
    Threaded,  // in-place passes over static blocks of cells
    Columns    // column passes over column-aligned chunks
};

// solveFractionConc: F 253 1 pick-up; F 164 31 or 33 with K 6 not 1 columns;
// F 164 21..29 serial; otherwise threaded.
FractionPath fractionConcPath();
// solveFractionConcFull: F 164 31 or 33 columns; 21..29 serial; otherwise threaded.
FractionPath fractionConcFullPath();
// solveFractionConcBottom: F 164 31 or 33 columns; F 206 20..30 threaded;
// otherwise serial.
FractionPath fractionConcBottomPath();

// Chunk count of the fraction solvers' column-aligned chunks: 1 when the
// ninth G 50 integer is above 0, else F 206, at least 1.
int fractionChunkCount();

// solveFractionConcFull warns once per case that it has no second-order
// form; a new case in the same process starts without that warning given.
void resetFractionSolverWarnings();

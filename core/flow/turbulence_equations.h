// The k and epsilon equations of the flow drivers other than the main loop,
// and the one-equation closures that derive epsilon from k.
#pragma once

// Assembles and solves k (eq 5, Ckinen) or epsilon (eq 6, Cepsilon) over the
// active range; leaves MaxResidual[eq]. k is kept at F 138 or above; epsilon
// has no floor here. Relaxes with the K 3 value of eq (0 becomes 0.01 with a
// warning).
void turbulenceEquation(int eq);

// Cepsilon of every active cell from Ckinen by F 24: 18 k^2 F 527 / nu_t,
// 19 and 20 k^1.5 F 527 / depth of the column (Bturbdepth, Bdepth). Any other
// F 24, or a missing depth array, ends the program (-8).
void epsilonFromK();

// Steps shared with the turbulence and constituent phases of the main loop.
// Cap += the neighbour coefficients of first..last (second neighbours when
// the equation's K 6 is 1, the non-conformal lists when F 137 > 0).
void addNeighbourSum(int first, int last);
// F 96 1: Cap += 1000 Cvol where Cdamp is 1.
void addDamping(int first, int last);
// The six neighbour coefficients of first..last set to 0, and the six
// second-neighbour ones when the equation's K 6 is 1.
void clearNeighbourCoefficients(int first, int last);
// The six second-neighbour coefficients of first..last set to 0 (when they
// are allocated).
void clearSecondNeighbourCoefficients(int first, int last);
// Element 0 of Cidist, Cjdist and Fflux set to 0, so that a missing
// neighbour (number 0) contributes nothing to the face coefficients.
void clearEntryZero();

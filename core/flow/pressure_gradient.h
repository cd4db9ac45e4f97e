#pragma once

// Pressure force on the velocity being assembled (Equation 1 U, 2 V, 3 W):
// adds it to Csource of every cell first..last. The variant is F 114, read at
// entry. Disjoint ranges may run in parallel (writes only Csource of the range).
void pressureGradient(int first, int last);

// Pressure of the column of neighbour cell n at the level of cell c's centre.
double pressureAtLevel(int c, int n);

// Per-cell forms (F 114 6, 9, 10): the pressure force of cell c for equation
// eq (1-3), to be subtracted from Csource; 0 for any other eq.
// Ccellt[0] must be 0 (set once after every grid build, see below).
double pressureGradientCell6(int eq, int c);
double pressureGradientCell9(int eq, int c);
double pressureGradientCell10(int eq, int c);

// Sets Ccellt[0] = 0, the "no cell" end of the neighbour replacement chains.
// Called once before any parallel region (and after each grid rebuild).
void preparePressureGradient();

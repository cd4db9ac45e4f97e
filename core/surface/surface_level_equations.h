// The 2D level equations that the surface update assembles for F 36 4, 7, 8,
// 9 and 21: one variable per wet grid column at its lowest cell, in Cap, the
// neighbour coefficients and Csource, with the reference columns pinned and
// Cf cleared for the solve that follows. F 36 4, 7, 8 and 21 solve for a
// correction of the column's level.
#pragma once

// F 36 4: level correction by Froude-weighted level fluxes.
void surfaceEquation4();

// F 36 7 and 9: the nine-point equation with diagonal neighbours (F 36 9
// keeps no neighbour coefficients).
void surfaceEquation7();

// F 36 8: the nine-point equation of F 36 8.
void surfaceEquation8();

// F 36 21: the five-point Froude-weighted equation, in correction form
// against the mean corner level of each column.
void surfaceEquation21();

// F 343 4: starting values of Cf along block 1 from the section pressures.
void sectionPressureLevels();

// Level offset (m) of the outflow relation F 246 (3rd) for the column of
// lowest cell c0 with Froude number Fr and depth-mean speed U.
double outflowLevel(int c0, double Fr, double U);

// Level flux (m) between top cells n and c from the friction slope of the
// flux through face (sign +1 east and north, -1 west and south), distance L
// and Strickler coefficient M, minus the top-level difference n - c.
double frictionLevelFlux(int n, int c, int face, int sign, double L, double M);

// Slope-limited pressure head of c above n over the distance L (m).
double levelFluxPlain(int n, int c, double L);

// Forgets the once-per-run warnings (a new case).
void resetLevelEquationNotes();

// The 2D level equations that the surface update assembles for F 36 4, 7, 8,
// 9 and 21: one variable per wet grid column at its lowest cell, in Cap, the
// neighbour coefficients and Csource, with the reference columns pinned and
// Cf cleared for the solve that follows.
#pragma once

// F 36 4: level correction by Froude-weighted level fluxes.
void surfaceEquation4();

// F 36 7 and 9: the nine-point equation with diagonal neighbours.
void surfaceEquation7();

// F 36 8: the nine-point equation of F 36 8.
void surfaceEquation8();

// F 36 21: the five-point Froude-weighted equation.
void surfaceEquation21();

// F 343 4: starting values of Cf along block 1 from the section pressures.
void sectionPressureLevels();

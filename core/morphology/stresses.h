// Stresses in the soil body by linear elasticity.
//
// The displacements u, v, w (held in Cxvel, Cyvel, Czvel, m) are solved one
// after the other with the flow's equation machinery, loaded by the weight of
// the body (w) and by the lateral differences of the vertical stress (u, v);
// the stresses (Cstress, Pa) follow from differences of the displacements.
// The body is held at its base: every bottom cell is tied to a zero
// displacement at its bed face. Options: F 247 (E, Poisson's ratio), F 259
// (coefficient and stress variant 2, 4, 5, 9), K 1 (outer iterations).
#pragma once

// Runs K 1 outer iterations from zero displacements: per iteration the face
// fluxes, the w, v and u equations (Equation 3, 2, 1), the stresses, the
// ratio r = |(sx - sz) / (sx + sz)| into Cwaterfrac with its class (2 above
// 1.1, 1 from 0.9, else 0) into Cwet, and pause point 4. With F 259 other
// than 9 a Poisson's ratio of 0.5 stops the run (exit -1), as does an F 259
// that gives no support (2, or a value without coefficients). A displacement
// or stress that is not a number, a displacement larger than the body or an
// iteration whose changes keep growing stops it with -4. The result is not
// used.
int computeStresses();

// Test hook: the observer is called in place of computeStresses (nullptr: none).
void setComputeStressesObserver(void (*observer)());

// The coefficients of displacement equation n (3 w, 2 v, 1 u) on faces
// first..last by F 259: 9 (and 4, with its normal stiffness 2 x 2G + lambda
// in place of E / (1 - nu^2)) the elastic lateral and vertical
// coefficients, 5 shear-only coefficients, 2 upwinded by the face flux; any
// other value sets nothing. Only the sides a face sets are written; a face
// with one cell gives 0.
void stressCoefficients(int n, int first, int last);

// Displacement equation n as one outer iteration assembles it: the
// coefficients (sides without a neighbour 0), Cap = max(sum, 1e-5) plus the
// bed support of the bottom cells (F 259 9, 4 and 5), and the source: the weight
// -9810 Cvol for w; for u and v the lateral differences of the vertical
// stress Cstress[2] as it stands.
void assembleStressEquation(int n);

// The coefficient of the support of a bottom cell at its bed face for
// equation n: the vertical coefficient of the bed face with the distance from
// the cell centre to the face (F 259 9 and 4), 2G over that distance (F 259
// 5); 0 for the variants without support.
double bedSupportCoefficient(int n, int c);

// The difference family over a cell array f, direction 1 (x), 2 (y) or 3
// (vertical), at cell c. A missing lateral neighbour is replaced by the
// neighbour on that side of the lowest cell of c's column, whose column is
// read at the level of c (valueAtLevel).

// f of the column of cell n at the level of cell c: linear between the two
// cells of n's column around the level (beyond its end, extended from the
// last two cells walked); f[n] at equal levels or when n's column has no cell
// to walk to; 0 when c or n is no cell.
double valueAtLevel(const double* f, int c, int n);
// The gradient of f (1/m times f).
double cellGradient(const double* f, int direction, int c);
// The difference of f across the cell, lateral ones weighted by the face
// normals.
double cellDifference(const double* f, int direction, int c);
// The difference of f weighted by the face areas (volume times gradient).
double cellDifferenceArea(const double* f, int direction, int c);
// The change of the vertical slope of f from the west to the east neighbour
// times a quarter of the x (direction 1) or y (2) area components of the
// east and west faces; 0 when either neighbour is missing or for direction 3.
double crossDifference(const double* f, int direction, int c);

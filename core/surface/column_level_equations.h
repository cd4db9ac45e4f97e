// The column level equations of the surface block solver: one equation per
// wet water column of the level blocks, written into the shared equation
// arrays at the column's equation cell (its lowest cell; the top cell for
// F 36 9 with the F 64 flag 1). F 36 9 solves for the level itself, F 36 4
// (five-point), 8 and 7 (nine-point) for a level correction.
#pragma once

// Weight of a neighbour column in the correction equations: a is the cosine
// between the flow and the direction to the neighbour (a > 0 downstream), Fr
// the Froude number, v the value of the variants that give it (F 278).
double froudeWeight(double a, double Fr, double v);

// Level difference (m) that drives the correction between cell c and its
// neighbour n at distance d: the slope-limited pressure head minus the
// difference of their top levels.
double levelFlux(int n, int c, double d);

// The four assemblies. 4 and 8 end with fixReferenceLevels; after 9 and 7
// the caller pins the references.
void assembleLevelEquation9();
void assembleLevelEquation4();
void assembleLevelEquation8();
void assembleLevelEquation7();

// F 322 (2nd) 1: velocity-difference terms across the west and south faces
// added to Csource of the F 36 9 equation.
void addLevelConvection();

// The cell holding the equation of column (i, j) (0 for a dry column).
int levelEquationCell(int i, int j);

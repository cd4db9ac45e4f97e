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

// Pieces shared with the level equations of the surface update.

// The nine-point weights of F 36 8 without the reference pins.
void assembleLevelEquation8Columns();

// Clears the correction equation over CellFirst..CellLast (Cap 1e-4, so that
// columns left out solve to 0); ninePoint also clears the corner coefficients
// and sets the copy level of the reference point to GlobZRef.
void startCorrectionEquation(bool ninePoint);

// Slots of the eight neighbours of a nine-point column, in visiting order.
enum NinePointSlot { SlotN = 0, SlotNW, SlotW, SlotSW, SlotS, SlotSE, SlotE, SlotNE, NinePointSlots };

// The eight neighbours of cell c (0 where none); a corner is reached through
// either of its sides.
void ninePointNeighbours(int c, int nb[NinePointSlots]);

// Stores the eight weights as the neighbour coefficients of cell c.
void storeNinePointWeights(int c, const double w[NinePointSlots]);

// Level difference (m) to a neighbour column by F 233: t0, l0 top and lowest
// cells of the column, tk, lk those of the neighbour.
double pressureLevelDifference(int f233, int t0, int l0, int tk, int lk);

// Target depth of a column by F 246 (3rd) -1 .. -7 from its depth B0 and
// Froude number Fr0; 0 for every other case.
double targetDepth(int variant, double B0, double Fr0);

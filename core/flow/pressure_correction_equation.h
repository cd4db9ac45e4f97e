// Assembly of the pressure-correction equation (Equation 4).
//
// The variable is a pressure correction p' per cell (Pa); coefficients are in
// kg/(s Pa), so that a coefficient times p' is a mass flux, and Csource is the
// mass imbalance in kg/s, positive when more water enters the cell than
// leaves it. The flow loops call, over the active ranges: faceFluxes,
// pressureCoefficients, pressureSource, the nested-block coupling; then they
// set Cap to the sum of the six neighbour coefficients and solve.
//
// Face weights: the weight of Fcell1 is Fdist2 / (Fdist1 + Fdist2), that of
// Fcell2 Fdist1 / (Fdist1 + Fdist2) (Fdist1 is the distance from Fcell1 to
// the face, see core/flow/README.md).
#pragma once

// Neighbour coefficients of the cells of the faces FaceFirst..FaceLast:
//   a = 1000 (w1 CinvAp[c1] + w2 CinvAp[c2]) Fareas^2
// stored by side code at both cells (0 on boundary faces), modified by
// F 184 (1 minimum area, 2 one-cell columns, 3 larger CinvAp, 5 top area);
// F 271 1 instead adds a water-level term on faces that do not join two
// cells of one column. With F 137 > 0 the side lists of CellFirst..CellLast
// follow (the listing cell's single coefficient 0). The face loop runs on
// F 206 OpenMP threads.
void pressureCoefficients();

// Csource of CellFirst..CellLast: the continuity defect from Fflux, then the
// level storage (F 271 > 0) and the surface storage (F 36 > 0 with F 287 7)
// of every column, the discharge-group sources, and the clipping of F 373
// >= 2 to +-0.01 F 373 kg/s. Pins no cell.
void pressureSource();

// pressureCoefficients and pressureSource of the main flow loop with the
// continuity defect of the cells taken in the parallel pass over the faces
// (the defect reads only Fflux, which the coefficients leave alone): the same
// values, one serial loop over the cells fewer.
void pressureCoefficientsAndSource();

// Pressure-gradient sources of the coupled fast flow loop: subtracts the
// gradient of Cpres from Csourcem rows 0 (x), 1 (y) and 2 (vertical) over
// CellFirst..CellLast. The fifth F 69 integer selects one-sided
// second-order differences at the ends of the i and j lines.
void pressureGradientFast();

// Forgets the once-per-run notes of these operations (a new case starts).
void resetPressureCorrectionEquation();

// Convection-diffusion neighbour coefficients of the equation in the context.
//
// Every face gives one coefficient in the equation of each of its two cells,
// written into the side array chosen by that cell's side code (1 Cas, 2 Cae,
// 3 Can, 4 Caw, 5 Cab, 6 Cat; second neighbours 1 Cass, 2 Caee, 3 Cann,
// 4 Caww, 5 Cabb, 6 Catt); a side code outside 1..6 writes nothing. The
// callers zero Cap and Csource before, and afterwards add the sources, sum the
// neighbour coefficients into Cap, relax and solve.
//
// Diffusion of a face with both cells (d = Fdist1 + Fdist2 + 1e-20):
//   G   = F 77 (F 24 6; 2nd value on faces between stacked cells, else 1st),
//         or (Fdist2 V(c2) + Fdist1 V(c1)) / d, V = Cgammaz between stacked
//         cells and Cgamma on lateral faces; F 72 between stacked cells when
//         F 71 is 3
//   G'  = max(G, F 72),  D = G' Fareas s / d  (s: equationDiffusionFactor)
//   f76 = F 76 (2nd value between stacked cells, else 1st), times
//         stratificationDamping(c1, c2) between stacked cells when F 71 is 1
//   fac = A(P) f76 between stacked cells (P = |Fflux| / (D + 1e-20)), f76 on
//         lateral faces
// A face is "between stacked cells" when Ftype1 or Ftype2 is 5.
//
// The ...Chunked functions run the same operations over F 206 chunks of
// FaceFirst..FaceLast on OpenMP threads and give the serial result bit for
// bit: the steps that cover the whole grid (time weighting, non-conformal
// lists, the second pass of the second-order form) run once for the whole
// range, and element 0 of the arrays read through missing neighbours is
// cleared before the threads start.
#pragma once

// The power-law weighting of diffusion, max(0, (1 - 0.1 min(P, 20))^5). The
// fifth power by multiplications: it runs on every face of every equation.
inline double powerLawFunction(double peclet) {
    const double p = peclet < 20.0 ? peclet : 20.0;
    // At Peclet 10 and above the base is not positive and the weight 0.
    const double x = 1.0 - 0.1 * p;
    if (!(x > 0.0)) return 0.0;
    const double x2 = x * x;
    return x2 * x2 * x;
}

// Factor s of every diffusion coefficient of the equation (F 24 and Equation).
double equationDiffusionFactor(int equation);

// Coefficients of faces first..last by K 6 of the equation: the power-law
// form (lateral faces upwind plus diffusion, power law between stacked cells),
// then the F 61 time weighting of every cell's six coefficients in transient
// runs; or, for K 6 1, the second-order upwind form with the second-neighbour
// coefficients (no time weighting). Then the F 137 lists.
void faceCoefficients(int firstFace, int lastFace);

// Second-order upwind (1.5 F, -0.5 F) coefficients of the momentum equations
// for K 6 1; F 362 folds the second neighbours of vertical (3) or east-west
// (1) faces back into the first. A cell seen from the wrong side ends the
// program (-77 for the first cell, -78 for the second).
void secondOrderCoefficients(int firstFace, int lastFace);

// Power-law coefficients with the orientation of every face checked (k and
// epsilon); a wrong side code is reported to the log and that coefficient is
// left as it was.
void checkedCoefficients(int firstFace, int lastFace);

// Coefficients of the non-conformal block sides (F 137 > 0) over
// CellFirst..CellLast: the per-neighbour lists of each listing cell, the
// neighbours' coefficients toward it, and 0 for its single coefficient.
void multiFaceCoefficients();

// Extra friction coefficient of F 176 for lateral face f between c1 and c2
// (0 where the option does not apply).
double extraFaceFriction(int f, int c1, int c2);

// The three operations over the F 206 chunks of FaceFirst..FaceLast on OpenMP
// threads. Serial when F 206 is 0, and with F 176 options 2 and 4, whose test
// of the bottom coefficients reads what the same face loop writes (the result
// follows the face order). Called from the computation thread outside
// parallel regions.
void faceCoefficientsChunked();
void secondOrderCoefficientsChunked();
void checkedCoefficientsChunked();

// Clears the once-per-run warnings of these operations.
void resetFaceCoefficients();

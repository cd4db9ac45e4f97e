// The solution of the suspended-sediment concentrations of a step: an outer
// iteration (second value of F 4) of the linear solver and the exchange with
// the bed at every bottom cell, in the variant of nf, F 37 and F 303.
#pragma once

// Solves every fraction's concentration by the variant of nf, F 37 and F 303;
// several fractions with F 37 2 and F 303 outside 0..2 solve nothing.
void solveConcentrations();

// The variants (no arguments, no result); the run calls exactly one per step.
void concSolve1();             // one fraction, F 37 1: bottom cells pinned
void concSolve2();             // one fraction, F 37 2: pick-up source
void concSolve1_fractions();   // several fractions, F 37 1
void concSolve2_fractions();   // several fractions, F 37 2, F 303 0 or 1
void concSolve2_fractions2();  // several fractions, F 37 2, F 303 2: bottom cells alone
void concSolve3();             // F 37 3: pick-up with the bed change of each pass

// Carries the near-bed concentration of fraction k sideways (F 78 second
// value) between the sources of each bottom cell and its lateral neighbours,
// where layer 0 holds more than one grain diameter of the fraction.
void bedloadDirection(int k);

// 1 / s for the saturation 0.02 < s < 1 of bed cell b (s: sum of C / Bconc
// over the fractions with Bconc > 1e-8), else 1.
double saturationFactor(int b);

// The erosion bed cell b may have in one pass (F 447; a: active-layer
// thickness), as a bed-level change <= 0; sets BlayerLimit[b] to the layer
// that bounds it.
double erosionLimit(int b, double a);

// The linear solvers the variants call. Tests may put recording doubles in
// their place; nullptr restores the built solvers.
struct ConcentrationSolvers {
    void (*equation)();             // one fraction: Cap, Csource
    void (*fraction)(int k);        // Capm[k], Csourcem[k]
    void (*fractionFull)(int k);    // all six sides per fraction
    void (*fractionBottom)(int k);  // bottom cells only
};
void setConcentrationSolvers(const ConcentrationSolvers* solvers);

// Forgets the once-per-run warnings (the run calls it at its start).
void resetConcentrationSolutionNotes();

// Production and sink terms of the turbulence equations.
//
// turbulenceSources(first, last) assigns, for the k equation (Equation 5) or
// the epsilon equation (Equation 6, omega for the k-omega models F 24 15 and
// 16), the production to Csource and the linearised sink to Cap of cells
// first..last, for the model of F 24 and the buoyancy options of F 71. It
// runs after eddyViscosity has set Cgamma for the equation and before
// wallLaws, which replaces the terms of the cells next to walls. A cell with a
// wall face gets production 0. Every write goes to a cell of the range, so
// disjoint ranges may run on several threads at once.
//
// turbulenceSourcesFast() does the same for the coupled loop (F 170): rows 3
// (k) and 4 (epsilon) of FastCoeff and Csourcem over CellFirst..CellLast,
// with the fixed constants 1.44 and 1.92. The caller clears the rows before;
// cells with a wall face keep that zero production. Nothing is done when the
// coupled arrays do not exist.
//
// The epsilon production is C1 (eps/k) nu_t S^2 on every path: it is formed
// with the viscosity of the epsilon equation and multiplied by 1.3 only where
// that viscosity was divided by 1.3 (epsilonViscosityDivided, F 24 0, 2,
// 8-13); the realizable model (17), 14, 18 and above keep the undivided
// viscosity and take C1 alone, and so does the coupled loop, whose rows share
// U's coefficients. (Counting the 1.3 without the division made epsilon's
// production 1.3 times too large: the coupled loop's eddy viscosity came out
// at a quarter to half of kappa u* z (1 - z/h).)
//
// F 24 2 to 7 (models without transported k and epsilon): neither writes
// anything.
//
// The velocity part of the shear production is the same for k and epsilon.
// Within one turbulence step the k pass keeps it per cell (ProductionReuse::
// Keep) and the epsilon pass reads it back (Reuse) instead of taking the
// velocity gradients again; every other caller computes it afresh (None).
// reserveProductionCache sizes the kept values once, before the iterations;
// without it the step computes the gradients twice, as it always may.
#pragma once

void turbulenceSources(int first, int last);
void turbulenceSourcesFast();

enum class ProductionReuse { None, Keep, Reuse };
// Keep and Reuse fall back to None when the cache does not reach cell `last`.
void setProductionReuse(ProductionReuse mode, int last);
void reserveProductionCache(int cells);

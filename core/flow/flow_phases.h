// The phases of one inner iteration of the main flow loop (WaterSolve), each
// entered with the inner-iteration number m.
#pragma once

// New velocities from the three momentum equations; leaves MaxResidual[1..3],
// CinvAp of U and Equation as the last equation assembled.
void velocityStep(int m);

// Pressure correction with its flux and velocity corrections; leaves
// MaxResidual[4], Cont, DefMax and DefMaxCell. Returns 1 when WaterSolve must
// return at once (the F 36 = 6 hook), else 0.
int pressureCorrectionStep(int m);

// k and epsilon equations; leaves MaxResidual[5] and [6].
void turbulenceStep(int m);

// Water-quality constituents (no residual).
void constituentStep(int m);

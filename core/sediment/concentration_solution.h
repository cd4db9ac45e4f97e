// The solution of the suspended-sediment concentrations of a step.
#pragma once

// Solves every fraction's concentration by the variant of nf, F 37 and F 303.
void solveConcentrations();

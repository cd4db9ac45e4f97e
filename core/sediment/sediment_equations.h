// The suspended-sediment equation of a step: coefficients, transient term,
// slope transport and deferred correction (Equation 7).
#pragma once

// The convection schemes the sediment equation can use; called once at the start of the run.
int checkSedimentSchemes();

// Assembles the step's equations; 1 when ErrorBreak is set after the
// coefficients (the run then returns), else 0.
int assembleSedimentEquations();

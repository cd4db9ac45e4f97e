// Water-quality constituents.
#pragma once

// Transport of the constituents on the current flow field (status "Started
// components"), steady or through K 1 time steps. The result is not used.
int computeComponents();

// One solve of every constituent (equation 8 + m) over the current cell range
// on the current face fluxes: the per-step constituents of the hydrostatic
// flow driver.
void solveComponents();

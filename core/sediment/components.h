// Transport of the water-quality constituents (equations 8 + m) on a flow
// field that exists: run letter C, and the per-step solve of the hydrostatic
// flow driver. Neither changes the flow; both run in the caller's thread.
#pragma once

// The result of computeComponents without a grid (it has logged why).
constexpr int ComponentsNoGrid = -1;

// Run letter C: geometry, initial flow and one set of face coefficients
// (equation 8) for all constituents, then K 1 time steps (one pass when F 17
// is not above 1e-8) of F 33 (2nd) inner iterations, each solving every
// constituent twice. A transient run starts every constituent at 0 and leaves
// stimet = K 1 x F 17; FlowInitialized ends 1. Status "Loop0 %d %d %d" (step,
// inner iteration, constituent). Returns ComponentsNoGrid without a grid,
// else 0.
int computeComponents();
// Test hook: when set, computeComponents calls it instead of computing
// (nullptr: compute).
void setComputeComponentsObserver(void (*observer)());

// One solve of every constituent over CellFirst..CellLast on the current face
// fluxes (the hydrostatic driver, after the flow of each time step). Leaves
// Cf at the last constituent's row of Cwq.
void solveComponents();

// Letter C for a caller that has not read the time series: returns at once
// while TimeiRead is 1; otherwise reads "timei" in a transient case (returns
// on an error), then runs computeComponents with TimeiRead held at 1.
void startComponents();

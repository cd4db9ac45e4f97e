// What holds the largest residual of a steady run that reaches its K 1 limit
// without converging: the cell where that equation's residual is largest and
// what sets the cell's value there, and whether the residual keeps rising at
// regular intervals (an update of the water surface or another step on a
// schedule) and does not fall below the convergence criterion in between.
#pragma once

#include <cstddef>

// A new run of its own: forgets the rises of the run before.
void resetResidualHold();

// The largest residual of outer iteration `iteration` (the convergence
// monitor calls it once per iteration). A rise is an iteration whose largest
// residual is one and a half times that of the iteration before.
void noteLargestResidual(int iteration, double largest);

// The rises seen so far: the interval between the last two (0: fewer than two
// rises), how many intervals in a row had that length, and the lowest largest
// residual between the last two rises.
struct ResidualRises {
    int interval = 0;
    int repeats = 0;
    double lowestBetween = 0.0;
};
ResidualRises residualRises();

// The line that follows "Solution not converged after ..." for the largest
// residual of `equation`: where it is largest (cell, grid column, layer) and
// what sets the value there (an inflow or outflow group, a wall, the water
// surface); with regular rises that stayed above `criterion` in between, that
// the flow does not converge between them and that a longer interval lets it
// (surfaceWatched: the rises come with the updates of the water surface; a
// surface that moves unwatched the same), or, where no update moves the
// surface (a rigid lid), that the flow swings by itself and what relaxation
// of k and epsilon steadies it (0.8, from the case's own K 3).
// False when nothing can be said (no cell measured).
bool residualHoldLine(int equation, double criterion, bool surfaceWatched, char* text, std::size_t size);

// The depth-averaged shallow-water equations on the 2D block (run letter L):
// an explicit two-step scheme in time (a Lax-Wendroff predictor on the faces,
// then the cell update with Strickler bed friction, M = W 1), a fixed inflow
// of depth 0.22 m and 0.066 m2/s per metre of width on the cells without a
// west neighbour, the transverse velocity held at 0. The top points of the
// block take the computed depths (the bed taken at level 0) and the geometry
// is recomputed after every step. No time-step control: F 17 must keep the
// scheme stable.
#pragma once

// Needs the F 311 data set and a 2D block as the last block record; reports
// its own errors in the log ("Iter %d" per step) and returns. A depth that
// becomes zero, negative or not a number stops the steps with a log line,
// leaving the levels of the last complete step. Returns the number of
// complete steps (the result is not used by the run letter).
int shallowWater();

// The surface-point pass of one step over the cells first..last: each top
// corner point of a cell takes the mean depth of the cells around it, at
// least 0.2 on a cell without an east neighbour and at least 0.1 anywhere.
void shallowWaterSurfacePoints(int first, int last);

// Test hook: when set, shallowWater calls it instead of computing.
void setShallowWaterObserver(void (*observer)());

// Clears what a previous run in the same process left behind, so a bench
// program can run several cases one after another.
#pragma once

// Frees the case arrays, restores the data-set defaults and clears the run
// state (title, status texts, pause, grid, clock, iteration, surface and
// sediment-inflow state) before the next case is read.
void resetBenchCase();

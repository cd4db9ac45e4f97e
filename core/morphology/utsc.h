// The transient sediment and bed-change run.
#pragma once

// Runs the time steps (flow, sediment, bed changes, outputs); sets
// SedimentRunActive to 0 when it ends; ends the process with -1 when one of
// its output files cannot be opened. The result is not used.
int morphology_tsc();

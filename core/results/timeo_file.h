// The monitoring time series "timeo".
#pragma once

// Appends one line of the current monitoring period to "timeo": the time, then
// one value group per entry of the period in force (the last whose start time
// lies below stimet, else the first). Codes r and o add to SumDepth /
// SumDepthCount and SumShear1..SumShear4 (run_state.h).
void writeTimeo();

// Entries outside the grid (cells beyond NoCells after a rebuild, grid points
// outside the plan grid) write 0 and are logged once each; this starts the
// reporting afresh (start of a run).
void resetTimeoWarnings();

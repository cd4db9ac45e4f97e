// Groundwater levels.
#pragma once

// Groundwater levels on the groundwater block; ends the process with -9 when
// no groundwater grid exists. The result is not used.
int groundwater();

// Groundwater under the bank, then bank failure of the edge columns (F 266 1).
void bankForces();

// Water levels from a backwater computation.
#pragma once

// Computes the water levels along block 1, cross-section by cross-section
// upstream from the downstream level and the discharge, and stores them as
// the water surface. The result is not used.
int backwaterLevels();

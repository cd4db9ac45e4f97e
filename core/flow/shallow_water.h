// The depth-averaged shallow-water equations on the 2D block.
#pragma once

// Needs the F 311 data set; reports its own errors in the log. The result is not used.
int shallowWater();

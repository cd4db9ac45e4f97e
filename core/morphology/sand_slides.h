// Geometric sand slides: over-steep bed slopes collapse to the angle of repose.
#pragma once

// The variant of the F 56 first value.
void sandSlide();

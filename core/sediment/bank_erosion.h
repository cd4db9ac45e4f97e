// Bank erosion terms of the reference concentration at bank bed cells.
#pragma once

// Shear multiplier *ms, concentration multiplier *mc and concentration
// addend *ac of bed cell b (1, 1 and 0 where the terms do not act).
void bankErosionTerms(int b, double* ms, double* mc, double* ac);

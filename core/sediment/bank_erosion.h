// Bank erosion terms of the reference concentration at bank bed cells.
#pragma once

// Shear multiplier *ms, concentration multiplier *mc and concentration
// addend *ac of bed cell b by F 214 to F 217: 1, 1 and 0 where the terms do
// not act (not a bank bed cell, no lowest cell, or near-bed flow that does
// not turn towards the bank side).
void bankErosionTerms(int b, double* ms, double* mc, double* ac);

// Tecplot files: the plan-view file of ordered point zones and the
// finite-element brick file.
#pragma once

// Plan-view file; n < 1 names the whole-grid file, n >= 1 the file of block n
// (the zone written is the one F 268 selects either way).
void writeTecplotPlan(int n);

// Finite-element brick file of the whole grid.
void writeTecplotFE();

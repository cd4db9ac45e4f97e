// Dumps of single cells of the equation just solved into the log, for tracing
// a case that diverges. bugtrapCell is declared with the momentum sources in
// flow_sources.h, debugPressureCells with the pressure step in
// pressure_correction.h. Each dump writes its lines through one open of the
// log; a missing neighbour (0) prints 0 and the values of element 0.
#pragma once

// Logs the cell's geometry, face data, pressures, velocities and residuals.
void bugtrapTrekant(int cell, int inner);

// Whether the main flow loop dumps the triangle cell of the largest defect
// (DefMaxCell) after the pressure correction of inner iteration `inner`:
// F 235 > 0, F 1 D, the last inner iteration (F 33 second value),
// MaxResidual[4] < 0.03, Ctrekant > 0 and |Cpres_res| > 0.003 there (false
// without the F 153 1 residual arrays).
bool bugtrapTrekantDue(int inner);

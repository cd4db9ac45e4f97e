// Diagnostic dump of a degenerate (triangle) cell with a large pressure residual.
#pragma once

// Logs the cell's geometry, face data, pressures, velocities and residuals.
void bugtrapTrekant(int cell, int inner);

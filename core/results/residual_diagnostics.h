// Residual diagnostics after a diverged flow run.
#pragma once

// Writes the diagnostics of the cells with the largest residuals.
void residualDiagnostics();

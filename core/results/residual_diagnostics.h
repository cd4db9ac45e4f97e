// Residual diagnostics after a diverged flow run.
#pragma once

// After a divergence: the residuals and the cell with the largest continuity
// defect (DefMaxCell) to the log; with F 257 > 0 the grid ("unstruc.dbg"), the
// complete state and the outputs; then the ParaView plan file (F 48 set to 91)
// with the G 24 list, filled with y v m p s u w i z when empty and given R and
// K with F 153 1; finally the face-table check. F 257, F 48 and G 24 keep their
// new values for the rest of the program run.
void residualDiagnostics();

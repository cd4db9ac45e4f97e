// Pressure correction (equation 4) of one inner iteration: face fluxes from
// the new velocities, the continuity defect, the correction equation, the
// pause points 3 and 4 around the correction of fluxes, velocities and
// pressure, and the continuity statistics Cont, DefMax, DefMaxCell.
#pragma once

// The step of the per-equation flow drivers (top cells by F 36 13..19).
void pressureCorrection(int inner);

// The one body of both forms. mainLoop switches on the additions of the main
// flow loop (slide steps, F 171 1/3, F 36 6/50 hooks, F 184 4, F 419, F 373,
// top cells by F 181, F 426 ...). Returns 1 when the F 36 = 6 hook ran and
// WaterSolve must return at once.
int pressureCorrectionPhase(int inner, bool mainLoop);

// The K 5 accelerators of the pressure-correction equation before its solve
// at inner iteration m: the multigrid correction (F 168 > 0, K 5 10, 11 at
// the first inner iteration, 12 at the first of the run) and the block
// correction (K 5 1, 2 at the first inner iteration, 3 at the first of the
// run).
void pressureCorrectionAccelerators(int m);

// Cont, DefMax and DefMaxCell from the defects in Csource of first..last
// (DefMaxCell 1 when every defect is 0).
void continuityStatistics(int first, int last);

// With nested-block interface faces and F 66 > 1e-8, every cell with a parent
// takes F 66 of the parent's velocity and 1 - F 66 of its own.
void blendParentVelocities();

// Column by column over block 1's bed cells, by F 426: 1 scales the pressures
// of a column by a factor of at most 1, 2 caps them at twice hydrostatic, 3
// caps the step from the cell above. Other values leave Cpres alone.
void limitPressureHydrostatic();

// Routines of the pressure step built in blocked_cells.cpp and bugtrap.cpp.
void blockedCellVelocities();                      // slide-block velocities by F 289 (4th value)
void debugPressureCells();                         // F 183 1..99 report

// The continuity defects the pressure-correction step leaves: the flow's
// convergence monitor judges them and the residual report of the result
// files prints them, so they live below both.
#pragma once

// The sum of the cells' continuity defects, the largest cell defect and its
// cell (0: none).
extern double Cont, DefMax;
extern int DefMaxCell;

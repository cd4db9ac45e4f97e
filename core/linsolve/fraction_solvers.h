// Solvers of the suspended-sediment concentration of one size fraction.
#pragma once

// Each updates the field Cf points to (Cconc[f]) over CellFirst..CellLast.
void solveFractionConc(int f);
void solveFractionConcFull(int f);
void solveFractionConcBottom(int f);

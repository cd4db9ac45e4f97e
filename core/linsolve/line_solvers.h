// Block correction and the line solvers.
#pragma once

// Corrects Cf by line sums of the equation in the context.
void blockCorrection();
// Tridiagonal solve along the cell numbering, horizontal neighbours explicit.
void cellLineSolve();
// Tridiagonal solve of every grid column.
void columnLineSolve();

// The surface block solver (F 323 1) and the diagnostic of the level equation.
#pragma once

// Updates the water surface by the method of F 36 over the blocks of the
// two-dimensional level solution and finishes the update itself.
void surfaceBlockSolver();

// Writes warnings on suspicious columns of the assembled and solved level
// equation to the log; location tells the caller.
void checkSurfaceEquation(int location);

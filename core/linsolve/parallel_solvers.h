// Thread-parallel point iterations selected by F 164 above 20.
#pragma once

// Solves the equation in the context over first..last with `sweeps` sweeps
// of the F 164 variant. Called only by solveEquation, outside parallel regions.
void solveEquationParallel(int first, int last, int sweeps);

// Pieces of the velocity step of the main flow loop (flow_phases.h) that
// other code and the tests use on their own.
#pragma once

// Face value of the cell field u at face f for the predictor pass, where only
// one of the two cells has a far cell beyond it: quadratic interpolation at
// the face through the two cells and that far cell (exact for uniform and
// linear fields). False, value untouched, at other faces or when the three
// centres do not lie in order along the line.
bool predictorFaceValue(int f, const double* u, double& value);

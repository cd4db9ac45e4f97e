#pragma once

// Assembles and solves U, V and W once (W skipped when F 69 4th value is
// non-zero). inner is the driver's inner-iteration number (1 first).
void momentumEquations(int inner);

// Every optional source term of the current velocity equation (Equation 1-3).
void momentumSources();

// Bed-form drag of block 1 added to Cap (Equation 1-3).
void bedFormDrag();

// Drag of roughness elements on the bottom cells of first..last (U and V only).
void roughnessLayerDrag(int first, int last);

// Sediment-induced weight taken from Csource over the active range (W).
void sedimentDensitySource();

// Friction on the cell above the lowest cell of every column of the slide block.
void slideBlockFriction();

// Passes of the shared neighbour coefficients made by momentumEquations since
// program start (the first before U, one more before V or W when K 6 differs).
extern int MomentumCoefficientPasses;

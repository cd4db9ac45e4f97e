// Compact wall laws of F 305, built from per-face routines: the roughness
// Croughness on every face, C_mu 0.09 and kappa 0.4 whatever the case says,
// the wall-law factor of logLawFactor by F 15. They replace the whole
// wallLaws call, do not raise F 16 and do not set Karman.
#pragma once

// Wall-law factor u/u* for the wall distance in wall units and the distance
// over the roughness height.
double logLawFactor(double yplus, double eta);

// Shear of the wall face faces[c] of cell c in a velocity equation, with the
// wall distance min(distances[c], 1000).
void wallShear(int c, const int* faces, const double* distances);

// k-equation terms of one pair of opposite wall faces of cell c.
void wallKSource(int c, const double* distances);

// Fixed near-wall epsilon of one pair of opposite wall faces of cell c.
void wallEpsilon(int c, const double* distances);

// F 305 1: every wall face of cells first..last.
void wallLawsAllFaces(int first, int last);

// F 305 2: no top face is a wall; the bed shear of the velocity equations is
// spread over the cells within the bed-form height.
void wallLawsNoTop(int first, int last);

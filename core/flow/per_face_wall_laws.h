// Compact wall laws of F 305, built from per-face routines: the roughness
// Croughness on every face, C_mu 0.09 and kappa 0.4 whatever the case says,
// the wall-law factor of logLawFactor by F 15. They replace the whole
// wallLaws call, do not raise F 16 and do not set Karman. As in wallLaws, a
// viscous factor of 0 (k = 0) gives the laminar limits, a wall at distance 0
// adds nothing, and the epsilon of a side-wall cell is pinned at the distance
// to its nearest wall.
#pragma once

// Wall-law factor u/u* for the wall distance in wall units and the distance
// over the roughness height, by F 15: 0 rough (at least the first F 139
// value), 5 smooth, 8 transitional (0.025 at y+ 0). Any other F 15 takes the
// rough law, with a warning once per run.
double logLawFactor(double yplus, double eta);

// Lets the next flow run warn again about an F 15 without a per-face law.
void resetPerFaceWallLawNote();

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

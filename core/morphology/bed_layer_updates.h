// The step's exchange between the water and the bed layers: the bed change
// of every bed cell (Bedmove, m, positive for deposition) and the layers that
// take it. a is the active-layer thickness (m) throughout.
#pragma once

// Moves the step's deposit of an over-filled bed cell of block 1 to its
// lowest neighbour (F 414).
void limitDeposition();

// The update of the step by F 137 and F 37: TSC1 with F 137 above 0, else
// morphology1_fractions, morphology2_fractions or Morphology_fractions for
// F 37 1, 2, 3; nothing for another F 37.
void updateBedLayers(double maxgrain);

// Bed change from the net flux into each bottom cell, with the sides of the
// non-conformal columns (F 137); one size leaves the layers.
void TSC1(double a);
// Two-layer updates: the bed change from the net flux into the bottom cell
// (F 37 1) or from settling minus pick-up (F 37 2).
void morphology1_fractions(double a);
void morphology2_fractions(double a);
// Multi-layer update (F 37 3) of every bed cell from the bed change that
// computeBedmove left; parallel over the bed cells unless F 206 is 0.
void Morphology_fractions(double a);
// The multi-layer update of one bed cell; Bvollefttot grows.
void morphology3_fractions(int b, double a);

// The per-size bed change of bed cell b from its settling and pick-up (F 37 3):
// Bbedchange and Bedmove, 0 for a dry cell; DepositedMass grows.
void computeBedmove(int b);

// Log lines of the two-layer updates (none stops the run). d is the net
// change of the active layer, V[1..nf] the sizes it holds after the change.
void warnErosionBelowFixedBed(double v, int b, double d);
void warnSumG(double sumG, int b, double d);
void reportFractionError(int iter, int b, int c, int k, double d, double thick2, double sumG, const double* V);

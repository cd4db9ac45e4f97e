// The step's exchange between the water and the bed layers.
#pragma once

// Moves deposits that would exceed the neighbours' levels (F 414).
void limitDeposition();

// Books the step's erosion and deposition into the bed layers of every bed
// cell, by F 137 and F 37; maxgrain is the active-layer thickness (m).
void updateBedLayers(double maxgrain);

// The per-size bed change of bed cell b from its settling and pick-up (F 37 3):
// Bbedchange and Bedmove, 0 for a dry cell; DepositedMass grows.
void computeBedmove(int b);

// The bed-layer stack of each bed cell (BSedDistrib, BlayerTop).
#pragma once

// Merges away the layers of bed cell b thinner than 1e-10; returns the
// number of merges.
int removeEmptyLayers(int b);

// The bed layers at the start of a sediment run (from the N distribution, a
// restart or the fracres file); maxgrain is the active-layer thickness (m).
void initialBedLayers(double maxgrain);

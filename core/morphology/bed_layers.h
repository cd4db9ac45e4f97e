// The bed-layer stack of each bed cell (BSedDistrib, BlayerTop).
#pragma once

// Merges away the layers of bed cell b thinner than 1e-10; returns the
// number of merges.
int removeEmptyLayers(int b);

// Local grid smoothing around the cells with the largest residual (F 395).
#pragma once

// Moves grid points around the worst cells, then recomputes the geometry.
void ModifyGrid();

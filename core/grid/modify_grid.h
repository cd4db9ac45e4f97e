// Deepening of the grid at the cell of largest residual (F 395): a shallow
// bed cell where the flow does not converge gets a minimum depth.
#pragma once

// Lowers the bottom corners of the bed cell with the largest Cres_k (with
// F 395 1st >= 2 also the outer bottom corners of its lateral neighbours) to
// at most the water level nk of their grid point minus F 395 3rd, then calls
// metric. Only Pz moves: the next grid rebuild from zval undoes it. Does
// nothing without bed cells, without Cres_k (F 153 1) or when no bed cell
// has a residual above 0.
void ModifyGrid();

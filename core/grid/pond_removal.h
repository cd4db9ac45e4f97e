// Pond removal: with wetting and drying, water cut off from the flow (a pond
// in a depression of the bed) keeps cells that no inflow or outflow reaches.
// Only the wet columns of block 1 connected to the sides of the discharge
// groups keep their cells. Both operations work on block 1 only and run
// inside a grid generation, after the column cell counts are known and
// before the cells are numbered.
#pragma once

// Side flags for the spreading restricted to wet sides (F 394 > 1000):
// pondsidei[i][j] for the side between columns (i, j) and (i+1, j),
// pondij[i][j] for the side between (i, j) and (i, j+1); 1 when an end point
// of the side has more than one level. The sides of block 1's last row
// (pondsidei) and last line (pondij) stay 0.
void markMultiCellSides();

// Sets Bdepth of block 1's bed cells to the mean corner depth of their
// columns, seeds Bponds at the side bed cells of the discharge groups deeper
// than F 491 of the deepest of them (all of them when that is below 0.01),
// spreads the marks over the wet columns of block 1 in F 394 (or F 394 -
// 1000, then only across flagged sides) forward and backward sweeps, and
// takes the cells of every unmarked column of block 1 (activeij 0). Does
// nothing when group 1 lists no side bed cells. Status texts
// "Function removePonds" and "End removePonds".
void removePonds();

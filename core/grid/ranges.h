// The ranges of cells, faces and bed cells that the solvers' loops run over,
// and the plan areas of the grid columns.
#pragma once

// The cell and face range of a water-flow computation: the whole grid, the
// grid without a slide block at its end, or the blocks with a positive G 25
// group. Does nothing with F 152 (the multi-level driver sets its own).
void setActiveRange();

// The cell, face and bed-cell range of the sediment run for block group g,
// and the `active` flags of the blocks. A group without blocks gives empty
// ranges (first 0, last -1).
void setSedimentRange(int g);

// areaij of every cell column of the blocks whose `derived` is 0: half the
// cross product of the column's diagonals, 0 below 1e-20.
void computePlanAreas();

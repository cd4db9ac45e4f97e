// Carrying the flow field and the suspended-sediment concentrations of the
// old grid into the cells of a rebuilt grid, column by column (one column per
// bed cell), and filling the columns that were dry before.
//
// The old column of bed cell b is Bcellt_old[b] .. + Bnocells_old[b] - 1 with
// depth Bcolumnvalue[b], the new one Bcellb[b] .. + Bnocells[b] - 1 with depth
// Bdepth[b]; cells of a column are numbered consecutively from the bed up in
// both grids. The old values are the *_old arrays, indexed by old cell numbers.
#pragma once

// Called by BedMake once per rebuild. Does nothing while GridRegenerated is 0;
// the transfer itself needs Bnocells and Cxvel_old. Afterwards the new values
// are kept as the old ones. Holds pause point 40.
void extrapolateVariables();

// Diagnostics of the filled pressures (F 1 D), to the log only.
void checkExtrapolatedPressure();

// Fills the newly wet columns (dry before, wet now) from the old values of
// the neighbouring columns (F 147 3rd other than 2 to 5).
void extrapolateNewColumns();

// Fills them by forward and backward sweeps over the bed cells from filled
// neighbour cells (F 147 3rd 2, 3, 4).
void extrapolateNewColumnsSweep();

// The same through the neighbouring columns of the plan grid, with the mean
// pressure of the cross-section for what stays unfilled (F 147 3rd 5).
void extrapolateNewColumnsGrid();

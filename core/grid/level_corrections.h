// Shore-line corrections of the level counts and column cell counts.
//
// The counts derived from the depth of each point (level_counts.h) leave
// artefacts along the shore: single wet points on dry land, single dry points
// damming a channel, columns touching the wet area only at a corner, narrow
// passages one cell deep. Each correction is a rule switched on by a data set
// and run in a fixed order; the sweeps work in place, so a change early in a
// sweep counts for the points visited after it.
//
// A point is wet when nolevelsij > 1. To open a point gives it one thin layer:
// 2 levels and a bed at most water level - F 94 1st - 1e-6. To give a point
// the depth h lowers its bed to at most water level - h. Changed bed and
// water levels stay in zval and become the levels of the new grid.
//
// The rules read one line of points below the block and up to two lines
// beyond it, so a block must have istart >= 2, jstart >= 2, iend <= ni - 1
// and jend <= nj - 1 (asserted; a block outside them is left as it is).
#pragma once

// Corrects nolevelsij of the block's points before the column counts are
// formed (and, in the opening rules, bed levels). With the defaults only the
// removal of isolated wet points runs.
void adjustLevelCounts(int istart, int iend, int jstart, int jend);

// Corrects activeij of the block's columns after they are formed: removes
// columns; some rules deepen the bed or flatten the surface at their corners.
// With the defaults the 30 passes removing columns with fewer than two wet
// connections and the iterated removal of isolated columns run.
void correctColumnCells(int istart, int iend, int jstart, int jend);

// Whether a block's index ranges leave room for the lines the corrections
// read around it in the structured arrays.
bool levelCorrectionBoundsHold(int istart, int iend, int jstart, int jend);

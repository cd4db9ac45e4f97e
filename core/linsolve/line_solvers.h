// Block correction and the line solvers of the equation in the context.
#pragma once

// Corrects Cf by one value per grid line of each block, so that the summed
// residual equations of every line hold: j lines, then i lines. F 98 0 block
// by block, 1 one recurrence over all blocks. Nothing with K 6 1 (second
// neighbours present) or F 137 > 0.
void blockCorrection();
// Room for the line sums of the block correction, so that with F 206 > 0 the
// block-by-block form shares the sums and the corrections of the lines out to
// the threads (same bits as one thread: each line is summed by one thread in
// the same order). Called when a flow run starts; without it, or with F 206
// 0, the correction runs on the calling thread alone.
void reserveBlockCorrectionLines();
// Tridiagonal solve along the cell numbering (CellFirst..CellLast, or every
// cell with K 6 1): the cells below and above implicit, the horizontal
// neighbours from the current field. Needs CoupleA and CoupleB.
void cellLineSolve();
// The same solve column by column, for the columns of five or more cells of
// the grid blocks.
void columnLineSolve();

// Lets the once-per-run warning of the block correction be written again.
void resetLineSolverWarnings();

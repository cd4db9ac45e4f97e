// The plan-view picture: the grid of the blocks seen from above at a chosen
// level, with cell edges, velocity arrows, numbers written into the cells,
// block borders coloured by their boundary kind, the interpol points, the
// surface-list circles, the time and a scale bar. Display-free: it draws on
// any Canvas, so the window and the tests run the same code.
#pragma once

#include "gui/views/view_fit.h"

#include "gui/views/view_frame.h"

class Canvas;

// What the cells show (NumberMode): 0 nothing, 1 slide flags, 2 bed-cell
// numbers, 3 cell numbers, 4 slide-list indices, 8 pressure, 9 the surface
// list circles, 10 the field being solved, 11 tracer.
struct PlanViewOptions {
    int NumberMode = 0;
    // Cells climbed from the bottom cell of every column (0: the bed cell;
    // above a column's height: its top cell).
    int PlanLevel = 0;
    int ThickLines = 0;  // 1: 2-pixel grid and vector pens
};

// Draws the plan view of the blocks chosen by MapBlock on W x H pixels.
// Computes the cell geometry first when it is missing and no computation is
// active, and reads the interpol file once when F 365 asks for its points.
PictureExtent drawPlanView(Canvas& canvas, int W, int H, const ViewState& view, const PlanViewOptions& options);

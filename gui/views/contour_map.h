// The contour-map picture: the chosen variable of the chosen block as seven
// coloured contour lines over the plan of all blocks, the block's outline
// and its boundary sides (red open, blue closed), the interpol points, the
// legend, time, block and level, the variable's caption and a scale bar.
// Display-free: the window and the tests draw through the same Canvas code.
// Writes no core array: the missing corners are weighed down by the engine.
#pragma once

#include "gui/views/view_fit.h"

#include "gui/views/view_frame.h"

class Canvas;

// The contour map's own members besides the view state.
struct ContourMapOptions {
    int LineThickness = 1;
    int BedLayer = 1;
    int SedimentSize = 1;
    int SubLetter = 0;  // what 'Z' shows: 100, 101 or 104
    char VariableLetter = 'v';
};

// Publishes the letter, layer and size in DisplayLetter, DisplayLayer and
// DisplaySize, then draws the map of ContourMapBlock on W x H pixels with the
// range of ContourMapRangeMode.
PictureExtent drawContourMap(Canvas& canvas, int W, int H, const ViewState& view, const ContourMapOptions& options);

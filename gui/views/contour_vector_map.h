// The contour-vector picture: the chosen variable of the chosen block as
// seven contour lines (coloured or grey) over an optional shading of the bed
// cells (bed-change history, slide cells or bed-cell numbers), the block's
// dotted outline, the legend, and optionally the horizontal velocity arrows
// with the boundary sides of the visited columns and a velocity scale.
// Display-free: the window and the tests draw through the same Canvas code.
// Writes no core array besides the contour globals.
#pragma once

#include "gui/views/view_fit.h"

#include "gui/views/view_frame.h"

#include <string>

class Canvas;

// The contour-vector map's own members besides the view state.
struct ContourVectorOptions {
    int ContourColourMode = 0;  // 1: grey contours and legend, the red pen black
    int ShadeMode = 0;          // 0 none, 1 bed-change history, 2 slide cells, 3 bed-cell numbers
    int VectorColourMode = 0;   // 0 grey and black arrows, 1 red and blue
    int VectorThickness = 1;
    int VectorInterval = 1;     // arrows at every n-th column in i and in j
    int LineThickness = 1;
    int VectorLevelMode = 0;    // 0 bed and top cells, 1 the cells at DisplayLevel
    char VariableLetter = '*';  // '*': none chosen yet
};

// Pixels per metre of the last redraw.
extern double ContourVectorScale;

// Publishes the letter in DisplayLetter (layer, size and 'Z' sub-code are
// read as the last contour map left them), then draws ContourVectorBlock on
// W x H pixels with the range of ContourVectorRangeMode.
PictureExtent drawContourVectorMap(Canvas& canvas, int W, int H, const ViewState& view, const ContourVectorOptions& options);

// The caption of the letter with the range (the contour-vector map's own
// wording); "Choose a variable from the menu" for a letter without one.
std::string contourVectorCaption(char letter, double min, double max);

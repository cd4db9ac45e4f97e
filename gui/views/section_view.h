// Vertical sections through the grid: the longitudinal profile along grid
// line j (distances in i) and the cross-section along grid line i (distances
// in j). One renderer draws both; the axis picks the corner points, the side
// neighbours, the face of the arrows' normal, the colour ramp, the pens, the
// legends and the texts. Every cell is a quadrilateral from the levels of its
// corner points, optionally filled by a variable, with arrows in the section
// plane, the bed, the water surface and the closed walls; the longitudinal
// profile adds the bed layers, both the starting bed and the groundwater of
// slide runs. Display-free: it draws on any Canvas.
#pragma once

#include "gui/views/view_fit.h"

#include "gui/views/view_frame.h"

#include <vector>

class Canvas;

enum class SectionAxis {
    Longitudinal,  // along j = P 3 (2nd integer), running in i
    Cross,         // along i = P 3 (1st integer), running in j
};

// The members of a section window beyond the shared ones.
struct SectionOptions {
    double VerticalScale = 1.0;  // vertical exaggeration
    int FillShown = 0;
    int BedLayerMode = 0;   // longitudinal: 0 none, 1 filled layers, 2 outlined layers
    int LineThickness = 0;  // cross-section: 1 makes its main pens 2 pixels wide
    char VariableLetter = 'p';
};

// Draws the section on W x H pixels. rangeMode 0 stores the range found in
// ContourMin/ContourMax; any other value draws with them. distance is the
// window's table of cumulative plan distances (resized to the grid once).
// Blocks: `block` 2 alone, else block 1 and, in slide runs (F 236), block 2.
PictureExtent drawSection(Canvas& canvas, SectionAxis axis, int W, int H, const ViewState& view, const SectionOptions& options,
                 int block, int rangeMode, std::vector<double>& distance);

// Value of a cell for a variable letter (0 where its array does not exist).
double sectionValue(char letter, int cell);
// The array behind a variable letter exists in this case (false for 0 and
// for letters the sections do not know).
bool sectionVariableAvailable(char letter);

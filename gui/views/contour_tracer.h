// Seven contour levels over the data range, the lines that follow them
// through the triangles of a block's cell columns, the legend of the level
// colours and the map's scale bar.
//
// Each cell column is split by its south-east to north-west diagonal into a
// lower and an upper triangle; a line is followed triangle by triangle from
// an edge it straddles, across joined blocks, until it closes, leaves the
// grid or reaches 1000 points. Display-free: drawing goes through Canvas.
#pragma once

#include "gui/common/canvas.h"

#include <array>

constexpr int ContourLevelCount = 7;
constexpr int MaxTracePoints = 1000;

// ContourLevels[0..6] = min + f (max - min), f = 0.05, 0.20, ..., 0.95.
void ContourScale(double min, double max);

// The view's plan-to-screen transform, in floating point.
struct ContourTransform {
    double scale = 1, xmin = 0, ymin = 0;
    int offsetX = 0, offsetY = 0, height = 0;
    double x(double px) const { return (px - xmin) * scale + offsetX; }
    double y(double py) const { return height - offsetY - (py - ymin) * scale; }
};

struct LevelPen {
    CanvasColour colour;
    int width = 1;
};
using LevelPens = std::array<LevelPen, ContourLevelCount>;

// Navy for the lowest level through blue, cyan, green, pink and red to dark
// red for the highest.
LevelPens colouredLevelPens(int width);
// Greys 180, 150, ..., 0 (lowest level lightest), width 2.
LevelPens greyLevelPens();

// Traces and draws the seven ContourLevels over the shown grid block that is
// the block choice, from the current NodeValues.
void traceContours(Canvas& canvas, int blockChoice, const ContourTransform& transform, const LevelPens& pens);

// Test switch: restart every start search from the block's first column
// instead of resuming where the last start was found (the lines are the same).
void setContourSearchRestarts(bool restart);

// The seven level pens as short lines from (20, y) to (80, y), the lowest
// level at y = lowest and each next one `spacing` pixels higher, with
// "Minimum" 5 pixels below the lowest and "Maximum" 35 above it. Leaves the
// highest level's pen set.
// withRange: beside "Minimum" and "Maximum" the range the levels were
// spread over (the lowest line stands 5 % above its minimum, the highest 5 %
// below its maximum), with the variable's unit, in the caption's own "%lf":
// the legend and the caption name the same two numbers.
void drawContourLegend(Canvas& canvas, const LevelPens& pens, int lowest, int spacing = 3, bool withRange = false,
                       const char* unit = "", double minimum = 0, double maximum = 0);

// A bar with end ticks and its length in
// metres ("%.2lf meters") at `scale` pixels per metre, in the current pen:
// the longest round length (1, 2 or 5 times a power of ten) within a third of
// the width.
void drawScaleBar(Canvas& canvas, int width, int height, double scale);

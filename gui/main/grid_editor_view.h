// What the grid editor window keeps of its view, and its picture.
//
// The picture is laid out in window pixels counted from the frame's outer
// top-left corner (title and menu bar included); world metres map to them by
// x_px = OffsetX + trunc((x - WorldMinX) s), y_px = trunc(H - OffsetY -
// trunc((y - WorldMinY) s)), s = ViewScale. Nothing of it needs a display, so
// the drawing is tested on a recording canvas.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/common/canvas.h"
#include "gui/views/view_fit.h"

struct GridEditorView {
    double ViewZoom = 1.0;
    double ViewScale = 1.0;        // pixels per metre, set by every drawing
    double GeodataContrast = 1.0;
    double WorldMinX = 0.0, WorldMinY = 0.0;
    double WindowHeight = 0.0, WindowWidth = 0.0;  // outer size, stored by every drawing
    int OffsetX = 20, OffsetY = 50;
    int ShowGeodata = 0;
    int MoveMode = 0;
    int FixpointMode = 0;          // 1 add picks on block 1's outline, 2 delete, 3 add any pick
    int GeodataDensity = 0;        // 0..11
    int OutlineMode = 1;           // 1 outlines with ticks and numbers, 0 every grid line
    int CornerPlaced[5] = {0, 0, 0, 0, 0};  // corners 1..4 of the new block
    int GeodataSquareSize = 2;
    int GeodataColourMode = 0;     // levels outside the scale: 0 wrap, 1 clamp, 2 green/pink
    int GridNumberStep = 0;
    int ConnectMode = 0;
    int NewBlockNested = 0;
    int NewBlockPending = 0;
    int LineThickness = 1;
    int NewLevelPending = 0;
    int PickedBlock = 0;
    int ViewBlockID = 1;           // 0 all blocks
    // The cursor relative to the frame's outer corner at the last poll that
    // found it over the editor; the hover search compares with it.
    bool HoverPollValid = false;
    int HoverPollX = 0, HoverPollY = 0;
    // The last drag refusal given, said once while the drag goes on past it.
    std::string DragRefusal;
    // The grid columns (i, j) the last refused edit would have folded, marked
    // in red until an edit goes through; the columns folded in the grid as it
    // stands are marked too.
    std::vector<std::pair<int, int>> FoldMarks;
};

// Window position of a world point under the view's transform (doubles; NaN
// for a point that is not a number).
double editorWindowX(const GridEditorView& v, double x);
double editorWindowY(const GridEditorView& v, double y);

// Whether block b's grid points can be read: 1 <= b <= NoBlocks, the record
// passes the block-bounds test, and the plan arrays exist.
bool editorBlockReadable(int b);

// The drawing after the block completion: world extent and scale, geodata,
// grid lines, hover search, the pending fixpoint edit of FixpointMode,
// connections, fixpoints, texts, corners and scale bar. WindowWidth and
// WindowHeight must hold the frame's outer size. Items of the client area go
// to client, the rest to outer (both in the coordinates above; the window
// shifts outer by the client origin).
void drawGridEditorPicture(GridEditorView& v, Canvas& client, Canvas& outer);

// Zoom and offsets that put the blocks and geodata points, centred, into the
// box (window pixels from the outer corner); on WindowWidth and WindowHeight
// as stored by the last drawing.
void fitGridEditorView(GridEditorView& v, const FitBox& box);

// The geodata colour of a level for the scale lower..upper (limits as drawn):
// index 0..255 the colour (b, 0, 255 - b), 256 green, 257 pink; -1 for a
// level that is not a number.
int geodataColourIndex(double z, double lower, double upper, int colourMode);
CanvasColour geodataColour(int index);

// Step between the geodata points shown, for n points at density level.
long geodataStep(long n, int density);

// The line the picture shows while only the blocks' outlines are drawn (the
// editor opens so): where the grid points to pick are shown.
extern const char* const GridPointsHint;
// Its row in the client area, under the notice line (which starts at 90).
extern const double GridPointsHintTop;
// The two lines the picture shows from that row on while there is no block:
// how to make one. A picture with neither a block nor a geodata point has no
// scale bar (it measured "0.00 meters" of nothing).
extern const char* const NoBlockHint[2];

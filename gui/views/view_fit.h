// Fitting a view's picture into its client area when the window opens.
//
// Every view maps its world extent with a base scale (the fit of the extent to
// the whole W x H) times MapZoom, and places it by OffsetX and OffsetY. Texts,
// legends and scale bars sit at fixed places near the edges, so a picture
// fitted to the whole area lies under them, or off the window where the
// offsets start at fixed values. fitPicture chooses zoom and offsets that put
// the whole picture, centred, into the largest free box the kind leaves, and a
// vector scale at which the fastest arrow is about one cell long, at least
// MinArrowPixels.
#pragma once

#include <vector>

// What a drawing used to map its picture: where the picture starts from the
// mapping's origin (u0, v0) and its extent (the width along the screen's x,
// the height along its y) in world units, the base scale in pixels per unit,
// the vertical exaggeration applied on top of it, and a typical cell length
// along the width. Not valid when the drawing had nothing to map.
struct PictureExtent {
    bool valid = false;
    double u0 = 0, v0 = 0;
    double width = 0, height = 0;
    double base = 0;
    double vertical = 1;
    double cell = 0;
};

// A rectangle of the client area in pixels that no text of the kind covers.
struct FitBox {
    int left, top, right, bottom;
};

constexpr int MinArrowPixels = 30;

struct ViewFit {
    double zoom = 1;
    int offsetX = 0, offsetY = 0;
    // The factor on the base scale that makes the fastest arrow readable.
    double vectorScale = 1;
    // The vertical exaggeration (only when stretching was asked for, else 1).
    double vertical = 1;
};

// The plan views' picture: every block's nodes, the corner row and column
// included, from the mapping's origin (xmin, ymin), with the base scale; the
// cell is the mean column length along block 1.
PictureExtent planPictureExtent(double xmin, double ymin, double base);

// Zoom and offsets that centre the picture in the box of boxes where it comes
// out largest; with stretchVertical, the height is exaggerated until it fills
// that box too (a long profile is far longer than deep). Screen x is
// offsetX + u s, screen y is H - offsetY - v s vertical, s = zoom base, for
// the picture's u from u0 to u0 + width and v from v0 to v0 + height.
ViewFit fitPicture(const PictureExtent& e, int H, const std::vector<FitBox>& boxes, bool stretchVertical);

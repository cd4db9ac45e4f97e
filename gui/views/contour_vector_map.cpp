/*
 * Draws the plan-view picture in layers on one canvas: white sheet, bed shading, contour lines,
 * block outline, legend, velocity arrows, then the texts. A first pass over the blocks finds the
 * extent of the grid and the fastest bed velocity, and from these come one pixel scale and one
 * arrow scale that every later layer uses. The helpers test the core arrays they read and leave
 * their layer out when one is missing, so a partly loaded case still gives a picture. The variable
 * must be evaluated and its range published before the contours are traced.
 */
#include "gui/views/contour_vector_map.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/plan_mapping.h"
#include "gui/views/view_bounds.h"
#include "gui/views/view_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

double ContourVectorScale = 1.0;

namespace {

const CanvasColour Black{0, 0, 0};
const CanvasColour White{255, 255, 255};
const CanvasColour Grey{128, 128, 128};
const CanvasColour OutlineBlue{64, 64, 255};
constexpr int RedPen = 5, BluePen = 1;  // level pens that also mark boundary sides
constexpr double NoSpeed = 1e-6;        // |u| + |v| at or below: no arrow

// What the pass over every block finds.
struct Extents {
    // The limits start inverted, far outside real values, so the first node visited replaces both
    // ends.
    double xmin = 1e10, xmax = -1e9, ymin = 1e10, ymax = -1e9;
    double vmax = 0;
    double smin = 1e20, smax = -1e20;  // bed-change history, shading 1 only
};

// The history shading reads Surfaces[5], the sixth layer, hence at least 6 layers.
bool historyExists() { return Surfaces && NoSurfaceLayers >= 6; }

// Covers the nodes of all usable blocks, not just the displayed one, so the picture keeps its
// scale and position when the user switches blocks. Without coordinates or zval it returns the
// start values.
Extents measure(bool history) {
    Extents e;
    if (!Xgrid || !Ygrid || !zval) return e;
    const bool velocities = Cxvel && Cyvel;
    history = history && historyExists();
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!planRecordFits(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                e.xmin = std::min(e.xmin, Xgrid[i][j]);
                e.xmax = std::max(e.xmax, Xgrid[i][j]);
                e.ymin = std::min(e.ymin, Ygrid[i][j]);
                e.ymax = std::max(e.ymax, Ygrid[i][j]);
                if (velocities) {
                    const int c = columnBottomCell(i, j);
                    // vmax is the largest single component in the bottom cells, not the largest
                    // speed. Cells higher up are not measured, so their arrows may be longer than
                    // the longest bed arrow.
                    e.vmax = std::max({e.vmax, std::fabs(Cxvel[c]), std::fabs(Cyvel[c])});
                }
                if (history) {
                    e.smin = std::min(e.smin, Surfaces[5][i][j]);
                    e.smax = std::max(e.smax, Surfaces[5][i][j]);
                }
            }
    }
    return e;
}

bool cornersExist() { return Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && Px && Py; }

// The bottom quadrilateral of cell c (corners 1, 2, 3, 4); false when a
// corner number lies outside the point array.
bool bottomCorners(const PlanMapping& m, int c, CanvasPoint (&q)[4]) {
    const int p[4] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c]};
    for (int k = 0; k < 4; ++k) {
        // On false, q may be partly filled, so the caller has to drop the whole cell.
        if (!pointInCapacity(p[k])) return false;
        q[k] = {m.X(Px[p[k]]), m.Y(Py[p[k]])};
    }
    return true;
}

// One grey for pen and brush; set only when it changes, since neighbouring
// columns mostly share their grey.
class GreyFill {
public:
    explicit GreyFill(Canvas& canvas) : canvas_(canvas) {}
    void use(int g) {
        // The greys used are 0 to 255, so the start value -1 makes the first call set pen and
        // brush. Nothing else may change either of them while a GreyFill is in use, or the
        // remembered grey no longer matches the canvas.
        if (g == current_) return;
        current_ = g;
        const auto v = static_cast<unsigned char>(g);
        canvas_.setBrush({v, v, v});
        canvas_.setPen({v, v, v}, 1, PenStyle::Solid);
    }

private:
    Canvas& canvas_;
    int current_ = -1;
};

// Shades only the cells of ContourVectorBlock. Each mode first checks the arrays it alone needs,
// and a mode outside 1 to 3 draws nothing.
void drawShading(Canvas& canvas, const PlanMapping& m, const Extents& e, int mode) {
    const int b = ContourVectorBlock;
    if (mode < 1 || mode > 3 || !planRecordFits(b) || !zval || !cornersExist()) return;
    if (mode == 1 && !historyExists()) return;
    if (mode == 2 && (!pointbed || !Bslideflag)) return;
    if (mode == 3 && (!pointbed || !Cxcenter || !Cycenter)) return;
    const BlockRecord& r = BlockTable[b];
    // The tiny addend prevents a division by zero when the history is the same everywhere; each
    // value minus smin is then 0 and the cells come out white.
    const double f = 1 / (e.smax - e.smin + 1e-20);
    GreyFill fill(canvas);
    canvas.setPen(mode == 3 ? Black : Grey, 1, PenStyle::Solid);
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c = columnBottomCell(i, j);
            // Cell number 0 means the column has no cell.
            if (!c) continue;
            if (mode == 3) {
                char text[32];
                std::snprintf(text, sizeof text, "%d", pointbed[i][j]);
                canvas.text(text, m.X(Cxcenter[c]), m.Y(Cycenter[c]));
                continue;
            }
            if (mode == 2) {
                const int bed = pointbed[i][j];
                if (!bedCellInCapacity(bed) || Bslideflag[bed] <= 0) continue;
            }
            CanvasPoint q[4];
            if (!bottomCorners(m, c, q)) continue;
            if (mode == 1) {
                // The lowest value is white and the highest mid-grey. With smin -1 and smax 1, f
                // is 0.5, so a value of 0 gives a shade of 64 and a grey of 191, and a value of 1
                // gives 127.
                const double shade = std::trunc((Surfaces[5][i][j] - e.smin) * f * 128);
                fill.use(static_cast<int>(std::clamp(255 - shade, 0.0, 255.0)));
            } else {
                fill.use(128);
            }
            canvas.polygon(q, 4, FillRule::Winding);
        }
    // Takes the grey brush away again, so that later shapes are not filled with it.
    canvas.setNoBrush();
}

// The border grid lines of the block.
void drawOutline(Canvas& canvas, const PlanMapping& m, int b, bool solid) {
    if (!planRecordFits(b) || !Xgrid || !Ygrid) return;
    const BlockRecord& r = BlockTable[b];
    auto grid = [&](int i1, int j1, int i2, int j2) {
        canvas.line(m.X(Xgrid[i1][j1]), m.Y(Ygrid[i1][j1]), m.X(Xgrid[i2][j2]), m.Y(Ygrid[i2][j2]));
    };
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            // Interior cells have no side on the border.
            if (i != r.istart && i != r.iend && j != r.jstart && j != r.jend) continue;
            if (solid)
                canvas.setPen(OutlineBlue, 2, PenStyle::Solid);
            else
                canvas.setPen(OutlineBlue, 1, PenStyle::Dot);
            if (i == r.istart) grid(i - 1, j - 1, i - 1, j);
            if (i == r.iend) grid(i, j - 1, i, j);
            if (j == r.jstart) grid(i - 1, j - 1, i, j - 1);
            if (j == r.jend) grid(i - 1, j, i, j);
        }
}

// Filled by position in drawContourVectorMap, so the order of the members matters.
struct VectorPens {
    LevelPen bed, upper, open, wall;
};

// Compares the sum of the two components with the limit, which avoids a square root. The velocity
// arrays must exist; drawVectors checks that before it gets here.
bool moves(int c) { return std::fabs(Cxvel[c]) + std::fabs(Cyvel[c]) > NoSpeed; }

// Draws the shaft from the cell centre, then two head strokes from the tip. An end that toPixel
// refuses drops the whole arrow. The y part is subtracted because canvas rows count downwards.
// Lengths are cut to whole pixels: 0.37 m/s at 20 pixels per m/s gives 7.
void drawArrow(Canvas& canvas, const PlanMapping& m, const LevelPen& pen, int e, double vf) {
    int x0, y0, x1, y1;
    if (!toPixel(m.X(Cxcenter[e]), x0) || !toPixel(m.Y(Cycenter[e]), y0)) return;
    if (!toPixel(x0 + std::trunc(Cxvel[e] * vf), x1) || !toPixel(y0 - std::trunc(Cyvel[e] * vf), y1)) return;
    canvas.setPen(pen.colour, pen.width, PenStyle::Solid);
    canvas.line(x0, y0, x1, y1);
    const ArrowHead h = arrowHeads(x0, y0, x1, y1);
    canvas.line(x1, y1, h.x1, h.y1);
    canvas.line(x1, y1, h.x2, h.y2);
}

// The sides of bed cell c whose face is not interior: open ones in the open
// pen, walls in the wall pen.
void drawSides(Canvas& canvas, const PlanMapping& m, const VectorPens& pens, int c) {
    const struct {
        const int* face;
        const int* from;
        const int* to;
    } sides[] = {{Csurfn, Cpoint3, Cpoint4}, {Csurfe, Cpoint3, Cpoint2}, {Csurfw, Cpoint1, Cpoint4},
                 {Csurfs, Cpoint1, Cpoint2}};
    for (const auto& s : sides) {
        const int f = s.face[c];
        // Flag 1 is an interior face and 0 an open one; anything else counts as wall, including
        // the -1 given here to a face number outside the capacity.
        const int flag = faceInCapacity(f) ? Fflagflow[f] : -1;
        if (flag == 1) continue;
        const int p = s.from[c], q = s.to[c];
        if (!pointInCapacity(p) || !pointInCapacity(q)) continue;
        const LevelPen& pen = flag == 0 ? pens.open : pens.wall;
        canvas.setPen(pen.colour, pen.width, PenStyle::Solid);
        canvas.line(m.X(Px[p]), m.Y(Py[p]), m.X(Px[q]), m.Y(Py[q]));
    }
}

bool vectorArraysExist() {
    return zval && Cxvel && Cyvel && Cxcenter && Cycenter && Ccellt && Ccellb && Csurfn && Csurfe && Csurfw &&
           Csurfs && Fflagflow && cornersExist();
}

void drawVectors(Canvas& canvas, const PlanMapping& m, const VectorPens& pens, const ContourVectorOptions& o,
                 double vf) {
    const int b = ContourVectorBlock;
    if (!planRecordFits(b) || !vectorArraysExist()) return;
    const BlockRecord& r = BlockTable[b];
    // An interval of 0 would never advance the loops. With an interval of 3 and istart 2 the
    // columns visited are 2, 5, 8 and so on.
    const int n = std::max(o.VectorInterval, 1);
    // The number of steps down from the top cell, the same for every column. The inner max keeps
    // the upper limit of the clamp from falling below the lower one.
    const int down = std::clamp(contourVectorDescent(nk, DisplayLevel), 0, std::max(nk, 0));
    for (int i = r.istart; i <= r.iend; i += n)
        for (int j = r.jstart; j <= r.jend; j += n) {
            const int c = columnBottomCell(i, j);
            const int t = c ? climbColumn(c, nk) : 0;
            if (o.VectorLevelMode == 0) {
                if (c && moves(c)) drawArrow(canvas, m, pens.bed, c, vf);
                // In a column of one cell t equals c, and the test keeps its arrow from being
                // drawn a second time in the upper pen.
                if (t > c && moves(t)) drawArrow(canvas, m, pens.upper, t, vf);
            } else {
                // Walks down from the top cell. A neighbour number outside the capacity stops the
                // walk at the last cell reached, so a shallow column can still show an arrow.
                int d = t;
                for (int s = 0; s < down && d; ++s) {
                    const int below = Ccellb[d];
                    if (!cellInCapacity(below)) break;
                    d = below;
                }
                if (d && moves(d)) drawArrow(canvas, m, pens.upper, d, vf);
            }
            if (c) drawSides(canvas, m, pens, c);
        }
}

// The sample arrow is 80 pixels long, from 30 to 110, and the text gives the velocity of that
// length: at 160 pixels per m/s it reads 0.5. The addend guards against vf being 0.
void drawVelocityScale(Canvas& canvas, int H, double vf) {
    canvas.setPen(Black, 1, PenStyle::Solid);
    canvas.line(30, H - 200, 110, H - 200);
    canvas.line(80, H - 220, 110, H - 200);
    canvas.line(80, H - 180, 110, H - 200);
    char text[64];
    std::snprintf(text, sizeof text, "Velocity %le m/s", 80 / (vf + 1e-15));
    canvas.text(text, 30, H - 170);
}

// Letters whose caption this map shares with the contour map.
bool sharedCaption(char letter) { return letter && std::strchr("uwpkedIRPFrGyzvstM", letter); }

}  // namespace

std::string contourVectorCaption(char letter, double min, double max) {
    const char* own = nullptr;
    switch (letter) {
    case 'b': own = "Bed from height, min: %lf m, max %lf m"; break;
    case 'h': own = "Roughness to depth ratio, min: %lf, max %lf"; break;
    case 'c': own = "Sediment concentration, min: %lf, max %lf (volume fraction)"; break;
    case 'f': own = "Bed sediment fraction, min: %lf, max %lf "; break;
    }
    if (own) {
        char text[256];
        std::snprintf(text, sizeof text, own, min, max);
        return text;
    }
    // Letter 0 has to be refused before strchr, which would find the terminator of the string and
    // report a match.
    if (sharedCaption(letter)) return contourCaption(letter, 0, min, max, 0, 0, 0);
    return NoVariableCaption;
}

PictureExtent drawContourVectorMap(Canvas& canvas, int W, int H, const ViewState& view, const ContourVectorOptions& o) {
    DisplayLetter = o.VariableLetter;

    const Extents e = measure(o.ShadeMode == 1);
    const double xr = e.xmax - e.xmin + 1e-5, yr = e.ymax - e.ymin + 1e-5;
    // The smaller ratio lets the whole grid fit. A grid of 100 by 20 m on 800 by 600 pixels allows
    // 8 and 30 pixels per metre, so 8 is taken. The small addends above keep a grid without width
    // from dividing by zero.
    const double s0 = std::min(W / xr, H / yr);
    ContourVectorScale = s0 * view.MapZoom;
    // Built on s0 and not on the zoomed scale, so zooming the map leaves the arrow lengths alone.
    // With VectorScale 1 the fastest bed component is drawn about one unzoomed metre long.
    const double vf = s0 / (e.vmax + 0.001) * view.VectorScale;
    const PlanMapping m{e.xmin, e.ymin, ContourVectorScale, view.OffsetX, view.OffsetY, H};
    const PictureExtent drawn = planPictureExtent(e.xmin, e.ymin, s0);

    canvas.setPen(Black, 1, PenStyle::Solid);
    canvas.setBrush(White);
    canvas.rectangle(0, 0, W, H);
    canvas.setNoBrush();
    canvas.setTextColour(Black);

    drawShading(canvas, m, e, o.ShadeMode);
    if (NoBlocks < 1) return drawn;

    // Needed in grey mode too, because the pens of the boundary sides are taken from it.
    const LevelPens coloured = colouredLevelPens(o.LineThickness);
    const LevelPens& pens = o.ContourColourMode == 1 ? greyLevelPens() : coloured;
    LevelPen red = coloured[RedPen];
    if (o.ContourColourMode == 1) red.colour = Black;

    const int b = ContourVectorBlock;
    const char letter = o.VariableLetter;
    // Read once, so that the evaluation, the unit and the caption of one picture use the same
    // sub-code even if it changes meanwhile.
    const int sub = DisplaySubLetter.load(std::memory_order_relaxed);
    // When the variable can't be evaluated, the legend still receives the range left by the
    // previous picture.
    ContourDataRange range{ContourMin, ContourMax};
    const bool evaluated = evaluateVariable(b, letter, sub, contourVectorDescent);
    if (evaluated) {
        // traceContours is not given the range, so the range is published and ContourScale run
        // before it.
        range = contourRange(b, ContourVectorRangeMode);
        ContourMin = range.min;
        ContourMax = range.max;
        ContourScale(range.min, range.max);
        // Carries the same numbers as the PlanMapping m; if the two differed, the contours would
        // shift against outline and arrows.
        ContourTransform t;
        t.scale = ContourVectorScale;
        t.xmin = e.xmin;
        t.ymin = e.ymin;
        t.offsetX = view.OffsetX;
        t.offsetY = view.OffsetY;
        t.height = H;
        traceContours(canvas, b, t, pens);
    }

    drawOutline(canvas, m, b, o.ShadeMode == 2);
    const char* unit = variableUnit(letter, sub);
    if (o.ContourColourMode != 0)
        drawContourLegend(canvas, greyLevelPens(), H - 70, 2, evaluated, unit, range.min, range.max);
    else
        drawContourLegend(canvas, coloured, H - 70, 3, evaluated, unit, range.min, range.max);

    if (view.VectorsShown == 1 && o.ShadeMode != 2) {
        const LevelPen bedPen{o.VectorColourMode == 1 ? red.colour : Grey, o.VectorThickness};
        const LevelPen upperPen{o.VectorColourMode == 1 ? CanvasColour{0, 0, 255} : Black, o.VectorThickness};
        // In the order bed, upper, open, wall. Red serves open sides and, in the second vector
        // colouring, bed arrows as well, so both turn black in grey mode.
        drawVectors(canvas, m, {bedPen, upperPen, red, coloured[BluePen]}, o, vf);
        drawVelocityScale(canvas, H, vf);
    }

    char text[256];
    std::snprintf(text, sizeof text, "Time %lf sec.", stimet);
    canvas.text(text, 20, 50);
    std::snprintf(text, sizeof text, "Block %d, level %d", b, DisplayLevel);
    canvas.text(text, 20, 80);
    // Only 'Z' has its sub-code checked; other letters pass 0.
    const std::string caption = variableAvailable(letter, letter == 'Z' ? sub : 0)
                                    ? contourVectorCaption(letter, range.min, range.max)
                                    : std::string(NoVariableCaption);
    canvas.text(caption.c_str(), 20, letter == 'P' ? H - 130 : H - 30);
    return drawn;
}

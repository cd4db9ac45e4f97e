/*
 * Draws one complete contour picture on a canvas that its caller supplies. It publishes the chosen
 * letter, layer and size in shared display variables, measures the blocks to get a scale, and then
 * lets evaluateVariable supply the values for the chosen block. Only when that succeeds are the
 * range, the seven levels and the lines made, in that order, because the tracer reads the levels
 * that ContourScale has stored. Outline, interpol points, legend, texts and scale bar follow, and
 * they are drawn even when the variable could not be evaluated.
 */
#include "gui/views/contour_map.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/interres_file.h"
#include "gui/common/canvas.h"
#include "gui/main/fatal_catch.h"
#include "gui/views/contour_range.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/plan_mapping.h"
#include "gui/views/view_bounds.h"
#include "gui/views/view_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const CanvasColour Black{0, 0, 0};
const CanvasColour White{255, 255, 255};
const CanvasColour OutlineBlue{64, 64, 255};
const CanvasColour OpenRed{255, 0, 0};
const CanvasColour ClosedBlue{0, 0, 255};

// The block's border grid lines, then the sides of its wet columns that face
// a column without cells: red where the face is an open boundary, else blue.
void drawOutline(Canvas& canvas, const PlanMapping& m, int b, int thickness) {
    if (!planRecordFits(b) || !Xgrid || !Ygrid || !zval) return;
    const BlockRecord& r = BlockTable[b];
    // Takes node indices, not column indices: column (i, j) lies between nodes i-1 and i, and
    // between j-1 and j.
    auto grid = [&](int i1, int j1, int i2, int j2) {
        canvas.line(m.X(Xgrid[i1][j1]), m.Y(Ygrid[i1][j1]), m.X(Xgrid[i2][j2]), m.Y(Ygrid[i2][j2]));
    };
    // A side with a point number outside the arrays is skipped. A face number outside them still
    // gives a line, in blue, since open needs both a valid face and a zero flow flag.
    auto side = [&](int face, int p, int q) {
        if (!pointInCapacity(p) || !pointInCapacity(q)) return;
        const bool open = faceInCapacity(face) && Fflagflow[face] == 0;
        canvas.setPen(open ? OpenRed : ClosedBlue, thickness, PenStyle::Solid);
        canvas.line(m.X(Px[p]), m.Y(Py[p]), m.X(Px[q]), m.Y(Py[q]));
    };
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            // A corner column passes two of the tests below and so draws two border lines.
            if (i == r.istart || i == r.iend || j == r.jstart || j == r.jend) {
                // Set again for each border column, because side() leaves its own solid pen on the
                // canvas.
                canvas.setPen(OutlineBlue, 2, PenStyle::Dot);
                if (i == r.istart) grid(i - 1, j - 1, i - 1, j);
                if (i == r.iend) grid(i, j - 1, i, j);
                if (j == r.jstart) grid(i - 1, j - 1, i, j - 1);
                if (j == r.jend) grid(i - 1, j, i, j);
            }
            // Zero means the column has no cells; it can still carry a border line but has no
            // sides to colour.
            const int c = columnBottomCell(i, j);
            if (!c) continue;
            // Corner points run 1 south-west, 2 south-east, 3 north-east, 4 north-west, so the
            // north side joins 4 and 3. The other sides follow the same numbering.
            if (!columnBottomCell(i, j + 1)) side(Csurfn[c], Cpoint4[c], Cpoint3[c]);
            if (!columnBottomCell(i + 1, j)) side(Csurfe[c], Cpoint2[c], Cpoint3[c]);
            if (!columnBottomCell(i - 1, j)) side(Csurfw[c], Cpoint1[c], Cpoint4[c]);
            if (!columnBottomCell(i, j - 1)) side(Csurfs[c], Cpoint1[c], Cpoint2[c]);
        }
}

}  // namespace

PictureExtent drawContourMap(Canvas& canvas, int W, int H, const ViewState& view, const ContourMapOptions& o) {
    DisplayLetter = o.VariableLetter;
    DisplayLayer.store(o.BedLayer, std::memory_order_relaxed);
    DisplaySize.store(o.SedimentSize, std::memory_order_relaxed);
    const LevelPens pens = colouredLevelPens(o.LineThickness);

    // Extents over the grid points of every block (not its corner row).
    double xmin = 1e10, xmax = -1e9, ymin = 1e10, ymax = -1e9;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!planRecordFits(b) || !Xgrid || !Ygrid) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                xmin = std::min(xmin, Xgrid[i][j]);
                xmax = std::max(xmax, Xgrid[i][j]);
                ymin = std::min(ymin, Ygrid[i][j]);
                ymax = std::max(ymax, Ygrid[i][j]);
            }
    }
    // The small addition keeps the divisions below away from zero when the points share one x or
    // one y.
    const double xr = xmax - xmin + 1e-5, yr = ymax - ymin + 1e-5;
    // The smaller ratio lets both directions fit at zoom 1: 800 x 600 pixels over 400 x 100 units
    // gives min(2, 6) = 2 pixels per unit.
    const double scale = std::min(W / xr, H / yr) * view.MapZoom;
    // Uses the scale without MapZoom, so the returned extent does not change with the zoom.
    const PictureExtent drawn = planPictureExtent(xmin, ymin, std::min(W / xr, H / yr));

    canvas.setPen(Black, 1, PenStyle::Solid);
    canvas.setBrush(White);
    canvas.rectangle(0, 0, W, H);
    canvas.setNoBrush();
    canvas.setTextColour(Black);
    if (NoBlocks < 1) return drawn;

    const int b = ContourMapBlock;
    const bool evaluated = evaluateVariable(b, o.VariableLetter, o.SubLetter, contourMapDescent);
    // Starts from the stored range, which stays in use when the evaluation fails; the legend then
    // leaves out its numbers.
    ContourDataRange range{ContourMin, ContourMax};
    if (evaluated) {
        range = contourRange(b, ContourMapRangeMode);
        ContourScale(range.min, range.max);
        // Takes the same origin, scale, offsets and height as the PlanMapping below, so that lines
        // and outline coincide. Change both together.
        ContourTransform t;
        t.scale = scale;
        t.xmin = xmin;
        t.ymin = ymin;
        t.offsetX = view.OffsetX;
        t.offsetY = view.OffsetY;
        t.height = H;
        traceContours(canvas, b, t, pens);
    }

    const PlanMapping m{xmin, ymin, scale, view.OffsetX, view.OffsetY, H};
    drawOutline(canvas, m, b, o.LineThickness);

    if (Fint(365) == 1) {
        // A count of -1 asks for the file to be read. If it is still -1 afterwards, the loop below
        // runs zero times.
        if (NoInterpolPoints.load() == -1) runCatchingFatal(readInterpol);
        const int n = std::min(NoInterpolPoints.load(), MaxInterpolPoints);
        canvas.setPen(Black, 1, PenStyle::Solid);
        // The shift by 2 centres the 4 pixel circle on the point.
        for (int k = 0; k < n; ++k) canvas.ellipse(m.X(InterpolX[k]) - 2, m.Y(InterpolY[k]) - 2, 4, 4);
    }

    // With spacing 3 the seven legend lines run from H - 170 up to H - 188.
    drawContourLegend(canvas, pens, H - 170, 3, evaluated, variableUnit(o.VariableLetter, o.SubLetter), range.min,
                      range.max);

    char text[256];
    std::snprintf(text, sizeof text, "Time %lf sec.", stimet);
    canvas.text(text, 20, 150);
    std::snprintf(text, sizeof text, "Block %d, level %d", b, DisplayLevel);
    canvas.text(text, 20, 180);
    if (variableAvailable(o.VariableLetter, o.SubLetter))
        contourCaption(text, sizeof text, o.VariableLetter, o.SubLetter, range.min, range.max, o.SedimentSize,
                       o.BedLayer, Fint(277));
    else
        std::snprintf(text, sizeof text, "%s", NoVariableCaption);
    canvas.text(text, 20, H - 130);

    // Gets the zoomed scale, so the bar's length stays true to the map as drawn.
    drawScaleBar(canvas, W, H, scale);
    return drawn;
}

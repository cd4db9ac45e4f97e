/*
 * Draws the plan view in layers: cleared background, grid blocks, velocity legend, optional point
 * and surface-list circles, then captions and scale bar. drawPlanView first derives one
 * world-to-pixel mapping from the extents of the blocks and hands it to a PlanPainter, which
 * converts coordinates, skips what lies outside the area and avoids repeated pen changes. For each
 * column drawBlocks climbs to the chosen level and gives that cell to the helpers for numbers,
 * arrow and border. Grid arrays, cell arrays and MapBlock are global, so the picture shows their
 * state at the time of the call.
 */
#include "gui/views/plan_view.h"

#include "core/grid/metric.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/results/interres_file.h"
#include "core/run/computation_guard.h"
#include "core/surface/cross_section_levels.h"
#include "gui/common/canvas.h"
#include "gui/common/legend_numbers.h"
#include "gui/main/fatal_catch.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/view_bounds.h"
#include "gui/views/view_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
struct PenSpec {
    CanvasColour colour;
    int width;
    PenStyle style;
};

const CanvasColour Black{0, 0, 0};
const CanvasColour White{255, 255, 255};

// A text is skipped when its top-left corner lies this far outside the area.
constexpr int TextReach = 400;
constexpr int TextHeight = 20;

// Screen mapping, pen choice and culling of one redraw.
class PlanPainter {
public:
    PlanPainter(Canvas& canvas, int W, int H) : canvas_(canvas), W_(W), H_(H) {}

    // Must run before any world coordinate is converted, since the initial mapping has scale 1 and
    // no offsets.
    void setMapping(double xmin, double ymin, double s, int offsetX, int offsetY) {
        xmin_ = xmin;
        ymin_ = ymin;
        s_ = s;
        offsetX_ = offsetX;
        offsetY_ = offsetY;
    }

    // Screen pixel of a world coordinate: the product truncated before the
    // offset is added, then clamped; false for NaN.
    bool X(double x, int& px) const { return toPixel(offsetX_ + std::trunc((x - xmin_) * s_), px); }
    // Screen y runs downwards, so the product is subtracted from the height. With H 600, offsetY
    // 40, ymin 0 and s 2, y = 10.4 gives 20.8, cut to 20, and pixel 540.
    bool Y(double y, int& py) const { return toPixel(H_ - offsetY_ - std::trunc((y - ymin_) * s_), py); }
    // When x fails, y is not converted and py stays unset, so callers must test the result before
    // using either pixel.
    bool at(double x, double y, int& px, int& py) const { return X(x, px) && Y(y, py); }
    // The capacity test comes first because p indexes Px and Py.
    bool point(int p, int& px, int& py) const { return pointInCapacity(p) && at(Px[p], Py[p], px, py); }

    // Pens are told apart by address, not by value, so a spec must stay alive and unchanged while
    // the painter is in use. A pen set directly on the canvas would go unnoticed here, and a later
    // use of the remembered one would be skipped.
    void use(const PenSpec& pen) {
        if (pen_ == &pen) return;
        canvas_.setPen(pen.colour, pen.width, pen.style);
        pen_ = &pen;
    }

    // Drops a line only when both ends lie beyond the same edge. With W 800, a line from x = -50
    // to 900 is kept, because it crosses the picture.
    void line(int x1, int y1, int x2, int y2) {
        if (std::max(x1, x2) < 0 || std::min(x1, x2) > W_ || std::max(y1, y2) < 0 || std::min(y1, y2) > H_) return;
        canvas_.line(x1, y1, x2, y2);
    }
    void pointLine(int p, int q) {
        int x1, y1, x2, y2;
        if (point(p, x1, y1) && point(q, x2, y2)) line(x1, y1, x2, y2);
    }
    void worldLine(double xa, double ya, double xb, double yb) {
        int x1, y1, x2, y2;
        if (at(xa, ya, x1, y1) && at(xb, yb, x2, y2)) line(x1, y1, x2, y2);
    }
    // A circle of diameter 4 centred on (x, y).
    void circle(int x, int y) {
        if (x + 2 < 0 || x - 2 > W_ || y + 2 < 0 || y - 2 > H_) return;
        canvas_.ellipse(x - 2, y - 2, 4, 4);
    }
    void text(const char* s, int x, int y) {
        if (x > W_ || y > H_ || x < -TextReach || y < -TextHeight) return;
        canvas_.text(s, x, y);
    }

    Canvas& canvas() { return canvas_; }

private:
    Canvas& canvas_;
    int W_, H_;
    double xmin_ = 0, ymin_ = 0, s_ = 1;
    int offsetX_ = 0, offsetY_ = 0;
    const PenSpec* pen_ = nullptr;
};

// Blocks whose index ranges fit the structured arrays.
int drawableBlocks() { return std::min(std::max(NoBlocks, 0), MaxBlocks); }
bool blockFits(int b) { return checkBlockBounds(BlockTable[b]) == 0; }

// The zeros remain when no block fits; drawPlanView adds small amounts to the ranges before
// dividing by them.
struct Extents {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, vmax = 0;
};

// Over every grid point of every block, whichever block is shown, so that
// switching blocks does not rescale the picture.
Extents planExtents() {
    Extents e;
    bool first = true;
    for (int b = 1; b <= drawableBlocks(); ++b) {
        if (!blockFits(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                // The first point replaces the zeros, which would otherwise stretch a grid lying
                // between x = 5000 and 6000 back to 0.
                if (first) {
                    e.xmin = e.xmax = x;
                    e.ymin = e.ymax = y;
                    first = false;
                }
                e.xmin = std::min(e.xmin, x);
                e.xmax = std::max(e.xmax, x);
                e.ymin = std::min(e.ymin, y);
                e.ymax = std::max(e.ymax, y);
                // Velocities are taken from the bottom cells whatever level is shown, so changing
                // the level does not rescale the arrows. vmax is the largest single component, not
                // the speed: components 3 and 4 give 4, not 5.
                const int c = columnBottomCell(i, j);
                if (c) e.vmax = std::max({e.vmax, std::fabs(Cxvel[c]), std::fabs(Cyvel[c])});
            }
    }
    return e;
}

struct PlanPens {
    PenSpec grid, vector, open, discharge, wall, legend;
};

// Only the grid and vector pens follow the thickness option; the others have fixed widths. The
// initialisers follow the member order of PlanPens.
PlanPens makePens(int thickLines) {
    const int w = thickLines == 1 ? 2 : 1;
    return {{Black, w, PenStyle::Solid},
            {{0, 255, 0}, w, PenStyle::Solid},
            {{128, 0, 0}, 2, PenStyle::Solid},
            {{0, 0, 255}, 1, PenStyle::Solid},
            {{64, 64, 255}, 1, PenStyle::Dot},
            {{255, 0, 255}, 1, PenStyle::Solid}};
}

// The number (or numbers) written into the drawn cell u of column (i, j).
void writeNumbers(PlanPainter& p, int mode, int u, int i, int j) {
    int x, y;
    if (!p.at(Cxcenter[u], Cycenter[u], x, y)) return;
    char buf[128];
    const int bed = pointbed[i][j];
    switch (mode) {
        case 1:
            if (!bedCellInCapacity(bed) || !Bslideflag || Bslideflag[bed] == 0) return;
            std::snprintf(buf, sizeof buf, "%d", Bslideflag[bed]);
            break;
        case 2: std::snprintf(buf, sizeof buf, "%d", bed); break;
        case 3: std::snprintf(buf, sizeof buf, "%d", u); break;
        // Writes the position in BVal of each entry equal to the cell's flag; the list ends at its
        // first entry that is not positive. With BVal 7, 3, 7, 0 and flag 7, both 0 and 2 are
        // written at the same spot. The texts are already out, so the case returns instead of
        // reaching the common call below.
        case 4: {
            if (!bedCellInCapacity(bed) || !Bslideflag) return;
            const int flag = Bslideflag[bed];
            for (int k = 0; k < MaxSlideMarkers && BVal[k] > 0; ++k)
                if (BVal[k] == flag) {
                    std::snprintf(buf, sizeof buf, "%d", k);
                    p.text(buf, x, y);
                }
            return;
        }
        case 8: std::snprintf(buf, sizeof buf, "%lf", Cpres[u]); break;
        case 10:
            if (!Cf) return;
            std::snprintf(buf, sizeof buf, "%lf", Cf[u]);
            break;
        case 11: {
            const int b = Cbedcell[u];
            if (!Btracer || !bedCellInCapacity(b)) return;
            std::snprintf(buf, sizeof buf, "%lf", Btracer[b]);
            break;
        }
        // Mode 9 ends here, since its numbers come from the SurfaceList pass in drawPlanView.
        default: return;
    }
    p.text(buf, x, y);
}

void drawArrow(PlanPainter& p, int u, double m) {
    int cx, cy, xt, yt;
    if (!p.at(Cxcenter[u], Cycenter[u], cx, cy)) return;
    // The y component is subtracted because screen y runs down: velocity (0.5, 0.2) with m 100
    // puts the tip 50 pixels right of the centre and 20 above it. An end that cannot be converted
    // drops the whole arrow.
    if (!toPixel(cx + std::trunc(Cxvel[u] * m), xt) || !toPixel(cy - std::trunc(Cyvel[u] * m), yt)) return;
    p.line(cx, cy, xt, yt);
    const ArrowHead h = arrowHeads(cx, cy, xt, yt);
    p.line(xt, yt, h.x1, h.y1);
    p.line(xt, yt, h.x2, h.y2);
}

// The sides of u's column that have no neighbour, with the pen of their face's flow flag.
void drawBorder(PlanPainter& p, const PlanPens& pens, int u) {
    const int bed = Cbedcell[u];
    if (!bedCellInCapacity(bed)) return;
    // Neighbours are looked up at the column's bottom cell cb, while the faces and corner points
    // below come from u, the cell at the shown level.
    const int cb = Bcellb[bed];
    if (!cellInCapacity(cb)) return;
    struct Side {
        int* neighbour;
        int* face;
        int* from;
        int* to;
    };
    // Each row ties a neighbour array to the face on that side and to the two corner points that
    // bound it. A wrong pairing would colour one side by another side's flow flag.
    const Side sides[] = {{Ccelln, Csurfn, Cpoint3, Cpoint4},
                          {Ccelle, Csurfe, Cpoint3, Cpoint2},
                          {Ccellw, Csurfw, Cpoint1, Cpoint4},
                          {Ccells, Csurfs, Cpoint1, Cpoint2}};
    for (const Side& s : sides) {
        if (s.neighbour[cb] != 0) continue;
        const int f = s.face[u];
        if (!faceInCapacity(f)) continue;
        // Flag 0 gets the open pen, 1 the discharge pen and -1 the wall pen; a face with another
        // flag is left undrawn.
        const int flag = Fflagflow[f];
        if (flag == 0)
            p.use(pens.open);
        else if (flag == 1)
            p.use(pens.discharge);
        else if (flag == -1)
            p.use(pens.wall);
        else
            continue;
        p.pointLine(s.from[u], s.to[u]);
    }
}

// Edges of a dry column (i, j) on its block's border.
void drawDryBorder(PlanPainter& p, const BlockRecord& r, int i, int j) {
    auto edge = [&](int ia, int ja, int ib, int jb) {
        p.worldLine(Xgrid[ia][ja], Ygrid[ia][ja], Xgrid[ib][jb], Ygrid[ib][jb]);
    };
    if (i == r.istart) edge(i - 1, j - 1, i - 1, j);
    if (i == r.iend) edge(i, j - 1, i, j);
    if (j == r.jstart) edge(i - 1, j - 1, i, j - 1);
    if (j == r.jend) edge(i - 1, j, i, j);
}

void drawBlocks(PlanPainter& p, const PlanPens& pens, const ViewState& view, const PlanViewOptions& o, double m) {
    const bool dryBorders = Fint(37) > 0;
    for (int b = 1; b <= drawableBlocks(); ++b) {
        if (!(MapBlock == b || MapBlock == 0) || !blockFits(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int c0 = columnBottomCell(i, j);
                if (!c0) {
                    if (dryBorders) {
                        p.use(pens.wall);
                        drawDryBorder(p, r, i, j);
                    }
                    continue;
                }
                // A negative level is treated as 0, the bottom cell.
                const int u = climbColumn(c0, std::max(o.PlanLevel, 0));
                if (view.GridShown == 1) {
                    p.use(pens.grid);
                    p.pointLine(Cpoint1[u], Cpoint2[u]);
                    p.pointLine(Cpoint2[u], Cpoint3[u]);
                    p.pointLine(Cpoint3[u], Cpoint4[u]);
                    p.pointLine(Cpoint4[u], Cpoint1[u]);
                }
                if (o.NumberMode > 0) writeNumbers(p, o.NumberMode, u, i, j);
                if (view.VectorsShown == 1) {
                    p.use(pens.vector);
                    drawArrow(p, u, m);
                }
                // Drawn after the cell edges so that the border colour covers the grid pen on the
                // same side. It does not depend on GridShown, so the outline remains when the grid
                // is hidden.
                drawBorder(p, pens, u);
            }
    }
}
}  // namespace

PictureExtent drawPlanView(Canvas& canvas, int W, int H, const ViewState& view, const PlanViewOptions& o) {
    // A fatal error of the geometry or the reader stops it, not the program.
    if (MetricComputed == 0 && NoCells > 10 && !computationActive()) runCatchingFatal(metric);

    PlanPainter p(canvas, W, H);
    // The painter remembers the address of the pen in use, so this set has to live until the last
    // drawing call.
    const PlanPens pens = makePens(o.ThickLines);
    canvas.setTextColour(Black);

    Extents e = planExtents();
    // The small additions here and to vmax keep the divisions below finite for an empty grid or
    // still water.
    const double xr = e.xmax - e.xmin + 1e-5, yr = e.ymax - e.ymin + 1e-5;
    const double vmax = e.vmax + 0.001;
    // s0 is the scale at which the whole plan just fits the tighter of the two directions; the
    // zoom is applied on top of it.
    const double s0 = std::min(W / xr, H / yr);
    const double s = view.MapZoom * s0;
    // Uses s0 rather than s, so zooming in spreads the cells without lengthening the arrows. With
    // s0 2, vmax 0.5 and VectorScale 10, m is 40 and a component of 0.25 m/s is 10 pixels long.
    const double m = s0 / vmax * view.VectorScale;
    p.setMapping(e.xmin, e.ymin, s, view.OffsetX, view.OffsetY);

    // Clear.
    const PenSpec outline{Black, 1, PenStyle::Solid};
    p.use(outline);
    canvas.setBrush(White);
    canvas.rectangle(0, 0, W, H);
    // Without this the circles drawn later would be filled with white and hide the cells beneath
    // them.
    canvas.setNoBrush();

    drawBlocks(p, pens, view, o, m);

    char buf[128];
    if (view.VectorsShown == 1) {
        p.use(pens.legend);
        p.line(50, H - 60, 130, H - 60);
        p.line(100, H - 80, 130, H - 60);
        p.line(100, H - 40, 130, H - 60);
        // The legend arrow is 80 pixels long, from 50 to 130, so its velocity is 80 / m: 2 m/s for
        // m 40. The tiny term avoids a division by zero when m is 0.
        std::snprintf(buf, sizeof buf, "Velocity %le m/s", 80 / (1e-15 + m));
        p.text(buf, 50, H - 30);
    }

    if (Fint(365) == 1) {
        // A count of -1 triggers the read. If it is still -1 afterwards, the loop below runs zero
        // times.
        if (NoInterpolPoints.load() == -1) runCatchingFatal(readInterpol);
        const int n = std::min(NoInterpolPoints.load(), MaxInterpolPoints);
        p.use(pens.discharge);
        for (int k = 0; k < n; ++k) {
            int x, y;
            if (p.at(InterpolX[k], InterpolY[k], x, y)) p.circle(x, y);
        }
    }

    if (o.NumberMode == 9 && SurfaceList[0] > 0) {
        p.use(pens.discharge);
        // The list ends at its first entry that is not positive. The number written is the
        // position in the list, counted from 0, and skipped entries still use up theirs. Neither
        // MapBlock nor the level matters here: the circle sits at the centre of the bed cell's
        // Bcellb cell.
        for (int k = 0; k < SurfaceListSize && SurfaceList[k] > 0; ++k) {
            const int bed = SurfaceList[k];
            if (!bedCellInCapacity(bed)) continue;
            const int c = Bcellb[bed];
            int x, y;
            if (!cellInCapacity(c) || !p.at(Cxcenter[c], Cycenter[c], x, y)) continue;
            p.circle(x, y);
            std::snprintf(buf, sizeof buf, "%d", k);
            p.text(buf, x, y);
        }
    }

    std::snprintf(buf, sizeof buf, "Time %lf sec.", stimet);
    p.text(buf, 50, 50);
    std::snprintf(buf, sizeof buf, "Block %d, level %d", MapBlock, o.PlanLevel);
    p.text(buf, 50, 80);

    // The longest round length within a third of the width.
    p.use(pens.grid);
    // W / 3 is an integer division; with W 900 and s 2 the limit is 300 pixels, or 150 metres.
    const double metres = roundLength((W / 3) / s);
    // Falls back to a third of the width when the length in pixels is not finite.
    const double L = std::isfinite(metres * s) ? std::trunc(metres * s) : W / 3;
    p.line(220, H - 50, 220 + L, H - 50);
    p.line(220, H - 45, 220, H - 55);
    p.line(220 + L, H - 45, 220 + L, H - 55);
    std::snprintf(buf, sizeof buf, "%.2lf meters", metres);
    p.text(buf, 250, H - 35);

    // Passes the fitting scale s0, not s, so the zoom does not enter the reported extent.
    return planPictureExtent(e.xmin, e.ymin, s0);
}

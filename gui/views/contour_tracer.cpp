/*
 * Turns node values into contour lines by splitting each grid column into two triangles and
 * following a level from triangle to triangle. For each level, run clears the marks, findStart
 * looks for an unused triangle that the level crosses, trace collects the points from there and
 * draw puts them on the canvas. The marks in NodeMarks tie these steps together: they keep a
 * triangle from starting a second line and end a line that runs into a used one. ContourScale must
 * have set the levels, and NodeValues must be filled, before traceContours is called. The legend
 * and the scale bar are drawn here too.
 */
#include "gui/views/contour_tracer.h"

#include "gui/common/legend_numbers.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "gui/views/contour_variables.h"
#include "gui/views/view_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double LevelFractions[ContourLevelCount] = {0.05, 0.20, 0.35, 0.50, 0.65, 0.80, 0.95};

// The diagonal from south-east to north-west cuts a column in two. The values index the marks, and
// 1 - tri gives the other half, so they must stay 0 and 1.
enum Triangle { Lower = 0, Upper = 1 };
// Edge codes: 1 from the triangle's own corner R (south-west of the lower,
// north-east of the upper triangle) to the south-east corner, 2 from the
// north-west corner to R, 3 the diagonal from south-east to north-west.
enum Edge { NoEdge = 0, EdgeR = 1, EdgeNW = 2, Diagonal = 3 };
enum Side { South, West, East, North };

// The value at a node, and its place on the canvas after the transform.
struct Corner {
    double v, x, y;
};
// A triangle's corners: R, south-east, north-west.
struct Corners {
    Corner r, se, nw;
};

// A step of the trace: the column, the triangle in it and the edge through which the line comes
// in.
struct Position {
    int i, j, tri, entry;
};

// Strict on both sides, so a line never starts on an edge with a corner exactly at the level: 4
// and 6 straddle 5, but 5 and 6 do not.
inline bool straddles(double a, double b, double level) {
    return (a > level && b < level) || (a < level && b > level);
}
// Unlike straddles, a corner exactly at the level counts, since (5 - 5) * (6 - 5) = 0. A line
// under way can thus pass through a node instead of breaking off there.
inline bool crossed(const Corner& a, const Corner& b, double level) { return (a.v - level) * (b.v - level) <= 0; }

class Tracer {
public:
    void run(Canvas& canvas, int choice, const ContourTransform& t, const LevelPens& pens);
    // When set, each search for a start begins at the first column again instead of resuming at
    // the cursor.
    bool restartSearches = false;

private:
    // Where the search stands: phases 0 to 3 walk the four borders, phase 4 the interior, and
    // index counts the columns within a phase.
    struct Cursor {
        int phase, index;
    };

    bool ready() const;
    // Folds a cell number outside the arrays into 0, the value for no cell, so callers need one
    // test.
    static int cellOrNone(int c) { return cellInCapacity(c) ? c : 0; }
    static int columnCell(int i, int j) { return columnBottomCell(i, j); }
    // Column (i, j) can be entered: its corner nodes and its neighbour
    // columns lie inside the plan arrays.
    bool columnInside(int i, int j) const { return i >= 1 && j >= 1 && i <= ni && j <= nj; }
    // Leaves x and y alone when it fails; corners() relies on this to keep the grid point it has
    // already filled in.
    bool pointPosition(int p, double& x, double& y) const {
        if (!pointInCapacity(p)) return false;
        x = transform_.x(Px[p]);
        y = transform_.y(Py[p]);
        return true;
    }
    void nodePosition(int i, int j, Corner& c) const {
        c.x = transform_.x(Xgrid[i][j]);
        c.y = transform_.y(Ygrid[i][j]);
    }
    // With cell 0 or a bad point number the corner keeps its present position.
    void cellPoint(const int* corner, int cell, Corner& c) const {
        if (cell) pointPosition(corner[cell], c.x, c.y);
    }
    Corners corners(int i, int j, int tri) const;
    void entryPoint(const Corners& t, int entry, double& x, double& y) const;
    int exitEdge(const Corners& t, int entry) const;
    bool testStart(int phase, int i, int j, Position& s) const;
    bool findStart(const BlockRecord& r, Cursor& cursor, Position& s);
    void trace(const Position& start);
    void draw(Canvas& canvas) const;
    void clearMarks();

    ContourTransform transform_;
    double level_ = 0;
    // Holds one line at a time; each trace overwrites the one before, so a line must be drawn
    // before the next is traced.
    std::array<CanvasPoint, MaxTracePoints> points_;
    int count_ = 0;
};

// Tests the arrays once per run, so the tracing code can index them without null tests.
bool Tracer::ready() const {
    return zval && NodeValues && NodeMarks && Xgrid && Ygrid && Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && Px &&
           Py && Ccellw && Ccelle && Ccells && Ccelln && Cbedcell && Bkooi && Bkooj;
}

// Gives the three corners of a triangle. The values come from the nodes in every case; only the
// positions depend on whether the column has cells.
Corners Tracer::corners(int i, int j, int tri) const {
    Corners t;
    Corner sw{NodeValues[i - 1][j - 1], 0, 0}, se{NodeValues[i][j - 1], 0, 0};
    Corner ne{NodeValues[i][j], 0, 0}, nw{NodeValues[i - 1][j], 0, 0};
    // Positions of the column's bottom cell corners; a column without cells
    // borrows them from its wet neighbours, else keeps the grid points.
    const int c = columnCell(i, j);
    // The usual case, in which the four cell corners are valid. If one fails, the code below
    // starts afresh from the grid points.
    if (c && pointPosition(Cpoint1[c], sw.x, sw.y) && pointPosition(Cpoint2[c], se.x, se.y) &&
        pointPosition(Cpoint3[c], ne.x, ne.y) && pointPosition(Cpoint4[c], nw.x, nw.y)) {
        t.r = tri == Lower ? sw : ne;
        t.se = se;
        t.nw = nw;
        return t;
    }
    // Filled in first, so that a corner which no cell supplies still has a position.
    nodePosition(i - 1, j - 1, sw);
    nodePosition(i, j - 1, se);
    nodePosition(i, j, ne);
    nodePosition(i - 1, j, nw);
    if (c) {
        cellPoint(Cpoint1, c, sw);
        cellPoint(Cpoint2, c, se);
        cellPoint(Cpoint3, c, ne);
        cellPoint(Cpoint4, c, nw);
    } else if (tri == Upper) {
        // The upper triangle touches the east and north neighbours. This column's south-east
        // corner is the east neighbour's point 1, its north-east corner is that neighbour's point
        // 4. Where both neighbours are wet, the north one is written last and decides the shared
        // corner.
        const int east = columnCell(i + 1, j), north = columnCell(i, j + 1);
        cellPoint(Cpoint1, east, se);
        cellPoint(Cpoint4, east, ne);
        cellPoint(Cpoint1, north, nw);
        cellPoint(Cpoint2, north, ne);
    } else {
        // The mirrored case for the lower triangle: the west and south neighbours supply the
        // corners, and the south one decides the shared south-west corner.
        const int west = columnCell(i - 1, j), south = columnCell(i, j - 1);
        cellPoint(Cpoint3, west, nw);
        cellPoint(Cpoint2, west, sw);
        cellPoint(Cpoint3, south, se);
        cellPoint(Cpoint4, south, sw);
    }
    t.r = tri == Lower ? sw : ne;
    t.se = se;
    t.nw = nw;
    return t;
}

// Interpolates along the entry edge from a to b. With values 2 and 6 and level 3 the fraction is
// 0.25, so x from 100 to 140 gives 110.
void Tracer::entryPoint(const Corners& t, int entry, double& x, double& y) const {
    const Corner& a = entry == EdgeR ? t.r : entry == EdgeNW ? t.nw : t.se;
    const Corner& b = entry == EdgeR ? t.se : entry == EdgeNW ? t.r : t.nw;
    // The tiny term avoids a division by zero when both ends have the same value; the clamp then
    // keeps the point on the edge.
    double f = std::fabs(level_ - a.v) / (std::fabs(b.v - a.v) + 1e-30);
    f = std::clamp(f, 0.0, 1.0);
    // Cut to whole canvas units.
    x = std::trunc(a.x + f * (b.x - a.x));
    y = std::trunc(a.y + f * (b.y - a.y));
}

// Picks one of the two edges other than the entry. With a corner exactly at the level both can
// count as crossed, and the fixed order then decides. NoEdge ends the line.
int Tracer::exitEdge(const Corners& t, int entry) const {
    const bool r = crossed(t.r, t.se, level_), nw = crossed(t.nw, t.r, level_), diag = crossed(t.se, t.nw, level_);
    switch (entry) {
    case EdgeR: return diag ? Diagonal : nw ? EdgeNW : NoEdge;
    case EdgeNW: return r ? EdgeR : diag ? Diagonal : NoEdge;
    default: return r ? EdgeR : nw ? EdgeNW : NoEdge;
    }
}

// Start tests of one column in the order of the search phase: south row,
// east column, north row, west column, interior.
bool Tracer::testStart(int phase, int i, int j, Position& s) const {
    const double sw = NodeValues[i - 1][j - 1], se = NodeValues[i][j - 1];
    const double ne = NodeValues[i][j], nw = NodeValues[i - 1][j];
    const IntTriple& m = NodeMarks[i][j];
    // A mark of 0 means that the triangle has not been used at this level.
    const bool lower = m.v[Lower] == 0, upper = m.v[Upper] == 0;
    const bool south = straddles(sw, se, level_), west = straddles(nw, sw, level_);
    const bool east = straddles(ne, se, level_), north = straddles(nw, ne, level_);
    struct Test {
        bool ok;
        int tri, entry;
    };
    Test tests[4];
    int n = 0;
    switch (phase) {
    case 0:
        tests[n++] = {lower && south, Lower, EdgeR};
        tests[n++] = {upper && north, Upper, EdgeNW};
        break;
    case 1:
        tests[n++] = {upper && east, Upper, EdgeR};
        tests[n++] = {lower && west, Lower, EdgeNW};
        break;
    case 2:
        tests[n++] = {upper && north, Upper, EdgeNW};
        tests[n++] = {lower && south, Lower, EdgeR};
        break;
    case 3:
        tests[n++] = {lower && west, Lower, EdgeNW};
        tests[n++] = {upper && east, Upper, EdgeR};
        break;
    default:
        tests[n++] = {lower && south, Lower, EdgeR};
        tests[n++] = {lower && west, Lower, EdgeNW};
        tests[n++] = {upper && east, Upper, EdgeR};
        tests[n++] = {upper && north, Upper, EdgeNW};
    }
    // The first test that passes wins, so the order above decides which triangle starts when
    // several could.
    for (int k = 0; k < n; ++k)
        if (tests[k].ok) {
            s = {i, j, tests[k].tri, tests[k].entry};
            return true;
        }
    return false;
}

// Straddling is fixed within a level and marks only grow, so a column that
// failed once fails again: the search resumes where the last start was found
// (whose other triangle may still start).
bool Tracer::findStart(const BlockRecord& r, Cursor& cursor, Position& s) {
    if (restartSearches) cursor = {0, 0};
    const int ni_ = r.iend - r.istart + 1, nj_ = r.jend - r.jstart + 1;
    // The interior leaves out the border columns. A block one or two columns wide gives 0, so the
    // last phase has length 0 and the division by innerI below is not reached.
    const int innerI = std::max(ni_ - 2, 0), innerJ = std::max(nj_ - 2, 0);
    // Borders come before the interior because trace follows a line in one direction only: a line
    // that reaches the border is caught whole when it starts there.
    for (; cursor.phase < 5; ++cursor.phase, cursor.index = 0) {
        const int length = cursor.phase == 0 || cursor.phase == 2 ? ni_
                         : cursor.phase == 1 || cursor.phase == 3 ? nj_
                                                                  : innerI * innerJ;
        for (; cursor.index < length; ++cursor.index) {
            const int k = cursor.index;
            int i, j;
            switch (cursor.phase) {
            case 0: i = r.istart + k, j = r.jstart; break;
            case 1: i = r.iend, j = r.jstart + k; break;
            case 2: i = r.iend - k, j = r.jend; break;
            case 3: i = r.istart, j = r.jend - k; break;
            // Walks the interior row by row: with innerI = 3, k = 4 gives column istart + 2,
            // jstart + 2.
            default: i = r.istart + 1 + k % innerI, j = r.jstart + 1 + k / innerI;
            }
            if (!columnCell(i, j) || !testStart(cursor.phase, i, j, s)) continue;
            // Marked at once, so the next search cannot return this triangle. The cursor stays on
            // the column, since its other half is still untested.
            NodeMarks[i][j].v[s.tri] = 1;
            return true;
        }
    }
    return false;
}

// Each pass stores the point where the line enters p, then finds the exit and moves p on. Setting
// stop does not end the line at once: the next pass still stores its point, so the last piece
// reaches the edge.
void Tracer::trace(const Position& start) {
    Position p = start;
    count_ = 0;
    int steps = 0;
    bool stop = false;
    for (bool first = true;; first = false) {
        if (!first) {
            // Back in the starting triangle: one more point closes the loop.
            if (p.i == start.i && p.j == start.j && p.tri == start.tri && steps > 0) stop = true;
            // Bounds the walk to the size of the point buffer.
            if (++steps >= MaxTracePoints) break;
        }
        const Corners t = corners(p.i, p.j, p.tri);
        if (count_ < MaxTracePoints) {
            CanvasPoint& q = points_[count_++];
            entryPoint(t, p.entry, q.x, q.y);
        }
        if (stop) break;
        int& mark = NodeMarks[p.i][p.j].v[p.tri];
        // Running into a used triangle ends the line after one more point. The first triangle is
        // exempt through steps > 0, because findStart has already marked it.
        if (mark == 1 && steps > 0) stop = true;
        mark = 1;
        const int exit = exitEdge(t, p.entry);
        if (exit == NoEdge) break;

        // The diagonal is shared by both halves, so the line stays in the column and enters the
        // other half through the same edge.
        if (exit == Diagonal) {
            p = {p.i, p.j, 1 - p.tri, Diagonal};
            continue;
        }
        Side side;
        Position next;
        // The neighbour is entered by the edge it shares with this triangle: leaving a lower
        // triangle to the south means entering the upper one below through its north edge, EdgeNW.
        if (p.tri == Lower)
            exit == EdgeR ? (side = South, next = {p.i, p.j - 1, Upper, EdgeNW})
                          : (side = West, next = {p.i - 1, p.j, Upper, EdgeR});
        else
            exit == EdgeR ? (side = East, next = {p.i + 1, p.j, Lower, EdgeNW})
                          : (side = North, next = {p.i, p.j + 1, Lower, EdgeR});
        if (!columnInside(next.i, next.j)) {
            stop = true;  // the plan arrays end here: repeat this point and end
            continue;
        }
        if (columnCell(next.i, next.j)) {
            p = next;
            continue;
        }
        // The column ahead has no cells: the bottom cell's neighbour decides.
        const int here = columnCell(p.i, p.j);
        // The neighbour array that belongs to the side being left.
        const int* across = side == South ? Ccells : side == West ? Ccellw : side == East ? Ccelle : Ccelln;
        const int nb = here ? cellOrNone(across[here]) : 0;
        // Set ahead of the tests below, so that each early continue ends the line; only a
        // successful join clears it again.
        stop = true;
        if (!nb) {
            // The last point is taken in the column without cells, whose corners are borrowed from
            // its wet neighbours, so it falls on the boundary.
            p = next;  // end on the boundary
            continue;
        }
        if (NoBlocks < 2) continue;
        // A joined block: go on in the neighbour's column, entering through
        // the side where it meets this one.
        const int bed = Cbedcell[nb];
        // The neighbour's bed cell leads to its own column in the plan arrays, which need not lie
        // next to this one.
        if (!bedCellInCapacity(bed)) continue;
        const int bi = Bkooi[bed], bj = Bkooj[bed];
        if (!columnInside(bi, bj)) continue;
        Position joined{bi, bj, 0, 0};
        // Looks for the side of the neighbour that points back to this cell, since joined blocks
        // may be turned against each other: leaving here to the east can mean entering there from
        // the north.
        if (Ccelln[nb] == here) joined.tri = Upper, joined.entry = EdgeNW;
        else if (Ccelle[nb] == here) joined.tri = Upper, joined.entry = EdgeR;
        else if (Ccellw[nb] == here) joined.tri = Lower, joined.entry = EdgeNW;
        else if (Ccells[nb] == here) joined.tri = Lower, joined.entry = EdgeR;
        else continue;
        stop = false;
        p = joined;
    }
}

void Tracer::draw(Canvas& canvas) const {
    // A line of one point draws nothing, and two points get a straight line; the spline is kept
    // for three or more.
    if (count_ > 2)
        canvas.spline(points_.data(), count_);
    else if (count_ == 2)
        canvas.line(points_[0].x, points_[0].y, points_[1].x, points_[1].y);
}

void Tracer::clearMarks() {
    // Clears the whole plan, not just the chosen block, because a trace can cross into a joined
    // block and leave marks there.
    for (int i = 0; i <= ni + 1; ++i) {
        IntTriple* row = NodeMarks[i];
        for (int j = 0; j <= nj + 1; ++j) row[j].v[0] = row[j].v[1] = 0;
    }
}

void Tracer::run(Canvas& canvas, int choice, const ContourTransform& t, const LevelPens& pens) {
    if (!ready() || !contourBlockUsable(choice)) return;
    transform_ = t;
    const BlockRecord& r = BlockTable[choice];
    // Only a shown block of kind 0 is traced, so the flags set by chooseContourBlock take effect
    // here.
    if (r.kind != 0 || r.shown != 1) return;
    for (int k = 0; k < ContourLevelCount; ++k) {
        level_ = ContourLevels[k];
        clearMarks();
        canvas.setPen(pens[k].colour, pens[k].width, PenStyle::Solid);
        if (r.cellstart > r.cellend) continue;
        // Allows at most one start per cell of the block, a firm end to the loop. The wider type
        // keeps the subtraction from overflowing.
        const long long tries = static_cast<long long>(r.cellend) - r.cellstart + 1;
        Cursor cursor{0, 0};
        Position start;
        for (long long n = 0; n < tries && findStart(r, cursor, start); ++n) {
            trace(start);
            draw(canvas);
        }
    }
}

// One tracer serves all callers and keeps its point buffer and restart switch between calls, so
// two drawings must not trace at the same time.
Tracer& engine() {
    static Tracer tracer;
    return tracer;
}

}  // namespace

// Stores the levels for later traces: a range of 10 to 30 gives 11, 14, 17, 20, 23, 26 and 29.
// With min equal to max the levels coincide, and a field of that one value starts no line.
void ContourScale(double min, double max) {
    for (int k = 0; k < ContourLevelCount; ++k) ContourLevels[k] = min + LevelFractions[k] * (max - min);
}

LevelPens colouredLevelPens(int width) {
    // Entry k belongs to level k, from dark blue for the lowest to dark red for the highest.
    static const CanvasColour colours[ContourLevelCount] = {
        {0, 0, 128}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 128, 128}, {255, 0, 0}, {128, 0, 0}};
    LevelPens pens;
    for (int k = 0; k < ContourLevelCount; ++k) pens[k] = {colours[k], width};
    return pens;
}

LevelPens greyLevelPens() {
    LevelPens pens;
    for (int k = 0; k < ContourLevelCount; ++k) {
        // Runs from 180 for the lowest level to 0, black, for the seventh. More levels would go
        // below zero and wrap in the cast.
        const auto g = static_cast<unsigned char>(180 - 30 * k);
        pens[k] = {{g, g, g}, 2};
    }
    return pens;
}

void traceContours(Canvas& canvas, int blockChoice, const ContourTransform& transform, const LevelPens& pens) {
    engine().run(canvas, blockChoice, transform, pens);
}

void setContourSearchRestarts(bool restart) { engine().restartSearches = restart; }

// The line of level k stands spacing * k above lowest, so higher levels come higher, as with the
// Maximum text. Without a range only the lines and the two words are drawn.
void drawContourLegend(Canvas& canvas, const LevelPens& pens, int lowest, int spacing, bool withRange,
                       const char* unit, double minimum, double maximum) {
    for (int k = 0; k < ContourLevelCount; ++k) {
        canvas.setPen(pens[k].colour, pens[k].width, PenStyle::Solid);
        canvas.line(20, lowest - spacing * k, 80, lowest - spacing * k);
    }
    canvas.text("Minimum", 20, lowest + 5);
    canvas.text("Maximum", 20, lowest - 35);
    if (withRange) {
        auto withUnit = [unit](double v) {
            // "%lf" of a huge value runs to over 300 digits; snprintf cuts safely.
            char number[64];
            std::snprintf(number, sizeof number, "%lf", v);
            std::string s = number;
            // A null or empty unit adds nothing, not even the space.
            if (unit && *unit) s = s + " " + unit;
            return s;
        };
        canvas.text(withUnit(minimum).c_str(), 100, lowest + 5);
        canvas.text(withUnit(maximum).c_str(), 100, lowest - 35);
    }
}

void drawScaleBar(Canvas& canvas, int width, int height, double scale) {
    // The longest round length that fits in a third of the width; a picture
    // without an extent (nothing wet to measure) has no scale to show.
    const double metres = roundLength((width / 3) / scale);
    // Written as a negated comparison so that a NaN is turned away as well.
    if (!(metres > 0) || !std::isfinite(metres)) return;
    // At 0.5 pixels per metre a length of 500 gives a bar of 250. If the product is not finite, a
    // third of the width is used instead.
    const double bar = std::isfinite(metres * scale) ? std::trunc(metres * scale) : width / 3;
    canvas.line(20, height - 100, 20 + bar, height - 100);
    canvas.line(20, height - 95, 20, height - 105);
    canvas.line(bar + 20, height - 95, bar + 20, height - 105);
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf meters", metres);
    canvas.text(text, 50, height - 85);
}

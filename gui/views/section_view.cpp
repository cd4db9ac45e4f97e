/*
 * Draws a vertical cut through the grid in two passes over the chosen blocks. The first pass fills
 * the shared distance table and finds the extremes of levels, values and velocities; the scales
 * follow from these, so it must finish before anything is mapped to pixels. The second pass walks
 * each column from its lowest cell upward and paints through SectionPainter, which holds the
 * mapping and the current pen. Legends, colour key and scale bars go on last, over the picture.
 * What differs between the two axes sits in a rules table, a small index adapter and a few
 * branches on the axis.
 */
#include "gui/views/section_view.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/common/legend_numbers.h"
#include "gui/views/arrow_heads.h"
#include "gui/views/contour_tracer.h"
#include "gui/views/contour_variables.h"
#include "gui/views/contour_range.h"
#include "gui/views/view_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
const CanvasColour Black{0, 0, 0}, White{255, 255, 255}, Green{0, 255, 0}, Red{255, 0, 0}, Blue{0, 0, 255};
const CanvasColour Magenta{255, 0, 255}, StartBed{255, 128, 128}, NonErodible{255, 128, 255};
const CanvasColour Groundwater{128, 128, 255};

// What the two sections differ in.
struct AxisRules {
    // Corner points: lower and upper at the start side, lower and upper at the end side.
    int** lowStart;
    int** lowEnd;
    int** upEnd;
    int** upStart;
    // Neighbours and faces at the start and end sides; the face whose
    // normal orients the arrows.
    int** nbStart;
    int** faceStart;
    int** nbEnd;
    int** faceEnd;
    int** normalFace;
    double vmaxStart;
    // The format must take a double and then an int, because both callers pass the time followed
    // by the line number.
    const char* timeFormat;
};

// The entries are addresses of the global array pointers, not the arrays. The table can therefore
// be built before the arrays exist, and a reallocated array is picked up at the next use through
// (*rules.lowStart)[c].
const AxisRules LongRules = {&Cpoint1, &Cpoint2, &Cpoint6, &Cpoint5, &Ccellw, &Csurfw, &Ccelle, &Csurfe, &Csurfe,
                             -1e9,     "Time %lf sec, profile %d"};
// Same corner order as above, so the drawing code can treat both axes alike. The arrows here take
// their direction from the start-side face, whereas the profile uses the end-side one.
const AxisRules CrossRules = {&Cpoint1, &Cpoint4, &Cpoint8, &Cpoint5, &Ccells, &Csurfs, &Ccelln, &Csurfn, &Csurfs,
                              -1e8,     "Time %lf sec, section %d"};

// A drawn block and the grid line it is cut along.
struct DrawnBlock {
    int block;
    int line;
    int first, last;  // running index range (i for the profile, j for the section)
};

// Structured access along the section: running index k on grid line `line`.
struct Cut {
    bool longitudinal;
    int line;
    int i(int k) const { return longitudinal ? k : line; }
    int j(int k) const { return longitudinal ? line : k; }
    double x(int k) const { return Xgrid[i(k)][j(k)]; }
    double y(int k) const { return Ygrid[i(k)][j(k)]; }
    // Callers use n = 1 for the lowest level of a column and n = nk for the highest.
    double level(int k, int n) const { return zval[i(k)][j(k)][n]; }
    int bottomCell(int k) const { return columnBottomCell(i(k), j(k)); }
    double surface(int layer, int k) const { return Surfaces[layer][i(k)][j(k)]; }
    int bedCell(int k) const { return pointbed[i(k)][j(k)]; }
};

// Cells of a column from its lowest upward, at most nk of them.
template <class F>
void forColumnCells(int c, F f) {
    // The count ends the walk after nk cells even if the upward links formed a loop. The capacity
    // test comes before both f and the read of the next link, so f may index cell arrays with c
    // directly.
    for (int n = 0; n < nk && cellInCapacity(c); ++n) {
        f(c);
        c = Ccellt[c];
    }
}

// The blocks to draw and their lines; a block whose line lies outside its
// own range is left out (the line comes from the control file).
int chooseBlocks(SectionAxis axis, int block, DrawnBlock out[2]) {
    // Block 2 is taken alone on request; any other value gives block 1, plus block 2 when F 236 is
    // positive. The result can be 0, which the caller must handle before using out.
    int ids[2], n = 0;
    if (block == 2) {
        ids[n++] = 2;
    } else {
        ids[n++] = 1;
        if (Fint(236, 1) > 0) ids[n++] = 2;
    }
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        const int b = ids[k];
        // The number is checked against the table's range first, because the last test already
        // reads BlockTable[b].
        if (b > NoBlocks || b < 1 || checkBlockBounds(BlockTable[b]) != 0) continue;
        const BlockRecord& r = BlockTable[b];
        DrawnBlock d;
        d.block = b;
        // A lone block is also the last one, so block 1 by itself gets the offset too; it is zero
        // when jstart is 2. With P 3 = 5 and a last block starting at j = 12, the line is 5 + 12 -
        // 2 = 15. The test counts candidates, not kept blocks, so block 1 keeps the plain P 3
        // value even if block 2 is then left out.
        if (axis == SectionAxis::Longitudinal) {
            // The last block drawn has its own line offset from its first j.
            d.line = Pint(3, 2) + (k == n - 1 ? r.jstart - 2 : 0);
            if (d.line < r.jstart || d.line > r.jend) continue;
            d.first = r.istart;
            d.last = r.iend;
        } else {
            d.line = Pint(3, 1);
            if (d.line < r.istart || d.line > r.iend) continue;
            d.first = r.jstart;
            d.last = r.jend;
        }
        out[kept++] = d;
    }
    return kept;
}

// The notice of a section whose line crosses no block it may draw (the line
// comes from P 3 in the control file, or was stepped past the block): the
// lines the block offers, and the items that step there.
void drawLineOutside(Canvas& canvas, SectionAxis axis, int W, int H, int line, int block) {
    const bool lng = axis == SectionAxis::Longitudinal;
    canvas.setPen(Black, 1, PenStyle::Solid);
    canvas.setBrush(White);
    canvas.rectangle(0, 0, W, H);
    canvas.setTextColour(Black);
    char buf[200];
    std::snprintf(buf, sizeof buf, lng ? LongRules.timeFormat : CrossRules.timeFormat, stimet, line);
    canvas.text(buf, 50, 30);
    const char* name = lng ? "Profile" : "Section";
    if (block > NoBlocks || checkBlockBounds(BlockTable[block]) != 0) {
        std::snprintf(buf, sizeof buf, "%s %d: the grid has no block %d to cut.", name, line, block);
        canvas.text(buf, 50, 60);
        return;
    }
    // The profile's last drawn block is cut at P 3 + jstart - 2.
    const BlockRecord& r = BlockTable[block];
    // This inverts the offset of chooseBlocks, so that the text quotes values of P 3 and not grid
    // lines. For a lone block with j from 12 to 20 the valid profiles are 2 to 10, since 2 + 12 -
    // 2 = 12 and 10 + 12 - 2 = 20. The two places must change together.
    const bool alone = block == 2 || Fint(236, 1) <= 0;
    const int first = lng ? (alone ? 2 : r.jstart) : r.istart;
    const int last = lng ? (alone ? r.jend - r.jstart + 2 : r.jend) : r.iend;
    std::snprintf(buf, sizeof buf, "%s %d lies outside block %d, whose %ss run from %d to %d.", name, line, block,
                  lng ? "profile" : "section", first, last);
    canvas.text(buf, 50, 60);
    std::snprintf(buf, sizeof buf, "%s > Next %s (+) and Previous %s (-) step the line.", name,
                  lng ? "profile" : "section", lng ? "profile" : "section");
    canvas.text(buf, 50, 90);
}

// Gives 255 at the minimum and 0 at the maximum. With a range of 1 to 5 the factor is 0.25, so the
// value 3 gives t = 127.5 and the level 128. Clamping comes before the cast, because converting a
// double that does not fit an int is undefined; a fixed range can put values far outside.
int colourLevel(double value, double vmin, double factor) {
    double t = (value - vmin) * factor * 255;
    if (!(t > 0)) t = 0;  // NaN too
    if (t > 255) t = 255;
    return 255 - static_cast<int>(t);
}

// The buffer is emptied first, so a letter without a caption leaves an empty string, which
// drawSection takes as nothing to write.
void caption(char* buf, std::size_t n, SectionAxis axis, char letter, double vmin, double vmax) {
    const bool lng = axis == SectionAxis::Longitudinal;
    buf[0] = 0;
    switch (letter) {
        case 'p': std::snprintf(buf, n, "Pressure: max %lf min %lf Pa", vmax, vmin); break;
        case 'R': std::snprintf(buf, n, "Water continuity defect: max %lf min %lf m3/s", vmax, vmin); break;
        case 'h': std::snprintf(buf, n, "Horizontal velocity: max %lf min %lf m/s", vmax, vmin); break;
        case 'v': std::snprintf(buf, n, "Vertical velocity: max %lf min %lf m/s", vmax, vmin); break;
        case 'd':
            std::snprintf(buf, n,
                          lng ? "Turbulent viscosity: max %lf Pa.s, min %lf Pa.s"
                              : "Turbulent viscosity: max %lf min %lf Pa.s",
                          vmax, vmin);
            break;
        case 'k': std::snprintf(buf, n, "Turbulent kinetic energy: max %lf min %lf m2/s2 ", vmax, vmin); break;
        case 'e': std::snprintf(buf, n, "Epsilon: max %lf min %lf m2/s3 ", vmax, vmin); break;
        case 'P': std::snprintf(buf, n, "Porosity, min: %lf, max %lf", vmin, vmax); break;
        default: break;  // 'c' has none
    }
}

// The unit of a section variable's values ("" for a number without one).
const char* sectionUnit(char letter) {
    switch (letter) {
        case 'p': return "Pa";
        case 'R': return "m3/s";
        case 'h':
        case 'v': return "m/s";
        case 'd': return "Pa.s";
        case 'c': return "(volume fraction)";
        case 'k': return "m2/s2";
        case 'e': return "m2/s3";
        default: return "";
    }
}

// Colour of a bed layer by its dominant fraction.
CanvasColour layerColour(int k) {
    switch (k) {
        case 1: return {0, 0, 128};
        case 2: return {0, 0, 255};
        case 3: return {0, 255, 255};
        case 4: return {0, 255, 0};
        case 5: return {255, 128, 128};
        case 6: return {255, 0, 0};
        // Also reached with 0, which drawBedLayers passes when no fraction of the layer is above
        // zero.
        default: return {128, 0, 0};
    }
}

// Maps distances and levels to pixels, drops shapes that miss the picture and avoids needless pen
// changes. setMapping has to come before x and y are used; until then the scale is 1 and the
// offsets are 0.
class SectionPainter {
public:
    SectionPainter(Canvas& canvas, int W, int H) : canvas_(canvas), W_(W), H_(H) {}
    void setMapping(double s, double vertical, double zmin, int offsetX, int offsetY) {
        s_ = s;
        // The exaggeration enters only here, so it stretches levels and leaves distances alone.
        sv_ = s * vertical;
        zmin_ = zmin;
        offsetX_ = offsetX;
        offsetY_ = offsetY;
    }
    // Pixels of a distance and a level (NaN stays NaN and is skipped by the canvas).
    double x(double d) const { return offsetX_ + std::trunc(d * s_); }
    // Pixel rows grow downward, hence the subtraction: zmin lies offsetY_ above the bottom edge.
    // With H = 600, an offset of 50, a height of 2.5 and 10.3 pixels per unit, 25.75 is cut to 25
    // and the row is 525.
    double y(double z) const { return H_ - offsetY_ - std::trunc((z - zmin_) * sv_); }
    static int pixel(double v) {
        int p = 0;
        toPixel(v, p);
        return p;
    }
    // Tests the bounding box only. A line whose ends lie beyond opposite edges still counts as
    // visible, and so may a diagonal that merely passes a corner.
    bool outside(double x1, double y1, double x2, double y2) const {
        return std::max(x1, x2) < 0 || std::min(x1, x2) > W_ || std::max(y1, y2) < 0 || std::min(y1, y2) > H_;
    }
    void pen(CanvasColour c, int width) {
        // The painter remembers the last pen it set. Setting a pen directly on the canvas between
        // two painter calls would make this memory stale, and the next pen call could be skipped
        // wrongly.
        if (penSet_ && c == penColour_ && width == penWidth_) return;
        canvas_.setPen(c, width, PenStyle::Solid);
        penSet_ = true;
        penColour_ = c;
        penWidth_ = width;
    }
    void line(double x1, double y1, double x2, double y2) {
        // One NaN makes the whole sum NaN, so a single test covers four coordinates. It is needed
        // beside outside(), whose comparisons are false for NaN and would not reject it.
        if (std::isnan(x1 + y1 + x2 + y2) || outside(x1, y1, x2, y2)) return;
        canvas_.line(x1, y1, x2, y2);
    }
    void quad(const CanvasPoint (&p)[4]) {
        double xa = p[0].x, xb = p[0].x, ya = p[0].y, yb = p[0].y;
        for (const CanvasPoint& q : p) {
            xa = std::min(xa, q.x);
            xb = std::max(xb, q.x);
            ya = std::min(ya, q.y);
            yb = std::max(yb, q.y);
        }
        if (std::isnan(xa + xb + ya + yb) || outside(xa, ya, xb, yb)) return;
        canvas_.polygon(p, 4, FillRule::Winding);
    }
    void text(const char* s, int x, int y) { canvas_.text(s, x, y); }
    Canvas& canvas() { return canvas_; }

private:
    Canvas& canvas_;
    int W_, H_;
    double s_ = 1, sv_ = 1, zmin_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    bool penSet_ = false;
    CanvasColour penColour_;
    int penWidth_ = 0;
};

// The starting values lie beyond the expected data, so the first value met replaces them. vmax has
// no default here; firstPass sets it from the axis rules. A cells count of 0 means that the value
// extremes are still the starting ones and must not be shown.
struct Extremes {
    double zmin = 1e10, zmax = -1e9, vmin = 1e9, vmax, umax = 0;
    int cells = 0;  // cells met on the line
};

// The distances along each drawn block (one table, block after block, so
// where ranges overlap the later block's distances hold) and the extremes.
Extremes firstPass(const AxisRules& rules, bool lng, const DrawnBlock* blocks, int n, char letter,
                   std::vector<double>& dist) {
    Extremes e;
    e.vmax = rules.vmaxStart;
    for (int b = 0; b < n; ++b) {
        const Cut cut{lng, blocks[b].line};
        // Each block measures from its own start. The entry before the first index is the left
        // edge of the first column, so first must be at least 1.
        dist[blocks[b].first - 1] = 0;
        for (int k = blocks[b].first; k <= blocks[b].last; ++k) {
            // Adds the plan length of each step, so a curved grid line is unrolled to its true
            // length: a step of 3 in x and 4 in y adds 5.
            dist[k] = dist[k - 1] + std::hypot(cut.x(k) - cut.x(k - 1), cut.y(k) - cut.y(k - 1));
            // Levels are taken from every column, with or without cells, so a dry line still has a
            // vertical extent to scale by.
            e.zmin = std::min(e.zmin, cut.level(k, 1));
            e.zmax = std::max(e.zmax, cut.level(k, nk));
            forColumnCells(cut.bottomCell(k), [&](int c) {
                // Only the two plan components set the arrow scale; a larger vertical velocity
                // gives a longer arrow than the scale aims at.
                e.umax = std::max({e.umax, std::fabs(Cxvel[c]), std::fabs(Cyvel[c])});
                const double v = sectionValue(letter, c);
                e.vmin = std::min(e.vmin, v);
                e.vmax = std::max(e.vmax, v);
                ++e.cells;
            });
        }
    }
    return e;
}

// The bed layers under column k (longitudinal profile): the stack fills the
// space between the bed and the non-erodible level at both sides exactly.
void drawBedLayers(SectionPainter& p, const Cut& cut, int k, int c0, double xw, double xe, double sv, int mode) {
    const int b = Cbedcell[c0];
    // More than three surface layers are required because the non-erodible level is read from
    // layer 3 below.
    if (!bedCellInCapacity(b) || !BlayerTop || !BSedDistrib || !Surfaces || NoSurfaceLayers <= 3) return;
    const int top = std::min(BlayerTop[b], Fint(134));
    if (top < 0) return;
    // The tiny start value keeps the divisions below finite when every layer has zero thickness.
    double total = 1e-20;
    for (int L = 0; L <= top; ++L) total += BSedDistrib[L][0][b];
    const int p1 = (*LongRules.lowStart)[c0], p2 = (*LongRules.lowEnd)[c0];
    if (!pointInCapacity(p1) || !pointInCapacity(p2)) return;
    // Ratio of the space available to the summed thickness, taken separately at each side. With
    // the bed at 3.0, the non-erodible level at 1.0 and layers summing to 1.6 the ratio is 1.25,
    // so a layer of 0.4 is drawn 0.5 high.
    const double rw = (Pz[p1] - cut.surface(3, k - 1)) / total;
    const double re = (Pz[p2] - cut.surface(3, k)) / total;
    double topW = p.y(Pz[p1]), topE = p.y(Pz[p2]);
    // Works downward from the bed, each layer starting where the one above ended.
    for (int L = top; L >= 0; --L) {
        const double h = BSedDistrib[L][0][b] * sv;
        double botW = topW + h * rw, botE = topE + h * re;
        // The lowest layer takes its bottom from the surface itself, so rounding in the running
        // sums cannot leave a gap or an overlap there.
        if (L == 0) {
            botW = p.y(cut.surface(3, k - 1));
            botE = p.y(cut.surface(3, k));
        }
        // Index 0 holds the layer's thickness, so fractions start at 1. The strict comparison lets
        // the lower number win a tie.
        int dominant = 0;
        double best = 0;
        for (int f = 1; f <= nfractions; ++f)
            if (BSedDistrib[L][f][b] > best) {
                best = BSedDistrib[L][f][b];
                dominant = f;
            }
        const CanvasColour colour = layerColour(dominant);
        p.pen(colour, 1);
        p.canvas().setBrush(mode == 2 ? White : colour);
        const CanvasPoint q[4] = {{xw, std::trunc(topW)}, {xe, std::trunc(topE)}, {xe, std::trunc(botE)},
                                  {xw, std::trunc(botW)}};
        p.quad(q);
        // The running edges are kept unrounded and only the drawn corners are cut to whole pixels,
        // so the rounding does not build up from layer to layer.
        topW = botW;
        topE = botE;
    }
}

// The key of the fill colours: the ramp from the maximum (top) down to the
// minimum at (x, top) and `height` pixels high, the two values with their
// unit beside its ends. red: the first component of the fill (the cyan ramp
// of the cross-section has 0, the longitudinal one 128).
void drawFillKey(SectionPainter& p, int x, int top, int height, int red, double vmin, double vmax, const char* unit) {
    constexpr int Step = 4, Width = 12;
    for (int y = 0; y < height; y += Step) {
        // The colour is taken at the middle of each strip. For a height of 40 the first strip gets
        // 255 * 2 / 40 = 12 and the last 255 * 38 / 40 = 242, so neither end shows the extreme
        // colour exactly.
        const int c = 255 * (y + Step / 2) / height;  // 0 at the maximum
        const auto g = static_cast<unsigned char>(std::clamp(c, 0, 255));
        const CanvasColour colour{static_cast<unsigned char>(red), g, g};
        p.pen(colour, 1);
        p.canvas().setBrush(colour);
        p.canvas().rectangle(x, top + y, Width, std::min(Step, height - y));
    }
    p.pen(Black, 1);
    // Without a brush the frame leaves the ramp inside it visible.
    p.canvas().setNoBrush();
    p.canvas().rectangle(x, top, Width, height);
    auto label = [unit](double v) {
        std::string s = plainNumber(v);
        if (*unit) s = s + " " + unit;
        return s;
    };
    p.text(label(vmax).c_str(), x + Width + 8, top - 4);
    p.text(label(vmin).c_str(), x + Width + 8, top + height - 14);
}

// Projects the plan velocity on the face normal to get the part that lies in the section. A
// velocity of (2, 1) and a normal of (0.6, 0.8) give 2.0, which is 80 pixels at a = 40. Both
// components use the same scale a, so vertical exaggeration does not tilt the arrows. A cell
// without a valid face gets no arrow.
void drawArrow(SectionPainter& p, const AxisRules& rules, int c, double xm, double yc, double a) {
    const int f = (*rules.normalFace)[c];
    if (!faceInCapacity(f)) return;
    const double along = Cxvel[c] * Fvecx[f] + Cyvel[c] * Fvecy[f];
    if (std::isnan(xm + yc + along + Czvel[c])) return;
    const int bx = SectionPainter::pixel(xm), by = SectionPainter::pixel(yc);
    const int tx = SectionPainter::pixel(xm + std::trunc(along * a));
    const int ty = SectionPainter::pixel(yc - std::trunc(Czvel[c] * a));
    p.line(bx, by, tx, ty);
    const ArrowHead h = arrowHeads(bx, by, tx, ty);
    p.line(tx, ty, h.x1, h.y1);
    p.line(tx, ty, h.x2, h.y2);
}
}  // namespace

// The cell number is not checked here; the callers in the column walk have already passed it
// through cellInCapacity.
double sectionValue(char letter, int c) {
    switch (letter) {
        case 'p': return Cpres[c];
        case 'R': return Cpres_res ? Cpres_res[c] : 0;
        case 'h': return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
        case 'v': return Czvel[c];
        case 'd': return Cgamma[c];
        case 'c': return Cconc ? Cconc[0][c] : 0;
        case 'k': return Ckinen[c];
        case 'e': return Cepsilon[c];
        case 'P': return Cporosity ? Cporosity[c] : 0;
        default: return 0;
    }
}

bool sectionVariableAvailable(char letter) {
    switch (letter) {
        case 'p': return Cpres != nullptr;
        case 'R': return Cpres_res != nullptr;
        case 'h': return Cxvel && Cyvel;
        case 'v': return Czvel != nullptr;
        case 'd': return Cgamma != nullptr;
        // Needs sediment in the case as well as the array, so the letter can be unavailable
        // although sectionValue would find an array to read.
        case 'c': return Cconc != nullptr && caseHasSediment();
        case 'k': return Ckinen != nullptr;
        case 'e': return Cepsilon != nullptr;
        case 'P': return Cporosity != nullptr;
        default: return false;
    }
}

PictureExtent drawSection(Canvas& canvas, SectionAxis axis, int W, int H, const ViewState& view, const SectionOptions& o,
                 int block, int rangeMode, std::vector<double>& dist) {
    const bool lng = axis == SectionAxis::Longitudinal;
    const AxisRules& rules = lng ? LongRules : CrossRules;
    // Two extra entries give the indices 0 to ni + 1 or nj + 1, which leaves room for the entry
    // before the first column. The table is only reallocated when the grid size changes; firstPass
    // rewrites the parts that are used.
    const std::size_t tableSize = static_cast<std::size_t>(std::max(lng ? ni : nj, 0)) + 2;
    if (dist.size() != tableSize) dist.assign(tableSize, 0.0);

    DrawnBlock blocks[2];
    const int n = chooseBlocks(axis, block, blocks);
    char buf[160];
    const int line = lng ? Pint(3, 2) : Pint(3, 1);
    if (n == 0) {
        // Nothing to map: say where the line is and where it may go, rather
        // than draw the empty extremes.
        drawLineOutside(canvas, axis, W, H, line, block == 2 ? 2 : 1);
        return PictureExtent{};
    }
    Extremes e = firstPass(rules, lng, blocks, n, o.VariableLetter, dist);
    // With no cells on the line the starting extremes stay out of ContourMin and ContourMax. The
    // else branch then draws with the stored range, just as a fixed range does.
    if (rangeMode == 0 && e.cells > 0) {
        ContourMin = e.vmin;
        ContourMax = e.vmax;
    } else {
        e.vmin = ContourMin;
        e.vmax = ContourMax;
    }

    // The fit spans block 1 when it is drawn, else the last drawn block.
    double span = 0;
    if (n > 0) span = blocks[0].block == 1 ? dist[blocks[0].last] : dist[blocks[n - 1].last];
    // Pixels per unit length at which the whole section fits, before zoom. With W = 800, a span of
    // 200, H = 600 and levels 10 apart, the limits are about 4 and 60, so 4 is used for both
    // directions. The small terms prevent division by zero.
    const double fit = std::min(W / (span + 1e-5), H / (e.zmax - e.zmin + 1e-5));
    const double s = view.MapZoom * fit;
    // Built from fit and not from s, so zooming the section leaves the arrow lengths unchanged;
    // VectorScale alone changes them for a given window and flow.
    const double a = fit / (e.umax + 0.001) * view.VectorScale;
    const double factor = 1 / (e.vmax - e.vmin + 1e-15);
    // Reports the section in grid lengths together with the unzoomed scale and the exaggeration;
    // zoom and offsets are not included.
    PictureExtent drawn;
    drawn.valid = n > 0 && span > 0 && e.zmax > e.zmin;
    drawn.width = span + 1e-5;
    drawn.height = e.zmax - e.zmin + 1e-5;
    drawn.base = fit;
    drawn.vertical = o.VerticalScale;
    // Mean column width of the first drawn block, not of the narrowest column.
    if (n > 0) drawn.cell = drawn.width / std::max(1, blocks[0].last - blocks[0].first + 1);

    SectionPainter p(canvas, W, H);
    p.setMapping(s, o.VerticalScale, e.zmin, view.OffsetX, view.OffsetY);
    canvas.setTextColour(Black);
    p.pen(Black, 1);
    canvas.setBrush(White);
    canvas.rectangle(0, 0, W, H);

    const int w = !lng && o.LineThickness == 1 ? 2 : 1;
    const bool slideRun = Fint(236, 1) > 0, groundwaterRun = Fint(262, 1) > 0;
    const bool layers = lng && Fint(37) == 3 && o.BedLayerMode > 0;
    for (int bi = 0; bi < n; ++bi) {
        const DrawnBlock& d = blocks[bi];
        const Cut cut{lng, d.line};
        // Becomes the red component of the cross-section's fill. A slide block therefore runs from
        // white to red, and other blocks from cyan to black.
        const int r = BlockTable[d.block].slide != 0 ? 255 : 0;
        for (int k = d.first; k <= d.last; ++k) {
            const double xw = p.x(dist[k - 1]), xe = p.x(dist[k]);
            const double xm = std::trunc((xw + xe) / 2);  // integral pixels: an integer halving
            const int c0 = cut.bottomCell(k);
            int bedOfColumn = 0;
            if (c0 && bedCellInCapacity(Cbedcell[c0])) bedOfColumn = Bcellb[Cbedcell[c0]];
            forColumnCells(c0, [&](int c) {
                const int q1 = (*rules.lowStart)[c], q2 = (*rules.lowEnd)[c], q6 = (*rules.upEnd)[c],
                          q5 = (*rules.upStart)[c];
                // This return leaves only the lambda, so the faulty cell is skipped and the walk
                // goes on with the one above it.
                if (!pointInCapacity(q1) || !pointInCapacity(q2) || !pointInCapacity(q6) || !pointInCapacity(q5))
                    return;
                const double y1 = p.y(Pz[q1]), y2 = p.y(Pz[q2]), y6 = p.y(Pz[q6]), y5 = p.y(Pz[q5]);
                if (view.GridShown == 1) {
                    p.pen(Black, w);
                    p.line(xw, y1, xe, y2);
                    p.line(xe, y2, xe, y6);
                    p.line(xe, y6, xw, y5);
                    p.line(xw, y5, xw, y1);
                }
                if (o.FillShown == 1) {
                    const int cl = colourLevel(sectionValue(o.VariableLetter, c), e.vmin, factor);
                    CanvasColour fill;
                    if (lng)
                        fill = {128, static_cast<unsigned char>(cl), static_cast<unsigned char>(cl)};
                    else if (r && c == bedOfColumn)
                        fill = {static_cast<unsigned char>(cl), static_cast<unsigned char>(cl),
                                static_cast<unsigned char>(cl)};
                    else
                        fill = {static_cast<unsigned char>(r), static_cast<unsigned char>(cl),
                                static_cast<unsigned char>(cl)};
                    // The polygon's outline covers the grid lines just drawn. The profile
                    // therefore keeps it black while the grid is shown and otherwise gives it the
                    // fill colour, which hides the cell edges.
                    if (lng)
                        p.pen(view.GridShown == 1 ? Black : fill, 1);
                    else
                        p.pen(Black, w);
                    canvas.setBrush(fill);
                    const CanvasPoint q[4] = {{xw, y1}, {xe, y2}, {xe, y6}, {xw, y5}};
                    p.quad(q);
                }
                // Drawn after the fill of the same cell, which would otherwise cover the arrow.
                if (view.VectorsShown == 1) {
                    p.pen(Green, w);
                    const double yc = p.y((Pz[q1] + Pz[q2] + Pz[q6] + Pz[q5]) / 4);
                    drawArrow(p, rules, c, xm, yc, a);
                }
                // A neighbour number of 0 means there is none: no cell below marks the bed, no
                // cell above the water surface. These lines come after grid and fill so that their
                // colours stay on top.
                if (Ccellb[c] == 0) {
                    p.pen(Red, w);
                    p.line(xw, y1, xe, y2);
                }
                if (Ccellt[c] == 0) {
                    p.pen(Blue, w);
                    p.line(xw, y5, xe, y6);
                }
                const int fs = (*rules.faceStart)[c], fe = (*rules.faceEnd)[c];
                // A side without a neighbour counts as a wall only if its face has a real area; a
                // face that has shrunk to nothing gets no line.
                if ((*rules.nbStart)[c] == 0 && faceInCapacity(fs) && Fareas[fs] > 1e-7) {
                    p.pen(Red, w);
                    p.line(xw, y1, xw, y5);
                }
                if ((*rules.nbEnd)[c] == 0 && faceInCapacity(fe) && Fareas[fe] > 1e-7) {
                    p.pen(Red, w);
                    p.line(xe, y2, xe, y6);
                }
            });
            // The column must have a bottom cell, since the bed cell and the corner points are
            // looked up from it. The scale passed is the same product that setMapping stores for
            // levels.
            if (layers && c0) drawBedLayers(p, cut, k, c0, xw, xe, s * o.VerticalScale, o.BedLayerMode);
            if (slideRun && d.block == 1 && Surfaces) {
                p.pen(StartBed, 1);
                p.line(xw, p.y(cut.surface(0, k - 1)), xe, p.y(cut.surface(0, k)));
                if (!lng && NoSurfaceLayers > 3) {
                    p.pen(NonErodible, 1);
                    p.line(xw, p.y(cut.surface(3, k - 1)), xe, p.y(cut.surface(3, k)));
                }
            }
            // Joins the levels of two neighbouring bed cells, so the first column has no partner
            // and is skipped.
            if (groundwaterRun && d.block == 2 && k != d.first && Bgroundwater) {
                const int b0 = cut.bedCell(k - 1), b1 = cut.bedCell(k);
                if (bedCellInCapacity(b0) && bedCellInCapacity(b1)) {
                    p.pen(Groundwater, 1);
                    // The start is the column's midpoint mirrored about its left edge, standing in
                    // for the midpoint of the previous column. With edges at 100 and 120 the line
                    // runs from 90 to 110; this is exact when both columns are equally wide.
                    p.line(2 * xw - xm, p.y(Bgroundwater[b0]), xm, p.y(Bgroundwater[b1]));
                }
            }
        }
    }

    if (view.VectorsShown == 1) {
        if (lng) {
            p.pen(Magenta, 1);
            p.line(50, 100, 130, 100);
            p.line(100, 80, 130, 100);
            p.line(100, 120, 130, 100);
            // The sample arrow is 80 pixels long, from 50 to 130, so the text gives the velocity
            // that would be drawn at that length: 2 m/s at a = 40.
            std::snprintf(buf, sizeof buf, "Velocity %le m/s", 80 / (a + 1e-15));
            p.text(buf, 50, 140);
        } else {
            p.pen(Green, w);
            p.line(50, H - 60, 130, H - 60);
            p.line(100, H - 80, 130, H - 60);
            p.line(100, H - 40, 130, H - 60);
            canvas.setTextColour(Green);
            std::snprintf(buf, sizeof buf, "Velocity %le m/s", 80 / (a + 1e-15));
            p.text(buf, 50, H - 30);
            // Black is restored because the caption and the time line are written next.
            canvas.setTextColour(Black);
        }
    }
    if (e.cells > 0)
        caption(buf, sizeof buf, axis, o.VariableLetter, e.vmin, e.vmax);
    else
        std::snprintf(buf, sizeof buf, "No wet cell on %s %d: the water does not reach it.",
                      lng ? "profile" : "section", line);
    if (buf[0]) p.text(buf, 50, 60);
    std::snprintf(buf, sizeof buf, rules.timeFormat, stimet, line);
    p.text(buf, 50, 30);

    // The fill's colour key: below the picture at the left of the long
    // profile, beside the cross-section's scale bar at the right.
    if (o.FillShown == 1 && e.cells > 0) {
        if (lng)
            drawFillKey(p, 20, H - 50, 40, 128, e.vmin, e.vmax, sectionUnit(o.VariableLetter));
        else
            drawFillKey(p, W - 170, H - 100, 40, 0, e.vmin, e.vmax, sectionUnit(o.VariableLetter));
    }

    // Scale bars of the longest round lengths that fit: a third of the
    // width, and 30 pixels upward for the profile's levels.
    p.pen(Black, lng ? 1 : w);
    if (lng) {
        const int w2 = W / 2, w56 = 5 * W / 6;
        // A line with nothing wet on it has no extent to measure: no bar
        // (its length came out negative, "-0.01 meters").
        const double metres = roundLength((W / 3) / s);
        if (metres > 0 && std::isfinite(metres)) {
            // The bar is cut to whole pixels to match the rounded length in its label. If the
            // product overflows, the full third of the width is used instead.
            const double bar = std::isfinite(metres * s) ? std::trunc(metres * s) : W / 3;
            p.line(w2, H - 20, w2 + bar, H - 20);
            p.line(w2, H - 15, w2, H - 25);
            p.line(w2 + bar, H - 15, w2 + bar, H - 25);
            std::snprintf(buf, sizeof buf, "%.2lf meters", metres);
            p.text(buf, w2 + (W / 3 + 100) / 2 - W / 15, H - 40);
        }
        // Levels are drawn at s times the exaggeration, so this bar needs its own length and
        // cannot share the horizontal one.
        const double levels = roundLength(30 / (s * o.VerticalScale));
        if (levels > 0 && std::isfinite(levels)) {
            const double up =
                std::isfinite(levels * s * o.VerticalScale) ? std::trunc(levels * s * o.VerticalScale) : 30;
            p.line(w56, H - 20, w56, H - 20 - up);
            p.line(w56 - 5, H - 20 - up, w56 + 5, H - 20 - up);
            std::snprintf(buf, sizeof buf, "%.2lf meters", levels);
            p.text(buf, w56 + 20, H - 40);
        }
    } else {
        drawScaleBar(canvas, W, H, s);
    }
    return drawn;
}

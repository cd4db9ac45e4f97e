// The grid editor's picture. Geodata colours are computed in 64 bits from a
// clamped value, so a level of any size gives a defined colour; the contrast
// narrows local limits (stored back only with the automatic scale, so the
// typed limits do not drift with every redraw).
#include "gui/main/grid_editor_view.h"

#include "core/grid/plan_folds.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/common/legend_numbers.h"
#include "gui/main/grid_editor_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
constexpr CanvasColour Black{0, 0, 0};
constexpr CanvasColour Red{255, 0, 0};
constexpr CanvasColour Navy{0, 0, 128};
constexpr CanvasColour White{255, 255, 255};
constexpr CanvasColour ConnectionGreen{0, 200, 0};

// Grid lines, ticks and fixpoints are drawn only below the top band.
constexpr double TopBand = 50.0;

// Both upper bounds are inclusive: with ni = 10, i may run from 0 to 11. Callers test stored
// indices here before they look them up in Xgrid and Ygrid, and test the two pointers first.
bool pointInArrays(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1; }

// Starts inside out, so the first point added sets all four limits. A NaN coordinate fails each
// comparison and changes nothing.
struct Extent {
    double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
    void add(double x, double y) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
};

// Takes in every readable block and all geodata, also those the view hides, so switching the view
// does not change the scale. Only a block's four corners count, so a side that bulges out may
// reach past the extent. The flag tells an empty plan from a real extent at the origin.
Extent worldExtent(bool* anything = nullptr) {
    Extent e;
    bool any = false;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        const int corners[4][2] = {{r.istart - 1, r.jstart - 1}, {r.istart - 1, r.jend}, {r.iend, r.jend},
                                   {r.iend, r.jstart - 1}};
        for (const auto& c : corners) e.add(Xgrid[c[0]][c[1]], Ygrid[c[0]][c[1]]);
        any = true;
    }
    // Loaded once, with acquire order and before the arrays are read, so the loop keeps one fixed
    // bound even if the count changes meanwhile.
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    if (n > 0 && xg && yg) {
        for (int k = 0; k < n; ++k) e.add(xg[k], yg[k]);
        any = true;
    }
    if (!any) e = Extent{0, 0, 0, 0};
    if (anything) *anything = any;
    return e;
}

// Any block the editor can draw.
bool anyBlockReadable() {
    for (int b = 1; b <= NoBlocks; ++b)
        if (editorBlockReadable(b)) return true;
    return false;
}

// The blocks whose grid lines are drawn (and searched for the hover point).
bool blockDrawn(const GridEditorView& v, int b) {
    // ViewBlockID 0 lets every block through, otherwise only the chosen one. Blocks of kind 1 or
    // with a slide are left out whatever the choice.
    const BlockRecord& r = BlockTable[b];
    if (r.kind == 1 || r.slide != 0) return false;
    if (v.ViewBlockID != 0 && b != v.ViewBlockID) return false;
    return editorBlockReadable(b);
}

// Lives for one drawing and only borrows the view and the canvases. Its steps are not independent:
// they pass results on through the globals HoverI, PickedI and W6Count, and each leaves its pen
// and text colour set for the next.
class Painter {
public:
    Painter(GridEditorView& v, Canvas& client, Canvas& outer) : v_(v), client_(client), outer_(outer) {}

    // No index check here or in wy: callers must have passed the point through editorBlockReadable
    // or pointInArrays.
    double wx(int i, int j) const { return editorWindowX(v_, Xgrid[i][j]); }
    double wy(int i, int j) const { return editorWindowY(v_, Ygrid[i][j]); }

    // A grid segment between two points: only below the top band, and not
    // when it lies wholly off the window.
    void segment(int i1, int j1, int i2, int j2) {
        const double x1 = wx(i1, j1), y1 = wy(i1, j1), x2 = wx(i2, j2), y2 = wy(i2, j2);
        // Written as a negation so that a NaN y is dropped too. A segment with one end in the band
        // is left out whole, not clipped.
        if (!(y1 > TopBand && y2 > TopBand)) return;
        if (std::max(x1, x2) < 0 || std::min(x1, x2) > v_.WindowWidth || std::min(y1, y2) > v_.WindowHeight) return;
        outer_.line(x1, y1, x2, y2);
    }

    void label(int i, int j, bool testX) {
        const double x = wx(i, j), y = wy(i, j);
        // Labels along the i sides are tested in x only, those along the j sides in y only.
        if (testX ? !(x > 0) : !(y > TopBand)) return;
        char s[32];
        std::snprintf(s, sizeof s, "%d,%d", i, j);
        outer_.text(s, x, y);
    }

    void geodata();
    void gridLines();
    void hover();
    void fixpointEdit();
    void connections();
    void texts();
    void fixpoints();
    void folds();
    void corners();
    void scaleBar();

private:
    GridEditorView& v_;
    Canvas& client_;
    Canvas& outer_;
};

void Painter::geodata() {
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    const double *x = xg, *y = yg, *z = zg;
    if (v_.ShowGeodata != 1 || n <= 0 || !x || !y || !z) return;
    double lower, upper;
    // The automatic limits come from all n points, not just the thinned ones drawn below, so the
    // colours stay the same when the density changes.
    if (GeodataScaleMode == 0) {
        lower = 1e20;
        upper = -1e20;
        for (int k = 0; k < n; ++k) {
            if (z[k] > upper) upper = z[k];
            if (z[k] < lower) lower = z[k];
        }
    } else {
        lower = GeodataScaleMin;
        upper = GeodataScaleMax;
    }
    // Half of the cut is taken from each end: limits 0 and 10 with contrast 0.5 give d = 2.5,
    // hence 2.5 to 7.5. Contrast 1 leaves the limits as they are, and a larger one widens them.
    const double d = (1.0 - v_.GeodataContrast) * (upper - lower + 1e-20) * 0.5;
    upper -= d;
    lower += d;
    if (GeodataScaleMode == 0) {
        GeodataScaleMax = upper;
        GeodataScaleMin = lower;
    }
    const long step = geodataStep(n, v_.GeodataDensity);
    const int square = v_.GeodataSquareSize;
    int penIndex = -1;
    for (long k = 0; k < n; k += step) {
        const double px = editorWindowX(v_, x[k]), py = editorWindowY(v_, y[k]);
        // Fixed pixel limits, not the window's size; the negated test also drops points whose
        // position is NaN.
        if (!(px >= 1 && px <= 2999 && py >= 50 && py <= 1999)) continue;
        const int c = geodataColourIndex(z[k], lower, upper, v_.GeodataColourMode);
        // A level that is NaN gives -1 and is not drawn. As -1 is also penIndex's start value, the
        // first point drawn always sets the pen.
        if (c < 0) continue;
        // Neighbouring points mostly share a colour: a pen only on a change.
        if (c != penIndex) {
            outer_.setPen(geodataColour(c), square, PenStyle::Solid);
            penIndex = c;
        }
        outer_.rectangle(px, py, square, square);
    }
    char s[128];
    // These are the limits after the contrast was applied, so they match the colours and may be
    // narrower than the data.
    std::snprintf(s, sizeof s, "Minlevel = %lf m, maxlevel = %lf m", lower, upper);
    outer_.setTextColour(Black);
    // About 360 pixels long at the default font: kept inside the window.
    outer_.text(s, std::trunc(std::max(20.0, std::min(v_.WindowWidth / 2, v_.WindowWidth - 370))),
                std::trunc(v_.WindowHeight - 50));
}

void Painter::gridLines() {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!blockDrawn(v_, b)) continue;
        const BlockRecord& r = BlockTable[b];
        outer_.setPen(r.nested == 0 ? Black : Navy, v_.LineThickness, PenStyle::Solid);
        // Points start one before istart: istart 1 and iend 5 give points 0 to 5, that is five
        // steps.
        const int i0 = r.istart - 1, i1 = r.iend, j0 = r.jstart - 1, j1 = r.jend;
        // Mode 0 draws the full mesh, first the lines of constant i, then those of constant j, and
        // skips the ticks and numbers, which belong to the outline view.
        if (v_.OutlineMode == 0) {
            for (int i = i0; i <= i1; ++i)
                for (int j = j0 + 1; j <= j1; ++j) segment(i, j - 1, i, j);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0 + 1; i <= i1; ++i) segment(i - 1, j, i, j);
            continue;
        }
        for (int j : {j0, j1})
            for (int i = i0 + 1; i <= i1; ++i) segment(i - 1, j, i, j);
        for (int i : {i0, i1})
            for (int j = j0 + 1; j <= j1; ++j) segment(i, j - 1, i, j);
        // Zero or less turns off both ticks and numbers; it also keeps the remainders below from
        // dividing by zero.
        const int step = v_.GridNumberStep;
        if (step <= 0) continue;
        outer_.setTextColour(Black);
        for (int i = i0; i <= i1; ++i) {
            // Each tick reaches one grid step inward from its side. Every index gets a tick, but
            // only multiples of the step get a number.
            segment(i, j0, i, r.jstart);
            segment(i, j1, i, j1 - 1);
            // Counts the grid's own indices, not the distance from the block's start: with i0 = 7
            // and step 10 the first number stands at i = 10.
            if (i % step == 0) {
                label(i, j0, true);
                label(i, j1, true);
            }
        }
        for (int j = j0; j <= j1; ++j) {
            segment(i0, j, r.istart, j);
            segment(i1, j, i1 - 1, j);
            if (j % step == 0) {
                label(i0, j, false);
                label(i1, j, false);
            }
        }
    }
}

// The grid point within 4 pixels of the cursor's last position over the
// editor; the nearest (smallest sum of the two distances) wins, the first of
// equals.
void Painter::hover() {
    // In other modes the old hover point stays in the globals, so readers must check the mode as
    // well.
    if (!(v_.MoveMode == 1 || (v_.FixpointMode >= 1 && v_.FixpointMode <= 3))) return;
    // Cleared before the validity test, so a cursor without a valid position leaves no stale hover
    // point behind.
    HoverI = HoverJ = 0;
    if (!v_.HoverPollValid) return;
    double best = 1e300, bestX = 0, bestY = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!blockDrawn(v_, b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                const double x = wx(i, j), y = wy(i, j);
                const double dx = std::fabs(x - v_.HoverPollX), dy = std::fabs(y - v_.HoverPollY);
                if (!(dx <= 4 && dy <= 4) || dx + dy >= best) continue;
                best = dx + dy;
                HoverI = i;
                HoverJ = j;
                bestX = x;
                bestY = y;
            }
    }
    if (HoverI <= 0) return;
    char s[32];
    std::snprintf(s, sizeof s, "%d,%d", HoverI, HoverJ);
    outer_.setTextColour(Red);
    outer_.text(s, bestX, bestY);
}

// Always compares with block 1, whichever block is being viewed.
bool onBlockOneOutline(int i, int j) {
    const BlockRecord& r = BlockTable[1];
    return i == r.iend || i == r.istart - 1 || j == r.jend || j == r.jstart - 1;
}

// The drawing itself carries out the edit: a pick left in PickedI and PickedJ is applied here,
// before the texts and circles are drawn, so the same picture shows the result. The list counts
// from 1.
void Painter::fixpointEdit() {
    int& count = W6Count;
    // The count is a reference, so clamping corrects the shared value itself and keeps the list
    // accesses below in range.
    count = std::clamp(count, 0, MaxFixpoints);
    const bool picked = PickedI > 0 && PickedJ > 0;
    // Compares with the last entry only. Mode 1 leaves the pick standing, and without this test
    // each redraw would append it again.
    const bool repeat = count > 0 && FixpointI[count] == PickedI && FixpointJ[count] == PickedJ;
    switch (v_.FixpointMode) {
    case 3:
    case 1:
        if (count < EditorFixpointLimit && picked && !repeat &&
            (v_.FixpointMode == 3 || onBlockOneOutline(PickedI, PickedJ))) {
            ++count;
            FixpointI[count] = PickedI;
            FixpointJ[count] = PickedJ;
            // Clearing PickedI alone is enough, since a pick counts only when both indices are
            // above 0.
            if (v_.FixpointMode == 3) PickedI = 0;
        }
        break;
    case 2:
        if (picked && count > 0) {
            // Removes the first match and closes the gap, keeping the order: A, B, C, B without B
            // becomes A, C, B.
            for (int k = 1; k <= count; ++k) {
                if (FixpointI[k] != PickedI || FixpointJ[k] != PickedJ) continue;
                for (int m = k; m < count; ++m) {
                    FixpointI[m] = FixpointI[m + 1];
                    FixpointJ[m] = FixpointJ[m + 1];
                }
                --count;
                break;
            }
            // Cleared even when nothing matched; otherwise the next redraw would delete a second
            // entry for the same point.
            PickedI = 0;
        }
        break;
    default:
        break;
    }
}

// Marks the ia, ja end of each connection. These records count from 0, unlike the fixpoints, and
// the stored indices are checked because they come from no block test.
void Painter::connections() {
    outer_.setPen(ConnectionGreen, 1, PenStyle::Solid);
    if (!Xgrid || !Ygrid) return;
    const int n = std::min(NoBlockConnections, MaxBlockConnections);
    for (int r = 0; r < n; ++r) {
        const BlockConnectionRecord& c = BlockConnections[r];
        if (!pointInArrays(c.ia, c.ja)) continue;
        outer_.rectangle(wx(c.ia, c.ja), wy(c.ia, c.ja), 5, 5);
    }
}

void Painter::texts() {
    char s[96];
    if (v_.ConnectMode == 1) {
        std::snprintf(s, sizeof s, "Connect Points Mode: %d", NoBlockConnections);
        outer_.setTextColour(Red);
        outer_.text(s, 50, 50);
    }
    outer_.setTextColour(Black);
    const int count = W6Count;
    switch (v_.FixpointMode) {
    case 1: std::snprintf(s, sizeof s, "Add Fixpoints side %d", count); break;
    case 2: std::snprintf(s, sizeof s, "Delete Fixpoints %d", count); break;
    case 3: std::snprintf(s, sizeof s, "Add Fixpoints all %d", count); break;
    default:
        // HoverI is fresh only because hover() ran earlier in this drawing, and only in a mode
        // that searches, hence the test of MoveMode.
        if (!(HoverI > 0 && v_.MoveMode == 1)) return;
        std::snprintf(s, sizeof s, "Move point (%d,%d)", HoverI, HoverJ);
        break;
    }
    outer_.text(s, 50, 50);
}

void Painter::fixpoints() {
    outer_.setPen(Red, 2, PenStyle::Solid);
    if (!Xgrid || !Ygrid) return;
    // Clamps a copy here; the shared count is left alone.
    const int count = std::clamp(W6Count, 0, MaxFixpoints);
    for (int k = 1; k <= count; ++k) {
        const int i = FixpointI[k], j = FixpointJ[k];
        if (!pointInArrays(i, j)) continue;
        const double x = wx(i, j), y = wy(i, j);
        if (y > TopBand) outer_.ellipse(x - 3, y - 3, 6, 6);
    }
}

// A red cross over each column that is folded or that the last refused edit
// would have folded: the outline view shows no fold, and a folded grid is
// refused only when its cells are made.
void Painter::folds() {
    if (!Xgrid || !Ygrid) return;
    // Cell (i,j) lies between points (i-1,j-1) and (i,j), so the two opposite corners checked here
    // cover the other two as well. Both diagonals are drawn.
    auto cross = [this](int i, int j) {
        if (!pointInArrays(i - 1, j - 1) || !pointInArrays(i, j)) return;
        segment(i - 1, j - 1, i, j);
        segment(i, j - 1, i - 1, j);
    };
    outer_.setPen(Red, 2, PenStyle::Solid);
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!blockDrawn(v_, b)) continue;
        for (const PlanFold& f : blockPlanFolds(b)) cross(f.i, f.j);
    }
    // These marks are drawn whatever block is viewed, unlike the folds found above.
    for (const auto& c : v_.FoldMarks) cross(c.first, c.second);
}

void Painter::corners() {
    if (BlockID < 1) return;
    // Set before the block is tested, so the scale bar drawn next is black even if the block
    // cannot be read. With BlockID below 1 the red pen of the earlier steps stays.
    outer_.setPen(Black, 2, PenStyle::Solid);
    if (!editorBlockReadable(BlockID)) return;
    const BlockRecord& r = BlockTable[BlockID];
    // Row 0 is a filler, so that k matches CornerPlaced and the numbers of CornerMode.
    const int at[5][2] = {{0, 0}, {r.istart - 1, r.jstart - 1}, {r.istart - 1, r.jend}, {r.iend, r.jend},
                          {r.iend, r.jstart - 1}};
    for (int k = 1; k <= 4; ++k)
        if (v_.CornerPlaced[k] == 1) outer_.ellipse(wx(at[k][0], at[k][1]) - 4, wy(at[k][0], at[k][1]) - 4, 8, 8);
}

// Drawn with whatever pen was set last.
// The bar runs from x = 100 to at most a third of the width, as long as the
// longest round length that fits.
void Painter::scaleBar() {
    const double W = v_.WindowWidth, H = v_.WindowHeight;
    // With a width of 900 and 2 pixels per metre, 200 pixels are free, so at most 100 m is asked
    // for. Below a width of 300 the request is 0.
    const double metres = roundLength(std::max(0.0, W / 3 - 100) / v_.ViewScale);
    const double pixels = metres * v_.ViewScale;
    // Falls back to a third of the width when the length gives no usable number of pixels.
    const double end = std::isfinite(pixels) && pixels > 0 ? 100 + std::trunc(pixels) : std::trunc(W / 3);
    outer_.line(100, H - 30, std::max(0.0, end), H - 30);
    outer_.line(100, H - 25, 100, H - 35);
    outer_.line(end, H - 25, end, H - 35);
    char s[64];
    std::snprintf(s, sizeof s, "%.2lf meters", metres);
    outer_.setTextColour(Black);
    outer_.text(s, std::trunc((W / 3 + 100) * 0.5 - W / 15), std::trunc(H - 50));
}
}  // namespace

// The distance is cut to whole pixels before the offset is added, so panning by whole pixels moves
// all points alike. With WorldMinX 100, scale 2 and offset 10, x = 105.3 gives 10 + 10 = 20. The
// view's world minimum and scale must be set first, as the drawing does.
double editorWindowX(const GridEditorView& v, double x) {
    return v.OffsetX + std::trunc((x - v.WorldMinX) * v.ViewScale);
}

double editorWindowY(const GridEditorView& v, double y) {
    return std::trunc(v.WindowHeight - v.OffsetY - std::trunc((y - v.WorldMinY) * v.ViewScale));
}

const char* const GridPointsHint = "Outlines only: View > View grid cells shows the grid points to pick";
const char* const NoBlockHint[2] = {"No grid yet: Add Block > New - size, or Add Block > Block from",
                                    "koosurf, makes a block; Geodata > Read geodata shows the bed points"};
const double GridPointsHintTop = 110;

// The index is tested before the table is read. A block must also have at least one cell each way,
// so the corner and grid loops can index the arrays without further checks.
bool editorBlockReadable(int b) {
    if (b < 1 || b > NoBlocks || b > MaxBlocks || !Xgrid || !Ygrid) return false;
    const BlockRecord& r = BlockTable[b];
    return checkBlockBounds(r) == 0 && r.istart <= r.iend && r.jstart <= r.jend;
}

// Limits 0 and 10 put level 5 at 127. Level 12 gives 306, which mode 1 holds at 255, mode 2 turns
// into 257, and other modes wrap to 50. The tiny term avoids 0/0 when both limits are equal.
int geodataColourIndex(double z, double lower, double upper, int colourMode) {
    const double t = (z - lower) * 255.0 / (upper - lower + 1e-20);
    // Must come before the cast, since converting NaN to an integer is undefined.
    if (std::isnan(t)) return -1;
    // Far beyond any colour, and within the 64-bit range.
    const std::int64_t c = static_cast<std::int64_t>(std::clamp(t, -1e15, 1e15));
    if (colourMode == 1) return static_cast<int>(std::clamp<std::int64_t>(c, 0, 255));
    if (colourMode == 2 && c < 0) return 256;
    if (colourMode == 2 && c > 255) return 257;
    return static_cast<int>(c & 0xFF);
}

// Runs from blue at 0 to red at 255; 256 and 257 are the separate colours for levels below and
// above the limits in mode 2.
CanvasColour geodataColour(int index) {
    if (index == 256) return CanvasColour{0, 128, 0};
    if (index == 257) return CanvasColour{255, 128, 255};
    const unsigned char b = static_cast<unsigned char>(index);
    return CanvasColour{b, 0, static_cast<unsigned char>(255 - b)};
}

// Thins large sets towards a target that grows with density. Density 0 aims at 10000 points, so
// 50000 give step 5; density 3 aims at 300000, so a million give step 3. From 11 on nothing is
// thinned, which also keeps the target within a 32-bit long.
long geodataStep(long n, int density) {
    if (n < 10000 || density >= 11) return 1;
    const int L = std::max(density, 0);
    long base = 1;
    for (int e = 0; e < 4 + L / 2; ++e) base *= 10;
    if (L % 2 == 1) base *= 3;
    // A plain n / base would be 0 for n below base, and the loop over the points would never
    // advance.
    return n >= 2 * base ? n / base : 1;
}

// Sets the view's world minimum and scale before any painting, as every position depends on them.
// It is more than a drawing: hover point, pick, fixpoint list and colour limits may change on the
// way.
void drawGridEditorPicture(GridEditorView& v, Canvas& client, Canvas& outer) {
    bool anything = false;
    const Extent e = worldExtent(&anything);
    v.WorldMinX = e.minX;
    v.WorldMinY = e.minY;
    const double W = v.WindowWidth, H = v.WindowHeight;
    client.setBrush(White);
    client.rectangle(0, 0, W, H);
    // The tighter direction decides: 800 by 600 pixels for 100 by 50 m give min(8, 12) * 0.8 = 6.4
    // pixels per metre at zoom 1. The small terms prevent division by zero here and in the scale
    // bar.
    v.ViewScale = std::min(W / (e.maxX - e.minX + 1e-5), H / (e.maxY - e.minY + 1e-5)) * 0.8 * v.ViewZoom + 1e-5;

    Painter p(v, client, outer);
    p.geodata();
    p.gridLines();
    p.hover();
    p.fixpointEdit();
    p.connections();
    p.texts();
    p.fixpoints();
    p.folds();

    client.setTextColour(Black);
    client.text("GridEditor", 50, 50);
    // The editor opens on the blocks' outlines: the grid points a pick needs
    // are one menu item away, which the picture says while they are hidden.
    // Its row lies under the notice line: the top row holds the block line
    // from x = 300 on, which ran over the hint's second half.
    bool outlined = false;
    for (int b = 1; b <= NoBlocks && v.OutlineMode == 1 && !outlined; ++b) outlined = blockDrawn(v, b);
    if (outlined) client.text(GridPointsHint, 50, GridPointsHintTop);
    // Without a block there is nothing to pick or generate: the picture says
    // how to begin one.
    if (!anyBlockReadable())
        for (int k = 0; k < 2; ++k) client.text(NoBlockHint[k], 50, GridPointsHintTop + 20 * k);
    char s[96];
    // Read after fixpointEdit, so a pick that modes 2 or 3 have used up is no longer reported.
    if (PickedI > 0) {
        std::snprintf(s, sizeof s, "Hit point (%d,%d)", PickedI, PickedJ);
        outer.setTextColour(Red);
        outer.text(s, 250, 50);
    }
    static const char* const CornerPrompts[5] = {nullptr, "Add upstream right corner", "Add upstream left corner",
                                                 "Add downstream left corner", "Add downsream right corner"};
    if (CornerMode >= 1 && CornerMode <= 4) client.text(CornerPrompts[CornerMode], 250, 70);
    outer.setTextColour(Black);
    std::snprintf(s, sizeof s, "NoBlocks %d, BlockID %d, ViewBlockID %d", NoBlocks, BlockID, v.ViewBlockID);
    outer.text(s, 300, 70);
    p.corners();
    // A picture of nothing (no block, no geodata point) has no length to measure.
    if (anything) p.scaleBar();
    std::snprintf(s, sizeof s, "Block %d", v.ViewBlockID);
    outer.text(s, std::trunc(W - 100), std::trunc(H - 30));
    if (AddGeodataMode > 0) {
        std::snprintf(s, sizeof s, "No. geopoints %d", NoGeoPoints.load(std::memory_order_acquire));
        outer.text(s, std::trunc(W - 170), std::trunc(H - 80));
    }
}

// Changes zoom and offsets only; the scale follows at the next drawing.
void fitGridEditorView(GridEditorView& v, const FitBox& box) {
    const Extent e = worldExtent();
    const double W = v.WindowWidth, H = v.WindowHeight;
    // An empty plan, or one without width or height, leaves the view as it was.
    if (!(e.maxX > e.minX && e.maxY > e.minY) || W <= 0 || H <= 0) return;
    PictureExtent picture;
    picture.valid = true;
    picture.width = e.maxX - e.minX;
    picture.height = e.maxY - e.minY;
    // Must stay the same formula as ViewScale in drawGridEditorPicture without the zoom, or the
    // fitted picture would miss its box.
    picture.base = std::min(W / (e.maxX - e.minX + 1e-5), H / (e.maxY - e.minY + 1e-5)) * 0.8;
    const ViewFit fit = fitPicture(picture, static_cast<int>(H), {box}, false);
    v.ViewZoom = fit.zoom;
    v.OffsetX = fit.offsetX;
    v.OffsetY = fit.offsetY;
}

/*
 * Draws the plan of the grid blocks with the discharge groups' faces and turns a pointer press on
 * that plan into new entries in a group's lists. drawPlan records the window size, the grid extent
 * and the scale, and fitPlan, enlarge, shrink and pick work from these, so a drawing has to come
 * first. pick converts the pointer to world coordinates, finds the nearest block-side faces and
 * passes their columns to addFaceToGroup, which appends to the shared DischargeGroups table.
 * Per-group hash lookups keep entries unique; they carry a stamp of the record they were built
 * from and are rebuilt when it no longer fits. Two free functions put the current group and the
 * flow balance into words for the drawing.
 */
#include "gui/main/discharge_editor_state.h"

#include "core/flow/discharge_areas.h"
#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/main/editor_state.h"
#include "gui/views/view_fit.h"

#include <algorithm>
#include <atomic>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr CanvasColour Blue{0, 0, 255};
constexpr CanvasColour Black{0, 0, 0};
constexpr CanvasColour Green{0, 255, 0};
constexpr CanvasColour Red{255, 0, 0};
constexpr CanvasColour White{255, 255, 255};

// No grid line or label is drawn into the window's top band (title, menus).
constexpr int TopBand = 50;

// A pick hits a face whose mid-point lies within this share of the
// reference length in x and in y.
constexpr double PickTolerance = 0.05;

// Blocks are numbered from 1, so loops run up to and including this count; the cap keeps them
// inside the block table.
int blockCount() { return std::min(NoBlocks, MaxBlocks); }

// The outline, the fit and the pick share this test, so a block that is not drawn can be neither
// fitted to nor picked.
bool drawnBlock(const BlockRecord& b) { return b.kind != 1 && b.slide == 0; }

// Screen pixel of a world point, from the outer top-left corner.
struct ScreenPoint {
    int x = 0, y = 0;
    // False when either coordinate has no usable pixel; x and y then mean nothing, and line()
    // drops the segment.
    bool ok = false;
};

// Takes positions in outer-window pixels and subtracts the client origin only when it hands them
// to the canvas. It keeps references to the canvas and the view, so it must not outlive the
// drawing that made it.
class PlanPainter {
public:
    PlanPainter(Canvas& canvas, const DischargeEditorState& view, int originX, int originY)
        : canvas_(canvas), view_(view), ox_(originX), oy_(originY) {}

    ScreenPoint at(double x, double y) const {
        ScreenPoint p;
        // World y grows upwards and screen y downwards, hence the subtraction from the window
        // height. With height 600, OffsetY 0 and scale 2, a point 100 above WorldMinY lands at y =
        // 600 - 200 = 400.
        p.ok = toPixel(view_.OffsetX + view_.ViewScale * (x - view_.WorldMinX), p.x) &&
               toPixel(view_.WindowHeight - view_.OffsetY - view_.ViewScale * (y - view_.WorldMinY), p.y);
        return p;
    }
    ScreenPoint grid(int i, int j) const { return at(Xgrid[i][j], Ygrid[i][j]); }

    // The canvas pen changes only when colour or width differ from the last call, as outlines
    // switch pens at each tick. This holds only while nothing else sets the canvas's pen during
    // the painter's life; penSet_ lets the first call through.
    void pen(CanvasColour colour, int width) {
        if (penSet_ && colour == pen_ && width == width_) return;
        canvas_.setPen(colour, width, PenStyle::Solid);
        pen_ = colour;
        width_ = width;
        penSet_ = true;
    }

    // A line outside the top band and not wholly off the window.
    void line(const ScreenPoint& a, const ScreenPoint& b) {
        // A segment with one end in the top band is dropped whole, not clipped.
        if (!a.ok || !b.ok || a.y <= TopBand || b.y <= TopBand) return;
        // Only left, right and bottom need testing here, since both ends are already known to lie
        // below the top band.
        if (std::max(a.x, b.x) < 0 || std::min(a.x, b.x) > view_.WindowWidth || std::min(a.y, b.y) > view_.WindowHeight)
            return;
        canvas_.line(a.x - ox_, a.y - oy_, b.x - ox_, b.y - oy_);
    }

    // Text with its top-left corner at an outer-window pixel.
    void text(const char* s, int x, int y) { canvas_.text(s, x - ox_, y - oy_); }

    // One side point of an outline: the segment ending there, the tick one
    // grid line inwards, and on every tenth line a red tick and the label.
    void sidePoint(const ScreenPoint& from, const ScreenPoint& to, const ScreenPoint& inner, int index, int i, int j) {
        pen(Black, 1);
        line(from, to);
        const bool tenth = index % 10 == 0;
        pen(tenth ? Red : Black, tenth ? 2 : 1);
        line(to, inner);
        // text() makes no check of its own, so the failed conversion and the top band are ruled
        // out here.
        if (tenth && view_.ShowNumbers == 1 && to.ok && to.y > TopBand) {
            char label[32];
            std::snprintf(label, sizeof label, "%d,%d", i, j);
            text(label, to.x, to.y);
        }
    }

    void outline(const BlockRecord& b) {
        const int i0 = b.istart - 1, j0 = b.jstart - 1;
        for (int j = b.jstart; j <= b.jend; ++j)  // west
            sidePoint(grid(i0, j - 1), grid(i0, j), grid(i0 + 1, j), j, i0, j);
        for (int j = b.jstart; j <= b.jend; ++j)  // east
            sidePoint(grid(b.iend, j - 1), grid(b.iend, j), grid(b.iend - 1, j), j, b.iend, j);
        for (int i = b.istart; i <= b.iend; ++i)  // south
            sidePoint(grid(i - 1, j0), grid(i, j0), grid(i, j0 + 1), i, i, j0);
        for (int i = b.istart; i <= b.iend; ++i)  // north
            sidePoint(grid(i - 1, b.jend), grid(i, b.jend), grid(i, b.jend - 1), i, i, b.jend);
    }

    // The faces of group g. The record may come from a file: its count is
    // read once and bounded by the list, and entries naming no face or no
    // point are skipped.
    void groupFaces(const DischargeGroup& d) {
        const int n = std::clamp(d.surfno, 0, MaxGroupFaces);
        if (n == 0) return;
        pen(d.inflow == 1 ? Blue : Green, 2);
        // Both limits are read once, so all entries are held to the same bounds. Faces and points
        // count from 1, which makes the limit itself a valid index.
        const int faces = NoSurfaces, points = NoPoints;
        for (int e = 0; e < n; ++e) {
            const int f = d.surflist[e];
            if (f < 1 || f > faces) continue;
            const int p1 = Fpoint1[f], p3 = Fpoint3[f];
            if (p1 < 1 || p1 > points || p3 < 1 || p3 > points) continue;
            line(at(Px[p1], Py[p1]), at(Px[p3], Py[p3]));
        }
    }

private:
    Canvas& canvas_;
    const DischargeEditorState& view_;
    int ox_, oy_;
    bool penSet_ = false;
    CanvasColour pen_;
    int width_ = 0;
};

bool gridReady() { return Xgrid && Ygrid; }
// Tested apart from the grid, so outlines can be drawn while the face arrays are absent.
bool facesReady() { return Fpoint1 && Fpoint3 && Px && Py; }
}  // namespace

std::uint64_t DischargeEditorState::groupsStamp() {
    std::uint64_t h = 1469598103934665603ull;
    // Xor and multiply make the result depend on the order of the values, so the same numbers
    // moved to another group give another stamp. The unsigned product simply wraps.
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(static_cast<std::uint64_t>(NoBlocks));
    mix(static_cast<std::uint64_t>(NoCells));
    mix(static_cast<std::uint64_t>(setDischargeAreasCalls()));
    if (!DischargeGroups) return h;
    // Group numbers start at 1; slot 0 of the table is passed over here and in the other loops
    // over groups.
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        mix(static_cast<std::uint64_t>(d.surfno));
        mix(static_cast<std::uint64_t>(d.inflow));
        // The count is checked before it serves as an index, and only the two end entries are
        // read, so the cost does not grow with the length of the list.
        if (d.surfno >= 1 && d.surfno <= MaxGroupFaces) {
            mix(static_cast<std::uint64_t>(d.surflist[0]));
            mix(static_cast<std::uint64_t>(d.surflist[d.surfno - 1]));
        }
    }
    return h;
}

void DischargeEditorState::drawPlan(Canvas& canvas, int width, int height, int originX, int originY,
                                    CanvasColour clientText) {
    WindowWidth = width;
    WindowHeight = height;
    // Taken before the groups are read for drawing: a change made meanwhile leaves DrawnGroups
    // different from the next stamp instead of going unnoticed.
    DrawnGroups = groupsStamp();

    // Extent of the blocks' grid points (from istart and jstart on).
    WorldMinX = WorldMinY = 1e20;
    WorldMaxX = WorldMaxY = -1e20;
    // Without a grid no loop below runs and the extent keeps its inverted start values. The ratios
    // in ViewScale are then vanishingly small, and the scale comes out at about 1e-5.
    const int blocks = gridReady() ? blockCount() : 0;
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                WorldMinX = std::min(WorldMinX, Xgrid[i][j]);
                WorldMaxX = std::max(WorldMaxX, Xgrid[i][j]);
                WorldMinY = std::min(WorldMinY, Ygrid[i][j]);
                WorldMaxY = std::max(WorldMaxY, Ygrid[i][j]);
            }
    }

    // Clear the client area with the device's initial pen.
    canvas.setBrush(White);
    canvas.rectangle(0, 0, WindowWidth, WindowHeight);

    // The smaller ratio wins so that the extent fits both ways: a window of 800 by 600 over 400 by
    // 200 metres gives 2 and 3, hence about 2 pixels per metre at zoom 1. The small terms in the
    // divisors prevent division by zero on a flat extent; the last one keeps the scale off zero,
    // since pick divides by it.
    ViewScale = std::min(WindowWidth / (WorldMaxX - WorldMinX + 1e-5), WindowHeight / (WorldMaxY - WorldMinY + 1e-5)) *
                    ViewZoom +
                1e-5;

    // The painter reads extent, scale and offsets through the view at each call, so nothing may be
    // painted before they are set above.
    PlanPainter paint(canvas, *this, originX, originY);
    paint.pen(Black, 1);
    canvas.setTextColour(Blue);
    for (int b = 1; b <= blocks; ++b)
        if (drawnBlock(BlockTable[b])) paint.outline(BlockTable[b]);

    char text[64];
    if (HitI > 0 && gridReady()) {
        canvas.setTextColour(Red);
        std::snprintf(text, sizeof text, "Hit (%d,%d)", HitI, HitJ);
        const ScreenPoint p = paint.grid(HitI, HitJ);
        if (p.ok) paint.text(text, p.x, p.y);
    }

    // Drawn after the outlines, so the coloured faces lie on top of the black side lines.
    if (DischargeGroups && facesReady())
        for (int g = 1; g < NoDischargeGroups; ++g) paint.groupFaces(DischargeGroups[g]);

    // The texts stand one under the other in the client area, above the
    // band the opening fit leaves to the plan (FitTop).
    if (AddMode == AddOneColumn) canvas.text("Add Discharges", 50, 72);
    if (HitI > 0) {
        canvas.setTextColour(Black);
        std::snprintf(text, sizeof text, "Hit point (%d,%d)", HitI, HitJ);
        canvas.text(text, 50, 94);
    }
    // A missed pick is the newer news; the imbalance shows again once it is cleared.
    const std::string imbalance = PickMissed ? std::string() : dischargeImbalanceText();
    if (PickMissed || !imbalance.empty()) {
        canvas.setTextColour(Red);
        canvas.text(PickMissed ? PickMissText : imbalance.c_str(), 50, 116);
    }
    canvas.setTextColour(clientText);
    canvas.text("Discharge Editor", 50, 50);
    canvas.setTextColour(Black);
    canvas.text(currentGroupText().c_str(), 200, 50);
}

std::string currentGroupText() {
    const int g = CurrentDischargeGroup;
    char text[96];
    // A missing table or a number outside 1 to NoDischargeGroups - 1 still gives a title, with the
    // number alone.
    if (!DischargeGroups || g < 1 || g >= NoDischargeGroups) {
        std::snprintf(text, sizeof text, "Group %d", g);
        return text;
    }
    const DischargeGroup& d = DischargeGroups[g];
    char faces[32];
    if (d.surfno > 0)
        std::snprintf(faces, sizeof faces, "%d face%s", d.surfno, d.surfno == 1 ? "" : "s");
    else
        std::snprintf(faces, sizeof faces, "no faces");
    // The record's discharge is a thousand times the figure shown: 5000 reads as "5 m3/s". The
    // zero-gradient flag is looked at only for groups that are not inflow.
    std::snprintf(text, sizeof text, "Group %d: %g m3/s %s, %s", g, d.discharge * 0.001,
                  d.inflow == 1 ? "inflow" : d.zerogradient == 1 ? "outflow, zero gradient" : "outflow", faces);
    return text;
}

std::string dischargeImbalanceText() {
    if (!DischargeGroups) return "";
    double in = 0, out = 0;
    std::string inGroups, outGroups;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        // A group without faces counts on neither side, whatever its discharge says.
        if (d.surfno <= 0) continue;
        // One such outflow group with faces ends the comparison for all groups, including those
        // already summed.
        if (d.inflow != 1 && d.zerogradient == 1) return "";
        std::string& names = d.inflow == 1 ? inGroups : outGroups;
        names += (names.empty() ? "" : ", ") + std::to_string(g);
        (d.inflow == 1 ? in : out) += d.discharge * 0.001;
    }
    // The tolerance is relative to the larger sum: 10 against 10.000005 differs by 5e-6, under the
    // limit of about 1e-5, and gives no text, while 10 against 5 does.
    if (inGroups.empty() || outGroups.empty() || std::fabs(in - out) <= 1e-6 * std::max(in, out)) return "";
    auto groups = [](const std::string& names) {
        // A comma appears only once a second number has been joined on, so it decides between
        // singular and plural.
        return (names.find(',') == std::string::npos ? "group " : "groups ") + names;
    };
    char text[200];
    std::snprintf(text, sizeof text, "Inflow %g m3/s (%s) differs from outflow %g m3/s (%s)", in,
                  groups(inGroups).c_str(), out, groups(outGroups).c_str());
    return text;
}

// Works out zoom and offsets only; ViewScale follows at the next drawing.
void DischargeEditorState::fitPlan(int originX, int originY, int clientWidth, int clientHeight) {
    const int blocks = gridReady() ? blockCount() : 0;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!drawnBlock(r)) continue;
        // Starts one line earlier than the extent loop in drawPlan, because the outline also uses
        // the lines istart - 1 and jstart - 1.
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                x0 = std::min(x0, Xgrid[i][j]);
                x1 = std::max(x1, Xgrid[i][j]);
                y0 = std::min(y0, Ygrid[i][j]);
                y1 = std::max(y1, Ygrid[i][j]);
            }
    }
    // With no drawn block the start values leave x1 below x0. In that case, or with a flat extent
    // or before the first drawing, the view stays as it is.
    if (!(x1 > x0 && y1 > y0) || WindowWidth <= 0 || WindowHeight <= 0) return;
    PictureExtent e;
    e.valid = true;
    // Measured from the drawing's own origin, which PlanPainter::at subtracts too; it can be
    // negative, as the fit takes in lines the drawing's extent leaves out.
    e.u0 = x0 - WorldMinX;
    e.v0 = y0 - WorldMinY;
    e.width = x1 - x0;
    e.height = y1 - y0;
    // The scale drawPlan would use at zoom 1, so that the fitted zoom can be put straight into
    // ViewZoom.
    e.base = std::min(WindowWidth / (WorldMaxX - WorldMinX + 1e-5), WindowHeight / (WorldMaxY - WorldMinY + 1e-5));
    // Margins for the texts above and the outline's index labels around.
    const FitBox box{originX + 40, originY + FitTop, originX + clientWidth - 40, originY + clientHeight - 30};
    const ViewFit fit = fitPicture(e, WindowHeight, {box}, false);
    ViewZoom = fit.zoom;
    OffsetX = fit.offsetX;
    OffsetY = fit.offsetY;
}

void DischargeEditorState::enlarge() {
    const int cx = WindowWidth / 2, cy = WindowHeight / 2;
    ViewZoom *= 1.2;
    // Keeps the point at the window's centre in place. With centre 400 and OffsetX 100 the offset
    // becomes 40, and the point that was 300 pixels from it is now 360 away, again at 400. The
    // same step serves y, because half the height is equally far from top and bottom.
    OffsetX += 0.2 * (OffsetX - cx);
    OffsetY += 0.2 * (OffsetY - cy);
}

void DischargeEditorState::shrink() {
    const int cx = WindowWidth / 2, cy = WindowHeight / 2;
    // Not the inverse of enlarge: one of each leaves the zoom at 0.96 of its value.
    ViewZoom *= 0.8;
    OffsetX -= 0.2 * (OffsetX - cx);
    OffsetY -= 0.2 * (OffsetY - cy);
}

bool DischargeEditorState::pick(double mouseX, double mouseY) {
    const int blocks = gridReady() ? blockCount() : 0;
    if (blocks < 1) return false;
    // The diagonal of block 1's first cell is the tolerance's unit for every block.
    const BlockRecord& first = BlockTable[1];
    const double dx = Xgrid[first.istart][first.jstart - 1] - Xgrid[first.istart - 1][first.jstart];
    const double dy = Ygrid[first.istart][first.jstart - 1] - Ygrid[first.istart - 1][first.jstart];
    // The added term keeps the length above zero for a collapsed cell. With a diagonal of 10 m and
    // 2 pixels per metre, the share is 0.5 m but four pixels are 2 m, so the tolerance is 2 m.
    const double reference = std::sqrt(dx * dx + dy * dy + 1e-5);
    // At the default zoom a twentieth of a cell diagonal is about a pixel;
    // a hand needs a few.
    const double tolerance = std::max(PickTolerance * reference, MinPickPixels / ViewScale);
    // The inverse of PlanPainter::at, using the scale and window height of the last drawing;
    // offsets changed since then would shift the hit until the plan is redrawn.
    const double wx = (mouseX - OffsetX) / ViewScale + WorldMinX;
    const double wy = (WindowHeight - OffsetY - mouseY) / ViewScale + WorldMinY;

    // The nearest face, with any other the screen cannot tell from it (less
    // than half a pixel farther: the sides of two joined blocks).
    struct Candidate {
        // For south and north i is the column and k stays 0; for west and east i is the grid line
        // of the side and k the column along it.
        int block = 0, side = 0, i = 0, k = 0;
    };
    std::vector<Candidate> nearest;
    std::vector<double> distances;
    auto consider = [&](int b, int side, int i1, int j1, int i2, int j2, int i, int k) {
        const double mx = 0.5 * (Xgrid[i1][j1] + Xgrid[i2][j2]), my = 0.5 * (Ygrid[i1][j1] + Ygrid[i2][j2]);
        // The reach is a square around the pointer, not a circle; the true distance only ranks the
        // faces inside it.
        if (std::fabs(mx - wx) >= tolerance || std::fabs(my - wy) >= tolerance) return;
        // Both lists grow together, as the filter below pairs them by index.
        nearest.push_back({b, side, i, k});
        distances.push_back(std::hypot(mx - wx, my - wy));
    };
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord r = BlockTable[b];
        if (!drawnBlock(r)) continue;
        for (int k = r.istart; k <= r.iend; ++k) consider(b, DischargeSideSouth, k - 1, r.jstart - 1, k, r.jstart - 1, k, 0);
        for (int k = r.istart; k <= r.iend; ++k) consider(b, DischargeSideNorth, k - 1, r.jend, k, r.jend, k, 0);
        for (int k = r.jstart; k <= r.jend; ++k) consider(b, DischargeSideWest, r.istart - 1, k - 1, r.istart - 1, k, r.istart - 1, k);
        for (int k = r.jstart; k <= r.jend; ++k) consider(b, DischargeSideEast, r.iend, k - 1, r.iend, k, r.iend, k);
    }
    if (!nearest.empty()) {
        const double closest = *std::min_element(distances.begin(), distances.end());
        std::size_t kept = 0;
        // Compacts in place, which works because kept never passes n. At 2 pixels per metre the
        // margin is 0.25 m: of distances 3.0, 3.1 and 5.0 the first two stay.
        for (std::size_t n = 0; n < nearest.size(); ++n)
            if (distances[n] < closest + 0.5 / ViewScale) nearest[kept++] = nearest[n];
        nearest.resize(kept);
    }
    PickMissed = nearest.empty();
    const int g = CurrentDischargeGroup;
    for (const Candidate& best : nearest) {
        const BlockRecord r = BlockTable[best.block];
        // On south and north sides a pick adds the one column hit, whatever add mode other than
        // AddNothing is set.
        if (best.side == DischargeSideSouth)
            addFaceToGroup(best.i, r.jstart - 1, best.block, g, best.side);
        else if (best.side == DischargeSideNorth)
            addFaceToGroup(best.i, r.jend, best.block, g, best.side);
        else {
            const int k = best.k;
            // An empty range to begin with, so AddNothing adds no column here and leaves HitI and
            // HitJ alone.
            int from = k, to = k - 1;
            if (AddMode == AddOneColumn) to = k;
            else if (AddMode == AddTenColumns) to = std::min(k + 9, r.jend);
            else if (AddMode == AddWholeSide) from = r.jstart, to = r.jend;
            // Each column is accepted or refused on its own, so a group that fills up midway keeps
            // the columns added before. HitI and HitJ end on the last one tried.
            for (int l = from; l <= to; ++l) addFaceToGroup(best.i, l, best.block, g, best.side);
        }
    }
    // True means a face was within reach, not that anything was added; it may have been listed
    // already or the group may be full.
    return !nearest.empty();
}

// Keys compare bit for bit without rounding, so two side points are the same only if both
// coordinates are exactly equal.
DischargeEditorState::PointKey DischargeEditorState::keyOf(double x, double y) {
    // +0.0 makes -0 and 0 one key.
    x += 0.0;
    y += 0.0;
    PointKey k;
    std::memcpy(&k.x, &x, sizeof x);
    std::memcpy(&k.y, &y, sizeof y);
    return k;
}

DischargeEditorState::Stamp DischargeEditorState::stampOf(const DischargeGroup& d) {
    Stamp s;
    s.record = &d;
    s.surfno = d.surfno;
    s.nosides = d.nosides;
    s.rebuilds = setDischargeAreasCalls();
    // With a count out of range the default stays, so the stamp never reads beyond the list.
    if (s.surfno >= 1 && s.surfno <= MaxGroupFaces) s.lastFace = d.surflist[s.surfno - 1];
    if (s.nosides >= 1 && s.nosides <= MaxGroupSidePoints)
        s.lastPoint = keyOf(d.sidex[s.nosides - 1], d.sidey[s.nosides - 1]);
    return s;
}

// Needs a valid g and an existing table; the callers check both. The result refers into lookups_,
// so a later rebuild of the same group changes it.
DischargeEditorState::GroupLookup& DischargeEditorState::lookup(int g) {
    GroupLookup& lk = lookups_[g];
    const DischargeGroup& d = DischargeGroups[g];
    const Stamp now = stampOf(d);
    if (lk.stamp == now) return lk;
    lk.stamp = now;
    lk.faces.clear();
    lk.points.clear();
    const int faces = std::clamp(now.surfno, 0, MaxGroupFaces), points = std::clamp(now.nosides, 0, MaxGroupSidePoints);
    // emplace keeps the first entry of a face listed twice, so the stored index is the lowest one.
    for (int e = 0; e < faces; ++e) lk.faces.emplace(d.surflist[e], e);
    for (int e = 0; e < points; ++e) lk.points.emplace(keyOf(d.sidex[e], d.sidey[e]), e);
    return lk;
}

// A found entry is checked against the record: a lookup that no longer
// matches it is rebuilt before it answers.
bool DischargeEditorState::listsFace(int g, int face) {
    const DischargeGroup& d = DischargeGroups[g];
    for (int pass = 0; pass < 2; ++pass) {
        GroupLookup& lk = lookup(g);
        const auto it = lk.faces.find(face);
        // A miss is answered from the lookup alone; only hits are compared with the record.
        if (it == lk.faces.end()) return false;
        if (it->second < d.surfno && d.surflist[it->second] == face) return true;
        // No stamp from stampOf has a null record, so the next pass is forced to rebuild and
        // answers from the current entries.
        lk.stamp.record = nullptr;
    }
    return false;
}

bool DischargeEditorState::listsPoint(int g, double x, double y) {
    const DischargeGroup& d = DischargeGroups[g];
    const PointKey key = keyOf(x, y);
    // Same two passes as listsFace: a stale hit drops the stamp, and the second pass looks again
    // in a fresh lookup.
    for (int pass = 0; pass < 2; ++pass) {
        GroupLookup& lk = lookup(g);
        const auto it = lk.points.find(key);
        if (it == lk.points.end()) return false;
        const int e = it->second;
        if (e < d.nosides && keyOf(d.sidex[e], d.sidey[e]) == key) return true;
        lk.stamp.record = nullptr;
    }
    return false;
}

void DischargeEditorState::addFaceToGroup(int i, int j, int block, int g, int side) {
    // Set before any check, so the plan marks the picked position even when nothing is added.
    HitI = i;
    HitJ = j;
    if (AddMode == AddNothing) return;
    if (g < 1 || g >= NoDischargeGroups || block < 1 || block > blockCount()) return;
    if (!gridReady() || !zval || !pointbed || !Ccellt) return;
    const BlockRecord& b = BlockTable[block];

    // The column inside the block and its cells' face on that side; the side
    // point is the middle of the face's segment of grid line.
    int ci = i, cj = j, i0 = i, j0 = j;
    const int* faceOf = nullptr;
    // For a block with istart 1, a west pick at (0, 5) reads the cells of column (1, 5), and its
    // segment runs from (0, 4) to (0, 5).
    if (i == b.istart - 1 && side == DischargeSideWest) {
        ci = i + 1, faceOf = Csurfw, j0 = j - 1;
    } else if (i == b.iend && side == DischargeSideEast) {
        faceOf = Csurfe, j0 = j - 1;
    } else if (j == b.jstart - 1 && side == DischargeSideSouth) {
        cj = j + 1, faceOf = Csurfs, i0 = i - 1;
    } else if (j == b.jend && side == DischargeSideNorth) {
        faceOf = Csurfn, i0 = i - 1;
    } else {
        // A position that does not lie on the named side of the block adds nothing.
        return;
    }
    if (!faceOf) return;
    const double sx = 0.5 * (Xgrid[i0][j0] + Xgrid[i][j]), sy = 0.5 * (Ygrid[i0][j0] + Ygrid[i][j]);

    if (!DischargeGroups) ensureDischargeGroups();
    // Repeated events from a held button end here, before the column is walked.
    if (listsPoint(g, sx, sy)) return;
    DischargeGroup& d = DischargeGroups[g];
    const int surfno = d.surfno, nosides = d.nosides;
    if (surfno < 0 || nosides < 0) return;

    // The column's cells from the bed up; entries go in beyond the counts,
    // where no reader looks until the counts cover them.
    const int cells = NoCells, faces = NoSurfaces;
    const double bottom = zval[ci][cj][0];
    // The bed cell's number is stored as a double. It is range-checked before the cast, because
    // converting a value that does not fit an int is undefined; a NaN fails the test and gives 0,
    // which skips the loop.
    int c = bottom >= 1 && bottom <= cells ? static_cast<int>(bottom) : 0;
    int added = 0;
    bool full = nosides >= MaxGroupSidePoints;
    // Ccellt leads from a cell to the next one up. The limit on level ends the walk even if the
    // links form a ring.
    for (int level = 1; !full && c >= 1 && c <= cells && level <= cells; ++level, c = Ccellt[c]) {
        const int f = faceOf[c];
        // Skipped faces still use up a level: if the third cell's face is listed already, the
        // stored levels are 1, 2, 4. listsFace sees only entries under the counts, not those
        // written in this loop.
        if (f < 1 || f > faces || listsFace(g, f)) continue;
        if (surfno + added >= MaxGroupFaces) {
            full = true;
            break;
        }
        d.surflist[surfno + added] = f;
        d.surflevel[surfno + added] = level;
        ++added;
    }
    // Returning before the counts change is what refuses the column whole: faces already written
    // past surfno stay outside the list and are overwritten by the next addition.
    if (full) {
        char text[64];
        std::snprintf(text, sizeof text, "Discharge group %d is full ", g);
        StatusText.set(text);
        Refused = text;
        return;
    }
    // The side point is stored even when no face was new, so the next pick of this column stops at
    // listsPoint.
    d.sidepointbed[nosides] = pointbed[ci][cj];
    d.sidex[nosides] = sx;
    d.sidey[nosides] = sy;
    // The flow computation reads the lists without a lock: the entries must
    // be in memory before the counts that cover them.
    std::atomic_thread_fence(std::memory_order_release);
    d.nosides = nosides + 1;
    d.surfno = surfno + added;
    markDischargeGroupEdited(g);

    GroupLookup& lk = lookups_[g];
    // If the lookup still describes the record as it was before this edit, it is extended in
    // place, which spares a full rebuild for each added column. Otherwise it is left alone, and
    // its old stamp makes lookup() rebuild it.
    if (lk.stamp.record == &d && lk.stamp.surfno == surfno && lk.stamp.nosides == nosides) {
        for (int e = surfno; e < surfno + added; ++e) lk.faces.emplace(d.surflist[e], e);
        lk.points.emplace(keyOf(sx, sy), nosides);
        lk.stamp = stampOf(d);
    }
}

void DischargeEditorState::removeAllInGroup(int g) {
    if (g < 1 || g >= NoDischargeGroups) return;
    if (!DischargeGroups) ensureDischargeGroups();
    DischargeGroup& d = DischargeGroups[g];
    // Only the counts are cleared; old entries stay in the arrays, out of reach. The fence keeps
    // the two stores in this order for a thread reading along. The lookup needs no reset, as its
    // stamp no longer matches once a count has changed.
    d.nosides = 0;
    std::atomic_thread_fence(std::memory_order_release);
    d.surfno = 0;
    markDischargeGroupEdited(g);
}

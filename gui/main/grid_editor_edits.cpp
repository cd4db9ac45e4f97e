// Geodata points are published as the readers expect: a new point's values
// are written before the count grows, and a deleted point's successors move
// down before the count drops. Corners are placed only for a block that
// exists (1 <= BlockID <= NoBlocks).
#include "gui/main/grid_editor_edits.h"

#include "core/grid/column_building.h"
#include "core/grid/plan_folds.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/main/editor_state.h"
#include "gui/main/grid_editor_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// A block's points run from istart - 1 to iend and from jstart - 1 to jend, one line more than its
// cells each way: with istart = 2 and iend = 5 the outer lines in i are 1 and 5. Only one index is
// tested, so the caller must pass a point already inside those ranges.
bool onOutline(const BlockRecord& r, int i, int j) {
    return i == r.istart - 1 || i == r.iend || j == r.jstart - 1 || j == r.jend;
}

// The geodata branches of applyEditorPoll ask this before they touch xg, yg or zg; a positive
// capacity alone is not enough while an array is null.
bool geodataLoaded() { return xg && yg && zg && GeoPointCapacity.load(std::memory_order_acquire) > 0; }

// Corner k (1..4) of block BlockID at the world position.
bool placeCorner(GridEditorView& v, double wx, double wy) {
    // nk is tested too because the level is written at zval[i][j][nk].
    if (!editorBlockReadable(BlockID) || !zval || nk < 1) return false;
    const BlockRecord& r = BlockTable[BlockID];
    // Row 0 is filler, since CornerMode counts from 1 and the caller lets only 1 to 4 through. For
    // istart = 2, iend = 5, jstart = 2, jend = 4 the corners 1 to 4 are the points (1,1), (1,4),
    // (5,4) and (5,1).
    const int at[5][2] = {{0, 0}, {r.istart - 1, r.jstart - 1}, {r.istart - 1, r.jend}, {r.iend, r.jend},
                          {r.iend, r.jstart - 1}};
    const int i = at[CornerMode][0], j = at[CornerMode][1];
    MouseX = wx;
    MouseY = wy;
    Xgrid[i][j] = wx;
    Ygrid[i][j] = wy;
    zval[i][j][nk] = GridWaterLevel;
    // The frame completes a pending block when all four of these marks are 1. CornerMode goes back
    // to 0 so that one menu choice places one corner and the next left poll does not move it
    // again.
    v.CornerPlaced[CornerMode] = 1;
    CornerMode = 0;
    return true;
}

void addGeodataPoint(double wx, double wy) {
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    // With the arrays full the click adds nothing.
    if (n >= GeoPointCapacity.load(std::memory_order_acquire)) return;
    xg[n] = wx;
    yg[n] = wy;
    zg[n] = GeodataLevel;
    // The release store pairs with the acquire loads of the count: a thread that sees n + 1 also
    // sees the three values stored before it.
    NoGeoPoints.store(n + 1, std::memory_order_release);
}

void deleteGeodataPointNear(const GridEditorView& v, int mx, int my) {
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    // Takes the point with the lowest index in reach, not the nearest, and deletes one point per
    // call.
    for (int k = 0; k < n; ++k) {
        const double x = editorWindowX(v, xg[k]), y = editorWindowY(v, yg[k]);
        // The reach is 4 pixels on each axis: with a point at (100,100) the pointer at (104,97)
        // hits and at (105,100) misses. Written as a negation so that a position that is not a
        // number is passed over.
        if (!(std::fabs(x - mx) <= 4 && std::fabs(y - my) <= 4)) continue;
        // With n = 4 and k = 1, point 2 moves to 1 and point 3 to 2, and the count becomes 3. The
        // order of the remaining points is kept.
        for (int m = k; m + 1 < n; ++m) {
            xg[m] = xg[m + 1];
            yg[m] = yg[m + 1];
            zg[m] = zg[m + 1];
        }
        NoGeoPoints.store(n - 1, std::memory_order_release);
        return;
    }
}

// The nearest grid point within 1% of block 1's diagonal on each axis.
bool pick(GridEditorView& v, double wx, double wy) {
    // The old pick is dropped before the search, so a left poll that hits nothing leaves no point
    // for the right button to drag.
    PickedI = PickedJ = 0;
    if (!editorBlockReadable(1)) return false;
    const BlockRecord& one = BlockTable[1];
    const double dx = Xgrid[one.iend][one.jend] - Xgrid[1][1], dy = Ygrid[one.iend][one.jend] - Ygrid[1][1];
    // The small term keeps D above zero when block 1's two opposite corners coincide; D is divided
    // by below.
    const double D = std::sqrt(dx * dx + dy * dy + 1e-20);
    double best = 100000;
    for (int b = 1; b <= NoBlocks; ++b) {
        // BlockID 0 searches all readable blocks, any other value only that block.
        if ((BlockID != 0 && b != BlockID) || !editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                const double ex = std::fabs(wx - Xgrid[i][j]), ey = std::fabs(wy - Ygrid[i][j]);
                // With a diagonal of 500 m the reach is 5 m on each axis, whatever the zoom. The
                // size of block 1 sets it for the other blocks as well.
                if (!(ex / D < 0.01 && ey / D < 0.01)) continue;
                const double d = std::sqrt(ex * ex + ey * ey);
                // Strictly closer, so of two points at the same distance the first found stays
                // picked; where two blocks have points at one place, PickedBlock is the lower
                // block number.
                if (!(d < best)) continue;
                best = d;
                PickedI = i;
                PickedJ = j;
                v.PickedBlock = b;
                // The shared position becomes that of the grid point, not that of the click.
                MouseX = Xgrid[i][j];
                MouseY = Ygrid[i][j];
            }
    }
    return PickedI > 0;
}

// The picked indices outlive the poll that set them, so they are tested against the present arrays
// and sizes before Xgrid and Ygrid are written through them.
bool pickedPointHeld() { return Xgrid && Ygrid && PickedI >= 0 && PickedI <= ni + 1 && PickedJ >= 0 && PickedJ <= nj + 1; }

// The first outline point of another block within 4 pixels: the picked
// point takes its position and the pair is recorded.
void connect(GridEditorView& v, int mx, int my, const std::function<void(const std::string&)>& refuse) {
    if (!pickedPointHeld()) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        // A connection joins two blocks, so the picked point's own block is left out.
        if (b == v.PickedBlock || !editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                // Blocks index the same Xgrid and Ygrid, so equal indices in another block are the
                // very same point and there is nothing to join.
                if (!onOutline(r, i, j) || (i == PickedI && j == PickedJ)) continue;
                const double x = editorWindowX(v, Xgrid[i][j]), y = editorWindowY(v, Ygrid[i][j]);
                if (!(std::fabs(mx - x) <= 4 && std::fabs(my - y) <= 4)) continue;
                // Tested before anything is changed: a full table leaves the point where it is
                // instead of moving it without a record.
                if (NoBlockConnections < 0 || NoBlockConnections >= connectionRoom()) return;
                // The picked point takes the target's place: not where it folds a cell.
                std::pair<int, int> column;
                // Asked before the record and the move, so a refusal leaves the grid and the
                // connection table alone and the point still picked for another try.
                const std::string why = dragFoldRefusal(PickedI, PickedJ, Xgrid[i][j], Ygrid[i][j], &column);
                if (!why.empty()) {
                    v.FoldMarks = {column};
                    if (refuse) refuse(why + " (no connection made)");
                    return;
                }
                v.FoldMarks.clear();
                // The order is both i indices, then both j indices, then both blocks, with the
                // picked point first in each pair.
                BlockConnections[NoBlockConnections] = BlockConnectionRecord{PickedI, i, PickedJ, j, v.PickedBlock, b};
                ++NoBlockConnections;
                Xgrid[PickedI][PickedJ] = Xgrid[i][j];
                Ygrid[PickedI][PickedJ] = Ygrid[i][j];
                // With the pick cleared, the next right poll has no point to connect, so a button
                // held down does not record the pair again.
                PickedI = PickedJ = 0;
                return;
            }
    }
}
}  // namespace

int connectionRoom() { return MaxBlockConnections; }

namespace {
// A corner closer than this share of a cell's longest edge to another
// corner makes an edge of nothing: refused like a fold.
constexpr double CollapsedEdgeShare = 1e-3;

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The corner of cx, cy (not k) closest to corner k, when it is closer than
// the share of the cell's longest edge; -1 when none is.
int collapsedOnto(const double cx[4], const double cy[4], int k) {
    double longest = 0;
    // The remainder closes the ring: edge 3 runs from corner 3 back to corner 0. A cell of 10 m by
    // 4 m gives 10 m, and so a limit of 0.01 m.
    for (int e = 0; e < 4; ++e) longest = std::max(longest, distance(cx[e], cy[e], cx[(e + 1) % 4], cy[(e + 1) % 4]));
    int closest = -1;
    // Starting from the limit lets one comparison ask both whether a corner is too close and
    // whether it is the closest. If all corners coincide the limit is 0 and the answer is -1.
    double nearest = CollapsedEdgeShare * longest;
    for (int m = 0; m < 4; ++m) {
        if (m == k) continue;
        const double d = distance(cx[k], cy[k], cx[m], cy[m]);
        if (d < nearest) {
            nearest = d;
            closest = m;
        }
    }
    return closest;
}
}  // namespace

// Tries the move on copies of the corners of the cells around the point and never writes to the
// grid. The first cell that fails gives the text; the callers move the point only when the text is
// empty.
std::string dragFoldRefusal(int pi, int pj, double x, double y, std::pair<int, int>* column) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        // Blocks that are not generated or have slide set are not checked, so a move in them is
        // not refused on their account.
        if (!generatedBlock(r) || r.slide != 0) continue;
        if (pi < r.istart - 1 || pi > r.iend || pj < r.jstart - 1 || pj > r.jend) continue;
        // The columns with the point as a corner, and the corner it is.
        const int columns[4][3] = {{pi, pj, 2}, {pi + 1, pj, 3}, {pi, pj + 1, 1}, {pi + 1, pj + 1, 0}};
        // The sense of the block where the point is: from its own columns,
        // as they stand before the move.
        double area = 0;
        for (const auto& c : columns) {
            // Columns outside the block are skipped: an inner point has four cells, one on a side
            // two, and one at a block corner a single cell.
            if (c[0] < r.istart || c[0] > r.iend || c[1] < r.jstart || c[1] > r.jend) continue;
            double cx[4], cy[4];
            columnCorners(c[0], c[1], cx, cy);
            // Adds twice the signed area of the cell. The unit square (0,0), (1,0), (1,1), (0,1)
            // gives 2, and the same corners taken the other way round give -2.
            for (int k = 0; k < 4; ++k) area += cx[k] * cy[(k + 1) % 4] - cx[(k + 1) % 4] * cy[k];
        }
        // Lets a block whose indices turn the other way pass as sound: its cells are judged
        // against their own sense. A sum of zero counts as positive.
        const double sense = area < 0 ? -1.0 : 1.0;
        for (const auto& c : columns) {
            if (c[0] < r.istart || c[0] > r.iend || c[1] < r.jstart || c[1] > r.jend) continue;
            double cx[4], cy[4];
            columnCorners(c[0], c[1], cx, cy);
            // A cell folded already may stay so while the user mends it.
            if (planCellShape(cx, cy, sense) != PlanCellShape::Sound) continue;
            cx[c[2]] = x;
            cy[c[2]] = y;
            const PlanCellShape shape = planCellShape(cx, cy, sense);
            char text[300];
            if (shape != PlanCellShape::Sound) {
                std::snprintf(text, sizeof text,
                              "Grid point (%d,%d) not moved there: the cell of grid column (%d,%d) would fold (%s)", pi,
                              pj, c[0], c[1],
                              shape == PlanCellShape::EdgesCross ? "two of its edges would cross"
                                                                 : "its area would be at or below zero");
            } else {
                // A cell can keep a sound shape and still have two corners almost on top of each
                // other, so the distance is tested as well.
                const int onto = collapsedOnto(cx, cy, c[2]);
                if (onto < 0) continue;
                // Steps from a column to the grid point at each of its corners: corner 0 of column
                // (5,8) is point (4,7).
                static const int di[4] = {-1, 0, 0, -1}, dj[4] = {-1, -1, 0, 0};
                std::snprintf(text, sizeof text,
                              "Grid point (%d,%d) not moved there: it would lie %.6f m from grid point (%d,%d), an edge "
                              "of nothing in the cell of grid column (%d,%d)",
                              pi, pj, distance(cx[c[2]], cy[c[2]], cx[onto], cy[onto]), c[0] + di[onto],
                              c[1] + dj[onto], c[0], c[1]);
            }
            if (column) *column = {c[0], c[1]};
            return text;
        }
    }
    return "";
}

// Collects the ranges of the blocks while it searches and throws them away as soon as one block
// holds the point.
std::string pointOutsideBlocks(int i, int j) {
    std::string held;
    int shown = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        if (i >= r.istart - 1 && i <= r.iend && j >= r.jstart - 1 && j <= r.jend) return "";
        // Names five blocks at most, but the loop must go on: with seven blocks the point may
        // still lie in the sixth or seventh.
        if (++shown > 5) continue;
        char text[160];
        std::snprintf(text, sizeof text, "%sblock %d the cross-sections %d to %d and the lateral lines %d to %d",
                      held.empty() ? "" : "; ", b, r.istart - 1, r.iend, r.jstart - 1, r.jend);
        held += text;
    }
    char text[160];
    if (held.empty()) {
        std::snprintf(text, sizeof text, "grid point (%d,%d) lies in no grid block: the case has no block yet", i, j);
        return text;
    }
    std::snprintf(text, sizeof text, "grid point (%d,%d) (cross-section %d, lateral line %d) lies in no grid block: ",
                  i, j, i, j);
    return text + std::string("it holds ") + held + "; nothing was changed";
}

// Call it after the edit, with the folds listed before it. It changes nothing itself, yet its text
// says that the grid is as it was, so a caller that gets a refusal has to put the points back.
EditFolds newFolds(const char* what, int b, const std::vector<PlanFold>& before) {
    EditFolds e;
    auto wasFolded = [&before](const PlanFold& f) {
        for (const PlanFold& g : before)
            if (g.i == f.i && g.j == f.j) return true;
        return false;
    };
    std::vector<PlanFold> fresh;
    for (const PlanFold& f : blockPlanFolds(b))
        if (!wasFolded(f)) fresh.push_back(f);
    // Folds that were there before do not stop an edit. Past this line fresh has at least one
    // entry, which fresh[0] relies on.
    if (fresh.empty()) return e;
    int i0 = fresh[0].i, i1 = fresh[0].i, j0 = fresh[0].j, j1 = fresh[0].j;
    for (const PlanFold& f : fresh) {
        i0 = std::min(i0, f.i);
        i1 = std::max(i1, f.i);
        j0 = std::min(j0, f.j);
        j1 = std::max(j1, f.j);
        e.columns.push_back({f.i, f.j});
    }
    const BlockRecord& r = BlockTable[b];
    // Widened before the product is taken. Columns 2 to 29 by 2 to 21 give 28 * 20 = 560 cells.
    const long cells = static_cast<long>(r.iend - r.istart + 1) * (r.jend - r.jstart + 1);
    char text[400];
    std::snprintf(text, sizeof text,
                  "Grid editor: %s not applied to block %d: it would fold %zu of %ld cells, in grid columns i %d to "
                  "%d, j %d to %d (marked red), the first (%d,%d) at %s; the grid is as it was",
                  what, b, fresh.size(), cells, i0, i1, j0, j1, fresh[0].i, fresh[0].j,
                  foldedPointsText(fresh[0]).c_str());
    e.refusal = text;
    return e;
}

void applyEditorPoll(GridEditorView& v, const EditorPoll& p, const std::function<void()>& redraw,
                     const std::function<void(const std::string&)>& refuse) {
    // Both positions are divided by the scale, so a scale that is zero, negative or not finite
    // ends the poll.
    if (!std::isfinite(v.ViewScale) || v.ViewScale <= 0) return;
    const double wx = (p.mx - v.OffsetX) / v.ViewScale + v.WorldMinX;
    // Window y grows downward and world y upward. With a height of 500, OffsetY 20, scale 2 and
    // WorldMinY 0, my = 380 gives (500 - 20 - 380) / 2 = 50.
    const double wy = (v.WindowHeight - v.OffsetY - p.my) / v.ViewScale + v.WorldMinY;
    if (p.left) {
        v.MoveMode = 1;
        // A corner waiting to be placed goes before geodata and picking, and the click is used up
        // even when the corner cannot be placed.
        if (CornerMode >= 1 && CornerMode <= 4) {
            if (placeCorner(v, wx, wy)) redraw();
        } else if (AddGeodataMode == 1 && geodataLoaded() && p.sx != LastGeodataClickX && p.sy != LastGeodataClickY &&
                   NoGeoPoints.load() < GeoPointCapacity.load()) {
            // Remembered so that a button held still over several polls adds one point; the next
            // one needs both screen coordinates to differ.
            LastGeodataClickX = p.sx;
            LastGeodataClickY = p.sy;
            addGeodataPoint(wx, wy);
            redraw();
        } else if (NoBlocks >= 1) {
            if (pick(v, wx, wy)) redraw();
        }
    }
    // The buttons are handled one after the other, so with both down a point picked by the left
    // can be dragged by the right in the same poll.
    if (!p.right) return;
    if (PickedI > 0 && v.MoveMode == 1 && AddGeodataMode == 0 && v.ConnectMode == 0) {
        if (!pickedPointHeld()) return;
        std::pair<int, int> column;
        const std::string refusal = dragFoldRefusal(PickedI, PickedJ, wx, wy, &column);
        if (!refusal.empty()) {
            // The drag polls again and again past the same place; comparing the texts reports a
            // refusal once, and a new cell again.
            if (refusal != v.DragRefusal) {
                v.FoldMarks = {column};
                if (refuse) refuse(refusal);
            }
            v.DragRefusal = refusal;
            return;
        }
        // After a move that succeeds, the same refusal counts as new and is told again.
        v.DragRefusal.clear();
        v.FoldMarks.clear();
        MouseX = wx;
        MouseY = wy;
        Xgrid[PickedI][PickedJ] = wx;
        Ygrid[PickedI][PickedJ] = wy;
        redraw();
    } else if (v.ConnectMode == 1 && PickedI > 0 && AddGeodataMode == 0) {
        connect(v, p.mx, p.my, refuse);
        redraw();
    } else if (AddGeodataMode > 0 && v.ConnectMode == 0 && geodataLoaded() && p.sx != LastGeodataClickX &&
               p.sy != LastGeodataClickY) {
        deleteGeodataPointNear(v, p.mx, p.my);
        // Adding and deleting share this memory, and it is set even when no point was in reach. A
        // held button therefore does not eat through a cluster of points one poll at a time.
        LastGeodataClickX = p.sx;
        LastGeodataClickY = p.sy;
        redraw();
    }
}

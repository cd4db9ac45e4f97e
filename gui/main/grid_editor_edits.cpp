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

#include <cmath>
#include <cstdio>

namespace {
bool onOutline(const BlockRecord& r, int i, int j) {
    return i == r.istart - 1 || i == r.iend || j == r.jstart - 1 || j == r.jend;
}

bool geodataLoaded() { return xg && yg && zg && GeoPointCapacity.load(std::memory_order_acquire) > 0; }

// Corner k (1..4) of block BlockID at the world position.
bool placeCorner(GridEditorView& v, double wx, double wy) {
    if (!editorBlockReadable(BlockID) || !zval || nk < 1) return false;
    const BlockRecord& r = BlockTable[BlockID];
    const int at[5][2] = {{0, 0}, {r.istart - 1, r.jstart - 1}, {r.istart - 1, r.jend}, {r.iend, r.jend},
                          {r.iend, r.jstart - 1}};
    const int i = at[CornerMode][0], j = at[CornerMode][1];
    MouseX = wx;
    MouseY = wy;
    Xgrid[i][j] = wx;
    Ygrid[i][j] = wy;
    zval[i][j][nk] = GridWaterLevel;
    v.CornerPlaced[CornerMode] = 1;
    CornerMode = 0;
    return true;
}

void addGeodataPoint(double wx, double wy) {
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    if (n >= GeoPointCapacity.load(std::memory_order_acquire)) return;
    xg[n] = wx;
    yg[n] = wy;
    zg[n] = GeodataLevel;
    NoGeoPoints.store(n + 1, std::memory_order_release);
}

void deleteGeodataPointNear(const GridEditorView& v, int mx, int my) {
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    for (int k = 0; k < n; ++k) {
        const double x = editorWindowX(v, xg[k]), y = editorWindowY(v, yg[k]);
        if (!(std::fabs(x - mx) <= 4 && std::fabs(y - my) <= 4)) continue;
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
    PickedI = PickedJ = 0;
    if (!editorBlockReadable(1)) return false;
    const BlockRecord& one = BlockTable[1];
    const double dx = Xgrid[one.iend][one.jend] - Xgrid[1][1], dy = Ygrid[one.iend][one.jend] - Ygrid[1][1];
    const double D = std::sqrt(dx * dx + dy * dy + 1e-20);
    double best = 100000;
    for (int b = 1; b <= NoBlocks; ++b) {
        if ((BlockID != 0 && b != BlockID) || !editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                const double ex = std::fabs(wx - Xgrid[i][j]), ey = std::fabs(wy - Ygrid[i][j]);
                if (!(ex / D < 0.01 && ey / D < 0.01)) continue;
                const double d = std::sqrt(ex * ex + ey * ey);
                if (!(d < best)) continue;
                best = d;
                PickedI = i;
                PickedJ = j;
                v.PickedBlock = b;
                MouseX = Xgrid[i][j];
                MouseY = Ygrid[i][j];
            }
    }
    return PickedI > 0;
}

bool pickedPointHeld() { return Xgrid && Ygrid && PickedI >= 0 && PickedI <= ni + 1 && PickedJ >= 0 && PickedJ <= nj + 1; }

// The first outline point of another block within 4 pixels: the picked
// point takes its position and the pair is recorded.
void connect(GridEditorView& v, int mx, int my) {
    if (!pickedPointHeld()) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (b == v.PickedBlock || !editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                if (!onOutline(r, i, j) || (i == PickedI && j == PickedJ)) continue;
                const double x = editorWindowX(v, Xgrid[i][j]), y = editorWindowY(v, Ygrid[i][j]);
                if (!(std::fabs(mx - x) <= 4 && std::fabs(my - y) <= 4)) continue;
                if (NoBlockConnections < 0 || NoBlockConnections >= connectionRoom()) return;
                BlockConnections[NoBlockConnections] = BlockConnectionRecord{PickedI, i, PickedJ, j, v.PickedBlock, b};
                ++NoBlockConnections;
                Xgrid[PickedI][PickedJ] = Xgrid[i][j];
                Ygrid[PickedI][PickedJ] = Ygrid[i][j];
                PickedI = PickedJ = 0;
                return;
            }
    }
}
}  // namespace

int connectionRoom() { return MaxBlockConnections; }

std::string dragFoldRefusal(int pi, int pj, double x, double y) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        if (!generatedBlock(r) || r.slide != 0) continue;
        if (pi < r.istart - 1 || pi > r.iend || pj < r.jstart - 1 || pj > r.jend) continue;
        // The columns with the point as a corner, and the corner it is.
        const int columns[4][3] = {{pi, pj, 2}, {pi + 1, pj, 3}, {pi, pj + 1, 1}, {pi + 1, pj + 1, 0}};
        // The sense of the block where the point is: from its own columns,
        // as they stand before the move.
        double area = 0;
        for (const auto& c : columns) {
            if (c[0] < r.istart || c[0] > r.iend || c[1] < r.jstart || c[1] > r.jend) continue;
            double cx[4], cy[4];
            columnCorners(c[0], c[1], cx, cy);
            for (int k = 0; k < 4; ++k) area += cx[k] * cy[(k + 1) % 4] - cx[(k + 1) % 4] * cy[k];
        }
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
            if (shape == PlanCellShape::Sound) continue;
            char text[200];
            std::snprintf(text, sizeof text,
                          "Grid point (%d,%d) not moved there: the cell of grid column (%d,%d) would fold (%s)", pi, pj,
                          c[0], c[1],
                          shape == PlanCellShape::EdgesCross ? "two of its edges would cross"
                                                             : "its area would be at or below zero");
            return text;
        }
    }
    return "";
}

void applyEditorPoll(GridEditorView& v, const EditorPoll& p, const std::function<void()>& redraw,
                     const std::function<void(const std::string&)>& refuse) {
    if (!std::isfinite(v.ViewScale) || v.ViewScale <= 0) return;
    const double wx = (p.mx - v.OffsetX) / v.ViewScale + v.WorldMinX;
    const double wy = (v.WindowHeight - v.OffsetY - p.my) / v.ViewScale + v.WorldMinY;
    if (p.left) {
        v.MoveMode = 1;
        if (CornerMode >= 1 && CornerMode <= 4) {
            if (placeCorner(v, wx, wy)) redraw();
        } else if (AddGeodataMode == 1 && geodataLoaded() && p.sx != LastGeodataClickX && p.sy != LastGeodataClickY &&
                   NoGeoPoints.load() < GeoPointCapacity.load()) {
            LastGeodataClickX = p.sx;
            LastGeodataClickY = p.sy;
            addGeodataPoint(wx, wy);
            redraw();
        } else if (NoBlocks >= 1) {
            if (pick(v, wx, wy)) redraw();
        }
    }
    if (!p.right) return;
    if (PickedI > 0 && v.MoveMode == 1 && AddGeodataMode == 0 && v.ConnectMode == 0) {
        if (!pickedPointHeld()) return;
        const std::string refusal = dragFoldRefusal(PickedI, PickedJ, wx, wy);
        if (!refusal.empty()) {
            if (refusal != v.DragRefusal && refuse) refuse(refusal);
            v.DragRefusal = refusal;
            return;
        }
        v.DragRefusal.clear();
        MouseX = wx;
        MouseY = wy;
        Xgrid[PickedI][PickedJ] = wx;
        Ygrid[PickedI][PickedJ] = wy;
        redraw();
    } else if (v.ConnectMode == 1 && PickedI > 0 && AddGeodataMode == 0) {
        connect(v, p.mx, p.my);
        redraw();
    } else if (AddGeodataMode > 0 && v.ConnectMode == 0 && geodataLoaded() && p.sx != LastGeodataClickX &&
               p.sy != LastGeodataClickY) {
        deleteGeodataPointNear(v, p.mx, p.my);
        LastGeodataClickX = p.sx;
        LastGeodataClickY = p.sy;
        redraw();
    }
}

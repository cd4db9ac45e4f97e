// A cell is folded when two opposite edges cross properly (touching is not
// crossing: a column with two corners on one point is a sound triangle) or
// when its signed area, taken in the block's turning sense, is at or below
// zero. A concave cell is sound: its edges do not cross and its area is
// positive.
#include "core/grid/plan_folds.h"

#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
// Twice the signed area of the triangle (a, b, c): positive counter-clockwise.
double turn(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Segments p-q and r-s cross at a point inside both.
bool properlyCross(double px, double py, double qx, double qy, double rx, double ry, double sx, double sy) {
    const double a = turn(px, py, qx, qy, rx, ry), b = turn(px, py, qx, qy, sx, sy);
    const double c = turn(rx, ry, sx, sy, px, py), d = turn(rx, ry, sx, sy, qx, qy);
    return ((a < 0 && b > 0) || (a > 0 && b < 0)) && ((c < 0 && d > 0) || (c > 0 && d < 0));
}

double twiceArea(const double x[4], const double y[4]) {
    double s = 0;
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        s += x[k] * y[n] - x[n] * y[k];
    }
    return s;
}

// The grid point of corner k of column (i, j), in the order of columnCorners.
void cornerPoint(int i, int j, int k, int& pi, int& pj) {
    static const int di[4] = {-1, 0, 0, -1}, dj[4] = {-1, -1, 0, 0};
    pi = i + di[k];
    pj = j + dj[k];
}
}  // namespace

PlanCellShape planCellShape(const double x[4], const double y[4], double sense) {
    if (properlyCross(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]) ||
        properlyCross(x[1], y[1], x[2], y[2], x[3], y[3], x[0], y[0]))
        return PlanCellShape::EdgesCross;
    // Not "<= 0" of a NaN either: a corner without a position is no cell.
    if (!(twiceArea(x, y) * sense > 0)) return PlanCellShape::TurnedOver;
    return PlanCellShape::Sound;
}

void columnCorners(int i, int j, double x[4], double y[4]) {
    for (int k = 0; k < 4; ++k) {
        int pi = 0, pj = 0;
        cornerPoint(i, j, k, pi, pj);
        x[k] = Xgrid[pi][pj];
        y[k] = Ygrid[pi][pj];
    }
}

double blockSense(const BlockRecord& b) {
    double sum = 0, x[4], y[4];
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) {
            columnCorners(i, j, x, y);
            sum += twiceArea(x, y);
        }
    return sum < 0 ? -1.0 : 1.0;
}

bool columnFolded(int b, int i, int j, double sense, PlanFold& fold) {
    double x[4], y[4];
    columnCorners(i, j, x, y);
    const PlanCellShape shape = planCellShape(x, y, sense);
    if (shape == PlanCellShape::Sound) return false;
    fold.block = b;
    fold.i = i;
    fold.j = j;
    fold.shape = shape;
    // The corners that turn against the block name the points to move; a
    // cell turned over turns against it everywhere: its first corner stands.
    fold.points = 0;
    for (int c = 0; c < 4 && fold.points < 2; ++c) {
        const int p = (c + 3) % 4, n = (c + 1) % 4;
        if (turn(x[p], y[p], x[c], y[c], x[n], y[n]) * sense > 0) continue;
        cornerPoint(i, j, c, fold.pointI[fold.points], fold.pointJ[fold.points]);
        ++fold.points;
    }
    if (fold.points == 0) {
        cornerPoint(i, j, 0, fold.pointI[0], fold.pointJ[0]);
        fold.points = 1;
    }
    return true;
}

int findPlanFolds(PlanFold& first) {
    if (!Xgrid || !Ygrid) return 0;
    int found = 0;
    for (int b = 1; b <= std::min(NoBlocks, MaxBlocks); ++b) {
        const BlockRecord& r = BlockTable[b];
        // A block outside the index space is the range check's to report.
        if (!generatedBlock(r) || r.slide != 0 || checkBlockBounds(r) != 0 || r.istart < 2 || r.jstart < 2) continue;
        const double sense = blockSense(r);
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                // A column marked to get no cells (G 13, a refined block's
                // frame, collapsed onto its parent's points) makes no cell.
                if (g13ij && g13ij[i][j] == 1) continue;
                PlanFold fold;
                if (!columnFolded(b, i, j, sense, fold)) continue;
                if (found++ == 0) first = fold;
            }
    }
    return found;
}

namespace {
bool foldableBlock(int b) {
    if (!Xgrid || !Ygrid || b < 1 || b > std::min(NoBlocks, MaxBlocks)) return false;
    const BlockRecord& r = BlockTable[b];
    return generatedBlock(r) && r.slide == 0 && checkBlockBounds(r) == 0 && r.istart >= 2 && r.jstart >= 2;
}
}  // namespace

std::vector<PlanFold> blockPlanFolds(int b) {
    std::vector<PlanFold> folds;
    if (!foldableBlock(b)) return folds;
    const BlockRecord& r = BlockTable[b];
    const double sense = blockSense(r);
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            if (g13ij && g13ij[i][j] == 1) continue;
            PlanFold fold;
            if (columnFolded(b, i, j, sense, fold)) folds.push_back(fold);
        }
    return folds;
}

BlockPointsKept::BlockPointsKept(int b) {
    if (!Xgrid || !Ygrid || b < 1 || b > std::min(NoBlocks, MaxBlocks) || checkBlockBounds(BlockTable[b]) != 0) return;
    const BlockRecord& r = BlockTable[b];
    block_ = b;
    i0_ = std::max(r.istart - 1, 0);
    i1_ = std::min(r.iend, ni + 1);
    j0_ = std::max(r.jstart - 1, 0);
    j1_ = std::min(r.jend, nj + 1);
    const bool levels = zval && nk >= 1;
    for (int i = i0_; i <= i1_; ++i)
        for (int j = j0_; j <= j1_; ++j) {
            values_.push_back(Xgrid[i][j]);
            values_.push_back(Ygrid[i][j]);
            if (!levels) continue;
            values_.push_back(zval[i][j][1]);
            values_.push_back(zval[i][j][nk]);
            values_.push_back(zval[i][j][nk + 1]);
        }
}

void BlockPointsKept::restore() const {
    if (block_ == 0) return;
    const bool levels = zval && nk >= 1;
    std::size_t k = 0;
    for (int i = i0_; i <= i1_; ++i)
        for (int j = j0_; j <= j1_; ++j) {
            Xgrid[i][j] = values_[k++];
            Ygrid[i][j] = values_[k++];
            if (!levels) continue;
            zval[i][j][1] = values_[k++];
            zval[i][j][nk] = values_[k++];
            zval[i][j][nk + 1] = values_[k++];
        }
}

std::string foldedPointsText(const PlanFold& f) {
    char text[160];
    if (f.points >= 2)
        std::snprintf(text, sizeof text, "grid points (%d,%d) and (%d,%d)", f.pointI[0], f.pointJ[0], f.pointI[1],
                      f.pointJ[1]);
    else
        std::snprintf(text, sizeof text, "grid point (%d,%d)", f.pointI[0], f.pointJ[0]);
    return text;
}

void refuseFoldedPlanCells() {
    PlanFold f;
    const int folds = findPlanFolds(f);
    if (folds == 0) return;
    const char* how = f.shape == PlanCellShape::EdgesCross ? "two of its edges cross"
                                                           : "its corners run the other way round (area at or below zero)";
    const std::string points = foldedPointsText(f);
    fatalLog(-4,
             "Error in grid: the cell of grid column (%d,%d) in block %d is folded: %s at %s (grid point (%d,%d) "
             "at x = %.3f, y = %.3f); %d folded cell%s in the grid. Move the grid point that is out of place in "
             "'koosurf' (or in the grid editor) so that no edges of a cell cross\n",
             f.i, f.j, f.block, how, points.c_str(), f.pointI[0], f.pointJ[0], Xgrid[f.pointI[0]][f.pointJ[0]],
             Ygrid[f.pointI[0]][f.pointJ[0]], folds, folds == 1 ? "" : "s");
}

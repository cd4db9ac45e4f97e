/*
 * Computes the zoom, offsets and arrow scale that centre a drawing's world extent in a free part
 * of its window. planPictureExtent measures the nodes of the blocks, and fitPicture takes such an
 * extent, tries the candidate boxes and keeps the one with the largest scale. An extent that is
 * not valid, or a list without a usable box, gives the default ViewFit with zoom 1 and zero
 * offsets.
 */
#include "gui/views/view_fit.h"

#include "core/model/arrays.h"
#include "gui/views/plan_mapping.h"

#include <algorithm>
#include <cmath>

ViewFit fitPicture(const PictureExtent& e, int H, const std::vector<FitBox>& boxes, bool stretchVertical) {
    ViewFit fit;
    if (!e.valid || e.width <= 0 || e.height <= 0 || e.base <= 0) return fit;
    const double naturalVertical = stretchVertical ? 1.0 : e.vertical;
    double best = -1;
    FitBox chosen{0, 0, 0, 0};
    // One pixel inside each box, so that rounding the offsets keeps the
    // picture in it.
    for (FitBox b : boxes) {
        b = {b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
        const double w = b.right - b.left, h = b.bottom - b.top;
        if (w <= 0 || h <= 0) continue;
        // A stretched picture is judged by its length alone: its height follows.
        const double s = stretchVertical ? w / e.width : std::min(w / e.width, h / (e.height * naturalVertical));
        if (s > best) {
            best = s;
            chosen = b;
        }
    }
    if (best <= 0) return fit;
    const double w = chosen.right - chosen.left, h = chosen.bottom - chosen.top;
    double s = best;
    double vertical = naturalVertical;
    if (stretchVertical) {
        // Never flatter than the true shape: a picture too high for the box
        // keeps its proportions and shrinks to fit.
        s = std::min(s, h / e.height);
        // An extent of 1000 x 10 in a box of 500 x 200 gets s = min(0.5, 20) = 0.5 and vertical =
        // 200 / (10 * 0.5) = 40.
        vertical = std::max(1.0, h / (e.height * s));
    }
    fit.zoom = s / e.base;
    fit.vertical = stretchVertical ? vertical : 1.0;
    fit.offsetX = chosen.left + static_cast<int>(std::lround((w - e.width * s) / 2 - e.u0 * s));
    // OffsetY counts upwards from the window's bottom edge, so the box enters as H - bottom, and
    // half the unused height centres the picture.
    fit.offsetY = H - chosen.bottom + static_cast<int>(std::lround((h - e.height * s * vertical) / 2 - e.v0 * s * vertical));
    const double cellPixels = e.cell * s;
    fit.vectorScale = std::max<double>(MinArrowPixels, cellPixels) / e.base;
    return fit;
}

PictureExtent planPictureExtent(double xmin, double ymin, double base) {
    PictureExtent e;
    if (!Xgrid || !Ygrid) return e;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        if (!planRecordFits(b)) continue;
        const BlockRecord& r = BlockTable[b];
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    // The limits start reversed, so blocks without a finite node, or with all nodes on one line
    // along x or y, fail this test.
    if (!(x1 > x0 && y1 > y0) || base <= 0) return e;
    e.valid = true;
    e.u0 = x0 - xmin;
    e.v0 = y0 - ymin;
    e.width = x1 - x0;
    e.height = y1 - y0;
    e.base = base;
    if (planRecordFits(1)) e.cell = e.width / std::max(1, BlockTable[1].iend - BlockTable[1].istart + 1);
    return e;
}

/*
 * Finds the two end points of an arrow's head with integer sums and halvings, without angles or
 * square roots.
 */
#include "gui/views/arrow_heads.h"

ArrowHead arrowHeads(int x0, int y0, int x1, int y1) {
    const long long cx = x0, cy = y0, xt = x1, yt = y1;
    ArrowHead h;
    // From (0, 0) to (80, 0) the ends are (50, 10) and (50, -10).
    h.x1 = static_cast<int>((((xt - yt + cy + cx) / 2 + cx) / 2 + xt) / 2);
    h.y1 = static_cast<int>((((yt + xt - cx + cy) / 2 + cy) / 2 + yt) / 2);
    h.x2 = static_cast<int>((((cx + yt + xt - cy) / 2 + cx) / 2 + xt) / 2);
    h.y2 = static_cast<int>((((yt - xt + cx + cy) / 2 + cy) / 2 + yt) / 2);
    return h;
}

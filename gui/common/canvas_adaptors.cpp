/*
 * Shifts point lists in a member buffer, so the caller's array stays untouched and later shapes
 * can reuse the memory.
 */
#include "gui/common/canvas_adaptors.h"

const CanvasPoint* ShiftedCanvas::shifted(const CanvasPoint* points, int count) {
    // A negative count empties the buffer and skips the loop.
    points_.resize(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) points_[i] = CanvasPoint{points[i].x + dx_, points[i].y + dy_};
    return points_.data();
}

void ShiftedCanvas::polygon(const CanvasPoint* points, int count, FillRule rule) {
    target_.polygon(shifted(points, count), count, rule);
}

void ShiftedCanvas::spline(const CanvasPoint* points, int count) { target_.spline(shifted(points, count), count); }

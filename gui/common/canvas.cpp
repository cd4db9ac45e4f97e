/*
 * Converts window coordinates to bounded device pixels and records drawing calls as a list. The
 * setters change a current state; each shape call goes through start, which copies that state into
 * a new primitive, and the primitive is appended if all its coordinates converted. Later state
 * changes therefore leave recorded primitives as they were, and the list keeps the drawing order.
 */
#include "gui/common/canvas.h"

#include <cmath>
#include <cstring>

bool toPixel(double v, int& pixel) {
    // NaN fails both comparisons below and would reach the cast. Clamping comes before the cast
    // because a double outside the range of int has no defined conversion. So -3.7 gives -3 and
    // 2e9 gives 1000000.
    if (std::isnan(v)) return false;
    if (v >= PixelLimit)
        pixel = PixelLimit;
    else if (v <= -PixelLimit)
        pixel = -PixelLimit;
    else
        pixel = static_cast<int>(v);
    return true;
}

void RecordingCanvas::setPen(CanvasColour colour, int width, PenStyle style) {
    pen_.isDefault = false;
    pen_.colour = colour;
    pen_.width = width;
    pen_.style = style;
}

void RecordingCanvas::setBrush(CanvasColour colour) {
    brush_.mode = Brush::Mode::Solid;
    brush_.colour = colour;
}

void RecordingCanvas::setNoBrush() { brush_.mode = Brush::Mode::None; }

void RecordingCanvas::setTextColour(CanvasColour colour) {
    textColourSet_ = true;
    textColour_ = colour;
}

bool RecordingCanvas::start(Kind kind, const double* xy, int count, Primitive& p) const {
    p.kind = kind;
    p.pen = pen_;
    p.brush = brush_;
    p.textColourSet = textColourSet_;
    p.textColour = textColour_;
    p.xs.resize(count);
    p.ys.resize(count);
    for (int i = 0; i < count; ++i)
        if (!toPixel(xy[2 * i], p.xs[i]) || !toPixel(xy[2 * i + 1], p.ys[i])) return false;
    return true;
}

void RecordingCanvas::line(double x1, double y1, double x2, double y2) {
    const double xy[] = {x1, y1, x2, y2};
    Primitive p;
    if (start(Kind::Line, xy, 2, p)) list_.push_back(std::move(p));
}

void RecordingCanvas::rectangle(double x, double y, double width, double height) {
    // Width and height are truncated on their own as the second pair: x 10.6 with width 5.6 is
    // recorded as 10 and 5, although the right edge lies at 16.2.
    const double xy[] = {x, y, width, height};
    Primitive p;
    if (start(Kind::Rectangle, xy, 2, p)) list_.push_back(std::move(p));
}

void RecordingCanvas::ellipse(double x, double y, double width, double height) {
    const double xy[] = {x, y, width, height};
    Primitive p;
    if (start(Kind::Ellipse, xy, 2, p)) list_.push_back(std::move(p));
}

void RecordingCanvas::polygon(const CanvasPoint* points, int count, FillRule rule) {
    if (count < 1) return;
    std::vector<double> xy;
    for (int i = 0; i < count; ++i) {
        xy.push_back(points[i].x);
        xy.push_back(points[i].y);
    }
    Primitive p;
    p.rule = rule;
    if (start(Kind::Polygon, xy.data(), count, p)) list_.push_back(std::move(p));
}

void RecordingCanvas::spline(const CanvasPoint* points, int count) {
    if (count < 3) return;
    std::vector<double> xy;
    for (int i = 0; i < count; ++i) {
        xy.push_back(points[i].x);
        xy.push_back(points[i].y);
    }
    Primitive p;
    if (start(Kind::Spline, xy.data(), count, p)) list_.push_back(std::move(p));
}

void RecordingCanvas::text(const char* s, double x, double y) {
    const double xy[] = {x, y};
    Primitive p;
    if (!start(Kind::Text, xy, 1, p)) return;
    // A null string is recorded as an empty text.
    p.text = s ? s : "";
    list_.push_back(std::move(p));
}

double Canvas::textWidth(const char* s) const { return 7.0 * static_cast<double>(std::strlen(s)); }

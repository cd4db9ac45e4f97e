/*
 * Draws on a toolkit device context from floating-point coordinates. Every shape first passes its
 * numbers through toPixel, and one refused number drops the whole shape rather than drawing it
 * distorted. Pens, brushes and the text colour stay set on the context, so they must be set before
 * the shapes that use them.
 */
#include "gui/common/wx_canvas.h"
#include "gui/common/wx_text.h"

#include <wx/brush.h>
#include <wx/pen.h>

namespace {
wxColour toWx(CanvasColour c) { return wxColour(c.r, c.g, c.b); }

// When x is refused, py is not written; the outputs count only after a true result.
bool pixels(double x, double y, int& px, int& py) { return toPixel(x, px) && toPixel(y, py); }
}  // namespace

void WxCanvas::setPen(CanvasColour colour, int width, PenStyle style) {
    dc_.SetPen(wxPen(toWx(colour), width, style == PenStyle::Dot ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID));
}

void WxCanvas::setBrush(CanvasColour colour) { dc_.SetBrush(wxBrush(toWx(colour), wxBRUSHSTYLE_SOLID)); }

void WxCanvas::setNoBrush() { dc_.SetBrush(*wxTRANSPARENT_BRUSH); }

void WxCanvas::setTextColour(CanvasColour colour) { dc_.SetTextForeground(toWx(colour)); }

void WxCanvas::line(double x1, double y1, double x2, double y2) {
    int a, b, c, d;
    if (pixels(x1, y1, a, b) && pixels(x2, y2, c, d)) dc_.DrawLine(a, b, c, d);
}

void WxCanvas::rectangle(double x, double y, double width, double height) {
    int a, b, w, h;
    // Width and height are converted by themselves, not as the difference of two converted edges.
    if (pixels(x, y, a, b) && pixels(width, height, w, h)) dc_.DrawRectangle(a, b, w, h);
}

void WxCanvas::ellipse(double x, double y, double width, double height) {
    int a, b, w, h;
    if (pixels(x, y, a, b) && pixels(width, height, w, h)) dc_.DrawEllipse(a, b, w, h);
}

bool WxCanvas::convert(const CanvasPoint* points, int count) {
    // The buffer is a member shared by polygon and spline, overwritten by each call. After a false
    // result it holds a mix of new and old points and must not be drawn.
    points_.resize(count);
    for (int i = 0; i < count; ++i)
        if (!pixels(points[i].x, points[i].y, points_[i].x, points_[i].y)) return false;
    return true;
}

void WxCanvas::polygon(const CanvasPoint* points, int count, FillRule rule) {
    if (count < 1 || !convert(points, count)) return;
    dc_.DrawPolygon(count, points_.data(), 0, 0, rule == FillRule::Winding ? wxWINDING_RULE : wxODDEVEN_RULE);
}

void WxCanvas::spline(const CanvasPoint* points, int count) {
    // Fewer than three points draw nothing, not even a straight line.
    if (count < 3 || !convert(points, count)) return;
    dc_.DrawSpline(count, points_.data());
}

// Measured with the font the context holds at the time of the call, through the same wx8
// conversion as text, so that width and drawing agree.
double WxCanvas::textWidth(const char* s) const { return dc_.GetTextExtent(wx8(s)).GetWidth(); }

void WxCanvas::text(const char* s, double x, double y) {
    int a, b;
    if (pixels(x, y, a, b)) dc_.DrawText(wx8(s), a, b);
}

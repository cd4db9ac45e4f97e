// Canvas on a wxDC (normally the memory DC of a window's backing bitmap).
#pragma once

#include "gui/common/canvas.h"

#include <wx/dc.h>

#include <vector>

class WxCanvas : public Canvas {
public:
    explicit WxCanvas(wxDC& dc) : dc_(dc) {}

    void setPen(CanvasColour colour, int width, PenStyle style) override;
    void setBrush(CanvasColour colour) override;
    void setNoBrush() override;
    void setTextColour(CanvasColour colour) override;
    void line(double x1, double y1, double x2, double y2) override;
    void rectangle(double x, double y, double width, double height) override;
    void polygon(const CanvasPoint* points, int count, FillRule rule) override;
    void ellipse(double x, double y, double width, double height) override;
    void spline(const CanvasPoint* points, int count) override;
    void text(const char* s, double x, double y) override;
    double textWidth(const char* s) const override;

private:
    // Fills points_ with device pixels; false when a coordinate is NaN.
    bool convert(const CanvasPoint* points, int count);

    wxDC& dc_;
    std::vector<wxPoint> points_;  // reused between primitives
};

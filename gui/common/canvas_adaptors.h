// Canvases that pass their primitives on: shifted by a fixed offset (a
// drawing laid out from a frame's outer corner, drawn into its client area)
// or to two canvases at once (the screen and a test's recorder).
#pragma once

#include "gui/common/canvas.h"

#include <vector>

// Keeps no drawing state of its own: pens, brushes and colours go straight to the target and stay
// set there after this object is gone. Positions get the offset, sizes do not.
class ShiftedCanvas : public Canvas {
public:
    // Every coordinate is moved by (dx, dy) before it reaches target.
    ShiftedCanvas(Canvas& target, double dx, double dy) : target_(target), dx_(dx), dy_(dy) {}

    void setPen(CanvasColour colour, int width, PenStyle style) override { target_.setPen(colour, width, style); }
    void setBrush(CanvasColour colour) override { target_.setBrush(colour); }
    void setNoBrush() override { target_.setNoBrush(); }
    void setTextColour(CanvasColour colour) override { target_.setTextColour(colour); }
    void line(double x1, double y1, double x2, double y2) override {
        target_.line(x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_);
    }
    void rectangle(double x, double y, double width, double height) override {
        // With an offset of (-4, -20), a rectangle at (10, 30) sized 50 x 8 reaches the target at
        // (6, 10), still 50 x 8.
        target_.rectangle(x + dx_, y + dy_, width, height);
    }
    void polygon(const CanvasPoint* points, int count, FillRule rule) override;
    void ellipse(double x, double y, double width, double height) override {
        target_.ellipse(x + dx_, y + dy_, width, height);
    }
    void spline(const CanvasPoint* points, int count) override;
    void text(const char* s, double x, double y) override { target_.text(s, x + dx_, y + dy_); }

private:
    // The returned pointer leads into points_ and holds until the next polygon or spline, so the
    // target has to use or copy the points during the call.
    const CanvasPoint* shifted(const CanvasPoint* points, int count);

    // Held by reference: the target must outlive this canvas.
    Canvas& target_;
    double dx_, dy_;
    std::vector<CanvasPoint> points_;  // reused between primitives
};

// Sends each drawing call to a_ and then to b_ with the same arguments. The state setters are
// doubled too, so that both canvases draw the following shapes with the same pen, brush and text
// colour. A setting made directly on one of them does not reach the other.
class TeeCanvas : public Canvas {
public:
    TeeCanvas(Canvas& a, Canvas& b) : a_(a), b_(b) {}

    void setPen(CanvasColour colour, int width, PenStyle style) override {
        a_.setPen(colour, width, style);
        b_.setPen(colour, width, style);
    }
    void setBrush(CanvasColour colour) override {
        a_.setBrush(colour);
        b_.setBrush(colour);
    }
    void setNoBrush() override {
        a_.setNoBrush();
        b_.setNoBrush();
    }
    void setTextColour(CanvasColour colour) override {
        a_.setTextColour(colour);
        b_.setTextColour(colour);
    }
    void line(double x1, double y1, double x2, double y2) override {
        a_.line(x1, y1, x2, y2);
        b_.line(x1, y1, x2, y2);
    }
    void rectangle(double x, double y, double width, double height) override {
        a_.rectangle(x, y, width, height);
        b_.rectangle(x, y, width, height);
    }
    void polygon(const CanvasPoint* points, int count, FillRule rule) override {
        // Both canvases read the caller's own array; it is const, so the first cannot move the
        // points for the second.
        a_.polygon(points, count, rule);
        b_.polygon(points, count, rule);
    }
    void ellipse(double x, double y, double width, double height) override {
        a_.ellipse(x, y, width, height);
        b_.ellipse(x, y, width, height);
    }
    void spline(const CanvasPoint* points, int count) override {
        a_.spline(points, count);
        b_.spline(points, count);
    }
    void text(const char* s, double x, double y) override {
        a_.text(s, x, y);
        b_.text(s, x, y);
    }

private:
    // Both canvases belong to the caller and must outlive this object.
    Canvas& a_;
    Canvas& b_;
};

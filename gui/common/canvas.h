// Drawing surface shared by every window.
//
// Windows draw their pictures through Canvas so that the same drawing code
// runs on the screen (WxCanvas, into the window's backing bitmap) and in
// display-free tests (RecordingCanvas). Coordinates are doubles in window
// pixels; they are turned into device pixels by toPixel, and a primitive with
// a coordinate that is not a number is skipped (it lies nowhere on the screen).
#pragma once

#include <string>
#include <vector>

struct CanvasColour {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const CanvasColour& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const CanvasColour& o) const { return !(*this == o); }
};

enum class PenStyle { Solid, Dot };
enum class FillRule { OddEven, Winding };

struct CanvasPoint {
    double x = 0, y = 0;
};

// Device coordinates are kept within this bound: the toolkit and the X
// protocol wrap larger values into nonsense on the screen.
constexpr int PixelLimit = 1000000;

// Device pixel of a window coordinate: truncated toward zero and clamped to
// +-PixelLimit. False for NaN, which marks a primitive to skip.
bool toPixel(double v, int& pixel);

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void setPen(CanvasColour colour, int width, PenStyle style) = 0;
    // Solid fill for the closed shapes that follow.
    virtual void setBrush(CanvasColour colour) = 0;
    // Outline only for the closed shapes that follow.
    virtual void setNoBrush() = 0;
    virtual void setTextColour(CanvasColour colour) = 0;

    virtual void line(double x1, double y1, double x2, double y2) = 0;
    virtual void rectangle(double x, double y, double width, double height) = 0;
    virtual void polygon(const CanvasPoint* points, int count, FillRule rule) = 0;
    virtual void ellipse(double x, double y, double width, double height) = 0;
    // Smooth curve through the points (at least three are used).
    virtual void spline(const CanvasPoint* points, int count) = 0;
    // 8-bit text with its top-left corner at (x, y).
    virtual void text(const char* s, double x, double y) = 0;
    // Width of s in pixels as text() would draw it; a canvas without fonts
    // takes 7 pixels a character, about the default font's average.
    virtual double textWidth(const char* s) const;
};

// Lists the primitives with the drawing state they were drawn in.
class RecordingCanvas : public Canvas {
public:
    enum class Kind { Line, Rectangle, Polygon, Ellipse, Spline, Text };

    struct Pen {
        bool isDefault = true;  // the device's default pen, never set
        CanvasColour colour;
        int width = 1;
        PenStyle style = PenStyle::Solid;
    };
    struct Brush {
        enum class Mode { Default, Solid, None } mode = Mode::Default;
        CanvasColour colour;
    };

    struct Primitive {
        Kind kind;
        // Device pixels: line end points; rectangle and ellipse as x, y,
        // width, height in points[0] and points[1]; polygon and spline points.
        std::vector<int> xs, ys;
        std::string text;
        FillRule rule = FillRule::OddEven;
        Pen pen;
        Brush brush;
        bool textColourSet = false;
        CanvasColour textColour;
    };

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

    const std::vector<Primitive>& primitives() const { return list_; }
    void clear() { list_.clear(); }

private:
    // Converts the coordinates; false (nothing recorded) when one is NaN.
    bool start(Kind kind, const double* xy, int count, Primitive& p) const;

    std::vector<Primitive> list_;
    Pen pen_;
    Brush brush_;
    bool textColourSet_ = false;
    CanvasColour textColour_;
};

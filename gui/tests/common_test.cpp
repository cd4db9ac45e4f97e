// Shared window layer without a display: pixel clamping, field parsing,
// 8-bit texts, window slots, the recording canvas and the legends' numbers.
#include "gui/common/canvas.h"
#include "gui/common/legend_numbers.h"
#include "gui/common/wx_text.h"
#include "gui/main/kobru_frame.h"
#include "support/typed_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {
// Beyond plus or minus 1000000 a value is held at that limit, infinity included. A fraction is cut
// toward zero, so -12.7 gives -12 and not -13. NaN has no nearest pixel and is refused.
TEST(ToPixel, ClampsAndRejectsNaN) {
    const struct {
        double v;
        bool ok;
        int pixel;
    } cases[] = {
        {1e300, true, 1000000},
        {-1e300, true, -1000000},
        {std::numeric_limits<double>::infinity(), true, 1000000},
        {std::nan(""), false, 0},
        {12.7, true, 12},
        {-12.7, true, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        // None of the cases yields -7, so finding it afterwards shows that a refused value leaves
        // the caller's variable alone.
        int p = -7;
        EXPECT_EQ(toPixel(c.v, p), c.ok);
        EXPECT_EQ(p, c.ok ? c.pixel : -7);
    }
}

// A number at the start is enough; what follows it is ignored. The word "nan" and a number too
// large for a double are refused.
TEST(ParseLeading, NumbersAtTheStartOfAField) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } doubles[] = {
        {"12.7abc", true, 12.7}, {" -3.9", true, -3.9}, {"", false, 0},     {"abc", false, 0},
        {"1e3", true, 1000},     {"nan", false, 0},     {"1e999", false, 0}, {"- 3", false, 0},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(parseLeadingDouble(c.text, v), c.ok);
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -1);
        // The wxString overload has to agree with the plain one, also on refusal, where w must
        // still hold its own -1.
        double w = -1;
        EXPECT_EQ(parseLeadingDouble(wxString(c.text), w), c.ok);
        EXPECT_DOUBLE_EQ(w, v);
    }

    const struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {
        {"12.7", true, 12}, {" -4x", true, -4}, {"", false, 0}, {"x1", false, 0}, {"99999999999", true, INT_MAX},
    };
    // The whole-number reader stops at the decimal point, so "12.7" gives 12. On overflow it
    // differs from the real one: 99999999999 is accepted as INT_MAX, while "1e999" above is
    // refused.
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        int v = -1;
        EXPECT_EQ(parseLeadingInt(c.text, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -1);
        int w = -1;
        EXPECT_EQ(parseLeadingInt(wxString(c.text), w), c.ok);
        EXPECT_EQ(w, v);
    }
}

// A field of a dialog, real or whole, over the shared list of values that
// are not numbers, an empty field and a blank inside a number: each refused
// with what is wrong; numbers in every form, blanks around them and a unit
// after a blank read as typed.
TEST(FieldNumber, WhatIsNoNumberAsTypedIsRefused) {
    for (bool real : {true, false}) {
        SCOPED_TRACE(real ? "real" : "whole");
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            SCOPED_TRACE(v.typed);
            double x = -1;
            const std::string problem = fieldNumberProblem(v.typed, real, x);
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with the text; a reason may follow it.
            EXPECT_EQ(problem.rfind(std::string("the value \"") + shownInLog(v.typed) + "\" is not a number", 0), 0u)
                << problem;
            // The particular reason is held to the list for real fields only; a whole field may
            // word its refusal differently.
            if (real) {
                EXPECT_EQ(problem.rfind(std::string("the value \"") + shownInLog(v.typed) + "\" " + v.says, 0), 0u)
                    << problem;
            }
            EXPECT_EQ(x, -1);
        }
        double x = -1;
        EXPECT_EQ(fieldNumberProblem("", real, x), "the field is empty");
        EXPECT_EQ(fieldNumberProblem(" \t ", real, x), "the field is empty");
        EXPECT_EQ(fieldNumberProblem("1 000", real, x),
                  "the value \"1 000\" is not a number (a blank inside it: numbers are typed without one, 1000)");
        EXPECT_EQ(x, -1);
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        double x = -1;
        // An empty message means accepted. Only then is x written.
        EXPECT_EQ(fieldNumberProblem(std::string(" ") + v.typed + " m ", true, x), "");
        EXPECT_EQ(x, v.value);
    }
    double n = -1;
    EXPECT_EQ(fieldNumberProblem(" +12 ", false, n), "");
    EXPECT_EQ(n, 12.0);
    // The form counts, not the value: 12.0 equals a whole number but is refused because of its
    // decimal point.
    EXPECT_EQ(fieldNumberProblem("12.0", false, n), "the value \"12.0\" is not a number (a whole number stands here)");
}

TEST(Wx8, KeepsEveryByte) {
    // The hex escape ends before the r, which is no hex digit, so the literal holds three bytes.
    const wxString s = wx8("W\xE6r");
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(static_cast<int>(s[1].GetValue()), 0xE6);
    EXPECT_TRUE(wx8(nullptr).empty());
}

TEST(WindowSlots, FirstFreeClearAndReuse) {
    int windows[WindowSlots];
    int* table[WindowSlots] = {};
    EXPECT_EQ(firstFreeSlot(table), 0);
    for (int i = 0; i < 3; ++i) table[i] = &windows[i];
    EXPECT_EQ(firstFreeSlot(table), 3);
    // Freeing slot 1 leaves a hole below the taken slot 2. The search runs from the bottom, so it
    // finds 1 before 3.
    clearSlot(table, 1);
    EXPECT_EQ(table[1], nullptr);
    EXPECT_EQ(table[2], &windows[2]) << "only the window's own slot is freed";
    EXPECT_EQ(firstFreeSlot(table), 1);
    table[1] = &windows[1];
    for (int i = 3; i < WindowSlots; ++i) table[i] = &windows[i];
    EXPECT_EQ(firstFreeSlot(table), -1) << "all ten taken";
    // The two indexes just outside the table must be ignored: the table stays full.
    clearSlot(table, -1);
    clearSlot(table, WindowSlots);
    EXPECT_EQ(firstFreeSlot(table), -1);
    clearSlot(table, 9);
    EXPECT_EQ(firstFreeSlot(table), 9);

    // The main window's tables start empty.
    EXPECT_EQ(firstFreeSlot(MapWindows), 0);
    EXPECT_EQ(firstFreeSlot(ProfileWindows), 0);
}

TEST(RecordingCanvas, KeepsStateAndSkipsNaN) {
    // Each primitive carries the pen, brush and text colour that were in force when it was drawn,
    // so later changes must not reach back into earlier records.
    RecordingCanvas c;
    c.line(0, 0, 10, 10);
    c.setPen(CanvasColour{255, 0, 0}, 2, PenStyle::Dot);
    c.setNoBrush();
    c.line(std::nan(""), 0, 10, 10);
    const CanvasPoint tri[] = {{0, 0}, {10, 0}, {5, 1e300}};
    c.polygon(tri, 3, FillRule::Winding);
    c.setTextColour(CanvasColour{0, 0, 255});
    c.text("a", 1.9, 2.1);

    const auto& p = c.primitives();
    // Four drawing calls leave three records: the line with the NaN end is dropped, while the
    // polygon's 1e300 is only held at the pixel limit.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(p[0].pen.isDefault);
    EXPECT_EQ(p[0].brush.mode, RecordingCanvas::Brush::Mode::Default);
    EXPECT_EQ(p[1].kind, RecordingCanvas::Kind::Polygon);
    EXPECT_EQ(p[1].rule, FillRule::Winding);
    EXPECT_EQ(p[1].ys[2], PixelLimit);
    EXPECT_FALSE(p[1].pen.isDefault);
    EXPECT_EQ(p[1].pen.width, 2);
    EXPECT_EQ(p[1].pen.style, PenStyle::Dot);
    EXPECT_EQ(p[1].brush.mode, RecordingCanvas::Brush::Mode::None);
    EXPECT_EQ(p[2].text, "a");
    EXPECT_EQ(p[2].xs[0], 1);
    EXPECT_TRUE(p[2].textColourSet);
    EXPECT_EQ(p[2].textColour, (CanvasColour{0, 0, 255}));
}

// Five significant digits are kept and trailing zeros dropped: 1013.189551 becomes 1013.2. A value
// as tiny as 2.5e-15 reads as 0, without a minus sign when negative.
TEST(LegendNumbers, PlainDecimalsWithoutExponent) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{1.00167, "1.0017"}, {1013.189551, "1013.2"}, {0.000123456, "0.00012346"}, {2.5e-15, "0"},
                 {-2.5e-15, "0"},     {-1.25, "-1.25"},       {0, "0"},                     {1.9109e6, "1910900"},
                 {5e-7, "0.0000005"}, {40, "40"}};
    for (const auto& c : cases) EXPECT_EQ(plainNumber(c.v), c.text) << c.v;
}

// The result is the largest 1, 2 or 5 times a power of ten that does not exceed the given length:
// 35.79 gives 20, 19.99 gives 10, and 100 stays 100.
TEST(LegendNumbers, RoundLengthsOfScaleBars) {
    const struct {
        double longest, round;
    } cases[] = {{35.79, 20}, {7.2, 5}, {0.14, 0.1}, {100, 100}, {0.5, 0.5}, {19.99, 10}, {2e-6, 2e-6}, {1234, 1000}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundLength(c.longest), c.round) << c.longest;
    // Zero and infinity have no such round number below them and come back unchanged.
    EXPECT_EQ(roundLength(0), 0);
    EXPECT_TRUE(std::isinf(roundLength(std::numeric_limits<double>::infinity())));
}
}  // namespace

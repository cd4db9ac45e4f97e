// Fitting a picture into the free boxes of a view: the whole picture inside
// the chosen box and centred there, the box that shows it largest chosen, a
// long profile stretched to fill its box, arrows about a cell or 30 px long.
#include "gui/views/view_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The screen rectangle of the picture under the fit (the views' mapping).
struct Rect {
    double left, top, right, bottom;
};
Rect placed(const PictureExtent& e, const ViewFit& f, int H) {
    const double s = f.zoom * e.base;
    const double v = f.vertical;
    return {f.offsetX + e.u0 * s, H - f.offsetY - (e.v0 + e.height) * s * v, f.offsetX + (e.u0 + e.width) * s,
            H - f.offsetY - e.v0 * s * v};
}

PictureExtent extent(double u0, double v0, double width, double height, double base, double cell) {
    PictureExtent e;
    e.valid = true;
    e.u0 = u0;
    e.v0 = v0;
    e.width = width;
    e.height = height;
    e.base = base;
    e.cell = cell;
    return e;
}

TEST(ViewFit, ThePictureLiesCentredInTheBoxThatShowsItLargest) {
    const int W = 600, H = 440;
    const struct {
        const char* name;
        PictureExtent e;
        std::vector<FitBox> boxes;
        int chosen;
    } cases[] = {
        // A channel ten times longer than wide, its picture starting one cell
        // before the mapping's origin: the wide top band wins.
        {"channel", extent(-5, -1, 105, 11, 4.19, 5), {{20, 8, W - 20, 145}, {380, 8, W - 10, H - 8}}, 0},
        // A square basin: the tall right band shows it larger.
        {"basin", extent(0, 0, 50, 50, 8.8, 2), {{20, 8, W - 20, 145}, {380, 8, W - 10, H - 8}}, 1},
        {"one box", extent(3, 2, 10, 1, 44, 1), {{20, 82, W - 20, H - 110}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewFit f = fitPicture(c.e, H, c.boxes, false);
        const Rect r = placed(c.e, f, H);
        const FitBox& b = c.boxes[c.chosen];
        EXPECT_GE(r.left, b.left);
        EXPECT_LE(r.right, b.right);
        EXPECT_GE(r.top, b.top - 1);
        EXPECT_LE(r.bottom, b.bottom + 1);
        // Centred, and touching the box on the tighter side.
        EXPECT_NEAR(r.left - b.left, b.right - r.right, 2.0);
        EXPECT_NEAR(r.top - b.top, b.bottom - r.bottom, 2.0);
        EXPECT_TRUE(std::fabs(r.right - r.left - (b.right - b.left)) < 3 ||
                    std::fabs(r.bottom - r.top - (b.bottom - b.top)) < 3);
    }
}

TEST(ViewFit, AStretchedProfileFillsItsBoxAndNeverFlattens) {
    const int H = 440;
    const FitBox box{20, 162, 580, H - 55};
    // 100 m long, 1 m deep: exaggerated until the depth fills the box.
    PictureExtent shallow = extent(0, 0, 100, 1, 4.4, 5);
    ViewFit f = fitPicture(shallow, H, {box}, true);
    Rect r = placed(shallow, f, H);
    EXPECT_NEAR(r.right - r.left, 560, 2.5);
    EXPECT_NEAR(r.bottom - r.top, box.bottom - box.top, 2.5);
    EXPECT_GT(f.vertical, 30);
    // Deeper than the box allows at full length: true proportions, smaller.
    PictureExtent deep = extent(0, 0, 10, 20, 20, 1);
    f = fitPicture(deep, H, {box}, true);
    EXPECT_DOUBLE_EQ(f.vertical, 1.0);
    r = placed(deep, f, H);
    EXPECT_LE(r.bottom - r.top, box.bottom - box.top + 1);
    EXPECT_GE(r.left, box.left);
}

TEST(ViewFit, TheFastestArrowIsACellOrThirtyPixelsLong) {
    const FitBox box{20, 100, 580, 350};
    const struct {
        double cell;  // metres
        double pixels;
    } cases[] = {{1, MinArrowPixels}, {20, 20 * 5.58}};  // 558 px of box for 100 m
    for (const auto& c : cases) {
        const PictureExtent e = extent(0, 0, 100, 10, 4.4, c.cell);  // fitted at 5.6 px/m
        const ViewFit f = fitPicture(e, 440, {box}, false);
        EXPECT_NEAR(f.vectorScale * e.base, c.pixels, 0.01) << "the longest arrow in pixels";
    }
}

TEST(ViewFit, NothingToFitLeavesTheStartingView) {
    const ViewFit f = fitPicture(PictureExtent{}, 440, {{20, 100, 580, 350}}, false);
    EXPECT_EQ(f.zoom, 1.0);
    EXPECT_EQ(f.offsetX, 0);
    EXPECT_EQ(f.vectorScale, 1.0);
}
}  // namespace

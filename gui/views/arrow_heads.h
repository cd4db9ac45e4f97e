// The head of a velocity arrow, shared by every view that draws arrows.
#pragma once

struct ArrowHead {
    int x1, y1;  // end of the first head line (the second runs from the tip too)
    int x2, y2;
};

// Head lines of the arrow from (x0, y0) to the tip (x1, y1), in pixels: each
// ends about 3/8 of the arrow back from the tip and 1/8 to the side, from
// three integer halvings (truncating toward zero). Sums are taken in 64 bits,
// so any pair of clamped pixel coordinates is safe.
ArrowHead arrowHeads(int x0, int y0, int x1, int y1);

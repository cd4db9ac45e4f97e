// The plan box of the grid: the smallest axis-aligned box holding the grid
// points of the blocks, widened on every side by the longest side of a grid
// cell found in them. Input points outside it (geodata, interpolation
// points) lie more than one grid cell away from the grid.
#pragma once

struct BlockRecord;

struct PlanBox {
    double x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Over the grid points i = istart - 1 .. iend, j = jstart - 1 .. jend of the
// blocks 1..NoBlocks that `take` accepts (every block when it is null). Empty
// when no grid exists or no such block has a point.
PlanBox gridPlanBox(bool (*take)(const BlockRecord&) = nullptr);

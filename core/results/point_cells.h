// The four cells around a plan point that the point results interpolate
// from: the nearest top cell D (by its first corner point, within 10 000 m),
// its south S and west W neighbours and the south-west cell SW.
#pragma once

#include <vector>

struct PointCells {
    int cell[4];       // D, S, W, SW; 0 = none
    double weight[4];  // 1 / (distance to the cell centre + 1e-6); 0 for a missing cell
};

// The top cells (no cell above) in cell order with their first corner
// points, gathered once per writer call so that each point's search runs
// over a short contiguous list.
struct TopCells {
    std::vector<int> cell;
    std::vector<double> x, y;
    void gather();
};

// Finds the cells of (x, y); false when no top cell lies within 10 000 m.
// A strictly smaller distance wins, so of equal distances the first cell in
// cell order stays.
bool findPointCells(const TopCells& tops, double x, double y, PointCells& out);

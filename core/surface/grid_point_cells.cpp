/*
 * Finds the cells around a grid point in steps that rewrite one caller-owned array: a plan lookup,
 * then gap filling through side neighbours, with the climb to top cells separate.
 */
#include "core/surface/grid_point_cells.h"

#include "core/surface/level_blocks.h"

void gridPointLowestCells(int i, int j, int cells[4])
{
    cells[CornerE] = columnBottom(i, j);
    cells[CornerD] = columnBottom(i, j + 1);
    cells[CornerF] = columnBottom(i + 1, j + 1);
    cells[CornerG] = columnBottom(i + 1, j);
}

int completeGridPointCells(int cells[4])
{
    int& e = cells[CornerE];
    int& d = cells[CornerD];
    int& f = cells[CornerF];
    int& g = cells[CornerG];
    // The order matters: with only f set, d and g are found from it, but the rules for e have
    // already passed, so the count is 3.
    if (d > 0 && e <= 0) e = Ccells[d];
    if (e <= 0 && g > 0) e = Ccellw[g];
    if (e > 0 && d <= 0) d = Ccelln[e];
    if (d <= 0 && f > 0) d = Ccellw[f];
    if (d > 0 && f <= 0) f = Ccelle[d];
    if (f <= 0 && g > 0) f = Ccelln[g];
    if (e > 0 && g <= 0) g = Ccelle[e];
    if (g <= 0 && f > 0) g = Ccells[f];
    int n = 0;
    for (int s = 0; s < 4; ++s)
        if (cells[s] > 0) ++n;
    return n;
}

void toTopCells(int cells[4])
{
    for (int s = 0; s < 4; ++s)
        if (cells[s] > 0) cells[s] = topOf(cells[s]);
}

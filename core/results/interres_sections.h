// Products along the line of the interpolation points: the discharge per unit
// width "interres14" and the vertical VTK sections of velocity
// ("ParaView2c.vtk") and concentration ("ParaView2cc.vtk", at the cell levels
// or on evenly spaced levels). Each is written when F 48 or the eleventh
// F 329 switch asks for it; P 10 or P 15 number the names.
#pragma once

// One point of the line with the four cells it interpolates from: D the
// nearest top cell, its south S and west W neighbours and the south-west cell
// SW (0: none), each weighted 1 / (plan distance to its centre + 1e-6), 0 for
// a missing cell. found is false for a point without a top cell within
// 10 000 m: it has no cells, and its values, levels and q are 0.
struct SectionPoint {
    double x, y;
    int breakAfter;  // 1: the line is broken after this point
    bool found;
    int cell[4];
    double weight[4];
};

// Writes the products the switches ask for along points[0..n-1]; the cells of
// the points are searched once per call by the caller.
void writeSectionProducts(const SectionPoint* points, int n);

// The value of the per-cell field at level z in the column of cell c, linear
// between the two cell centres around z (extrapolated beyond the lowest and
// the top centre); values[c] when c has no cell on that side.
double interresValue(const double* values, double z, int c);

// An STL surface turned into geodata and vegetation files: "stlfile.stl" (a
// closed solid) becomes "geodata.sl" (the first vertex of every triangle) and
// "vegdata.sl" (per column of block 1 a density profile, 1000 inside the
// solid and 0 outside, with ramps of width F 551).
#pragma once

// One triangle of the solid: its three vertices.
struct StlTriangle {
    double x[3], y[3], z[3];
};

// 0 after writing both files, -1 when the STL file holds no triangle, when
// there is no grid with bed cells, or when memory runs out. A missing STL file
// or an output file that cannot be created ends the process with -4.
int convertStlToVegdata();

// 1 when plan point (x, y) lies inside or on a clockwise triangle, -1 inside
// or on a counter-clockwise one, else 0.
int pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3);

// Level at plan point (x, y) of the plane through the triangle's vertices.
// The triangle must not stand vertical (see triangleHasLevel).
double triangleLevel(const StlTriangle& t, double x, double y);

// False for a triangle standing (nearly) vertical or of no area: a vertical
// through a point meets it in no single level.
bool triangleHasLevel(const StlTriangle& t);

// Per column of block 1: the levels met (VegData time 0, variable 0) sorted
// upward with their orientations (variable 1), and pairs of levels closer
// than 1e-4 (a vertical through a shared triangle edge) removed.
void sortColumnLevels();

// The geodata points in memory: surveyed bed points read from "geodata" (or
// one of its alternative files), with the F 225 scale and offset applied.
#pragma once

// Points 0 .. NoGeoPoints - 1 (NoGeoPoints is in run_state.h); each array has
// room for NoGeoPoints + 5002 elements, the spare room for points that the grid
// editor appends. Null until the first reading.
extern double* xg;
extern double* yg;
extern double* zg;
extern int* GeoPointMark;

// Reads the geodata file anew into newly allocated arrays and sets
// NoGeoPoints. Returns -1 when "ravavu.bed" cannot be created, -2 when no
// geodata file exists, 0 when the file found cannot be opened a second time
// (StatusText then names it), otherwise the number of bytes of the arrays
// that could not be allocated (0 after a complete reading).
double readGeodata();

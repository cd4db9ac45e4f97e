// The geodata points in memory: surveyed bed points read from "geodata" (or
// one of its alternative files), with the F 225 scale and offset applied to
// the lettered form. The arrays and their counts live in core/model
// (arrays.h, run_state.h).
#pragma once

#include "core/model/arrays.h"
#include "core/model/run_state.h"

// Reads the geodata file anew into newly allocated arrays and publishes them
// with NoGeoPoints. Returns -1 when "ravavu.bed" cannot be created (StatusText
// then says so), -2 when no geodata file exists, 0 when the file found cannot
// be opened a second time (StatusText then names it), otherwise the number of
// bytes of the arrays that could not be allocated (0 after a complete
// reading; on a failure the earlier arrays stay and NoGeoPoints is 0).
// A raster ("trumvel") that cannot be read ends the process with -1.
double readGeodata();

// The name of the file the last reading found ("geodata", "geodatk", ...),
// "" when none was found.
const char* geodataFileName();

#pragma once
// A straight reach of 21 x 5 grid points (20 columns along, 4 across, 3 m
// wide each) with its bed falling evenly to the outlet: the sediment flume
// tests that compare runs of one reach at several settings build it here.
#include <string>

struct ShortReach {
    const char* name;
    double dx, fall, depth, strickler, discharge;
    const char* sediment;  // the lines of the sand or gravel
};

// koosurf: the water surface parallel to the bed at the depth.
std::string shortReachKoosurf(const ShortReach& r);

// The grid, roughness, discharge and relaxation lines every run of the reach takes.
std::string shortReachLines(const ShortReach& r);

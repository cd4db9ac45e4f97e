/*
 * Keeps one table of function pointers and sends every upper:: call through it: the forwarder
 * passes its pointer and name to a null check, then calls what comes back with its own arguments.
 */
#include "core/model/upward_calls.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Filled before main runs (core/run/upward_wiring.cpp) and only read after.
UpwardCalls Installed;

// Hands the pointer back uncalled, so the second parentheses in each forwarder make the call and
// int results pass through.
template <typename F>
F installed(F f, const char* name) {
    if (!f) {
        std::fprintf(stderr, "KOBRU: %s is called before the program installed it\n", name);
        std::abort();
    }
    return f;
}

}  // namespace

// Replaces the whole table: a member left null in calls also clears a function installed earlier.
void installUpwardCalls(const UpwardCalls& calls) { Installed = calls; }

namespace upper {

void solveComponents() { installed(Installed.solveComponents, "solveComponents")(); }
void waterQualitySources() { installed(Installed.waterQualitySources, "waterQualitySources")(); }
int groundwater() { return installed(Installed.groundwater, "groundwater")(); }
int ComputeSlideLocation() { return installed(Installed.ComputeSlideLocation, "ComputeSlideLocation")(); }
int removeEmptyLayers(int b) { return installed(Installed.removeEmptyLayers, "removeEmptyLayers")(b); }
void readBedangle() { installed(Installed.readBedangle, "readBedangle")(); }
void dredging() { installed(Installed.dredging, "dredging")(); }
void computeBedmove(int b) { installed(Installed.computeBedmove, "computeBedmove")(b); }
void erodedSolidComposition(int b, double* out, double x) {
    installed(Installed.erodedSolidComposition, "erodedSolidComposition")(b, out, x);
}
void layerFromColumns() { installed(Installed.layerFromColumns, "layerFromColumns")(); }

}  // namespace upper

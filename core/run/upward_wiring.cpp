// Installs the calls that go up the order of the subsystems
// (core/model/upward_calls.h) while the program starts. The build compiles
// this file into every program that links the core (not into the core
// library, whose unreferenced objects a link would drop), so no program
// computes without them.
#include "core/flow/depth_averaged.h"
#include "core/model/upward_calls.h"
#include "core/morphology/bed_layer_updates.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/cohesion.h"
#include "core/morphology/dredging.h"
#include "core/morphology/groundwater.h"
#include "core/morphology/slides.h"
#include "core/sediment/components.h"
#include "core/sediment/water_quality_sources.h"

namespace {

UpwardCalls upwardCalls() {
    UpwardCalls calls;
    calls.solveComponents = solveComponents;
    calls.waterQualitySources = waterQualitySources;
    calls.groundwater = groundwater;
    calls.ComputeSlideLocation = ComputeSlideLocation;
    calls.removeEmptyLayers = removeEmptyLayers;
    calls.readBedangle = readBedangle;
    calls.dredging = dredging;
    calls.computeBedmove = computeBedmove;
    calls.erodedSolidComposition = erodedSolidComposition;
    calls.layerFromColumns = layerFromColumns;
    return calls;
}

const bool Wired = (installUpwardCalls(upwardCalls()), true);

}  // namespace

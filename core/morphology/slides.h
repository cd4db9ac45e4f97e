// Sand slides on the slide block.
#pragma once

#include "core/model/run_state.h"

// Factor of safety of each slide (element 0 and slide numbers 1 to 2999);
// element 0 is read by the soil-body viscosity of the flow.
extern double SlideSafetyFactor[MaxSlideMarkers];

// Movement of a slide: a flow computation on the slide block in slide mode,
// then the slide location. The result is not used.
int slideMovement();

// Stability of the slide block and the location of the slide. The result is not used.
int ComputeSlideLocation();

// The block slides of F 236 3: moves the slide block; returns the result of
// the surface update that follows the move.
int blockSlides();

#include "core/morphology/slides.h"

double SlideSafetyFactor[MaxSlideMarkers];

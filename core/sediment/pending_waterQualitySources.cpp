// Placeholder. Stops the run: the constituent sources of F 50.
#include "core/sediment/water_quality_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void waterQualitySources() { notAvailable("waterQualitySources", 0, "water-quality constituents F 50 %d", Fint(50)); }

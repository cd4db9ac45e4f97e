// Placeholder. Stops the run: the vegetation of F 115.
#include "core/flow/flow_sources.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void vegetationParameters() { notAvailable("vegetationParameters", 0, "vegetation F 115 %d", Fint(115)); }

// Placeholder. Stops the run: run letter I.
#include "core/sediment/bed_concentration.h"
#include "core/model/pending_calls.h"

int concRijn() { return notAvailable("concRijn", 0, "run letter I (reference concentrations)"); }

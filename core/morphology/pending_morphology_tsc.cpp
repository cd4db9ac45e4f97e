// Placeholder. Stops the run: run letter S and the window's "&Sediments".
#include "core/morphology/utsc.h"
#include "core/model/pending_calls.h"

int morphology_tsc() { return notAvailable("morphology_tsc", 0, "run letter S (sediment and bed run)"); }

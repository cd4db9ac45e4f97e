// Placeholder. Stops the run: the Tecplot brick file of F 329 and F 48.
#include "core/results/tecplot_files.h"
#include "core/model/pending_calls.h"

void writeTecplotFE() { notAvailable("writeTecplotFE", 0, "Tecplot brick file (F 329, F 48)"); }

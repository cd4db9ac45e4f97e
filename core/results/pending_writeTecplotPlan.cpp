// Placeholder. Stops the run: the Tecplot plan files of F 329 and F 48.
#include "core/results/tecplot_files.h"
#include "core/model/pending_calls.h"

void writeTecplotPlan(int) { notAvailable("writeTecplotPlan", 0, "Tecplot plan file (F 329, F 48)"); }

#include "core/results/tecplot_files.h"

// Placeholder until this file is written: nothing is written.
void writeTecplotPlan(int) {}

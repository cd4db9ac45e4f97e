#include "core/results/fraction_files.h"

// Placeholder until this file is written: nothing is written.
void writeFracres(int) {}

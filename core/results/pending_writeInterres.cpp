#include "core/results/interres_file.h"

// Placeholder until this file is written: nothing is written.
void writeInterres(int) {}

#include "core/results/bed_vtk_files.h"

// Placeholder until this file is written: nothing is written.
void writeParaBed2DC(int, int) {}

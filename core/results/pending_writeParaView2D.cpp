#include "core/results/paraview_files.h"

// Placeholder until this file is written: nothing is written.
void writeParaView2D(int, int) {}

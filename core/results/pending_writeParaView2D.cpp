// Placeholder. Stops the run: the ParaView plan files of F 329 and F 48 and the window's "Save paraview2d".
#include "core/results/paraview_files.h"
#include "core/model/pending_calls.h"

void writeParaView2D(int, int) { notAvailable("writeParaView2D", 0, "ParaView 2D file (F 329, F 48)"); }

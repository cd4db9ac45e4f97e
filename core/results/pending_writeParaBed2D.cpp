// Placeholder. Stops the run: the ParaView bed lines of F 329 and F 449.
#include "core/results/bed_vtk_files.h"
#include "core/model/pending_calls.h"

void writeParaBed2D(int, int) { notAvailable("writeParaBed2D", 0, "ParaView bed line file (F 329, F 449)"); }

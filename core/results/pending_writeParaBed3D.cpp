// Placeholder. Stops the run: the ParaView bed file of F 449.
#include "core/results/bed_vtk_files.h"
#include "core/model/pending_calls.h"

void writeParaBed3D(int) { notAvailable("writeParaBed3D", 0, "ParaView 3D bed file (F 449)"); }

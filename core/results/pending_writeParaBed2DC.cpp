// Placeholder. Stops the run: the ParaView bed cross-sections of F 449 and F 522.
#include "core/results/bed_vtk_files.h"
#include "core/model/pending_calls.h"

void writeParaBed2DC(int, int) { notAvailable("writeParaBed2DC", 0, "ParaView bed cross-section file (F 449, F 522)"); }

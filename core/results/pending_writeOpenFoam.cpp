// Placeholder. Stops the run: the window's "Write OpenFOAM files".
#include "core/results/openfoam_file.h"
#include "core/model/pending_calls.h"

void writeOpenFoam() { notAvailable("writeOpenFoam", 0, "OpenFOAM files"); }

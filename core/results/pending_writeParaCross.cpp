// Placeholder. Stops the run: the cross-section VTK files of P 18.
#include "core/results/section_files.h"
#include "core/model/pending_calls.h"

void writeParaCross(int, int) { notAvailable("writeParaCross", 0, "cross-section files of P 18"); }

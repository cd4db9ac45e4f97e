// Placeholder. Stops the run: the section files along the interpolation points.
#include "core/results/section_files.h"
#include "core/model/pending_calls.h"

void writeSectionFiles(int) { notAvailable("writeSectionFiles", 0, "section files along the interpol points (F 48, F 329)"); }

// Placeholder. Stops the run: run letter U and the window's "Read unstruc".
#include "core/input/unstruc_reading.h"
#include "core/model/pending_calls.h"

int ReadUnstructure() { return notAvailable("ReadUnstructure", 1, "run letter U (read the unstructured grid)"); }

// Placeholder. Stops the run: the window's "Save koordina".
#include "core/results/koordina_file.h"
#include "core/model/pending_calls.h"

void writeKoordina() { notAvailable("writeKoordina", 0, "koordina file"); }

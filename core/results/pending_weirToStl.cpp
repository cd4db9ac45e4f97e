// Placeholder. Stops the run: run letter Z.
#include "core/results/weir_stl.h"
#include "core/model/pending_calls.h"

int weirToStl() { return notAvailable("weirToStl", 0, "run letter Z (weir surface STL file)"); }

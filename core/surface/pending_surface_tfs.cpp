// Placeholder. Stops the run: the top-cell surface of F 36 1 and 11 to 19.
#include "core/surface/surface_tfs.h"
#include "core/model/case_params.h"
#include "core/model/pending_calls.h"

void surface_tfs(int, int) { notAvailable("surface_tfs", 0, "surface method F 36 %d (top-cell surface)", Fint(36)); }

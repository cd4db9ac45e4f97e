// Placeholder. Stops the run: reading the geodata file (a window command).
#include "core/grid/geodata.h"
#include "core/model/pending_calls.h"

double readGeodata() { return notAvailable("readGeodata", -2, "reading the geodata file"); }

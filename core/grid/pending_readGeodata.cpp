#include "core/grid/geodata.h"
#include "core/model/pending_calls.h"

// Placeholder until the geodata reader is built: the call is recorded and
// answered as if no geodata file existed.
double readGeodata() { return pendingCall("readGeodata", -2); }

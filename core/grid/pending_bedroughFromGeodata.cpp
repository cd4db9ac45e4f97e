#include "core/grid/roughness_geodata.h"
#include "core/model/pending_calls.h"

// Placeholder until the roughness estimate is built: the call is recorded.
int bedroughFromGeodata() { return pendingCall("bedroughFromGeodata"); }

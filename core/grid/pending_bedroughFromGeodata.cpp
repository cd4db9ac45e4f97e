// Placeholder. Stops the run: run letter K.
#include "core/grid/roughness_geodata.h"
#include "core/model/pending_calls.h"

int bedroughFromGeodata() {
    return notAvailable("bedroughFromGeodata", 0, "run letter K (bed roughness from geodata)");
}

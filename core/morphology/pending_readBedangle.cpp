// Placeholder. Stops the run when the case has a "bedangle" file; silent without one.
#include "core/morphology/cohesion.h"
#include "core/model/pending_calls.h"

#include <cstdio>

void readBedangle() {
    if (std::FILE* f = std::fopen("bedangle", "r")) {
        std::fclose(f);
        notAvailable("readBedangle", 0, "bed-angle file bedangle (F 274)");
    } else {
        pendingCall("readBedangle");
    }
}

// Placeholder. Stops the run when a "bedrough" file exists; silent without one (the F 16 roughness stays).
#include "core/input/roughness_files.h"
#include "core/model/pending_calls.h"

#include <cstdio>

void readBedrough() {
    if (std::FILE* f = std::fopen("bedrough", "r")) {
        std::fclose(f);
        notAvailable("readBedrough", 0, "bed roughness file bedrough");
    } else {
        pendingCall("readBedrough");
    }
}

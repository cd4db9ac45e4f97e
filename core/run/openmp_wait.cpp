#include "core/run/openmp_wait.h"

#include <cstdlib>
#include <unistd.h>

void chooseOpenMPWait(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT")) return;
    if (setenv("GOMP_SPINCOUNT", OpenMPSpinCount, 0) != 0 || !argv) return;
    execv("/proc/self/exe", argv);
    // Still here: no new start, the runtime's own default holds.
}

// Headless driver: runs the start-up computation on the case in the current
// folder, as the windowed program's start-up does, and waits for it. For
// tests, benchmarks and machines without a display.
//
// Exit status: 0 when every run letter was executed; 2 when the start-up run
// ended early (allocation failure, a letter that stopped it); 3 when every
// letter was executed but the last steady water-flow run reached its K 1
// iteration limit without "Solution converged" (the log says "Solution not
// converged after ..."). The codes of the program's own exits pass through
// unchanged: input errors, letter X (0), and 255 (exit -1) for an option or
// letter this version does not have ("Not available in this version: ...").
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"
#include "core/model/run_state.h"

#include <cstdio>

int main(int, char** argv) {
    chooseOpenMPWait(argv);
    startComputationThread();
    waitForStartupRun();
    std::printf("%s\n", StatusText.get().c_str());
    std::fflush(stdout);
    if (!StartupRunCompleted.load()) return 2;
    return FlowNotConverged.load() ? 3 : 0;
}

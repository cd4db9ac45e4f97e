// Headless driver: runs the start-up computation on the case in the current
// folder, as the windowed program's start-up does, and waits for it. For
// tests, benchmarks and machines without a display.
//
// Exit status: 0 when every run letter was executed, 2 when the start-up run
// ended early (allocation failure, a letter that stopped it); the codes of
// the program's own exits (input errors, letter X) pass through unchanged.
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
    return StartupRunCompleted.load() ? 0 : 2;
}

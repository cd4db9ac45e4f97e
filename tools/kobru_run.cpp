// Headless driver: runs the start-up computation on the case in the current
// folder, as the windowed program's start-up does, and waits for it. For
// tests, benchmarks, scripts and machines without a display.
//
// Exit status (README.md has the table): 0 when every run letter was executed
// and the last water-flow run converged or went through its time steps (or
// no flow was computed); 2 when the start-up run ended early (allocation
// failure, a letter that stopped it) or F 2 holds no run letter; 3 when the last steady flow run stopped
// without convergence ("Solution not converged after ..."); 4 when it
// diverged or stopped on another error; 5 when the computation reached a halt
// point: nobody can release it here, so the log's last line names it and the
// process ends; 6 when a file could not be written (a full disk, a file-size
// limit), before all of these, or when the case folder cannot be written to.
// Letter X ends the process with the same status, as the run stands there.
// The codes of the program's own exits pass through unchanged,
// as the shell sees them (exit -1 is 255, -4 is 252): 1 for a data set the
// control-file reader rejects, the codes of the input and size errors, 255
// for a letter whose work cannot be done (W or S without a grid, H when
// "unstruc" cannot be written).
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"

#include <cstdio>

namespace {

constexpr int ExitEndedEarly = 2;
constexpr int ExitNotConverged = 3;
constexpr int ExitStoppedOnError = 4;
constexpr int ExitHalted = 5;

[[noreturn]] void endAtHalt(int point, const char* text) {
    logPrintf("Halted at pause point %d: %s\n", point, text);
    std::printf("%s\n", text);
    fatalExit(fileWriteFailed() ? WriteFailedExit : ExitHalted);
}

int outcomeStatus(FlowOutcome outcome) {
    switch (outcome) {
    case FlowOutcome::NotConverged: return ExitNotConverged;
    case FlowOutcome::Diverged:
    case FlowOutcome::StoppedOnError: return ExitStoppedOnError;
    case FlowOutcome::Halted: return ExitHalted;
    default: return 0;
    }
}

// The status of the run as it stands: a lost file first (whatever the flow
// did, what a script would read next is missing or cut), then a start-up run
// that ended early, then how the last flow run ended.
int runStatus(bool lettersDone) {
    if (fileWriteFailed()) return WriteFailedExit;
    if (!lettersDone) return ExitEndedEarly;
    // F 2 without a run letter: nothing was computed.
    if (StartupRunLetters.load() == 0) return ExitEndedEarly;
    return outcomeStatus(lastFlowOutcome());
}

// Letter X: every letter before it has run.
int letterXStatus() { return runStatus(true); }

}  // namespace

int main(int, char** argv) {
    chooseOpenMPWait(argv);
    ignoreFileSizeSignal();
    setUnreleasableHoldHandler(endAtHalt);
    setLetterXStatus(letterXStatus);
    startComputationThread();
    waitForStartupRun();
    // A run that computed nothing must not read as one that finished.
    const bool nothingRun = StartupRunCompleted.load() != 0 && StartupRunLetters.load() == 0;
    std::printf("%s\n", nothingRun ? "No run letter in F 2, nothing computed" : StatusText.get().c_str());
    std::fflush(stdout);
    return runStatus(StartupRunCompleted.load() != 0);
}

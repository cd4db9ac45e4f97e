// Headless driver: runs the start-up computation on the case in the current
// folder, as the windowed program's start-up does, and waits for it. For
// tests, benchmarks, scripts and machines without a display.
//
// Exit status (README.md has the table): 0 when every run letter was executed
// and the last water-flow run converged or went through its time steps (or
// no flow was computed); 2 when the start-up run ended early (allocation
// failure, a letter that stopped it) or F 2 holds no run letter that computes
// anything (none, or only T and X); 3 when the last steady flow run stopped
// without convergence ("Solution not converged after ..."), or the flow of
// the last sediment run did not settle (its water surface was due for
// updates and never moved, its flow did not come back below the update's
// limit after the last update, or most of its steps moved their sand on a
// flow far above F 54); 4 when it
// diverged or stopped on another error; 5 when the computation reached a halt
// point: nobody can release it here, so the log's last line names it and the
// process ends; 6 when a file could not be written (a full disk, a file-size
// limit), before all of these, or when the case folder cannot be written to.
// Letter X ends the process with the same status, as the run stands there.
// A run that ends with a status other than 0, 6 or 7 (which have their own
// rules) also writes the log's last line, the one that says why, to stderr
// (a run that computed nothing has said so there already).
// The program's own error exits end with their code turned into a status
// below 128 (core/model/exit_status.h): 1 for the control file (a data set
// the reader rejects, every "Error in control file: ..."), 2 when letter U
// cannot read the grid, 20 + n for the code -n of an input or size error (-1
// for a letter whose work cannot be done: W or S without a grid, H when
// "unstruc" cannot be written), 120 for the others (koosurf.nes).
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"
#include "core/run/run_end.h"
#include "core/run/run_letters.h"
#include "core/model/exit_status.h"
#include "core/model/fatal_notice.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"

#include <cstdio>
#include <string>

namespace {

[[noreturn]] void endAtHalt(int point, const char* text) {
    logPrintf("%s\n", haltEndLine(point, text ? text : "").c_str());
    std::printf("%s\n", text);
    fatalExit(fileWriteFailed() ? WriteFailedExit : HaltedExit);
}

// Letter X: every letter before it has run.
int letterXStatus() { return runEndStatus(true); }

}  // namespace

int main(int, char** argv) {
    chooseOpenMPWait(argv);
    ignoreFileSizeSignal();
    setUnreleasableHoldHandler(endAtHalt);
    setLetterXStatus(letterXStatus);
    setFatalNotice(sayEndOnStderr);
    startComputationThread();
    waitForStartupRun();
    // A run that computed nothing must not read as one that finished.
    const bool nothingRun = StartupRunCompleted.load() != 0 && StartupRunLetters.load() == 0;
    std::printf("%s\n", nothingRun ? "No run letter in F 2, nothing computed" : StatusText.get().c_str());
    std::fflush(stdout);
    const int status = startupRunStatus();
    sayStatusOnStderr(status);
    return status;
}

// How the start-up run ended, as the windows say it once it has finished: the
// verdict for the status line, the notice with the status the batch program
// kobru_run ends the same run with, and the box of a run that stopped on an
// error. The start-up run is how most cases are run in the windows; before,
// every ending read " Initial run finished".
#pragma once

#include <string>

struct StartupVerdict {
    int status = 0;      // kobru_run's status for the run (core/run/run_control.h)
    std::string line;    // the verdict, as the log says it: the status line
    std::string notice;  // "Start-up run (kobru_run status N): <line>"; a run the user
                         // stopped: "Start-up run stopped by the user, ...: <line>"
    std::string box;     // the error box's text; empty: no box
};

// From the state the finished start-up run left: converged, not converged,
// stopped by the user, all time steps computed, every letter run without a
// flow ("Initial run finished"), no run letter, or what stopped it: the
// error line of the log (continuity, a diagonal out of range, diverged), the
// reason it ended early, a file that could not be written. The box, for the
// statuses 2 (ended early), 4, 5 and 6, holds the line, what it means
// (error_advice.h) and the status.
StartupVerdict startupVerdict();

// The box of a computation held at halt point `point` (core/model/pause.h):
// where it is held, the log's lines from its last error on (what happened and
// what to do), the status kobru_run ends the same run with (5), and what the
// windows can do: Commands > Stop ends the run with that status.
std::string haltBoxText(int point);

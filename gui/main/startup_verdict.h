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
    std::string lines;   // every line that ends the run in the log, the verdict first
    std::string notice;  // "Start-up run (kobru_run status N): <lines>"; a run the user
                         // stopped: "Start-up run stopped by the user, ...: <lines>"
    std::string box;     // the box's text; empty: no box
};

// From the state the finished start-up run left: converged, not converged,
// stopped by the user, all time steps computed, every letter run without a
// flow ("Initial run finished"), no run letter, or what stopped it: the
// log's lines that end the run (run_verdict.h: the verdict, the cause, the
// cell, the surface, the advice), the reason it ended early, a file that
// could not be written. The box, for every status but 0 (not for an F 2
// without a letter that computes, the windows' way to edit a case), holds those lines,
// what a message the log does not explain means (error_advice.h) and the
// status.
StartupVerdict startupVerdict();

// The box of a run that letter X ends with a status other than 0: the
// status, which kobru_run ends the same run with, the run's end lines and
// that KOBRU ends with it when the box is closed.
std::string letterXBoxText(int status);

// The box of a run a window command started (Water flow, Sediments) that
// ended with a status other than 0: its end lines (run_verdict.h), the
// status kobru_run ends such a run with, and that the windows stay open.
std::string commandRunBoxText(const std::string& command, int status, const std::string& lines);

// The box of a computation held at halt point `point` (core/model/pause.h):
// where it is held, the run's end lines (from its last error on, what
// happened and what to do, and the halt's line), the status kobru_run ends
// the same run with (5), and what the windows can do: Commands > Stop ends
// the run with that status, and KOBRU with every window.
std::string haltBoxText(int point);

// The line that ends a water-flow or sediment run started from the main
// window, as the log ends it: the result writers that follow the convergence
// test overwrite its status text ("have written output files"), so the panel
// never said whether the run converged.
#pragma once

#include <string>

// By the outcome of the last flow run (core/model/flow_outcome.h): "Solution
// converged"; the log's "Solution not converged after ..." or "Solution
// diverged ..." line; the log's last error line for a run stopped on an error;
// the text of a halt point; "All time steps computed" for a transient or
// sediment run, a sediment run's followed by sedimentFlowText. Empty while no
// run has ended.
std::string runVerdictText();

// How the flow of the last sediment run's steps went, from its summary
// (core/model/flow_outcome.h): "Flow of the sediment steps: 12 of 40 ended
// above F 54 (0.001), the first step 3 with 2.10e-01 for equation 5 (k); the
// surface was updated in 4 of the 4 steps it was due"; empty when no
// sediment run has ended since the last flow run began.
std::string sedimentFlowText();

// The sediment run's summary lines of the log that sedimentFlowText does not
// say: the flow started from rest, "Sediment of the steps: ..." (the books of
// its steps); each as ". <line>", empty when the log of the last run holds
// none.
std::string sedimentSummaryLines();

// The last line of the log "ravavu" (its last 64 kB) that begins with prefix;
// empty when there is none.
std::string lastLogLineStarting(const char* prefix);

// The lines of the log's last 64 kB from its last line that begins with
// prefix to its end, blank lines and the windows' own ("Window: ...") left
// out, at most maxLines; empty when no line begins with prefix.
std::string logFromLastLineStarting(const char* prefix, int maxLines);

// The last lines (at most n) of the log's last 64 kB, joined with line breaks.
std::string lastLogLines(int n);

// The whole verdict of the last run a window command started: the status line
// holds 231 characters, which cuts a sediment run's summary lines. Set by the
// command's thread when the run ends; taken (and cleared) for its notice.
void keepCommandVerdict(const std::string& verdict);
std::string takeCommandVerdict();

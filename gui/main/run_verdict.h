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
// sediment run. Empty while no run has ended.
std::string runVerdictText();

// The last line of the log "ravavu" (its last 64 kB) that begins with prefix;
// empty when there is none.
std::string lastLogLineStarting(const char* prefix);

// The last lines (at most n) of the log's last 64 kB, joined with line breaks.
std::string lastLogLines(int n);

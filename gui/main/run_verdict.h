// The line that ends a water-flow or sediment run started from the main
// window, as the log ends it: the result writers that follow the convergence
// test overwrite its status text ("have written output files"), so the panel
// never said whether the run converged.
#pragma once

#include <string>

// The lines that end the last flow run, as the log ends it (core/run/run_end.h),
// by its outcome: converged, not converged, diverged or stopped on an error
// with every line the flow wrote after its verdict (the cell, the surface,
// the advice); held at a halt point, from its error to the halt's line;
// "All time steps computed" for a transient or sediment run, a sediment
// run's followed by its summary lines ("Flow of the sediment steps: ...");
// a verdict the log lacks is said in its words ("Solution diverged"). One
// line each, joined by line breaks; the first is the verdict the status line
// shows. Empty while no run has ended.
std::string runVerdictText();

// The first line of text (the verdict the status line shows).
std::string firstLine(const std::string& text);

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

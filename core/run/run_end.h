// How a run ends, in the words both programs give it: the log's lines that
// end the last run (its verdict, then the cause, the cell, the surface and the
// advice the flow wrote after it), which the windows show whole in their
// notices, and what a process that ends on the run's account writes on
// stderr (kobru_run at its end, both programs at letter X and at a fatal
// end). One rule for both, so that a run started in the windows is told what
// the batch program's log and stderr tell.
#pragma once

#include <string>
#include <vector>

// Most lines a run's end is given with: a long report (a divergence's cell
// details) keeps its first lines and its last, the advice.
constexpr int MaxRunEndLines = 40;

// The log's lines that end the last flow run, top down, blank lines and the
// windows' own ("Window: ...") left out; read from the log's tail after the
// last run a window command started. Which line begins them follows the
// outcome (core/model/flow_outcome.h): converged "Solution converged", not
// converged "Solution not converged", diverged "Solution diverged" (a sediment
// run's summary lines right before the verdict go with it), stopped on an
// error its first error line ("Error ...", "The flow stopped ...", "Time step to t = ...",
// "Transient run stopped ..."), held at a halt point its last "Error" line
// (and "Halted at pause point N: ..." last, as the batch program ends such a
// run), stopped by the user "Run stopped by the user" and the summary lines
// after it (not the report of the last step); a sediment run that
// went through its steps its summary lines ("... of the steps: ..."); and a
// line "Error writing file ..." of a file that could not be written. Empty
// when the run left none of these (no flow run, a transient run that went
// through its steps).
std::vector<std::string> runEndLines();

// The lines joined by line breaks.
std::string joinedLines(const std::vector<std::string>& lines);

// The line that ends a run held at halt point `point` with the status text
// `text`: "Halted at pause point N: <text>" (trailing blanks dropped).
std::string haltEndLine(int point, const std::string& text);

// The reason of an end with `status` on stderr, as kobru_run gives it: the
// log's last line (the not-converged, diverged or error line; with the line
// before it where that names the residual's cell); nothing for 0, 6 (said in
// the log, or on stderr already when the log could not take it) and 7.
void sayStatusOnStderr(int status);

// The core's fatal notice of both programs (core/model/fatal_notice.h): a
// refusal gives its reason whole (a case file's name, line and text), an end
// without one (letter X) the line of sayStatusOnStderr.
void sayEndOnStderr(int code, const char* reason);

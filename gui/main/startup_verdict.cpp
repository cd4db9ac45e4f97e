#include "gui/main/startup_verdict.h"

#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"
#include "gui/main/error_advice.h"
#include "gui/main/run_verdict.h"

namespace {
std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    s.erase(0, first);
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// The heading of the box, by the status.
const char* boxHeading(int status) {
    switch (status) {
    case EndedEarlyExit: return "The start-up run ended early:";
    case HaltedExit: return "The start-up run is held at a halt point:";
    case WriteFailedExit: return "The start-up run could not write every file:";
    default: return "The start-up run stopped on an error:";
    }
}
}  // namespace

StartupVerdict startupVerdict() {
    StartupVerdict v;
    v.status = startupRunStatus();
    const bool completed = StartupRunCompleted.load() != 0;
    if (!completed) {
        // The letter that ended it left its reason in the status line (the
        // time series, the arrays), the log its error.
        v.line = trimmed(StatusText.get());
        if (v.line.empty()) v.line = lastLogLineStarting("Error");
        if (v.line.empty()) v.line = "The start-up run ended before its last run letter";
    } else if (StartupRunLetters.load() == 0) {
        v.line = "No run letter in F 2, nothing computed";
    } else {
        v.line = runVerdictText();
        // Every letter ran, none of them a flow run.
        if (v.line.empty()) v.line = "Initial run finished";
    }
    if (fileWriteFailed()) {
        const std::string lost = lastLogLineStarting("Error writing file");
        if (!lost.empty()) v.line += "; " + lost;
    }
    // The batch program has no Stop: a stopped run has no status of its own
    // there, and the 0 it would end with says "converged" in its table.
    if (completed && lastFlowOutcome() == FlowOutcome::StoppedByUser)
        v.notice = "Start-up run stopped by the user, not converged (results as at the stop): " + v.line;
    else
        v.notice = "Start-up run (kobru_run status " + std::to_string(v.status) + "): " + v.line;

    const bool error = !completed || v.status == StoppedOnErrorExit || v.status == HaltedExit ||
                       v.status == WriteFailedExit;
    if (error) {
        v.box = std::string(boxHeading(v.status)) + "\n\n" + v.line;
        const std::string advice = errorAdvice(v.line, lastLogLines(60));
        if (!advice.empty()) v.box += "\n\n" + advice;
        v.box += "\n\nThe batch program kobru_run ends this run with status " + std::to_string(v.status) +
                 ". KOBRU and its windows stay open";
        v.box += logHoldsThisRun() ? std::string("; the log \"") + LogFileName + "\" holds the details." : ".";
    }
    return v;
}

std::string haltBoxText(int point) {
    std::string text = "The run is held at halt point " + std::to_string(point) + " (" + trimmed(lastHaltText()) +
                       "), an error it cannot go on from.";
    const std::string logged = logFromLastLineStarting("Error", 14);
    if (!logged.empty()) text += "\n\n" + logged;
    text += "\n\nThe batch program kobru_run ends this run with status " + std::to_string(HaltedExit) +
            ". Commands > Stop ends it here with the same status; Pause > Go cannot release a halt point.";
    if (logHoldsThisRun()) text += std::string(" The log \"") + LogFileName + "\" holds the details.";
    return text;
}

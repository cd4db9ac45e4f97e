#include "gui/main/startup_verdict.h"

#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"
#include "core/run/run_end.h"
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
    case NotConvergedExit: return "The start-up run did not converge:";
    case HaltedExit: return "The start-up run is held at a halt point:";
    case WriteFailedExit: return "The start-up run could not write every file:";
    default: return "The start-up run stopped on an error:";
    }
}

// Where the log is, for a box's last sentence.
std::string logDetails(const char* lead) {
    return logHoldsThisRun() ? std::string(lead) + "the log \"" + LogFileName + "\" holds the details." : ".";
}
}  // namespace

StartupVerdict startupVerdict() {
    StartupVerdict v;
    v.status = startupRunStatus();
    const bool completed = StartupRunCompleted.load() != 0;
    std::string lines;
    if (!completed) {
        // The letter that ended it left its reason in the status line (the
        // time series, the arrays), the log its error.
        lines = trimmed(StatusText.get());
        if (lines.empty()) lines = lastLogLineStarting("Error");
        if (lines.empty()) lines = "The start-up run ended before its last run letter";
    } else if (StartupRunLetters.load() == 0) {
        lines = "No run letter in F 2, nothing computed";
    } else {
        lines = runVerdictText();
        // Every letter ran, none of them a flow run.
        if (lines.empty()) lines = "Initial run finished";
    }
    // A file the run could not write, where the run's lines do not say it.
    if (fileWriteFailed() && lines.find("Error writing file") == std::string::npos) {
        const std::string lost = lastLogLineStarting("Error writing file");
        if (!lost.empty()) lines += "\n" + lost;
    }
    v.line = firstLine(lines);
    v.lines = lines;
    // The batch program has no Stop: a stopped run has no status of its own
    // there, and the 0 it would end with says "converged" in its table.
    if (completed && lastFlowOutcome() == FlowOutcome::StoppedByUser)
        v.notice = "Start-up run stopped by the user, not converged (results as at the stop): " + lines;
    else
        v.notice = "Start-up run (kobru_run status " + std::to_string(v.status) + "): " + lines;

    // An F 2 without a computing letter is how the windows open a case to
    // edit it: its notice says so, without a box.
    if (!completed || (v.status != 0 && StartupRunLetters.load() > 0)) {
        v.box = std::string(boxHeading(v.status)) + "\n\n" + lines;
        const std::string advice = errorAdvice(lines, lastLogLines(60));
        if (!advice.empty()) v.box += "\n\n" + advice;
        v.box += "\n\nThe batch program kobru_run ends this run with status " + std::to_string(v.status) +
                 ". KOBRU and its windows stay open" + logDetails("; ");
    }
    return v;
}

std::string letterXBoxText(int status) {
    std::string lines = runVerdictText();
    if (lines.empty()) lines = StartupRunLetters.load() == 0 ? "No run letter in F 2, nothing computed" : "";
    if (fileWriteFailed() && lines.find("Error writing file") == std::string::npos) {
        const std::string lost = lastLogLineStarting("Error writing file");
        if (!lost.empty()) lines += (lines.empty() ? "" : "\n") + lost;
    }
    std::string text = "The run ended at letter X of F 2 with status " + std::to_string(status) +
                       ", the status the batch program kobru_run ends it with:";
    if (!lines.empty()) text += "\n\n" + lines;
    const std::string advice = errorAdvice(lines, lastLogLines(60));
    if (!advice.empty()) text += "\n\n" + advice;
    text += "\n\nKOBRU ends with exit status " + std::to_string(status) + " when this box is closed" +
            logDetails("; ");
    return text;
}

std::string commandRunBoxText(const std::string& command, int status, const std::string& lines) {
    std::string text = command + ": " + (status == NotConvergedExit ? "the run did not converge:" :
                                         status == WriteFailedExit ? "the run could not write every file:" :
                                                                     "the run stopped on an error:");
    text += "\n\n" + lines;
    const std::string advice = errorAdvice(lines, lastLogLines(60));
    if (!advice.empty()) text += "\n\n" + advice;
    text += "\n\nThe batch program kobru_run ends such a run with status " + std::to_string(status) +
            ". KOBRU and its windows stay open" + logDetails("; ");
    return text;
}

std::string haltBoxText(int point) {
    std::string text = "The run is held at halt point " + std::to_string(point) + " (" + trimmed(lastHaltText()) +
                       "), an error it cannot go on from.";
    const std::string logged = joinedLines(runEndLines());
    if (!logged.empty()) text += "\n\n" + logged;
    text += "\n\nThe batch program kobru_run ends this run with status " + std::to_string(HaltedExit) +
            ". Commands > Stop ends it here with the same status: KOBRU ends and every window closes. Pause > Go "
            "cannot release a halt point.";
    if (logHoldsThisRun()) text += std::string(" The log \"") + LogFileName + "\" holds the details.";
    return text;
}

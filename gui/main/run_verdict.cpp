#include "gui/main/run_verdict.h"

#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "gui/main/status_panel.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <vector>

namespace {
// The log opened at its last 64 kB (empty when there is no log).
std::ifstream logTail() {
    std::ifstream log(LogFileName, std::ios::binary);
    if (!log) return log;
    log.seekg(0, std::ios::end);
    const std::streamoff size = log.tellg();
    const std::streamoff tail = 64 * 1024;
    log.seekg(size > tail ? size - tail : 0);
    return log;
}
}  // namespace

std::string lastLogLines(int n) {
    std::ifstream log = logTail();
    std::deque<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
        if (static_cast<int>(lines.size()) > n) lines.pop_front();
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string logFromLastLineStarting(const char* prefix, int maxLines) {
    std::ifstream log = logTail();
    std::vector<std::string> lines;
    const std::size_t n = std::strlen(prefix);
    for (std::string line; std::getline(log, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.compare(0, n, prefix) == 0) lines.clear();
        if (!lines.empty() || line.compare(0, n, prefix) == 0) lines.push_back(line);
    }
    std::string text;
    int kept = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line.rfind("Window: ", 0) == 0) continue;
        if (kept++ == maxLines) break;
        text += line + "\n";
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string lastLogLineStarting(const char* prefix) {
    std::ifstream log = logTail();
    std::string found;
    const std::size_t n = std::strlen(prefix);
    for (std::string line; std::getline(log, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.compare(0, n, prefix) == 0) found = line;
    }
    return found;
}

std::string sedimentFlowText() {
    const SedimentFlowSummary s = lastSedimentFlowSummary();
    if (!s.any) return "";
    char text[300];
    if (s.aboveSteps == 0)
        std::snprintf(text, sizeof text, "Flow of the sediment steps: all %d ended below F 54 (%g)", s.solvedSteps,
                      s.criterion);
    else
        std::snprintf(text, sizeof text,
                      "Flow of the sediment steps: %d of %d ended above F 54 (%g), the first step %d with %.2e for "
                      "equation %d",
                      s.aboveSteps, s.solvedSteps, s.criterion, s.firstAboveStep, s.firstAboveResidual,
                      s.firstAboveEquation);
    std::string line = withEquationNames(text);
    if (s.dueSteps > 0)
        line += "; the surface was updated in " + std::to_string(s.madeSteps) + " of the " +
                std::to_string(s.dueSteps) + " steps it was due";
    return line;
}

std::string sedimentSummaryLines() {
    // The run's own lines: after the last command that started one (a
    // window's run logs "Window: ... : started"), or the whole log of the
    // start-up run.
    std::ifstream log = logTail();
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("Window: ", 0) == 0 && line.size() > 9 && line.compare(line.size() - 9, 9, ": started") == 0)
            lines.clear();
        else if (line.rfind("Flow of the sediment steps: started from rest", 0) == 0 ||
                 line.rfind("Sediment of the steps: ", 0) == 0)
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines) {
        std::string sentence = line;
        if (!sentence.empty() && sentence.back() != '.') sentence += '.';
        text += " " + sentence;
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text.empty() ? text : "." + text;
}

std::string runVerdictText() {
    // The panel names the residuals' equations; the verdict names them alike.
    auto logged = [](const char* prefix, const char* otherwise) {
        const std::string line = lastLogLineStarting(prefix);
        return line.empty() ? std::string(otherwise) : withEquationNames(line);
    };
    switch (lastFlowOutcome()) {
    case FlowOutcome::Converged: return "Solution converged";
    case FlowOutcome::NotConverged: return logged("Solution not converged", "Solution not converged");
    case FlowOutcome::Diverged: return logged("Solution diverged", "Solution diverged");
    case FlowOutcome::StoppedOnError: return logged("Error", "The run stopped on an error, see the log 'ravavu'");
    case FlowOutcome::Halted: return "Halted: " + lastHaltText();
    case FlowOutcome::Completed: {
        // A sediment run says how its flow went, which the bed changes rest on.
        const std::string flow = sedimentFlowText();
        return (flow.empty() ? std::string("All time steps computed") : "All time steps computed. " + flow) +
               sedimentSummaryLines();
    }
    case FlowOutcome::StoppedByUser: {
        const std::string flow = sedimentFlowText();
        return logged("Run stopped by the user", "Run stopped by the user") + (flow.empty() ? "" : ". " + flow) +
               sedimentSummaryLines();
    }
    case FlowOutcome::None:
    case FlowOutcome::Running: break;
    }
    return "";
}

namespace {
std::mutex verdictGuard;
std::string commandVerdict;
}  // namespace

void keepCommandVerdict(const std::string& verdict) {
    std::lock_guard<std::mutex> lock(verdictGuard);
    commandVerdict = verdict;
}

std::string takeCommandVerdict() {
    std::lock_guard<std::mutex> lock(verdictGuard);
    std::string v;
    v.swap(commandVerdict);
    return v;
}

/*
 * Puts the end of a run into words, from the recorded flow outcome and the run's end lines, and
 * picks passages out of the log. Each log reader opens the file afresh through logTail and scans
 * forward, so it sees no more than the log's tail and returns an empty string when it finds
 * nothing there. A separate one-place store under its own mutex hands a command's verdict from
 * keepCommandVerdict to takeCommandVerdict.
 */
#include "gui/main/run_verdict.h"

#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/run/run_end.h"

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
    // A log of 100 kB is read from byte 36864 on, so the first line got may be the rest of a cut
    // one.
    log.seekg(size > tail ? size - tail : 0);
    return log;
}
}  // namespace

std::string lastLogLines(int n) {
    std::ifstream log = logTail();
    std::deque<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
        // Dropping the oldest line keeps at most n of them: with n = 2, lines a, b, c leave b, c.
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
        // Each further match starts the collection over, so only the passage from the last match
        // to the end of the log remains.
        if (line.compare(0, n, prefix) == 0) lines.clear();
        if (!lines.empty() || line.compare(0, n, prefix) == 0) lines.push_back(line);
    }
    std::string text;
    int kept = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line.rfind("Window: ", 0) == 0) continue;
        // Skipped lines are not counted; with maxLines 3 the fourth line that would be kept ends
        // the loop.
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

std::string runVerdictText() {
    const std::string logged = joinedLines(runEndLines());
    auto orElse = [&logged](const char* otherwise) { return logged.empty() ? std::string(otherwise) : logged; };
    switch (lastFlowOutcome()) {
    case FlowOutcome::Converged: return orElse("Solution converged");
    case FlowOutcome::NotConverged: return orElse("Solution not converged");
    case FlowOutcome::Diverged: return orElse("Solution diverged");
    case FlowOutcome::StoppedOnError: return orElse("The run stopped on an error, see the log 'ravavu'");
    case FlowOutcome::Halted: return orElse("Halted");
    case FlowOutcome::Completed:
        // A sediment run says how its steps went, which the bed changes rest on.
        return logged.empty() ? std::string("All time steps computed") : "All time steps computed\n" + logged;
    case FlowOutcome::StoppedByUser: return orElse("Run stopped by the user");
    case FlowOutcome::None:
    case FlowOutcome::Running: break;
    }
    return "";
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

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
    // The swap empties the store, so a verdict is handed out once; a second call gets an empty
    // string until the next keep.
    v.swap(commandVerdict);
    return v;
}

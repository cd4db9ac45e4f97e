// The end of a run as the log has it, and the reason of a process's end on
// stderr. The lines are read back from the log rather than kept apart: what
// the flow writes after its verdict (a cell, the surface, the advice) is
// shown whatever writes it, in the order the log has it.
#include "core/run/run_end.h"

#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Enough of the log for the longest end (a divergence's cell report, a
// sediment run's summary after its last steps' lines).
constexpr std::size_t TailBytes = 256 * 1024;

// The run a window command started begins after its "started" notice.
constexpr const char* WindowPrefix = "Window: ";
constexpr const char* StartedSuffix = ": started";

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool startsWithAny(const std::string& line, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (startsWith(line, p)) return true;
    return false;
}

bool endsWith(const std::string& line, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return line.size() >= n && line.compare(line.size() - n, n, suffix) == 0;
}

// The lines of the last run: the log's tail after the last window command's
// start, each without its line end and trailing blanks; blank lines and the
// windows' own lines left out.
std::vector<std::string> lastRunLines() {
    const std::string tail = logTail(TailBytes);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < tail.size()) {
        std::size_t end = tail.find('\n', at);
        if (end == std::string::npos) end = tail.size();
        std::string line = tail.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (startsWith(line, WindowPrefix)) {
            if (endsWith(line, StartedSuffix)) lines.clear();
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        lines.push_back(line);
    }
    return lines;
}

constexpr std::size_t None = static_cast<std::size_t>(-1);

std::size_t lastStarting(const std::vector<std::string>& lines, std::initializer_list<const char*> prefixes) {
    for (std::size_t k = lines.size(); k-- > 0;)
        if (startsWithAny(lines[k], prefixes)) return k;
    return None;
}

// Where the lines that end the run begin, by how it ended.
std::size_t endBegins(const std::vector<std::string>& lines, FlowOutcome outcome) {
    switch (outcome) {
    case FlowOutcome::Converged: return lastStarting(lines, {"Solution converged"});
    case FlowOutcome::NotConverged: return lastStarting(lines, {"Solution not converged"});
    case FlowOutcome::Diverged: return lastStarting(lines, {"Solution diverged"});
    case FlowOutcome::StoppedOnError: {
        // The error and the lines that name its cause right before it.
        const auto first = {"Error", "The flow stopped", "Time step to t = ", "Transient run stopped"};
        std::size_t k = lastStarting(lines, first);
        while (k != None && k > 0 && startsWithAny(lines[k - 1], first)) --k;
        return k;
    }
    case FlowOutcome::Halted: {
        const std::size_t k = lastStarting(lines, {"Error"});
        return k != None ? k : lastStarting(lines, {"Halted at pause point"});
    }
    case FlowOutcome::StoppedByUser: return lastStarting(lines, {"Run stopped by the user"});
    case FlowOutcome::Completed:
    case FlowOutcome::None:
    case FlowOutcome::Running: break;
    }
    return None;
}

// The summary lines of a sediment run's steps ("Flow of the sediment steps:
// ...", "Sediment of the steps: ...", "Load of the steps: ..."), written once
// at its end.
bool summaryLine(const std::string& line) {
    const std::size_t colon = line.find(" steps: ");
    if (colon == std::string::npos || colon > 40 || line.empty() || line[0] < 'A' || line[0] > 'Z') return false;
    const std::string head = line.substr(0, colon);
    return endsWith(head, " of the") || endsWith(head, " of the sediment");
}

// At most MaxRunEndLines: the first lines and the last (the advice).
void bounded(std::vector<std::string>& lines) {
    if (static_cast<int>(lines.size()) <= MaxRunEndLines) return;
    constexpr int Last = 10;
    const std::size_t cut = lines.size() - (MaxRunEndLines - 1);
    std::vector<std::string> kept(lines.begin(), lines.end() - Last - cut);
    kept.push_back("... (" + std::to_string(cut) + " lines more in the log)");
    kept.insert(kept.end(), lines.end() - Last, lines.end());
    lines.swap(kept);
}

}  // namespace

std::vector<std::string> runEndLines() {
    const std::vector<std::string> lines = lastRunLines();
    const FlowOutcome outcome = lastFlowOutcome();
    std::vector<std::string> end;
    if (outcome == FlowOutcome::Completed) {
        for (const std::string& line : lines)
            if (summaryLine(line)) end.push_back(line);
    } else if (outcome == FlowOutcome::StoppedByUser) {
        // The stop, and how the steps went up to it; the sediment run's
        // report of its last step (time, continuity, grid size) is no end.
        const std::size_t from = endBegins(lines, outcome);
        if (from != None) {
            end.push_back(lines[from]);
            for (std::size_t k = from + 1; k < lines.size(); ++k)
                if (summaryLine(lines[k])) end.push_back(lines[k]);
        }
    } else {
        std::size_t from = endBegins(lines, outcome);
        // A sediment run says how its steps went right before its verdict.
        while (from != None && from > 0 && summaryLine(lines[from - 1])) --from;
        if (from != None) end.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    }
    // A run held at a halt point ends with the halt's line, as kobru_run ends it.
    if (outcome == FlowOutcome::Halted && (end.empty() || !startsWith(end.back(), "Halted at pause point")))
        end.push_back(haltEndLine(lastHaltPoint(), lastHaltText()));
    // A lost file is part of how the run ended.
    if (fileWriteFailed()) {
        const std::size_t lost = lastStarting(lines, {"Error writing file"});
        bool said = false;
        for (const std::string& line : end) said = said || line == (lost != None ? lines[lost] : std::string());
        if (lost != None && !said) end.push_back(lines[lost]);
    }
    bounded(end);
    return end;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string haltEndLine(int point, const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
    return "Halted at pause point " + std::to_string(point) + ": " + t;
}

namespace {
void sayOnStderr(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
}  // namespace

void sayStatusOnStderr(int status) {
    // A lost file (6) is said in the log, or on stderr when the log cannot
    // take it; a folder in use (7) on stderr before anything is written.
    if (status == 0 || status == WriteFailedExit || status == FolderInUseExit) return;
    std::string line = logLastLine();
    // The note of a run that computed nothing is on stderr already.
    if (line.empty() || line.rfind("No run letter in F 2", 0) == 0) return;
    // A steady run that reached its limit says why, then in the line after
    // where its largest residual stayed: both go.
    if (line.rfind("The residual of equation ", 0) == 0) line = logLastLines(2);
    sayOnStderr(line);
}

void sayEndOnStderr(int code, const char* reason) {
    const int status = processStatus(code);
    if (status == 0 || status == WriteFailedExit || status == FolderInUseExit) return;
    // A refusal gives its message whole, which may hold more than the log's
    // last line; a log that could not take the reason put it on stderr already.
    if (reason && *reason) {
        if (logHoldsThisRun()) sayOnStderr(reason);
        return;
    }
    sayStatusOnStderr(status);
}

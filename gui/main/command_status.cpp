/*
 * Finds out what a command did by comparing the working folder and the log before and after it,
 * and words the status line from that. A FileWatch and a LogWatch record the starting state in
 * their constructors, so they must be made before the command runs, and the confirm functions
 * called after it. The status line has to be cleared first as well, because the confirm functions
 * take a text found there for the command's own.
 */
#include "gui/main/command_status.h"

#include "core/model/log.h"
#include "core/model/run_state.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// A folder of numbered series can hold many files; beyond this the watch
// looks no further.
constexpr int MaxWatchedFiles = 50000;
constexpr int NamesShown = 5;
}  // namespace

std::map<std::string, fs::file_time_type> FileWatch::snapshot() {
    std::map<std::string, fs::file_time_type> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, ec), end;
    // The error_code overloads keep a folder or file that cannot be read from throwing: a failed
    // increment ends the walk, a failed time query drops that file. Folders count towards the
    // limit too.
    for (int n = 0; !ec && it != end && n < MaxWatchedFiles; it.increment(ec), ++n) {
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const fs::file_time_type t = it->last_write_time(e);
        if (!e) files[it->path().lexically_relative(".").generic_string()] = t;
    }
    return files;
}

FileWatch::FileWatch() : before_(snapshot()) {}

std::vector<std::string> FileWatch::written() const {
    std::vector<std::string> names;
    for (const auto& [name, time] : snapshot()) {
        // The log is written by nearly every command; it is not what the command made.
        if (name.compare(0, 6, "ravavu") == 0) continue;
        const auto old = before_.find(name);
        // A file counts when it is new or its time differs in either direction, so one replaced by
        // an older copy is listed; a deleted file is not.
        if (old == before_.end() || old->second != time) names.push_back(name);
    }
    return names;
}

std::string statusNow() {
    char text[256];
    StatusText.snapshot(text, sizeof text);
    return text;
}

namespace {
std::uintmax_t logSize() {
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(LogFileName, ec);
    // A log that does not exist yet counts as empty, so all of a log created later is new.
    return ec ? 0 : n;
}

bool tellsOfFailure(const std::string& line) {
    for (const char* word : {"Error", "error", "could not", "Could not", "not been able", "cannot", "Cannot"})
        if (line.find(word) != std::string::npos) return true;
    return false;
}
}  // namespace

LogWatch::LogWatch() : size_(logSize()) {}

std::string LogWatch::firstError() const {
    const std::uintmax_t now = logSize();
    if (now <= size_) return "";
    std::ifstream in(LogFileName, std::ios::binary);
    // With 1200 bytes at the start, reading begins at byte 1200, the first one appended since;
    // binary mode keeps file offsets and sizes in step.
    in.seekg(static_cast<std::streamoff>(size_));
    // A reader's error is among its first lines; a long log tail is not read.
    int lines = 0;
    for (std::string line; lines < 2000 && std::getline(in, line); ++lines) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        // Binary reading can leave a '\r' at the line's end, so it is trimmed with the blanks. The
        // search from the end cannot fail, since first was found.
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (tellsOfFailure(line)) return line;
    }
    return "";
}

void clearStatusForCommand() { StatusText.set(""); }

void confirmFilesWritten(const FileWatch& watch, const LogWatch* log) {
    const std::vector<std::string> names = watch.written();
    if (names.empty()) {
        // The log is searched only when the command left no text; a text of its own passes both
        // branches below unchanged.
        const std::string error = log && statusNow().empty() ? log->firstError() : std::string();
        if (!error.empty()) {
            StatusText.set(error + " ");
        } else if (statusNow().empty()) {
            const std::string text = std::string("Nothing was written, see the log '") + LogFileName + "' ";
            StatusText.set(text.c_str());
        }
        return;
    }
    std::string text = "Have written ";
    // Seven names give the first five here, then " and 2 more".
    for (std::size_t k = 0; k < names.size() && k < NamesShown; ++k) text += (k ? ", " : "") + names[k];
    if (names.size() > NamesShown) {
        text += " and " + std::to_string(names.size() - NamesShown) + " more";
        // The window shows a few; the log keeps the whole list.
        std::string all = "Have written";
        for (std::size_t k = 0; k < names.size(); ++k) all += (k ? ", " : " ") + names[k];
        logTryAppend((all + "\n").c_str());
    }
    StatusText.set(text.c_str());
}

void confirmDone(const char* done, const LogWatch* log) {
    if (!statusNow().empty()) return;
    const std::string error = log ? log->firstError() : std::string();
    StatusText.set(error.empty() ? std::string(done) : error + " ");
}

// What a window command did, in the status line of the main window
// (StatusText). The core's writers and readers leave a text of their own or
// none, and some fail without one (a file that cannot be created), so the
// commands look at the files themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The files of the working folder (and its subfolders) with their times of
// last writing, taken when the watch is made; written() lists those that are
// new or written since, sorted (the log files "ravavu..." left out).
class FileWatch {
public:
    FileWatch();
    std::vector<std::string> written() const;

private:
    static std::map<std::string, std::filesystem::file_time_type> snapshot();
    std::map<std::string, std::filesystem::file_time_type> before_;
};

// The log "ravavu" as a command starts: firstError() is the first line written
// since that tells of a failure ("Error ...", "... could not ...", "... not been
// able ..."), trimmed; empty when none. Readers that fail say so only there.
class LogWatch {
public:
    LogWatch();
    std::string firstError() const;

private:
    std::uintmax_t size_;
};

// Empties StatusText before a command, so that a text the command sets (an
// error, most often) can be told from none.
void clearStatusForCommand();

// The status after a command that writes files: "Have written a, b" (at most
// five names, then how many more; the log gets them all), or, when nothing was
// written, the text the command set itself, else the error the log got since
// log was made, else "Nothing was written, see the log 'ravavu' ".
void confirmFilesWritten(const FileWatch& watch, const LogWatch* log = nullptr);
inline void confirmFilesWritten(const FileWatch& watch, const LogWatch& log) { confirmFilesWritten(watch, &log); }

// The status after a command that changes the case in memory: the text the
// command set itself, else the error the log got since log was made, else done.
void confirmDone(const char* done, const LogWatch* log = nullptr);
inline void confirmDone(const char* done, const LogWatch& log) { confirmDone(done, &log); }

// StatusText as a string.
std::string statusNow();

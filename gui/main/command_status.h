// What a window command did, in the status line of the main window
// (StatusText). The core's writers and readers leave a text of their own or
// none, and some fail without one (a file that cannot be created), so the
// commands look at the files themselves.
#pragma once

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

// Empties StatusText before a command, so that a text the command sets (an
// error, most often) can be told from none.
void clearStatusForCommand();

// The status after a command that writes files: "Have written a, b" (at most
// five names, then how many more), or, when nothing was written, the text the
// command set itself, else "Nothing was written, see the log 'ravavu' ".
void confirmFilesWritten(const FileWatch& watch);

// The status after a command that changes the case in memory: the text the
// command set itself, else done.
void confirmDone(const char* done);

// StatusText as a string.
std::string statusNow();

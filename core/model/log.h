// The log file "ravavu" and the fatal exit.
//
// Every routine that reports opens the log for appending, writes and closes it,
// so the file is complete whenever the process ends. Writers on different
// threads are serialised so that lines stay whole; LogScope keeps the file open
// and the lock held for a report of several lines. A log that cannot be opened
// puts "cannot open file 'ravavu' " into StatusText and ends the process with -3.
// A log write that fails (a full disk) is recorded as a failed file write
// (output_file.h) and said once on stderr; the message of a fatal end that the
// log cannot take goes to stderr too. At a fatal end the log this process began
// ends with the reason's last line and one line end (no blank lines after it).
// The log is opened as every output is (output_file.h): a "ravavu" that is a
// link to another case's log, or a second name of another file, is replaced
// by this folder's own, never written through.
#pragma once

#include <cstdio>
#include <string>

constexpr const char* LogFileName = "ravavu";

// Opens "ravavu" for writing, which empties it (start of reading the control file).
void logTruncate();

// True while the "ravavu" of the current folder is the log this process began
// (logTruncate) and every writing to it since reached the file: only then
// does it hold this run's messages (a folder that cannot be written ends the
// run before, and an old log left there is another run's).
bool logHoldsThisRun();

// The last line of the log that is not empty (at most its last 4096 bytes),
// when the log holds this run (logHoldsThisRun); else empty. The line that
// says how the run ended, for the headless driver's stderr.
std::string logLastLine();

// The last `count` lines of the log that are not empty, joined by newlines
// (fewer where the log, or its last 4096 bytes, holds fewer).
std::string logLastLines(std::size_t count);

// The log's last `bytes` bytes (all of it when it is shorter), when the log
// holds this run; else empty. Read without the log's lock, so that a window
// may ask while a fatal end holds it: a line being written may come cut.
std::string logTail(std::size_t bytes);

// Appends one printf-formatted text to the log.
void logPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Appends the text to the log; false, without ending the process, when the
// log cannot be opened or written.
bool logTryAppend(const char* text);

// The log opened for appending and locked for the lifetime of the scope.
// OnFirstWrite defers the opening to the first line, for reports that are
// mostly empty (the per-iteration report of a quiet run): the lock is still
// held for the whole scope.
enum class LogOpen { Now, OnFirstWrite };
class LogScope {
public:
    explicit LogScope(LogOpen when = LogOpen::Now);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::FILE* file();  // opens the log when it is not open yet

private:
    std::FILE* file_;
    bool locked_ = false;
};

// Ends the process with the code, as the status processStatus gives for it
// (exit_status.h; the escape and the notice get the code). Safe from any thread, also inside parallel
// loops: the first caller ends the process; later callers wait for it. An
// installed escape (fatal_notice.h) is offered the end first, in each of the
// three.
[[noreturn]] void fatalExit(int code);

// Appends the message to the log, then ends the process with the code.
[[noreturn]] void fatalLog(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Copies the text into StatusText, then ends the process with the code (used
// where the log itself is what failed).
[[noreturn]] void fatalStatus(int code, const char* statusText);

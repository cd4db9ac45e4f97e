// Every file the program writes: opened, written and closed through OutputFile,
// so that a write, flush or close that fails (a full disk, a file-size limit,
// a quota) is never taken for success.
//
// A failure gives one log line naming the file and the reason ("Error writing
// file 'result.end': No space left on device"), on stderr when the log itself
// cannot take it, puts the same text into StatusText and is recorded for the
// process: the run goes on, and the process then ends with WriteFailedExit
// (kobru_run at its end or at letter X, the windowed program at X or Quit).
// A file that replaces an input of the same run (Replace::WhenComplete) is
// written under a temporary name and renamed over the old file only when all
// of it is written, so a failed write leaves the input as it was.
//
// A writer keeps its own rule for a file that cannot be opened (an exit, a
// warning, a result code): OutputFile only tells it (openError()).
#pragma once

#include "core/model/exit_status.h"

#include <cstdio>
#include <memory>
#include <string>

class OutputFile {
public:
    enum class Replace {
        InPlace,       // opened under its own name (the only form for mode "a")
        WhenComplete,  // written to a temporary name, renamed over the old file by close()
    };

    OutputFile() = default;  // no file (a writer that has none to write)
    OutputFile(const std::string& name, const char* mode, Replace replace = Replace::InPlace);
    ~OutputFile();  // closes (checked) when the writer has not
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }
    const std::string& name() const { return name_; }
    int openError() const { return openError_; }  // errno of a failed open, else 0

    // Flushes and closes (and renames a WhenComplete file into place). False
    // when anything written was lost; the failure is then reported and
    // recorded. A file that was never opened gives false without a report.
    bool close();

private:
    std::string name_;
    std::string writtenName_;   // the name opened: the temporary one of a file being replaced
    std::string replacedName_;  // the file the temporary is renamed over (empty: written in place)
    std::FILE* file_ = nullptr;
    int openError_ = 0;
    // The errno of the first write that failed: the buffered stream's own
    // error flag keeps no reason, and a later flush tells only "Input/output error".
    std::unique_ptr<int> writeError_;
};

// Flushes and closes a stream; 0 when every byte reached the file, else the
// errno of the failure (EIO when the library kept none).
int closeStream(std::FILE* f);

// Reports a file the program failed to write (error: an errno value): the
// log line (stderr when the log cannot take it), StatusText, and the
// recorded failure.
void reportWriteFailure(const char* name, int error);

// Records a write failure without a report.
void recordWriteFailure();

// A failed write of the log itself: recorded, and said on stderr (the only
// place left) the first time only, since every later log line fails alike.
void recordLogFailure(int error);

// Whether any file failed to be written since the process started.
bool fileWriteFailed();
// Clears the record, and lets the log's next failure be said again (tests).
void clearWriteFailures();

// The process status of a clean end: WriteFailedExit after a write failure, else 0.
int cleanEndStatus();

// A file-size limit (ulimit -f) makes the kernel send SIGXFSZ, which ends the
// process without a word; ignored, the write fails with "File too large" and
// is reported like any other. Called once by each program at its start.
void ignoreFileSizeSignal();

// Whether the current folder can be written to; when not, reason receives the
// reason (strerror text).
bool currentFolderWritable(std::string* reason);

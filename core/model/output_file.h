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
// A run writes only into its own folder: an output whose name is a symbolic
// link, or a file that has another name too (a hard link, as "cp -al"
// makes), is never written through. The run gives the name a new file of the
// folder's own (a copy of what the name stood for when the output is appended
// to), and the file the name stood for stays as it was: a case made of links
// to another case's files reads its inputs through them and writes its own
// results. A link to something that keeps nothing (/dev/null, /dev/full, a
// pipe) is written through, as it changes no file.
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
    bool keepPermissions_ = false;  // the replaced file was the folder's own: the new one takes its permissions
    std::FILE* file_ = nullptr;
    int openError_ = 0;
    // The errno of the first write that failed: the buffered stream's own
    // error flag keeps no reason, and a later flush tells only "Input/output error".
    std::unique_ptr<int> writeError_;
};

// Opens an output for writing (truncated) or appending, by the rule above for
// links and second names: a descriptor, or -1 with errno set.
int openOutputDescriptor(const std::string& name, bool appending);

// The same as a plain stdio stream (mode "w" or "a"), for the log, which
// reports its own failures: nullptr with errno set.
std::FILE* openOutputStream(const char* name, const char* mode);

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

// Test seam: called by close() with the name the file was opened under (the
// temporary name of a file written whole) and its stream, before the stream
// is flushed and closed. The kill tests end the process there, half of the
// file on disk, as a kill inside a write leaves it. nullptr: none.
void setOutputCloseObserver(void (*observer)(const std::string& writtenName, std::FILE* f));

// Whether the current folder can be written to; when not, reason receives the
// reason (strerror text).
bool currentFolderWritable(std::string* reason);

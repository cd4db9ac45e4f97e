#include "core/model/log.h"
#include "core/model/exit_status.h"
#include "core/model/case_folder_lock.h"
#include "core/model/fatal_notice.h"
#include "core/model/output_file.h"
#include "core/model/region_fatal.h"
#include "core/model/run_state.h"

#include <atomic>
#include <omp.h>
#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {
std::recursive_mutex& logLock() {
    static std::recursive_mutex m;
    return m;
}
std::atomic<bool> processEnding{false};
// The log this process began (logTruncate), known by its file's identity,
// and whether a writing to it failed since. The identity has a lock of its
// own: the windows ask while a fatal end may hold the log's lock for ever.
std::mutex identityLock;
bool logBegun = false;
dev_t begunDevice = 0;
ino_t begunInode = 0;
std::string begunFolder;  // a file number is used again once its file is gone
std::atomic<bool> logLost{false};

std::string currentFolder() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string();
}

// Whether this process has written a log: one it has not written to (another
// run's, in a folder in use) is never touched at the end.
std::atomic<bool> logWritten{false};
std::atomic<FatalNotice> fatalNotice{nullptr};
std::atomic<FatalEscape> fatalEscape{nullptr};

// Guarded region bodies the calling thread is inside.
thread_local int regionGuards = 0;

// The first fatal end met inside a guarded region, until it is raised.
struct PendingFatal {
    std::mutex lock;
    bool set = false;
    int code = 0;
    bool hasReason = false;
    std::string reason;
};
PendingFatal& pendingFatal() {
    static PendingFatal p;
    return p;
}
std::atomic<bool> fatalPending{false};

bool inGuardedRegion() { return regionGuards > 0 && omp_get_level() > 0; }

// Inside a guarded body: the first fatal end of the region claims it and goes
// on to write its message; a later one leaves at once, without a second.
void claimInsideRegion() {
    if (inGuardedRegion() && fatalPending.exchange(true)) throw RegionFatal{};
}

// Inside a guarded body: records the claimed end and unwinds the thread to the guard.
void deferInsideRegion(int code, const char* reason) {
    if (!inGuardedRegion()) return;
    PendingFatal& p = pendingFatal();
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.set = true;
        p.code = code;
        p.hasReason = reason != nullptr;
        p.reason = reason ? reason : "";
    }
    throw RegionFatal{};
}

void tellFatal(int code, const char* reason) {
    if (FatalNotice notice = fatalNotice.load()) notice(code, reason);
}

// Only one thread may end the process; every other one waits here for ever.
void claimExit() {
    if (processEnding.exchange(true)) {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// The end of the process as one fatal caller sees it: without an escape it
// claims the end at once; with one it first offers the escape its way out and
// claims the end only when the escape lets it go on.
class FatalEnd {
public:
    FatalEnd() : escape_(fatalEscape.load()) {
        claimInsideRegion();
        if (!escape_ && !inGuardedRegion()) claimExit();
    }
    void offerEscape(int code, const char* reason) {
        deferInsideRegion(code, reason);
        if (!escape_) return;
        escape_(code, reason);
        claimExit();
    }

private:
    FatalEscape escape_;
};

// The reason of a fatal end is the log's last line: a message without a line
// end gets one, and blank lines after it go (the user, and the windows' box,
// read the end of the log). Writers hold the log's lock, so no line is cut.
void endLogAtItsReason() {
    if (!logWritten.load()) return;
    // A thread that holds the log's lock may be waiting for ever in a fatal
    // end of its own (claimExit): the log is then left as it stands.
    std::unique_lock<std::recursive_mutex> g(logLock(), std::defer_lock);
    for (int attempt = 0; !g.try_lock(); ++attempt) {
        if (attempt == 500) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int fd = open(LogFileName, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        char tail[256];
        const off_t size = st.st_size;
        const off_t from = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
        const ssize_t got = pread(fd, tail, static_cast<std::size_t>(size - from), from);
        if (got > 0) {
            ssize_t ends = 0;
            while (ends < got && tail[got - 1 - ends] == '\n') ++ends;
            if (ends == 0) {
                if (pwrite(fd, "\n", 1, size) != 1) {
                    // A full disk: the log stays as it was written.
                }
            } else if (ends > 1 && ends < got) {
                if (ftruncate(fd, size - (ends - 1)) != 0) {
                    // The blank lines stay.
                }
            }
        }
    }
    close(fd);
}

// The status the shell sees is that of the README's table (exit_status.h).
[[noreturn]] void endProcess(int code) {
    releaseCaseFolder();
    std::fflush(nullptr);
    std::_Exit(processStatus(code));
}

// Closes the log (the caller holds the lock); false when what was written is lost.
bool closeLog(std::FILE* f) {
    const int error = closeStream(f);
    if (error == 0) return true;
    logLost = true;
    recordLogFailure(error);
    return false;
}

// A log that cannot be opened ends the process (-3); the reason goes to
// stderr, since the log cannot take it.
[[noreturn]] void cannotOpenLog(int error) {
    logLost = true;
    std::fprintf(stderr, "Error writing file '%s': %s\n", LogFileName, std::strerror(error));
    fatalStatus(-3, "cannot open file 'ravavu' ");
}

std::FILE* openLogOrDie(const char* mode) {
    errno = 0;
    std::FILE* f = openOutputStream(LogFileName, mode);
    if (!f) cannotOpenLog(errno);
    logWritten = true;
    return f;
}
}  // namespace

void logTruncate() {
    std::lock_guard<std::recursive_mutex> g(logLock());
    // A log begun afresh holds this run's messages from here on.
    logLost = false;
    struct stat file;
    const bool begun = closeLog(openLogOrDie("w")) && stat(LogFileName, &file) == 0;
    logWritten = true;
    std::lock_guard<std::mutex> identity(identityLock);
    logBegun = begun;
    if (logBegun) {
        begunDevice = file.st_dev;
        begunInode = file.st_ino;
        begunFolder = currentFolder();
    }
}

bool logHoldsThisRun() {
    std::lock_guard<std::mutex> identity(identityLock);
    struct stat file;
    return logBegun && !logLost.load() && stat(LogFileName, &file) == 0 && file.st_dev == begunDevice &&
           file.st_ino == begunInode && currentFolder() == begunFolder;
}

std::string logLastLine() { return logLastLines(1); }

std::string logLastLines(std::size_t count) {
    if (!logHoldsThisRun() || count == 0) return "";
    std::lock_guard<std::recursive_mutex> g(logLock());
    const int fd = open(LogFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    std::string tail;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        char text[4096];
        const off_t from = st.st_size > static_cast<off_t>(sizeof text) ? st.st_size - static_cast<off_t>(sizeof text) : 0;
        const ssize_t got = pread(fd, text, static_cast<std::size_t>(st.st_size - from), from);
        if (got > 0) tail.assign(text, static_cast<std::size_t>(got));
    }
    close(fd);
    // The last `count` lines that are not empty, in their order.
    std::string lines;
    std::size_t end = tail.size();
    for (std::size_t found = 0; found < count && end > 0;) {
        while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r')) --end;
        if (end == 0) break;
        const std::size_t newline = tail.rfind('\n', end - 1);
        const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
        lines = tail.substr(start, end - start) + (lines.empty() ? "" : "\n" + lines);
        ++found;
        end = start;
    }
    return lines;
}

std::string logTail(std::size_t bytes) {
    if (!logHoldsThisRun() || bytes == 0) return "";
    const int fd = open(LogFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    std::string tail;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t size = st.st_size;
        const off_t from = size > static_cast<off_t>(bytes) ? size - static_cast<off_t>(bytes) : 0;
        tail.resize(static_cast<std::size_t>(size - from));
        const ssize_t got = pread(fd, &tail[0], tail.size(), from);
        tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // A tail that starts inside a line drops that part.
        if (from > 0) {
            const std::size_t newline = tail.find('\n');
            tail.erase(0, newline == std::string::npos ? tail.size() : newline + 1);
        }
    }
    close(fd);
    return tail;
}

void logPrintf(const char* fmt, ...) {
    std::lock_guard<std::recursive_mutex> g(logLock());
    std::FILE* f = openLogOrDie("a");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    closeLog(f);
}

bool logTryAppend(const char* text) {
    std::lock_guard<std::recursive_mutex> g(logLock());
    std::FILE* f = openOutputStream(LogFileName, "a");
    if (!f) return false;
    logWritten = true;
    std::fputs(text, f);
    return closeLog(f);
}

LogScope::LogScope(LogOpen when) : file_(nullptr) {
    logLock().lock();
    locked_ = true;
    if (when == LogOpen::Now) file();
}

LogScope::~LogScope() {
    if (file_) closeLog(file_);
    if (locked_) logLock().unlock();
}

std::FILE* LogScope::file() {
    if (file_) return file_;
    errno = 0;
    file_ = openOutputStream(LogFileName, "a");
    if (!file_) {
        const int error = errno;
        // Unlocked once: a fatal end that unwinds this scope must not unlock again.
        locked_ = false;
        logLock().unlock();
        cannotOpenLog(error);
    }
    logWritten = true;
    return file_;
}

void LogScope::printf(const char* fmt, ...) {
    std::FILE* f = file();
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
}

void setFatalNotice(FatalNotice notice) { fatalNotice.store(notice); }
FatalNotice installedFatalNotice() { return fatalNotice.load(); }
void setFatalEscape(FatalEscape escape) { fatalEscape.store(escape); }

RegionGuard::RegionGuard() { ++regionGuards; }
RegionGuard::~RegionGuard() { --regionGuards; }

bool regionFatalPending() { return fatalPending.load(); }

void raiseRegionFatal() {
    if (!fatalPending.load()) return;
    PendingFatal& p = pendingFatal();
    int code;
    std::string reason;
    bool hasReason;
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.set) {
            fatalPending = false;
            return;
        }
        code = p.code;
        reason = p.reason;
        hasReason = p.hasReason;
        p.set = false;
        fatalPending = false;
    }
    // The log line was written where the error was met.
    FatalEnd end;
    endLogAtItsReason();
    end.offerEscape(code, hasReason ? reason.c_str() : nullptr);
    tellFatal(code, hasReason ? reason.c_str() : nullptr);
    endProcess(code);
}

void fatalExit(int code) {
    FatalEnd end;
    endLogAtItsReason();
    end.offerEscape(code, nullptr);
    tellFatal(code, nullptr);
    endProcess(code);
}

void fatalLog(int code, const char* fmt, ...) {
    FatalEnd end;
    // One per thread: a caller that escapes may meet another fatal end later
    // while a second one writes its own.
    static thread_local char reason[2048];
    {
        std::lock_guard<std::recursive_mutex> g(logLock());
        errno = 0;
        std::FILE* f = openOutputStream(LogFileName, "a");
        if (!f) {
            logLost = true;
            std::fprintf(stderr, "Error writing file '%s': %s\n", LogFileName, std::strerror(errno));
            StatusText.set("cannot open file 'ravavu' ");
            endProcess(-3);
        }
        logWritten = true;
        va_list ap, copy;
        va_start(ap, fmt);
        va_copy(copy, ap);
        std::vfprintf(f, fmt, ap);
        std::vsnprintf(reason, sizeof reason, fmt, copy);
        va_end(copy);
        va_end(ap);
        // The reason of the end must reach the user somewhere.
        if (!closeLog(f)) std::fputs(reason, stderr);
        endLogAtItsReason();
    }
    end.offerEscape(code, reason);
    tellFatal(code, reason);
    endProcess(code);
}

void fatalStatus(int code, const char* statusText) {
    FatalEnd end;
    StatusText.set(statusText);
    end.offerEscape(code, statusText);
    tellFatal(code, statusText);
    endProcess(code);
}

#include "core/model/output_file.h"

#include "core/model/log.h"
#include "core/model/run_state.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t WriteBuffer = 1 << 16;  // one buffer per file, not per record

std::atomic<int> writeFailures{0};
std::atomic<bool> logFailureSaid{false};
std::atomic<void (*)(const std::string&, std::FILE*)> closeObserver{nullptr};

// strerror's text under a lock (its buffer is shared).
std::string reasonOf(int error) {
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    return std::strerror(error);
}

std::string temporaryName(const std::string& name) { return name + ".writing"; }

// A stream over a descriptor whose writes keep the errno of the first one
// that failed (the cookie holds the descriptor and that errno's slot).
struct WriteCookie {
    int fd;
    int* firstError;
};

ssize_t cookieWrite(void* c, const char* buf, std::size_t size) {
    WriteCookie* k = static_cast<WriteCookie*>(c);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(k->fd, buf + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (*k->firstError == 0) *k->firstError = n < 0 && errno != 0 ? errno : EIO;
        break;
    }
    // The stream takes anything short of size as a failed write.
    return static_cast<ssize_t>(done);
}

int cookieClose(void* c) {
    WriteCookie* k = static_cast<WriteCookie*>(c);
    const int result = ::close(k->fd);
    if (result != 0 && *k->firstError == 0) *k->firstError = errno != 0 ? errno : EIO;
    delete k;
    return result;
}

// The content of the file a link or a second name stands for, copied into a
// new file of the folder's own that then takes the name (the link or the
// name is replaced; the file it stood for is only read).
int copyIntoOwnFile(const std::string& name) {
    const std::string copy = temporaryName(name);
    const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    ::unlink(copy.c_str());
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w > 0)
                done += w;
            else if (w < 0 && errno != EINTR)
                error = errno;
        }
        if (error != 0) break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0 && std::rename(copy.c_str(), name.c_str()) != 0) error = errno != 0 ? errno : EIO;
    if (error != 0) ::unlink(copy.c_str());
    return error;
}

// Whether a link stands for something that keeps no content (a character
// device such as /dev/null or /dev/full, a pipe, a socket): writing through
// it changes no file anywhere.
bool keepsNoContent(const struct stat& target) {
    return S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode);
}

// What an output's name stands for, looked at without following it.
enum class NameKind { Free, Own, Link, LinkToStream, SecondName, Other };

NameKind kindOfName(const std::string& name) {
    struct stat named;
    if (lstat(name.c_str(), &named) != 0) return NameKind::Free;  // or an error the open reports
    if (S_ISLNK(named.st_mode)) {
        struct stat target;
        return stat(name.c_str(), &target) == 0 && keepsNoContent(target) ? NameKind::LinkToStream : NameKind::Link;
    }
    if (S_ISREG(named.st_mode)) return named.st_nlink > 1 ? NameKind::SecondName : NameKind::Own;
    return NameKind::Other;
}

// Makes the name one of this folder's own before it is opened for writing:
// a symbolic link (to a file, to nothing, to a folder) or a file with
// another name too (a hard link, as "cp -al" makes) is replaced by a new file
// of this folder, holding a copy of what it stood for when the output is
// appended to. 0, or the errno that stopped it; *throughLink tells that the
// name is a link to be written through (a stream, see keepsNoContent).
int claimOutputName(const std::string& name, bool appending, bool* throughLink) {
    *throughLink = false;
    switch (kindOfName(name)) {
    case NameKind::LinkToStream: *throughLink = true; return 0;
    case NameKind::Link:
    case NameKind::SecondName: {
        struct stat target;
        if (appending && stat(name.c_str(), &target) == 0 && S_ISREG(target.st_mode)) return copyIntoOwnFile(name);
        return ::unlink(name.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    }
    default: return 0;
    }
}

}  // namespace

int openOutputDescriptor(const std::string& name, bool appending) {
    bool throughLink = false;
    const int error = claimOutputName(name, appending, &throughLink);
    if (error != 0) {
        errno = error;
        return -1;
    }
    // A link made in between is refused by the open, never followed.
    const int flags = O_WRONLY | O_CREAT | (appending ? O_APPEND : O_TRUNC) | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW);
    return ::open(name.c_str(), flags, 0666);
}

std::FILE* openOutputStream(const char* name, const char* mode) {
    const bool appending = mode[0] == 'a';
    const int fd = openOutputDescriptor(name, appending);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, appending ? "a" : "w");
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

namespace {

// fopen for the write modes the writers use ("w", "a", with or without "b");
// nullptr with errno set when the file cannot be opened.
std::FILE* openWriteStream(const std::string& name, const char* mode, int* firstError) {
    const std::string m = mode;
    if (m != "w" && m != "wb" && m != "a" && m != "ab") return std::fopen(name.c_str(), mode);
    const int fd = openOutputDescriptor(name, m[0] == 'a');
    if (fd < 0) return nullptr;
    WriteCookie* cookie = new WriteCookie{fd, firstError};
    cookie_io_functions_t io{};
    io.write = cookieWrite;
    io.close = cookieClose;
    // "w" for both: the descriptor appends by itself, and the stream never seeks.
    std::FILE* f = fopencookie(cookie, "w", io);
    if (!f) {
        const int error = errno;
        ::close(fd);
        delete cookie;
        errno = error;
    }
    return f;
}

}  // namespace

int closeStream(std::FILE* f) {
    int error = 0;
    if (std::ferror(f)) {
        // The failing write set errno long ago; the library keeps the bytes it
        // could not write, so one more flush names the reason.
        std::clearerr(f);
        errno = 0;
        error = std::fflush(f) != 0 && errno != 0 ? errno : EIO;
    } else {
        errno = 0;
        if (std::fflush(f) != 0) error = errno != 0 ? errno : EIO;
    }
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

OutputFile::OutputFile(const std::string& name, const char* mode, Replace replace) : name_(name) {
    writtenName_ = name;
    if (replace == Replace::WhenComplete) {
        // The folder's own file decides as it would for a plain open: a
        // directory or a file the user may not write stays as it is, and is
        // reported as not openable. A link, or a file with another name too,
        // is never written through: the new file takes its name and the file
        // it stood for stays as it was. A device or pipe (also through a
        // link) is written in place.
        switch (kindOfName(name)) {
        case NameKind::Own:
            if (access(name.c_str(), W_OK) != 0) {
                openError_ = errno != 0 ? errno : EACCES;
                return;
            }
            keepPermissions_ = true;
            replacedName_ = name;
            break;
        case NameKind::Free:
        case NameKind::Link:
        case NameKind::SecondName: replacedName_ = name; break;
        case NameKind::Other: {
            struct stat st;
            if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                openError_ = EISDIR;
                return;
            }
            break;
        }
        case NameKind::LinkToStream: break;
        }
        if (!replacedName_.empty()) writtenName_ = temporaryName(name);
    }
    errno = 0;
    writeError_ = std::make_unique<int>(0);
    file_ = openWriteStream(writtenName_, mode, writeError_.get());
    if (!file_) {
        openError_ = errno != 0 ? errno : EIO;
        return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, WriteBuffer);
}

OutputFile::~OutputFile() {
    if (file_) close();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)), writtenName_(std::move(other.writtenName_)),
      replacedName_(std::move(other.replacedName_)), keepPermissions_(other.keepPermissions_), file_(other.file_),
      openError_(other.openError_), writeError_(std::move(other.writeError_)) {
    other.file_ = nullptr;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file_) close();
        name_ = std::move(other.name_);
        writtenName_ = std::move(other.writtenName_);
        replacedName_ = std::move(other.replacedName_);
        keepPermissions_ = other.keepPermissions_;
        file_ = other.file_;
        openError_ = other.openError_;
        writeError_ = std::move(other.writeError_);
        other.file_ = nullptr;
    }
    return *this;
}

bool OutputFile::close() {
    if (!file_) return false;
    if (auto observer = closeObserver.load()) observer(writtenName_, file_);
    std::FILE* f = file_;
    file_ = nullptr;
    int error = closeStream(f);
    // The reason of the call that failed, not what the stream said after it.
    if (error != 0 && writeError_ && *writeError_ != 0) error = *writeError_;
    if (!replacedName_.empty()) {
        // The new file takes the permissions of the folder's own file it
        // replaces (not those of a file a link stood for).
        if (keepPermissions_) {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::file_status old = fs::symlink_status(replacedName_, ec);
            if (!ec && fs::exists(old)) fs::permissions(writtenName_, old.permissions(), ec);
        }
        if (error == 0 && std::rename(writtenName_.c_str(), replacedName_.c_str()) != 0)
            error = errno != 0 ? errno : EIO;
        // A temporary that did not become the file is of no use to anyone.
        if (error != 0) std::remove(writtenName_.c_str());
    }
    if (error == 0) return true;
    reportWriteFailure(name_.c_str(), error);
    return false;
}

void setOutputCloseObserver(void (*observer)(const std::string&, std::FILE*)) { closeObserver.store(observer); }

void reportWriteFailure(const char* name, int error) {
    recordWriteFailure();
    const std::string line = "Error writing file '" + std::string(name) + "': " + reasonOf(error);
    StatusText.set(line.c_str());
    if (!logTryAppend((line + "\n").c_str())) std::fprintf(stderr, "%s\n", line.c_str());
}

void recordWriteFailure() { writeFailures.fetch_add(1); }

void recordLogFailure(int error) {
    recordWriteFailure();
    if (!logFailureSaid.exchange(true))
        std::fprintf(stderr, "Error writing file '%s': %s\n", LogFileName, reasonOf(error).c_str());
}

bool fileWriteFailed() { return writeFailures.load() > 0; }

void clearWriteFailures() {
    writeFailures.store(0);
    logFailureSaid.store(false);
}

int cleanEndStatus() { return fileWriteFailed() ? WriteFailedExit : 0; }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool currentFolderWritable(std::string* reason) {
    // The effective ids decide, as they do for the files the run creates.
    if (faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    if (reason) *reason = reasonOf(errno);
    return false;
}

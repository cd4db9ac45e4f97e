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
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t WriteBuffer = 1 << 16;  // one buffer per file, not per record

std::atomic<int> writeFailures{0};
std::atomic<bool> logFailureSaid{false};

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

// fopen for the write modes the writers use ("w", "a", with or without "b");
// nullptr with errno set when the file cannot be opened.
std::FILE* openWriteStream(const std::string& name, const char* mode, int* firstError) {
    const std::string m = mode;
    int flags;
    if (m == "w" || m == "wb")
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (m == "a" || m == "ab")
        flags = O_WRONLY | O_CREAT | O_APPEND;
    else
        return std::fopen(name.c_str(), mode);
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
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
        // The file being replaced decides as it would for a plain open: a
        // directory or a file the user may not write stays as it is, and is
        // reported as not openable. A link is followed (the file it names is
        // replaced, the link stays); a device or pipe is written in place.
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::file_status target = fs::status(name, ec);
        if (fs::exists(target)) {
            if (fs::is_directory(target)) {
                openError_ = EISDIR;
                return;
            }
            if (fs::is_regular_file(target)) {
                const bool link = fs::is_symlink(fs::symlink_status(name, ec));
                const fs::path resolved = link ? fs::canonical(name, ec) : fs::path(name);
                if (ec) {
                    openError_ = ec.value();
                    return;
                }
                if (access(resolved.c_str(), W_OK) != 0) {
                    openError_ = errno != 0 ? errno : EACCES;
                    return;
                }
                replacedName_ = resolved.string();
                writtenName_ = temporaryName(replacedName_);
            }
        } else {
            replacedName_ = name;
            writtenName_ = temporaryName(name);
        }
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
      replacedName_(std::move(other.replacedName_)), file_(other.file_),
      openError_(other.openError_), writeError_(std::move(other.writeError_)) {
    other.file_ = nullptr;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file_) close();
        name_ = std::move(other.name_);
        writtenName_ = std::move(other.writtenName_);
        replacedName_ = std::move(other.replacedName_);
        file_ = other.file_;
        openError_ = other.openError_;
        writeError_ = std::move(other.writeError_);
        other.file_ = nullptr;
    }
    return *this;
}

bool OutputFile::close() {
    if (!file_) return false;
    std::FILE* f = file_;
    file_ = nullptr;
    int error = closeStream(f);
    // The reason of the call that failed, not what the stream said after it.
    if (error != 0 && writeError_ && *writeError_ != 0) error = *writeError_;
    if (!replacedName_.empty()) {
        // The new file takes the permissions of the one it replaces.
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::file_status old = fs::status(replacedName_, ec);
        if (!ec && fs::exists(old)) fs::permissions(writtenName_, old.permissions(), ec);
        if (error == 0 && std::rename(writtenName_.c_str(), replacedName_.c_str()) != 0)
            error = errno != 0 ? errno : EIO;
        // A temporary that did not become the file is of no use to anyone.
        if (error != 0) std::remove(writtenName_.c_str());
    }
    if (error == 0) return true;
    reportWriteFailure(name_.c_str(), error);
    return false;
}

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

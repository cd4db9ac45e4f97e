#include "core/model/case_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {
std::mutex lockGuard;
int lockFd = -1;
pid_t lockOwner = 0;
std::string lockPath;  // absolute

int pidIn(int fd) {
    char text[32] = {0};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < 1L << 30 ? static_cast<int>(pid) : 0;
}

void writePid(int fd) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, n, 0) != n) {
        // The lock holds without the id; a second run then names no process.
    }
}

// A process forked from the one that took the folder shares its lock: it
// neither removes the file nor takes the folder again.
void releaseLocked() {
    if (lockFd < 0) return;
    if (lockOwner == getpid()) unlink(lockPath.c_str());
    close(lockFd);
    lockFd = -1;
    lockPath.clear();
}

void releaseAtExit() { releaseCaseFolder(); }
}  // namespace

CaseFolderLock lockCaseFolder() {
    std::lock_guard<std::mutex> g(lockGuard);
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    CaseFolderLock result{CaseFolderLock::Taken, 0, ec ? std::string(".") : here.string(), ""};
    const std::string path = (ec ? std::filesystem::path(".") : here / CaseFolderLockName).string();
    if (lockFd >= 0 && lockPath == path) return result;
    releaseLocked();
    // A lock file removed by its run between our open and our lock is not the
    // folder's lock any more: open again until the locked file is the one there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            result.state = CaseFolderLock::NotTaken;
            result.reason = std::strerror(errno);
            return result;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            result.otherProcess = pidIn(fd);
            close(fd);
            if (error == EWOULDBLOCK) {
                result.state = CaseFolderLock::InUse;
            } else {
                result.state = CaseFolderLock::NotTaken;
                result.reason = std::strerror(error);
            }
            return result;
        }
        struct stat open_, named;
        if (fstat(fd, &open_) != 0 || stat(path.c_str(), &named) != 0 || open_.st_ino != named.st_ino ||
            open_.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        const int before = pidIn(fd);
        if (before != 0 && before != getpid()) {
            result.state = CaseFolderLock::TakenOver;
            result.otherProcess = before;
        }
        writePid(fd);
        static const bool registered = std::atexit(releaseAtExit) == 0;
        (void)registered;
        lockFd = fd;
        lockOwner = getpid();
        lockPath = path;
        return result;
    }
    result.state = CaseFolderLock::NotTaken;
    result.reason = "the lock file keeps changing";
    return result;
}

void releaseCaseFolder() {
    std::lock_guard<std::mutex> g(lockGuard);
    releaseLocked();
}

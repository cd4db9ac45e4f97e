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
#include <string>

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

namespace {
CaseFolderLock notTaken(CaseFolderLock result, CaseFolderLock::Obstacle obstacle, const std::string& reason) {
    result.state = CaseFolderLock::NotTaken;
    result.obstacle = obstacle;
    result.reason = reason;
    return result;
}

// The obstacle of a file with more than one name.
CaseFolderLock secondName(CaseFolderLock result, nlink_t names) {
    return notTaken(result, CaseFolderLock::SecondName,
                    "it is a hard link, a second name of another file (the file has " + std::to_string(names) +
                        " names), which the run would cut");
}

// The first folder on the way to the case folder (itself included) that
// this user may not enter, or empty. The process can sit in such a folder (a
// run started by another user, through su or setpriv), but the lock file's
// full name then cannot be looked up at all: whatever the file is does not
// matter, and removing it would not help.
std::string folderNotEntered(const std::filesystem::path& here) {
    std::filesystem::path way;
    for (const std::filesystem::path& part : here) {
        way /= part;
        if (faccessat(AT_FDCWD, way.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES) return way.string();
    }
    return "";
}

CaseFolderLock unreachable(CaseFolderLock result, const std::string& folder) {
    const bool above = folder != result.folder;
    return notTaken(result, CaseFolderLock::Unreachable,
                    std::string(std::strerror(EACCES)) + " (this user may not enter the folder '" + folder + "'" +
                        (above ? ", which holds the case folder" : "") + ")");
}

// A lock file this process may not write: what can be known through reading
// it. A run that holds it makes it InUse; otherwise it is a file no run
// holds, either this user's own without write permission or another user's.
CaseFolderLock unwritableLock(CaseFolderLock result, const std::string& path, int error) {
    struct stat named;
    const bool own = lstat(path.c_str(), &named) == 0 && named.st_uid == geteuid();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        if (own)
            return notTaken(result, CaseFolderLock::ReadOnly,
                            std::string(std::strerror(error)) +
                                " (a file of this user without permission to write or read it)");
        return notTaken(result, CaseFolderLock::NoAccess,
                        std::string(std::strerror(error)) + " (a file of another user, which this user cannot read)");
    }
    result.otherProcess = pidIn(fd);
    // A shared lock does not disturb a run that holds it; the system drops it at close.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    if (held) {
        result.state = CaseFolderLock::InUse;
        return result;
    }
    std::string reason = std::string(std::strerror(error)) +
                         (own ? " (a read-only file of this user; no run holds it" : " (a file of another user; no run holds it");
    if (result.otherProcess > 0) reason += ", it names process " + std::to_string(result.otherProcess);
    return notTaken(result, own ? CaseFolderLock::ReadOnly : CaseFolderLock::NoAccess, reason + ")");
}
}  // namespace

CaseFolderLock lockCaseFolder() {
    std::lock_guard<std::mutex> g(lockGuard);
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    CaseFolderLock result{CaseFolderLock::Taken, 0, ec ? std::string(".") : here.string(), "", CaseFolderLock::None};
    const std::string path = (ec ? std::filesystem::path(CaseFolderLockName) : here / CaseFolderLockName).string();
    if (lockFd >= 0 && lockPath == path) return result;
    releaseLocked();
    // A lock file removed by its run between our open and our lock is not the
    // folder's lock any more: open again until the locked file is the one there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // What stands there is looked at before it is opened: opening a
        // device or a pipe may do things of its own.
        struct stat named;
        if (lstat(path.c_str(), &named) == 0) {
            if (S_ISLNK(named.st_mode)) return notTaken(result, CaseFolderLock::Link, "it is a symbolic link");
            if (S_ISDIR(named.st_mode)) return notTaken(result, CaseFolderLock::Directory, "it is a directory");
            if (!S_ISREG(named.st_mode))
                return notTaken(result, CaseFolderLock::NotAFile, "it is not a regular file");
            if (named.st_nlink > 1) return secondName(result, named.st_nlink);
        } else if (errno != ENOENT) {
            const int error = errno;
            if (error == EACCES && !ec) {
                const std::string blocked = folderNotEntered(here);
                if (!blocked.empty()) return unreachable(result, blocked);
            }
            return notTaken(result, CaseFolderLock::Other, std::strerror(error));
        }
        // Never O_TRUNC: the file holds the id of a run that may still hold
        // it; it is cut only once this process holds the lock.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP) return notTaken(result, CaseFolderLock::Link, "it is a symbolic link");
            if (error == EISDIR) return notTaken(result, CaseFolderLock::Directory, "it is a directory");
            if (error == EACCES && !ec) {
                const std::string blocked = folderNotEntered(here);
                if (!blocked.empty()) return unreachable(result, blocked);
            }
            if (error == EACCES || error == EPERM) return unwritableLock(result, path, error);
            return notTaken(result, CaseFolderLock::Other, std::strerror(error));
        }
        struct stat open_;
        if (fstat(fd, &open_) != 0 || !S_ISREG(open_.st_mode)) {
            close(fd);
            return notTaken(result, CaseFolderLock::NotAFile, "it is not a regular file");
        }
        // A second name made between the look and the open: the file is not written.
        if (open_.st_nlink > 1) {
            close(fd);
            return secondName(result, open_.st_nlink);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            result.otherProcess = pidIn(fd);
            close(fd);
            if (error == EWOULDBLOCK) {
                result.state = CaseFolderLock::InUse;
                return result;
            }
            return notTaken(result, CaseFolderLock::NoLocking, std::strerror(error));
        }
        if (lstat(path.c_str(), &named) != 0 || open_.st_ino != named.st_ino || open_.st_dev != named.st_dev) {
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
    return notTaken(result, CaseFolderLock::Other, "the lock file keeps changing");
}

void releaseCaseFolder() {
    std::lock_guard<std::mutex> g(lockGuard);
    releaseLocked();
}

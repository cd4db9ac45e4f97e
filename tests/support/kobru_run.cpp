#include "support/kobru_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string kobruRunPath() { return KOBRU_RUN_PATH; }

std::string kobruRunKilledPath() { return KOBRU_RUN_KILLED_PATH; }

std::string setprivPath() {
    for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

int runKobruRun(std::string* output, int timeoutSeconds) { return runKobruRun({}, output, timeoutSeconds); }

namespace {

// Starts args[0] with args, its output and errors into `output`, and waits for
// it within the timeout; `name` names it in failures.
int spawnAndWait(std::vector<std::string> args, const KobruRunConditions& conditions, std::string* output,
                 int timeoutSeconds, const std::string& name) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for " << name;
        return -1000;
    }
    // Spawned, not forked: a fork would run the case folder's fork handlers,
    // which are there for death tests.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A limit set on this process is inherited by the child; this process
    // writes nothing until it is taken back.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (conditions.fileSizeLimit > 0) {
        rlimit limited = before;
        limited.rlim_cur = static_cast<rlim_t>(conditions.fileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The driver meets the limit's signal as a user's shell leaves it: at its
    // default action, which ends a process that does not see to it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (conditions.fileSizeLimit > 0) setrlimit(RLIMIT_FSIZE, &before);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << name << " could not be started";
        close(fds[0]);
        close(fds[1]);
        return -1000;
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    char buf[256];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;  // the driver and its threads have closed their ends
            if (output) output->append(buf, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut) {
        ADD_FAILURE() << name << " did not end within " << timeoutSeconds << " s";
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

}  // namespace

int runKobruRun(const KobruRunConditions& conditions, std::string* output, int timeoutSeconds) {
    const std::string path = kobruRunPath();
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "kobru_run not found at " << path;
        return -1000;
    }
    std::vector<std::string> args;
    if (conditions.unprivileged)
        args = {setprivPath(), "--reuid=65534", "--regid=65534", "--clear-groups", "--", path};
    else
        args = {path};
    return spawnAndWait(args, conditions, output, timeoutSeconds, "kobru_run");
}

int runCommand(const std::vector<std::string>& args, std::string* output, int timeoutSeconds) {
    if (args.empty() || !std::filesystem::exists(args[0])) {
        ADD_FAILURE() << "no program " << (args.empty() ? std::string() : args[0]);
        return -1000;
    }
    return spawnAndWait(args, {}, output, timeoutSeconds, args[0]);
}

std::string folderNobodyMayNotEnter(const std::string& path) {
    std::filesystem::path way;
    for (const std::filesystem::path& part : std::filesystem::absolute(path)) {
        way /= part;
        struct stat st;
        if (stat(way.c_str(), &st) != 0) return way.string();
        // nobody is in no group but its own (setpriv --clear-groups).
        const mode_t bit = st.st_uid == NobodyId ? S_IXUSR : st.st_gid == NobodyId ? S_IXGRP : S_IXOTH;
        if (!(st.st_mode & bit)) return way.string();
    }
    return "";
}

FolderNobodyReaches::FolderNobodyReaches() {
    namespace fs = std::filesystem;
    const std::string here = fs::current_path().string();
    const std::string blocked = folderNobodyMayNotEnter(here);
    if (blocked.empty()) return;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : temp) / "kobru-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        reason = "the user nobody may not enter '" + blocked + "', and no folder could be made in the temporary folder";
        return;
    }
    copy_ = pattern;
    chmod(copy_.c_str(), 0755);
    const std::string stillBlocked = folderNobodyMayNotEnter(copy_);
    if (!stillBlocked.empty()) {
        reason = "the user nobody may enter neither '" + blocked + "' nor '" + stillBlocked + "'";
        fs::remove_all(copy_, ec);
        copy_.clear();
        return;
    }
    fs::copy(here, copy_, fs::copy_options::recursive, ec);
    fs::current_path(copy_);
    home_ = here;
}

FolderNobodyReaches::~FolderNobodyReaches() {
    if (home_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    // The test may have left the copy read-only; it is opened before removal.
    for (const auto& e : std::filesystem::recursive_directory_iterator(copy_, ec))
        if (e.is_directory(ec)) chmod(e.path().c_str(), 0755);
    chmod(copy_.c_str(), 0755);
    std::filesystem::remove_all(copy_, ec);
}

#include "support/kobru_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

std::string kobruRunPath() { return KOBRU_RUN_PATH; }

int runKobruRun(std::string* output, int timeoutSeconds) {
    const std::string path = kobruRunPath();
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "kobru_run not found at " << path;
        return -1000;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for kobru_run";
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
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "kobru_run could not be started";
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
        ADD_FAILURE() << "kobru_run did not end within " << timeoutSeconds << " s";
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

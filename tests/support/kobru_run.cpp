#include "support/kobru_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

std::string kobruRunPath() { return KOBRU_RUN_PATH; }

int runKobruRun(std::string* output) {
    const std::string path = kobruRunPath();
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "kobru_run not found at " << path;
        return -1000;
    }
    std::FILE* p = popen(("'" + path + "' 2>&1").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "kobru_run could not be started";
        return -1000;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        if (output) *output += buf;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

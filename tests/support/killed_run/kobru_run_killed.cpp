// The headless driver ended by SIGKILL at a chosen point, as kill -9, a batch
// queue's limit or a lost machine ends a run: the tests of a continuation
// after a kill run it in place of kobru_run.
//
//     kobru_run_killed stage NAME N     the N-th time the sediment run passes stage NAME
//     kobru_run_killed write PREFIX N   inside the N-th write of a file whose name (the one
//                                       opened: a temporary of a file written whole) begins
//                                       with PREFIX, half of its bytes on disk
//
// The kill comes from the process itself at an exact point of its work; what
// it leaves on disk is what a kill from outside at that moment leaves.
#include "core/model/output_file.h"
#include "core/morphology/utsc.h"
#include "core/run/run_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Target;
int Wanted = 0, Seen = 0;

[[noreturn]] void killed() {
    std::raise(SIGKILL);
    std::abort();
}

void atStage(const char* stage) {
    if (Target == stage && ++Seen == Wanted) killed();
}

void atClose(const std::string& written, std::FILE* f) {
    if (written.rfind(Target, 0) != 0 || ++Seen != Wanted) return;
    std::fflush(f);
    struct stat st;
    if (stat(written.c_str(), &st) == 0 && truncate(written.c_str(), st.st_size / 2) != 0) std::perror("truncate");
    killed();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "stage" && std::string(argv[1]) != "write")) {
        std::fprintf(stderr, "usage: kobru_run_killed stage NAME N | write PREFIX N\n");
        return 2;
    }
    Target = argv[2];
    Wanted = std::atoi(argv[3]);
    if (std::string(argv[1]) == "stage")
        setMorphologyTscStageObserver(atStage);
    else
        setOutputCloseObserver(atClose);
    startComputationThread();
    waitForStartupRun();
    return startupRunStatus();
}

// Headless driver: runs the start-up computation on the case in the current
// folder and waits for it. For tests, benchmarks and machines without a display.
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"

#include <cstdio>

int main() {
    ComputationThreadMark computation;
    resetArrayPointers();
    // The start-up run makes sure a control file exists before reading it.
    if (std::FILE* f = std::fopen("control", "r")) {
        std::fclose(f);
    } else if (std::FILE* g = std::fopen("control", "w")) {
        std::fputs("no values given\n", g);
        std::fclose(g);
    }
    kread();
    std::printf("%s\n", StatusText.get().c_str());
    return 0;
}

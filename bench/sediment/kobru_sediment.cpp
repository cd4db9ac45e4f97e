// The sediment run on a flume: where the time of a step goes. Writes a
// straight 20 m x 2 m flume (NX x NY columns, NZ cells deep) with one size
// fraction into a scratch folder, runs the run letters Y and S there as
// kobru_run does (K 1 STEPS steps, F 1 P so that the run stamps its steps),
// and prints per step the mean wall time and the shares of the flow, of the
// sediment equations with their solution, and of the bed change, from the
// run's stamps (MorphTimestamps).
//
//     build/bench/kobru_sediment [NX NY NZ [STEPS]]   (default 40 5 10 50)
#include "core/model/morph_timing.h"
#include "core/model/pending_calls.h"
#include "core/model/run_state.h"
#include "core/morphology/utsc.h"
#include "core/run/run_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Shares {
    int steps = 0;
    double flow = 0, sediment = 0, bed = 0, step = 0;
};
Shares Sum;

// Called by the run at its periodic outputs, after the bed change of a step.
void tally(const char* name) {
    if (std::strcmp(name, "writePeriodicOutputs") != 0) return;
    const double* t = MorphTimestamps;
    ++Sum.steps;
    Sum.flow += t[17] - t[14];     // before the flow .. after the flow
    Sum.sediment += t[1] - t[0];   // after the flow .. after the solve
    Sum.bed += t[4] - t[3];        // the bed change with its grid rebuild
    Sum.step += t[4] - t[14];
}

bool writeFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    const int nx = argc > 1 ? std::atoi(argv[1]) : 40, ny = argc > 2 ? std::atoi(argv[2]) : 5;
    const int nz = argc > 3 ? std::atoi(argv[3]) : 10, steps = argc > 4 ? std::atoi(argv[4]) : 50;
    if (nx < 1 || ny < 1 || nz < 1 || steps < 1) {
        std::fprintf(stderr, "usage: kobru_sediment [NX NY NZ [STEPS]]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kobru_sediment_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    if (chdir(dir.c_str()) != 0) return 2;

    std::ostringstream control;
    control << "T   Sediment run on a straight flume\nF 2 YS\n"
            << "G 1 " << nx + 3 << ' ' << ny + 3 << ' ' << nz + 2 << " 1\n"
            << "W 1 50.0 0.5 0.5\nF 16 0.01\nF 64 11\nF 314 1 1\nF 237 1 0.5\nF 237 2 0.5\n"
            << "K 1 " << steps << " 50\nF 33 1.0 5\nF 37 1\nN 0 1 1.0\nF 222 0\nF 467 0\nF 1 P\n";
    std::string koosurf;
    char line[128];
    for (int i = 1; i <= nx + 1; ++i)
        for (int j = 1; j <= ny + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, 20.0 * (i - 1) / nx, 2.0 * (j - 1) / ny,
                          0.0, 0.5);
            koosurf += line;
        }
    if (!writeFile("control", control.str()) || !writeFile("koosurf", koosurf)) return 2;

    // Stages not built yet are passed over, so that the flow and the stages
    // that exist can be timed.
    setPendingRecording(true);
    setMorphologyTscStageObserver(tally);
    startComputationThread();
    waitForStartupRun();

    const int n = Sum.steps;
    std::printf("case folder        %s\n", dir.c_str());
    std::printf("cells              %d (%d x %d x %d)\n", nx * ny * nz, nx, ny, nz);
    std::printf("steps              %d\n", n);
    std::printf("status             %s\n", StatusText.get().c_str());
    if (n == 0 || Sum.step <= 0) return 1;
    std::printf("wall per step      %.4f s\n", Sum.step / n);
    std::printf("flow               %5.1f %%\n", 100 * Sum.flow / Sum.step);
    std::printf("sediment and solve %5.1f %%\n", 100 * Sum.sediment / Sum.step);
    std::printf("bed change         %5.1f %%\n", 100 * Sum.bed / Sum.step);
    return 0;
}

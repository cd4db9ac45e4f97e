// The sediment run on a flume: where the time of a step goes. Writes a
// straight 20 m x 2 m flume (NX x NY columns, NZ cells deep) with one size
// fraction into a scratch folder, runs the run letters Y and S there as
// kobru_run does (K 1 STEPS steps, the grid rebuilt under the bed every F 99th
// step, F 1 P so that the run stamps its steps), and prints per step the mean
// wall time and the shares of the flow, of the sediment equations with their
// solution, and of the bed change, and of the bed change's grid rebuilds the
// shares of the generator, metric and BedMake, from the run's stamps
// (MorphTimestamps).
//
//     build/bench/kobru_sediment [NX NY NZ [STEPS [F99]]]   (default 40 5 10 50 1)
//
// For the cost of the rebuild: kobru_sediment 200 50 10 100 1 against
// kobru_sediment 200 50 10 100 10.
#include "bench/bench_folder.h"
#include "core/model/morph_timing.h"
#include "core/model/run_state.h"
#include "core/morphology/utsc.h"
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Shares {
    int steps = 0, rebuilds = 0;
    double flow = 0, sediment = 0, bed = 0, step = 0;
    double rebuild = 0, generate = 0, metric = 0, bedMake = 0;
    double stepStart = 0;
};
Shares Sum;

// Called by the run after each stage. The bed change stamps its own marks
// over the flow's 14 and 17, so the flow is read before it.
void tally(const char* name) {
    const double* t = MorphTimestamps;
    if (std::strcmp(name, "assembleSedimentEquations") == 0) {
        Sum.flow += t[17] - t[14];  // before the flow .. after the flow
        Sum.stepStart = t[14];
        return;
    }
    if (std::strcmp(name, "writePeriodicOutputs") != 0) return;
    ++Sum.steps;
    Sum.sediment += t[1] - t[0];  // after the flow .. after the solve
    Sum.bed += t[4] - t[3];       // the bed change with its grid rebuild
    Sum.step += t[4] - Sum.stepStart;
    if (t[7] >= t[5] && t[7] >= t[3]) {  // rebuilt in this step
        ++Sum.rebuilds;
        Sum.rebuild += t[17] - t[7];
        Sum.generate += t[8] - t[7];
        Sum.metric += t[14] - t[9];
        Sum.bedMake += t[17] - t[14];  // the face check at the first step included
    }
}

bool writeFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);  // idle threads sleep as in the program itself
    const int nx = argc > 1 ? std::atoi(argv[1]) : 40, ny = argc > 2 ? std::atoi(argv[2]) : 5;
    const int nz = argc > 3 ? std::atoi(argv[3]) : 10, steps = argc > 4 ? std::atoi(argv[4]) : 50;
    const int every = argc > 5 ? std::atoi(argv[5]) : 1;
    if (nx < 1 || ny < 1 || nz < 1 || steps < 1 || every < 1) {
        std::fprintf(stderr, "usage: kobru_sediment [NX NY NZ [STEPS [F99]]]\n");
        return 2;
    }
    if (!enterBenchFolder(("kobru_sediment_" + std::to_string(getpid())).c_str())) return 2;

    std::ostringstream control;
    control << "T   Sediment run on a straight flume\nF 2 YS\n"
            << "G 1 " << nx + 3 << ' ' << ny + 3 << ' ' << nz + 2 << " 1\n"
            << "W 1 50.0 0.5 0.5\nF 16 0.01\nF 64 11\nF 314 1 1\nF 237 1 0.5\nF 237 2 0.5\n"
            << "K 1 " << steps << " 50\nF 33 1.0 5\nF 37 1\nS 1 0.0005 0.06\nN 0 1 1.0\nF 222 0\nF 467 0\nF 1 P\n"
            << "F 99 " << every << "\n";
    const long cells = static_cast<long>(nx) * ny * nz;
    if (cells > 40000) {  // room above the default capacities
        const long points = static_cast<long>(nx + 1) * (ny + 1) * (nz + 1);
        control << "F 65 " << 2 * cells << ' ' << 7 * cells << ' ' << 2 * points << " 10000 1000\n";
    }
    std::string koosurf;
    char line[128];
    for (int i = 1; i <= nx + 1; ++i)
        for (int j = 1; j <= ny + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, 20.0 * (i - 1) / nx, 2.0 * (j - 1) / ny,
                          0.0, 0.5);
            koosurf += line;
        }
    if (!writeFile("control", control.str()) || !writeFile("koosurf", koosurf)) return 2;

    setMorphologyTscStageObserver(tally);
    startComputationThread();
    waitForStartupRun();

    const int n = Sum.steps;
    std::printf("case folder        %s\n", std::filesystem::current_path().c_str());
    std::printf("cells              %d (%d x %d x %d)\n", nx * ny * nz, nx, ny, nz);
    std::printf("steps              %d\n", n);
    std::printf("status             %s\n", StatusText.get().c_str());
    if (n == 0 || Sum.step <= 0) return 1;
    std::printf("wall per step      %.4f s\n", Sum.step / n);
    std::printf("flow               %5.1f %%\n", 100 * Sum.flow / Sum.step);
    std::printf("sediment and solve %5.1f %%\n", 100 * Sum.sediment / Sum.step);
    std::printf("bed change         %5.1f %%\n", 100 * Sum.bed / Sum.step);
    std::printf("grid rebuilds      %d (F 99 %d)\n", Sum.rebuilds, every);
    if (Sum.rebuilds > 0 && Sum.rebuild > 0) {
        std::printf("rebuild per step   %.4f s, %5.1f %% of the steps\n", Sum.rebuild / n, 100 * Sum.rebuild / Sum.step);
        std::printf("  generateGrid     %5.1f %%\n", 100 * Sum.generate / Sum.rebuild);
        std::printf("  metric           %5.1f %%\n", 100 * Sum.metric / Sum.rebuild);
        std::printf("  BedMake          %5.1f %%\n", 100 * Sum.bedMake / Sum.rebuild);
    }
    return 0;
}

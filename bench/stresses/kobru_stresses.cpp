// The soil stresses of run letter N (F 248 1) on a block of soil: the cost of
// an outer iteration. Writes a block of NX x NY columns of 1 m x 1 m, NZ cells
// over 10 m of depth into a scratch folder, runs the run letters Y and N there
// as kobru_run does (K 1 ITERS outer iterations) and prints the wall time of
// the letter N, microseconds per cell and outer iteration, and the vertical
// stress at the bottom of the middle column against the weight above it
// (with few iterations the displacements have not settled; the figure shows
// how far they are).
//
//     build/bench/kobru_stresses [NX NY NZ [ITERS [THREADS]]]   (default 50 20 10 100 0)
//
// THREADS 0 runs the serial forms (no F 206 line).
#include "bench/bench_folder.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool writeFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);  // idle threads sleep as in the program itself
    const int nx = argc > 1 ? std::atoi(argv[1]) : 50, ny = argc > 2 ? std::atoi(argv[2]) : 20;
    const int nz = argc > 3 ? std::atoi(argv[3]) : 10, iters = argc > 4 ? std::atoi(argv[4]) : 100;
    const int threads = argc > 5 ? std::atoi(argv[5]) : 0;
    if (nx < 1 || ny < 1 || nz < 1 || iters < 1 || threads < 0) {
        std::fprintf(stderr, "usage: kobru_stresses [NX NY NZ [ITERS [THREADS]]]\n");
        return 2;
    }
    if (!enterBenchFolder(("kobru_stresses_" + std::to_string(getpid())).c_str())) return 2;

    constexpr double Depth = 10.0;
    std::ostringstream control;
    control << "T   Stresses in a block of soil\nF 2 YN\n"
            << "G 1 " << nx + 3 << ' ' << ny + 3 << ' ' << nz + 2 << " 1\n"
            << "F 64 11\nF 248 1\nK 1 " << iters << " 50\n";
    if (threads > 0) control << "F 206 " << threads << "\n";
    const long cells = static_cast<long>(nx) * ny * nz;
    if (cells > 40000) {  // room above the default capacities
        const long points = static_cast<long>(nx + 1) * (ny + 1) * (nz + 1);
        control << "F 65 " << 2 * cells << ' ' << 7 * cells << ' ' << 2 * points << " 10000 1000\n";
    }
    std::string koosurf;
    char line[128];
    for (int i = 1; i <= nx + 1; ++i)
        for (int j = 1; j <= ny + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, 1.0 * (i - 1), 1.0 * (j - 1), 0.0, Depth);
            koosurf += line;
        }
    if (!writeFile("control", control.str()) || !writeFile("koosurf", koosurf)) return 2;

    const double start = seconds();
    startComputationThread();
    waitForStartupRun();
    const double wall = seconds() - start;

    std::printf("case folder        %s\n", std::filesystem::current_path().c_str());
    std::printf("cells              %d (%d x %d x %d)\n", NoCells, nx, ny, nz);
    std::printf("outer iterations   %d, threads %d\n", iters, threads);
    std::printf("status             %s\n", StatusText.get().c_str());
    std::printf("activity           %s\n", ActivityText.get().c_str());
    std::printf("wall (Y and N)     %.3f s\n", wall);
    if (NoCells > 0) std::printf("per cell and iter  %.3f us\n", 1e6 * wall / (static_cast<double>(NoCells) * iters));
    // The bottom cell of the middle column against the weight above its centre.
    if (Cstress && zval && ni >= 2 && nj >= 2) {
        const int c = static_cast<int>(zval[nx / 2 + 1][ny / 2 + 1][0]);
        if (c >= 1 && c <= NoCells) {
            const double weight = -9810.0 * (Depth - (Czcenter[c] + Ckdist[c]));
            std::printf("bottom sz          %.1f Pa (weight above its top face %.1f Pa)\n", Cstress[2][c], weight);
        }
    }
    return 0;
}

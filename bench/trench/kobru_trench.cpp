// The migrating trench of van Rijn's sand-trap flume: a flume 0.5 m wide,
// 0.4 m of water over the flat bed at 0.55 m/s, sand of 0.16 mm (fall velocity
// 0.013 m/s) and a trench 0.15 m deep with 1:10 side slopes and a 3 m flat
// bottom. The flume first carries its own equilibrium load over a flat bed
// (the outflow concentration recirculated), which is then fed at the inlet
// of the trench flume. Prints the bed of the centre line at half time and at
// the end, the trench's depth, its deepest point and where its upstream slope
// crosses mid-depth. Measured after 15 hours: about 0.08 m deep, filled from
// upstream, the upstream slope advancing about 0.35 m per hour.
//
//     build/bench/kobru_trench [HOURS [DX [LAYERS [DT]]]] ["F 60 1" ...]
//
// (default 15 0.1 10 30); every further argument is a data set added to the
// control file of both runs, e.g. the settings the README recommends.
#include "bench/bench_folder.h"
#include "core/grid/added_blocks.h"
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Width = 0.5, Depth = 0.4, Velocity = 0.55;
constexpr double Upstream = 10.0;                   // flat bed before the trench (m)
constexpr double TrenchDepth = 0.15, SideRun = 1.5;  // 1:10 slopes
constexpr double TrenchBottom = 3.0;
constexpr double Downstream = 10.0;
constexpr double Length = Upstream + 2 * SideRun + TrenchBottom + Downstream;

double trenchBed(double x) {
    const double a = Upstream, b = a + SideRun, c = b + TrenchBottom, d = c + SideRun;
    if (x <= a || x >= d) return 0.0;
    if (x < b) return -TrenchDepth * (x - a) / SideRun;
    if (x <= c) return -TrenchDepth;
    return -TrenchDepth * (d - x) / SideRun;
}

struct Case {
    int nx = 0, layers = 10;
    double dt = 30;
    std::string extra;
};

std::string koosurf(const Case& k, bool trench) {
    std::string text;
    char line[160];
    for (int i = 1; i <= k.nx + 1; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double x = Length * (i - 1) / k.nx, y = Width * (j - 1) / 2;
            std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, x, y, trench ? trenchBed(x) : 0.0,
                          Depth);
            text += line;
        }
    return text;
}

std::string control(const Case& k, const char* letters, int iterations, const std::string& sediment) {
    const double q = Width * Depth * Velocity;
    std::ostringstream c;
    c << "T   Trench in a sand flume\nF 2 " << letters << "\nG 1 " << k.nx + 3 << " 5 " << k.layers + 2 << " 1\n"
      << "W 1 50.0 " << q << ' ' << Depth << "\nF 16 0.01\nF 64 11\nF 314 1 1\nF 237 1 " << q << "\nF 237 2 " << q
      << "\nK 1 " << iterations << " 100\n";
    if (std::strchr(letters, 'S'))
        c << "S 1 0.00016 0.013\nN 0 1 1.0\nF 222 0\nF 26 0.5\nF 37 2\nF 33 " << k.dt << " 3\n" << sediment
          << k.extra;
    const long cells = static_cast<long>(k.nx) * 2 * k.layers;
    if (cells > 40000) c << "F 65 " << 2 * cells << ' ' << 7 * cells << ' ' << 4 * (k.nx + 1) * (k.layers + 1) << "\n";
    return c.str();
}

void resetCase() {
    releaseCaseArrays();
    setCaseDefaults();
    std::memset(Title, 0, sizeof Title);
    StatusText.set("");
    ActivityText.set("");
    PauseFlag = 0;
    GridInMemory = 0;
    stimet = 0.0;
    Iter = 0;
    SurfaceUpdated = 0;
}

bool run(const std::string& controlText, const std::string& koosurfText) {
    resetCase();
    std::ofstream("control", std::ios::trunc) << controlText;
    std::ofstream("koosurf", std::ios::trunc) << koosurfText;
    initial();
    std::stringstream log;
    log << std::ifstream("ravavu").rdbuf();
    return log.str().find("Error") == std::string::npos;
}

// The bed of the centre line (mean of the three grid points across) per grid line.
std::vector<double> centreBed() {
    std::vector<double> z;
    for (int i = 1; i <= ni - 2; ++i) z.push_back((zval[i][1][1] + zval[i][2][1] + zval[i][3][1]) / 3);
    return z;
}

int Steps = 0, HalfStep = 0;
std::vector<double> HalfBed;

void atStage(const char* stage) {
    if (std::strcmp(stage, "writePeriodicOutputs") != 0) return;
    if (++Steps == HalfStep) HalfBed = centreBed();
}

void report(const char* when, const std::vector<double>& z, int nx) {
    const double dx = Length / nx;
    std::printf("\nbed after %s (x m, z m), every 0.5 m from 8 m:\n", when);
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double x = dx * i;
        if (x < 8.0 - 1e-9) continue;
        const double step = std::fmod(x + 1e-9, 0.5);
        if (step < dx * 0.5 || step > 0.5 - dx * 0.5) std::printf("  %6.2f %8.4f\n", x, z[i]);
    }
    // Depth below the mean of the approach bed 5..9 m; the deepest point; the
    // upstream slope's crossing of half the original depth.
    double approach = 0;
    int n = 0;
    for (std::size_t i = 0; i < z.size(); ++i)
        if (dx * i >= 5 && dx * i <= 9) approach += z[i], ++n;
    approach /= std::max(n, 1);
    // The inlet (where the fed load enters evenly mixed) and the outlet are
    // left out of the search.
    const std::size_t from = static_cast<std::size_t>((Upstream - 2) / dx);
    const std::size_t to = std::min(z.size(), static_cast<std::size_t>((Length - 2) / dx));
    std::size_t deepest = from;
    for (std::size_t i = from; i < to; ++i)
        if (z[i] < z[deepest]) deepest = i;
    double crossing = -1;
    for (std::size_t i = from + 1; i <= deepest; ++i)
        if (z[i - 1] >= approach - TrenchDepth / 2 && z[i] < approach - TrenchDepth / 2) {
            const double t = (z[i - 1] - (approach - TrenchDepth / 2)) / (z[i - 1] - z[i]);
            crossing = dx * (i - 1 + t);
        }
    std::printf("trench depth %.4f m below the approach bed (%.4f m); deepest at x = %.2f m "
                "(trench bottom began at %.2f m); upstream slope at half depth x = %.2f m (at start %.2f m)\n",
                approach - z[deepest], approach, dx * deepest, Upstream + SideRun, crossing, Upstream + SideRun / 2);
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 15.0;
    const double dx = argc > 2 ? std::atof(argv[2]) : 0.1;
    Case k;
    k.layers = argc > 3 ? std::atoi(argv[3]) : 10;
    k.dt = argc > 4 ? std::atof(argv[4]) : 30.0;
    for (int a = 5; a < argc; ++a) k.extra += std::string(argv[a]) + "\n";
    k.nx = static_cast<int>(std::lround(Length / dx));
    if (hours <= 0 || k.nx < 10 || k.layers < 2 || k.dt <= 0) {
        std::fprintf(stderr, "usage: kobru_trench [HOURS [DX [LAYERS [DT]]]] [data set ...]\n");
        return 2;
    }
    if (!enterBenchFolder(("kobru_trench_" + std::to_string(getpid())).c_str())) return 2;
    std::printf("case folder %s\n", std::filesystem::current_path().c_str());

    // 1. The flat flume's own equilibrium load: converged flow, then an hour
    // of its outflow concentration recirculated.
    if (!run(control(k, "YWM", 6000, ""), koosurf(k, false))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    const int loadSteps = static_cast<int>(3600 / k.dt);
    resetSedimentInflowState();
    if (!run(control(k, "YRS", loadSteps, "F 174 0 1\nF 255 2\n"), koosurf(k, false))) return 1;
    double load = 0, area = 0;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - 0.75 * Length) <= 0.51 * Length / k.nx) {
            load += Cconc[1][c] * Cxvel[c] * Cvol[c];
            area += Cvol[c];
        }
    const double meanConc = load / (Velocity * area + 1e-30);
    std::printf("equilibrium load over the flat bed: %.4f kg/s per metre of width (concentration %.4e)\n",
                load / area * Depth * 2650, meanConc);

    // 2. The trench under that load.
    if (!run(control(k, "YWM", 6000, ""), koosurf(k, true))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    const int steps = static_cast<int>(std::lround(hours * 3600 / k.dt));
    HalfStep = steps / 2;
    char feed[64];
    std::snprintf(feed, sizeof feed, "M 1 1 %.6e\n", meanConc);
    resetSedimentInflowState();
    setMorphologyTscStageObserver(atStage);
    if (!run(control(k, "YRS", steps, feed), koosurf(k, true))) return 1;
    setMorphologyTscStageObserver(nullptr);
    char when[64];
    std::snprintf(when, sizeof when, "%.2f h", hours / 2);
    if (!HalfBed.empty()) report(when, HalfBed, k.nx);
    std::snprintf(when, sizeof when, "%.2f h", hours);
    report(when, centreBed(), k.nx);
    return 0;
}

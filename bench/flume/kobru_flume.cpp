// Time to a converged solution on a straight rigid-lid flume (by default 20 m
// x 2 m, 0.5 m deep, 0.5 m3/s through the automatic inflow and outflow groups,
// bed and wall roughness ks = 0.01 m), k-epsilon. Writes the case for NX x NY x NZ cells
// into a scratch folder, runs the run letters Y and W there as the headless
// driver does, and prints the cells, threads, outer iterations, wall time,
// microseconds per cell and outer iteration, peak memory per cell and the
// CPU / wall ratio of the outer iterations (the set-up of the flow driver
// before them is timed apart).
//
//   kobru_flume [NX NY NZ] [options]
//     --flume L B H   length, width and depth in m (default 20 2 0.5)
//     --ks KS         roughness of bed and walls in m (default 0.01)
//     --velocity U    mean velocity in m/s (default 0.5; discharge U B H)
//     --threads T     F 206 T (0: the serial forms, no F 206 line); default 1
//     --iters N       K 1 limit of outer iterations (default 10000)
//     --line "TEXT"   an extra control line (repeatable), e.g. --line "K 5 1"
//     --dir PATH      case folder, kept (default: a folder under the temp
//                     directory, removed at the end: 15 MB for 80k cells)
//     --check         exit status 1 unless the run printed "Solution converged"
//
// With F 152 among the lines the multi-level driver runs K 1 rounds; every
// WaterSolve it makes is tapped, and the program prints the rounds until the
// grid level itself first converged, the outer iterations of each level and
// the cell-iterations of all levels until then, against which the cells times
// the outer iterations of the main flow loop alone compare.
//
// The wait of idle OpenMP threads is the program's own (a short spin, see
// core/run/openmp_wait.h) unless OMP_WAIT_POLICY or GOMP_SPINCOUNT is set in
// the environment: set them to compare.
#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/water_solve_support.h"
#include "core/model/run_state.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"

#include <omp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Options {
    int nx = 200, ny = 40, nz = 10;
    double length = 20.0, width = 2.0, depth = 0.5;  // m
    double roughness = 0.01;                          // ks, m
    double velocity = 0.5;                            // mean, m/s
    double discharge() const { return velocity * width * depth; }  // m3/s
    int threads = 1;
    int iters = 10000;
    std::vector<std::string> lines;
    std::string dir;
    bool check = false;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "kobru_flume: %s\nusage: kobru_flume [NX NY NZ] [--flume L B H] [--ks KS] [--velocity U] "
                         "[--threads T] [--iters N] [--line \"TEXT\"]... [--dir PATH] [--check]\n", why);
    std::exit(64);
}

int positive(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 100000000) usage("not a count");
    return static_cast<int>(v);
}

double length(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !(v > 0) || v > 1e5) usage("not a positive length");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<int> sizes;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool hasValue = a + 1 < argc;
        if (arg == "--flume" && a + 3 < argc) {
            o.length = length(argv[++a]);
            o.width = length(argv[++a]);
            o.depth = length(argv[++a]);
        } else if (arg == "--ks" && hasValue) o.roughness = length(argv[++a]);
        else if (arg == "--velocity" && hasValue) o.velocity = length(argv[++a]);
        else if (arg == "--threads" && hasValue) o.threads = positive(argv[++a]);
        else if (arg == "--iters" && hasValue) o.iters = positive(argv[++a]);
        else if (arg == "--line" && hasValue) o.lines.push_back(argv[++a]);
        else if (arg == "--dir" && hasValue) o.dir = argv[++a];
        else if (arg == "--check") o.check = true;
        else if (arg[0] != '-' && sizes.size() < 3) sizes.push_back(positive(argv[a]));
        else usage(("unknown argument " + arg).c_str());
    }
    if (!sizes.empty() && sizes.size() != 3) usage("give NX NY NZ together");
    if (sizes.size() == 3) o.nx = sizes[0], o.ny = sizes[1], o.nz = sizes[2];
    if (o.nx < 2 || o.ny < 2 || o.nz < 2) usage("at least 2 cells in each direction");
    if (o.iters < 1) usage("at least one iteration");
    return o;
}

// The value of an integer F data set among the extra lines (0 when absent).
int lineValue(const Options& o, int dataSet) {
    for (const std::string& line : o.lines) {
        std::istringstream in(line);
        std::string letter;
        int set = 0, value = 0;
        if (in >> letter >> set >> value && letter == "F" && set == dataSet) return value;
    }
    return 0;
}

// Room for the coarse cells of the multigrid levels (F 168 > 0) or of the
// multi-level driver (F 152 > 0): one per column on the first coarse level,
// a quarter of that on each further one.
long multigridCells(const Options& o) {
    return lineValue(o, 168) > 0 || lineValue(o, 152) > 0 ? 3L * o.nx * o.ny / 2 + 1000 : 0;
}

// Faces of the multi-level driver's coarse cells: at most three of their own
// per cell and the outer sides.
long coarseLevelFaces(const Options& o) {
    return lineValue(o, 152) > 0 ? 5L * o.nx * o.ny + 1000 : 0;
}

std::string controlText(const Options& o) {
    const long cells = static_cast<long>(o.nx) * o.ny * o.nz;
    const long faces = static_cast<long>(o.nx + 1) * o.ny * o.nz + static_cast<long>(o.nx) * (o.ny + 1) * o.nz +
                       static_cast<long>(o.nx) * o.ny * (o.nz + 1);
    const long points = static_cast<long>(o.nx + 1) * (o.ny + 1) * (o.nz + 1);
    std::ostringstream s;
    s << "T   Straight flume with a rigid lid, " << o.nx << " x " << o.ny << " x " << o.nz << " cells\n"
      << "F 2 YW\n"
      << "G 1 " << o.nx + 3 << ' ' << o.ny + 3 << ' ' << o.nz + 2 << " 1\n"
      << "W 1 50.0 " << o.discharge() << ' ' << o.depth << '\n'
      << "F 16 " << o.roughness << '\n'
      << "F 36 0\n"
      << "F 64 11\n"
      << "F 65 " << cells + cells / 20 + 1000 + multigridCells(o) << ' ' << faces + faces / 20 + 1000 + coarseLevelFaces(o) << ' '
      << points + points / 20 + 1000 << " 10000 1000\n"
      << "F 314 1 1\n"
      << "F 237 1 " << o.discharge() << '\n'
      << "F 237 2 " << o.discharge() << '\n'
      << "K 1 " << o.iters << " 50\n";
    if (o.threads > 0) s << "F 206 " << o.threads << '\n';
    for (const std::string& line : o.lines) s << line << '\n';
    return s.str();
}

std::string koosurfText(const Options& o) {
    std::string s;
    char line[128];
    for (int i = 1; i <= o.nx + 1; ++i)
        for (int j = 1; j <= o.ny + 1; ++j) {
            const double x = o.length * (i - 1) / o.nx, y = o.width * (j - 1) / o.ny;
            std::snprintf(line, sizeof line, "%d %d %.9g %.9g %lf %.9g\n", i, j, x, y, 0.0, o.depth);
            s += line;
        }
    return s;
}

bool writeFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Wall and CPU clocks when the flow driver starts.

// The cells of the grid itself: the coarse levels of F 152 follow them.
int gridCells() { return NoCellsGenerated > 0 && NoCellsGenerated < NoCells ? NoCellsGenerated : NoCells; }

// A hash of the bits of the flow fields: equal hashes mean runs that agree
// to the last bit (one-thread runs are reproducible, chunked ones are not).
std::uint64_t fieldHash() {
    std::uint64_t h = 1469598103934665603ull;
    const double* const fields[6] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon};
    for (const double* f : fields) {
        if (!f) continue;
        for (int c = 1; c <= gridCells(); ++c) {
            std::uint64_t bits;
            std::memcpy(&bits, &f[c], sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
    }
    return h;
}

// Physical figures that settle with the solution, so runs made with other
// solver settings can be checked to give the same answer: the mean velocity
// of the cross-section in the middle, and the drop of the mean pressure from
// the section at a quarter of the length to the one at three quarters.
struct Figures {
    double meanVelocity = 0, maxVelocity = 0, pressureDrop = 0, meanKinen = 0;
};

Figures physicalFigures(const Options& o) {
    const double dx = o.length / o.nx;
    double sum[3] = {0, 0, 0}, vol[3] = {0, 0, 0}, ksum = 0;
    const double at[3] = {0.25 * o.length, 0.5 * o.length, 0.75 * o.length};
    Figures f;
    for (int c = 1; c <= gridCells(); ++c) {
        for (int s = 0; s < 3; ++s) {
            // One column of cells: the sections lie on cell faces, so the
            // window is off-centre to take the cells just upstream.
            if (Cxcenter[c] < at[s] - 0.6 * dx || Cxcenter[c] >= at[s] + 0.4 * dx) continue;
            const double v = Cvol[c];
            vol[s] += v;
            sum[s] += v * (s == 1 ? Cxvel[c] : Cpres[c]);
            if (s == 1 && Ckinen) ksum += v * Ckinen[c];
            if (s == 1 && Cxvel[c] > f.maxVelocity) f.maxVelocity = Cxvel[c];
        }
    }
    if (vol[1] > 0) f.meanVelocity = sum[1] / vol[1], f.meanKinen = ksum / vol[1];
    if (vol[0] > 0 && vol[2] > 0) f.pressureDrop = sum[0] / vol[0] - sum[2] / vol[2];
    return f;
}

// The multi-level driver's WaterSolve calls, by level, until the grid level
// first converged.
constexpr int MaxLevels = 20;
struct LevelTally {
    long outer[MaxLevels + 1] = {};
    double cellIterations = 0;
    int convergedRound = 0;
    double convergedWall = 0;
};
LevelTally Tally;

void tappedWaterSolve() {
    const int level = CurrentLevel;
    const long cells = static_cast<long>(CellLast) - CellFirst + 1;
    setWaterSolveObserver(nullptr);
    const int before = SummedOuterIterations;
    WaterSolve();
    setWaterSolveObserver(tappedWaterSolve);
    if (Tally.convergedRound > 0) return;
    // The monitor's test (the result write after it changes the status text).
    const bool converged = ResMax < 0.001;
    // The outer iteration that converges returns before it is summed.
    const long made = SummedOuterIterations - before + (converged ? 1 : 0);
    if (level >= 1 && level <= MaxLevels) Tally.outer[level] += made;
    Tally.cellIterations += static_cast<double>(made) * cells;
    if (level == 1 && converged) {
        Tally.convergedRound = Iter.load();
        Tally.convergedWall = omp_get_wtime();
    }
}

// A log line equal to text (or, with prefix, starting with it).
bool logSays(const char* text, bool prefix = false) {
    std::ifstream f("ravavu");
    std::string line;
    while (std::getline(f, line))
        if (prefix ? line.rfind(text, 0) == 0 : line == text) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    const Options o = parse(argc, argv);
    std::string dir = o.dir;
    const bool scratch = dir.empty();
    if (scratch) {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kobru_flume_" + std::to_string(o.nx) + "x" +
              std::to_string(o.ny) + "x" + std::to_string(o.nz) + "_" + std::to_string(getpid());
    }
    mkdir(dir.c_str(), 0755);
    if (chdir(dir.c_str()) != 0) usage(("cannot enter " + dir).c_str());
    std::remove("ravavu");
    if (!writeFile("control", controlText(o)) || !writeFile("koosurf", koosurfText(o))) usage("cannot write the case");

    const int levels = lineValue(o, 152);
    if (levels > 0) setWaterSolveObserver(tappedWaterSolve);
    const double runWallStart = omp_get_wtime();
    startComputationThread();
    // The clocks of the outer iterations start when the first one does: the
    // set-up before (reading, grid, cell geometry, bed cells, start fields) is
    // timed apart.
    double loopWallStart = 0, loopCpuStart = 0;
    while (Iter.load() < 1 && StartupRunFinished.load() == 0) usleep(100);
    loopWallStart = omp_get_wtime();
    loopCpuStart = cpuSeconds();
    waitForStartupRun();
    const double wall = omp_get_wtime() - loopWallStart;
    const double cpu = cpuSeconds() - loopCpuStart;
    const double setup = loopWallStart - runWallStart;

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const long cells = gridCells();
    const int iterations = Iter.load();
    const bool converged = logSays("Solution converged");
    const double perCellIter = cells > 0 && iterations > 0 ? 1e6 * wall / (static_cast<double>(cells) * iterations) : 0;

    std::printf("case folder          %s%s\n", dir.c_str(), scratch ? " (removed at the end; --dir keeps one)" : "");
    std::printf("cells                %ld (%d x %d x %d)\n", cells, o.nx, o.ny, o.nz);
    std::printf("flume                %g m x %g m x %g m, ks %g m, %g m/s, %g m3/s\n", o.length, o.width, o.depth,
                o.roughness, o.velocity, o.discharge());
    std::printf("threads              %d%s\n", o.threads, o.threads == 0 ? " (serial forms)" : "");
    std::printf("outer iterations     %d (%s)\n", iterations,
                converged ? "Solution converged" : logSays("Solution diverged", true) ? "Solution diverged" : "not converged");
    std::printf("set-up time          %.3f s\n", setup);
    std::printf("wall time            %.3f s (outer iterations)\n", wall);
    std::printf("us per cell-iter     %.4f\n", perCellIter);
    std::printf("peak memory per cell %.0f bytes\n", cells > 0 ? 1024.0 * u.ru_maxrss / cells : 0.0);
    std::printf("CPU time / wall time %.2f\n", wall > 0 ? cpu / wall : 0.0);
    const Figures fig = physicalFigures(o);
    std::printf("mean velocity mid    %.6g m/s (x = %.1f m)\n", fig.meanVelocity, 0.5 * o.length);
    std::printf("max velocity mid     %.6g m/s\n", fig.maxVelocity);
    std::printf("pressure drop        %.6g Pa (x = %.1f to %.1f m)\n", fig.pressureDrop, 0.25 * o.length, 0.75 * o.length);
    std::printf("mean k mid           %.6g m2/s2\n", fig.meanKinen);
    std::printf("field hash           %016llx\n", static_cast<unsigned long long>(fieldHash()));
    const char* spin = std::getenv("GOMP_SPINCOUNT");
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    std::printf("OpenMP wait          GOMP_SPINCOUNT=%s OMP_WAIT_POLICY=%s\n", spin ? spin : "-", policy ? policy : "-");
    std::printf("status               %s\n", StatusText.get().c_str());
    if (levels > 0) {
        std::printf("levels (F 152)       %d, %d rounds\n", levels, iterations);
        if (Tally.convergedRound > 0) {
            std::printf("rounds to converge   %d (the grid level's first converged solve)\n", Tally.convergedRound);
            std::printf("wall to converge     %.3f s\n", Tally.convergedWall - loopWallStart);
        } else {
            std::printf("rounds to converge   - (the grid level never converged)\n");
        }
        for (int L = 1; L <= levels && L <= MaxLevels; ++L)
            std::printf("outer iterations L%-2d %ld\n", L, Tally.outer[L]);
        std::printf("cell-iterations      %.0f (all levels, until then)\n", Tally.cellIterations);
    } else {
        std::printf("cell-iterations      %.0f\n", static_cast<double>(cells) * iterations);
    }
    std::fflush(stdout);
    if (scratch) {
        // Each run's folder holds the whole case and its results (15 MB at
        // 80k cells); a folder the user did not name is not left behind.
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    if (o.check && !(levels > 0 ? Tally.convergedRound > 0 : converged)) return 1;
    return StartupRunCompleted.load() ? 0 : 2;
}

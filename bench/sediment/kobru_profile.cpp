// The suspended sand profile of a developed straight flume in equilibrium
// with its bed. Writes a rigid-lid flume (by default 240 m long, 2 m wide,
// 0.5 m deep, 0.5 m/s, ks 0.01 m on bed and walls, 2.5 m columns, 9 columns
// across, 20 layers) into a scratch folder and runs it as kobru_run does:
//   1. the flow, entering at one velocity, until it converges (with the
//      block correction of the pressure, K 5): it develops along the first
//      half of the flume;
//   2. fine sand (0.2 mm, fall velocity 0.01 m/s; the bottom cells held at
//      the bed's concentration, F 37 1) with its load recirculated
//      (F 174 0 1) and the grid held (F 255 2), STEPS steps of DT seconds.
//      The recirculated load enters evenly mixed over the depth and settles
//      into its profile over the first tens of metres; the profiles are read
//      at half and three quarters of the length, where flow and profile are
//      developed (the two agree when they are).
// Printed: the load at a quarter, half and three quarters of the length over
// the run (equilibrium: steady and the same along the flume); u* of the
// section from the pressure fall (sqrt(g R S) and sqrt(g h S)); for every
// column across, its bed shear velocity (0.3 k of the bottom cell) and the
// rms departure of its concentration over 0.1 < z/h < 0.9 from
//   - the profile of the model's own diffusivity: in equilibrium settling
//     ws C balances diffusion (nu_t / F 12) dC/dz, so between two centres
//     C_upper / C_lower = exp(-ws F12 dz / nu_t), nu_t at the face between;
//   - the Rouse profile of the column's bed shear through its bottom cell,
//     exponent F12 ws / (kappa u*) (rms of C / C_Rouse - 1, and of
//     C_Rouse / C - 1, which weighs a profile below Rouse's more);
// and for the middle column (of an even number, the one beside the centre
// line) the profile by layer with the eddy viscosity at the cell centres
// against the parabola kappa u* z (1 - z/h), and that ratio interpolated to
// z/h 0.15, 0.25, 0.5, 0.75 and 0.85.
//
//     build/bench/kobru_profile [options] [data set ...]
//
// options: --flume L B H (240 2 0.5), --columns NX NY (96 9; cells much
//   more than 100 times as long as high do not converge), --layers N (20),
//   --ks KS (0.01), --velocity U (0.5), --sand D WS (0.0002 0.01),
//   --steps N (150), --dt S (20), --dir PATH (the case folder, kept; by
//   default a folder under the temp directory, removed at the end).
// Every other argument is a data set added to the sediment run (F 12 0.84,
// ...).
#include "bench/bench_case.h"
#include "bench/bench_folder.h"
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
#include <system_error>
#include <vector>

namespace {

constexpr double Karman = 0.4, Gravity = 9.81;

struct Options {
    double length = 240, width = 2, depth = 0.5, ks = 0.01, velocity = 0.5;
    int nx = 96, ny = 9, layers = 20;
    double d50 = 0.0002, ws = 0.01;
    int steps = 150;
    double dt = 20;
    std::string dir, sediment;
    double discharge() const { return velocity * width * depth; }
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "kobru_profile: %s\nusage: kobru_profile [--flume L B H] [--columns NX NY] [--layers N] [--ks KS] "
                 "[--velocity U] [--sand D WS] [--steps N] [--dt S] [--dir PATH] [data set ...]\n",
                 why);
    std::exit(64);
}

int count(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 1 || v > 100000) usage("not a count");
    return static_cast<int>(v);
}

double positive(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !(v > 0) || v > 1e5) usage("not a positive number");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const int left = argc - 1 - a;
        if (arg == "--flume" && left >= 3) {
            o.length = positive(argv[++a]);
            o.width = positive(argv[++a]);
            o.depth = positive(argv[++a]);
        } else if (arg == "--columns" && left >= 2) {
            o.nx = count(argv[++a]);
            o.ny = count(argv[++a]);
        } else if (arg == "--sand" && left >= 2) {
            o.d50 = positive(argv[++a]);
            o.ws = positive(argv[++a]);
        } else if (arg == "--layers" && left >= 1) o.layers = count(argv[++a]);
        else if (arg == "--ks" && left >= 1) o.ks = positive(argv[++a]);
        else if (arg == "--velocity" && left >= 1) o.velocity = positive(argv[++a]);
        else if (arg == "--steps" && left >= 1) o.steps = count(argv[++a]);
        else if (arg == "--dt" && left >= 1) o.dt = positive(argv[++a]);
        else if (arg == "--dir" && left >= 1) o.dir = argv[++a];
        else if (arg.compare(0, 2, "--") == 0) usage(("unknown option " + arg).c_str());
        else o.sediment += arg + "\n";
    }
    if (o.nx < 8 || o.ny < 1 || o.layers < 4) usage("at least 8 columns along, 1 across and 4 layers");
    return o;
}

std::string koosurf(const Options& o) {
    std::string text;
    char line[160];
    for (int i = 1; i <= o.nx + 1; ++i)
        for (int j = 1; j <= o.ny + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.6f %.6f 0 %.6f\n", i, j, o.length * (i - 1) / o.nx,
                          o.width * (j - 1) / o.ny, o.depth);
            text += line;
        }
    return text;
}

std::string control(const Options& o, bool sediment) {
    std::ostringstream c;
    c << "T   Suspended profile of a developed flume\nF 2 " << (sediment ? "YRS" : "YWM") << "\nG 1 " << o.nx + 3
      << ' ' << o.ny + 3 << ' ' << o.layers + 2 << " 1\nW 1 50.0 " << o.discharge() << ' ' << o.depth << "\nF 16 "
      << o.ks << "\nF 64 11\nF 314 1 1\nF 237 1 " << o.discharge() << "\nF 237 2 " << o.discharge()
      << "\nK 1 " << (sediment ? o.steps : 30000) << " 100\n"
      // The block correction of the pressure: a flume this long converges in
      // thousands of iterations with it, tens of thousands without.
      << "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n";
    if (sediment)
        c << "F 174 0 1\nF 255 2\nF 33 " << o.dt << " 3\nF 454 1000\nN 0 1 1.0\nF 222 0\nF 26 0.5\nS 1 " << o.d50
          << ' ' << o.ws << "\nF 37 1\n"
          << o.sediment;
    const long cells = static_cast<long>(o.nx) * o.ny * o.layers;
    // Room above the default capacities (80,000 faces: about 23,000 cells).
    if (cells > 10000)
        c << "F 65 " << 2 * cells << ' ' << 7 * cells << ' ' << 2 * (o.nx + 1) * (o.ny + 1) * (o.layers + 1)
          << " 10000 1000\n";
    return c.str();
}

std::string logText() {
    std::stringstream log;
    log << std::ifstream("ravavu").rdbuf();
    return log.str();
}

bool run(const std::string& controlText, const std::string& koosurfText) {
    resetBenchCase();
    std::ofstream("control", std::ios::trunc) << controlText;
    std::ofstream("koosurf", std::ios::trunc) << koosurfText;
    initial();
    if (logText().find("Error") == std::string::npos) return true;
    std::fprintf(stderr, "the run failed, see %s/ravavu\n", std::filesystem::current_path().c_str());
    return false;
}

// Cells of column (i, j) from the bed up (i = 2 .. nx + 1, j = 2 .. ny + 1).
std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) cells.push_back(c);
    return cells;
}

double cornerMean(int i, int j, int k) {
    return 0.25 * (zval[i][j][k] + zval[i - 1][j][k] + zval[i][j - 1][k] + zval[i - 1][j - 1][k]);
}

// Sand carried through column line i (kg/s per metre of width).
double sectionLoad(const Options& o, int i) {
    double load = 0;
    for (int j = 2; j <= o.ny + 1; ++j)
        for (int c : columnCells(i, j)) load += Cconc[1][c] * Cxvel[c] * 4 * Ckdist[c] * Cjdist[c];
    return load / o.width * 2650;
}

double sectionPressure(const Options& o, int i) {
    double pv = 0, v = 0;
    for (int j = 2; j <= o.ny + 1; ++j)
        for (int c : columnCells(i, j)) pv += Cpres[c] * Cvol[c], v += Cvol[c];
    return v > 0 ? pv / v : 0.0;
}

// The load over the run, recorded every step.
const Options* Current = nullptr;
std::vector<double> LoadHistory[3];
int probeLine(const Options& o, int quarter) { return quarter * o.nx / 4 + 1; }

void atStage(const char* stage) {
    if (std::strcmp(stage, "writePeriodicOutputs") != 0 || !Current) return;
    for (int q = 1; q <= 3; ++q) LoadHistory[q - 1].push_back(sectionLoad(*Current, probeLine(*Current, q)));
}

struct Column {
    std::vector<double> z, conc, nuCentre, nuFace;  // nuFace[m]: the face below cell m (0 for the bottom cell)
    double depth = 0, ustar = 0;
    std::vector<double> own, rouse;
    double ownRms = 0, rouseRms = 0, rouseOverC = 0;  // the last: rms of C_Rouse / C - 1
};

Column column(int i, int j, double schmidt, double ws) {
    Column p;
    const std::vector<int> cells = columnCells(i, j);
    if (cells.empty()) return p;
    const double bed = cornerMean(i, j, 1);
    p.depth = cornerMean(i, j, nk) - bed;
    p.ustar = std::sqrt(0.3 * Ckinen[cells.front()]);
    for (std::size_t n = 0; n < cells.size(); ++n) {
        const int c = cells[n];
        p.z.push_back(Czcenter[c] - bed);
        p.conc.push_back(Cconc[1][c]);
        p.nuCentre.push_back(Cgammaz[c] / 1000);
        if (n == 0) {
            p.nuFace.push_back(0);
            continue;
        }
        // The face value the diffusion takes: weighted by the distances of
        // the two centres from the face.
        const int l = cells[n - 1];
        p.nuFace.push_back((Ckdist[c] * Cgammaz[l] + Ckdist[l] * Cgammaz[c]) / (Ckdist[l] + Ckdist[c]) / 1000);
    }
    const std::size_t n = p.z.size();
    p.own.assign(n, p.conc[0]);
    p.rouse.assign(n, p.conc[0]);
    const double h = p.depth, za = p.z[0], exponent = schmidt * ws / (Karman * p.ustar);
    for (std::size_t m = 1; m < n; ++m) {
        p.own[m] = p.own[m - 1] * std::exp(-ws * schmidt * (p.z[m] - p.z[m - 1]) / p.nuFace[m]);
        p.rouse[m] = p.conc[0] * std::pow((h - p.z[m]) / p.z[m] * za / (h - za), exponent);
    }
    double own = 0, rouse = 0, inverse = 0;
    int counted = 0;
    for (std::size_t m = 0; m < n; ++m) {
        if (p.z[m] < 0.1 * h || p.z[m] > 0.9 * h) continue;
        own += std::pow(p.conc[m] / p.own[m] - 1, 2);
        rouse += std::pow(p.conc[m] / p.rouse[m] - 1, 2);
        inverse += std::pow(p.rouse[m] / p.conc[m] - 1, 2);
        ++counted;
    }
    p.ownRms = counted ? std::sqrt(own / counted) : 0;
    p.rouseRms = counted ? std::sqrt(rouse / counted) : 0;
    p.rouseOverC = counted ? std::sqrt(inverse / counted) : 0;
    return p;
}

double parabolic(const Column& p, std::size_t m) {
    return Karman * p.ustar * p.z[m] * (1 - p.z[m] / p.depth);
}

// nu_t / parabola at height zh (of the depth), linear between cell centres.
double ratioAt(const Column& p, double zh) {
    for (std::size_t m = 1; m < p.z.size(); ++m) {
        const double a = p.z[m - 1] / p.depth, b = p.z[m] / p.depth;
        if (zh < a || zh > b) continue;
        const double ra = p.nuCentre[m - 1] / parabolic(p, m - 1), rb = p.nuCentre[m] / parabolic(p, m);
        return ra + (rb - ra) * (zh - a) / (b - a);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    const Options o = parse(argc, argv);
    ScratchFolder scratch;
    if (o.dir.empty()) {
        if (!enterBenchFolder(("kobru_profile_" + std::to_string(getpid())).c_str())) usage("cannot make a folder");
        scratch.path = std::filesystem::current_path();
    } else {
        std::error_code error;
        std::filesystem::create_directories(o.dir, error);
        if (chdir(o.dir.c_str()) != 0) usage(("cannot enter " + o.dir).c_str());
    }
    std::printf("case folder %s%s\n", std::filesystem::current_path().c_str(),
                o.dir.empty() ? " (removed at the end; --dir keeps one)" : "");
    std::printf("flume %g m long, %g m wide, %g m deep (B/h %.1f), %g m/s, ks %g m; %d x %d columns, %d layers; "
                "sand %g m, ws %g m/s; %d steps of %g s\n",
                o.length, o.width, o.depth, o.width / o.depth, o.velocity, o.ks, o.nx, o.ny, o.layers, o.d50, o.ws,
                o.steps, o.dt);

    // A run that fails keeps its folder, for its log.
    if (!run(control(o, false), koosurf(o))) return scratch.path.clear(), 1;
    if (logText().find("Solution converged\n") == std::string::npos) {
        std::fprintf(stderr, "the flow did not converge, see %s/ravavu\n", std::filesystem::current_path().c_str());
        return scratch.path.clear(), 1;
    }
    std::printf("flow converged in %d outer iterations\n", Iter.load());
    std::fflush(stdout);
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);

    Current = &o;
    setMorphologyTscStageObserver(atStage);
    if (!run(control(o, true), koosurf(o))) return scratch.path.clear(), 1;
    setMorphologyTscStageObserver(nullptr);
    Current = nullptr;
    const double schmidt = Freal(12);

    std::printf("load (kg/s per metre of width) at %g, %g and %g m", o.length / 4, o.length / 2, 3 * o.length / 4);
    const std::size_t steps = LoadHistory[0].size();
    for (std::size_t s : {std::size_t(1), std::size_t(5), steps / 4, steps / 2, 3 * steps / 4, steps}) {
        if (s == 0 || s > steps) continue;
        std::printf("\n  after %4zu steps (%6.0f s): %.5f %.5f %.5f", s, s * o.dt, LoadHistory[0][s - 1],
                    LoadHistory[1][s - 1], LoadHistory[2][s - 1]);
    }
    const int i1 = probeLine(o, 1), i3 = probeLine(o, 3);
    const double slope = (sectionPressure(o, i1) - sectionPressure(o, i3)) / (1000 * Gravity * o.length / 2);
    const double radius = o.width * o.depth / (o.width + 2 * o.depth);
    std::printf("\nsection: friction slope %.3e, u* = sqrt(g R S) %.4f m/s, sqrt(g h S) %.4f m/s; F 12 %g\n", slope,
                std::sqrt(Gravity * radius * slope), std::sqrt(Gravity * o.depth * slope), schmidt);

    const int middle = o.ny / 2 + 2;
    for (int quarter : {2, 3}) {
        const int i = probeLine(o, quarter) + 1;  // the column just downstream of the line
        std::printf("columns at x = %.1f m, across (y of the centre, u* of the bed shear, rms departure over "
                    "0.1 < z/h < 0.9 from its own diffusivity and from Rouse):\n",
                    o.length * (i - 1.5) / o.nx);
        for (int j = 2; j <= o.ny + 1; ++j) {
            const Column p = column(i, j, schmidt, o.ws);
            if (p.z.empty()) continue;
            std::printf("  y %5.3f m  u* %.4f m/s  Rouse number %.3f  own %5.1f %%  Rouse %6.1f %% (Rouse / C - 1: "
                        "%6.1f %%)%s\n",
                        o.width * (j - 1.5) / o.ny, p.ustar, schmidt * o.ws / (Karman * p.ustar), 100 * p.ownRms,
                        100 * p.rouseRms, 100 * p.rouseOverC, j == middle ? "  (middle)" : "");
        }
        const Column p = column(i, middle, schmidt, o.ws);
        if (p.z.empty()) continue;
        std::printf("  middle column by layer:\n    z/h    C          own        Rouse      nu_t m2/s  "
                    "nu_t/parabola\n");
        for (std::size_t m = 0; m < p.z.size(); ++m)
            std::printf("    %.3f  %.3e  %.3e  %.3e  %.3e  %.3f\n", p.z[m] / p.depth, p.conc[m], p.own[m],
                        p.rouse[m], p.nuCentre[m], p.nuCentre[m] / parabolic(p, m));
        std::printf("  middle column nu_t/parabola at z/h");
        for (double zh : {0.15, 0.25, 0.5, 0.75, 0.85}) std::printf("  %.2f: %.2f", zh, ratioAt(p, zh));
        std::printf("\n");
    }
    return 0;
}

// The migrating trench of van Rijn's sand-trap flume: a flume 0.5 m wide,
// 0.4 m of water over the flat bed at 0.55 m/s, sand of 0.16 mm (fall velocity
// 0.013 m/s) and a trench 0.15 m deep with 1:10 side slopes and a 3 m flat
// bottom, fed with sand at the flume's own equilibrium load. Measured after
// 15 hours: about 0.08 m deep, filled from upstream and moved downstream, the
// upstream slope advancing about 0.35 m per hour.
//
// The flume: two columns across with the side walls' wall law, the outflow by
// the velocity of the outlet cells (F 263 2 1: the water leaves as it
// arrives), the vertical layers counted from one depth in every run (F 209:
// the trench's depth and a margin, so that the flat and the trench flume are
// layered alike where they are alike). The feed is the flume's own, taken the
// way docs/sediment.md (feeding a flume at its own equilibrium) tells a user
// to take it:
//   1. the flat flume with its flow recirculated (F 174 1) to a developed flow;
//   2. the flat flume with its load recirculated as well (F 174 1 1), the grid
//      fixed (F 255 2), two hours: the flow two metres before the outlet, by
//      level, becomes the inflow of every later run (the file "cyclic"), its
//      concentration profile, fitted as a quadratic in the depth below the
//      surface, the sand inflow (the file "inspace"); the flat flume fed so,
//      the grid fixed, two hours, gives both again (twice);
//   3. the flat flume fed through "cyclic" and "inspace" with the bed free
//      over the whole run: its bed must stay where it was (printed along the
//      whole flume, the inlet and the outlet at grid resolution);
//   4. the trench flume fed the same way.
// Printed for the trench: the bed of the whole flume (and the bed gained from
// the inlet along it) at half time and at the
// end, the downstream crest at grid resolution, the net sand caught, depth,
// deepest point, where the upstream slope crosses mid-depth, the largest
// change of the flat parts, grid points that stay while both neighbours move,
// the bed change and the load over the last hour (and the bottom cells'
// part of it), the near-bed state, and
// after 15 hours the rms difference from the experiment's shape.
//
//     build/bench/kobru_trench [options] [data set ...]
//
// options: --hours H (15), --dx DX (0.1), --layers N (11: layers at the
//   deepest water), --dt S (30), --across N (columns across, 2), --depth H
//   (0.4), --velocity U (0.55), --sand D WS (0.00016 0.013), --trench-depth T
//   (0.15), --all "DATA SET" (added to every run, flow runs too: side walls as
//   symmetry planes "F 70 1", ...), --uniform-inflow (no cyclic file),
//   --fit least-squares | uniform | recirculate (the feed: the fitted
//   quadratic, its mean evenly, or the recirculated load), --refine N (2),
//   --fixed-levels (grid levels fixed in space every 0.05 m, F 64 1),
//   --spin-up H (before step 2 the flat flume runs H hours with its flow and
//   load recirculated, the grid held, so that what grows over hours, the bed
//   forms of F 103, has grown; every later run restarts from its bed file,
//   the trench's with the trench's levels),
//   --probe-only (steps 1 and 2), --flat-only (steps 1 to 3), --example DIR
//   (writes the trench case there), --dir PATH (the runs' folder, kept; by
//   default a folder under the temp directory, removed at the end), --check (exit 1 unless the flat flume
//   keeps its bed within 1 cm, and with the trench the reach before it
//   within 1 cm, no grid point held while both neighbours move, and the
//   trench 0.06-0.10 m deep with its deepest point beyond where its bottom
//   began).
// Every other argument is a data set added to the sediment runs, e.g. the
// settings docs/sediment.md recommends for a trench.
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

constexpr double SandDensity = 2650.0;

// Options of the feed (see main).
int Refine = 2;  // --refine N
double SpinUpHours = 0;  // --spin-up H
bool ProbeOnly = false;  // --probe-only: steps 1 and 2
std::string ExampleFolder;  // --example DIR: the trench case files written there
std::string CaseFolder;     // --dir PATH: the runs' folder, kept; else a temporary one, removed at the end

struct Flume {
    double width = 0.5, depth = 0.4, velocity = 0.55;
    double d50 = 0.00016, ws = 0.013;
    double approach = 10.0, trenchDepth = 0.15, sideRun = 1.5, bottom = 3.0, downstream = 10.0;

    double length() const { return approach + 2 * sideRun + bottom + downstream; }
    // The depth the vertical layers are counted from in every run (F 209): the
    // trench's and a margin for scour, so that the flat flume and the trench
    // flume are layered alike where their depths are alike, and a scour does
    // not relayer the whole flume.
    double layeringDepth() const { return depth + trenchDepth + 0.05; }
    double discharge() const { return width * depth * velocity; }
    double trenchEnd() const { return approach + 2 * sideRun + bottom; }
    double bed(double x) const {
        const double a = approach, b = a + sideRun, c = b + bottom, d = c + sideRun;
        if (x <= a || x >= d) return 0.0;
        if (x < b) return -trenchDepth * (x - a) / sideRun;
        if (x <= c) return -trenchDepth;
        return -trenchDepth * (d - x) / sideRun;
    }
    // The experiment's flume, for which a summary shape exists.
    bool experiment() const {
        const Flume e;
        return depth == e.depth && velocity == e.velocity && d50 == e.d50 && ws == e.ws &&
               trenchDepth == e.trenchDepth && width == e.width;
    }
};

// The experiment's bed after 15 hours as far as its description gives it:
// the trench 0.08 m deep with 1:10 side slopes, moved downstream by what the
// upstream slope advanced (0.35 m/h x 15 h = 5.25 m), its top edges (10 and
// 16 m at the start) shifted by that much, the bed beyond them flat at the
// level of the start. The bottom of the moved trench is 4.4 m long.
constexpr double MeasuredHours = 15.0, MeasuredDepth = 0.08, MeasuredAdvance = 0.35 * MeasuredHours;

struct Measured {
    const Flume& f;
    double from() const { return f.approach - 2.0; }
    double to() const { return f.trenchEnd() + MeasuredAdvance + 2.0; }
    double bed(double x) const {
        const double a = f.approach + MeasuredAdvance, d = a + 2 * f.sideRun + f.bottom;
        const double run = MeasuredDepth / f.trenchDepth * f.sideRun;
        if (x <= a || x >= d) return 0.0;
        if (x < a + run) return -MeasuredDepth * (x - a) / run;
        if (x <= d - run) return -MeasuredDepth;
        return -MeasuredDepth * (d - x) / run;
    }
};

struct Case {
    Flume flume;
    int nx = 0, across = 2, layers = 11;
    double dx = 0.1, dt = 30, hours = 15;
    bool developedInflow = true;
    std::string all, sediment;
};

std::string koosurf(const Case& k, bool trench) {
    std::string text;
    char line[160];
    const Flume& f = k.flume;
    for (int i = 1; i <= k.nx + 1; ++i)
        for (int j = 1; j <= k.across + 1; ++j) {
            const double x = f.length() * (i - 1) / k.nx, y = f.width * (j - 1) / k.across;
            std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, x, y, trench ? f.bed(x) : 0.0,
                          f.depth);
            text += line;
        }
    return text;
}

// `inflow`: the data sets of the inflow (recirculation, cyclic profile).
std::string control(const Case& k, const char* letters, int iterations, const std::string& inflow,
                    const std::string& sediment) {
    const double q = k.flume.discharge();
    std::ostringstream c;
    c << "T   Trench in a sand flume\nF 2 " << letters << "\nG 1 " << k.nx + 3 << ' ' << k.across + 3 << ' '
      << k.layers + 2 << " 1\n"
      << "W 1 50.0 " << q << ' ' << k.flume.depth << "\nF 16 0.01\nF 64 11\nF 209 " << k.flume.layeringDepth()
      << "\nF 314 1 1\nF 263 2 1\nF 237 1 " << q
      << "\nF 237 2 " << q << "\nK 1 " << iterations << " 100\n"
      << inflow << k.all;
    if (std::strchr(letters, 'S'))
        c << "S 1 " << k.flume.d50 << ' ' << k.flume.ws << "\nN 0 1 1.0\nF 26 0.5\nF 37 2\nF 33 " << k.dt
          << " 3\n"
          << sediment << k.sediment;
    const long cells = static_cast<long>(k.nx) * k.across * k.layers;
    if (cells > 40000)
        c << "F 65 " << 2 * cells << ' ' << 7 * cells << ' ' << 4 * (k.nx + 1) * (k.across + 1) * (k.layers + 1)
          << " 10000 1000\n";
    return c.str();
}

bool run(const std::string& controlText, const std::string& koosurfText) {
    resetBenchCase();
    std::ofstream("control", std::ios::trunc) << controlText;
    std::ofstream("koosurf", std::ios::trunc) << koosurfText;
    initial();
    std::stringstream log;
    log << std::ifstream("ravavu").rdbuf();
    if (log.str().find("Error") == std::string::npos) return true;
    std::fprintf(stderr, "the run failed, see %s/ravavu\n", std::filesystem::current_path().c_str());
    return false;
}

// Bed level of every grid point of grid line i (i = 0 .. nx).
std::vector<double> lineLevels(int i, int across) {
    std::vector<double> z;
    for (int j = 1; j <= across + 1; ++j) z.push_back(zval[i + 1][j][1]);
    return z;
}

// The bed of the flume per grid line: the mean over the points across.
std::vector<double> meanBed(const Case& k) {
    std::vector<double> z;
    for (int i = 0; i <= k.nx; ++i) {
        const std::vector<double> l = lineLevels(i, k.across);
        double s = 0;
        for (double v : l) s += v;
        z.push_back(s / l.size());
    }
    return z;
}

// The bed of the grid line along the middle of the flume (an even number of
// columns across) or nearest to it.
std::vector<double> centreBed(const Case& k) {
    std::vector<double> z;
    for (int i = 0; i <= k.nx; ++i) z.push_back(zval[i + 1][k.across / 2 + 1][1]);
    return z;
}

// The cells of the column line whose centres lie nearest to x, by height.
std::vector<int> lineCells(double x) {
    double best = 1e30;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - x) < std::fabs(best - x)) best = Cxcenter[c];
    std::vector<int> cells;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - best) < 1e-6) cells.push_back(c);
    return cells;
}

int levelOf(int c) {
    int l = 1;
    for (int m = Ccellb[c]; m > 0; m = Ccellb[m]) ++l;
    return l;
}

// Sediment carried through the column line nearest to x (kg/s per metre of
// width): concentration times velocity times the cells' section areas.
double sectionLoad(const Case& k, double x, bool bottomOnly = false) {
    double load = 0;
    for (int c : lineCells(x))
        if (!bottomOnly || Ccellb[c] == 0) load += Cconc[1][c] * Cxvel[c] * Cvol[c] / k.dx;
    return load * SandDensity / k.flume.width;
}

// Per level from the bed: the section means of the column line nearest to x.
struct LevelProfile {
    std::vector<double> u, kin, eps, conc, d, height;  // conc flux-weighted; d below the surface
    double mean() const {  // flux-weighted
        double s = 0, q = 0;
        for (std::size_t l = 0; l < u.size(); ++l) s += u[l] * height[l] * conc[l], q += u[l] * height[l];
        return q > 0 ? s / q : 0.0;
    }
};

LevelProfile levelProfile(double x) {
    const std::vector<int> cells = lineCells(x);
    int levels = 0;
    for (int c : cells) levels = std::max(levels, levelOf(c));
    LevelProfile p;
    std::vector<double> area(levels, 0.0), flux(levels, 0.0);
    p.u.assign(levels, 0.0), p.kin = p.eps = p.conc = p.d = p.height = p.u;
    double top = -1e30;
    for (int c : cells) top = std::max(top, Czcenter[c] + Ckdist[c]);
    for (int c : cells) {
        const int l = levelOf(c) - 1;
        const double a = Cvol[c] / (2 * Cidist[c]);
        area[l] += a;
        flux[l] += a * Cxvel[c];
        p.u[l] += a * Cxvel[c];
        p.kin[l] += a * Ckinen[c];
        p.eps[l] += a * Cepsilon[c];
        p.conc[l] += a * Cxvel[c] * (Cconc ? Cconc[1][c] : 0.0);
        p.d[l] += a * (top - Czcenter[c]);
        p.height[l] += a * 2 * Ckdist[c];
    }
    for (int l = 0; l < levels; ++l) {
        p.u[l] /= area[l], p.kin[l] /= area[l], p.eps[l] /= area[l], p.d[l] /= area[l], p.height[l] /= area[l];
        p.conc[l] /= flux[l];
    }
    return p;
}

// The column nearest to (x, the centre line) by level from the bed: U, k,
// epsilon, C and the load it carries per metre of width; the bed shear 300 k
// of its bottom cell and the Rouse number it gives.
void printCentre(const Case& k, double x) {
    std::vector<int> cells;
    double best = 1e30;
    for (int c : lineCells(x)) best = std::min(best, std::fabs(Cycenter[c] - k.flume.width / 2));
    for (int c : lineCells(x))
        if (std::fabs(std::fabs(Cycenter[c] - k.flume.width / 2) - best) < 1e-6 && Cycenter[c] <= k.flume.width / 2)
            cells.push_back(c);
    std::sort(cells.begin(), cells.end(), [](int a, int b) { return Czcenter[a] < Czcenter[b]; });
    double load = 0;
    std::printf("centre column at %.2f m, y %.3f m (z m, U m/s, k, epsilon, nu_t m2/s, C):", x,
                cells.empty() ? 0.0 : Cycenter[cells[0]]);
    for (std::size_t l = 0; l < cells.size(); ++l) {
        const int c = cells[l];
        const double conc = Cconc ? Cconc[1][c] : 0.0;
        load += conc * Cxvel[c] * 2 * Ckdist[c];
        std::printf("%s %.3f %.3f %.2e %.2e %.2e %.2e;", l % 3 ? "" : "\n ", Czcenter[c], Cxvel[c], Ckinen[c],
                    Cepsilon[c], 0.09 * Ckinen[c] * Ckinen[c] / (Cepsilon[c] + 1e-30), conc);
    }
    const double shear = cells.empty() ? 0.0 : 300 * Ckinen[cells[0]];
    // Rouse number ws / (kappa u*), u* from that shear: how steep a profile the
    // quadratic of "inspace" has to follow.
    std::printf("\n  bed shear 300 k %.3f Pa (Rouse number %.2f); load of the column %.4f kg/s per metre of width\n",
                shear, k.flume.ws / (0.4 * std::sqrt(shear / 1000 + 1e-30)), load * SandDensity);
}

// The inflow profile of a developed flume: U, k and epsilon by level.
// Levels above the flume's own (a column that scours and gains a layer) take
// the values of its top level.
void writeCyclic(const LevelProfile& p, int levels) {
    std::ofstream out("cyclic", std::ios::trunc);
    char line[120];
    for (int l = 0; l < levels && !p.u.empty(); ++l) {
        const std::size_t m = std::min<std::size_t>(l, p.u.size() - 1);
        std::snprintf(line, sizeof line, "%d %.8g %.8g %.8g\n", l + 1, p.u[m], p.kin[m], p.eps[m]);
        out << line;
    }
}

// The concentration profile as a quadratic in the depth below the surface,
// C = a1 + a4 d + a7 d^2: the inspace coefficients of the flume's own feed.
// A quadratic cannot follow the profile near the bed, where the sand is
// richest, so it is fitted to the load: the bed of a flume takes up or gives
// off sand until its own load meets what the water brings, and it does so
// where the water carrying the error meets the bed. Sand fed in error in the
// bottom cell moves the inflow column, in the layers near the bed the first
// metres, over the whole depth the whole flume, each by about the same
// fraction of the depth for the same fraction of its load. So the fit makes
// the largest error of the load carried between the bed and each level of the
// lower half, and of the load of the whole depth, as small as a quadratic
// can, and stays above a hundredth of the mean over the whole depth.
struct Feed {
    double a1 = 0, a4 = 0, a7 = 0;
    double at(double d) const { return a1 + a4 * d + a7 * d * d; }
};

Feed fitFeed(const LevelProfile& p) {
    const std::size_t n = p.conc.size();
    Feed f;
    if (n < 3) {
        f.a1 = p.mean();
        return f;
    }
    double depth = 0;
    for (double h : p.height) depth += h;
    std::vector<double> q(n), own(n);  // water per level; the load from the bed up to each level
    double sum = 0;
    for (std::size_t l = 0; l < n; ++l) {
        q[l] = p.u[l] * p.height[l];
        own[l] = (sum += q[l] * p.conc[l]);
    }
    const double floor = 0.01 * p.mean();
    // The largest error of the loads from the bed up to each level of the
    // lower half and over the whole depth.
    auto misfit = [&](const Feed& g) {
        double s = 0, fed = 0;
        for (std::size_t l = 0; l < n; ++l) {
            fed += q[l] * g.at(p.d[l]);
            if (2 * p.d[l] > depth || l + 1 == n) s = std::max(s, std::fabs(fed / own[l] - 1));
        }
        return s;
    };
    auto positive = [&](const Feed& g) {
        for (int m = 0; m <= 100; ++m)
            if (g.at(depth * m / 100) < floor) return false;
        return true;
    };
    // Coarse to fine: a grid of 41 x 41 x 41 around the best so far, its span
    // shrinking by 4 each round.
    const double mean = p.mean();
    double c1 = mean, c4 = 0, c7 = 0, span1 = 20 * mean, span4 = 50 * mean / depth,
           span7 = 50 * mean / (depth * depth);
    f = Feed{mean, 0, 0};
    double best = misfit(f);
    for (int round = 0; round < 12; ++round) {
        const double b1 = c1, b4 = c4, b7 = c7;
        for (int i1 = -20; i1 <= 20; ++i1)
            for (int i4 = -20; i4 <= 20; ++i4)
                for (int i7 = -20; i7 <= 20; ++i7) {
                    const Feed g{b1 + span1 * i1 / 20.0, b4 + span4 * i4 / 20.0, b7 + span7 * i7 / 20.0};
                    if (!positive(g)) continue;
                    const double m = misfit(g);
                    if (m < best) best = m, f = g, c1 = g.a1, c4 = g.a4, c7 = g.a7;
                }
        span1 /= 4, span4 /= 4, span7 /= 4;
    }
    return f;
}

void writeInspace(const Feed& f) {
    char line[200];
    std::snprintf(line, sizeof line, "A 1\nB 1 %.6e 0 0 %.6e 0 0 %.6e 0 0 0\n", f.a1, f.a4, f.a7);
    std::ofstream("inspace", std::ios::trunc) << line;
}

std::string inflowSets(const Case& k, int recirculateLoad) {
    std::string s = k.developedInflow ? "F 174 1" : (recirculateLoad ? "F 174 0" : "");
    if (!s.empty()) s += recirculateLoad ? " 1\n" : "\n";
    return s;
}

// The inflow the run's continuity books, as a mean rate per metre of width.
double bookedInflow(const Case& k, double hours) { return SedInflowMass / (hours * 3600) / k.flume.width; }

int Steps = 0, HalfStep = 0, LastHourStep = 0;
std::string FeedFit = "least-squares";  // --fit least-squares | uniform | recirculate
std::vector<double> HalfBed, LastHourBed;
const Case* Current = nullptr;
int HourSteps = 0;  // > 0: the bed forms are recorded every hour
std::vector<double> FormHistory;

// The mean bed-form height (m) of the bed cells from 5 m to 2 m before the
// outlet, away from the inlet and the outlet.
double meanFormHeight(const Case& k) {
    if (!Bformheight || !Bcellb) return 0.0;
    double s = 0;
    int n = 0;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int c = Bcellb[b];
        if (c < 1 || c > NoCells || Cxcenter[c] < 5.0 || Cxcenter[c] > k.flume.length() - 2.0) continue;
        s += Bformheight[b], ++n;
    }
    return n ? s / n : 0.0;
}

void atStage(const char* stage) {
    if (std::strcmp(stage, "writePeriodicOutputs") != 0) return;
    if (++Steps == HalfStep) HalfBed = meanBed(*Current);
    if (Steps == LastHourStep) LastHourBed = meanBed(*Current);
    if (HourSteps > 0 && Steps % HourSteps == 0) FormHistory.push_back(meanFormHeight(*Current));
}

// The bed file "bedres" of later runs from the one the spin-up wrote
// ("bedres.t"): its bed cells (roughness, bed-form height, layers) as the
// spin-up left them, the grid rebuilt from the flat or the trench's bed, the
// bed change counted from none. Its column lines come first, each "i j
// level0 bed surface non-erodible change"; the bed-cell lines write the
// roughness with an exponent.
bool writeBedres(const Case& k, bool trench) {
    std::ifstream in("bedres.spin-up");
    if (!in) return false;
    std::ostringstream out;
    std::string line;
    int n = 0;
    bool columns = true;
    while (std::getline(in, line)) {
        if (++n <= 2 || !columns) {
            out << line << '\n';
            continue;
        }
        std::istringstream t(line);
        std::vector<std::string> v;
        for (std::string w; t >> w;) v.push_back(w);
        if (v.size() < 7 || v[2].find_first_of("eE") != std::string::npos) {
            columns = false;
            out << line << '\n';
            continue;
        }
        const double x = k.flume.length() * (std::atoi(v[0].c_str()) - 1) / k.nx;
        char level[40];
        std::snprintf(level, sizeof level, "%.14f", trench ? k.flume.bed(x) : 0.0);
        v[3] = level;
        v[6] = "0";
        for (std::size_t m = 0; m < v.size(); ++m) out << (m ? " " : "") << v[m];
        out << '\n';
    }
    std::ofstream("bedres", std::ios::trunc) << out.str();
    return true;
}

// The rate of bed change over the last hour from the trench bottom to the
// outlet, with the load carried (kg/s per metre of width) every 0.5 m and the
// part of it the bottom cells carry (the bed load held there and the
// suspension nearest the bed): what the water above them carries settles out
// and is taken up again over metres, the bottom cells' part where the shear
// changes.
void printLastHour(const Case& k, const std::vector<double>& z) {
    if (LastHourBed.size() != z.size()) return;
    std::printf("bed change over the last hour (x m, mm/h, load kg/s/m, of it in the bottom cells), from the trench "
                "bottom on:");
    int column = 0;
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        const double step = std::fmod(x + 1e-9, 0.5);
        if (x < k.flume.approach + k.flume.sideRun - 1e-9 || !(step < k.dx * 0.5 || step > 0.5 - k.dx * 0.5)) continue;
        std::printf("%s %.2f %+.1f %.4f %.4f;", column++ % 5 ? "" : "\n ", x, 1000 * (z[i] - LastHourBed[i]),
                    sectionLoad(k, x), sectionLoad(k, x, true));
    }
    std::printf("\n");
}

// The bed of the whole flume every 0.5 m: the change from the start beside
// it, and the bed gained from the inlet up to there (the change integrated
// over the grid points), from which the sand budget of any reach follows.
void printBed(const Case& k, const char* when, const std::vector<double>& z, bool trench) {
    std::printf("\nbed after %s (x m, z m, change m, gained from the inlet m3 per metre of width), every 0.5 m:\n",
                when);
    int column = 0;
    double gained = 0, previous = 0;
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        const double change = z[i] - (trench ? k.flume.bed(x) : 0.0);
        if (i > 0) gained += 0.5 * (previous + change) * k.dx;
        previous = change;
        const double step = std::fmod(x + 1e-9, 0.5);
        if (!(step < k.dx * 0.5 || step > 0.5 - k.dx * 0.5)) continue;
        std::printf("  %6.2f %8.4f %+8.4f %+7.4f%s", x, z[i], change, gained, ++column % 4 ? "" : "\n");
    }
    if (column % 4) std::printf("\n");
}

// The first and the last 1.5 m at grid resolution (change from the start).
void printEnds(const Case& k, const std::vector<double>& z, bool trench) {
    std::printf("inlet and outlet at grid resolution (x m, change mm):");
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        if (x > 1.5 + 1e-9 && x < k.flume.length() - 1.5 - 1e-9) continue;
        std::printf(" %.2f %+.1f;", x, 1000 * (z[i] - (trench ? k.flume.bed(x) : 0.0)));
    }
    std::printf("\n");
}

// Grid points that stay (within 0.5 mm of their start) while both
// neighbours along the flume moved the same way by more than 5 mm; and the
// largest departure of a point from the mean of its two neighbours beyond
// what the start had.
struct Points {
    int held = 0;
    double heldAt = -1, spike = 0, spikeAt = -1;
};

Points pointCheck(const Case& k, bool trench) {
    Points r;
    const Flume& f = k.flume;
    for (int j = 1; j <= k.across + 1; ++j)
        for (int i = 1; i < k.nx; ++i) {
            const double x = k.dx * i;
            auto change = [&](int m) { return zval[m + 1][j][1] - (trench ? f.bed(k.dx * m) : 0.0); };
            const double a = change(i - 1), b = change(i), c = change(i + 1);
            if (std::fabs(b) < 5e-4 && ((a > 5e-3 && c > 5e-3) || (a < -5e-3 && c < -5e-3))) ++r.held, r.heldAt = x;
            const double s = std::fabs(b - 0.5 * (a + c));
            if (s > r.spike) r.spike = s, r.spikeAt = x;
        }
    return r;
}

struct FlatResult {
    double worst = 0, worstAt = 0;
};

// Largest change of any grid point over the whole flume.
FlatResult flatChange(const Case& k, double from, double to, bool trench) {
    FlatResult r;
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        if (x < from - 1e-9 || x > to + 1e-9) continue;
        for (double z : lineLevels(i, k.across)) {
            const double d = z - (trench ? k.flume.bed(x) : 0.0);
            if (std::fabs(d) > std::fabs(r.worst)) r.worst = d, r.worstAt = x;
        }
    }
    return r;
}

struct TrenchResult {
    double depth = 0, deepest = 0, crossing = -1, rms = -1, caught = 0;
};

TrenchResult report(const Case& k, const char* when, const std::vector<double>& z, double hours) {
    const Flume& f = k.flume;
    printBed(k, when, z, true);
    std::printf("downstream crest (x m, z m, change m):");
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        if (x >= f.trenchEnd() - 1.0 - 1e-9 && x <= f.trenchEnd() + 1.0 + 1e-9)
            std::printf(" %.2f %.4f %+.4f;", x, z[i], z[i] - f.bed(x));
    }
    std::printf("\n");
    TrenchResult r;
    // Depth below the mean of the approach bed from 2 m before the trench
    // back over 4 m; the deepest point between 2 m before the trench and 2 m
    // before the outlet; the upstream slope's crossing of half the trench's
    // depth (its depth now: a trench that filled to less than half its
    // original depth still has an upstream slope).
    double approach = 0;
    int n = 0;
    for (int i = 0; i <= k.nx; ++i)
        if (k.dx * i >= f.approach - 6 && k.dx * i <= f.approach - 1) approach += z[i], ++n;
    approach /= std::max(n, 1);
    int deepest = -1;
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        if (x < f.approach - 2 || x > f.length() - 2) continue;
        if (deepest < 0 || z[i] < z[deepest]) deepest = i;
    }
    const double half = approach - (approach - z[deepest]) / 2;
    for (int i = 1; i <= deepest; ++i)
        if (k.dx * i > f.approach - 2 && z[i - 1] >= half && z[i] < half)
            r.crossing = k.dx * (i - 1 + (z[i - 1] - half) / (z[i - 1] - z[i]));
    r.depth = approach - z[deepest];
    r.deepest = k.dx * deepest;
    // Net sand caught from 2 m before the trench to 2 m before the outlet (the
    // trench's rise less the erosion behind it), as a rate, beside the net rise
    // of the experiment's shape (from 2 m before the trench to 2 m beyond the
    // moved trench, flat beyond).
    const Measured m{f};
    double caught = 0, measuredCaught = 0;
    for (int i = 0; i <= k.nx; ++i) {
        const double x = k.dx * i;
        if (x < f.approach - 2 || x > f.length() - 2) continue;
        caught += (z[i] - f.bed(x)) * k.dx;
        measuredCaught += (m.bed(x) - f.bed(x)) * k.dx;
    }
    const double solid = Freal(26);
    r.caught = caught * solid * SandDensity / (hours * 3600);
    std::printf("net sand caught from %.1f to %.1f m: %.4f m3 of bed per metre of width, %.4f kg/s per metre of "
                "width",
                f.approach - 2, f.length() - 2, caught, r.caught);
    if (f.experiment())
        std::printf(" (the experiment's shape after 15 h: %.3f m3, %.4f kg/s at this F 26)", measuredCaught,
                    measuredCaught * solid * SandDensity / (MeasuredHours * 3600));
    std::printf("\ntrench depth %.4f m below the approach bed (%+.4f m); deepest at x = %.2f m (trench bottom began "
                "at %.2f m); upstream slope at half the trench's depth x = %.2f m (at start %.2f m",
                r.depth, approach, r.deepest, f.approach + f.sideRun, r.crossing, f.approach + f.sideRun / 2);
    if (f.experiment())
        std::printf("; the experiment's shape after 15 h: %.2f m", f.approach + MeasuredAdvance + f.sideRun / 2 *
                                                                       MeasuredDepth / f.trenchDepth);
    std::printf(")\n");
    if (f.experiment() && std::fabs(hours - MeasuredHours) < 1e-6) {
        double sum = 0, start = 0, flat = 0;
        int count = 0;
        for (int i = 0; i <= k.nx; ++i) {
            const double x = k.dx * i;
            if (x < m.from() - 1e-9 || x > m.to() + 1e-9) continue;
            const double target = m.bed(x);
            sum += (z[i] - target) * (z[i] - target), start += (f.bed(x) - target) * (f.bed(x) - target);
            flat += target * target, ++count;
        }
        r.rms = std::sqrt(sum / std::max(count, 1));
        std::printf("rms difference against the experiment's summary shape after %.0f h (%.2f to %.2f m): %.4f m "
                    "(the bed at the "
                    "start: %.4f m, a flat bed: %.4f m)\n",
                    MeasuredHours, m.from(), m.to(), r.rms, std::sqrt(start / std::max(count, 1)),
                    std::sqrt(flat / std::max(count, 1)));
    }
    return r;
}

// Near-bed state at a few places: depth, bottom cell height, bed shear
// 300 k and by the log law of the bottom cell's speed, that speed,
// roughness, reference and bottom-cell concentration.
void nearBed(const Case& k) {
    const Flume& f = k.flume;
    std::printf("   x m   depth m  cell m  300k Pa  log-law Pa  u m/s  ks m    Bconc     C bottom\n");
    std::vector<double> xs = {0.1, 1.0, 4.0, 8.0, f.approach + f.sideRun / 2, f.approach + f.sideRun + 0.5,
                              f.approach + f.sideRun + f.bottom / 2};
    for (double x = f.trenchEnd() - f.sideRun - 0.5; x <= f.trenchEnd() + 1.0 + 1e-9; x += 0.25) xs.push_back(x);
    xs.push_back(f.length() - 4);
    xs.push_back(f.length() - 0.1);
    for (double x : xs) {
        for (int c : lineCells(x)) {
            if (Ccellb[c] != 0 || !Cbedcell) continue;
            const int b = Cbedcell[c];
            const double speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c];
            const double logLaw = 1000 * speed2 * std::pow(0.4 / std::log(30 * Ckdist[c] / Croughness[c]), 2);
            std::printf("  %6.2f  %6.3f  %6.4f  %7.3f  %7.3f  %6.3f  %7.4f  %9.3e  %9.3e\n", Cxcenter[c], Bdepth[b],
                        2 * Ckdist[c], 300 * Ckinen[c], logLaw, std::sqrt(speed2), Croughness[c], Bconc[1][b],
                        Cconc[1][c]);
            break;
        }
    }
}

bool parse(int argc, char** argv, Case& k, bool& flatOnly, bool& check) {
    for (int a = 1; a < argc; ++a) {
        const std::string s = argv[a];
        auto value = [&](double& v) {
            if (a + 1 >= argc) return false;
            v = std::atof(argv[++a]);
            return true;
        };
        double v = 0;
        if (s == "--hours") {
            if (!value(k.hours)) return false;
        } else if (s == "--dx") {
            if (!value(k.dx)) return false;
        } else if (s == "--dt") {
            if (!value(k.dt)) return false;
        } else if (s == "--layers") {
            if (!value(v)) return false;
            k.layers = static_cast<int>(v);
        } else if (s == "--across") {
            if (!value(v)) return false;
            k.across = static_cast<int>(v);
        } else if (s == "--depth") {
            if (!value(k.flume.depth)) return false;
        } else if (s == "--velocity") {
            if (!value(k.flume.velocity)) return false;
        } else if (s == "--trench-depth") {
            if (!value(k.flume.trenchDepth)) return false;
        } else if (s == "--sand") {
            if (!value(k.flume.d50) || !value(k.flume.ws)) return false;
        } else if (s == "--all") {
            if (a + 1 >= argc) return false;
            k.all += std::string(argv[++a]) + "\n";
        } else if (s == "--spin-up") {
            if (!value(SpinUpHours)) return false;
        } else if (s == "--refine") {
            if (!value(v)) return false;
            Refine = static_cast<int>(v);
        } else if (s == "--fit") {
            if (a + 1 >= argc) return false;
            FeedFit = argv[++a];
        } else if (s == "--uniform-inflow") {
            k.developedInflow = false;
        } else if (s == "--fixed-levels") {
            // Grid levels fixed in space every 0.05 m from 0.2 m below the
            // flat bed to the surface (F 64 1).
            k.layers = static_cast<int>(std::lround((k.flume.depth + 0.2) / 0.05)) - 1;
            k.all += "F 64 1\nG 3";
            for (int l = 0; l <= k.layers + 1; ++l) k.all += " " + std::to_string(-0.2 + 0.05 * l);
            k.all += "\n";
        } else if (s == "--dir") {
            if (a + 1 >= argc) return false;
            CaseFolder = std::filesystem::absolute(argv[++a]).string();
        } else if (s == "--example") {
            if (a + 1 >= argc) return false;
            ExampleFolder = std::filesystem::absolute(argv[++a]).string();
        } else if (s == "--probe-only") {
            ProbeOnly = true;
        } else if (s == "--flat-only") {
            flatOnly = true;
        } else if (s == "--check") {
            check = true;
        } else if (s.rfind("--", 0) == 0) {
            return false;
        } else {
            k.sediment += s + "\n";
        }
    }
    k.nx = static_cast<int>(std::lround(k.flume.length() / k.dx));
    k.dx = k.flume.length() / k.nx;
    return k.hours > 0 && k.nx >= 10 && k.layers >= 2 && k.dt > 0 && k.across >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    Case k;
    bool flatOnly = false, check = false;
    if (!parse(argc, argv, k, flatOnly, check)) {
        std::fprintf(stderr, "usage: kobru_trench [--hours H] [--dx DX] [--layers N] [--dt S] [--across N] "
                             "[--depth H] [--velocity U] [--sand D WS] [--trench-depth T] [--all \"DATA SET\"] "
                             "[--uniform-inflow] [--spin-up H] [--flat-only] [--dir PATH] [--check] [data set ...]\n");
        return 2;
    }
    // A folder the user did not name holds some 10 MB of runs when the
    // program ends: it is removed then (every return of main).
    ScratchFolder scratch;
    if (CaseFolder.empty()) {
        if (!enterBenchFolder(("kobru_trench_" + std::to_string(getpid())).c_str())) return 2;
        scratch.path = std::filesystem::current_path();
    } else {
        std::error_code error;
        std::filesystem::create_directories(CaseFolder, error);
        if (chdir(CaseFolder.c_str()) != 0) {
            std::fprintf(stderr, "kobru_trench: cannot enter %s\n", CaseFolder.c_str());
            return 2;
        }
    }
    for (const char* name : {"cyclic", "inspace", "bedres", "bedres.spin-up"}) std::filesystem::remove(name);
    std::printf("case folder %s%s\nflume %.2f m long, %.2f m wide, %.3f m deep, %.3f m/s; sand %.3g m, ws %.4g m/s; "
                "grid %.3f m x %d across x %d layers, step %g s\n",
                std::filesystem::current_path().c_str(), CaseFolder.empty() ? " (removed at the end; --dir keeps one)" : "",
                k.flume.length(), k.flume.width, k.flume.depth,
                k.flume.velocity, k.flume.d50, k.flume.ws, k.dx, k.across, k.layers, k.dt);
    const Flume& f = k.flume;
    const int steps = static_cast<int>(std::lround(k.hours * 3600 / k.dt));
    const double probe = f.length() - 2.0;  // the profiles: away from the outlet, the flume developed

    // 1. Developed flow of the flat flume (its flow recirculated).
    if (!run(control(k, "YWM", 6000, k.developedInflow ? "F 174 1\n" : "", ""), koosurf(k, false))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    auto printFlow = [&](const char* what, const LevelProfile& p) {
        std::printf("%s at %.1f m, by level from the bed (U m/s, k m2/s2, epsilon m2/s3):", what, probe);
        for (std::size_t l = 0; l < p.u.size(); ++l)
            std::printf("%s %.3f %.2e %.2e;", l % 4 ? "" : "\n ", p.u[l], p.kin[l], p.eps[l]);
        std::printf("\n");
    };
    printFlow("flat flume flow", levelProfile(probe));

    // 1a. Spin-up: the flat flume with its flow and load recirculated, the
    // grid held, until what grows over hours has grown. Every later run
    // restarts from its flow and its bed file (bed forms, roughness, layers).
    if (SpinUpHours > 0) {
        const int spinSteps = static_cast<int>(std::lround(SpinUpHours * 3600 / k.dt));
        Current = &k, Steps = 0, HalfStep = LastHourStep = -1;
        HourSteps = static_cast<int>(std::lround(3600 / k.dt));
        FormHistory.clear();
        setMorphologyTscStageObserver(atStage);
        if (!run(control(k, "YRS", spinSteps, inflowSets(k, 1), "F 255 2\n"), koosurf(k, false))) return 1;
        setMorphologyTscStageObserver(nullptr);
        HourSteps = 0;
        std::printf("spin-up, %g h, load recirculated, grid held: mean bed-form height from 5 m to %.1f m every "
                    "hour (mm):",
                    SpinUpHours, f.length() - 2);
        for (std::size_t h = 0; h < FormHistory.size(); ++h)
            std::printf("%s %.2f", h % 10 ? "" : "\n ", 1000 * FormHistory[h]);
        std::printf("\n  load %.4f kg/s per metre of width at %.1f m\n", sectionLoad(k, probe), probe);
        namespace fs = std::filesystem;
        fs::copy_file("result.end", "result", fs::copy_options::overwrite_existing);
        fs::copy_file("bedres.t", "bedres.spin-up", fs::copy_options::overwrite_existing);
        if (!writeBedres(k, false)) return 1;
    }

    // 2. Its load in equilibrium: flow and load recirculated, the grid fixed,
    // two hours. The flow at its end (over the bed roughness of the sediment
    // run) becomes the inflow of every later run ("cyclic"). The recirculated
    // load enters evenly mixed over the depth, and the water two metres before
    // the outlet still carries some of that: the flume fed with the profile
    // found, the grid fixed, two hours, gives it again, closer to the flume's
    // own (`Refine` times).
    const int loadSteps = static_cast<int>(std::lround(2 * 3600 / k.dt));
    if (!run(control(k, "YRS", loadSteps, inflowSets(k, 1), "F 255 2\n"), koosurf(k, false))) return 1;
    if (k.developedInflow) writeCyclic(levelProfile(probe), k.layers + 2);
    double ownLoad = 0;
    Feed feed;
    for (int pass = 0; pass <= Refine; ++pass) {
        if (pass > 0) {
            writeInspace(feed);
            if (!run(control(k, "YRS", loadSteps, inflowSets(k, 0), "F 255 2\n"), koosurf(k, false))) return 1;
        }
        const LevelProfile load = levelProfile(probe);
        if (k.developedInflow) writeCyclic(load, k.layers + 2);
        if (pass == Refine) printFlow("flow of the sediment run", load);
        feed = fitFeed(load);
        if (FeedFit == "uniform") feed = Feed{load.mean(), 0, 0};
        ownLoad = sectionLoad(k, probe);
        std::printf("%s flat flume, grid fixed, 2 h: load %.4f kg/s per metre of width at %.1f m, %.4f at %.1f m; "
                    "profile by level (d below the surface m, C, fitted C):",
                    pass ? "fed" : "recirculated", ownLoad, probe, sectionLoad(k, f.length() / 2), f.length() / 2);
        for (std::size_t l = 0; l < load.conc.size(); ++l)
            std::printf("%s %.3f %.3e %.3e;", l % 4 ? "" : "\n ", load.d[l], load.conc[l], feed.at(load.d[l]));
        double fedLoad = 0, ownFlux = 0;
        for (std::size_t l = 0; l < load.conc.size(); ++l) {
            fedLoad += load.u[l] * load.height[l] * feed.at(load.d[l]);
            ownFlux += load.u[l] * load.height[l] * load.conc[l];
        }
        std::printf("\ninspace: C = %.4e %+.4e d %+.4e d^2 (load %.3f of the flume's)\n", feed.a1, feed.a4, feed.a7,
                    fedLoad / ownFlux);
        if (FeedFit == "recirculate") break;
    }
    if (FeedFit != "recirculate") writeInspace(feed);
    printCentre(k, probe);
    if (ProbeOnly) return 0;
    std::printf("load along the flat flume (x m, kg/s/m):");
    for (double x : {1.0, 3.0, 6.0, 10.0, 14.0, 18.0, 22.0, f.length() - 1.0}) std::printf(" %.1f %.4f;", x, sectionLoad(k, x));
    std::printf("\n");
    const int feedLoad = FeedFit == "recirculate" ? 1 : 0;

    // 3. The flat flume fed its own load, the bed free.
    HalfStep = steps / 2, Steps = 0, Current = &k;
    LastHourStep = steps - static_cast<int>(std::lround(3600 / k.dt));
    HourSteps = static_cast<int>(std::lround(3600 / k.dt));
    FormHistory.clear();
    setMorphologyTscStageObserver(atStage);
    if (!run(control(k, "YRS", steps, inflowSets(k, feedLoad), ""), koosurf(k, false))) return 1;
    HourSteps = 0;
    const FlatResult flat = flatChange(k, 0, f.length(), false);
    double grown = 0;
    for (double h : FormHistory) grown = std::max(grown, h);
    if (grown > 0) {
        std::printf("fed flat flume: mean bed-form height from 5 m to %.1f m every hour (mm):", f.length() - 2);
        for (std::size_t h = 0; h < FormHistory.size(); ++h)
            std::printf("%s %.2f", h % 10 ? "" : "\n ", 1000 * FormHistory[h]);
        std::printf("\n");
    }
    std::printf("\nfed flat flume: inflow booked %.4f kg/s/m (own load %.4f); at the end load %.4f kg/s/m at 5 m, "
                "%.4f at %.1f m; largest change of a grid point %+.2f mm at %.2f m\n",
                bookedInflow(k, k.hours), ownLoad, sectionLoad(k, 5), sectionLoad(k, probe), probe,
                1000 * flat.worst, flat.worstAt);
    if (!HalfBed.empty()) printBed(k, "half the run", HalfBed, false);
    printBed(k, "the run", meanBed(k), false);
    printEnds(k, meanBed(k), false);
    nearBed(k);
    bool ok = std::fabs(flat.worst) <= 0.01;
    if (flatOnly) return check && !ok ? 1 : 0;

    // 4. The trench under that feed (after a spin-up, from the flat flume's
    // bed cells with the trench's levels).
    if (SpinUpHours > 0 && !writeBedres(k, true)) return 1;
    if (!ExampleFolder.empty()) {
        // The case of the trench as a user runs it (examples/trench).
        namespace fs = std::filesystem;
        const fs::path to = ExampleFolder;
        fs::create_directories(to);
        std::ofstream(to / "control.flow") << control(k, "YWMX", 6000, k.developedInflow ? "F 174 1\n" : "", "");
        std::ofstream(to / "control") << control(k, "YRSX", steps, inflowSets(k, feedLoad), "");
        std::ofstream(to / "koosurf") << koosurf(k, true);
        for (const char* name : {"cyclic", "inspace", "bedres"})
            if (fs::exists(name)) fs::copy_file(name, to / name, fs::copy_options::overwrite_existing);
    }
    if (!run(control(k, "YWM", 6000, k.developedInflow ? "F 174 1\n" : "", ""), koosurf(k, true))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    HalfBed.clear(), Steps = 0;
    if (!run(control(k, "YRS", steps, inflowSets(k, feedLoad), ""), koosurf(k, true))) return 1;
    setMorphologyTscStageObserver(nullptr);
    std::printf("\ntrench flume: inflow booked %.4f kg/s/m\n", bookedInflow(k, k.hours));
    char when[64];
    std::snprintf(when, sizeof when, "%.2f h", k.hours / 2);
    if (!HalfBed.empty()) report(k, when, HalfBed, k.hours / 2);
    std::snprintf(when, sizeof when, "%.2f h", k.hours);
    const TrenchResult end = report(k, when, meanBed(k), k.hours);
    printEnds(k, meanBed(k), true);
    printLastHour(k, meanBed(k));
    if (k.across > 2) {
        std::printf("\nalong the middle of the flume:");
        report(k, when, centreBed(k), k.hours);
    }
    const FlatResult upstream = flatChange(k, 0, f.approach - 0.5, true);
    const double beyond = f.experiment() ? Measured{f}.to() - 1.5 : f.trenchEnd() + 0.5;
    const FlatResult downstream = flatChange(k, beyond, f.length(), true);
    const Points points = pointCheck(k, true);
    std::printf("flat parts: upstream (0 to %.1f m) largest change %+.2f mm at %.2f m, downstream (%.2f m to the "
                "outlet) %+.2f mm at %.2f m\n",
                f.approach - 0.5, 1000 * upstream.worst, upstream.worstAt, beyond, 1000 * downstream.worst,
                downstream.worstAt);
    std::printf("grid points held while both neighbours moved more than 5 mm: %d (last at %.2f m); largest step "
                "from the neighbours' mean %.2f mm at %.2f m\n",
                points.held, points.heldAt, 1000 * points.spike, points.spikeAt);
    nearBed(k);
    ok = ok && std::fabs(upstream.worst) <= 0.01 && points.held == 0 && end.depth >= 0.06 && end.depth <= 0.10 &&
         end.deepest > f.approach + f.sideRun;
    return check && !ok ? 1 : 0;
}

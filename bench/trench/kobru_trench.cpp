// The migrating trench of van Rijn's sand-trap flume: a flume 0.5 m wide,
// 0.4 m of water over the flat bed at 0.55 m/s, sand of 0.16 mm (fall velocity
// 0.013 m/s) and a trench 0.15 m deep with 1:10 side slopes and a 3 m flat
// bottom, fed with sand at the flume's equilibrium rate. The feed is measured
// in the fed flume itself: the flat flume's recirculated load gives its
// vertical profile and a first guess, then the flat flume fed through an
// inspace profile for the whole run gives the feed that keeps the bed at the
// trench site at its level. Prints the bed of the centre line at half time and
// at the end, the sand the trench caught against the experiment's rate, the
// trench's depth, its deepest point, where its upstream slope crosses
// mid-depth, the downstream crest at grid resolution and the near-bed state,
// and after 15 hours the rms difference of the bed from the measured shape.
// Measured after 15 hours: about 0.08 m deep, filled from upstream and moved
// downstream, the upstream slope advancing about 0.35 m per hour.
//
//     build/bench/kobru_trench [HOURS [DX [LAYERS [DT]]]] ["F 60 1 0" ...]
//
// (default 15 0.1 10 30, the grid of examples/trench); every further argument
// is a data set added to the control file of every sediment run, e.g. the
// settings docs/sediment.md recommends for a trench: "F 60 1 0" "F 90 4"
// "F 11 2.65 0.0573" "F 26 0.6" "F 37 1" "F 84 5" "F 103 2".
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

// The experiment's bed after 15 hours as far as its description gives it:
// the trench 0.08 m deep with 1:10 side slopes, moved downstream by what the
// upstream slope advanced (0.35 m/h x 15 h = 5.25 m), its top edges (10 and
// 16 m at the start) shifted by that much, the bed beyond them flat at the
// level of the start. The bottom of the moved trench is 4.4 m long.
constexpr double MeasuredHours = 15.0, MeasuredDepth = 0.08, MeasuredAdvance = 0.35 * MeasuredHours;
constexpr double MeasuredFrom = 8.0, MeasuredTo = Upstream + 2 * SideRun + TrenchBottom + MeasuredAdvance + 2.0;

double measuredBed(double x) {
    const double a = Upstream + MeasuredAdvance, d = a + 2 * SideRun + TrenchBottom;
    const double run = MeasuredDepth / TrenchDepth * SideRun;
    if (x <= a || x >= d) return 0.0;
    if (x < a + run) return -MeasuredDepth * (x - a) / run;
    if (x <= d - run) return -MeasuredDepth;
    return -MeasuredDepth * (d - x) / run;
}

// Root-mean-square difference of a bed (one level per grid line) from the
// measured shape over the grid lines from 2 m before the trench to 2 m beyond
// the moved trench (8 to 23.25 m).
double rmsFromMeasured(const std::vector<double>& z, int nx, double (*bed)(double)) {
    const double dx = Length / nx;
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double x = dx * i;
        if (x < MeasuredFrom - 1e-9 || x > MeasuredTo + 1e-9) continue;
        const double diff = (bed ? bed(x) : z[i]) - measuredBed(x);
        sum += diff * diff, ++n;
    }
    return std::sqrt(sum / std::max(n, 1));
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

// The centre of the column line nearest to x.
double nearestLine(double x) {
    double best = 1e30;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - x) < std::fabs(best - x)) best = Cxcenter[c];
    return best;
}

// Sediment carried through the column line nearest to x (m3 of solids per
// second): concentration times velocity times the cell's section area.
double sectionLoad(double x, int nx) {
    const double line = nearestLine(x), dx = Length / nx;
    double load = 0;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - line) < 1e-6) load += Cconc[1][c] * Cxvel[c] * Cvol[c] / dx;
    return load;
}

// Near-bed state at a few places of the column line: depth, bottom cell
// height, bed shear 300 k and by the log law of the bottom cell's speed, that
// speed, roughness, reference and bottom-cell concentration.
int nearBedColumns = 1;

void nearBed() {
    std::printf("   x m   depth m  cell m  300k Pa  log-law Pa  u m/s  ks m    Bconc     C bottom\n");
    const double crest = Upstream + 2 * SideRun + TrenchBottom;
    std::vector<double> xs = {0.1, 1.0, 4.0, 8.0, Upstream + SideRun / 2, Upstream + SideRun + 0.5,
                              Upstream + SideRun + TrenchBottom / 2};
    // Every column line of the downstream slope and a metre beyond its crest.
    for (double x = crest - SideRun - 0.5; x <= crest + 1.0 + 1e-9; x += Length / nearBedColumns) xs.push_back(x);
    xs.push_back(20.0);
    for (double x : xs) {
        const double line = nearestLine(x);
        for (int b = 1; b <= NoBedCells; ++b) {
            const int c = Bcellb[b];
            if (c <= 0 || std::fabs(Cxcenter[c] - line) > 1e-6) continue;
            // The log-law shear of the bottom cell's speed (what F 499 2 takes).
            const double speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c];
            const double logLaw = 1000 * speed2 * std::pow(0.4 / std::log(30 * Ckdist[c] / Croughness[c]), 2);
            std::printf("  %6.2f  %6.3f  %6.4f  %7.3f  %7.3f  %6.3f  %7.4f  %9.3e  %9.3e\n", Cxcenter[c], Bdepth[b],
                        2 * Ckdist[c], 300 * Ckinen[c], logLaw, std::sqrt(speed2), Croughness[c], Bconc[1][b],
                        Cconc[1][c]);
            break;
        }
    }
}

// The suspended profile of the column line nearest to x as a quadratic in
// the depth below the surface, C = a1 + a4 d + a7 d^2 (least squares over
// the cells of one column), scaled to the area-mean concentration `mean`:
// the inspace coefficients of a feed with that profile. Where the fit turns
// negative in the column it is lifted to a hundredth of the mean there (the
// feed must stay positive), then scaled again.
struct Profile {
    double a1 = 0, a4 = 0, a7 = 0;
};

Profile feedProfile(double x, double mean) {
    const double line = nearestLine(x);
    std::vector<double> d, conc, area;
    double top = -1e30;
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - line) < 1e-6 && Cycenter[c] < Width / 2) top = std::max(top, Czcenter[c] + Ckdist[c]);
    for (int c = 1; c <= NoCells; ++c)
        if (std::fabs(Cxcenter[c] - line) < 1e-6 && Cycenter[c] < Width / 2) {
            d.push_back(top - Czcenter[c]);
            conc.push_back(Cconc[1][c]);
            area.push_back(2 * Ckdist[c]);
        }
    Profile p;
    if (d.size() < 3) {
        p.a1 = mean;
        return p;
    }
    double m[3][4] = {};  // normal equations of 1, d, d^2
    for (std::size_t i = 0; i < d.size(); ++i) {
        const double f[3] = {1, d[i], d[i] * d[i]};
        for (int r = 0; r < 3; ++r) {
            for (int q = 0; q < 3; ++q) m[r][q] += f[r] * f[q];
            m[r][3] += f[r] * conc[i];
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int q = r + 1; q < 3; ++q) {
            const double t = m[q][r] / m[r][r];
            for (int e = r; e < 4; ++e) m[q][e] -= t * m[r][e];
        }
    double a[3] = {};
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int q = r + 1; q < 3; ++q) v -= m[r][q] * a[q];
        a[r] = v / m[r][r];
    }
    auto areaMean = [&] {
        double sum = 0, weight = 0;
        for (std::size_t i = 0; i < d.size(); ++i) sum += (a[0] + a[1] * d[i] + a[2] * d[i] * d[i]) * area[i], weight += area[i];
        return sum / weight;
    };
    double least = 1e30;
    for (double depth = 0; depth <= top + 1e-9; depth += top / 50) least = std::min(least, a[0] + a[1] * depth + a[2] * depth * depth);
    const double floor = 0.01 * areaMean();
    if (least < floor) a[0] += floor - least;
    const double scale = mean / areaMean();
    p.a1 = a[0] * scale, p.a4 = a[1] * scale, p.a7 = a[2] * scale;
    return p;
}

void writeInspace(const Profile& p, double scale) {
    std::ofstream("inspace", std::ios::trunc) << "A 1\nB 1 " << p.a1 * scale << " 0 0 " << p.a4 * scale << " 0 0 "
                                              << p.a7 * scale << " 0 0 0\n";
}

// The inflow the run's continuity books, as a mean rate per metre of width,
// beside the feed: the inspace profile is a function of the depth below the
// surface, so the sand that enters follows the inlet bed as it scours or
// fills; the feed figure is that of the flume as it starts.
std::string booked(double feedConc, double hours) {
    const double rate = SedInflowMass / (hours * 3600) / Width, fed = feedConc * Depth * Velocity * 2650;
    char text[120];
    std::snprintf(text, sizeof text, "inflow booked %.4f kg/s/m (%.2f of the feed)", rate, rate / fed);
    return text;
}

int Steps = 0, HalfStep = 0;
std::vector<double> HalfBed;

void atStage(const char* stage) {
    if (std::strcmp(stage, "writePeriodicOutputs") != 0) return;
    if (++Steps == HalfStep) HalfBed = centreBed();
}

void report(const char* when, const std::vector<double>& z, int nx, double hours) {
    const double dx = Length / nx;
    std::printf("\nbed after %s (x m, z m), every 0.5 m from 8 m:\n", when);
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double x = dx * i;
        if (x < 8.0 - 1e-9) continue;
        const double step = std::fmod(x + 1e-9, 0.5);
        if (step < dx * 0.5 || step > 0.5 - dx * 0.5) std::printf("  %6.2f %8.4f\n", x, z[i]);
    }
    // The downstream crest at grid resolution (a ridge one column wide would
    // not show at 0.5 m spacing).
    const double crest = Upstream + 2 * SideRun + TrenchBottom;
    std::printf("downstream crest (x m, z m, change m):");
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double x = dx * i;
        if (x >= crest - 1.0 - 1e-9 && x <= crest + 1.0 + 1e-9)
            std::printf(" %.2f %.4f %+.4f;", x, z[i], z[i] - trenchBed(x));
    }
    std::printf("\n");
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
    // Sand caught by the trench (its slopes and half a metre on either side),
    // as a mean rate, beside the rate an upstream slope advancing 0.35 m/h
    // through the 0.15 m of depth catches, both with the run's solid fraction
    // of deposits (F 26).
    const double solid = Freal(26);
    double caught = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double x = dx * i;
        if (x >= Upstream - 0.5 && x <= Upstream + 2 * SideRun + TrenchBottom + 0.5)
            caught += (z[i] - trenchBed(x)) * dx;
    }
    std::printf("trench caught %.4f m3 of bed per metre of width: %.4f kg/s per metre of width (the experiment's "
                "slope advance: %.4f)\n",
                caught, caught * solid * 2650 / (hours * 3600), 0.35 * TrenchDepth * solid * 2650 / 3600);
    std::printf("trench depth %.4f m below the approach bed (%.4f m); deepest at x = %.2f m "
                "(trench bottom began at %.2f m); upstream slope at half depth x = %.2f m (at start %.2f m)\n",
                approach - z[deepest], approach, dx * deepest, Upstream + SideRun, crossing, Upstream + SideRun / 2);
    if (std::fabs(hours - MeasuredHours) < 1e-6)
        std::printf("rms difference from the measured bed after %.0f h (%.2f to %.2f m): %.4f m (the bed at the start: "
                    "%.4f m, a flat bed: %.4f m)\n",
                    MeasuredHours, MeasuredFrom, MeasuredTo, rmsFromMeasured(z, nx, nullptr),
                    rmsFromMeasured(z, nx, trenchBed), rmsFromMeasured(z, nx, [](double) { return 0.0; }));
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

    // 1. The feed: a first guess from the flat flume carrying its own
    // outflow concentration (recirculated, an hour, grid fixed); then the flat
    // flume fed exactly as the trench flume will be (M 1 1, the bed free to
    // move) for the whole run, the feed adjusted (secant) until the bed where
    // the trench will lie keeps its mean level within 0.2 mm per hour. The feed enters evenly
    // mixed over the depth, so the inlet scours and the load is not yet
    // adapted at the trench site: the flume's own equilibrium load there is
    // what this measures.
    if (!run(control(k, "YWM", 6000, ""), koosurf(k, false))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    const int loadSteps = static_cast<int>(3600 / k.dt);
    const int steps = static_cast<int>(std::lround(hours * 3600 / k.dt));
    resetSedimentInflowState();
    if (!run(control(k, "YRS", loadSteps, "F 174 0 1\nF 255 2\n"), koosurf(k, false))) return 1;
    const double equilibriumConc = sectionLoad(0.75 * Length, k.nx) / (Width * Depth * Velocity);
    const Profile profile = feedProfile(0.75 * Length, 1.0);
    std::printf("recirculated flat flume: load %.4f kg/s per metre of width (concentration %.4e); profile "
                "C / mean = %.3f %+.3f d %+.3f d^2 (d below the surface, m)\n",
                equilibriumConc * Depth * Velocity * 2650, equilibriumConc, profile.a1, profile.a4, profile.a7);
    const double site = Upstream + SideRun + TrenchBottom / 2;
    double feedConc = equilibriumConc, lastConc = 0, lastChange = 0, siteLoad = 0;
    for (int pass = 1; pass <= 6; ++pass) {
        resetSedimentInflowState();
        writeInspace(profile, feedConc);
        if (!run(control(k, "YRS", steps, ""), koosurf(k, false))) return 1;
        const std::vector<double> z = centreBed();
        double change = 0, inletLow = 0, inletHigh = 0;
        int n = 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            const double x = Length / k.nx * i;
            if (x >= Upstream && x <= Upstream + 2 * SideRun + TrenchBottom) change += z[i], ++n;
            if (x <= 2) inletLow = std::min(inletLow, z[i]), inletHigh = std::max(inletHigh, z[i]);
        }
        change /= std::max(n, 1);
        siteLoad = sectionLoad(site, k.nx) / Width * 2650;
        std::printf("fed flat flume, pass %d: feed %.4e (%.4f kg/s/m), at the end load %.4f kg/s/m at %.1f m, "
                    "%.4f at 5 m, %.4f at %.0f m; bed change over the trench site %+.2f mm, inlet (first 2 m) "
                    "%+.1f to %+.1f mm; %s\n",
                    pass, feedConc, feedConc * Depth * Velocity * 2650, siteLoad, site,
                    sectionLoad(5, k.nx) / Width * 2650, sectionLoad(Length - 5, k.nx) / Width * 2650, Length - 5,
                    1000 * change, 1000 * inletLow, 1000 * inletHigh, booked(feedConc, hours).c_str());
        if (std::fabs(change) < 2e-4 * std::max(1.0, hours)) break;
        double next = feedConc * (change > 0 ? 0.8 : 1.25);
        if (pass > 1 && std::fabs(change - lastChange) > 1e-9)
            next = feedConc - change * (feedConc - lastConc) / (change - lastChange);
        lastConc = feedConc, lastChange = change;
        feedConc = std::clamp(next, 0.3 * feedConc, 3.0 * feedConc);
    }
    const double meanConc = feedConc;
    std::printf("feed of the trench flume: concentration %.4e, load %.4f kg/s per metre of width fed, %.4f at "
                "the trench site\n",
                meanConc, meanConc * Depth * Velocity * 2650, siteLoad);

    // 2. The trench under that load.
    std::filesystem::remove("inspace");
    if (!run(control(k, "YWM", 6000, ""), koosurf(k, true))) return 1;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    HalfStep = steps / 2;
    resetSedimentInflowState();
    writeInspace(profile, meanConc);
    setMorphologyTscStageObserver(atStage);
    if (!run(control(k, "YRS", steps, ""), koosurf(k, true))) return 1;
    setMorphologyTscStageObserver(nullptr);
    std::printf("trench flume: %s\n", booked(meanConc, hours).c_str());
    char when[64];
    std::snprintf(when, sizeof when, "%.2f h", hours / 2);
    if (!HalfBed.empty()) report(when, HalfBed, k.nx, hours / 2);
    std::snprintf(when, sizeof when, "%.2f h", hours);
    report(when, centreBed(), k.nx, hours);
    nearBedColumns = k.nx;
    nearBed();
    return 0;
}

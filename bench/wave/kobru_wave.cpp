// A flood wave through the rough flume of docs/unsteady-runs.md: 40 m x 2 m,
// slope 0.001, ks 0.01 m, 40 x 4 columns, 10 layers, Q0 = 0.5 m3/s (--long:
// 200 m, 100 x 2 columns, 6 layers). The program runs the start (by default
// the steady surface of the pressure rule, kept by letter H), then the
// transient run from it with the flood-wave setting and the outlet asked
// for, and prints what the page quotes: the start's iterations, outlet level
// and surface; per section the largest change before the wave, the rise,
// the peak time and the levels after the wave; the peak travel times over
// 20 m; the stored water against inflow minus outflow, from the log's
// water-balance lines; and the time a run diverged or stopped.
//
//     build/bench/kobru_wave [options] [data set ...]
//
// options: --long (the 200 m flume), --columns NX NY, --layers N,
//   --start steady | rigid | normal (the pressure rule's steady surface; a
//   steady run with the surface held; no start run, the normal depth),
//   --steady-iterations N (20000, 40000 with --long), --steady-without
//   "G 26" (drop the start's data sets beginning so), --setting flood | none
//   (the flood-wave data sets of the page or none), --outlet level | series
//   | base (F 234 4 with the start's outlet level and the base outflow; the
//   inflow series --lag s later; the base outflow and --level), --level Z,
//   --constant (no wave), --rise-start S (50), --rise S (60), --lag S (25),
//   --steps N (350), --dt S (1), --inner N (30), --at X,X,... (sections, m;
//   1,10,20,30,40 or 2,20,40,60,80,120), --one-d DX (also the
//   one-dimensional dynamic wave of the same flume, outlet level fixed, on
//   cells of DX and DX/2, instead of the flume runs), --threads N (1), --dir PATH (the runs' folders,
//   kept; by default a folder under the temp directory, removed at the end),
//   --line "DATA SET".
// Every other argument is a data set added to the transient run after the
// setting (a later data set of the same name replaces an earlier one).
#include "bench/bench_case.h"
#include "bench/bench_folder.h"
#include "core/flow/water_balance.h"
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/openmp_wait.h"
#include "core/run/run_control.h"

#include <omp.h>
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

constexpr double G = 9.81;

struct Options {
    double length = 40, width = 2, slope = 0.001, ks = 0.01, q0 = 0.5;
    int nx = 40, ny = 4, layers = 10;
    std::string start = "steady", setting = "flood", outlet = "series";
    int steadyIterations = 0;
    std::vector<std::string> steadyWithout;
    double level = NAN, riseStart = 50, rise = 60, lag = 25, dt = 1, oneD = 0;
    bool constant = false;
    int steps = 350, inner = 30, threads = 1;
    std::vector<double> at;
    std::string sets, dir;

    double dx() const { return length / nx; }
    double bed(double x) const { return slope * (length - x); }
    double inflow(double t) const {
        const double s = t - riseStart;
        if (constant || s <= 0 || s >= 2 * rise) return q0;
        return q0 * (1.0 + (s < rise ? s : 2 * rise - s) / rise);
    }
    double outflow(double t) const { return outlet == "series" ? inflow(t - lag) : q0; }
};

// The rough-channel law U / u* = 5.75 log10(12.2 R / ks), u* = sqrt(g R S),
// on bed and walls.
double frictionSlope(double u, double r, double ks) {
    const double c = 5.75 * std::log10(12.2 * r / ks);
    return u * u / (c * c * G * r);
}

double normalDepth(double q, const Options& o) {
    double lo = 1e-4, hi = 10;
    for (int n = 0; n < 200; ++n) {
        const double h = 0.5 * (lo + hi), r = o.width * h / (o.width + 2 * h);
        (frictionSlope(q / (o.width * h), r, o.ks) > o.slope ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

std::string koosurf(const Options& o, double h0) {
    std::string text;
    char line[160];
    for (int i = 1; i <= o.nx + 1; ++i)
        for (int j = 1; j <= o.ny + 1; ++j) {
            const double x = o.dx() * (i - 1), y = o.width * (j - 1) / o.ny;
            std::snprintf(line, sizeof line, "%d %d %.9f %.9f %.9f %.9f\n", i, j, x, y, o.bed(x), o.bed(x) + h0);
            text += line;
        }
    return text;
}

std::string control(const Options& o, const char* letters, int iterations, int interval, double h0,
                    const std::string& extra) {
    char text[640];
    std::snprintf(text, sizeof text,
                  "T   Flood-wave flume\nF 2 %s\nG 1 %d %d %d 1\nW 1 50 %.9f %.9f\nF 16 %.9f\nF 64 11\nF 314 1 1\n"
                  "F 237 1 %.9f\nF 237 2 %.9f\nK 1 %d %d\n",
                  letters, o.nx + 3, o.ny + 3, o.layers + 2, o.q0, o.bed(0) + h0, o.ks, o.q0, o.q0, iterations,
                  interval);
    return text + extra;
}

std::string readFile(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(name).rdbuf();
    return text.str();
}

void run(const std::string& controlText, const std::string& koosurfText) {
    resetBenchCase();
    std::ofstream("control", std::ios::trunc) << controlText;
    std::ofstream("koosurf", std::ios::trunc) << koosurfText;
    initial();
}

// Grid line nearest to x (lines count from 1 at x = 0).
int lineAt(const Options& o, double x) { return 1 + static_cast<int>(std::lround(x / o.dx())); }

std::string timei(const Options& o, double level) {
    std::vector<double> times = {0, o.riseStart, o.riseStart + o.rise, o.riseStart + 2 * o.rise};
    if (o.outlet == "series")
        for (int k = 1; k < 4; ++k) times.push_back(times[k] + o.lag);
    times.push_back(1e6);
    std::sort(times.begin(), times.end());
    std::string text;
    char line[160];
    for (double t : times) {
        std::snprintf(line, sizeof line, "I %g %.9f %.9f %.6f %.6f\n", t, o.inflow(t), o.outflow(t), level, level);
        text += line;
    }
    text += "O 0 " + std::to_string(2 + o.at.size()) + "\nr 0\n";
    for (double x : o.at) text += "h " + std::to_string(lineAt(o, x)) + " " + std::to_string(o.ny / 2 + 1) + "\n";
    return text + "g 0\n";
}

struct Row {
    double t, depth;
    std::vector<double> level;
};

std::vector<Row> timeoRows(size_t sections) {
    std::vector<Row> rows;
    std::ifstream in("timeo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Row r{};
        if (!(s >> r.t >> r.depth)) continue;
        double v;
        while (r.level.size() < sections && s >> v) r.level.push_back(v);
        if (r.level.size() == sections) rows.push_back(r);
    }
    return rows;
}

// Time of the highest value of series v (by row), refined by a parabola.
double peakTime(const std::vector<double>& t, const std::vector<double>& v) {
    size_t top = 0;
    for (size_t n = 1; n < v.size(); ++n)
        if (v[n] > v[top]) top = n;
    if (top == 0 || top + 1 >= v.size()) return t[top];
    const double a = v[top - 1], b = v[top], c = v[top + 1], bend = a - 2 * b + c;
    return t[top] + (bend != 0 ? 0.5 * (a - c) / bend : 0.0) * (t[top] - t[top - 1]);
}

// The first log line holding `what` ("" when none).
std::string logLine(const std::string& log, const char* what) {
    const size_t at = log.find(what);
    if (at == std::string::npos) return "";
    const size_t from = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    return log.substr(from, log.find('\n', at) - from);
}

struct Start {
    bool ok = false;
    std::string surface, result;
    double outletLevel = 0;
};

Start runStart(const Options& o, double h0) {
    Start k;
    const std::string flat = koosurf(o, h0);
    if (o.start == "normal") {
        k.ok = true;
        k.surface = flat;
        return k;
    }
    std::string sets = "F 36 0\n";
    if (o.start == "steady") sets += "G 6 1 0 0 0.3 1.0\nG 26 1 1\nK 2 0 1\n";
    sets += "F 91 " + std::to_string(o.nx) + " " + std::to_string(o.ny) + "\n";
    std::string kept;
    std::istringstream lines(sets);
    for (std::string l; std::getline(lines, l);) {
        bool drop = false;
        for (const std::string& w : o.steadyWithout) drop = drop || l.rfind(w, 0) == 0;
        if (!drop) kept += l + "\n";
    }
    const int iterations = o.steadyIterations > 0 ? o.steadyIterations : (o.length > 100 ? 40000 : 20000);
    std::filesystem::create_directories("start");
    std::filesystem::current_path("start");
    run(control(o, "YWH", iterations, 1000, h0, kept), flat);
    const std::string log = readFile("ravavu");
    k.ok = log.find("Solution converged") != std::string::npos;
    k.surface = readFile("koosurf.t");
    k.result = readFile("result.end");
    const DischargeGroup& out = DischargeGroups[2];
    double tops = 0;
    int count = 0;
    for (int q = 0; q < out.surfno; ++q) {
        const int f = out.surflist[q], c = Fcell1[f] ? Fcell1[f] : Fcell2[f];
        if (Ccellt[c] == 0) tops += Czcenter[c] + Ckdist[c], ++count;
    }
    k.outletLevel = count > 0 ? tops / count : 0;
    std::printf("start (%s, data sets:", o.start.c_str());
    for (char& ch : kept)
        if (ch == '\n') ch = ';';
    std::printf(" %s): %s after %d iterations; outlet level %.4f m\n", kept.c_str(),
                k.ok ? "converged" : "NOT converged", static_cast<int>(Iter), k.outletLevel);
    // An error the run logged and went on from (kobru_run stops on it).
    const std::string error = logLine(log, "Error");
    if (!error.empty()) std::printf("start log: %s\n", error.c_str());
    // The start's surface against the normal-depth surface it began from.
    double off = 0, meanDepth = 0;
    for (int i = 1; i <= o.nx + 1; ++i)
        for (int j = 1; j <= o.ny + 1; ++j) {
            off = std::max(off, std::fabs(zval[i][j][nk] - (zval[i][j][1] + h0)));
            meanDepth += zval[i][j][nk] - zval[i][j][1];
        }
    std::printf("start surface: at most %.2f mm from the normal depth (%.4f m); mean depth %.4f m\n", 1000 * off, h0,
                meanDepth / ((o.nx + 1) * (o.ny + 1)));
    // What the level change without top-cell storage would take as each
    // column's change: the water entering its top cell from below.
    const double columnArea = o.dx() * o.width / o.ny;
    double xFirst = 1e30, xLast = -1e30;
    for (int c = 1; c <= NoCells; ++c) xFirst = std::min(xFirst, Cxcenter[c]), xLast = std::max(xLast, Cxcenter[c]);
    double inLo = 1e30, inHi = -1e30, outLo = 1e30, outHi = -1e30, all = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] != 0 || Csurfb[c] <= 0) continue;
        const int f = Csurfb[c];
        const double into = Fcell1[f] == c ? -Fflux[f] : Fflux[f];
        all = std::max(all, std::fabs(into));
        if (std::fabs(Cxcenter[c] - xFirst) < 1e-6) inLo = std::min(inLo, into), inHi = std::max(inHi, into);
        if (std::fabs(Cxcenter[c] - xLast) < 1e-6) outLo = std::min(outLo, into), outHi = std::max(outHi, into);
    }
    std::printf("water entering the top cells from below: inlet columns %.2f to %.2f kg/s, outlet columns %.2f to "
                "%.2f kg/s, at most %.2f kg/s (%.2f mm of level in a %g s step)\n",
                inLo, inHi, outLo, outHi, all, 1000 * all / 1000 / columnArea * o.dt, o.dt);
    std::filesystem::current_path("..");
    return k;
}

// The transient run from the start; prints its figures.
void runWave(const Options& o, const Start& start, double h0) {
    std::filesystem::create_directories("wave");
    std::filesystem::current_path("wave");
    std::filesystem::remove("timeo");
    std::string letters = "YW";
    if (!start.result.empty()) {
        std::ofstream("result", std::ios::trunc) << start.result;
        letters = "YRW";
    }
    double level = o.level;
    if (std::isnan(level)) level = o.outlet == "level" ? start.outletLevel : o.bed(o.length) + h0;
    std::ofstream("timei", std::ios::trunc) << timei(o, level);
    char step[64];
    std::snprintf(step, sizeof step, "F 33 %g %d\n", o.dt, o.inner);
    std::string sets = step;
    if (o.setting == "flood") sets += "F 36 50\nF 105 1\nF 419 2\nF 271 2\nK 5 0 0 0 1 0 0\n";
    if (o.outlet == "level") sets += "F 234 4\n";
    sets += o.sets;
    run(control(o, letters.c_str(), o.steps, 1, h0, sets), start.surface);
    const std::string log = readFile("ravavu");
    const std::vector<Row> rows = timeoRows(o.at.size());
    const std::vector<WaterBalanceLine> balance = waterBalanceLines(log);
    std::string shown = sets;
    for (char& ch : shown)
        if (ch == '\n') ch = ';';
    std::printf("transient run (%s): %zu steps of %g s written; outflow %s; level series %.4f m\n", shown.c_str(),
                rows.size(), o.dt, o.outlet.c_str(), level);
    for (const char* stop : {"Solution diverged", "Error", "Zero inflow/outflow area"}) {
        const std::string l = logLine(log, stop);
        if (!l.empty()) std::printf("log: %s\n", l.c_str());
    }
    if (log.find("Solution diverged") != std::string::npos || log.find("Error") != std::string::npos)
        std::printf("stopped at t = %g s (last row written %g s)\n", stimet, rows.empty() ? 0.0 : rows.back().t);
    if (rows.size() < 2) {
        std::filesystem::current_path("..");
        return;
    }
    const size_t n = o.at.size();
    const Row* before = &rows.front();
    for (const Row& r : rows)
        if (r.t <= o.riseStart) before = &r;
    const double waveEnd = o.riseStart + 2 * o.rise + (o.outlet == "series" ? o.lag : 0);
    const double area = o.length * o.width;
    std::printf("mean depth %.4f m at %g s, %.4f m at %g s\n", rows.front().depth, rows.front().t, rows.back().depth,
                rows.back().t);
    std::printf("section  x (m) | change before the wave (mm) | its last 100 s (mm) | swing before (mm) | rise (mm) "
                "| lowest below (mm) | peak (s) | after the wave (mm)\n");
    std::vector<double> peak(n);
    for (size_t k = 0; k < n; ++k) {
        double drift = 0, late = 0, lo = 1e30, hi = -1e30, rise = -1e30, fall = 0;
        for (const Row& r : rows) {
            if (r.t <= o.riseStart || o.constant) {
                drift = std::max(drift, std::fabs(r.level[k] - rows.front().level[k]));
                lo = std::min(lo, r.level[k]), hi = std::max(hi, r.level[k]);
                // Still at the end: the changes over the last 100 s before the wave (of the run when constant).
                const Row& last = o.constant ? rows.back() : *before;
                if (r.t >= last.t - 100) late = std::max(late, std::fabs(r.level[k] - last.level[k]));
            } else {
                rise = std::max(rise, r.level[k] - before->level[k]);
                fall = std::min(fall, r.level[k] - before->level[k]);
            }
        }
        // The peak of the wave: the highest level once the inflow rises.
        std::vector<double> v, tv;
        for (const Row& r : rows)
            if (o.constant || r.t > o.riseStart) v.push_back(r.level[k]), tv.push_back(r.t);
        peak[k] = v.empty() ? 0.0 : peakTime(tv, v);
        if (rise < -1e29) rise = 0;  // stopped before the wave
        std::printf("%7zu %6.1f | %27.3f | %19.3f | %17.2f | %9.1f | %17.1f | %8.2f | %.3f\n", k, o.at[k],
                    1000 * drift, 1000 * late, 1000 * (hi - lo), o.constant ? 0.0 : 1000 * rise, -1000 * fall,
                    peak[k], 1000 * (rows.back().level[k] - before->level[k]));
    }
    if (!o.constant) {
        std::printf("the inflow peaks at %g s; the first section peaks %.2f s later; the levels %g s after the "
                    "outflow is back at Q0\n",
                    o.riseStart + o.rise, peak[0] - (o.riseStart + o.rise), rows.back().t - waveEnd);
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (std::fabs(o.at[b] - o.at[a] - 20) < 1e-6)
                    std::printf("peak from x = %g to %g m: %.2f s\n", o.at[a], o.at[b], peak[b] - peak[a]);
        const double hPeak = normalDepth(2 * o.q0, o);
        const double u0 = o.q0 / (o.width * h0), u2 = 2 * o.q0 / (o.width * hPeak);
        std::printf("estimates over 20 m: dynamic wave at 2 Q0 (U + sqrt(g h)) %.2f s, kinematic at Q0 (1.5 U) "
                    "%.2f s; normal depth %.4f m at Q0, %.4f m at 2 Q0\n",
                    20 / (u2 + std::sqrt(G * hPeak)), 20 / (1.5 * u0), h0, hPeak);
    }
    // Stored water: from the mean depth (the columns have equal areas)
    // against the log's inflow minus outflow of the steps before.
    double largest = 0, worst = 0, booked = 0, worstLog = 0, outPeak = 0;
    size_t b = 0;
    for (const Row& r : rows) {
        const double stored = area * (r.depth - rows.front().depth);
        largest = std::max(largest, std::fabs(stored));
        while (b < balance.size() && balance[b].t < r.t - 1e-6) {
            booked += (balance[b].in - balance[b].out) * o.dt;
            ++b;
        }
        worst = std::max(worst, std::fabs(stored - booked));
    }
    booked = 0;
    for (const WaterBalanceLine& l : balance) {
        booked += (l.in - l.out) * o.dt;
        worstLog = std::max(worstLog, std::fabs(l.sinceStart - booked));
        outPeak = std::max(outPeak, l.out);
    }
    if (!balance.empty()) {
        std::printf("stored water at most %.3f m3 (%.1f %% of the water at the start), %.4f m3 at the end; within %.4f m3 of the log's inflow minus "
                    "outflow (the log's own stored water within %.4f m3); outflow %.3f m3/s at the first step, at "
                    "most %.3f m3/s\n",
                    largest, 100 * largest / (area * rows.front().depth), area * (rows.back().depth - rows.front().depth), worst, worstLog, balance.front().out,
                    outPeak);
        // Through the wave alone (from its rise): what the reach stores of
        // it, and how far the log's stored water parts from the sum of
        // (in - out) x F 17 meanwhile, as a share of that storage (the gap
        // of a start from rest does not count against the wave).
        if (!o.constant) {
            double booked0 = 0, since0 = 0, bookedNow = 0, waveStored = 0, waveGap = 0;
            bool begun = false;
            for (const WaterBalanceLine& l : balance) {
                if (!begun && l.t > o.riseStart + 1e-6) {
                    begun = true;
                    booked0 = bookedNow;
                }
                if (!begun) since0 = l.sinceStart;
                bookedNow += (l.in - l.out) * o.dt;
                if (!begun) continue;
                waveStored = std::max(waveStored, std::fabs(l.sinceStart - since0));
                waveGap = std::max(waveGap, std::fabs((l.sinceStart - since0) - (bookedNow - booked0)));
            }
            if (begun)
                std::printf("through the wave (from %g s): the reach stores at most %.3f m3 of it; the log's stored "
                            "water parts from in - out by at most %.3f m3 meanwhile, %.0f %% of that\n",
                            o.riseStart, waveStored, waveGap, waveStored > 0 ? 100 * waveGap / waveStored : 0.0);
        }
        // The step of the inflow peak: what the step stored against what
        // came in and did not go out.
        for (const WaterBalanceLine& l : balance)
            if (std::fabs(l.t - (o.riseStart + o.rise)) < 0.5 * o.dt && !o.constant)
                std::printf("step of %g s: in - out %.1f l/s, stored %.1f l/s\n", l.t, 1000 * (l.in - l.out),
                            1000 * l.step / o.dt);
    }
    std::filesystem::current_path("..");
}

// The one-dimensional dynamic wave of the same flume: Saint-Venant in a
// rectangular channel, the same friction law on the hydraulic radius, a
// MacCormack scheme (second order in space and time) on cells of dx, the
// inflow of the series upstream, the outlet level held at the normal depth
// of Q0. Prints what the three-dimensional run prints at the sections.
void oneDimensional(const Options& o, double h0, double dx) {
    const int m = static_cast<int>(std::lround(o.length / dx));
    dx = o.length / m;
    std::vector<double> h(m + 1, h0), q(m + 1, o.q0 / o.width), hp(m + 1), qp(m + 1);
    const double b = o.width;
    auto source = [&](double hh, double qq) {
        const double r = b * hh / (b + 2 * hh), u = qq / hh;
        return G * hh * (o.slope - std::copysign(frictionSlope(u, r, o.ks), u));
    };
    auto flux = [&](double hh, double qq) { return qq * qq / hh + 0.5 * G * hh * hh; };
    const double dt = 0.4 * dx / (2 * o.q0 / (b * h0) + std::sqrt(G * 2 * h0));
    std::vector<std::vector<double>> levels(o.at.size());
    std::vector<double> times;
    double t = 0, nextRow = 0;
    const double end = o.steps * o.dt;
    int flips = 0;
    while (t <= end + 1e-9) {
        if (t >= nextRow - 1e-9) {
            times.push_back(t);
            for (size_t k = 0; k < o.at.size(); ++k) {
                const double s = std::min(o.at[k], o.length) / dx;
                const int i = std::min(static_cast<int>(s), m - 1);
                const double w = s - i;
                levels[k].push_back(o.bed(o.at[k]) + (1 - w) * h[i] + w * h[i + 1]);
            }
            nextRow = t;  // every step: the peak times to a fraction of a step
        }
        const bool forward = flips++ % 2 == 0;  // alternate the predictor's side
        for (int i = 0; i <= m; ++i) {
            const int a = forward ? std::min(i + 1, m) : std::max(i - 1, 0);
            const int lo = forward ? i : a, hi = forward ? a : i;
            hp[i] = h[i] - dt / dx * (q[hi] - q[lo]);
            qp[i] = q[i] - dt / dx * (flux(h[hi], q[hi]) - flux(h[lo], q[lo])) + dt * source(h[i], q[i]);
        }
        qp[0] = o.inflow(t + dt) / b;
        hp[m] = h0;
        std::vector<double> hn(m + 1), qn(m + 1);
        for (int i = 0; i <= m; ++i) {
            const int a = forward ? std::max(i - 1, 0) : std::min(i + 1, m);
            const int lo = forward ? a : i, hi = forward ? i : a;
            hn[i] = 0.5 * (h[i] + hp[i] - dt / dx * (qp[hi] - qp[lo]));
            qn[i] = 0.5 * (q[i] + qp[i] - dt / dx * (flux(hp[hi], qp[hi]) - flux(hp[lo], qp[lo])) +
                           dt * source(hp[i], qp[i]));
        }
        t += dt;
        // Inlet: the series discharge, the depth from the outgoing
        // characteristic (extrapolated); outlet: the level held, the
        // discharge extrapolated.
        qn[0] = o.inflow(t) / b;
        hn[0] = 2 * hn[1] - hn[2];
        hn[m] = h0;
        qn[m] = 2 * qn[m - 1] - qn[m - 2];
        h.swap(hn);
        q.swap(qn);
        if (!std::isfinite(h[m / 2])) {
            std::printf("one-dimensional run diverged at %g s\n", t);
            return;
        }
    }
    const double c0 = std::sqrt(G * h0), u0 = o.q0 / (b * h0), h2 = normalDepth(2 * o.q0, o);
    const double c2 = std::sqrt(G * h2), u2 = 2 * o.q0 / (b * h2);
    std::printf("a signal from the inlet to the outlet and back: %.0f s at 2 Q0, %.0f s at Q0; the rise of %g s "
                "is %.0f m long at U + sqrt(g h) of 2 Q0\n",
                o.length / (u2 + c2) + o.length / (c2 - u2), o.length / (u0 + c0) + o.length / (c0 - u0), o.rise,
                o.rise * (u2 + c2));
    std::printf("one-dimensional dynamic wave, %d cells of %.3f m, step %.4f s, outlet level held:\n", m, dx, dt);
    std::vector<double> peak(o.at.size());
    for (size_t k = 0; k < o.at.size(); ++k) {
        double rise = -1e30, fall = 0, fallTime = 0;
        for (size_t n = 0; n < times.size(); ++n) {
            if (times[n] <= o.riseStart) continue;
            rise = std::max(rise, levels[k][n] - levels[k][0]);
            if (levels[k][n] - levels[k][0] < fall) fall = levels[k][n] - levels[k][0], fallTime = times[n];
        }
        if (rise <= 0) continue;  // the outlet, held
        peak[k] = peakTime(times, levels[k]);
        std::printf("  x = %5.1f m: rise %.1f mm, peak %.2f s, lowest %.1f mm below at %g s, after %.3f mm\n",
                    o.at[k], 1000 * rise, peak[k], -1000 * fall, fallTime, 1000 * (levels[k].back() - levels[k][0]));
    }
    for (size_t a = 0; a < o.at.size(); ++a)
        for (size_t c = a + 1; c < o.at.size(); ++c)
            if (std::fabs(o.at[c] - o.at[a] - 20) < 1e-6 && o.at[c] < o.length)
                std::printf("  peak from x = %g to %g m: %.2f s\n", o.at[a], o.at[c], peak[c] - peak[a]);
}

bool parse(int argc, char** argv, Options& o) {
    bool longFlume = false, columns = false, layers = false;
    for (int a = 1; a < argc; ++a) {
        const std::string s = argv[a];
        auto value = [&]() -> const char* { return a + 1 < argc ? argv[++a] : nullptr; };
        const char* v = nullptr;
        if (s == "--long") {
            longFlume = true;
        } else if (s == "--columns") {
            const char* x = value();
            const char* y = value();
            if (!x || !y) return false;
            o.nx = std::atoi(x), o.ny = std::atoi(y), columns = true;
        } else if (s == "--one-d") {
            if (!(v = value())) return false;
            o.oneD = std::atof(v);
        } else if (s == "--line") {
            if (!(v = value())) return false;
            o.sets += std::string(v) + "\n";
        } else if (s == "--constant") {
            o.constant = true;
        } else if (s.rfind("--", 0) == 0) {
            if (!(v = value())) return false;
            if (s == "--layers") o.layers = std::atoi(v), layers = true;
            else if (s == "--start") o.start = v;
            else if (s == "--steady-iterations") o.steadyIterations = std::atoi(v);
            else if (s == "--steady-without") o.steadyWithout.push_back(v);
            else if (s == "--setting") o.setting = v;
            else if (s == "--outlet") o.outlet = v;
            else if (s == "--level") o.level = std::atof(v);
            else if (s == "--rise-start") o.riseStart = std::atof(v);
            else if (s == "--rise") o.rise = std::atof(v);
            else if (s == "--lag") o.lag = std::atof(v);
            else if (s == "--steps") o.steps = std::atoi(v);
            else if (s == "--dt") o.dt = std::atof(v);
            else if (s == "--inner") o.inner = std::atoi(v);
            else if (s == "--threads") o.threads = std::atoi(v);
            else if (s == "--dir") o.dir = std::filesystem::absolute(v).string();
            else if (s == "--at") {
                o.at.clear();
                std::stringstream list(v);
                for (std::string x; std::getline(list, x, ',');) o.at.push_back(std::atof(x.c_str()));
            } else
                return false;
        } else {
            o.sets += s + "\n";
        }
    }
    if (longFlume) {
        o.length = 200;
        if (!columns) o.nx = 100, o.ny = 2;
        if (!layers) o.layers = 6;
    }
    if (o.at.empty())
        o.at = longFlume ? std::vector<double>{2, 20, 40, 60, 80, 120} : std::vector<double>{1, 10, 20, 30, 40};
    const bool known = (o.start == "steady" || o.start == "rigid" || o.start == "normal") &&
                       (o.setting == "flood" || o.setting == "none") &&
                       (o.outlet == "level" || o.outlet == "series" || o.outlet == "base");
    return known && o.nx >= 2 && o.ny >= 1 && o.layers >= 2 && o.steps >= 1 && o.dt > 0 && o.inner >= 1 &&
           !(o.outlet == "level" && o.start == "normal" && std::isnan(o.level));
}

}  // namespace

int main(int argc, char** argv) {
    chooseOpenMPWait(argv);
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: kobru_wave [--long] [--columns NX NY] [--layers N] [--start steady|rigid|normal] "
                     "[--steady-iterations N] [--steady-without \"G 26\"] [--setting flood|none] "
                     "[--outlet level|series|base] [--level Z] [--constant] [--rise-start S] [--rise S] [--lag S] "
                     "[--steps N] [--dt S] [--inner N] [--at X,X,...] [--one-d DX] [--threads N] [--dir PATH] "
                     "[--line \"DATA SET\"] [data set ...]\n");
        return 2;
    }
    omp_set_num_threads(std::max(1, o.threads));
    // A folder the user did not name is removed at the end.
    ScratchFolder scratch;
    if (o.dir.empty()) {
        if (!enterBenchFolder(("kobru_wave_" + std::to_string(getpid())).c_str())) return 2;
        scratch.path = std::filesystem::current_path();
    } else {
        std::error_code error;
        std::filesystem::create_directories(o.dir, error);
        if (chdir(o.dir.c_str()) != 0) {
            std::fprintf(stderr, "kobru_wave: cannot enter %s\n", o.dir.c_str());
            return 2;
        }
    }
    const double h0 = normalDepth(o.q0, o);
    std::printf("case folder %s%s\nflume %g m x %g m, slope %g, ks %g m, %d x %d columns, %d layers, Q0 %g m3/s; "
                "inflow Q0%s\n",
                std::filesystem::current_path().c_str(), o.dir.empty() ? " (removed at the end; --dir keeps one)" : "",
                o.length, o.width, o.slope, o.ks, o.nx, o.ny, o.layers, o.q0,
                o.constant ? "" : ", rising linearly to 2 Q0 and back");
    if (!o.constant)
        std::printf("  (from %g s, %g s up and %g s down)\n", o.riseStart, o.rise, o.rise);
    if (o.oneD > 0) {
        oneDimensional(o, h0, o.oneD);
        oneDimensional(o, h0, 0.5 * o.oneD);
        return 0;
    }
    const Start start = runStart(o, h0);
    if (!start.ok) return 1;
    runWave(o, start, h0);
    return 0;
}

// Dune analysis along one grid line (F 370): crests and troughs of the bed
// profile, per dune its height, length, the flow over it and two diffusion
// coefficients ("dunediff"), the means and the crest speed of the analysis
// ("dune"), and the accumulated vertical distribution of the diffusion
// parameter ("dunevert"). It only observes: apart from its tables and files it
// changes nothing. A dune with a dry profile or without a trough is left out,
// and the crest windows stop at the grid rows, so nothing is read or divided
// that does not exist.
#include "core/morphology/dune_model.h"

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/dune_state.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double Gravity = 9.81;
constexpr double MinSlope = 1e-8;

// Per-level work tables of one analysis, sized with DuneLevelSum at the first
// analysis: q_k of the profile, its sum over the dune, its sum over the analysis.
std::vector<double> ProfileLevel, DuneLevel, AnalysisLevel;

struct Line {
    int first, last;  // profiles i_first..i_last
    int j0;           // the grid line analysed
    int w;            // half-width of the crest and trough window
    int every;        // analysis interval in steps
};

Line lineOptions() { return {Fint(370, 2), Fint(370, 3), Fint(370, 4), Fint(370, 5), Fint(370, 1)}; }

int levelCapacity() { return static_cast<int>(DuneLevelSum.size()); }

// Cells of the column of profile i (0 when dry).
int columnCells(int i, int j0) {
    int n = 0;
    for (int c = columnBottom(i, j0); isCell(c) && n < NoCells; c = Ccellt[c]) ++n;
    return n;
}

void firstCall(const Line& line) {
    if (line.last > DuneProfileCapacity - 2)
        fatalLog(-1, "Error in F 370 data set. Recompile if the grid has more than 9000 profiles\n");
    if (line.last > ni) fatalLog(-1, "Error in F 370 data set: last profile %d lies beyond the grid\n", line.last);
    std::fill(DuneFlag, DuneFlag + DuneProfileCapacity, 0);
    std::fill(DuneFlagOld, DuneFlagOld + DuneProfileCapacity, 0);
    const int levels = std::max(DuneMinLevels, nk + 1);
    DuneLevelSum.assign(levels, 0.0);
    ProfileLevel.assign(levels, 0.0);
    DuneLevel.assign(levels, 0.0);
    AnalysisLevel.assign(levels, 0.0);
    DuneTotal = 0;

    CNumericScope numbers;
    OutputFile out("dune", "w");
    std::FILE* f = out.get();
    if (!f) fatalLog(-1, "Error in opening dune file\n\n");
    std::fputs(Fint(439) > 0 ? "Time,   depth,  duneheigh,  dunelength, dunespeed, K_A, alpha_diff, bech1, bech2\n"
                             : "Time,  depth,  duneheight, dunelength, dunespeed, K_A, alpha_diff\n",
               f);
    out.close();
    OutputFile diff("dunediff", "w");
    f = diff.get();
    if (!f) fatalLog(-1, "Error in opening dunediff file\n\n");
    std::fputs("K_A [-], a_diff [-], gamma [Pa s], Froude [-], velocity [m/s], duneheight [m], dunelength [m], "
               "waterdepth [m], stimet [s], duneno [-]\n",
               f);
    diff.close();
    DuneModelStarted = 1;
}

// The bed along the line.
struct Profiles {
    int j0;
    double bed(int i) const { return zval[i][j0][1]; }
    double water(int i) const { return zval[i][j0][nk]; }
    double change(int i) const { return zval[i][j0][1] - Surfaces[0][i][j0]; }
    double x(int i) const { return Xgrid[i][j0]; }
};

// Flags of every profile against the profiles of its window inside the grid
// rows; returns the first and last profile passing the crest test (0 when none).
void markCrestsAndTroughs(const Line& line, const Profiles& p, int& firstCrest, int& lastCrest) {
    firstCrest = lastCrest = 0;
    for (int i = line.first; i <= line.last; ++i) {
        DuneFlagOld[i] = DuneFlag[i];
        const double z = p.bed(i);
        bool crest = true, trough = true;
        const int lo = std::max(1, i - line.w), hi = std::min(ni, i + line.w);
        for (int q = lo; q <= hi; ++q) {
            if (q == i) continue;
            if (p.bed(q) > z) crest = false;
            if (p.bed(q) < z) trough = false;
        }
        DuneFlag[i] = trough ? -1 : crest ? 1 : 0;
        if (crest) {
            if (firstCrest == 0) firstCrest = i;
            lastCrest = i;
        }
    }
}

// The energy slope: the water-surface fall between the outer crests, else the
// bed fall over the range; never below MinSlope, also where the positions coincide.
double energySlope(const Line& line, const Profiles& p, int firstCrest, int lastCrest) {
    double rise, run;
    if (firstCrest != lastCrest) {
        rise = p.water(firstCrest) - p.water(lastCrest);
        run = p.x(lastCrest) - p.x(firstCrest);
    } else {
        rise = p.bed(line.first) - p.bed(line.last);
        run = p.x(line.last) - p.x(line.first);
    }
    if (run == 0) return MinSlope;
    return std::max(rise / run, MinSlope);
}

// Sums over the profiles of one dune.
struct DuneSums {
    double gamma = 0, depth = 0, meanQ = 0, velocity = 0, froude = 0;
    double troughChange = 0;
    bool trough = false, dry = false;
    int topLevel = 0;  // highest level of DuneLevel written
};

void addProfile(int i, const Profiles& p, DuneSums& d) {
    const int bottom = columnBottom(i, p.j0);
    if (!isCell(bottom)) {
        d.dry = true;
        return;
    }
    const int capacity = levelCapacity();
    double kdist = 0, xvel = 0, q = 0;
    int n = 0;
    for (int c = bottom; isCell(c) && n < NoCells; c = Ccellt[c]) {
        ++n;
        d.gamma += Cgamma[c];
        kdist += Ckdist[c];
        xvel += Cxvel[c];
        const int f = Csurft[c];
        const double qk = isFace(f) ? std::fabs(Fflux[f] / Fareas[f]) * 0.001 * Ckdist[c] : 0.0;
        q += qk;
        if (n < capacity) ProfileLevel[n] = qk;
    }
    const double depth = 2 * kdist, u = xvel / n;
    d.depth += depth;
    d.meanQ += q / n;
    d.velocity += u;
    d.froude += u / std::sqrt(Gravity * depth);
    const int levels = std::min(n, capacity - 1);
    for (int k = 1; k <= levels; ++k) DuneLevel[k] += ProfileLevel[k] / (u + 1e-30);
    d.topLevel = std::max(d.topLevel, levels);
    if (DuneFlag[i] == -1) {
        d.trough = true;
        d.troughChange = p.change(i);
    }
}

// Means of the analysis's dunes.
struct AnalysisSums {
    int dunes = 0;
    double ka = 0, adiff = 0, height = 0, depth = 0, length = 0;
};

// Dune of profiles i0..i1 closed by the crest at i1 + 1: its line in
// "dunediff" and its share of the vertical distribution.
void closeDune(int i0, int i1, const Profiles& p, double slope, const DuneSums& d, AnalysisSums& a,
               std::FILE* diff) {
    if (!d.dry && d.trough) {
        const int next = i1 + 1, profiles = i1 - i0 + 1;
        const double length = p.x(next) - p.x(i0);
        const double depth = d.depth / profiles + 1e-20;
        const double height = 0.5 * (p.change(next) + p.change(i0)) - d.troughChange;
        const double velocity = d.velocity / profiles;
        const double gamma = d.gamma / (columnCells(i1, p.j0) * profiles);
        const double froude = d.froude / profiles;
        const double ustar = std::sqrt(1000 * slope * Gravity * depth * 0.001);
        const double adiff = 0.001 * gamma / (ustar * depth);
        const double ka = (d.meanQ / profiles) / (velocity * height + 1e-20);
        ++a.dunes;
        std::fprintf(diff, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %d\n", ka, adiff, gamma, froude, velocity, height, length,
                     depth, stimet, a.dunes);
        a.ka += ka;
        a.adiff += adiff;
        a.height += height;
        a.depth += depth;
        a.length += length;
        const int levels = std::min(columnCells(i0, p.j0), levelCapacity() - 1);
        for (int k = 1; k <= levels; ++k) AnalysisLevel[k] += DuneLevel[k] / (height * profiles);
    }
}

// Every dune of the line: from each crest to the next one before i_last.
AnalysisSums analyseDunes(const Line& line, const Profiles& p, double slope, std::FILE* diff) {
    AnalysisSums a;
    for (int i0 = line.first; i0 < line.last; ++i0) {
        if (DuneFlag[i0] != 1) continue;
        DuneSums d;
        for (int i = i0; i < line.last; ++i) {
            addProfile(i, p, d);
            if (DuneFlag[i + 1] == 1) {
                closeDune(i0, i, p, slope, d, a, diff);
                break;
            }
        }
        // Every level the dune wrote is cleared, so nothing passes to the next dune.
        std::fill(DuneLevel.begin() + 1, DuneLevel.begin() + 1 + d.topLevel, 0.0);
    }
    return a;
}

// Crest speed: each former crest matched with the first crest now downstream
// of it, before the next former crest.
double crestSpeed(const Line& line, const Profiles& p, int dunes) {
    double shift = 0;
    int matches = 0;
    for (int i = line.first; i <= line.last; ++i) {
        if (DuneFlagOld[i] != 1) continue;
        for (int q = i + 1; q <= line.last && DuneFlagOld[q] != 1; ++q)
            if (DuneFlag[q] == 1) {
                shift += p.x(q) - p.x(i);
                ++matches;
                break;
            }
    }
    if (matches == 0 || dunes == 0) return 0.0;
    return (shift / (dunes + 1e-20)) / (line.every * Freal(17));
}

void writeDuneVert() {
    OutputFile out("dunevert", "w");
    std::FILE* f = out.get();
    if (!f) fatalLog(-1, "Error in opening dunevert file\n\n");
    std::fputs("\nVertical distribution of diffusion parameter [-]:\n", f);
    const int levels = std::min(nk, levelCapacity() - 1);
    for (int k = 1; k <= levels && DuneLevelSum[k] > 1e-20; ++k)
        std::fprintf(f, "%d %le\n", k, DuneLevelSum[k] / DuneTotal);
    out.close();
}

}  // namespace

void duneModel() {
    const Line line = lineOptions();
    if (line.first < 1) return;  // the line is analysed only from a positive first profile
    if (!DuneModelStarted) firstCall(line);
    CNumericScope numbers;
    const Profiles p{line.j0};
    std::fill(AnalysisLevel.begin(), AnalysisLevel.end(), 0.0);
    std::fill(DuneLevel.begin(), DuneLevel.end(), 0.0);

    int firstCrest, lastCrest;
    markCrestsAndTroughs(line, p, firstCrest, lastCrest);
    const double slope = energySlope(line, p, firstCrest, lastCrest);

    OutputFile diffOut("dunediff", "a");
    std::FILE* diff = diffOut.get();
    if (!diff) fatalLog(-1, "Error in opening dunediff file\n\n");
    const AnalysisSums a = analyseDunes(line, p, slope, diff);
    diffOut.close();
    DuneTotal += a.dunes;
    const double scale = 1.0 / (a.dunes + 1e-20);

    const int levels = std::min(columnCells(line.first, line.j0), levelCapacity() - 1);
    for (int k = 1; k <= levels; ++k) DuneLevelSum[k] += AnalysisLevel[k];

    const double speed = crestSpeed(line, p, a.dunes);
    OutputFile out("dune", "a");
    std::FILE* f = out.get();
    if (!f) fatalLog(-1, "Error in opening dune file\n\n");
    std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf", stimet, a.depth * scale, a.height * scale, a.length * scale, speed,
                 a.ka * scale, a.adiff * scale);
    if (Fint(439) > 0) std::fprintf(f, " %lf %lf", MeanBedChangeUpstream, MeanBedChangeDownstream);
    std::fprintf(f, "\n");
    out.close();
    writeDuneVert();
}

// Minimum water levels of F 371 options 12-65 and the steps after a path:
// a level profile around the fastest column of each grid line (12-23), the
// velocity head of one-cell columns (24-35), the surface slope seen in the
// cell pressures (36-47), and the main flow path from the upstream to the
// downstream end of block 1 (48-65), followed by the supercritical rise
// across the path and the surface estimate of its cells.
// The path marks its own cells visited (one byte per bed cell, cleared per
// call): levels spread around the path do not block it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/log.h"
#include "core/model/records.h"
#include "core/surface/cross_section_levels.h"
#include "core/surface/section_level_rules.h"

int SurfaceList[SurfaceListSize];

namespace {

constexpr double Gravity = 9.81;
constexpr double RhoG = 9810;
constexpr int MaxPathSteps = 20000;
constexpr int SpeedRunFirst = 2, SpeedRunLast = 9999;

bool f444Noted = false;

// Visited marks of the path, one per bed cell; grows with the bed-cell
// capacity only.
std::vector<unsigned char> visited;

void clearVisited() {
    const std::size_t need = static_cast<std::size_t>(std::max(0, ni + 3)) * static_cast<std::size_t>(std::max(0, nj + 3));
    if (visited.size() < need) visited.assign(need, 0);
    else std::fill(visited.begin(), visited.end(), 0);
}
bool isVisited(int b) { return static_cast<std::size_t>(b) < visited.size() && visited[b]; }
void markVisited(int b) {
    if (static_cast<std::size_t>(b) < visited.size()) visited[b] = 1;
}

// Speed through face f from its mass flux; a collapsed face reads 0.
double faceSpeed(int f) { return isFace(f) && Fareas[f] > 0 ? 0.001 * Fflux[f] / Fareas[f] : 0.0; }

double minPz(int p1, int p2) { return std::min(Pz[p1], Pz[p2]); }

bool inBlock(const BlockRecord& r, int i, int j) {
    return i >= r.istart && i <= r.iend && j >= r.jstart && j <= r.jend;
}

// Base level of the fastest column by F 444 (other values: the bed).
double fastestColumnBase(int option, int i, int c) {
    const int c0 = columnBottom(i, c);
    const double bed = Czcenter[c0] - Ckdist[c0];
    switch (option) {
    case 1: return 0.25 * cornerBedSum(i, c);
    case 2: return 0.125 * cornerBedSum(i, c) + 0.5 * bed;
    default: return bed;
    }
}

// One candidate step of the path.
struct Candidate {
    int bed = 0;
    double score = -1e9, depth = -1e9;
};

// The index of the best candidate by `value` among those with a value above
// -1e8 (ties keep the first); -1 when none.
template <class Value>
int bestCandidate(const Candidate (&k)[4], Value value) {
    int best = -1;
    for (int n = 0; n < 4; ++n) {
        if (k[n].bed == 0 || !(value(k[n]) > -1e8)) continue;
        if (best < 0 || value(k[n]) > value(k[best])) best = n;
    }
    return best;
}

// Cells of a run of columns along i (alongI) or j through (i, j), bounded by
// the first column without cells on each side and by the structured grid.
struct Run {
    int first, last;
};
Run speedRun(int i, int j, bool alongI) {
    auto wet = [&](int n) { return alongI ? columnBottom(n, j) != 0 : columnBottom(i, n) != 0; };
    const int at = alongI ? i : j;
    const int top = std::min(SpeedRunLast, alongI ? ni + 1 : nj + 1);
    Run run{at, at};
    while (run.first - 1 >= SpeedRunFirst && wet(run.first - 1)) --run.first;
    while (run.last + 1 <= top && wet(run.last + 1)) ++run.last;
    return run;
}

}  // namespace

void clearSurfaceList() { std::fill(std::begin(SurfaceList), std::end(SurfaceList), 0); }

void resetSectionLevelNotes() { f444Noted = false; }

void fastestColumnLevels(const BlockRecord& r, double f) {
    const int m = Fint(371, 2);
    int base = Fint(444);
    if (base < 0 || base > 2) {
        if (!f444Noted) logPrintf("Warning: F 444 %d is not defined, 0 is used\n", base);
        f444Noted = true;
        base = 0;
    }
    for (int i = r.istart; i <= r.iend; ++i) {
        int c = 0;
        double fastest = -1;
        for (int j = std::max(r.jstart + m, r.jstart); j <= std::min(r.jend - m, r.jend); ++j) {
            const int c0 = columnBottom(i, j);
            if (!c0) continue;
            const double s = std::sqrt(Cxvel[c0] * Cxvel[c0] + Cyvel[c0] * Cyvel[c0] + 1e-5);
            if (s > fastest) {
                fastest = s;
                c = j;
            }
        }
        // No flowing column in the margin range: nothing to centre on.
        if (c == 0) continue;
        const double g = fastestColumnBase(base, i, c);
        for (int j = std::max(r.jstart, c - 4); j <= std::min(r.jend, c + 4); ++j) {
            const double w = (1 - 0.2 * std::abs(j - c)) * f + g;
            if (const int b = bedCellAt(i, j)) Bminwaterlevel[b] = w;
            if (i < r.iend) {
                if (const int b = bedCellAt(i + 1, j)) Bminwaterlevel[b] = w;
            }
            if (i > r.istart) raiseMinLevel(bedCellAt(i - 1, j), w);
        }
    }
}

void velocityHeadLevels(const BlockRecord& r, double f) {
    const int m = Fint(371, 2);
    for (int i = r.istart; i <= r.iend - 1; ++i)
        for (int j = std::max(r.jstart + m, r.jstart); j <= std::min(r.jend - m - 1, r.jend); ++j) {
            if (!singleCellColumn(i, j)) continue;
            const int c = columnBottom(i, j), c2 = columnBottom(i + 1, j);
            const double u = faceSpeed(Csurfw[c]);
            const double h1 = std::min(u * u / Gravity, f) + minPz(Cpoint2[c], Cpoint3[c]);
            raiseMinLevel(bedCellAt(i, j), h1);
            if (singleCellColumn(i + 1, j)) raiseMinLevel(bedCellAt(i + 1, j), h1);
            if (!c2) continue;
            const double u2 = faceSpeed(Csurfn[c2]);
            const double h2 = std::min(u2 * u2 / Gravity, f) + minPz(Cpoint4[c2], Cpoint3[c2]);
            raiseMinLevel(bedCellAt(i + 1, j), h2);
            if (singleCellColumn(i, j + 1)) raiseMinLevel(bedCellAt(i, j + 1), h2);
        }
}

void surfaceSlopeLevels(const BlockRecord& r, double f) {
    const int m = Fint(371, 2);
    for (int i = r.istart; i <= r.iend; ++i)
        for (int l = std::max(r.jstart + m, r.jstart); l <= std::min(r.jend - m - 1, r.jend); ++l) {
            const int c = columnBottom(i, l);
            if (!c) continue;
            // East, west, north, south; a missing neighbour gives no slope.
            const int neighbours[4] = {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]};
            double steepest = 0, last = 0;
            for (int n = 0; n < 4; ++n) {
                if (!isCell(neighbours[n])) continue;
                const double length = n < 2 ? Cidist[c] : Cjdist[c];
                last = std::fabs(Cpres[neighbours[n]] - Cpres[c]) / (20 * RhoG * length);
                steepest = std::max(steepest, last);
            }
            if (!(last > f)) continue;
            f = std::min(f, steepest - f);
            const double v = cornerBedMin(i, l);
            raiseMinLevel(bedCellAt(i, l), v + f);
            for (const auto& q : {std::pair<int, int>{i + 1, l}, {i - 1, l}, {i, l + 1}, {i, l - 1}})
                raiseMinLevel(bedCellAt(q.first, q.second), v + 0.5 * f);
        }
}

void spreadSectionLevel(int row, int col, double base, double f) {
    const double level = base + 0.8 * f;
    for (const auto& q : {std::pair<int, int>{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}})
        raiseMinLevel(bedCellAt(q.first, q.second), level);
    if (Fint(423) > 1)
        for (const auto& q :
             {std::pair<int, int>{row - 1, col - 1}, {row + 1, col + 1}, {row + 1, col - 1}, {row - 1, col + 1}})
            raiseMinLevel(bedCellAt(q.first, q.second), level);
}

void mainFlowPath(const BlockRecord& r, double f) {
    if (Freal(420) < 0) Freal(420) = 10 * Freal(94, 1);
    const double deepEnough = Freal(420);
    const int spread = Fint(423);

    int c = 0;
    double best = 0;
    for (int j = r.jstart; j <= r.jend; ++j) {
        const double d = depthWeightedSpeed(r.istart, j);
        if (d > best && bedCellAt(r.istart, j)) {
            best = d;
            c = j;
        }
    }
    // No flow on the first line: no start column, no path.
    if (c == 0) return;

    clearVisited();
    int i = r.istart;
    int n = 0, p = 0, longest = 0;
    const int limit = static_cast<int>(
        std::max(0LL, std::min(static_cast<long long>(r.iend) * r.jend, static_cast<long long>(SurfaceListSize))));
    bool reachedEnd = false;
    while (p < limit) {
        ++n;
        longest = std::max(longest, p);
        const int b = bedCellAt(i, c);
        SurfaceList[p] = b;
        markVisited(b);
        const double base = 0.25 * cornerBedSum(i, c);
        Bminwaterlevel[b] = base + f;
        if (spread > 0) spreadSectionLevel(i, c, base, f);
        if (spread > 2 && p > 0) raiseMinLevel(SurfaceList[p - 1], base + f);
        if (i == r.iend) {
            reachedEnd = true;
            break;
        }

        const int here = columnBottom(i, c), top = topOf(here);
        const std::pair<int, int> at[4] = {{i, c - 1}, {i + 1, c}, {i, c + 1}, {i - 1, c}};
        Candidate k[4];
        for (int q = 0; q < 4; ++q) {
            const int ci = at[q].first, cj = at[q].second;
            const int low = inBlock(r, ci, cj) ? columnBottom(ci, cj) : 0;
            const int kb = bedCellAt(ci, cj);
            // Columns without cells and cells already on the path are no step.
            if (!low || !kb || isVisited(kb)) continue;
            const double a = (Cxcenter[low] - Cxcenter[here]) * Cxvel[top] + (Cycenter[low] - Cycenter[here]) * Cyvel[top];
            k[q].bed = kb;
            k[q].score = std::min(0.1, a) * depthWeightedSpeed(ci, cj);
            k[q].depth = Bdepth[kb];
        }
        const int e = bestCandidate(k, [](const Candidate& x) { return x.score; });
        const int g = p > 0 ? bestCandidate(k, [](const Candidate& x) { return x.depth; }) : -1;
        int next;
        if (g >= 0 && k[g].depth > deepEnough) {
            next = k[g].bed;
        } else if (e >= 0) {
            next = k[e].bed;
        } else {
            if (p == 0) break;  // the start cell is a dead end
            next = SurfaceList[p - 1];
            p -= 2;
        }
        i = Bkooi[next];
        c = Bkooj[next];
        if (p < 0 || n > MaxPathSteps) break;
        ++p;
    }
    if (p > 0 && reachedEnd)
        for (int q = p + 1; q <= longest; ++q) {
            if (SurfaceList[q] >= 1 && SurfaceList[q] <= NoBedCells) Bminwaterlevel[SurfaceList[q]] = -100;
            SurfaceList[q] = 0;
        }
}

void supercriticalSectionLevels() {
    if (!zval || !Bminwaterlevel || !Bkooi || !Bkooj) return;
    for (int n = 0; n < SurfaceListSize && SurfaceList[n] >= 1; ++n) {
        const int b = SurfaceList[n];
        if (b > NoBedCells) break;
        const int i = Bkooi[b], j = Bkooj[b];
        if (!columnBottom(i, j)) continue;
        const Run alongI = speedRun(i, j, true), alongJ = speedRun(i, j, false);

        double as = 0, qi = 0, wi = 0;
        for (int x = alongI.first; x <= alongI.last; ++x) {
            const int t = topOf(columnBottom(x, j));
            for (int c = columnBottom(x, j); c != t; c = Ccellt[c]) {
                as += 0.5 * ((isFace(Csurfs[c]) ? Fareas[Csurfs[c]] : 0) + (isFace(Csurfn[c]) ? Fareas[Csurfn[c]] : 0));
                qi += 0.5 * (faceFlux(Csurfs[c]) + faceFlux(Csurfn[c]));
            }
            wi += Cidist[t];
        }
        double aj = 0, qj = 0, wj = 0;
        for (int y = alongJ.first; y <= alongJ.last; ++y) {
            const int t = topOf(columnBottom(i, y));
            for (int c = columnBottom(i, y); c != t; c = Ccellt[c]) {
                aj += 0.5 * ((isFace(Csurfe[c]) ? Fareas[Csurfe[c]] : 0) + (isFace(Csurfw[c]) ? Fareas[Csurfw[c]] : 0));
                qj += 0.5 * (faceFlux(Csurfe[c]) + faceFlux(Csurfw[c]));
            }
            wj += Cjdist[t];
        }

        const int c0 = columnBottom(i, j), t0 = topOf(c0);
        double h = 0;
        for (int c = c0; c != t0; c = Ccellt[c]) h += Ckdist[c];
        const double zb = Czcenter[c0] - Ckdist[c0];

        const bool acrossI = std::fabs(0.001 * qj) < std::fabs(0.001 * qi);
        const double area = acrossI ? as : aj, q = acrossI ? qi : qj, width = acrossI ? wi : wj;
        if (!(area > 0)) continue;  // one-cell columns: no area below the top
        const double fr = 0.001 * std::fabs(q) / (area + 1e-20) / std::sqrt(Gravity * area / (width + 1e-20));
        if (!(fr > 1)) continue;
        const double level = std::pow(fr, 0.4) * 2 * h + zb;
        const Run run = acrossI ? alongI : alongJ;
        for (int x = run.first; x <= run.last; ++x) {
            const int c = acrossI ? columnBottom(x, j) : columnBottom(i, x);
            const int bc = Cbedcell[c];
            if (bc >= 1 && bc <= NoBedCells) Bminwaterlevel[bc] = level;
        }
    }
}

void sectionLevelsToCells(int depth) {
    if (!Bsurfaceestimate || !Bcellb || NoBlocks < 1) return;
    const int entries = std::min(5 * BlockTable[1].iend, SurfaceListSize);
    for (int n = 0; n < entries; ++n) {
        const int b = SurfaceList[n];
        if (b < 1 || b > NoBedCells) break;
        const int c0 = Bcellb[b];
        if (!isCell(c0)) break;
        const int t = topOf(c0);
        Bsurfaceestimate[b] = depth - (Czcenter[t] - Czcenter[c0] + Ckdist[t] + Ckdist[c0]);
    }
}

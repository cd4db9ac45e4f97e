#include "core/grid/transfer.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// The flow values of a cell: U, V, W, P, k, epsilon, CinvAp (velocities first).
constexpr int NoFlowValues = 7;
constexpr int NoVelocities = 3;
constexpr int PressureValue = 3;
constexpr double FilledPressure = 1e-8;
constexpr double RhoG = 9810.0;

struct FlowArrays {
    double* now[NoFlowValues];
    double* old[NoFlowValues];
};

FlowArrays flowArrays() {
    return {{Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon, CinvAp},
            {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, CinvAp_old}};
}

int lastBlock() { return std::clamp(NoBlocks, 0, MaxBlocks); }

bool blockFits(const BlockRecord& r) {
    return r.iend >= r.istart && r.jend >= r.jstart && r.istart >= 1 && r.iend <= ni && r.jstart >= 1 && r.jend <= nj;
}

// Old cell numbers belong to the grid before the rebuild: they must fit the
// arrays, not the new cell count.
int cellCapacity() { return MaxCeller + UnstructuredSlack; }
bool newColumn(int first, int count) { return first >= 1 && count >= 1 && first + count - 1 <= NoCells; }
bool oldColumn(int first, int count) { return first >= 1 && count >= 1 && first + count - 1 < cellCapacity(); }
bool validCell(int c) { return c >= 1 && c <= NoCells; }

int lowestCell(int i, int j) {
    const double v = zval[i][j][0];
    return v >= 1.0 && v <= NoCells ? static_cast<int>(v) : 0;
}

int bedCellAt(int i, int j) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

bool filled(int c) { return std::fabs(Cpres[c]) > FilledPressure; }

bool newlyWet(int b) { return Bnocells_old[b] == 0 && newColumn(Bcellb[b], Bnocells[b]); }

// --- column transfer ---

// New cell c takes old cell o, velocities times s and concentrations times r.
void copyCell(const FlowArrays& a, int c, int o, double s, double r) {
    for (int v = 0; v < NoFlowValues; ++v)
        if (a.now[v] && a.old[v]) a.now[v][c] = a.old[v][o] * (v < NoVelocities ? s : 1.0);
    if (Cconc_old)
        for (int f = 1; f <= nfractions; ++f) Cconc[f][c] = Cconc_old[f][o] * r;
}

// New cell c takes old[o1] w1 + old[o2] w2 of every value.
void blendCell(const FlowArrays& a, int c, int o1, double w1, int o2, double w2) {
    for (int v = 0; v < NoFlowValues; ++v)
        if (a.now[v] && a.old[v]) a.now[v][c] = a.old[v][o1] * w1 + a.old[v][o2] * w2;
    if (Cconc_old)
        for (int f = 1; f <= nfractions; ++f) Cconc[f][c] = Cconc_old[f][o1] * w1 + Cconc_old[f][o2] * w2;
}

// One new cell from m old ones: the sums times s / m (concentrations also times r).
void averageColumn(const FlowArrays& a, int c, int co, int m, double s, double r) {
    const double w = s / m;
    for (int v = 0; v < NoFlowValues; ++v) {
        if (!a.now[v] || !a.old[v]) continue;
        double sum = 0.0;
        for (int k = 0; k < m; ++k) sum += a.old[v][co + k];
        a.now[v][c] = sum * w;
    }
    if (!Cconc_old) return;
    for (int f = 1; f <= nfractions; ++f) {
        double sum = 0.0;
        for (int k = 0; k < m; ++k) sum += Cconc_old[f][co + k];
        Cconc[f][c] = sum * w * r;
    }
}

// Middle cells by the level of their centres between the old centres.
void byCentreLevel(const FlowArrays& a, int cn, int n, int co, int m) {
    if (!Czcenter_old) return;
    for (int q = 1; q <= n - 2; ++q) {
        const double z = Czcenter[cn + q];
        int p = m - 1;
        for (int k = 1; k <= m - 1; ++k)
            if (Czcenter_old[co + k] > z) {
                p = k;
                break;
            }
        const double above = Czcenter_old[co + p];
        const double span = above - Czcenter_old[co + p - 1];
        // Two old centres at one level (a pinched column): the upper cell's values.
        double w = span != 0.0 ? (above - z) / span : 0.0;
        w = std::clamp(w, 0.0, 1.0);
        blendCell(a, cn + q, co + p - 1, w, co + p, 1.0 - w);
    }
}

// Middle cells by their relative position in the column.
void byPosition(const FlowArrays& a, int cn, int n, int co, int m) {
    for (int q = 1; q <= n - 2; ++q) {
        const double t = std::clamp(static_cast<double>(q + 1) * m / n, 1.0, static_cast<double>(m - 1));
        const int p = static_cast<int>(t);
        const double w = t - p;
        blendCell(a, cn + q, co + p - 1, 1.0 - w, co + p, w);
    }
}

// Middle cells by position, then the concentrations rescaled so that each
// fraction's content (concentration times half height) stays the old one.
void conservative(const FlowArrays& a, int cn, int n, int co, int m) {
    for (int q = 1; q <= n - 2; ++q) {
        const double t = (q + 0.5) * m / n + 0.5;
        const int p = std::clamp(static_cast<int>(t), 1, m - 1);
        const double w = std::clamp(t - p, 0.0, 1.0);
        blendCell(a, cn + q, co + p - 1, 1.0 - w, co + p, w);
    }
    if (!Cconc_old || !Ckdist_old) return;
    for (int f = 1; f <= nfractions; ++f) {
        double before = 0.0, after = 0.0;
        for (int k = 0; k < m; ++k) before += Cconc_old[f][co + k] * Ckdist_old[co + k];
        for (int q = 0; q < n; ++q) after += Cconc[f][cn + q] * Ckdist[cn + q];
        const double scale = before / (after + 1e-30);
        for (int q = 0; q < n; ++q) Cconc[f][cn + q] *= scale;
    }
}

void transferColumn(const FlowArrays& a, int b) {
    const int n = Bnocells[b], m = Bnocells_old[b];
    if (n <= 0 || m <= 0) return;  // dry now, or dry before (filled later)
    const int cn = Bcellb[b], co = Bcellt_old[b];
    if (!newColumn(cn, n) || !oldColumn(co, m)) return;
    const double r = std::max(Bcolumnvalue[b], 0.001) / (Bdepth[b] + 1e-20);
    const double s = Fint(518) == 1 && r < 1.0 ? r : 1.0;

    if (n == m) {
        for (int q = 0; q < n; ++q) copyCell(a, cn + q, co + q, s, r);
        return;
    }
    if (m == 1) {
        int c = cn;
        for (int steps = 0; validCell(c) && steps < n; ++steps, c = Ccellt[c]) copyCell(a, c, co, s, r);
        return;
    }
    if (n == 1) {
        averageColumn(a, cn, co, m, s, r);
        return;
    }
    const int method = Fint(147, 2);
    if (method < 0 || method > 2) return;  // the cells keep what they hold
    copyCell(a, cn, co, 1.0, 1.0);
    copyCell(a, cn + n - 1, co + m - 1, 1.0, 1.0);
    if (method == 0)
        byCentreLevel(a, cn, n, co, m);
    else if (method == 1)
        byPosition(a, cn, n, co, m);
    else
        conservative(a, cn, n, co, m);
}

// --- slide block ---

void slideWetState() {
    if (Fint(236, 1) <= 0 || Iter.load() <= 0 || !Bwaterlevel || !Cwet || !Cwaterfrac) return;
    for (int bl = 1; bl <= lastBlock(); ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (r.slide <= 0 || !blockFits(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = bedCellAt(i, j);
                if (b == 0) continue;
                const double level = Bwaterlevel[b];
                int c = lowestCell(i, j);
                for (int steps = 0; validCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
                    if (Czcenter[c] <= level) {
                        Cwet[c] = -2;
                        Cwaterfrac[c] = 0.0;
                    } else {
                        Cwet[c] = Fint(33, 2) / 2;
                        Cwaterfrac[c] = 1.2;
                    }
                }
            }
    }
}

// Pressure 9810 times the depth below cell `top`, from `top` down its column;
// returns the depth reached at the bottom of the lowest cell visited.
double hydrostaticDown(int top) {
    double h = 0.0;
    int d = top;
    for (int steps = 0; validCell(d) && steps < NoCells; ++steps, d = Ccellb[d]) {
        h += Ckdist[d];
        Cpres[d] = RhoG * h;
        h += Ckdist[d];
    }
    return h;
}

void slideHydrostaticPressure() {
    const int L = lastBlock();
    if (Fint(236, 1) <= 0 || L < 2 || BlockTable[L].slide <= 0) return;
    const int lastStart = BlockTable[L].cellstart;
    const int first = std::max(BlockTable[2].cellstart, 1);
    const int last = std::min(BlockTable[L].cellend, NoCells);
    for (int c = first; c <= last; ++c) {
        const int t = Ccellt[c];
        if (t >= lastStart) continue;
        // A walk starting from the cell above covers this one later and its
        // values are the ones that stay: walk only from the highest start.
        if (t > c && t <= last && Ccellt[t] < lastStart && Ccellb[t] == c) continue;
        hydrostaticDown(c);
    }
}

[[noreturn]] void slideTransferFails() { fatalLog(-8, "Error in extrapolation, AAA\n\n"); }

void slideVelocities(const FlowArrays& a) {
    if (Fint(236, 1) <= 0 || Fint(236, 1) == 1 || Fint(339) <= 0) return;
    if (!Bsecondcell_old || lastBlock() < 2 || !Cxvel_old || !Cyvel_old || !Czvel_old) return;
    const BlockRecord& r = BlockTable[2];
    const int from = std::max(r.bedstart, 1), to = std::min(r.bedend, NoBedCells);
    for (int b = from; b <= to; ++b) {
        const int lowest = Bcellb[b];
        if (!validCell(lowest)) continue;
        const int c2 = Ccellt[lowest];
        const int n = Bnocells[b], m = Bnocells_old[b], k2 = Bsecondcell_old[b];
        if (!validCell(c2) || n <= 1) continue;
        // Old cells k2 .. k2 + m - 2 above the old lowest cell; cells 0 and 1
        // are never a slide column's second cell, and one old cell has none.
        const bool haveOld = k2 >= 2 && m >= 2 && k2 + m - 2 < cellCapacity();
        if (n == m && haveOld) {
            int c = c2;
            for (int q = 0; q <= n - 2 && validCell(c); ++q, c = Ccellt[c]) {
                Cxvel[c] = Cxvel_old[k2 + q];
                Cyvel[c] = Cyvel_old[k2 + q];
                Czvel[c] = Czvel_old[k2 + q];
                if (a.old[PressureValue]) Cpres[c] = a.old[PressureValue][k2 + q];
            }
            continue;
        }
        const int top = c2 + n - 2;
        if (!validCell(top)) continue;
        if (!haveOld) {
            double h = 0.0;
            for (int d = top; d >= c2; --d) {
                Cxvel[d] = Cyvel[d] = Czvel[d] = 0.0;
                h += Ckdist[d];
                Cpres[d] = RhoG * h;
                h += Ckdist[d];
            }
            Cxvel[lowest] = Cyvel[lowest] = Czvel[lowest] = 0.0;
            Cpres[lowest] = RhoG * (h + Ckdist[lowest]);
            continue;
        }
        double su = 0.0, sv = 0.0, sw = 0.0, sk = 0.0;
        for (int o = k2; o <= k2 + m - 2; ++o) {
            su += Cxvel_old[o];
            sv += Cyvel_old[o];
            sw += Czvel_old[o];
            sk += Ckdist[o];
        }
        const double perCell = 1.0 / (m - 1);
        const double u = su * perCell, v = sv * perCell, w = sw * perCell;
        if (!std::isfinite(1.0 / (2.0 * sk)) || !std::isfinite(perCell) || !std::isfinite(u) || !std::isfinite(v) ||
            !std::isfinite(w))
            slideTransferFails();
        for (int d = top; d >= c2; --d) {
            Cxvel[d] = u;
            Cyvel[d] = v;
            Czvel[d] = w;
        }
        Cxvel[lowest] = Cyvel[lowest] = Czvel[lowest] = 0.0;
    }
}

// --- after the transfer ---

// Sediment of the former lowest cell of a column that fell dry stays on the
// bed. The cell numbers now belong to the new grid, so the values are the old
// ones: the kept concentrations and the kept (or mean) half height.
void depositFallenDry() {
    if (Fint(417) <= 0 || !Bplastic || !Cconc_old) return;
    const double factor = 2.0 * Freal(11, 1) * 1000.0;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int o = Bcellt_old[b];
        if (o <= 0 || Bcellb[b] != 0 || o >= cellCapacity()) continue;
        double h = 0.0;
        if (Ckdist_old)
            h = Ckdist_old[o];
        else if (Bnocells_old[b] > 0)
            h = Bcolumnvalue[b] / (2.0 * Bnocells_old[b]);
        for (int f = 1; f <= nfractions; ++f) Bplastic[f][b] += Cconc_old[f][o] * h * factor;
    }
}

void keepAsOld() {
    for (int c = 1; c <= NoCells; ++c) {
        double sum = 0.0;
        for (int f = 1; f <= nfractions; ++f) sum += Cconc[f][c];
        Cconc[0][c] = sum;
    }
    if (Cconc_old)
        for (int f = 1; f <= nfractions; ++f)
            std::copy(Cconc[f] + 1, Cconc[f] + NoCells + 1, Cconc_old[f] + 1);
    const FlowArrays a = flowArrays();
    // CinvAp_old belongs to the time loop of the sediment run.
    for (int v = 0; v < NoFlowValues - 1; ++v)
        if (a.now[v] && a.old[v]) std::copy(a.now[v] + 1, a.now[v] + NoCells + 1, a.old[v] + 1);
}

// The second cell of each slide column, the old cell that the next rebuild
// reads the slide velocities from: taken from the grid as it now stands.
void keepSecondCells() {
    if (Fint(339) <= 0 || NoBedCells <= 0 || lastBlock() < 2 || BlockTable[2].bedend <= 1 || !Bsecondcell_old)
        return;
    const BlockRecord& one = BlockTable[1];
    for (int b = std::max(one.bedstart, 1); b <= std::min(one.bedend, NoBedCells); ++b) Bsecondcell_old[b] = 0;
    const BlockRecord& two = BlockTable[2];
    for (int b = std::max(two.bedstart, 1); b <= std::min(two.bedend, NoBedCells); ++b)
        Bsecondcell_old[b] = validCell(Bcellb[b]) ? Ccellt[Bcellb[b]] : 0;
}

void reportConcentrations() {
    if (Fletter(1) != 'D') return;
    for (int f = 0; f <= nfractions; ++f)
        for (int c = 1; c <= NoCells; ++c)
            if (Cconc[f][c] > 1.0 || Cconc[f][c] < 0.0)
                logPrintf("Error in extrapolation of concentrations, Cconc[%d][%d] = %lf\n", f, c, Cconc[f][c]);
}

// --- newly wet columns ---

struct FillSum {
    double v[NoFlowValues];
    int count;
};

void addValues(FillSum& s, double* const* arrays, int c) {
    for (int v = 0; v < NoFlowValues; ++v) s.v[v] += arrays[v] ? arrays[v][c] : 0.0;
    ++s.count;
}

void addOld(FillSum& s, const FlowArrays& a, int o) {
    for (int v = 0; v < NoFlowValues; ++v) s.v[v] += a.old[v] ? a.old[v][o] : 0.0;
    ++s.count;
}

// The averaging rule: pressure, k, epsilon and CinvAp are means (k and
// epsilon scaled by F 147 5th and 6th); the velocities are the sums scaled by
// F 147 4th. Nothing happens without a contribution.
bool applyAverage(const FlowArrays& a, const FillSum& s, int c) {
    if (s.count < 1) return false;
    const double mean = 1.0 / s.count;
    const double factor[NoFlowValues] = {Freal(147, 4), Freal(147, 4), Freal(147, 4), mean,
                                         Freal(147, 5) * mean, Freal(147, 6) * mean, mean};
    for (int v = 0; v < NoFlowValues; ++v)
        if (a.now[v]) a.now[v][c] = s.v[v] * factor[v];
    return true;
}

// The lowest cell loses its concentrations; the cells above take its flow
// values and no concentrations.
void completeColumn(const FlowArrays& a, int b) {
    const int c = Bcellb[b], n = Bnocells[b];
    for (int f = 0; f <= nfractions; ++f) Cconc[f][c] = 0.0;
    for (int q = 1; q < n; ++q) {
        for (int v = 0; v < NoFlowValues; ++v)
            if (a.now[v]) a.now[v][c + q] = a.now[v][c];
        for (int f = 0; f <= nfractions; ++f) Cconc[f][c + q] = 0.0;
    }
}

void clearNewColumns(const FlowArrays& a, bool everyValue) {
    for (int b = 1; b <= NoBedCells; ++b) {
        if (!newlyWet(b)) continue;
        const int c = Bcellb[b], n = Bnocells[b];
        for (int q = 0; q < n; ++q) {
            if (!everyValue) {
                Cpres[c + q] = 0.0;
                continue;
            }
            for (int v = 0; v < NoFlowValues; ++v)
                if (a.now[v]) a.now[v][c + q] = 0.0;
        }
    }
}

// Lowest cell of a newly wet column from its filled neighbour cells.
bool sweepColumn(const FlowArrays& a, int b) {
    const int c = Bcellb[b];
    FillSum s{};
    for (int e : {Ccelle[c], Ccellw[c], Ccells[c], Ccelln[c]})
        if (validCell(e) && filled(e)) addValues(s, a.now, e);
    return applyAverage(a, s, c);
}

// The same from the lowest cells of the neighbouring columns of the plan grid.
bool gridSweepColumn(const FlowArrays& a, int b) {
    const int c = Bcellb[b], i = Bkooi[b], j = Bkooj[b];
    FillSum s{};
    for (int e : {lowestCell(i + 1, j), lowestCell(i - 1, j), lowestCell(i, j + 1), lowestCell(i, j - 1)})
        if (e > 0 && filled(e)) addValues(s, a.now, e);
    return applyAverage(a, s, c);
}

// Passes of a forward and a backward sweep until a pass fills nothing. Cells
// filled earlier in a sweep serve the later ones, so the sweeps stay serial.
void sweepPasses(const FlowArrays& a, bool (*fill)(const FlowArrays&, int)) {
    for (int pass = 0; pass < Fint(147, 1); ++pass) {
        int fills = 0;
        for (int b = 1; b <= NoBedCells; ++b)
            if (newlyWet(b) && fill(a, b)) ++fills;
        for (int b = NoBedCells; b >= 1; --b)
            if (newlyWet(b) && fill(a, b)) ++fills;
        if (fills == 0) break;
    }
}

// The pressure of the nearest column of the same cross-section of block 1
// that held cells before, searched towards the middle of the block.
void pressureFromCrossSection() {
    if (lastBlock() < 1 || !blockFits(BlockTable[1])) return;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (b == 0 || !newlyWet(b)) continue;
            const bool down = j > r.jend / 2 + 1;
            for (int j2 = down ? j - 1 : j + 1; down ? j2 >= r.jstart : j2 <= r.jend; j2 += down ? -1 : 1) {
                const int b2 = bedCellAt(i, j2);
                if (b2 == 0 || Bnocells_old[b2] <= 0) continue;
                if (validCell(Bcellb[b2])) Cpres[Bcellb[b]] = Cpres[Bcellb[b2]];
                break;
            }
        }
}

void writeHint(LogScope& log) {
    if (Fint(147, 3) < 2) log.printf("The problem could be due to the choise on the F 147 data set in the control file.\n");
}

}  // namespace

void extrapolateNewColumns() {
    const FlowArrays a = flowArrays();
    clearNewColumns(a, false);
    const int variant = Fint(147, 3);
    // Only variant 1 uses what an earlier pass filled; otherwise every pass
    // computes the same, so one is enough.
    const int passes = variant == 1 ? Fint(147, 1) : std::min(Fint(147, 1), 1);
    struct Neighbour {
        int di, dj;
        int* link;
    };
    const Neighbour sides[4] = {{1, 0, Ccelle}, {-1, 0, Ccellw}, {0, 1, Ccelln}, {0, -1, Ccells}};
    for (int p = 0; p < passes; ++p)
        for (int b = 1; b <= NoBedCells; ++b) {
            if (!newlyWet(b)) continue;
            const int c = Bcellb[b], i = Bkooi[b], j = Bkooj[b];
            FillSum s{};
            for (const Neighbour& nb : sides) {
                if (nb.link[c] == 0) continue;
                const int b2 = bedCellAt(i + nb.di, j + nb.dj);
                if (b2 == 0) continue;
                if (Bnocells[b2] > 0 && Bnocells_old[b2] > 0) {
                    if (oldColumn(Bcellt_old[b2], 1)) addOld(s, a, Bcellt_old[b2]);
                } else if (variant == 1 && p >= 1 && validCell(Bcellb[b2]) && filled(Bcellb[b2])) {
                    addValues(s, a.now, Bcellb[b2]);
                }
            }
            if (applyAverage(a, s, c)) completeColumn(a, b);
        }
}

void extrapolateNewColumnsSweep() {
    const FlowArrays a = flowArrays();
    Bnocells_old[0] = 0;  // bed cell 0 (outside the grid) counts as dry before
    clearNewColumns(a, true);
    const int variant = Fint(147, 3);
    if (variant == 4 && Iter.load() > 0) pressureFromCrossSection();
    sweepPasses(a, sweepColumn);
    if (variant == 3 && Iter.load() > 0) pressureFromCrossSection();
    for (int b = 1; b <= NoBedCells; ++b)
        if (newlyWet(b)) completeColumn(a, b);
}

void extrapolateNewColumnsGrid() {
    const FlowArrays a = flowArrays();
    Bnocells_old[0] = 0;
    clearNewColumns(a, true);
    sweepPasses(a, gridSweepColumn);
    const bool haveBlock = lastBlock() >= 1 && blockFits(BlockTable[1]);
    for (int b = 1; b <= NoBedCells; ++b) {
        if (!newlyWet(b)) continue;
        const int c = Bcellb[b];
        if (filled(c)) continue;
        Cxvel[c] = Cyvel[c] = Czvel[c] = Ckinen[c] = Cepsilon[c] = 0.0;
        if (!haveBlock) continue;
        const int i = Bkooi[b];
        double sum = 0.0;
        int count = 0;
        for (int j = BlockTable[1].jstart; j <= BlockTable[1].jend; ++j) {
            const int e = lowestCell(i, j);
            if (e > 0 && filled(e)) {
                sum += Cpres[e];
                ++count;
            }
        }
        if (count > 0) Cpres[c] = sum / count;
    }
    for (int b = 1; b <= NoBedCells; ++b)
        if (newlyWet(b)) completeColumn(a, b);
}

void checkExtrapolatedPressure() {
    if (Fletter(1) != 'D' || !Pres_old) return;
    // Neighbouring columns in the order north, south, east, west.
    const int di[4] = {0, 0, 1, -1}, dj[4] = {1, -1, 0, 0};
    const int* links[4] = {Ccelln, Ccells, Ccelle, Ccellw};
    const char* neighbourLines[4] = {"Ccelln, Bcellt_old, Pres_old, Pres, n = %d, %d, %lf %lf\n",
                                     "Ccells, Bcellt_old, Pres_old, Pres, s = %d, %d, %lf %lf\n",
                                     "Ccelle, Bcellt_old, Pres_old, Pres, e = %d, %d, %lf %lf\n",
                                     "Ccellw, Bcellt_old, Pres_old, Pres, w = %d, %d, %lf %lf\n"};
    const char* oldLines[4] = {"Bcellt_old, Pres_old, n = %d, %lf\n", "Bcellt_old, Pres_old, s = %d, %lf\n",
                               "Bcellt_old, Pres_old, e = %d, %lf\n", "Bcellt_old, Pres_old, w = %d, %lf\n"};
    // Gradient checks in the order south, north, east, west.
    struct Gradient {
        const int* link;
        const double* dist;
        const char* warning;
        const char* pressures;
    };
    const Gradient gradients[4] = {
        {Ccells, Cjdist, "Warning in extrapolation, too high pressure gradients-south\n",
         "Pres = %lf, Pres_old = %lf, Pres_s = %lf\n"},
        {Ccelln, Cjdist, "Warning in extrapolation, too high pressure gradients-north\n",
         "Pres = %lf, Pres_old = %lf, Pres_n = %lf\n"},
        {Ccelle, Cidist, "Warning in extrapolation, too high pressure gradients-east\n",
         "Pres = %lf, Pres_old = %lf, Pres_e = %lf\n"},
        {Ccellw, Cidist, "Warning in extrapolation, too high pressure gradients-west\n",
         "Pres = %lf, Pres_old = %lf, Pres_w = %lf\n"}};
    auto oldPressure = [](int o) { return o >= 0 && o < cellCapacity() ? Pres_old[o] : 0.0; };
    auto nowPressure = [](int b2) { return b2 > 0 && Bcellb[b2] >= 0 && Bcellb[b2] <= NoCells ? Cpres[Bcellb[b2]] : 0.0; };
    const bool slideCase = Fint(236, 1) >= 1 && G7Count == 0;
    const int slideStart = lastBlock() >= 2 ? BlockTable[2].bedstart : NoBedCells + 1;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int i = Bkooi[b], j = Bkooj[b], c = Bcellb[b], o = Bcellt_old[b];
        if (!validCell(c)) continue;
        int around[4];
        for (int k = 0; k < 4; ++k) around[k] = bedCellAt(i + di[k], j + dj[k]);
        if (o == 0 && std::fabs(Cpres[c]) < FilledPressure && !(slideCase && b < slideStart)) {
            LogScope log;
            log.printf("Error in extrapolation, non-interpolated pressure\n");
            writeHint(log);
            log.printf("BCell = %d, pointbed = %d, Cellno = %d\n", b, pointbed[i][j], c);
            if (Bponds) log.printf("Bponds = %d\n", Bponds[b]);
            log.printf("Pres = %lf, Pres_old = %lf\n", Cpres[c], oldPressure(o));
            log.printf("Iter %d, Grid no. [%d,%d]\n", Iter.load(), i, j);
            log.printf("Bcellt_old(%d) = %d, Bnocells_old = %d, Bnocells = %d\n", b, o, Bnocells_old[b], Bnocells[b]);
            for (int k = 0; k < 4; ++k) {
                const int o2 = around[k] > 0 ? Bcellt_old[around[k]] : 0;
                log.printf(neighbourLines[k], links[k][c], o2, oldPressure(o2), nowPressure(around[k]));
            }
            log.printf("\n");
        }
        if (Bnocells_old[b] != 0) continue;
        for (const Gradient& g : gradients) {
            const int e = g.link[c];
            if (!validCell(e)) continue;
            const double grad = std::fabs(Cpres[e] - Cpres[c]) * 0.0001 / (g.dist[e] + g.dist[c]);
            if (!(grad > Freal(490, 2))) continue;
            LogScope log;
            log.printf("%s", g.warning);
            writeHint(log);
            log.printf("BCell = %d, pointbed = %d, Cellno = %d, grad = %lf\n", b, pointbed[i][j], c, grad);
            log.printf(g.pressures, Cpres[c], oldPressure(o), Cpres[e]);
            log.printf("Iter %d, Grid no. [%d,%d]\n", Iter.load(), i, j);
            log.printf("Bcellt_old(%d) = %d, Bnocells_old = %d, Bnocells = %d\n", b, o, Bnocells_old[b], Bnocells[b]);
            for (int k = 0; k < 4; ++k) {
                const int o2 = around[k] > 0 ? Bcellt_old[around[k]] : 0;
                log.printf(oldLines[k], o2, oldPressure(o2));
            }
            log.printf("\n");
        }
    }
}

void extrapolateVariables() {
    if (GridRegenerated == 0) return;
    const FlowArrays a = flowArrays();
    const bool arrays = Cxvel && Cyvel && Czvel && Cpres && Ckinen && Cepsilon && CinvAp && Cconc;
    if (Bnocells && Cxvel_old && arrays) {
        for (int f = 1; f <= nfractions; ++f) std::fill(Cconc[f] + 1, Cconc[f] + NoCells + 1, 0.0);
        if (Cwaterfrac && Cwet) {
            std::fill(Cwet + 1, Cwet + NoCells + 1, 0);
            std::fill(Cwaterfrac + 1, Cwaterfrac + NoCells + 1, 0.0);
        }
        for (int b = 1; b <= NoBedCells; ++b) transferColumn(a, b);

        const int fill = Fint(147, 3);
        if (fill >= 2 && fill <= 4)
            extrapolateNewColumnsSweep();
        else if (fill == 5)
            extrapolateNewColumnsGrid();
        else
            extrapolateNewColumns();

        if (Iter.load() > 2 && Fint(490, 1) == 1) checkExtrapolatedPressure();
        slideWetState();
        slideHydrostaticPressure();
        slideVelocities(a);
    }
    if (!arrays) return;
    depositFallenDry();
    keepAsOld();
    keepSecondCells();
    reportConcentrations();
    waitPoint(40, "PauseFlag = 40");
}

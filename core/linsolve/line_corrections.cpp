// Line corrections of the 2D level equation of block 1, along its i lines.
//
// blockCorrection2D sums the residual equations of every i line and adds to
// each line the correction that satisfies the summed equations (Thomas
// algorithm, P and Q in CoupleA/CoupleB at index i + 1). lineCorrectionLevels
// replaces the field by a 1D solution of the line-summed equations: lines are
// merged pairwise into coarser line levels (coarse couplings halved, the
// couplings inside each pair taken off the diagonal), solved from the
// coarsest level down and written to every bottom cell of each line.
// Each level's sweep treats its end lines as closed (no value beyond them),
// so no level reads another level's slots. With an odd number of lines the
// last coarse line merges three lines; its couplings are then those of the
// three lines' outer sides, so that a level field stays level.
#include "core/linsolve/level_solvers.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace {

constexpr double TinyPivot = 1e-30;
constexpr int MaxLineLevels = 11;  // the grid lines and up to 10 coarse levels
constexpr int LineSweeps = 2;

std::atomic<bool> CouplingArraysWarned{false};

int planBottom(int i, int j) {
    const double z = zval[i][j][0];
    return z >= 1 && z <= NoCells ? static_cast<int>(z) : 0;
}

// Block 1 when its columns lie inside the plan arrays.
const BlockRecord* blockOne() {
    if (NoBlocks < 1 || !zval) return nullptr;
    const BlockRecord& r = BlockTable[1];
    if (checkBlockBounds(r) != 0 || r.iend < r.istart) return nullptr;
    return &r;
}

struct LineRows {
    double *w, *e, *a, *s, *x;
};

void sweepLevel(const LineRows& L, const LineLevelRange& lv) {
    const int s = lv.first, e = lv.last;
    auto update = [&](int j) {
        const double east = j < e ? L.x[j + 1] : 0.0;
        const double west = j > s ? L.x[j - 1] : 0.0;
        L.x[j] = (L.e[j] * east + L.w[j] * west + L.s[j]) / (L.a[j] + TinyPivot);
    };
    for (int it = 0; it < LineSweeps; ++it) {
        for (int j = s; j <= e; ++j) update(j);
        for (int j = e; j >= s; --j) update(j);
    }
}

// Pairs of lines of `fine` into the lines of `coarse`; the last coarse line
// takes three lines when `fine` has an odd number.
void mergeLines(const LineRows& L, const LineLevelRange& fine, const LineLevelRange& coarse) {
    for (int j = fine.first; j <= fine.last; ++j) {
        const int o = j - fine.first;
        const int t = std::min(coarse.first + o / 2, coarse.last);
        L.a[t] += L.a[j];
        L.s[t] += L.s[j];
        if (coarse.first + o / 2 > coarse.last) {
            // Third line of the last group: its inner couplings leave the
            // diagonal, its east side becomes the group's.
            L.a[t] -= 0.5 * L.e[j - 1] + L.w[j] + 0.5 * L.e[j];
            L.e[t] = 0.5 * L.e[j];
        } else if (o % 2 == 0) {
            L.w[t] = 0.5 * L.w[j];
            L.a[t] -= 0.5 * L.w[j] + L.e[j];
            L.x[t] = L.x[j];
        } else {
            L.e[t] = 0.5 * L.e[j];
            L.a[t] -= 0.5 * L.e[j] + L.w[j];
        }
    }
    if ((fine.last - fine.first + 1) % 2 == 0) {
        const int t = std::min(coarse.first + (fine.last - fine.first) / 2, coarse.last);
        L.e[t] = L.e[fine.last];
    }
}

// Every line of `fine` starts from the value of the coarse line holding it.
void carryDown(const LineRows& L, const LineLevelRange& coarse, const LineLevelRange& fine) {
    for (int j = fine.first; j <= fine.last; ++j)
        L.x[j] = L.x[std::min(coarse.first + (j - fine.first) / 2, coarse.last)];
}

int lineSlots() {
    std::size_t e[4];
    if (!LineLevelWork || unstructuredArrayExtents("LineLevelWork", e) != 2 || e[0] < 5) return 0;
    return static_cast<int>(e[1]);
}

}  // namespace

int lineLevelRanges(int first, int last, LineLevelRange* levels, int maxLevels) {
    if (maxLevels < 1 || last < first) return 0;
    levels[0] = {first, last};
    int n = 1;
    while (n < maxLevels) {
        const LineLevelRange& prev = levels[n - 1];
        const int h = (prev.last - prev.first + 1) / 2;
        if (h < 1) break;
        levels[n++] = {prev.last + 1, prev.last + h};
        if (h < 4) break;
    }
    return n;
}

void blockCorrection2D() {
    const BlockRecord* block = blockOne();
    if (!block) return;
    if (!CoupleA || !CoupleB) {
        if (!CouplingArraysWarned.exchange(true))
            logPrintf("Warning: the block correction of the level equation needs F 343 = 2, not applied\n");
        return;
    }
    const BlockRecord& r = *block;
    double* const P = CoupleA;
    double* const Q = CoupleB;
    double* const f = Cf;
    // Line i keeps its factors at index i + 1; the zero start at istart.
    P[r.istart] = Q[r.istart] = 0.0;
    for (int i = r.istart; i <= r.iend; ++i) {
        double a = 0, e = 0, w = 0, res = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c = planBottom(i, j);
            if (c == 0) continue;
            a += Cap[c] - Can[c] - Cas[c];
            e += Cae[c];
            w += Caw[c];
            res += Csource[c] - Cap[c] * f[c] + Can[c] * f[Ccelln[c]] + Cas[c] * f[Ccells[c]] +
                   Cae[c] * f[Ccelle[c]] + Caw[c] * f[Ccellw[c]];
        }
        const double d = a - w * P[i] - TinyPivot;
        P[i + 1] = e / d;
        Q[i + 1] = (w * Q[i] + res) / d;
    }
    double x = 0.0;
    for (int i = r.iend; i >= r.istart; --i) {
        x = P[i + 1] * x + Q[i + 1];
        for (int j = r.jstart; j <= r.jend; ++j)
            if (const int c = planBottom(i, j)) f[c] += x;
    }
}

void lineCorrectionLevels() {
    const BlockRecord* block = blockOne();
    if (!block) return;
    const BlockRecord& r = *block;
    LineLevelRange levels[MaxLineLevels];
    const int count = lineLevelRanges(r.istart, r.iend, levels, MaxLineLevels);
    const int slots = lineSlots();
    // A sound G 1 always leaves room (fewer than 2 ni slots are used).
    if (count < 1 || levels[count - 1].last >= slots) return;
    const LineRows L{LineLevelWork[0], LineLevelWork[1], LineLevelWork[2], LineLevelWork[3], LineLevelWork[4]};
    for (double* row : {L.w, L.e, L.a, L.s, L.x}) std::fill(row, row + slots, 0.0);

    for (int i = r.istart; i <= r.iend; ++i) {
        double sum = 0.0;
        int cells = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int c = planBottom(i, j);
            if (c == 0) continue;
            L.w[i] += Caw[c];
            L.e[i] += Cae[c];
            L.a[i] += Cap[c] - Can[c] - Cas[c];
            L.s[i] += Csource[c];
            sum += Cf[c];
            ++cells;
        }
        L.x[i] = cells > 0 ? sum / cells : 0.0;
    }
    for (int k = 0; k + 1 < count; ++k) mergeLines(L, levels[k], levels[k + 1]);

    // A level of one or two lines keeps the values merged into it and
    // leaves the finer level its own.
    for (int k = count - 1; k >= 1; --k) {
        if (levels[k].last - levels[k].first + 1 < 3) continue;
        sweepLevel(L, levels[k]);
        carryDown(L, levels[k], levels[k - 1]);
    }
    sweepLevel(L, levels[0]);

    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (const int c = planBottom(i, j)) Cf[c] = L.x[i];
}

void resetLineCorrectionWarnings() { CouplingArraysWarned = false; }

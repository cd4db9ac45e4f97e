// Braiding index of block 1: along every grid line from the F 368 first line
// to the downstream end, the runs of at least N columns whose bed shear
// (300 k of the lowest cell) exceeds each of four levels are the channels
// across the river; their count per line is the braiding index. The thalweg
// follows the cell with the lowest bed of each line. The halt when hardly any
// channel flows stops a run whose river has dried up.
#include "core/results/sediment_budget.h"

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double BraidingPrevious = 0, BraidingSum1 = 0, BraidingSum2 = 0, BraidingSum3 = 0;

namespace {
constexpr double ShearPerKinen = 300.0;  // bed shear (Pa) of a turbulent kinetic energy of 1 m2/s2
constexpr double EdgeShear = 0.01;       // an edge column above it carries flow
constexpr double FirstPeriodEnd = 252000, SecondPeriodEnd = 504000;
constexpr double AveragingTime = 756000;

// A run of columns along a line: r the current length, R the runs counted.
struct Run {
    int r = 0, R = 0;
};

enum class Step { Extend, Keep, End };

// Counts a run that ends here, or one that the last column extended.
void advance(Run& run, Step step, bool lastColumn, int minLength) {
    if (step == Step::Extend) {
        ++run.r;
        if (lastColumn && run.r >= minLength) ++run.R;
    } else if (step == Step::End) {
        if (run.r >= minLength) ++run.R;
        run.r = 0;
    }
}

double shearOf(int c) { return ShearPerKinen * Ckinen[c]; }

// Water depth summed over the four corner grid points of column (i, j).
double depthSum(int i, int j) {
    double sum = 0;
    for (int a = i - 1; a <= i; ++a)
        for (int b = j - 1; b <= j; ++b) sum += zval[a][b][nk] - zval[a][b][1];
    return sum;
}

// y of the vertex of the parabola through the centres of t and its south and
// north neighbours; t's own y when one of them is missing.
double thalwegY(int t) {
    const int north = Ccelln[t], south = Ccells[t];
    if (!isCell(north) || !isCell(south)) return Cycenter[t];
    const double zN = Czcenter[north], zS = Czcenter[south], zt = Czcenter[t];
    return Cycenter[t] - Cjdist[t] * (zN - zS) / (zN + zS - 2 * zt + 1e-10);
}

OutputFile openAppending(const char* name, const char* error) {
    OutputFile out(name, "a");
    if (!out) fatalLog(-1, "%s", error);
    return out;
}

struct Counts {
    Run level[4];  // s1 .. s4
    Run wet, depth;
    int n = 0, edges = 0;
    double path = 0, straight = 0;
};

// Counts the lines first .. last of block 1, appending the thalweg to f
// (nullptr: no thalweg file).
void countLines(int first, int last, std::FILE* thalweg, Counts& k) {
    const BlockRecord& blk = BlockTable[1];
    double level[4];
    for (int m = 0; m < 4; ++m) level[m] = Freal(368, m + 2);
    const double s1 = level[0];
    const int minLength = Fint(368, 6);
    int previous = 0;
    for (int i = first; i <= last; ++i) {
        ++k.n;
        if (shearOf(columnBottom(i, blk.jstart)) > EdgeShear || shearOf(columnBottom(i, blk.jend)) > EdgeShear)
            ++k.edges;
        for (Run& run : k.level) run.r = 0;
        k.wet.r = k.depth.r = 0;
        int t = 0;
        double lowest = 1e20;
        for (int j = blk.jstart; j <= blk.jend; ++j) {
            const bool lastColumn = j == blk.jend;
            const int c = columnBottom(i, j);
            const double tau = shearOf(c);
            for (int m = 0; m < 4; ++m) {
                const Step step = tau > level[m] ? Step::Extend : tau > s1 ? Step::Keep : Step::End;
                advance(k.level[m], step, lastColumn, minLength);
            }
            advance(k.wet, c > 0 ? Step::Extend : Step::End, lastColumn, minLength);
            advance(k.depth, depthSum(i, j) > 0 ? Step::Extend : Step::End, lastColumn, minLength);
            if (c > 0 && Czcenter[c] - Ckdist[c] < lowest) {
                lowest = Czcenter[c] - Ckdist[c];
                t = c;
            }
        }
        if (t == 0) t = previous;
        if (t > 0 && previous > 0) {
            const double dx = Cxcenter[previous] - Cxcenter[t], dy = Cycenter[previous] - Cycenter[t];
            k.path += std::sqrt(dx * dx + dy * dy);
            k.straight += Cidist[previous] + Cidist[t];
        }
        if (thalweg && t != 0)
            std::fprintf(thalweg, "%lf %lf %lf\n", Cxcenter[t], thalwegY(t), Czcenter[t] - Ckdist[t]);
        previous = t;
    }
}

// Writes the index; true when the river has stopped flowing.
bool writeIndex() {
    FileWriteScope writing;
    CNumericScope numbers;
    const BlockRecord& blk = BlockTable[1];
    OutputFile braidedOut = openAppending("braided", "Error in opening braided file\n\n");
    OutputFile thalwegOut =
        Fint(378) >= 1 ? openAppending("thalweg", "Error in opening thalweg file\n\n") : OutputFile();
    std::FILE* braided = braidedOut.get();
    std::FILE* thalweg = thalwegOut.get();

    // Lines before block 1 hold no columns of it; lines beyond it leave nothing to count.
    const int firstLine = Fint(368, 1);
    if ((firstLine > blk.iend || firstLine < blk.istart) && !BraidingLineWarned) {
        if (firstLine > blk.iend)
            logPrintf("Warning: F 368 first line %d lies beyond block 1 (iend %d), no braiding index\n", firstLine,
                      blk.iend);
        else
            logPrintf("Warning: F 368 first line %d lies before block 1, braiding index from line %d\n", firstLine,
                      blk.istart);
        BraidingLineWarned = 1;
    }
    const int first = std::max(firstLine, blk.istart);
    if (first > blk.iend) return false;
    if (thalweg) std::fprintf(thalweg, "\n\nTime %lf sec.\n", stimet);

    Ckinen[0] = 0;  // a column without cells has no shear
    Counts k;
    countLines(first, blk.iend, thalweg, k);
    const double n = k.n;
    const double bi = k.level[1].R / n;
    std::fprintf(braided, "%lf %lf %lf %lf %lf %lf %lf %lf %lf\n", stimet, bi, k.level[2].R / n, k.level[3].R / n,
                 k.level[0].R / n, k.wet.R / n, k.depth.R / n, k.path / (k.straight + 1e-20), k.edges / (n + 1e-20));

    if (bi < 0.3 * BraidingPrevious) {
        const int jm = blk.jend / 2;
        logPrintf("Drop in BI index, %lf -> %lf, wl downstream %lf, wl upstream %lf\n\n", BraidingPrevious, bi,
                  zval[blk.iend][jm][nk], zval[blk.istart][jm][nk]);
    }
    BraidingPrevious = bi;
    if (stimet < FirstPeriodEnd)
        BraidingSum1 += bi;
    else if (stimet < SecondPeriodEnd)
        BraidingSum2 += bi;
    else
        BraidingSum3 += bi;
    if (stimet > AveragingTime - 1 && stimet < AveragingTime + 1) {
        // Calls in one period of 252000 s at one call per 100 steps.
        const double m = 2520 / Freal(17);
        BraidingSum1 /= m;
        BraidingSum2 /= m;
        BraidingSum3 /= m;
        std::fprintf(braided, "Averaged BI: %lf %lf %lf\n", BraidingSum1, BraidingSum2, BraidingSum3);
    }
    braidedOut.close();
    thalwegOut.close();
    return Iter.load() > 10 && k.level[0].R / n < 0.1;
}

// Block 1 within the structured arrays and the cell arrays the index reads.
bool inputsExist() {
    return NoBlocks >= 1 && zval && Ckinen && Czcenter && Ccelln && checkBlockBounds(BlockTable[1]) == 0 &&
           BlockTable[1].jstart <= BlockTable[1].jend;
}
}  // namespace

void braidingIndex() {
    if (!inputsExist()) {
        logPrintf("Warning: no block 1 grid, no braiding index\n");
        return;
    }
    if (!writeIndex()) return;
    PauseFlag = 111;
    haltPoint(111, "PauseFlag = 111, BI problem");
}

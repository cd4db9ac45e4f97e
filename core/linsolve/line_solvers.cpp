// Block correction and the tridiagonal line solvers of the equation in the
// context.
//
// The block correction adds one value per grid line so that the summed
// residual equations of every line hold (a tridiagonal system over the lines,
// j lines first, then i lines). The line solvers run the Thomas algorithm
// along the cell numbering: the cells of a column are consecutive, and the
// zero Cab of a bottom cell and Cat of a top cell separate the columns.
// F 98 1 numbers the j lines of all blocks in one run; when that run would
// pass the end of the line arrays (blocks sharing j lines) the block-by-block
// form is used instead, with one warning.
#include "core/linsolve/line_solvers.h"

#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/stencil.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

using namespace linsolve;

namespace {

constexpr double PinnedCap = 1e15;
constexpr double TinyPivot = 1e-20;

std::atomic<bool> SharedLinesWarned{false};

// Entries of BlockCorrFactor and BlockCorrSum.
int lineCapacity() {
    std::size_t e[4];
    if (unstructuredArrayExtents("BlockCorrFactor", e) < 1 || unstructuredArrayExtents("BlockCorrSum", e) < 1)
        return 0;
    return static_cast<int>(e[0]);
}

bool gridBlock(const BlockRecord& b) { return b.kind == 0; }
bool correctedBlock(const BlockRecord& b) { return b.kind == 0 && b.active == 1; }

int lowestCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// Summed residual equation of one line: A x(line) - B x(previous) - C x(next) = R;
// tied: a column of the line has a pinned top cell (lineShare).
struct LineSums {
    double a = 0, b = 0, c = 0, r = 0;
    bool tied = false;
};

// Line sums of one pass, by line number, for the threaded block correction.
std::vector<LineSums> LineSumRoom;

// Residual of cell c with its six neighbours.
double cellResidual(const double* f, int c) {
    return Csource[c] - Cap[c] * f[c] + Cat[c] * f[Ccellt[c]] + Cab[c] * f[Ccellb[c]] + Caw[c] * f[Ccellw[c]] +
           Cae[c] * f[Ccelle[c]] + Cas[c] * f[Ccells[c]] + Can[c] * f[Ccelln[c]];
}

// The share of a line's correction that a cell takes on: all of it, but a
// pinned top cell only the part its equation carries over from the cell
// below (the pressure correction of the top-cell surface methods ties each
// top cell to the cell below; a fixed value takes none). Counted as moving
// with the line, a tied top cell left its coupling, the largest of a thin
// top layer, out of the line sums and the correction overshot many times
// over: such runs diverged at their second iteration.
double lineShare(int c) {
    if (c <= 0 || Cap[c] < PinnedCap || Ccellt[c] != 0 || Ccellb[c] <= 0) return 1.0;
    return Cab[c] / Cap[c];
}

// Pinned top cells are rare, so a line is first summed and corrected as if
// every share were 1 (Tied false: no share asked for per cell), and only a
// line that holds one is summed and corrected with the shares (Tied true).
// Either way the bits are those of the shares throughout, as Cat * 1.0 is
// Cat and x * 1.0 is x.

// Adds the column (i, j) to the sums. Along a j line the east and west
// couplings stay inside the line unless the column is at the line's end;
// along an i line the north and south couplings. Without Tied, false at a
// pinned top cell: the line is to be summed again with the shares.
template <bool Tied>
bool addColumn(LineSums& s, int i, int j, bool jLine, bool lowEnd, bool highEnd) {
    const double* f = Cf;
    for (int c = lowestCell(i, j); c > 0; c = Ccellt[c]) {
        if (Cap[c] >= PinnedCap) {
            if (!Tied && Ccellt[c] == 0) return false;
            continue;
        }
        double a = Cap[c] - (Tied ? Cat[c] * lineShare(Ccellt[c]) : Cat[c]) - Cab[c];
        if (jLine) {
            if (!highEnd) a -= Cae[c];
            if (!lowEnd) a -= Caw[c];
            s.b += Cas[c];
            s.c += Can[c];
        } else {
            if (!highEnd) a -= Can[c];
            if (!lowEnd) a -= Cas[c];
            s.b += Caw[c];
            s.c += Cae[c];
        }
        s.a += a;
        s.r += cellResidual(f, c);
    }
    return true;
}

// The sums of one line; columns(add) calls add(i, j, jLine, lowEnd, highEnd)
// for the line's columns in order, stopping when it returns false.
template <class Columns>
LineSums lineSums(Columns columns) {
    LineSums s;
    if (columns([&s](int i, int j, bool jLine, bool lowEnd, bool highEnd) {
            return addColumn<false>(s, i, j, jLine, lowEnd, highEnd);
        }))
        return s;
    s = LineSums{};
    s.tied = true;
    columns([&s](int i, int j, bool jLine, bool lowEnd, bool highEnd) {
        return addColumn<true>(s, i, j, jLine, lowEnd, highEnd);
    });
    return s;
}

template <bool Tied>
void addToColumn(int i, int j, double x) {
    for (int c = lowestCell(i, j); c > 0; c = Ccellt[c]) Cf[c] += Tied ? x * lineShare(c) : x;
}

// One step of the forward recurrence at index n (n - 1 holds the previous line).
void forward(const LineSums& s, int n) {
    double d = s.a - s.b * BlockCorrFactor[n - 1];
    if (std::fabs(d / (s.a + TinyPivot)) < 1e-10) d = 1e30;
    BlockCorrFactor[n] = s.c / d;
    BlockCorrSum[n] = (s.b * BlockCorrSum[n - 1] + s.r) / d;
}

LineSums jLineSums(const BlockRecord& b, int j) {
    return lineSums([&](auto add) {
        for (int i = b.istart; i <= b.iend; ++i)
            if (!add(i, j, true, i == b.istart, i == b.iend)) return false;
        return true;
    });
}

LineSums iLineSums(const BlockRecord& b, int i) {
    return lineSums([&](auto add) {
        for (int j = b.jstart; j <= b.jend; ++j)
            if (!add(i, j, false, j == b.jstart, j == b.jend)) return false;
        return true;
    });
}

void addToJLine(const BlockRecord& b, int j, double x, bool tied) {
    if (tied)
        for (int i = b.istart; i <= b.iend; ++i) addToColumn<true>(i, j, x);
    else
        for (int i = b.istart; i <= b.iend; ++i) addToColumn<false>(i, j, x);
}

void addToILine(const BlockRecord& b, int i, double x, bool tied) {
    if (tied)
        for (int j = b.jstart; j <= b.jend; ++j) addToColumn<true>(i, j, x);
    else
        for (int j = b.jstart; j <= b.jend; ++j) addToColumn<false>(i, j, x);
}

// Lines lo..hi of one block, indexed by their own number; when one of them
// is tied, all are corrected with the shares.
template <class Sums, class Add>
void correctLines(int lo, int hi, Sums sums, Add add) {
    BlockCorrFactor[lo - 1] = BlockCorrSum[lo - 1] = 0.0;
    bool tied = false;
    for (int n = lo; n <= hi; ++n) {
        const LineSums s = sums(n);
        tied = tied || s.tied;
        forward(s, n);
    }
    double x = 0.0;
    for (int n = hi; n >= lo; --n) {
        x = x * BlockCorrFactor[n] + BlockCorrSum[n];
        add(n, x, tied);
    }
}

bool fitsLines(int lo, int hi, int capacity) { return lo >= 1 && hi < capacity; }

void correctBlockByBlock(int capacity) {
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!correctedBlock(b) || !fitsLines(b.jstart, b.jend, capacity)) continue;
        correctLines(
            b.jstart, b.jend, [&](int j) { return jLineSums(b, j); },
            [&](int j, double x, bool tied) { addToJLine(b, j, x, tied); });
    }
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!correctedBlock(b) || !fitsLines(b.istart, b.iend, capacity)) continue;
        correctLines(
            b.istart, b.iend, [&](int i) { return iLineSums(b, i); },
            [&](int i, double x, bool tied) { addToILine(b, i, x, tied); });
    }
}

// The block-by-block correction with its per-cell work shared out: the sums
// of a pass's lines in one worksharing loop (a line summed by one thread, in
// the serial order), the recurrence on one thread (the back substitution's X
// of a line kept in its r), the corrections of the lines in a second loop
// (lines hold disjoint cells). The loops' barriers keep the serial order of
// blocks and passes: a block's sums see the corrections of the blocks before.
void correctBlockByBlockThreaded(int capacity) {
    LineSums* const sums = LineSumRoom.data();
#pragma omp parallel
    for (int pass = 1; pass <= 2; ++pass) {
        const bool jLines = pass == 1;
        for (int k = 1; k <= NoBlocks; ++k) {
            const BlockRecord& b = BlockTable[k];
            const int lo = jLines ? b.jstart : b.istart, hi = jLines ? b.jend : b.iend;
            if (!correctedBlock(b) || !fitsLines(lo, hi, capacity)) continue;
#pragma omp for schedule(static)
            for (int n = lo; n <= hi; ++n) sums[n] = jLines ? jLineSums(b, n) : iLineSums(b, n);
#pragma omp single
            {
                BlockCorrFactor[lo - 1] = BlockCorrSum[lo - 1] = 0.0;
                for (int n = lo; n <= hi; ++n) forward(sums[n], n);
                double x = 0.0;
                for (int n = hi; n >= lo; --n) {
                    x = x * BlockCorrFactor[n] + BlockCorrSum[n];
                    sums[n].r = x;
                }
            }
#pragma omp for schedule(static)
            for (int n = lo; n <= hi; ++n) {
                if (jLines)
                    addToJLine(b, n, sums[n].r, sums[n].tied);
                else
                    addToILine(b, n, sums[n].r, sums[n].tied);
            }
        }
    }
}

// The running number of the last j line of all corrected blocks.
int lastRunningLine() {
    int n = 1;
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (correctedBlock(b) && b.jend >= b.jstart) n += b.jend - b.jstart + 1;
    }
    return n;
}

void correctAllBlocks(int capacity) {
    // Pass A: the j lines of all corrected blocks as one run of lines 2, 3, ...
    BlockCorrFactor[1] = BlockCorrSum[1] = 0.0;
    int n = 1;
    bool tied = false;
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (!correctedBlock(b)) continue;
        for (int j = b.jstart; j <= b.jend; ++j) {
            const LineSums s = jLineSums(b, j);
            tied = tied || s.tied;
            forward(s, ++n);
        }
    }
    double x = 0.0;
    for (int k = NoBlocks; k >= 1; --k) {
        const BlockRecord& b = BlockTable[k];
        if (!correctedBlock(b)) continue;
        for (int j = b.jend; j >= b.jstart; --j, --n) {
            x = x * BlockCorrFactor[n] + BlockCorrSum[n];
            addToJLine(b, j, x, tied);
        }
    }

    // Pass B: i lines 2..last over the columns of every grid block, inactive
    // ones included; the line's north and south ends are the grid's.
    int last = 2;
    for (int k = 1; k <= NoBlocks; ++k)
        if (correctedBlock(BlockTable[k]) && BlockTable[k].iend > last) last = BlockTable[k].iend;
    if (last >= capacity) return;
    const int northEnd = BlockTable[NoBlocks].jend;
    auto sums = [&](int i) {
        return lineSums([&](auto add) {
            for (int k = 1; k <= NoBlocks; ++k) {
                const BlockRecord& b = BlockTable[k];
                if (!gridBlock(b) || i < b.istart || i > b.iend) continue;
                for (int j = b.jstart; j <= b.jend; ++j)
                    if (!add(i, j, false, j == 2, j == northEnd)) return false;
            }
            return true;
        });
    };
    auto add = [&](int i, double v, bool tied) {
        for (int k = 1; k <= NoBlocks; ++k) {
            const BlockRecord& b = BlockTable[k];
            if (gridBlock(b) && i >= b.istart && i <= b.iend) addToILine(b, i, v, tied);
        }
    };
    correctLines(2, last, sums, add);
}

struct LineArrays {
    double *p, *q;
};

// Thomas recurrence over the consecutive cells first..last, the horizontal
// neighbours taken from the current field.
void solveRun(int first, int last, LineArrays w) {
    double* const f = Cf;
    w.p[first - 1] = w.q[first - 1] = 0.0;
    for (int c = first; c <= last; ++c) {
        const double d = Cap[c] - w.p[c - 1] * Cab[c] + TinyPivot;
        w.p[c] = Cat[c] / d;
        w.q[c] = (Can[c] * f[Ccelln[c]] + Cas[c] * f[Ccells[c]] + Cae[c] * f[Ccelle[c]] + Caw[c] * f[Ccellw[c]] +
                  Csource[c] + Cab[c] * w.q[c - 1]) /
                 d;
    }
    for (int c = last; c >= first; --c) f[c] = w.p[c] * f[c + 1] + w.q[c];
}

// The recurrence of one column bottom..top for columns solved on several
// threads at once: the cells before and after the column belong to other
// columns, so nothing is written there, and the side neighbours, which other
// threads move, are read and the column written with relaxed accesses.
void solveColumnShared(int bottom, int top, LineArrays w) {
    double* const f = Cf;
    double p = 0.0, q = 0.0;
    for (int c = bottom; c <= top; ++c) {
        const double d = Cap[c] - p * Cab[c] + TinyPivot;
        p = Cat[c] / d;
        q = (Can[c] * loadRelaxed(f + Ccelln[c]) + Cas[c] * loadRelaxed(f + Ccells[c]) +
             Cae[c] * loadRelaxed(f + Ccelle[c]) + Caw[c] * loadRelaxed(f + Ccellw[c]) + Csource[c] + Cab[c] * q) /
            d;
        w.p[c] = p;
        w.q[c] = q;
    }
    // The top cell's Cat is 0: it takes no value from above.
    double above = 0.0;
    for (int c = top; c >= bottom; --c) {
        above = c == top ? w.q[c] : w.p[c] * above + w.q[c];
        storeRelaxed(f + c, above);
    }
}

int topOf(int bottom) {
    int top = bottom;
    while (Ccellt[top] > 0) top = Ccellt[top];
    return top;
}

// The columns of each grid block shared out by i lines, each thread a run of
// lines in the serial order (i downward).
void columnLineSolveThreads() {
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (b.derived != 0) continue;
        const int lines = b.iend - b.istart + 1;
#pragma omp parallel for schedule(static)
        for (int n = 0; n < lines; ++n) {
            const int i = b.iend - n;
            for (int j = b.jstart; j <= b.jend; ++j) {
                const int bottom = lowestCell(i, j);
                if (bottom <= 0) continue;
                const int top = topOf(bottom);
                if (top - bottom < 4) continue;
                solveColumnShared(bottom, top, {CoupleA, CoupleB});
            }
        }
    }
}

}  // namespace

void resetLineSolverWarnings() { SharedLinesWarned = false; }

void blockCorrection() {
    if ((equationScheme(Equation) == 1 && secondNeighboursExist()) || Fint(137) != 0) return;
    const int mode = Fint(98);
    if (mode != 0 && mode != 1) return;
    const int capacity = lineCapacity();
    if (capacity < 3 || NoBlocks < 1 || NoBlocks > MaxBlocks) return;
    if (mode == 1) {
        if (lastRunningLine() < capacity) {
            correctAllBlocks(capacity);
            return;
        }
        if (!SharedLinesWarned.exchange(true))
            logPrintf("Warning: F 98 = 1 needs blocks in separate j ranges, block-by-block correction used\n");
    }
    if (Fint(206) > 0 && LineSumRoom.size() >= static_cast<std::size_t>(capacity))
        correctBlockByBlockThreaded(capacity);
    else
        correctBlockByBlock(capacity);
}

void reserveBlockCorrectionLines() {
    const int capacity = lineCapacity();
    if (capacity > 0 && LineSumRoom.size() < static_cast<std::size_t>(capacity)) LineSumRoom.resize(capacity);
}

void cellLineSolve() {
    if (!CoupleA || !CoupleB) return;
    const bool whole = equationScheme(Equation) == 1 && secondNeighboursExist();
    const int first = whole ? 1 : CellFirst, last = whole ? NoCells : CellLast;
    if (first < 1 || last < first) return;
    solveRun(first, last, {CoupleA, CoupleB});
}

void columnLineSolve() {
    if (!CoupleA || !CoupleB || NoBlocks > MaxBlocks) return;
    if (Fint(206) > 1 && !g50Serial(9)) {
        columnLineSolveThreads();
        return;
    }
    for (int k = 1; k <= NoBlocks; ++k) {
        const BlockRecord& b = BlockTable[k];
        if (b.derived != 0) continue;
        for (int i = b.iend; i >= b.istart; --i)
            for (int j = b.jstart; j <= b.jend; ++j) {
                const int bottom = lowestCell(i, j);
                if (bottom <= 0) continue;
                int top = bottom;
                while (Ccellt[top] > 0) top = Ccellt[top];
                if (top - bottom < 4) continue;
                solveRun(bottom, top, {CoupleA, CoupleB});
            }
    }
}

// Block correction and the tridiagonal line solvers on box grids, with
// equations whose exact solution is known.
#include "linsolve/linsolve_fixture.h"

#include "core/linsolve/line_solvers.h"
#include "core/model/records.h"

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Column index (box x) and line index (box y) of a cell of the box.
struct Where {
    int ix, iy, iz;
};

class LineSolvers : public LinsolveTest {
protected:
    void buildBox(int nx1, int ny, int nz, int nx2 = 0) {
        BoxGridShape s;
        s.nx1 = nx1;
        s.nx2 = nx2;
        s.ny = ny;
        s.nz = nz;
        build(s);
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = 1;
        Equation = 4;
    }
    Where where(int c) const {
        const int column = (c - 1) / spec_.nz;
        return {column / spec_.ny, column % spec_.ny, (c - 1) % spec_.nz};
    }
    void equationWithSolution(bool horizontal) { exact = unevenEquation(horizontal); }
    void sourcesForTheSolution() { sourcesForSolution(exact); }
    std::vector<double> field() const { return std::vector<double>(Cf, Cf + NoCells + 2); }
    double worstError() const {
        double e = 0;
        for (int c = 1; c <= NoCells; ++c) e = std::fmax(e, std::fabs(Cf[c] - exact[c]));
        return e;
    }
    std::vector<double> exact;
};

// ------------------------------------------------------------- line solvers

TEST_F(LineSolvers, CellLineSolveIsExactWithVerticalCouplingsOnly) {
    Fint(186) = 1;  // the line solver's arrays
    buildBox(3, 2, 6);
    ASSERT_NE(CoupleA, nullptr);
    equationWithSolution(false);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    cellLineSolve();
    EXPECT_LT(worstError(), 1e-12);
}

TEST_F(LineSolvers, CellLineSolveKeepsAnExactSolution) {
    Fint(344) = 2;
    buildBox(4, 3, 5);
    equationWithSolution(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c];
    cellLineSolve();
    EXPECT_LT(worstError(), 1e-12);
}

TEST_F(LineSolvers, CellLineSolveRangeFollowsTheScheme) {
    Fint(186) = 1;
    buildBox(2, 2, 3);
    equationWithSolution(false);
    CellFirst = 4;
    CellLast = 9;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
    cellLineSolve();
    for (int c = 1; c <= NoCells; ++c) {
        if (c >= 4 && c <= 9) continue;
        EXPECT_EQ(Cf[c], 0.0) << c;
    }
    // Cells 4..9 are whole columns: solved exactly.
    for (int c = 4; c <= 9; ++c) EXPECT_NEAR(Cf[c], exact[c], 1e-12) << c;
}

TEST_F(LineSolvers, ColumnLineSolveTreatsColumnsOfFiveCellsOrMore) {
    for (int nz = 1; nz <= 7; ++nz) {
        SCOPED_TRACE(nz);
        resetCaseState();
        Fint(344) = 1;
        buildBox(3, 2, nz);
        equationWithSolution(false);
        for (int c = 1; c <= NoCells; ++c) Cf[c] = -1.0;
        columnLineSolve();
        for (int c = 1; c <= NoCells; ++c) {
            if (nz < 5)
                ASSERT_EQ(Cf[c], -1.0) << c;
            else
                ASSERT_NEAR(Cf[c], exact[c], 1e-12) << c;
        }
    }
}

// F 206 above 1: the columns are shared out to the threads by i lines. One
// thread takes them in the serial order (the same bits); on three threads a
// column reads side neighbours that other threads are moving, and repeated
// solves reach the same solution as the serial ones.
TEST_F(LineSolvers, ThreadedColumnLineSolveReachesTheSerialSolution) {
    Fint(344) = 1;
    buildBox(6, 4, 5);
    equationWithSolution(true);
    auto start = [this] {
        for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c] + 0.3 * std::sin(1.1 * c);
    };
    auto repeated = [&] {
        start();
        for (int n = 0; n < 300; ++n) columnLineSolve();
        return worstError();
    };
    start();
    columnLineSolve();
    const std::vector<double> serial = field();
    const double serialError = repeated();

    Fint(206) = 4;
    start();
    columnLineSolve();
    EXPECT_EQ(field(), serial);
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(3);
    const double threadedError = repeated();
    omp_set_num_threads(threadsBefore);
    Fint(206) = 0;
    EXPECT_LT(serialError, 1e-9);
    EXPECT_LT(threadedError, 1e-9);
}

TEST_F(LineSolvers, LineSolversWithoutTheirArraysChangeNothing) {
    buildBox(2, 2, 5);
    ASSERT_EQ(CoupleA, nullptr);
    equationWithSolution(false);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.5;
    cellLineSolve();
    columnLineSolve();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cf[c], 0.5);
}

// ---------------------------------------------------------- block correction

TEST_F(LineSolvers, BlockCorrectionRemovesAnErrorConstantAlongEachJLine) {
    buildBox(5, 4, 3);
    equationWithSolution(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c] + 0.3 * (where(c).iy + 1) - 0.05 * where(c).iy * where(c).iy;
    blockCorrection();
    EXPECT_LT(worstError(), 1e-10);
}

TEST_F(LineSolvers, BlockCorrectionLeavesTheFieldAloneForTheSecondOrderSchemeAndSideLists) {
    struct Case {
        const char* name;
        void (*options)();
    } cases[] = {
        {"K 6 1 with second neighbours", [] { K6Scheme[4] = 1; Fint(63) = 1; }},
        {"F 137 above 0", [] { Fint(137) = 1; }},
        {"F 98 other than 0 and 1", [] { Fint(98) = 2; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        k.options();
        buildBox(4, 3, 2);
        equationWithSolution(true);
        for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c] + 1.0;
        const std::vector<double> before = field();
        blockCorrection();
        EXPECT_EQ(field(), before);
    }
}

TEST_F(LineSolvers, FullyPinnedLineGetsNoCorrectionAndSeparatesTheLinesAroundIt) {
    buildBox(4, 4, 2);
    equationWithSolution(true);
    // Line iy = 1 pinned throughout; the others off by a constant.
    for (int c = 1; c <= NoCells; ++c)
        if (where(c).iy == 1) pin(c, exact[c]);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = where(c).iy == 1 ? exact[c] : exact[c] + 0.2;
    blockCorrection();
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_TRUE(std::isfinite(Cf[c])) << c;
        EXPECT_NEAR(Cf[c], exact[c], 1e-10) << c;
    }
}

// The pressure correction of the top-cell surface methods ties every top cell
// to the cell below (a huge diagonal and bottom coupling): a line correction
// moves it by the tie's share only, so the free cells of a field off by a
// constant per line come back exactly (counted as moving with the line, the
// top coupling dropped out of the sums and the correction overshot by the
// ratio of the vertical to the horizontal coupling).
TEST_F(LineSolvers, BlockCorrectionCountsTopCellsTiedToTheCellBelowByTheirTie) {
    buildBox(5, 4, 3);
    equationWithSolution(true);
    const double tie = 1.0 / 3.0;
    std::vector<bool> top(NoCells + 1, false);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0 && Ccellb[c] > 0) {
            top[c] = true;
            Cap[c] = 1e20;
            Cab[c] = 1e20 * tie;
            exact[c] = tie * exact[Ccellb[c]];
        }
    sourcesForTheSolution();
    for (int c = 1; c <= NoCells; ++c)
        if (!top[c]) Cf[c] = exact[c] + 0.3 * (where(c).iy + 1) - 0.05 * where(c).iy * where(c).iy;
    for (int c = 1; c <= NoCells; ++c)
        if (top[c]) Cf[c] = tie * Cf[Ccellb[c]];
    blockCorrection();
    for (int c = 1; c <= NoCells; ++c)
        if (!top[c]) {
            EXPECT_NEAR(Cf[c], exact[c], 1e-9) << c;
        }
}

// Top cells tied in two columns only: the lines through them are summed and
// corrected with the ties' shares, the other lines plainly (a free cell's
// coupling counts whole either way). In every form of the correction
// (serial, on threads, all blocks as one run of lines) each tied top cell
// keeps its tie to the cell below, and the threads, which choose the walk
// line by line, give the bits of the serial form, which takes the shares'
// walk for every line of a pass that holds a tied cell.
TEST_F(LineSolvers, TopCellsTiedInSomeColumnsOnlyKeepTheirTieInEveryForm) {
    struct Form {
        const char* name;
        int f98, f206, threads;
    };
    const Form forms[] = {{"serial", 0, 0, 1}, {"on threads", 0, 4, 3}, {"all blocks as one run", 1, 0, 1}};
    struct Start {
        const char* name;
        bool alongJ;  // off by a constant per j line, else by one varying along both
    };
    const Start starts[] = {{"off by a constant per j line", true}, {"off by an error varying along both", false}};
    const double tie = 0.25;
    for (const Start& start : starts) {
        std::vector<double> serial;
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(start.name) + ", " + form.name);
            Fint(98) = form.f98;
            buildBox(5, 4, 3);
            equationWithSolution(true);
            std::vector<bool> tied(NoCells + 1, false);
            for (int c = 1; c <= NoCells; ++c) {
                const Where w = where(c);
                const bool column = (w.ix == 3 && w.iy == 2) || (w.ix == 1 && w.iy == 0);
                if (!column || Ccellt[c] != 0 || Ccellb[c] <= 0) continue;
                tied[c] = true;
                Cap[c] = 1e20;
                Cab[c] = 1e20 * tie;
                exact[c] = tie * exact[Ccellb[c]];
            }
            sourcesForTheSolution();
            for (int c = 1; c <= NoCells; ++c) {
                const Where w = where(c);
                const double off = start.alongJ ? 0.3 * (w.iy + 1) - 0.05 * w.iy * w.iy
                                                : 0.2 * std::sin(1.1 * w.ix + 0.7 * w.iy) + 0.05 * w.iz;
                if (!tied[c]) Cf[c] = exact[c] + off;
            }
            for (int c = 1; c <= NoCells; ++c)
                if (tied[c]) Cf[c] = tie * Cf[Ccellb[c]];
            reserveBlockCorrectionLines();
            omp_set_num_threads(form.threads);
            Fint(206) = form.f206;
            blockCorrection();
            Fint(206) = 0;
            Fint(98) = 0;
            omp_set_num_threads(1);
            for (int c = 1; c <= NoCells; ++c) {
                if (tied[c]) {
                    EXPECT_NEAR(Cf[c], tie * Cf[Ccellb[c]], 1e-12) << "tied top cell " << c;
                }
            }
            if (form.f98 != 0) continue;
            if (serial.empty())
                serial = field();
            else
                EXPECT_EQ(field(), serial);
        }
    }
}

// F 206 > 0 with the line room reserved: the lines of each pass are summed
// and corrected by three threads, to the bits of the serial correction, on
// two coupled blocks (the second block's j lines read the first block's
// corrected cells) with a pinned cell.
TEST_F(LineSolvers, ThreadedBlockCorrectionGivesTheBitsOfTheSerialOne) {
    buildBox(5, 6, 3, 4);
    equationWithSolution(true);
    pin(7, exact[7]);
    auto start = [this] {
        for (int c = 1; c <= NoCells; ++c) {
            const Where w = where(c);
            Cf[c] = exact[c] + 0.3 * std::sin(1.3 * c) + 0.1 * w.iy - 0.02 * w.ix;
        }
    };
    start();
    blockCorrection();
    const std::vector<double> serial = field();
    reserveBlockCorrectionLines();
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(3);
    Fint(206) = 4;
    start();
    blockCorrection();
    Fint(206) = 0;
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(field(), serial);
    EXPECT_NE(serial[1], exact[1] + 0.3 * std::sin(1.3));
}

TEST_F(LineSolvers, AllBlocksModeCorrectsAnInactiveBlockOnlyAlongILines) {
    // Two blocks side by side in i without couplings between them; block 1
    // inactive, its error constant along each i line.
    Fint(98) = 1;
    buildBox(3, 3, 2, 2);
    equationWithSolution(true);
    for (int c = 1; c <= NoCells; ++c) {
        const Where w = where(c);
        if (w.ix == 2) Cae[c] = 0.0;
        if (w.ix == 3) Caw[c] = 0.0;
    }
    sourcesForTheSolution();
    BlockTable[1].active = 0;
    for (int c = 1; c <= NoCells; ++c) {
        const Where w = where(c);
        Cf[c] = exact[c] + (w.ix < 3 ? 0.4 + 0.1 * w.ix : 0.0);
    }
    blockCorrection();
    EXPECT_LT(worstError(), 1e-10);
}

TEST_F(LineSolvers, AllBlocksModeFallsBackWhenTheLinesWouldNotFit) {
    // Two blocks over the same six j lines: the running line number would
    // pass the end of the line arrays.
    Fint(98) = 1;
    buildBox(1, 6, 2, 1);
    equationWithSolution(true);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c] + 0.1 * where(c).iy;
    blockCorrection();
    const std::vector<double> fallback = field();
    for (int c = 1; c <= NoCells; ++c) Cf[c] = exact[c] + 0.1 * where(c).iy;
    Fint(98) = 0;
    blockCorrection();
    EXPECT_EQ(field(), fallback);
    Fint(98) = 1;
    blockCorrection();
    const std::string warning = "Warning: F 98 = 1 needs blocks in separate j ranges, block-by-block correction used\n";
    const std::string text = log();
    const size_t at = text.find(warning);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, at + 1), std::string::npos);
}

}  // namespace

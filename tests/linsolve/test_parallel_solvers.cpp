// The thread-parallel solver variants of F 164 and their column-aligned
// chunks, on box grids with known solutions and against each other.
#include "linsolve_fixture.h"

#include "core/linsolve/parallel_solvers.h"
#include "core/linsolve/point_solvers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
namespace parallel_solvers_test {

using ParallelSolvers = LinsolveTest;

namespace {

// A convection-diffusion system with different coefficients on every side,
// second neighbours where their arrays exist, and a source.
void convectionSystem() {
    for (int c = 1; c <= NoCells; ++c) {
        clearCell(c);
        Cae[c] = Ccelle[c] ? 0.9 : 0.0;
        Caw[c] = Ccellw[c] ? 1.6 : 0.0;
        Can[c] = Ccelln[c] ? 0.7 : 0.0;
        Cas[c] = Ccells[c] ? 1.1 : 0.0;
        Cat[c] = Ccellt[c] ? 0.4 : 0.0;
        Cab[c] = Ccellb[c] ? 1.3 : 0.0;
        double sum = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        // The second-neighbour arrays exist only if K 6 was set before the grid was built.
        if (Caee) {
            // Where the first neighbour is missing its number is 0, so the outer lookup reads
            // element 0 of the neighbour array. That element has to be 0 as well for the
            // coefficient to vanish.
            Caee[c] = Ccelle[Ccelle[c]] ? 0.05 : 0.0;
            Caww[c] = Ccellw[Ccellw[c]] ? 0.15 : 0.0;
            Cann[c] = Ccelln[Ccelln[c]] ? 0.1 : 0.0;
            Cass[c] = Ccells[Ccells[c]] ? 0.08 : 0.0;
            Catt[c] = Ccellt[Ccellt[c]] ? 0.03 : 0.0;
            Cabb[c] = Ccellb[Ccellb[c]] ? 0.12 : 0.0;
            sum += Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c];
        }
        // Cap exceeds the sum of the neighbour coefficients by 0.25 in each cell, which keeps the
        // system strictly diagonally dominant, so that Jacobi and Gauss-Seidel passes both
        // converge.
        Cap[c] = sum + 0.25;
        Csource[c] = 0.1 * (c % 5) + 0.3;
    }
}

void startField() {
    // Element 0 is what a cell reads for a missing neighbour, so it has to be zero before a solve.
    Cf[0] = 0.0;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = (c * 37 % 11) * 0.5;
}

std::vector<double> wholeField() { return std::vector<double>(Cf, Cf + NoCells + 1); }

// One call of the variant on `threads` threads from the start field.
std::vector<double> solveWith(int variant, int threads, int sweeps) {
    // Each call starts again from the same field, so two results differ only through the variant,
    // the threads, the sweeps and the options set by the caller. One thread is restored
    // afterwards.
    Fint(164) = variant;
    omp_set_num_threads(threads);
    startField();
    solveEquationParallel(CellFirst, CellLast, sweeps);
    omp_set_num_threads(1);
    return wholeField();
}

// Every cell of first..last in exactly one chunk, each chunk whole columns.
void expectColumnChunks(const int* ends, int count, int first, int last) {
    // Chunk k runs from ends[k - 1] + 1 to ends[k], so count chunks need count + 1 ends and the
    // first one lies just below the range.
    EXPECT_EQ(ends[0], first - 1);
    EXPECT_EQ(ends[count], last);
    for (int k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(ends[k], ends[k - 1]);
        // An empty chunk has no first or last cell, so the column checks do not apply to it.
        if (ends[k] == ends[k - 1]) continue;
        EXPECT_EQ(Ccellb[ends[k - 1] + 1], 0) << "chunk starts inside a column";
        EXPECT_EQ(Ccellt[ends[k]], 0) << "chunk ends inside a column";
    }
}

}  // namespace

TEST_F(ParallelSolvers, ColumnChunksSplitNoColumn) {
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 3;
    s.nz = 4;  // 15 columns of 4 cells
    build(s);
    int ends[40];

    struct Case {
        const char* name;
        int first, last, count;
        std::vector<int> expected;  // empty: only the invariants
    };
    // The even ends step by the cell count divided by the chunk count, rounded down: 60 / 4 = 15
    // gives 15, 30 and 45, which move up to the tops 16, 32 and 48. For 3 / 8 the step is 0, so
    // the ends stay at 0 until the last one, which is set to the end of the range.
    const Case cases[] = {
        {"even ends move up to their column tops", 1, 60, 4, {0, 16, 32, 48, 60}},
        {"one chunk", 1, 60, 1, {0, 60}},
        {"an end moved past the next even end empties that chunk", 1, 8, 4, {0, 4, 4, 8, 8}},
        {"fewer cells than chunks: only the last chunk holds cells", 1, 3, 8, {0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"range from the second column", 5, 60, 7, {}},
        {"many chunks", 1, 60, 32, {}},
        {"range ending inside a column: no end beyond it", 1, 30, 3, {0, 12, 20, 30}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        columnChunkEnds(k.first, k.last, k.count, ends);
        if (!k.expected.empty()) {
            EXPECT_EQ(std::vector<int>(ends, ends + k.count + 1), k.expected);
        }
        // The ranges ending at 3 and at 30 stop inside a column of four, so their last chunk
        // cannot end at a column top.
        if (k.last % 4 == 0) expectColumnChunks(ends, k.count, k.first, k.last);
    }

    // Sixteen chunks: 60 cells give h = 3.75, even ends 3, 7, 10, 14, ...
    sixteenChunkEnds(1, 60, ends);
    EXPECT_EQ(std::vector<int>(ends, ends + 5), (std::vector<int>{0, 4, 8, 12, 16}));
    // There are only 15 columns for 16 chunks, so at least one chunk has to be empty.
    expectColumnChunks(ends, 16, 1, 60);
}

TEST_F(ParallelSolvers, ChunkCountAndVariantOfTheOptions) {
    struct Count {
        int f206, ninth, expected;
    };
    // F 206 gives the count, with 0 counting as one and no cap at 32. The ninth G 50 integer
    // forces one chunk only when it is 1; the value 2 changes nothing.
    for (const Count& k : {Count{4, 0, 4}, Count{4, 1, 1}, Count{4, 2, 4}, Count{0, 0, 1}, Count{40, 0, 40}}) {
        Fint(206) = k.f206;
        Gint(50, 9) = k.ninth;
        EXPECT_EQ(parallelChunkCount(), k.expected) << k.f206 << " " << k.ninth;
    }
    Gint(50, 9) = 0;

    struct Variant {
        int f164, k6, expected;
    };
    // The values 27 to 33 name themselves and others give 0, the fallback. The one exception is
    // 28, which falls back as well when K 6 is on for the equation being solved.
    const Variant variants[] = {{27, 0, 27}, {27, 1, 27}, {28, 0, 28}, {28, 1, 0}, {29, 1, 29}, {30, 0, 30},
                                {31, 1, 31}, {32, 0, 32}, {33, 1, 33}, {21, 0, 0},  {26, 0, 0},  {34, 0, 0},
                                {40, 1, 0}};
    Equation = 1;
    for (const Variant& v : variants) {
        Fint(164) = v.f164;
        K6Scheme[1] = v.k6;
        EXPECT_EQ(parallelVariant(), v.expected) << v.f164 << " K 6 " << v.k6;
    }
}

// Jacobi passes and column passes over whole columns read nothing another
// thread writes in the same pass: their bits do not depend on the threads.
TEST_F(ParallelSolvers, DeterministicVariantsGiveTheSameBitsOnAnyThreadCount) {
    K6Scheme[1] = 1;  // allocates the second-neighbour arrays
    BoxGridShape s;
    s.nx1 = 7;
    s.ny = 5;
    s.nz = 4;
    build(s);
    Equation = 1;
    convectionSystem();
    // The coefficients and Cap stay the same in both rounds; K 6 alone decides whether the second
    // neighbours enter the sum.
    for (int k6 : {0, 1}) {
        SCOPED_TRACE(k6 ? "twelve neighbours" : "six neighbours");
        K6Scheme[1] = k6;
        startField();
        const std::vector<double> start = wholeField();

        const std::vector<double> jacobi = solveWith(27, 1, 3);
        // Guards the comparisons below, which would also hold if no variant changed the field.
        EXPECT_NE(jacobi, start);
        for (int threads : {1, 2, 4, 7}) {
            EXPECT_EQ(solveWith(27, threads, 3), jacobi) << "27 on " << threads;
            // Variant 29 has to match 27 bit for bit, not just to within a tolerance: the vectors
            // are compared exactly.
            EXPECT_EQ(solveWith(29, threads, 3), jacobi) << "29 on " << threads;
        }

        Fint(206) = 1;
        const std::vector<double> columns = solveWith(31, 1, 3);
        EXPECT_NE(columns, start);
        EXPECT_NE(columns, jacobi);
        // Variant 30 is compared on one thread only, unlike 31, 32 and 33, which must give these
        // bits on each thread count tried below.
        EXPECT_EQ(solveWith(30, 1, 3), columns) << "30 on one thread";
        for (int threads : {1, 2, 3, 4, 7}) {
            Fint(206) = threads;
            EXPECT_EQ(solveWith(31, threads, 3), columns) << "31 on " << threads;
            EXPECT_EQ(solveWith(33, threads, 3), columns) << "33 on " << threads;
            EXPECT_EQ(solveWith(32, threads, 3), columns) << "32 on " << threads;
            Gint(50, 9) = 1;  // one chunk: thread 0 does it all
            EXPECT_EQ(solveWith(31, threads, 3), columns) << "one chunk on " << threads;
            // Back to 0 before the next thread count, or that round would run with one chunk from
            // the start.
            Gint(50, 9) = 0;
        }
    }
}

TEST_F(ParallelSolvers, MoreThreadsThanThirtyTwoChunks) {
    Fint(206) = 40;  // the chunk tables are sized by it
    BoxGridShape s;
    s.nx1 = 10;
    s.ny = 6;
    s.nz = 3;
    build(s);
    ASSERT_NE(ChunkEndTables, nullptr);
    // Forty chunks need 41 ends, and the distance between two row pointers is the length of a row.
    EXPECT_GE(ChunkEndTables[1] - ChunkEndTables[0], 41);
    Equation = 1;
    convectionSystem();
    // Lowered only after build, so the tables keep their room for 40 chunks while the reference
    // run uses one.
    Fint(206) = 1;
    const std::vector<double> oneChunk = solveWith(31, 1, 2);
    Fint(206) = 40;
    for (int variant : {31, 33}) {
        EXPECT_EQ(solveWith(variant, 40, 2), oneChunk) << variant;
        // The solve leaves its chunk ends in the table, so the division it really used can be
        // checked.
        EXPECT_EQ(ChunkEndTables[0][40], CellLast);
        expectColumnChunks(ChunkEndTables[0], 40, CellFirst, CellLast);
    }
}

TEST_F(ParallelSolvers, FallbackForOtherValuesAndSecondOrder28) {
    K6Scheme[1] = 1;
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 3;
    s.nz = 3;
    build(s);
    Equation = 1;
    convectionSystem();

    // Six neighbours: symmetric Gauss-Seidel pairs, multiplied by 1 / Cap.
    K6Scheme[1] = 0;
    startField();
    symmetricGaussSeidel(CellFirst, CellLast, 3);
    const std::vector<double> gaussSeidel = wholeField();
    for (int variant : {21, 26, 40}) {
        SCOPED_TRACE(variant);
        const std::vector<double> r = solveWith(variant, 4, 3);
        // The variants multiply by the stored 1 / Cap where the reference may round differently,
        // hence a relative tolerance instead of equal bits.
        for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(r[c], gaussSeidel[c], 1e-12 * std::fabs(gaussSeidel[c]));
        EXPECT_EQ(CinvCap[7], 1.0 / Cap[7]);
    }

    // Twelve neighbours: two Jacobi iterations per sweep, by hand here.
    K6Scheme[1] = 1;
    startField();
    std::vector<double> x = wholeField(), y = x;
    // Two sweeps of two iterations each make four passes. Each pass reads only x and writes only
    // y, and x[0] stays 0 for the missing neighbours.
    for (int iteration = 0; iteration < 4; ++iteration) {
        for (int c = 1; c <= NoCells; ++c) {
            y[c] = (x[Ccelle[c]] * Cae[c] + x[Ccellw[c]] * Caw[c] + x[Ccelln[c]] * Can[c] + x[Ccells[c]] * Cas[c] +
                    x[Ccellt[c]] * Cat[c] + x[Ccellb[c]] * Cab[c] + x[Ccelle[Ccelle[c]]] * Caee[c] +
                    x[Ccellw[Ccellw[c]]] * Caww[c] + x[Ccelln[Ccelln[c]]] * Cann[c] +
                    x[Ccells[Ccells[c]]] * Cass[c] + x[Ccellt[Ccellt[c]]] * Catt[c] +
                    x[Ccellb[Ccellb[c]]] * Cabb[c] + Csource[c]) /
                   Cap[c];
        }
        x = y;
    }
    const std::vector<double> second28 = solveWith(28, 4, 2);
    for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(second28[c], x[c], 1e-12 * std::fabs(x[c])) << c;
    // With K 6 on, 28 and 40 take the same fallback, so here even the bits agree.
    EXPECT_EQ(solveWith(40, 4, 2), second28);
}

TEST_F(ParallelSolvers, ListFallbackMakesOneJacobiPairWhateverTheSweeps) {
    Fint(137) = 1;  // allocates the side lists
    buildChain(3);
    Equation = 1;
    // Cell 1 is cell 2 plus one, the others copy their west neighbour: one
    // Jacobi pair from zero gives (1, 1, 0), a second one (2, 2, 1).
    auto chain = [] {
        for (int c = 1; c <= 3; ++c) {
            clearCell(c);
            Cap[c] = 1.0;
            Cf[c] = 0.0;
        }
        Cae[1] = 1.0;
        Csource[1] = 1.0;
        Caw[2] = Caw[3] = 1.0;
    };
    Fint(164) = 21;
    // The first pass gives (1, 0, 0). The second reads those old values and gives (1, 1, 0). A
    // sweep count of 0 still makes the pair, and 3 makes no more than one.
    for (int sweeps : {0, 1, 3}) {
        chain();
        solveEquationParallel(1, 3, sweeps);
        EXPECT_EQ(std::vector<double>(Cf + 1, Cf + 4), (std::vector<double>{1, 1, 0})) << sweeps;
    }
    // With -1 no pass is made at all: a single one would already have put 1 into cell 1.
    Fint(137) = -1;
    chain();
    solveEquationParallel(1, 3, 3);
    EXPECT_EQ(std::vector<double>(Cf + 1, Cf + 4), (std::vector<double>{0, 0, 0}));
}

TEST_F(ParallelSolvers, NoSweepsOnlyPreparesTheColumnVariants) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 2;
    s.nz = 3;
    build(s);
    Equation = 1;
    convectionSystem();
    Fint(206) = 2;
    for (int variant = 27; variant <= 33; ++variant) {
        SCOPED_TRACE(variant);
        startField();
        const std::vector<double> start = wholeField();
        // A value the solver would not produce, so that a cell of Cf2 left unwritten shows up.
        for (int c = 0; c <= NoCells; ++c) Cf2[c] = -99.0;
        // The column variants have to clear element 0 themselves, so they are given a wrong value
        // there. For 27 to 29 it stays 0, because the whole field including element 0 is compared
        // with the start.
        Cf[0] = variant >= 30 ? 3.0 : 0.0;
        Fint(164) = variant;
        omp_set_num_threads(2);
        solveEquationParallel(CellFirst, CellLast, 0);
        omp_set_num_threads(1);
        if (variant < 30) {
            EXPECT_EQ(wholeField(), start);
            continue;
        }
        // Even without sweeps, variants 30 to 33 zero element 0 of both fields and copy Cf into
        // Cf2, leaving the cells of Cf as they were.
        EXPECT_EQ(Cf[0], 0.0);
        EXPECT_EQ(Cf2[0], 0.0);
        for (int c = 1; c <= NoCells; ++c) {
            ASSERT_EQ(Cf[c], start[c]) << c;
            ASSERT_EQ(Cf2[c], Cf[c]) << c;
        }
    }
}

TEST_F(ParallelSolvers, EveryVariantKeepsPinnedCellsAndSolvesLaplace) {
    BoxGridShape s;
    s.nx1 = 6;
    s.ny = 3;
    s.nz = 3;
    build(s);
    Equation = 1;
    laplace(1, NoCells);
    // West end pinned by 1e30, east end by 1e20: the solution is the x index.
    for (int iy = 0; iy < s.ny; ++iy)
        for (int iz = 0; iz < s.nz; ++iz) {
            pin(boxCell(s, 0, iy, iz), 0.0);
            const int east = boxCell(s, 5, iy, iz);
            // The neighbour terms are at most some tens against 1e20, so they are lost in rounding
            // and the cell comes out as 5e20 / 1e20 = 5.
            Cap[east] = 1e20;
            Csource[east] = 1e20 * 5.0;
        }
    Fint(206) = 3;
    for (int variant : {21, 27, 28, 29, 30, 31, 32, 33}) {
        SCOPED_TRACE(variant);
        Fint(164) = variant;
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 2.5;
        auto largestError = [&] {
            double e = 0;
            for (int ix = 0; ix < 6; ++ix)
                for (int iy = 0; iy < s.ny; ++iy)
                    for (int iz = 0; iz < s.nz; ++iz) e = std::max(e, std::fabs(Cf[boxCell(s, ix, iy, iz)] - ix));
            return e;
        };
        omp_set_num_threads(3);
        // Stops at an error of 1e-11, well inside the 1e-9 asked for below, or after 300 calls of
        // ten sweeps if a variant does not converge.
        for (int call = 0; call < 300 && largestError() > 1e-11; ++call) {
            solveEquationParallel(CellFirst, CellLast, 10);
            ASSERT_NEAR(Cf[boxCell(s, 0, 1, 1)], 0.0, 1e-14);
            ASSERT_NEAR(Cf[boxCell(s, 5, 2, 0)], 5.0, 1e-14);
        }
        omp_set_num_threads(1);
        EXPECT_LT(largestError(), 1e-9);
    }
}

// The range is the second block of two; its west neighbours lie in the
// first block, whose values stay in Cf. Whatever Cf2 held before must not
// reach the solution.
TEST_F(ParallelSolvers, RangeOfOneBlockReadsTheOtherBlockFromCf) {
    BoxGridShape s;
    s.nx1 = 4;
    s.nx2 = 4;
    s.ny = 2;
    s.nz = 3;
    build(s);
    ASSERT_EQ(NoBlocks, 2);
    const int first = BlockTable[2].cellstart, last = BlockTable[2].cellend;
    Equation = 1;
    laplace(1, NoCells);
    for (int iy = 0; iy < s.ny; ++iy)
        for (int iz = 0; iz < s.nz; ++iz) pin(boxCell(s, 7, iy, iz), 1.0);
    Fint(206) = 3;
    for (int variant : {21, 27, 28, 29, 30, 31, 32, 33}) {
        SCOPED_TRACE(variant);
        Fint(164) = variant;
        for (int c = 1; c <= NoCells; ++c) {
            // Block 1 lies outside the solved range, so its 5.0 acts as a fixed boundary value for
            // the first column of block 2.
            Cf[c] = c < first ? 5.0 : 0.0;
            // A solver that took a west neighbour from Cf2 without filling it from Cf first would
            // pull 1e6 into block 2.
            Cf2[c] = 1e6;
        }
        // Linear from 5 in the last column of block 1 to 1 at the east end.
        auto largestError = [&] {
            double e = 0;
            for (int ix = 0; ix < 8; ++ix)
                for (int iy = 0; iy < s.ny; ++iy)
                    for (int iz = 0; iz < s.nz; ++iz) {
                        // Columns 4 to 7 should come out as 4, 3, 2 and 1. The first four are
                        // checked for 5, which also shows that the solve wrote nothing into block
                        // 1.
                        const double expected = ix < 4 ? 5.0 : 5.0 - (ix - 3);
                        e = std::max(e, std::fabs(Cf[boxCell(s, ix, iy, iz)] - expected));
                    }
            return e;
        };
        omp_set_num_threads(3);
        for (int call = 0; call < 200 && largestError() > 1e-11; ++call) solveEquationParallel(first, last, 10);
        omp_set_num_threads(1);
        EXPECT_LT(largestError(), 1e-9);
    }
}

}  // namespace parallel_solvers_test
}  // namespace

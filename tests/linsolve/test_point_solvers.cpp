// The solve dispatcher, the symmetric Gauss-Seidel sweeps and their chunked
// and coupled forms, on small systems with known solutions.
#include "linsolve_fixture.h"

#include "core/linsolve/point_solvers.h"

#include <algorithm>
#include <cmath>
#include <vector>

using PointSolvers = LinsolveTest;

namespace {

// A chain whose iterations can be counted: cell 1 is cell 2 plus one, every
// other cell copies its west neighbour. A forward pass carries cell 1's value
// east, the backward pass brings it back and adds one, so from zero k
// symmetric iterations leave (k + 1, k, k) and 2k forward passes would leave
// (2k, 2k, 2k).
void countingChain() {
    for (int c = 1; c <= 3; ++c) {
        for (double* a : {Cap, Cae, Caw, Can, Cas, Cat, Cab, Csource}) a[c] = 0.0;
        Cap[c] = 1.0;
        Cf[c] = 0.0;
    }
    // From zero the first forward pass gives (1, 1, 1). The backward pass copies 1 into cells 3
    // and 2 and then sets cell 1 to 1 + 1, which leaves (2, 1, 1).
    Cae[1] = 1.0;
    Csource[1] = 1.0;
    Caw[2] = 1.0;
    Caw[3] = 1.0;
}

// Both ends are included, so field(1, 3) has three values and cell c is at index c - first.
std::vector<double> field(int first, int last) { return std::vector<double>(Cf + first, Cf + last + 1); }

}  // namespace

TEST_F(PointSolvers, SweepCountFollowsK4AndTheListForm) {
    // The list arrays exist; whether they are used is F 137 at solve time.
    Fint(137) = 1;
    buildChain(3);
    struct Case {
        const char* name;
        int equation;
        // 0 cannot stand for the default, because K 4 = 0 is a case of its own: it means no
        // iteration.
        int k4;  // -1: default
        int f137;
        double first, rest;
    };
    // By the counting rule the first value is the iteration count plus one and the rest are the
    // count itself. With F 137 on, each row expects one iteration, whatever K 4 says.
    const Case cases[] = {
        {"pressure correction, default K 4: 15 iterations", 4, -1, 0, 16, 15},
        {"pressure correction, K 4 = 0: none", 4, 0, 0, 0, 0},
        {"velocity, default: one", 1, -1, 0, 2, 1},
        {"k with K 4 = 3", 5, 3, 0, 4, 3},
        {"sediment, default: one", 7, -1, 0, 2, 1},
        {"F 137 with K 4 = 3: one", 1, 3, 1, 2, 1},
        {"F 137, pressure correction: one", 4, -1, 1, 2, 1},
        {"F 137 with K 4 = 0: still one", 4, 0, 1, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Puts the K 4 defaults back, so that a sweep count set by an earlier row does not reach a
        // row that relies on the default.
        resetKPWHLParams();
        if (k.k4 >= 0) K4Sweeps[k.equation] = k.k4;
        Fint(137) = k.f137;
        Equation = k.equation;
        countingChain();
        solveEquation();
        EXPECT_EQ(Cf[1], k.first);
        EXPECT_EQ(Cf[2], k.rest);
        EXPECT_EQ(Cf[3], k.rest);
    }
}

TEST_F(PointSolvers, DispatchTableRowByRow) {
    // Only gives Cwet something to point to; the rows vary whether the pointer is null, not the
    // flags behind it.
    int wetFlags[4] = {};
    struct Case {
        const char* name;
        int f236, slideMode;
        bool cwet;
        int f164, f206, f170, g50ninth;
        SolvePath expected;
    };
    // The rows fix an order of precedence. A slide run with its option and Cwet goes first, then F
    // 164 above 20, even when the ninth G 50 integer is 1. After that, no F 206 count or a ninth
    // integer of 1 gives the serial path, and the chunks come last.
    const Case cases[] = {
        {"slide computation wins over F 164 and F 206", 1, 1, true, 27, 4, 0, 0, SolvePath::Serial},
        {"slide option without Cwet", 1, 1, false, 27, 4, 0, 0, SolvePath::Parallel},
        {"slide option outside a slide run", 1, 0, true, 27, 4, 0, 0, SolvePath::Parallel},
        {"F 164 above 20", 0, 0, false, 21, 0, 0, 1, SolvePath::Parallel},
        {"F 164 20 is not parallel", 0, 0, false, 20, 0, 0, 0, SolvePath::Serial},
        {"one thread", 0, 0, false, 0, 0, 0, 0, SolvePath::Serial},
        {"one thread, fast loop: Cf is still solved", 0, 0, false, 0, 0, 1, 0, SolvePath::Serial},
        {"one thread, F 170 2", 0, 0, false, 0, 0, 2, 0, SolvePath::Serial},
        {"ninth G 50 integer 1", 0, 0, false, 0, 4, 0, 1, SolvePath::Serial},
        {"ninth G 50 integer 2 does not force serial", 0, 0, false, 0, 4, 0, 2, SolvePath::Chunked},
        {"F 206 chunks", 0, 0, false, 0, 4, 0, 0, SolvePath::Chunked},
        {"F 206 chunks in the fast loop", 0, 0, false, 0, 4, 1, 0, SolvePath::Chunked},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(236, 1) = k.f236;
        SlideMode = k.slideMode;
        Cwet = k.cwet ? wetFlags : nullptr;
        Fint(164) = k.f164;
        Fint(206) = k.f206;
        Fint(170) = k.f170;
        Gint(50, 9) = k.g50ninth;
        EXPECT_EQ(solvePath(), k.expected);
    }
    // Cwet must not keep pointing to the local array once the test has returned.
    Cwet = nullptr;
}

TEST_F(PointSolvers, SlideComputationSolvesSeriallyWhateverF164AndF206Say) {
    Fint(236, 1) = 1;  // allocates Cwet
    buildChain(3);
    ASSERT_NE(Cwet, nullptr);
    // All three conditions for the slide path now hold: the option, the mode and an allocated
    // Cwet.
    SlideMode = 1;
    Fint(164) = 27;
    Fint(206) = 4;
    Equation = 1;
    countingChain();
    solveEquation();
    // One symmetric iteration, the default for velocity. A Jacobi pair from zero would have left
    // (1, 1, 0), so the result shows that F 164 was passed over.
    EXPECT_EQ(field(1, 3), (std::vector<double>{2, 1, 1}));
}

TEST_F(PointSolvers, FastLoopOptionsStillSolveCf) {
    buildChain(3);
    for (int f170 : {1, 2}) {
        SCOPED_TRACE(f170);
        Fint(170) = f170;
        Fint(206) = 0;
        Equation = 4;
        K4Sweeps[4] = 1;
        countingChain();
        solveEquation();
        // The counting rule reads (4, 3, 3) as three symmetric iterations: one K 4 sweep of the
        // pressure correction makes three of them here.
        EXPECT_EQ(field(1, 3), (std::vector<double>{4, 3, 3}));
    }
}

TEST_F(PointSolvers, ChunksOfTheRangeAndTheirThreads) {
    // Ten cells in four chunks give a chunk size of 10 / 4 = 2, rounded down. The two cells left
    // over go to the last chunk, which becomes 17 to 20.
    SweepChunkRecord r{11, 20, 4, 10 / 4, 1, nullptr};
    const IndexRange expected[] = {{11, 12}, {13, 14}, {15, 16}, {17, 20}};
    for (int i = 1; i <= 4; ++i) {
        const IndexRange g = sweepChunk(r, i);
        EXPECT_EQ(g.first, expected[i - 1].first) << i;
        EXPECT_EQ(g.last, expected[i - 1].last) << i;
    }

    // Four chunks on three threads: thread 0 takes chunks 1-2, the others one each.
    const int firstOf[] = {1, 3, 4}, countOf[] = {2, 1, 1};
    for (int t = 0; t < 3; ++t) {
        int first, count;
        chunksOfThread(4, t, 3, first, count);
        EXPECT_EQ(first, firstOf[t]) << t;
        EXPECT_EQ(count, countOf[t]) << t;
    }
    // More threads than chunks: the extra threads get none.
    int first, count;
    chunksOfThread(2, 3, 4, first, count);
    EXPECT_EQ(count, 0);

    // Fewer cells than chunks: only the last chunk holds cells.
    SweepChunkRecord small{1, 3, 4, 3 / 4, 1, nullptr};
    // The chunk size rounds down to 0, so the first three chunks end before they start and the
    // last one takes the whole range.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(sweepChunk(small, i).empty()) << i;
    EXPECT_EQ(sweepChunk(small, 4).first, 1);
    EXPECT_EQ(sweepChunk(small, 4).last, 3);
}

TEST_F(PointSolvers, ChunkedSweepsRunAllIterationsChunkByChunk) {
    buildChain(10);
    Equation = 1;
    K4Sweeps[1] = 2;
    auto setUp = [] {
        laplace(1, 10);
        pin(1, 0.0);
        pin(10, 9.0);
        for (int c = 0; c <= 10; ++c) Cf[c] = 0.0;
    };

    setUp();
    Fint(206) = 4;
    solveEquation();
    const std::vector<double> chunked = field(1, 10);

    // The same by hand: chunks 1-2, 3-4, 5-6 and 7-10, two iterations each, in order.
    setUp();
    // Each chunk finishes both iterations before the next one starts, so chunk 3-4 already sees
    // the final cell 2, while chunk 1-2 has worked with the starting value of cell 3.
    for (const IndexRange g : {IndexRange{1, 2}, IndexRange{3, 4}, IndexRange{5, 6}, IndexRange{7, 10}})
        symmetricGaussSeidel(g.first, g.last, 2);
    // Compared bit for bit, since both runs make the same updates in the same order.
    EXPECT_EQ(chunked, field(1, 10));

    // And not the sweep over the whole range.
    setUp();
    Fint(206) = 0;
    solveEquation();
    // Shows that the division into chunks matters to the values, so the agreement above is not one
    // that a plain sweep would also reach.
    EXPECT_NE(chunked, field(1, 10));
}

// The six-term passes against the plain recurrence, pass by pass: each cell
// (neighbours + source) / Cap from the latest values, forward then backward.
// Chunk borders that cut a column (three cells high, chunks of four) and the
// bottom and top cells of the columns are where the value of the cell just
// updated must not be taken for a neighbour it is not.
TEST_F(PointSolvers, SixTermPassesFollowTheGaussSeidelRecurrence) {
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 2;
    s.nz = 3;
    build(s);
    ASSERT_EQ(NoCells, 24);
    unevenEquation(true);
    Equation = 1;
    K4Sweeps[1] = 2;
    auto start = [] {
        // Element 0 stays 0, so that a missing neighbour adds nothing to the sum in either
        // version.
        for (int c = 0; c <= NoCells + 1; ++c) Cf[c] = 0.0;
        for (int c = 1; c <= NoCells; ++c) Cf[c] = std::cos(0.9 * c);
    };
    auto byHand = [](int first, int last, int iterations) {
        auto update = [](int c) {
            Cf[c] = (Cf[Ccelle[c]] * Cae[c] + Cf[Ccellw[c]] * Caw[c] + Cf[Ccelln[c]] * Can[c] +
                     Cf[Ccells[c]] * Cas[c] + Cf[Ccellt[c]] * Cat[c] + Cf[Ccellb[c]] * Cab[c] + Csource[c]) /
                    Cap[c];
        };
        // Both passes update in place, so a later cell reads the new value of an earlier one. At
        // the turn the last cell is updated twice in a row.
        for (int it = 0; it < iterations; ++it) {
            for (int c = first; c <= last; ++c) update(c);
            for (int c = last; c >= first; --c) update(c);
        }
    };
    struct Case {
        const char* name;
        int f206;
        std::vector<IndexRange> chunks;
    };
    // 24 / 5 = 4 rounded down leaves four cells over, which makes the last of five chunks eight
    // long. With columns of three, chunk 1-4 holds the first column and the bottom cell of the
    // second, whose upper neighbour lies in the next chunk.
    const Case cases[] = {
        {"serial", 0, {{1, 24}}},
        {"six chunks of four on one thread", 6, {{1, 4}, {5, 8}, {9, 12}, {13, 16}, {17, 20}, {21, 24}}},
        {"five chunks, the last of eight", 5, {{1, 4}, {5, 8}, {9, 12}, {13, 16}, {17, 24}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start();
        for (const IndexRange g : k.chunks) byHand(g.first, g.last, 2);
        const std::vector<double> expected = field(1, 24);
        start();
        Fint(206) = k.f206;
        solveEquation();
        // The solver may add the terms in another order than the reference, so a few units of
        // rounding are allowed, scaled with the size of the value.
        for (int c = 1; c <= 24; ++c) EXPECT_NEAR(Cf[c], expected[c - 1], 1e-14 * (1 + std::fabs(expected[c - 1]))) << c;
    }
}

TEST_F(PointSolvers, LaplaceProblemsConvergeToTheExactLinearField) {
    struct Case {
        const char* name;
        int nx, ny, nz;
        int f206, threads;
        double tolerance;
    };
    const Case cases[] = {
        {"chain, serial", 12, 1, 1, 0, 1, 1e-9},
        {"chain, chunked on one thread", 12, 1, 1, 4, 1, 1e-9},
        {"chain, chunked on four threads", 12, 1, 1, 4, 4, 1e-6},
        {"box, serial", 6, 3, 2, 0, 1, 1e-9},
        {"box, chunked on four threads", 6, 3, 2, 4, 4, 1e-6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        resetEquationContext();
        BoxGridShape s;
        s.nx1 = k.nx;
        s.ny = k.ny;
        s.nz = k.nz;
        build(s);
        // A fatal failure inside build only leaves that helper, so the test has to stop by itself
        // before it uses a grid that is not there.
        if (HasFatalFailure()) return;
        // Both end sections pinned: the exact solution is the x index.
        laplace(1, NoCells);
        for (int iy = 0; iy < k.ny; ++iy)
            for (int iz = 0; iz < k.nz; ++iz) {
                pin(boxCell(s, 0, iy, iz), 0.0);
                pin(boxCell(s, k.nx - 1, iy, iz), k.nx - 1.0);
            }
        Equation = 1;
        Fint(206) = k.f206;
        omp_set_num_threads(k.threads);
        auto largestError = [&] {
            double e = 0;
            for (int ix = 0; ix < k.nx; ++ix)
                for (int iy = 0; iy < k.ny; ++iy)
                    for (int iz = 0; iz < k.nz; ++iz) e = std::max(e, std::fabs(Cf[boxCell(s, ix, iy, iz)] - ix));
            return e;
        };
        // The first call makes a single iteration, so the pinned cells are checked right after one
        // forward and one backward pass. Later calls make 20 each to converge sooner.
        K4Sweeps[1] = 1;
        // Iterates until the error is a hundredth of the tolerance, for example 1e-11 for 1e-9, so
        // the final check does not hang on the last digit.
        for (int call = 0; call < 400 && largestError() > 0.01 * k.tolerance; ++call) {
            solveEquation();
            // A pinned cell ends every pass at its value, to within rounding.
            ASSERT_NEAR(Cf[boxCell(s, 0, 0, 0)], 0.0, 1e-14);
            ASSERT_DOUBLE_EQ(Cf[boxCell(s, k.nx - 1, 0, 0)], k.nx - 1.0);
            K4Sweeps[1] = 20;
        }
        // The thread setting would otherwise outlast this case and reach the ones after it.
        omp_set_num_threads(1);
        EXPECT_LT(largestError(), k.tolerance);
    }
}

TEST_F(PointSolvers, CellWithoutNeighboursTakesSourceOverCap) {
    BoxGridShape s;
    s.nx1 = s.ny = s.nz = 1;
    build(s);
    Equation = 1;
    // Coefficients of missing sides multiply element 0 of the field, which is 0.
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) a[1] = 5.0;
    Cap[1] = 4.0;
    Csource[1] = 3.0;
    // The old value of the cell is not part of its own update, so nothing of the 100 may remain:
    // (0 + 3) / 4 = 0.75.
    Cf[1] = 100.0;
    symmetricGaussSeidel(1, 1, 1);
    EXPECT_EQ(Cf[1], 0.75);
}

TEST_F(PointSolvers, StaleSecondNeighbourCoefficientsChangeNothingWithoutK6) {
    K6Scheme[1] = 1;  // allocates the second-neighbour arrays
    BoxGridShape s;
    s.nx1 = 6;
    s.ny = 4;
    s.nz = 3;
    build(s);
    ASSERT_NE(Caee, nullptr);
    Equation = 1;
    // Sets everything up anew in each call, since a solve overwrites Cf and the calls are to
    // differ only in K 6 and in the second-neighbour coefficients.
    auto solveWith = [&](int k6, double stale) {
        laplace(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) a[c] = stale;
            Cf[c] = c % 7;
        }
        pin(1, 3.0);
        K6Scheme[1] = k6;
        symmetricGaussSeidel(1, NoCells, 3);
        return field(1, NoCells);
    };
    const std::vector<double> clean = solveWith(0, 0.0);
    EXPECT_EQ(solveWith(0, 7.5), clean);
    // The counterpart: with K 6 on, the same 7.5 does change the field, so the equality above is
    // not due to coefficients that have no effect at all.
    EXPECT_NE(solveWith(1, 7.5), clean);
}

// One cell solved alone with Cap 1 and no source: its new value is the
// neighbour sum, which names the cells it couples to.
TEST_F(PointSolvers, StencilsCoupleToTheirCells) {
    // Both options are on while the grid is built, so that the list arrays and the
    // second-neighbour arrays exist. Each case then chooses which of them the solve uses.
    Fint(137) = 1;
    K6Scheme[1] = 1;
    BoxGridShape s;
    s.nx1 = 6;
    s.ny = 6;
    s.nz = 5;
    build(s);
    // The list cases below name cells up to 102 by number.
    ASSERT_GE(NoCells, 103);
    ASSERT_NE(CaaEast, nullptr);
    // Two cells or more lie on every side of this one, so each of its second neighbours exists as
    // well.
    const int c = boxCell(s, 2, 2, 2);
    // No two cells hold the same value, so the result of a single unit coefficient tells which
    // cell was read.
    for (int i = 1; i <= NoCells; ++i) Cf[i] = 1000.0 + i;
    auto at = [](int i) { return Cf[i]; };

    struct Case {
        const char* name;
        int k6, f137;
        void (*setup)(int c);
        double (*expected)(int c);
    };
    const Case cases[] = {
        {"east", 0, 0, [](int c) { Cae[c] = 1; }, [](int c) { return Cf[Ccelle[c]]; }},
        {"west", 0, 0, [](int c) { Caw[c] = 1; }, [](int c) { return Cf[Ccellw[c]]; }},
        {"north", 0, 0, [](int c) { Can[c] = 1; }, [](int c) { return Cf[Ccelln[c]]; }},
        {"south", 0, 0, [](int c) { Cas[c] = 1; }, [](int c) { return Cf[Ccells[c]]; }},
        {"top", 0, 0, [](int c) { Cat[c] = 1; }, [](int c) { return Cf[Ccellt[c]]; }},
        {"bottom", 0, 0, [](int c) { Cab[c] = 1; }, [](int c) { return Cf[Ccellb[c]]; }},
        {"east-east", 1, 0, [](int c) { Caee[c] = 1; }, [](int c) { return Cf[Ccelle[Ccelle[c]]]; }},
        {"west-west", 1, 0, [](int c) { Caww[c] = 1; }, [](int c) { return Cf[Ccellw[Ccellw[c]]]; }},
        {"north-north", 1, 0, [](int c) { Cann[c] = 1; }, [](int c) { return Cf[Ccelln[Ccelln[c]]]; }},
        {"south-south", 1, 0, [](int c) { Cass[c] = 1; }, [](int c) { return Cf[Ccells[Ccells[c]]]; }},
        {"top-top", 1, 0, [](int c) { Catt[c] = 1; }, [](int c) { return Cf[Ccellt[Ccellt[c]]]; }},
        {"bottom-bottom", 1, 0, [](int c) { Cabb[c] = 1; }, [](int c) { return Cf[Ccellb[Ccellb[c]]]; }},
        {"second neighbours without K 6", 0, 0,
         [](int c) {
             for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) a[c] = 1;
         },
         [](int) { return 0.0; }},
        {"east list of three, not Ccelle", 0, 1,
         [](int c) {
             CnoEast[c] = 3;
             // Only the first cell number of a list is given; the others follow it by number. A
             // count of 3 from 100 therefore means cells 100, 101 and 102, each with its own
             // coefficient.
             CnbEast[c][0] = 100;
             CaEast[c][0] = 1;
             CaEast[c][1] = 2;
             CaEast[c][2] = 3;
             Cae[c] = 5;  // stale: a side with a list ignores its single coefficient
         },
         [](int) { return Cf[100] + 2 * Cf[101] + 3 * Cf[102]; }},
        {"west list", 0, 1,
         [](int c) {
             CnoWest[c] = 2;
             CnbWest[c][0] = 50;
             CaWest[c][0] = 1;
             CaWest[c][1] = 1;
             Caw[c] = 5;
         },
         [](int) { return Cf[50] + Cf[51]; }},
        {"south list", 0, 1,
         [](int c) {
             CnoSouth[c] = 1;
             CnbSouth[c][0] = 7;
             CaSouth[c][0] = 4;
         },
         [](int) { return 4 * Cf[7]; }},
        {"north list", 0, 1,
         [](int c) {
             CnoNorth[c] = 1;
             CnbNorth[c][0] = 9;
             CaNorth[c][0] = 1;
         },
         [](int) { return Cf[9]; }},
        {"east list with second neighbours", 1, 1,
         [](int c) {
             CnoEast[c] = 2;
             CnbEast[c][0] = 100;
             CaEast[c][0] = 1;
             // Entry 1 belongs to the second cell of the list, 101, and the second neighbour is
             // the cell east of that one, not east of c.
             CaaEast[c][1] = 1;
         },
         [](int) { return Cf[100] + Cf[Ccelle[101]]; }},
        {"north list second neighbour through Ccelln", 1, 1,
         [](int c) {
             CnoNorth[c] = 1;
             CnbNorth[c][0] = 40;
             CaaNorth[c][0] = 1;
         },
         [](int) { return Cf[Ccelln[40]]; }},
        {"single side with its second neighbour in the list form", 1, 1,
         [](int c) {
             // The list count on this side is 0, so the list form goes back to the single
             // coefficient and the single second neighbour.
             Cae[c] = 1;
             Caee[c] = 1;
         },
         [](int c) { return Cf[Ccelle[c]] + Cf[Ccelle[Ccelle[c]]]; }},
        {"list form leaves out the vertical second neighbours", 1, 1,
         [](int c) {
             Cat[c] = 1;
             Catt[c] = 1;
             // Only the top neighbour may remain in the sum. The upper and lower second neighbours
             // have coefficients here but no part in the list form, even with K 6 on.
             Cabb[c] = 1;
         },
         [](int c) { return Cf[Ccellt[c]]; }},
        {"list form without K 6 ignores second neighbours", 0, 1,
         [](int c) {
             Cae[c] = 1;
             Caee[c] = 1;
         },
         [](int c) { return Cf[Ccelle[c]]; }},
    };
    Equation = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clearCell(c);
        // A count left over from an earlier case would make that side ignore its single
        // coefficient.
        CnoEast[c] = CnoWest[c] = CnoSouth[c] = CnoNorth[c] = 0;
        for (double** list : {CaEast, CaWest, CaSouth, CaNorth, CaaEast, CaaWest, CaaSouth, CaaNorth})
            for (int j = 0; j < nk; ++j) list[c][j] = 0.0;
        k.setup(c);
        Cap[c] = 1.0;
        K6Scheme[1] = k.k6;
        Fint(137) = k.f137;
        // Differs from the other values in the field, so an update that mixed in the old value of
        // the cell would show.
        Cf[c] = -1.0;
        symmetricGaussSeidel(c, c, 1);
        EXPECT_EQ(at(c), k.expected(c));
        Cf[c] = 1000.0 + c;
    }
}

TEST_F(PointSolvers, CoupledSolveUpdatesTheFiveFieldsTogether) {
    Fint(170) = 1;
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 3;
    s.nz = 2;
    build(s);
    ASSERT_NE(FastSolverWork, nullptr);
    ASSERT_NE(Csourcem, nullptr);
    laplace(1, NoCells);
    // The coupled solver is given no sweep count. It takes that of equation 1, which is why the
    // reference below makes two iterations for each of the five fields.
    K4Sweeps[1] = 2;
    auto start = [&] {
        for (int l = 0; l < 5; ++l)
            for (int c = 1; c <= NoCells; ++c) {
                FastSolverWork[l][c] = (c * (l + 3)) % 11;
                Csourcem[l][c] = l + 0.5 * (c % 3);
                // Holds the inverse of Cap, one array per field, and the neighbour coefficients
                // are shared by the five fields.
                FastCoeff[l][c] = 1.0 / Cap[c];
            }
    };
    start();
    solveCoupledFields();

    // Each field is what the single-field solver makes of it.
    std::vector<double> work(NoCells + 1);
    // Element 0 of work is 0 from its construction, as the missing neighbours need.
    Equation = 1;
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        std::vector<double> coupled(FastSolverWork[l] + 1, FastSolverWork[l] + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) {
            work[c] = (c * (l + 3)) % 11;
            Csource[c] = l + 0.5 * (c % 3);
        }
        // The single-field solver works on whatever Cf points to, so this makes it solve in the
        // local array.
        Cf = work.data();
        symmetricGaussSeidel(1, NoCells, 2);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(coupled[c - 1], work[c], 1e-12) << c;
    }
    // The local array is about to be freed, so Cf has to point to a lasting field again.
    Cf = Cpcorr;
}

TEST_F(PointSolvers, CoupledSolveTakesSecondNeighboursWithK6OfUOrF137) {
    Fint(170) = 1;
    Fint(137) = 1;
    K6Scheme[1] = 1;
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 1;
    s.nz = 1;
    build(s);
    ASSERT_NE(Caee, nullptr);
    // In a row of five cells the second neighbour east of cell 1 is cell 3.
    const int c = 1, ee = 3;
    struct Case {
        int k6u, f137;
        bool second;
    };
    // Either option is enough to bring in the second neighbours, and they are left out only when
    // both are off.
    for (const Case k : {Case{1, 0, true}, Case{0, 1, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(k.k6u * 10 + k.f137);
        K6Scheme[1] = k.k6u;
        Fint(137) = k.f137;
        clearCell(c);
        Caee[c] = 1.0;
        for (int l = 0; l < 5; ++l) {
            // The tens tell the field and the units the cell: field 2 must end at 23, which a
            // mix-up of fields or cells would not give.
            for (int i = 1; i <= NoCells; ++i) FastSolverWork[l][i] = 10.0 * l + i;
            FastCoeff[l][c] = 1.0;
            Csourcem[l][c] = 0.0;
        }
        coupledGaussSeidel(c, c, 1);
        // Caee is the one coefficient that is not zero and the source is zero, so without the
        // second neighbours the sum is 0.
        for (int l = 0; l < 5; ++l) EXPECT_EQ(FastSolverWork[l][c], k.second ? 10.0 * l + ee : 0.0) << l;
    }
}

TEST_F(PointSolvers, G50SerialSwitch) {
    for (int n = 1; n <= 10; ++n)
        for (int v = 0; v <= 2; ++v) {
            Gint(50, n) = v;
            // For integers 1, 3 and 10 a value of 2 also switches to serial; for the other seven
            // only exactly 1 does. This agrees with the dispatch rows, where a ninth integer of 2
            // keeps the chunks.
            const bool anyNonZero = n == 1 || n == 3 || n == 10;
            EXPECT_EQ(g50Serial(n), anyNonZero ? v != 0 : v == 1) << n << " " << v;
            // Cleared again, so that just one of the integers is set at a time.
            Gint(50, n) = 0;
        }
}

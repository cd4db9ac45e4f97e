// The sediment-fraction solvers: their paths, the five fixed sweeps, the
// bed pick-up limit and a settling-diffusion column with a known profile.
#include "linsolve_fixture.h"

#include "core/linsolve/fraction_solvers.h"
#include "core/linsolve/point_solvers.h"

#include <cmath>
#include <vector>

namespace {

// Index of the tested equation in K6Scheme and K4Sweeps. It is kept apart from equation 1, whose
// K6Scheme entry some tests set only so that the second-neighbour arrays exist.
constexpr int SedimentEquation = 7;

const char* const FullWarning =
    "Warning: second-order scheme not available for the six-side fraction solver, first-order coefficients used\n";

// Copies Cf from element 0 on, so an index is a cell number and a stray write to element 0 also
// shows up when two results are compared.
std::vector<double> wholeField() { return std::vector<double>(Cf, Cf + NoCells + 1); }

// Per-fraction coefficients of every cell: lateral shared ones, vertical and
// six-side ones of fraction f, all different, and the shared equation
// (Cap, Csource, second neighbours) set to something else again.
void fractionSystem(int f) {
    // Capm and Cap exceed the neighbour sums, so the sweeps converge. In an inner cell the lateral
    // and vertical coefficients add up to 4.0 + 2.5 = 6.5 and the six-side ones to 4.3 + 2.5 =
    // 6.8, both below 7.5; the shared twelve add up to 6.1, below 9.
    for (int c = 1; c <= NoCells; ++c) {
        clearCell(c);
        Cae[c] = Ccelle[c] ? 0.9 : 0.0;
        Caw[c] = Ccellw[c] ? 1.4 : 0.0;
        Can[c] = Ccelln[c] ? 0.6 : 0.0;
        Cas[c] = Ccells[c] ? 1.1 : 0.0;
        Cfrac2[f][c] = Ccellt[c] ? 0.8 : 0.0;
        Cfrac1[f][c] = Ccellb[c] ? 1.7 : 0.0;
        // The test of Cfrac3 stands for the four six-side tables, which exist only if Fint(78, 1)
        // was set to 5 before the build.
        if (Cfrac3) {
            Cfrac3[f][c] = Ccelle[c] ? 0.5 : 0.0;
            Cfrac4[f][c] = Ccellw[c] ? 1.9 : 0.0;
            Cfrac5[f][c] = Ccelln[c] ? 0.7 : 0.0;
            Cfrac6[f][c] = Ccells[c] ? 1.2 : 0.0;
        }
        Capm[f][c] = 7.5;
        Csourcem[f][c] = 0.2 * (c % 3) + 0.1;
        Cat[c] = Ccellt[c] ? 0.3 : 0.0;
        Cab[c] = Ccellb[c] ? 0.9 : 0.0;
        if (Caee) {
            // In an edge cell the inner lookup gives 0, so the outer one reads element 0 of the
            // neighbour table.
            Caee[c] = Ccelle[Ccelle[c]] ? 0.2 : 0.0;
            Caww[c] = Ccellw[Ccellw[c]] ? 0.1 : 0.0;
            Cann[c] = Ccelln[Ccelln[c]] ? 0.15 : 0.0;
            Cass[c] = Ccells[Ccells[c]] ? 0.05 : 0.0;
            Catt[c] = Ccellt[Ccellt[c]] ? 0.1 : 0.0;
            Cabb[c] = Ccellb[Ccellb[c]] ? 0.3 : 0.0;
        }
        // Diagonal and source differ from Capm and Csourcem, so a solver that reads the wrong set
        // ends in a different field.
        Cap[c] = 9.0;
        Csource[c] = 0.05 * (c % 4);
    }
}

// Uneven but repeatable values from 0 to 3: cells 1, 2 and 3 get 0.75, 1.5 and 2.25. Element 0
// must be 0 because absent neighbours have index 0 and are read from there.
void startField() {
    Cf[0] = 0.0;
    for (int c = 1; c <= NoCells; ++c) Cf[c] = (c * 29 % 13) * 0.25;
}

}  // namespace

// Options that decide which arrays exist go in before the build; those that pick a path can change
// between calls on the same grid.
class FractionSolvers : public LinsolveTest {
protected:
    void SetUp() override {
        LinsolveTest::SetUp();
        // The warning is given once, so its state is cleared here; otherwise the test that counts
        // warnings would depend on which tests ran before it.
        resetFractionSolverWarnings();
        nfractions = 2;  // the per-fraction tables exist
    }
    // Points Cf at the concentration row of fraction f, as the sediment run does.
    void buildFor(const BoxGridShape& s) {
        build(s);
        // Has to follow build, which points Cf at Cpcorr.
        Cf = Cconc[1];
        Equation = SedimentEquation;
    }
    // One call of `solve` from the start field on `threads` threads.
    std::vector<double> run(void (*solve)(int), int threads) {
        // Each run begins from the same field, so results of different paths and thread counts can
        // be compared directly. The thread count goes back to 1 so that later solver calls in the
        // test are not affected.
        omp_set_num_threads(threads);
        startField();
        solve(1);
        omp_set_num_threads(1);
        return wholeField();
    }
};

TEST_F(FractionSolvers, PathsOfTheOptions) {
    K6Scheme[1] = 1;  // allocates the second-neighbour arrays
    buildChain(2);
    Equation = SedimentEquation;
    struct Case {
        int f253, f164, k6, f206;
        FractionPath conc, full, bottom;
    };
    using P = FractionPath;
    // The rows show which option wins. F 253 decides the general path before F 164 and K 6 do. K 6
    // turns only the general solver from columns to threaded, and leaves a serial choice such as
    // 29 alone. The bed-layer solver is threaded for F 206 from 20 to 30, with 19 and 31 just
    // outside, unless F 164 asks for columns.
    const Case cases[] = {
        {0, 0, 0, 0, P::Threaded, P::Threaded, P::Serial},
        {0, 0, 1, 4, P::Threaded, P::Threaded, P::Serial},
        {1, 0, 0, 0, P::PickUp, P::Threaded, P::Serial},
        {1, 31, 1, 25, P::PickUp, P::Columns, P::Columns},
        {1, 25, 0, 4, P::PickUp, P::Serial, P::Serial},
        {0, 21, 0, 0, P::Serial, P::Serial, P::Serial},
        {0, 29, 1, 0, P::Serial, P::Serial, P::Serial},
        {0, 30, 0, 0, P::Threaded, P::Threaded, P::Serial},
        {0, 31, 0, 4, P::Columns, P::Columns, P::Columns},
        {0, 33, 0, 4, P::Columns, P::Columns, P::Columns},
        {0, 31, 1, 4, P::Threaded, P::Columns, P::Columns},
        {0, 33, 1, 4, P::Threaded, P::Columns, P::Columns},
        {0, 0, 0, 20, P::Threaded, P::Threaded, P::Threaded},
        {0, 25, 0, 30, P::Serial, P::Serial, P::Threaded},
        {0, 0, 0, 19, P::Threaded, P::Threaded, P::Serial},
        {0, 0, 0, 31, P::Threaded, P::Threaded, P::Serial},
    };
    // The grid is not rebuilt between cases, so the path has to follow the options as they stand
    // at the call.
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 253 " << k.f253 << ", F 164 " << k.f164 << ", K 6 " << k.k6
                                          << ", F 206 " << k.f206);
        Fint(253) = k.f253;
        Fint(164) = k.f164;
        K6Scheme[SedimentEquation] = k.k6;
        Fint(206) = k.f206;
        EXPECT_EQ(fractionConcPath(), k.conc);
        EXPECT_EQ(fractionConcFullPath(), k.full);
        EXPECT_EQ(fractionConcBottomPath(), k.bottom);
    }

    // The ninth G 50 integer gives one chunk at any value above 0.
    Fint(206) = 6;
    const int ninth[] = {0, 1, 2}, expected[] = {6, 1, 1};
    for (int i = 0; i < 3; ++i) {
        Gint(50, 9) = ninth[i];
        EXPECT_EQ(fractionChunkCount(), expected[i]) << ninth[i];
    }
}

// Cell 1 is cell 2 plus one, the others copy their west neighbour. Five
// symmetric Gauss-Seidel sweeps from zero give (6, 5, 5); the column passes
// of one-cell columns are Jacobi passes, ten of them give (5, 5, 4).
TEST_F(FractionSolvers, FiveSweepsWhateverK4Says) {
    // One symmetric sweep from zero goes forward to (1, 1, 1) and back to (2, 1, 1), and each
    // further sweep adds one to every cell. A Jacobi pass takes old values only: (1, 0, 0), (1, 1,
    // 0), (2, 1, 1), and so on to (5, 5, 4) after ten.
    Fint(78, 1) = 5;  // the six-side tables exist
    buildChain(3);
    Cf = Cconc[1];
    Equation = SedimentEquation;
    // The equations contradict each other, x1 = x2 + 1 and x2 = x1, so the field never settles and
    // its values count the sweeps made. The lambda also sets Cf back to zero, so it has to run
    // before each solve.
    auto chain = [](bool sixSide) {
        for (int c = 0; c <= 3; ++c) {
            clearCell(c);
            for (double** a : {Cfrac1, Cfrac2, Cfrac3, Cfrac4, Cfrac5, Cfrac6, Csourcem}) a[1][c] = 0.0;
            Capm[1][c] = 1.0;
            Cf[c] = 0.0;
        }
        (sixSide ? Cfrac3[1] : Cae)[1] = 1.0;
        (sixSide ? Cfrac4[1] : Caw)[2] = 1.0;
        (sixSide ? Cfrac4[1] : Caw)[3] = 1.0;
        Csourcem[1][1] = 1.0;
    };
    struct Case {
        const char* name;
        void (*solve)(int);
        bool sixSide;
        int f164, f206, f253;
        std::vector<double> expected;
    };
    // The pick-up case sets F 164 to 31 as well, yet expects the Gauss-Seidel numbers, because F
    // 253 takes it off the column path.
    const Case cases[] = {
        {"serial", solveFractionConc, false, 25, 0, 0, {6, 5, 5}},
        {"threaded", solveFractionConc, false, 0, 0, 0, {6, 5, 5}},
        {"pick-up without bed material", solveFractionConc, false, 31, 4, 1, {6, 5, 5}},
        {"columns", solveFractionConc, false, 31, 2, 0, {5, 5, 4}},
        {"six sides, serial", solveFractionConcFull, true, 21, 0, 0, {6, 5, 5}},
        {"six sides, threaded", solveFractionConcFull, true, 0, 0, 0, {6, 5, 5}},
        {"six sides, columns", solveFractionConcFull, true, 33, 1, 0, {5, 5, 4}},
        {"bed layer, serial", solveFractionConcBottom, false, 0, 0, 0, {6, 5, 5}},
        {"bed layer, threaded", solveFractionConcBottom, false, 0, 25, 0, {6, 5, 5}},
        {"bed layer, columns", solveFractionConcBottom, false, 31, 3, 0, {5, 5, 4}},
    };
    for (const Case& k : cases) {
        // A solver that followed K 4 would end at (2, 1, 1) after one sweep or (4, 3, 3) after
        // three.
        for (int k4 : {0, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << k.name << ", K 4 " << k4);
            K4Sweeps[SedimentEquation] = k4;
            Fint(164) = k.f164;
            Fint(206) = k.f206;
            Fint(253) = k.f253;
            chain(k.sixSide);
            k.solve(1);
            // Exact comparison works because the unit coefficients keep the values at small whole
            // numbers.
            EXPECT_EQ(std::vector<double>(Cf + 1, Cf + 4), k.expected);
        }
    }
}

TEST_F(FractionSolvers, ThreadedPathOnOneThreadEqualsTheSerialOne) {
    Fint(78, 1) = 5;
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 3;
    s.nz = 3;
    buildFor(s);
    fractionSystem(1);
    struct Case {
        const char* name;
        void (*solve)(int);
        int serialF164, serialF206, threadedF164, threadedF206;
    };
    // F 164 moves the first two solvers from serial to threaded; the bed-layer solver is moved by
    // F 206 going from 0 to 20.
    const Case cases[] = {
        {"general", solveFractionConc, 25, 0, 0, 1},
        {"six sides", solveFractionConcFull, 22, 0, 0, 0},
        {"bed layer", solveFractionConcBottom, 0, 0, 0, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(164) = k.serialF164;
        Fint(206) = k.serialF206;
        const std::vector<double> serial = run(k.solve, 1);
        Fint(164) = k.threadedF164;
        Fint(206) = k.threadedF206;
        EXPECT_EQ(run(k.solve, 1), serial);
        startField();
        // Guards against a solver that does nothing, which would pass the equality above.
        // startField overwrites Cf, so this comes after both runs.
        EXPECT_NE(serial, wholeField());
    }
}

TEST_F(FractionSolvers, ColumnPathsGiveTheSameBitsOnAnyThreadCount) {
    Fint(78, 1) = 5;
    BoxGridShape s;
    s.nx1 = 7;
    s.ny = 4;
    s.nz = 4;
    buildFor(s);
    fractionSystem(1);
    // Selects the column path in all three solvers, as K 6 is not set for this equation.
    Fint(164) = 31;
    for (void (*solve)(int) : {solveFractionConc, solveFractionConcFull, solveFractionConcBottom}) {
        Fint(206) = 1;
        const std::vector<double> one = run(solve, 1);
        for (int threads : {2, 4, 7}) {
            // With the ninth G 50 integer at 0 the number of chunks equals F 206, so chunks and
            // threads grow together here.
            Fint(206) = threads;
            EXPECT_EQ(run(solve, threads), one) << threads;
            Gint(50, 9) = 2;
            EXPECT_EQ(run(solve, threads), one) << "one chunk on " << threads;
            // Without this reset the next thread count would also run in a single chunk and the
            // split would go untested.
            Gint(50, 9) = 0;
        }
    }
}

TEST_F(FractionSolvers, MoreThreadsThanThirtyTwoChunks) {
    // Set ahead of the build here. The 9 x 6 = 54 columns are enough to give each of the 40 chunks
    // at least one.
    Fint(206) = 40;
    BoxGridShape s;
    s.nx1 = 9;
    s.ny = 6;
    s.nz = 2;
    buildFor(s);
    fractionSystem(1);
    Fint(164) = 33;
    Gint(50, 9) = 1;
    const std::vector<double> oneChunk = run(solveFractionConc, 1);
    Gint(50, 9) = 0;
    EXPECT_EQ(run(solveFractionConc, 40), oneChunk);
    // The last of the 40 chunks of block 1 must end at the last cell, or columns would be left
    // unsolved.
    EXPECT_EQ(ChunkEndTables[1][40], CellLast);
}

// With K 6 1 the general solver takes the shared twelve-neighbour equation:
// five sweeps of the point solver's symmetric Gauss-Seidel, on every path
// but the pick-up, and no per-fraction array is read.
TEST_F(FractionSolvers, SecondOrderUsesTheSharedTwelveNeighbourEquation) {
    K6Scheme[1] = 1;
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 4;
    s.nz = 3;
    buildFor(s);
    fractionSystem(1);
    // Switched on for the tested equation only now; the entry for equation 1 above was there for
    // the arrays.
    K6Scheme[SedimentEquation] = 1;
    startField();
    symmetricGaussSeidel(CellFirst, CellLast, 5);
    const std::vector<double> shared = wholeField();
    // NaN spreads through arithmetic and equals nothing, not even itself, so one read of these
    // arrays in the solution would fail the comparison. They are overwritten after the reference
    // is made.
    for (int c = 1; c <= NoCells; ++c)
        for (double** a : {Cfrac1, Cfrac2, Capm, Csourcem}) a[1][c] = std::nan("");
    Fint(206) = 4;
    for (int f164 : {0, 25, 31, 33}) {
        Fint(164) = f164;
        EXPECT_EQ(run(solveFractionConc, 1), shared) << f164;
    }
}

TEST_F(FractionSolvers, SixSideSolverWithSecondOrderWarnsOnceAndSolvesFirstOrder) {
    Fint(78, 1) = 5;
    K6Scheme[1] = 1;
    BoxGridShape s;
    s.nx1 = 4;
    s.ny = 3;
    s.nz = 3;
    buildFor(s);
    fractionSystem(1);
    Fint(164) = 25;
    const std::vector<double> firstOrder = run(solveFractionConcFull, 1);
    EXPECT_EQ(log().find(FullWarning), std::string::npos);
    K6Scheme[SedimentEquation] = 1;
    // Solved twice: both runs must keep the first-order result, and the second must not add
    // another warning.
    EXPECT_EQ(run(solveFractionConcFull, 1), firstOrder);
    EXPECT_EQ(run(solveFractionConcFull, 1), firstOrder);
    const std::string text = log();
    const std::size_t at = text.find(FullWarning);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(FullWarning, at + 1), std::string::npos) << "warned twice";
}

TEST_F(FractionSolvers, BedLayerSolverChangesOnlyBedCells) {
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 3;
    s.nz = 3;
    buildFor(s);
    fractionSystem(1);
    struct Case {
        const char* name;
        int f164, f206, threads;
    };
    const Case cases[] = {
        {"serial", 0, 0, 1}, {"threaded", 0, 25, 4}, {"columns", 31, 3, 3}, {"columns, one chunk", 33, 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(164) = k.f164;
        Fint(206) = k.f206;
        // Far outside the start field's range of 0 to 3, so if a value of Cf2 got into Cf above
        // the bed, the exact comparison below would fail.
        for (int c = 1; c <= NoCells; ++c) Cf2[c] = 1e6;
        startField();
        const std::vector<double> start = wholeField();
        run(solveFractionConcBottom, k.threads);
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellb[c] != 0) {
                ASSERT_EQ(Cf[c], start[c]) << c;
            } else {
                ASSERT_NE(Cf[c], start[c]) << c;
            }
        }
    }
    // Converged, every path solves the bed-layer equation itself.
    auto residual = [] {
        // Only the lateral coefficients appear, since the bed-layer equation leaves out the cell
        // above. Absent neighbours add nothing: their coefficient and Cf[0] are both 0.
        double r = 0;
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] == 0)
                r = std::max(r, std::fabs(Cf[Ccelle[c]] * Cae[c] + Cf[Ccellw[c]] * Caw[c] + Cf[Ccelln[c]] * Can[c] +
                                          Cf[Ccells[c]] * Cas[c] + Csourcem[1][c] - Capm[1][c] * Cf[c]));
        return r;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(164) = k.f164;
        Fint(206) = k.f206;
        startField();
        omp_set_num_threads(k.threads);
        // Calls the solver directly, because run would go back to the start field each time. The
        // lateral sum is at most 4.0 against Capm 7.5, so a pass cuts the largest error to 0.53 or
        // less, and 60 calls are ample.
        for (int call = 0; call < 60 && residual() > 1e-13; ++call) solveFractionConcBottom(1);
        omp_set_num_threads(1);
        EXPECT_LT(residual(), 1e-12);
    }
}

// Settling against upward diffusion in one column: zero net flux gives
// c = c_b exp(-w z / Gamma). Upwind for the downward settling flux: the top
// coefficient carries the settling, c(i+1) = c(i) / (1 + w dz / Gamma).
TEST_F(FractionSolvers, SettlingDiffusionColumnGivesTheExponentialProfile) {
    BoxGridShape s;
    s.nx1 = s.ny = 1;
    s.nz = 40;
    s.dz = 0.05;
    buildFor(s);
    const double gamma = 0.01, w = 0.01, area = 1.0, cb = 2.0;
    // The numbers are d = 0.2, settling = 0.01 and peclet = 0.05, so each cell holds 1/1.05 of the
    // one below.
    const double d = gamma * area / s.dz, settling = w * area, peclet = w * s.dz / gamma;
    for (int c = 1; c <= NoCells; ++c) {
        clearCell(c);
        Cfrac2[1][c] = Ccellt[c] ? d + settling : 0.0;
        Cfrac1[1][c] = d;
        // An inner cell gets 0.2 + 0.21 = 0.41. The top cell has no neighbour above, but material
        // still settles out of it, so it gets 0.2 + 0.01 = 0.21, which gives c = 0.2 / 0.21 of the
        // cell below.
        Capm[1][c] = Cfrac1[1][c] + (Ccellt[c] ? Cfrac2[1][c] : settling);
        Csourcem[1][c] = 0.0;
    }
    // Pins the bed cell at cb: beside 1e30 the other terms vanish. The pin helper writes the
    // shared Cap and Csource, which this path does not read.
    Capm[1][1] = 1e30;
    Csourcem[1][1] = 1e30 * cb;
    for (int f164 : {25, 0, 31}) {
        SCOPED_TRACE(f164);
        Fint(164) = f164;
        // Each path starts from zero, so it cannot pass on the converged field of the one before.
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.0;
        for (int call = 0; call < 2000; ++call) solveFractionConc(1);
        for (int i = 0; i < s.nz; ++i) {
            // For i = 1 this is 1.90246 while the scheme gives 2 / 1.05 = 1.90476. The difference
            // of 0.00230 just fits the tolerance of 0.00233. At i = 0 only the 1e-12 is left.
            const double exact = cb * std::exp(-w * i * s.dz / gamma);
            // Upwind error: exp(i (Pe - ln(1 + Pe))) - 1 relative, about i Pe^2 / 2.
            const double tolerance = exact * std::expm1(i * (peclet - std::log1p(peclet))) * 1.01 + 1e-12;
            ASSERT_NEAR(Cf[1 + i], exact, tolerance) << i;
            // Much tighter than the check above: it compares with the scheme's own solution, so it
            // tests the convergence of the solver and not the upwind error.
            ASSERT_NEAR(Cf[1 + i], cb * std::pow(1.0 + peclet, -i), 1e-9 * cb) << i;
        }
    }
}

// Two blocks of two columns, one cell each on the bed and one above; the
// range is block 1. Without coefficients every cell is (source + P) / Capm.
TEST_F(FractionSolvers, PickUpLimitOfBedLayerOne) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    s.ny = 1;
    s.nz = 2;
    buildFor(s);
    ASSERT_EQ(NoBlocks, 2);
    // Narrows the solver to block 1, so that block 2 can show whether anything outside the range
    // is written.
    CellFirst = BlockTable[1].cellstart;
    CellLast = BlockTable[1].cellend;
    const int bed = boxCell(s, 1, 0, 0), upper = bed + 1, b = Cbedcell[bed];
    // The expected numbers below are worked out for a bed area of 1.
    ASSERT_EQ(Barea[b], 1.0);
    FallVelocity[1] = 0.01;
    Freal(26) = 0.5;

    struct Case {
        const char* name;
        double dt, share, thickness, equilibrium, start;
        double expectedP;
    };
    // A = 1, w 1000 A = 10: L = 500 r h / dt + 10 C, U = 10 r E.
    // Capm of the bed cell is 20; C = 0.2 with L0 = 2 is the fixed point of
    // C = (L0 + 10 C) / 20, so P stays 2 L0 = 4 while U = 20 is larger.
    const Case cases[] = {
        {"layer without the fraction: no pick-up", 10, 0.0, 0.1, 5.0, 0.3, 0.0},
        {"no equilibrium concentration: no pick-up", 10, 0.4, 0.1, 0.0, 0.3, 0.0},
        {"material of the layer caps the pick-up", 10, 0.4, 0.1, 5.0, 0.2, 4.0},
        {"capacity below the material", 10, 0.4, 0.1, 0.5, 0.3, 2.0},
        {"steady step: the capacity", 0, 0.4, 0.1, 5.0, 0.3, 20.0},
        {"steady step, empty layer: the capacity", 0, 0.4, 0.0, 5.0, 0.3, 20.0},
        {"steady step, layer without the fraction", 0, 0.0, 0.0, 5.0, 0.3, 0.0},
    };
    struct Options {
        int f164, k6, f206, threads;
    };
    // Three settings that would lead to different paths without F 253; with it they must give the
    // same pick-up.
    for (const Options& o : {Options{0, 0, 0, 1}, Options{31, 1, 4, 4}, Options{25, 0, 25, 2}}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << ", F 164 " << o.f164 << ", K 6 " << o.k6);
            Fint(253) = 1;
            Fint(164) = o.f164;
            K6Scheme[SedimentEquation] = o.k6;
            Fint(206) = o.f206;
            Freal(17) = k.dt;
            for (int c = 1; c <= NoCells; ++c) {
                clearCell(c);
                Capm[1][c] = 20.0;
                Csourcem[1][c] = 0.5;
                Cfrac1[1][c] = Cfrac2[1][c] = 0.0;
                // The capped case has to start at its fixed point, 0.2: each pass only halves the
                // distance to it, so five sweeps from 0.3 would still miss the 1e-12 check.
                Cf[c] = k.start;
            }
            // With no other source in the bed cell, its value is P / 20 alone.
            Csourcem[1][bed] = 0.0;
            for (int l = 1; l <= NoBedCells; ++l) {
                BSedDistrib[1][1][l] = k.share;
                // Row 0 of the layer table holds the thickness, row 1 the share of fraction 1.
                BSedDistrib[1][0][l] = k.thickness;
                Bconc[1][l] = k.equilibrium;
                // A mark: the solver must replace it in block 1, even by 0 when there is no
                // pick-up, and leave it in block 2.
                Bsource[1][l] = 77.0;
            }
            omp_set_num_threads(o.threads);
            solveFractionConc(1);
            omp_set_num_threads(1);
            EXPECT_NEAR(Bsource[1][b], k.expectedP, 1e-12);
            EXPECT_NEAR(Cf[bed], k.expectedP / 20.0, 1e-12);
            // Exactly the cell's own source over Capm, so no pick-up has reached the cell above
            // the bed.
            EXPECT_EQ(Cf[upper], 0.5 / 20.0);
            for (int l = BlockTable[2].bedstart; l <= BlockTable[2].bedend; ++l) EXPECT_EQ(Bsource[1][l], 77.0) << l;
            EXPECT_EQ(Cf[BlockTable[2].cellstart], k.start);
        }
    }
}

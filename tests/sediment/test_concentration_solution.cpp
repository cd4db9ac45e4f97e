// The concentration solution of a sediment step on small box grids with
// hand-set coefficients, reference concentrations and bed layers: which
// variant and solver run, the pinned bottom value of F 37 1, the pick-up of
// F 37 2 and 3, the layer supply of F 160 and the deeper layers, the
// sideways near-bed transport and its schedule, the saturation factor and
// the erosion limit.
//
// The linear solvers are replaced by recording doubles that leave the
// concentrations as the test set them (or write given values), so that
// every bottom-cell figure can be worked out by hand.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f2.h"
#include "core/model/params_snmiq.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/concentration_solution.h"

#include <cmath>
#include <cstring>
#include <omp.h>
#include <string>
#include <vector>

namespace {
namespace concentration_solution_test {

namespace {

struct Solve {
    std::string solver;
    int k;
    std::string status;  // StatusText when the solver ran
};
std::vector<Solve> Solves;
// A value the double writes into its fraction's cells 1 and 2, if set.
double WriteFirst = 0.0, WriteSecond = 0.0;
bool Writes = false;
// Cell whose source the doubles record at every solve.
int WatchedCell = 0;
std::vector<double> WatchedSource;

void recordSolve(const char* solver, int k) {
    Solves.push_back({solver, k, StatusText.get()});
    const double* source = std::strcmp(solver, "equation") == 0 ? Csource : Csourcem[k];
    if (WatchedCell > 0) WatchedSource.push_back(source[WatchedCell]);
    if (Writes) {
        Cf[1] = WriteFirst;
        Cf[2] = WriteSecond;
    }
}

const ConcentrationSolvers Recording = {
    [] { recordSolve("equation", 1); },
    [](int k) { recordSolve("fraction", k); },
    [](int k) { recordSolve("full", k); },
    [](int k) { recordSolve("bottom", k); },
};

// Bed face normal of a bed sloping down towards +x (used by the sideways
// transport only).
constexpr double SlopeNx = 0.6, SlopeNz = 0.8;

class ConcentrationSolution : public CaseFolderTest {
protected:
    BoxGridShape shape;
    int threadsBefore_ = 1;

    void SetUp() override {
        CaseFolderTest::SetUp();
        // One thread, as a case without F 206 runs the solvers.
        threadsBefore_ = omp_get_max_threads();
        omp_set_num_threads(1);
        Solves.clear();
        WatchedSource.clear();
        WatchedCell = 0;
        Writes = false;
        setConcentrationSolvers(&Recording);
        resetConcentrationSolutionNotes();
        shape.nx1 = 1;
        shape.ny = 1;
        shape.nz = 2;
    }
    void TearDown() override {
        setConcentrationSolvers(nullptr);
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // nf fractions, F 37, F 4 passes; Δt 10 s, fall velocities 0.01 (and
    // 0.02 for fraction 2), layer 1 of 0.1 m holding the fractions in equal
    // shares, no coefficients. Options that size arrays come before.
    void build(int nf, int f37, int passes) {
        nfractions = nf;
        Fint(37) = f37;
        Fint(4, 2) = passes;
        Freal(17) = 10.0;
        Freal(26) = 0.5;
        buildBoxGrid(shape);
        for (int k = 1; k <= nf; ++k) {
            Diameter[k] = 0.001 / k;
            FallVelocity[k] = 0.01 * k;
        }
        for (int c = 0; c <= NoCells; ++c) {
            for (double* a : {Cap, Cae, Caw, Can, Cas, Cat, Cab, Csource}) a[c] = 0.0;
            for (int k = 0; k <= nf; ++k) {
                Cconc[k][c] = 0.0;
                for (double** t : {Capm, Csourcem, Cfrac1, Cfrac2})
                    if (t) t[k][c] = 0.0;
            }
            Ckinen[c] = 0.1;  // 30 Pa of bed shear
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            for (int k = 0; k <= nf; ++k) Bsource[k][b] = Bfrac1[k][b] = Bconc[k][b] = 0.0;
            for (int l = 0; l <= Fint(134); ++l) {
                BSedDistrib[l][0][b] = l == 1 ? 0.1 : 0.0;
                for (int k = 1; k <= nf; ++k) BSedDistrib[l][k][b] = 1.0 / nf;
            }
            BlayerTop[b] = 1;
        }
    }
    int bottom(int ix, int iy = 0) const { return boxCell(shape, ix, iy, 0); }
    static int bedFace(int c) { return Csurfb[c]; }
    // Makes the bed faces slope down towards +x and the flow run along y with
    // the shear a Shields ratio of 4 gives fraction k.
    void slopeForSidewaysTransport(int k) {
        const double critical = 0.047 * Diameter[k] * 1.65 * 9810.0;
        for (int b = 1; b <= NoBedCells; ++b) {
            const int c = Bcellb[b];
            Fvecx[bedFace(c)] = SlopeNx;
            Fvecy[bedFace(c)] = 0.0;
            Fvecz[bedFace(c)] = SlopeNz;
            Cxvel[c] = 0.0;
            Cyvel[c] = 1.0;
            Ckinen[c] = 4.0 * critical / 300.0;
            BSedDistrib[0][0][b] = 1.0;  // layer 0 holds more than a grain
        }
    }
};

}  // namespace

// Exactly one variant per case: its solver, its status text, one solve per
// fraction and pass; solved values below 1e-30 become 0.
TEST_F(ConcentrationSolution, DispatchTable) {
    struct Case {
        int nf, f37, f303, f78;
        const char* solver;  // nullptr: nothing is solved
        const char* status;  // at the first solve
    };
    const Case cases[] = {
        {1, 1, 0, 0, "equation", "Iter, 0   "},
        {1, 2, 3, 0, "equation", "Iter, 0   "},
        {2, 1, 0, 6, "fraction", "Iter, 0   "},
        {2, 2, 0, 0, "fraction", " Sediment iter 0         "},
        {2, 2, 1, 5, "full", " Sediment iter 0         "},
        {2, 2, 1, 10, "fraction", " Sediment iter 0         "},
        {2, 2, 2, 5, "bottom", "Iter: 0 "},
        // No settling form: the run stops instead of solving nothing.
        {2, 2, 3, 0, nullptr, ""},
        {2, 2, -1, 0, nullptr, ""},
        {1, 3, 2, 9, "full", "Iter, 0   "},
        {2, 3, 0, 4, "fraction", "Iter, 0   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nf) + " fractions, F 37 " + std::to_string(c.f37) + ", F 303 " +
                     std::to_string(c.f303) + ", F 78 " + std::to_string(c.f78));
        resetCaseState();
        Solves.clear();
        Fint(78, 1) = c.f78;
        shape.nx1 = 2;
        build(c.nf, c.f37, 2);
        Fint(303) = c.f303;
        Writes = true;
        WriteFirst = 1e-31;
        WriteSecond = -1e-3;
        Cconc[1][4] = Cconc[c.nf][4] = 0.5;  // not written by the double
        if (!c.solver) {
            EXPECT_EXIT(solveConcentrations(), ::testing::ExitedWithCode(InputErrorExit), "");
            EXPECT_TRUE(Solves.empty());
            continue;
        }
        solveConcentrations();
        ASSERT_EQ(Solves.size(), static_cast<std::size_t>(2 * c.nf));
        for (std::size_t s = 0; s < Solves.size(); ++s) {
            EXPECT_EQ(Solves[s].solver, c.solver);
            EXPECT_EQ(Solves[s].k, static_cast<int>(s) % c.nf + 1);
        }
        EXPECT_EQ(Solves[0].status, c.status);
        for (int k = 1; k <= c.nf; ++k) {
            EXPECT_EQ(Cconc[k][2], 0.0);  // the double wrote -1e-3 into the cell above the bed
            EXPECT_EQ(Cconc[k][1], 0.0);  // and 1e-31 into the bottom cell
        }
        EXPECT_EQ(Cconc[1][4], 0.5);
    }
}

// F 37 1: the bottom cell ends at max(c_dep, min(c_sup, c_eq)) and is pinned.
// S = 2 x 0.01 (cell above) + 0.03 (saved source) = 0.05, W = 10,
// ws Az 1000 = 10: c_dep = 0.0025; E F 26 / Δt = 0.1 x 1000 x 0.5 / 10 = 5:
// c_sup = 0.505 with the layer, 0.005 without it.
TEST_F(ConcentrationSolution, PinnedBottomValueOfF37_1) {
    struct Case {
        const char* name;
        int nf;
        double bconc, layer, critical, nonConformal;
        double expected;
    };
    const Case cases[] = {
        {"equilibrium", 1, 0.004, 0.1, 0, 0, 0.004},
        {"deposition only", 1, 0.001, 0.1, 0, 0, 0.0025},
        {"supply limited", 1, 0.01, 0.0, 0, 0, 0.005},
        {"below the critical stress", 1, 0.01, 0.1, 40, 0, 0.005},
        {"critical stress below 1e-10 is none", 1, 0.004, 0.1, 1e-11, 0, 0.004},
        // A side list of coefficient 3 onto the cell above: S = 0.08.
        {"non-conformal side", 1, 0.01, 0.0, 0, 3, 0.008},
        // Two fractions: fraction 1 shares layer 1 by half, the target 0.004.
        {"two fractions", 2, 0.008, 0.1, 0, 0, 0.004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        if (c.nonConformal > 0) Fint(137) = 1;
        shape.nx1 = 2;  // the second column dry
        build(c.nf, 1, 1);
        CohesionTable[1] = c.critical;
        const int cell = bottom(0), above = Ccellt[cell], b = Cbedcell[cell];
        Bcellb[Cbedcell[bottom(1)]] = 0;
        Cconc[1][above] = 0.01;
        (c.nf == 1 ? Cat : Cfrac2[1])[cell] = 2.0;
        Bsource[1][b] = 0.03;
        Bfrac1[1][b] = 10.0;
        Bconc[1][b] = c.bconc;
        BSedDistrib[1][0][b] = c.layer;
        Faz[bedFace(cell)] = 1.0;
        if (c.nonConformal > 0) {
            CnoEast[cell] = 1;
            CnbEast[cell][0] = above;
            CaEast[cell][0] = c.nonConformal;
        }
        solveConcentrations();
        double* cap = c.nf == 1 ? Cap : Capm[1];
        double* source = c.nf == 1 ? Csource : Csourcem[1];
        EXPECT_NEAR(Cconc[1][cell], c.expected, 1e-12);
        EXPECT_EQ(cap[cell], 1e30);
        EXPECT_NEAR(source[cell], c.expected * 1e30, 1e30 * 1e-12);
        EXPECT_EQ(Bsource[1][b], 0.03);
        EXPECT_EQ(cap[bottom(1)], 0.0);  // the dry column is skipped
    }
}

// F 37 2: P = min(G, ws Az 1000 I), the source Bsource + P in every pass,
// Bsource = P after the last. Fall velocity 0.01, Az 1: ws Az 1000 = 10;
// layer supply 0.1 x 1000 x 0.5 / 10 = 5 (one fraction) or half of it.
// The recording solver solves nothing, so one fraction's step stays open
// and takes its closing passes, ten times F 4's in all; each starts again
// from the bottom cell's own source (the source is never P added twice).
TEST_F(ConcentrationSolution, PickUpOfF37_2) {
    struct Case {
        const char* name;
        int nf, f304, f484;
        double conc, bconc, share1, critical;
        double pickUp;  // of fraction 1
    };
    const Case cases[] = {
        // I = H = 0.2: 10 x 0.2 = 2 below G = 5 + 10 x 0.1.
        {"one fraction", 1, 0, 0, 0.1, 0.2, 1.0, 0, 2.0},
        {"one fraction, supply bound", 1, 0, 0, 0.1, 1.0, 1.0, 0, 6.0},
        {"one fraction below the critical stress", 1, 0, 0, 0.1, 0.2, 1.0, 40, 0.0},
        // F 304 1: I = max(H, C) = 0.3; F 304 2: then at most H.
        {"F 304 1", 1, 1, 0, 0.3, 0.2, 1.0, 0, 3.0},
        {"F 304 2", 1, 2, 0, 0.3, 0.2, 1.0, 0, 2.0},
        // Two fractions, G = 0.5 x 5 / 0.5 ... fraction 1 share 0.5 of 0.1 m: G = 2.5 + 10 C.
        {"share", 2, 0, 0, 0.01, 0.2, 0.5, 0, 1.0},
        {"absent from the layer", 2, 0, 0, 0.01, 0.2, 0.0, 0, 0.0},
        {"absent, F 304 1 keeps the settling", 2, 1, 0, 0.01, 0.2, 0.0, 0, 0.1},
        // F 484 1: s = 0.01 / 0.2 + 0.01 / 0.2 = 0.1, I = 0.1 x 10.
        {"F 484 1", 2, 0, 1, 0.01, 0.2, 0.5, 0, 2.6},
        // F 484 2: I = max(0.1, 0.01 / 0.02 x 0.2) = 0.1 (fractions 0.01 each).
        {"F 484 2", 2, 0, 2, 0.01, 0.2, 0.5, 0, 1.0},
        {"F 484 3", 2, 0, 3, 0.01, 0.2, 0.5, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.nf, 2, 2);
        Fint(304) = c.f304;
        Fint(484) = c.f484;
        CohesionTable[1] = c.critical;
        const int cell = bottom(0), b = Cbedcell[cell];
        Faz[bedFace(cell)] = 1.0;
        for (int k = 1; k <= c.nf; ++k) {
            Cconc[k][cell] = c.conc;
            Bconc[k][b] = c.bconc;
            Bsource[k][b] = 0.7;
            BSedDistrib[1][k][b] = k == 1 ? c.share1 : 1.0 - c.share1;
            FallVelocity[k] = 0.01;
        }
        WatchedSource.clear();
        WatchedCell = cell;
        solveConcentrations();
        const std::size_t passes = c.nf == 1 ? 10 * 2 : 2;
        ASSERT_EQ(WatchedSource.size(), passes * c.nf);
        for (std::size_t n = 0; n < passes; ++n)
            EXPECT_NEAR(WatchedSource[n * c.nf], 0.7 + c.pickUp, 1e-12) << "pass " << n;  // replaced, not added
        EXPECT_NEAR(Bsource[1][b], c.pickUp, 1e-12);
    }
}

// A step whose passes leave more than 0.1 % of the sand it moved unbalanced
// takes more passes, up to ten times F 4's, until its books close; one left
// open by less keeps F 4's. The cell above the bed holds the equation
// Cap 1, source S that the recording solver does not solve: S x F 17 x 2.65
// kg unbalanced (26.5 kg for S = 1) against the step's 100 kg of inflow.
// Several fractions keep F 4's passes.
TEST_F(ConcentrationSolution, ClosingPassesOfAStepLeftOpen) {
    struct Case {
        const char* name;
        int nf;
        double source;
        std::size_t passes;
    };
    const Case cases[] = {
        {"nothing unbalanced", 1, 0.0, 2},
        {"26.5 kg of 100 kg open", 1, 1.0, 20},
        {"0.15 kg of 100 kg open", 1, 0.15 / 26.5, 20},
        {"0.05 kg of 100 kg open", 1, 0.05 / 26.5, 2},
        {"two fractions", 2, 1.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        Solves.clear();
        build(c.nf, 1, 2);
        Freal(11) = 2.65;
        RunStepBooks = StepBooks{};
        for (int k = 0; k < BalanceSlots; ++k) FractionInflowMass[k] = FractionDumpedMass[k] = 0.0;
        FractionInflowMass[1] = 100.0;
        const int above = Ccellt[bottom(0)];
        (c.nf == 1 ? Cap : Capm[1])[above] = 1.0;
        (c.nf == 1 ? Csource : Csourcem[1])[above] = c.source;
        solveConcentrations();
        EXPECT_EQ(Solves.size(), c.passes * c.nf);
    }
}

// Where the active layer's content per step, not the transport capacity,
// bounds the pick-up, the erosion follows the time step: the log says so once
// per run, when that holds at more than a tenth of the bed cells. Ten bed
// cells, conc 0: the layer gives 5 (kg/s scale) per step; a capacity of
// 10 x Bconc is bound by it where Bconc is 1, not where it is 1e-4. With F 37 1
// the supply-limited value 5 / 10 lies below an equilibrium value of 1.
// Where every bed cell is bound, the warning adds that the formula and its
// options set no erosion of that step (a sweep of them changes nothing).
TEST_F(ConcentrationSolution, ActiveLayerCapIsWarnedOncePerRun) {
    struct Case {
        const char* name;
        int nf, f37, capped;
        bool warned;
    };
    const Case cases[] = {
        {"pick-up, two of ten bound", 1, 2, 2, true},
        {"pick-up, all ten bound", 1, 2, 10, true},
        {"pick-up, one of ten bound", 1, 2, 1, false},
        {"pick-up, none bound", 1, 2, 0, false},
        {"pick-up of two fractions, two bound", 2, 2, 2, true},
        {"fixed bottom, three bound", 1, 1, 3, true},
        {"fixed bottom, one bound", 1, 1, 1, false},
    };
    const std::string warning = "limited the erosion of ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        resetConcentrationSolutionNotes();
        writeFile("ravavu", "");
        shape.nx1 = 10;
        build(c.nf, c.f37, 2);
        ASSERT_EQ(NoBedCells, 10);
        for (int b = 1; b <= NoBedCells; ++b) {
            Faz[bedFace(Bcellb[b])] = 1.0;
            for (int k = 1; k <= c.nf; ++k) {
                Bconc[k][b] = b <= c.capped ? 1.0 : 1e-4;
                Bfrac1[k][b] = 10.0;
                FallVelocity[k] = 0.01;
                BSedDistrib[1][k][b] = k == 1 ? 1.0 : 0.0;
            }
        }
        auto count = [&] {
            const std::string text = log();
            int n = 0;
            for (std::size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++n;
            return n;
        };
        solveConcentrations();
        solveConcentrations();
        EXPECT_EQ(count(), c.warned ? 1 : 0) << log();
        if (c.warned) {
            EXPECT_NE(log().find(std::to_string(c.capped) + " of 10 bed cells"), std::string::npos) << log();
            EXPECT_EQ(log().find("In every wet bed cell the sand the layer held, not the transport capacity, set the "
                                 "erosion of that step: the formula (F 84), the options of its reference "
                                 "concentration (F 60, F 83) and the grain's critical shear (F 11) did not change "
                                 "it.") != std::string::npos,
                      c.capped == 10)
                << log();
        }
        resetConcentrationSolutionNotes();  // a new run says it again
        solveConcentrations();
        EXPECT_EQ(count(), c.warned ? 2 : 0);
    }
}

// F 303 1 raises the central coefficient of each bottom cell once by the
// settling less the bed-face flux.
TEST_F(ConcentrationSolution, F303_1AddsTheSettlingOnce) {
    build(2, 2, 3);
    Fint(303) = 1;
    const int cell = bottom(0);
    Faz[bedFace(cell)] = 2.0;
    Fflux[bedFace(cell)] = 5.0;
    Capm[1][cell] = 1.0;
    Capm[2][cell] = 1.0;
    solveConcentrations();
    EXPECT_NEAR(Capm[1][cell], 1.0 + 0.01 * 2 * 1000 - 5, 1e-12);
    EXPECT_NEAR(Capm[2][cell], 1.0 + 0.02 * 2 * 1000 - 5, 1e-12);
}

// F 303 2: the bottom cells' own coefficients and a source of min(D, Q) +
// Bsource, no further time term; Bsource is 0 afterwards.
TEST_F(ConcentrationSolution, BottomCellFormOfF303_2) {
    build(2, 2, 2);
    Fint(303) = 2;
    const int cell = bottom(0), b = Cbedcell[cell];
    Cae[cell] = 1.0;
    Cvol[cell] = 0.5;  // 1000 x 0.5 / 10 = 50
    Bfrac1[1][b] = 3.0;
    Bsource[1][b] = 0.7;
    Bconc[1][b] = 0.2;
    Cconc[1][cell] = 0.05;
    WatchedCell = cell;
    solveConcentrations();
    EXPECT_NEAR(Capm[1][cell], 1 + 50 + 3, 1e-12);
    // X = 4, D = 0.5 x 0.1 x 0.5 x 4 = 0.1, Q = (0.2 x 0.5 - 0.05) x 4 = 0.2.
    EXPECT_NEAR(WatchedSource[0], 0.1 + 0.7, 1e-12);
    EXPECT_NEAR(WatchedSource[2], 0.1 + 0.7, 1e-12);
    EXPECT_EQ(Bsource[1][b], 0.0);
}

// F 37 3: the pick-up of each pass from the layers that may erode, and the
// bed change computeBedmove makes of it after every pass. Two equal columns; layer 1 of 0.1 m holds
// both fractions in equal shares at a solid fraction of 0.4 (F 26 0.5 is not
// used), A = Az = 1, C = 0.08 of fraction 1 and none of fraction 2 (whose
// pick-up and bed change stay 0), 30 Pa of bed shear.
//   Settling d = 0.01 x 1 x 1000 x C = 0.8; eroded rate r = 0.5 x 0.4 x -e x
//   1000 / 10 = 20 (-e); target cap 10 K with K = 0.5 x Bconc.
//   Bed change of fraction 1: (0.08 x 0.01 - P / 1000) x 10 / 0.4
//   = 0.025 (0.8 - P); mass per metre of it 1000 x 2.65 x 0.4 = 1060.
// Every pass recomputes the step's pick-up within e = -a, at least -0.1 (the
// layers), whatever the pass before moved (the stale bed change is cleared
// first); only the critical stress and the cohesion read that move.
TEST_F(ConcentrationSolution, PickUpOfF37_3) {
    struct Case {
        const char* name;
        int f441, f385, f304;
        double active, critical, cohesion, bconc;
        double firstPickUp, secondPickUp;  // fraction 1, pass 1 and 2
        double bedmove;                    // after pass 2
    };
    const Case cases[] = {
        // a = 0.05: r = 1, P = 1.8, Bedmove -0.025, in both passes (the
        // second took e = -0.075 from the first's move, P = 2.3: a step's
        // erosion grew with its passes).
        {"sum of the rates", 1, 0, 0, 0.05, 0, 0, 4.0, 1.8, 1.8, -0.025},
        // P = max(1, 0.8) = 1, Bedmove -0.005.
        {"larger of the rates", 0, 0, 0, 0.05, 0, 0, 4.0, 1.0, 1.0, -0.005},
        // a = 0.12 is held at -0.1: r = 2, P = 2.8, Bedmove -0.05.
        {"erosion beyond the layers", 1, 0, 0, 0.12, 0, 0, 4.0, 2.8, 2.8, -0.05},
        // Not yet eroding in pass 1; after it Bedmove -0.025: nothing more.
        {"below the critical stress once eroding", 1, 0, 0, 0.05, 40, 0, 4.0, 1.8, 0.0, 0.02},
        {"below the cohesion once eroding", 1, 2, 0, 0.05, 0, 40, 4.0, 1.8, 0.0, 0.02},
        {"cohesion with F 385 1", 1, 1, 0, 0.05, 0, 40, 4.0, 1.8, 1.8, -0.025},
        // K = 0.01: P = 0.1, Bedmove 0.0175 (deposition); pass 2: H = 1.8
        // (it was 1.45 from the first pass's deposit), P = 0.1, also below
        // the critical stress.
        {"target", 1, 0, 0, 0.05, 0, 0, 0.02, 0.1, 0.1, 0.0175},
        {"below the critical stress while depositing", 1, 0, 0, 0.05, 40, 0, 0.02, 0.1, 0.1, 0.0175},
        // F 304 1: K = max(0.01, C) = 0.08, P = 0.8 = d, Bedmove 0; F 304 2:
        // then at most 0.02, P = 0.2, Bedmove 0.015.
        {"F 304 1", 1, 0, 1, 0.05, 0, 0, 0.02, 0.8, 0.8, 0.0},
        {"F 304 2", 1, 0, 2, 0.05, 0, 0, 0.02, 0.2, 0.2, 0.015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        Fint(385, 1) = c.f385;
        shape.nx1 = 2;
        build(2, 3, 2);
        ASSERT_EQ(NoBedCells, 2);
        ASSERT_NE(Bsolidfraction, nullptr);
        ASSERT_TRUE(Bcohesion || c.f385 == 0);
        Fint(441) = c.f441;
        Fint(304) = c.f304;
        Freal(106) = c.active;
        CohesionTable[1] = c.critical;
        for (int b = 1; b <= NoBedCells; ++b) {
            const int cell = Bcellb[b];
            for (int l = 0; l <= Fint(134); ++l) Bsolidfraction[l][b] = 0.4;
            if (Bcohesion) Bcohesion[1][b] = c.cohesion;
            Faz[bedFace(cell)] = 1.0;
            Barea[b] = 1.0;
            Cconc[1][cell] = 0.08;
            Bconc[1][b] = c.bconc;
            Bsource[1][b] = 0.7;
            Bedmove[b] = 0.3;  // stale: no pick-up in pass 1 if it were kept
            for (int k = 1; k <= 2; ++k) Bupflux[k][b] = Bbedchange[k][b] = 9.0;
        }
        DepositedMass = 5.0;
        BedChangeMass = 10.0;
        WatchedSource.clear();
        WatchedCell = bottom(0);
        solveConcentrations();
        ASSERT_EQ(WatchedSource.size(), 4u);
        EXPECT_NEAR(WatchedSource[0], 0.7 + c.firstPickUp, 1e-9);
        EXPECT_NEAR(WatchedSource[2], 0.7 + c.secondPickUp, 1e-9);
        for (int b = 1; b <= NoBedCells; ++b) {
            SCOPED_TRACE(b);
            EXPECT_NEAR(Bupflux[1][b], c.secondPickUp, 1e-9);
            EXPECT_EQ(Bupflux[2][b], 0.0);
            EXPECT_EQ(Bsource[1][b], 0.7);
            EXPECT_NEAR(Bbedchange[1][b], c.bedmove, 1e-12);
            EXPECT_EQ(Bbedchange[2][b], 0.0);
            EXPECT_NEAR(Bedmove[b], c.bedmove, 1e-12);
        }
        // Only the last pass's mass, of both columns.
        EXPECT_NEAR(DepositedMass, 2 * 1060 * c.bedmove, 1e-9);
        EXPECT_NEAR(BedChangeMass, 10 + 2 * 1060 * c.bedmove, 1e-9);
    }
}

// The erosion allowed in one pass by F 447, on a stack of layers 0..3 of
// 0.3, 0.2, 0.1 and 0.05 m (top layer 3), a = 0.04, Bedmove -0.01 (the
// pass before's, which 0 and 1 no longer add),
// d1 = 0.001, d2 = 0.0005, Bbedchange 0.0002 and -0.0004.
TEST_F(ConcentrationSolution, ErosionLimitTable) {
    Fint(134) = 3;
    build(2, 3, 1);
    const int b = 1;
    const double thickness[] = {0.3, 0.2, 0.1, 0.05};
    for (int l = 0; l <= 3; ++l) BSedDistrib[l][0][b] = thickness[l];
    BSedDistrib[3][1][b] = 0.25;
    BSedDistrib[3][2][b] = 0.75;
    BlayerTop[b] = 3;
    Bedmove[b] = -0.01;
    Bbedchange[1][b] = 0.0002;
    Bbedchange[2][b] = -0.0004;
    struct Case {
        int f447;
        double limit;
        int layer;
    };
    const Case cases[] = {
        {0, 0.04, 3},
        {1, 0.001, 3},
        {2, 0.01, 3},
        {3, 0.04, 3},
        {4, 0.0004, 3},
        {5, std::min(0.0008 * 0.5 / 0.3, 0.0009 * 0.5 / 0.8), 3},
        {6, 0.001, 3},
        {7, 0.04, 3},
        {8, 0.05, 2},  // the top layer exactly: the layer below bounds it
        {9, 0.15, 1},
        {12, 0.04, 3},  // not defined: as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f447);
        Fint(447) = c.f447;
        BlayerLimit[b] = -1;
        EXPECT_NEAR(erosionLimit(b, 0.04), -c.limit, 1e-15);
        EXPECT_EQ(BlayerLimit[b], c.layer);
    }
    // However far the pass before eroded or filled, 0 allows the active
    // layer; a limit beyond the layers down to 1, and one of 0.
    Fint(447) = 0;
    for (double move : {-1.0, 1.0}) {
        Bedmove[b] = move;
        EXPECT_NEAR(erosionLimit(b, 0.04), -0.04, 1e-15);
    }
    EXPECT_NEAR(erosionLimit(b, 0.5), -0.5, 1e-15);
    EXPECT_EQ(BlayerLimit[b], 0);
    EXPECT_EQ(erosionLimit(b, 0.0), 0.0);
    Fint(447) = 12;
    erosionLimit(b, 0.04);
    const std::string text = log();
    const std::string warning = "Warning: F 447 12 is not defined, option 0 is used\n";
    EXPECT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find(warning), text.rfind(warning));  // once per run

    // One fraction: F 447 5 takes fraction 1 alone.
    resetCaseState();
    build(1, 3, 1);
    BSedDistrib[1][1][1] = 0.45;
    Bbedchange[1][1] = 0.0002;
    Fint(447) = 5;
    EXPECT_NEAR(erosionLimit(1, 0.04), -0.0008 * 0.5 / 0.5, 1e-15);
}

TEST_F(ConcentrationSolution, SaturationFactor) {
    build(2, 2, 1);
    const int cell = bottom(0), b = Cbedcell[cell];
    struct Case {
        double c1, c2, bconc2, factor;
    };
    const Case cases[] = {
        {0.05, 0.05, 0.1, 1.0},     // s = 1: saturated
        {0.08, 0.05, 0.1, 1.0},     // s = 1.3
        {0.02, 0.03, 0.1, 2.0},     // s = 0.5
        {0.0005, 0.0005, 0.1, 1.0}, // s = 0.01: almost clear
        {0.02, 5.0, 1e-9, 1 / 0.2}, // fraction 2 without a reference does not count
    };
    for (const Case& c : cases) {
        Bconc[1][b] = 0.1;
        Bconc[2][b] = c.bconc2;
        Cconc[1][cell] = c.c1;
        Cconc[2][cell] = c.c2;
        EXPECT_NEAR(saturationFactor(b), c.factor, 1e-12) << c.c1 << " " << c.c2;
    }
}

// Sideways near-bed transport on three columns along x: from the middle
// column downslope (+x) whichever way the flow runs along y. With a Shields
// ratio 4 and F 78 0.6: D = 0.6 x 0.5 x 0.6 = 0.18, across the east face of
// 0.5 m2: q = 90, m = 90 x C.
TEST_F(ConcentrationSolution, BedloadDirection) {
    struct Case {
        const char* name;
        double v, layer0, shear;
        double moved;
    };
    const Case cases[] = {
        {"flow along +y", 1.0, 1.0, 1.0, 0.9},
        {"flow along -y", -1.0, 1.0, 1.0, 0.9},
        {"layer 0 thinner than a grain", 1.0, 0.001, 1.0, 0.0},
        {"no shear", 1.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        shape.nx1 = 3;
        shape.nz = 1;
        build(2, 1, 1);
        Freal(11, 1) = 2.65;
        Freal(11, 2) = -0.047;
        Freal(78, 2) = 0.6;
        slopeForSidewaysTransport(1);
        const int west = bottom(0), mid = bottom(1), east = bottom(2);
        ASSERT_GT(Fax[Csurfe[mid]], 0.0);
        for (int cell : {west, mid, east}) {
            Cyvel[cell] = c.v;
            Ckinen[cell] *= c.shear;
            BSedDistrib[0][0][Cbedcell[cell]] = c.layer0;
            Csourcem[1][cell] = 1.0;
        }
        Cconc[1][mid] = 0.01;
        bedloadDirection(1);
        const double moved = c.moved * Fax[Csurfe[mid]] / 0.5;
        EXPECT_NEAR(Csourcem[1][mid], 1.0 - moved, 1e-12);
        EXPECT_NEAR(Csourcem[1][east], 1.0 + moved, 1e-12);
        EXPECT_EQ(Csourcem[1][west], 1.0);
        EXPECT_TRUE(std::isfinite(Csourcem[1][mid]));
        EXPECT_EQ(Csourcem[2][east], 0.0);
    }
}

// When each variant carries the near-bed transport sideways: F 78 1 in pass
// 1, F 78 3 in pass F 4 / 2; concSolve1 never, concSolve2 only for F 78 3,
// concSolve3 only for F 78 1. Seen as the source the east cell has at each
// solve of fraction 1.
TEST_F(ConcentrationSolution, SidewaysTransportSchedule) {
    struct Case {
        int nf, f37, f303, f78, passes;
        std::vector<int> at;  // passes in which it runs
    };
    const Case cases[] = {
        {1, 1, 0, 1, 4, {}}, {1, 1, 0, 3, 4, {}},
        {1, 2, 0, 1, 4, {}}, {1, 2, 0, 3, 4, {2}},
        {2, 1, 0, 1, 4, {1}}, {2, 1, 0, 3, 4, {2}},
        {2, 2, 0, 1, 4, {1}}, {2, 2, 0, 3, 5, {2}},
        {2, 2, 2, 1, 4, {1}}, {2, 2, 2, 3, 4, {2}},
        {2, 3, 0, 1, 4, {1}}, {2, 3, 0, 3, 4, {}},
        {2, 2, 0, 1, 1, {}}, {2, 2, 0, 3, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nf) + " fractions, F 37 " + std::to_string(c.f37) + ", F 303 " +
                     std::to_string(c.f303) + ", F 78 " + std::to_string(c.f78) + ", passes " +
                     std::to_string(c.passes));
        resetCaseState();
        WatchedSource.clear();
        Solves.clear();
        shape.nx1 = 2;
        shape.nz = 1;
        Fint(78, 1) = c.f78;
        build(c.nf, c.f37, c.passes);
        Fint(303) = c.f303;
        Freal(11, 1) = 2.65;
        Freal(11, 2) = -0.047;
        Freal(78, 2) = 0.6;
        slopeForSidewaysTransport(1);
        const int west = bottom(0), east = bottom(1);
        // The west cell holds 0.01 (F 37 1 pins it there: large supply, the
        // equilibrium value 0.01); the east cell takes up nothing.
        Cconc[1][west] = 0.01;
        Bconc[1][Cbedcell[west]] = 0.01 * c.nf;
        BSedDistrib[1][0][Cbedcell[west]] = 100.0;
        Bfrac1[1][Cbedcell[west]] = 1.0;
        WatchedCell = east;
        solveConcentrations();
        std::vector<int> at;
        for (std::size_t s = 0; s < Solves.size(); ++s)
            if (Solves[s].k == 1 && WatchedSource[s] > 0.1) at.push_back(static_cast<int>(s) / c.nf);
        EXPECT_EQ(at, c.at);
    }
}

// The layer supply over the 3 x 3 columns (F 160) and the non-erodible level
// factor, seen through the supply-limited pinned value of F 37 1 (c =
// E x 0.5 / 10 / W with W = 1, no neighbour terms) and the pick-up of F 37 2
// (P = E x 0.5 / 10 when the target is large).
TEST_F(ConcentrationSolution, LayerSupplyOfF160) {
    shape.nx1 = 3;
    shape.ny = 3;
    shape.nz = 1;
    build(2, 1, 1);
    Fint(160) = 1;
    Freal(26) = 0.5;
    // Layer-1 content of fraction 1 in column n: 1000 x 0.5 x 0.01 n.
    auto content = [](int b) { return 1000.0 * 0.5 * 0.01 * b; };
    for (int b = 1; b <= NoBedCells; ++b) {
        BSedDistrib[1][0][b] = 0.01 * b;
        Bconc[1][b] = 1e6;
        Bfrac1[1][b] = 1.0;
    }
    solveConcentrations();
    auto supplied = [&](int ix, int iy) { return Cconc[1][bottom(ix, iy)] * 10 / 0.5; };
    auto bed = [&](int ix, int iy) { return Cbedcell[bottom(ix, iy)]; };
    double middle = 4 * content(bed(1, 1));
    for (int n : {bed(0, 1), bed(2, 1), bed(1, 0), bed(1, 2)}) middle += 2 * content(n);
    for (int n : {bed(0, 0), bed(2, 0), bed(0, 2), bed(2, 2)}) middle += content(n);
    EXPECT_NEAR(supplied(1, 1), middle / 16, 1e-9);
    const double corner = (4 * content(bed(0, 0)) + 2 * content(bed(1, 0)) + 2 * content(bed(0, 1)) + content(bed(1, 1))) / 9;
    EXPECT_NEAR(supplied(0, 0), corner, 1e-9);

    // F 37 2, F 160 1: the corners of the middle column lie 0, half, full and
    // twice the layer-1 thickness above the non-erodible level, and one of
    // them below it: (0 + 0.5 + 1 + 1) / 4.
    resetCaseState();
    build(2, 2, 1);
    Fint(160) = 1;
    Freal(26) = 0.5;
    const int b = bed(1, 1), cell = bottom(1, 1);
    BSedDistrib[1][0][b] = 0.2;
    Bconc[1][b] = 1e6;
    const int i = Bkooi[b], j = Bkooj[b];
    const double above[4] = {-0.1, 0.1, 0.2, 0.4};
    const int corners[4][2] = {{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}};
    for (int p = 0; p < 4; ++p) Surfaces[3][corners[p][0]][corners[p][1]] = zval[corners[p][0]][corners[p][1]][1] - above[p];
    WatchedCell = cell;
    solveConcentrations();
    const double e = 1000.0 * Barea[b] * 0.5 * 0.2;
    EXPECT_NEAR(WatchedSource[0], e * 0.625 * 0.5 / 10, 1e-9);
}

// The deeper layers (F 134 > 2) add to the supply down to the first armour
// layer: fraction 1 above 0.01 while the shear is below 485.595 d1.
TEST_F(ConcentrationSolution, DeeperLayersStopAtTheArmour) {
    Fint(134) = 4;
    shape.nz = 1;
    build(2, 1, 1);
    Freal(26) = 0.5;
    const int cell = bottom(0), b = Cbedcell[cell];
    Bconc[1][b] = 1e6;
    Bfrac1[1][b] = 1.0;
    for (int l = 1; l <= 4; ++l) BSedDistrib[l][0][b] = 0.1;
    BSedDistrib[2][1][b] = 0.005;  // fine: adds
    BSedDistrib[2][2][b] = 0.995;
    BSedDistrib[3][1][b] = 0.5;    // armour at 30 Pa < 485.595 x 0.1
    BSedDistrib[4][1][b] = 0.5;
    Diameter[1] = 0.1;
    solveConcentrations();
    const double e = 1000.0 * Barea[b] * 0.1 * (0.5 + 0.005);
    EXPECT_NEAR(Cconc[1][cell] * 10 / 0.5, e, 1e-9);
    // A shear above the armour's: every layer adds.
    Diameter[1] = 0.01;
    Ckinen[cell] = 20.0;  // 6000 Pa
    solveConcentrations();
    EXPECT_NEAR(Cconc[1][cell] * 10 / 0.5, 1000.0 * Barea[b] * 0.1 * (0.5 + 0.005 + 0.5 + 0.5), 1e-9);
}

// With the built solvers: the bottom cell pinned at the equilibrium value in
// every pass, and the cell above solved against it (one fraction and two).
TEST_F(ConcentrationSolution, RealSolversSolveAgainstThePinnedBottom) {
    for (int nf : {1, 2}) {
        SCOPED_TRACE(nf);
        resetCaseState();
        build(nf, 1, 3);
        setConcentrationSolvers(nullptr);
        const int cell = bottom(0), above = Ccellt[cell], b = Cbedcell[cell];
        double* cap = nf == 1 ? Cap : Capm[1];
        double* source = nf == 1 ? Csource : Csourcem[1];
        double* down = nf == 1 ? Cab : Cfrac1[1];
        cap[cell] = 20.0;
        cap[above] = 4.0;
        down[above] = 1.0;
        source[above] = 0.02;
        Bfrac1[1][b] = 10.0;
        Bconc[1][b] = 0.004 * nf;  // c_eq 0.004 whatever the share
        solveConcentrations();
        EXPECT_NEAR(Cconc[1][cell], 0.004, 1e-15);
        EXPECT_NEAR(Cconc[1][above], (1.0 * 0.004 + 0.02) / 4.0, 1e-12);
        EXPECT_EQ(cap[cell], 1e30);
    }
}

}  // namespace concentration_solution_test
}  // namespace

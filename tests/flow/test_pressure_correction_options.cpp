// Options of the pressure correction on the box grid: what each one does to
// the assembled equation, which corrections run before the solve, the second
// correction pass, the work after the correction and the continuity
// statistics. Both forms are run: the main flow loop's phase and the step of
// the per-equation drivers, which lacks some of the options.
#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_correction.h"
#include "core/flow/flow_phases.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/section_discharge.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <omp.h>
#include <string>
#include <vector>

namespace {
namespace pressure_correction_options_test {

namespace {

// Geometry of every grid below: cells 1 m along x, 2 m along y, 0.5 m high,
// so a top or bottom face has 2 m2, Ckdist is 0.25 and Cvol 1 m3.
constexpr double CellDz = 0.5;
// The product of dx and dy as build sets them, 1.0 x 2.0. The expected coefficients below are
// worked out from it, so it has to change together with those two lengths.
constexpr double PlanArea = 2.0;
// Written to F 17 by build and used again in the expected values, so grid state and expectation
// share one number.
constexpr double TimeStep = 2.0;  // F 17

// Cells are numbered from 1, and a neighbour index of 0 or less means there is no cell on that
// side. A one-cell column is therefore top and bottom at once.
bool isTop(int c) { return Ccellt[c] <= 0; }
bool isBottom(int c) { return Ccellb[c] <= 0; }
// Each comparison adds 0 or 1. On a 3 x 3 plan this gives 2 for a corner, 3 for an edge cell and 4
// for the middle one, which is how steepCorner and cornerRule tell them apart.
int horizontalNeighbours(int c) {
    return (Ccelle[c] > 0) + (Ccellw[c] > 0) + (Ccelln[c] > 0) + (Ccells[c] > 0);
}

// What a step leaves in the equation arrays.
struct Snapshot {
    // Copies, not pointers, so a snapshot keeps its values when a later step or build overwrites
    // the global arrays.
    std::vector<double> cap, caw, cas, cae, can, cat, cab, source, cf, u, v, w, p, flux;
    void take() {
        // Takes n + 1 values because the arrays are used from index 1. Entry 0 comes along, so a
        // snapshot is indexed with the same cell number as the global array.
        auto copy = [](const double* a, int n) { return std::vector<double>(a, a + n + 1); };
        cap = copy(Cap, NoCells), caw = copy(Caw, NoCells), cas = copy(Cas, NoCells), cae = copy(Cae, NoCells);
        can = copy(Can, NoCells), cat = copy(Cat, NoCells), cab = copy(Cab, NoCells);
        source = copy(Csource, NoCells), cf = copy(Cf, NoCells);
        u = copy(Cxvel, NoCells), v = copy(Cyvel, NoCells), w = copy(Czvel, NoCells), p = copy(Cpres, NoCells);
        flux = copy(Fflux, NoSurfaces);
    }
};

// Each test calls build, switches on the options it is about, runs step in one of its two forms
// and compares the global arrays with a Snapshot or a hand-made expectation. The state is global,
// so options have to be set after build, which starts again from a reset case.
class PressureOptions : public CaseFolderTest {
protected:
    // Kept as a member because build reads the bed height back from it for the pressures.
    BoxGridShape spec;
    bool levelWork = false;  // allocate the level changes of F 36 50

    // The notes and warnings are reset for each test, as the test of the K 3 fallback counts a
    // message that may appear once only.
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetFlowCorrectionNotes();
        resetRelaxationWarnings();
        ensureDischargeGroups();
        PauseFlag = 0;
        SlideMode = 0;
        NoInterfaceFaces = 0;
        Iter = 1;
    }
    // These are globals that outlive the fixture, so whatever a test left in them would reach the
    // next test in the same process. The base class goes last, after the values set here are back.
    void TearDown() override {
        PauseFlag = 0;
        SlideMode = 0;
        NoInterfaceFaces = 0;
        Iter = 0;
        for (double& q : GroupDischarge) q = 0;
        CaseFolderTest::TearDown();
    }

    // A grid with every optional array the options need, and a flow state
    // with defects in every cell. No solve, no level anchoring and no top-cell
    // pin unless a test asks for them.
    void build(int nx1, int ny, int nz, int nx2 = 0, double dz = CellDz) {
        // Starting from a reset lets a test call build several times, once per table row or for a
        // second, comparable run.
        resetCaseState();
        resetEquationContext();
        // These options are on only while buildBoxGrid runs, so that it allocates the arrays
        // belonging to them. They are cleared right after it, which leaves the arrays in place and
        // the options off. Setting one of them before build has no effect on the step.
        Fint(171) = 3;        // CinvAp2 and the pseudo-velocities
        Fint(65, 4) = 2;      // parent cells
        Fint(236, 1) = 1;     // slide water levels
        // Has to be in place before buildBoxGrid, so a test sets levelWork first and calls build
        // afterwards.
        if (levelWork) Fint(36) = 50;
        spec = BoxGridShape{};
        spec.nx1 = nx1, spec.nx2 = nx2, spec.ny = ny, spec.nz = nz;
        spec.dx = 1.0, spec.dy = 2.0, spec.dz = dz;
        buildBoxGrid(spec);
        Fint(171) = 0, Fint(65, 4) = 0, Fint(236, 1) = 0;
        // The solved correction is read through Cf, by the snapshots too, so it must point at the
        // pressure correction array of the newly built grid.
        Cf = Cpcorr;
        Freal(17) = TimeStep;
        Fint(206) = 0;
        Fint(181) = 1;
        // Leaves out the solve. The tests that need a real correction set F 258 back to 0 after
        // build.
        Fint(258) = 1;
        // Holds back the pinning of top cells that F 181 would otherwise bring in the main loop.
        // The F 181 rows set this to 0 to get it.
        Fint(357, 1) = -1;
        K4Sweeps[4] = 200;
        // The factor 0.5 that the second-pass test expects on each pass's pressure correction.
        PressureRelaxation = 0.5;
        for (int e = 1; e < MaxEquations; ++e) ResidualScale[e] = 1.0, MaxResidual[e] = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            CinvAp[c] = 0.01;
            CinvAp2[c] = 0.01;
            // The index inside sine and cosine makes the velocities differ from cell to cell, so
            // the face fluxes do not cancel and the source terms are not all zero.
            Cxvel[c] = 0.5 + 0.2 * std::sin(1.7 * c);
            Cyvel[c] = 0.1 * std::cos(2.3 * c);
            Czvel[c] = 0.05 * std::sin(0.9 * c);
            // Hydrostatic: 9810 times the water above the cell centre. With a depth of 1.5 m, a
            // centre 0.25 m above the bed gets 9810 x 1.25 = 12262.5.
            Cpres[c] = 9810.0 * (Bdepth[Cbedcell[c]] - (Czcenter[c] - spec.bed));
        }
    }

    // The comma expression gives the per-equation form, called for its effect only, the same int
    // result as the main loop's phase. The argument m is the inner iteration and matters only to
    // tests that pass it.
    static int step(bool mainLoop, int m = 1) {
        return mainLoop ? pressureCorrectionStep(m) : (pressureCorrection(m), 0);
    }
};

// ------------------------------------------------------------- assembly

struct AssemblyCase {
    // One row is two runs on the same grid: prepare applies to both, options only to the second.
    // The functions cap and sourceOf turn the first run's result into what the second must give.
    const char* name;
    int nx, ny, nz;
    bool mainLoop;
    int threads;                                  // F 206
    void (*prepare)();                            // both runs
    void (*options)();                            // the run under test only
    double (*cap)(int c, const Snapshot& base);   // expected Cap
    double sourceFactor;                          // expected Csource / base Csource
    double (*sourceOf)(int c);                    // per cell, when the factor is not uniform
};

// Stands in where a row needs no preparation. The test calls prepare without a null check, so the
// field may not be nullptr, unlike sourceOf.
void nothing() {}
// For rows where the option must have no effect on the central coefficient, mostly the form or
// thread setting that lacks it.
double same(int c, const Snapshot& base) { return base.cap[c]; }
// With the constants above this is 2 / (2 x 9.81), about 0.102.
double freeSurface() { return PlanArea / (TimeStep * 9.81); }

// On a 3 x 3 plan the four corners get a tiny inverse coefficient, the edge
// cells 1 and the middle 1000: the central coefficients of a corner's two
// neighbours are then more than ten times its own.
void steepCorner() {
    // The first loop gives the middle cell 1.0 as well and the second overwrites it, so their
    // order matters.
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = horizontalNeighbours(c) == 2 ? 1e-3 : 1.0;
    for (int c = 1; c <= NoCells; ++c)
        if (horizontalNeighbours(c) == 4) CinvAp[c] = 1000.0;
}
// A corner has two neighbours that do not face each other; a cell between two opposite neighbours
// also has two but is left alone. In a one-cell column the coefficient is lifted to a tenth of the
// larger neighbour's: with 1 of its own and neighbours of 50 and 20 it becomes 5.
double cornerRule(int c, const Snapshot& base) {
    const bool corner = horizontalNeighbours(c) == 2 && !(Ccelle[c] > 0 && Ccellw[c] > 0) &&
                        !(Ccelln[c] > 0 && Ccells[c] > 0);
    if (!corner || !isTop(c) || !isBottom(c)) return base.cap[c];
    double cap = base.cap[c];
    for (int x : {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]})
        if (x > 0) cap = std::max(cap, 0.1 * base.cap[x]);
    // Reads the neighbours from the base snapshot, so the result does not depend on the order in
    // which cells are visited.
    return cap;
}

// Marks cells 3, 6, 9 and so on, which gives every grid used with it both marked and unmarked
// cells.
void markTriangles() {
    for (int c = 1; c <= NoCells; ++c) Ctrekant[c] = c % 3 == 0 ? 1 : 0;
}
double halvedOnTriangles(int c) { return Ctrekant[c] != 0 ? 0.5 : 1.0; }

// Side coefficients towards an existing neighbour are lifted to 5 % of the old central one, and
// the central one becomes the new sum. With a central 100, verticals of 48 and 48 and four sides
// of 1, the sides become 5 and the sum 116. A side without a neighbour keeps its value.
double raisedHorizontals(int c, const Snapshot& base) {
    const double g = 0.05 * base.cap[c];
    double sum = base.cat[c] + base.cab[c];
    for (int k = 0; k < 4; ++k) {
        const int x = k == 0 ? Ccellw[c] : k == 1 ? Ccells[c] : k == 2 ? Ccelle[c] : Ccelln[c];
        const double a = k == 0 ? base.caw[c] : k == 1 ? base.cas[c] : k == 2 ? base.cae[c] : base.can[c];
        sum += x > 0 ? std::max(a, g) : a;
    }
    // The floor keeps the central coefficient above zero even if all six coefficients vanish.
    return std::max(sum, 1e-10);
}

// For most options one row shows the effect and others, with same, show the form, thread setting
// or grid where it must be absent. Some expected additions in numbers: F 419 3 splits 0.102 over
// three cells, 0.034 each; F 296 2 adds 1 / 29430, about 3.4e-5; F 296 3 multiplies that by 3 x 4
// = 12 from F 33 and F 105; F 296 4 adds 2 x 9810 / 0.5 = 39240 to top cells. A pinned top cell
// gets 1e20 whatever it had.
const AssemblyCase AssemblyCases[] = {
    {"F 419 1 every cell", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(419) = 1; },
     [](int c, const Snapshot& b) { return b.cap[c] + freeSurface(); }, 1.0, nullptr},
    {"F 419 2 top cells", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(419) = 2; },
     [](int c, const Snapshot& b) { return b.cap[c] + (isTop(c) ? freeSurface() : 0.0); }, 1.0, nullptr},
    {"F 419 3 spread over the column", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(419) = 3; },
     [](int c, const Snapshot& b) { return b.cap[c] + freeSurface() / 3; }, 1.0, nullptr},
    {"F 419 3 one-cell columns", 2, 2, 1, true, 0, nothing, [] { Fint(36) = 1, Fint(419) = 3; },
     [](int c, const Snapshot& b) { return b.cap[c] + freeSurface(); }, 1.0, nullptr},
    {"F 419 without free surface", 2, 2, 3, true, 0, nothing, [] { Fint(419) = 1; }, same, 1.0, nullptr},
    {"F 419 per-equation drivers", 2, 2, 3, false, 0, nothing, [] { Fint(36) = 1, Fint(419) = 1; }, same, 1.0,
     nullptr},
    {"F 419 parallel", 2, 2, 3, true, 2, nothing, [] { Fint(36) = 1, Fint(419) = 1; }, same, 1.0, nullptr},

    {"F 296 1 halves the defect", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(296) = 1; }, same, 0.5,
     nullptr},
    {"F 296 1 per-equation drivers", 2, 2, 3, false, 0, nothing, [] { Fint(36) = 1, Fint(296) = 1; }, same, 0.5,
     nullptr},
    {"F 296 1 without free surface", 2, 2, 3, true, 0, nothing, [] { Fint(296) = 1; }, same, 1.0, nullptr},
    {"F 296 2 bottom storage up the column", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 2, Fint(296) = 2; },
     [](int c, const Snapshot& b) { return b.cap[c] + 0.25 * 2 * PlanArea / (9810 * TimeStep * 1.5); }, 1.0,
     nullptr},
    {"F 296 3 times the inner iterations and F 105", 2, 2, 3, false, 0, nothing,
     [] { Fint(36) = 2, Fint(296) = 3, Fint(33, 2) = 3, Fint(105) = 4; },
     [](int c, const Snapshot& b) { return b.cap[c] + 12 * 0.25 * 2 * PlanArea / (9810 * TimeStep * 1.5); }, 1.0,
     nullptr},
    {"F 296 2 not with F 36 1", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(296) = 2; }, same, 1.0, nullptr},
    {"F 296 4 top cells", 2, 2, 3, true, 0, nothing, [] { Fint(36) = 1, Fint(296) = 4, Kreal(3, 4) = 0.5; },
     [](int c, const Snapshot& b) { return b.cap[c] + (isTop(c) ? PlanArea * 9810 / 0.5 : 0.0); }, 1.0, nullptr},
    {"F 296 parallel", 2, 2, 3, true, 2, nothing, [] { Fint(36) = 1, Fint(296) = 4, Kreal(3, 4) = 0.5; }, same, 1.0,
     nullptr},

    {"F 104 cells with at most one side neighbour", 3, 1, 1, true, 0, nothing, [] { Fint(104) = 3; },
     [](int c, const Snapshot& b) { return b.cap[c] + (horizontalNeighbours(c) <= 1 ? 3.0 : 0.0); }, 1.0, nullptr},
    {"F 104 per-equation drivers", 3, 1, 1, false, 0, nothing, [] { Fint(104) = 3; },
     [](int c, const Snapshot& b) { return b.cap[c] + (horizontalNeighbours(c) <= 1 ? 3.0 : 0.0); }, 1.0, nullptr},
    {"F 104 columns of two cells", 3, 1, 2, true, 0, nothing, [] { Fint(104) = 3; }, same, 1.0, nullptr},
    {"F 104 parallel", 3, 1, 1, true, 2, nothing, [] { Fint(104) = 3; }, same, 1.0, nullptr},

    {"F 184 4 corner of one-cell columns", 3, 3, 1, true, 0, steepCorner, [] { Fint(184) = 4; }, cornerRule, 1.0,
     nullptr},
    {"F 184 4 per-equation drivers", 3, 3, 1, false, 0, steepCorner, [] { Fint(184) = 4; }, same, 1.0, nullptr},
    {"F 184 4 columns of two cells", 3, 3, 2, true, 0, steepCorner, [] { Fint(184) = 4; }, same, 1.0, nullptr},

    {"F 181 pins top cells in the main loop", 2, 2, 2, true, 0, nothing, [] { Fint(357, 1) = 0; },
     [](int c, const Snapshot& b) { return isTop(c) ? 1e20 : b.cap[c]; }, 1.0, nullptr},
    {"F 181 not in the per-equation drivers", 2, 2, 2, false, 0, nothing, [] { Fint(357, 1) = 0; }, same, 1.0,
     nullptr},
    {"F 36 13 pins top cells in the per-equation drivers", 2, 2, 2, false, 0, nothing,
     [] { Fint(357, 1) = 0, Fint(181) = 0, Fint(183) = 100, Fint(36) = 13; },
     [](int c, const Snapshot& b) { return isTop(c) ? 1e20 : b.cap[c]; }, 1.0, nullptr},
    {"F 36 13 not in the main loop", 2, 2, 2, true, 0, nothing,
     [] { Fint(357, 1) = 0, Fint(181) = 0, Fint(183) = 100, Fint(36) = 13; }, same, 1.0, nullptr},
    {"F 181 pins top cells, parallel", 2, 2, 2, true, 2, nothing, [] { Fint(357, 1) = 0; },
     [](int c, const Snapshot& b) { return isTop(c) ? 1e20 : b.cap[c]; }, 1.0, nullptr},

    // Thin layers: the side coefficients are far below 5 % of the vertical ones.
    {"F 373 1 raises side coefficients, parallel", 3, 3, 3, true, 2, nothing, [] { Fint(373) = 1; },
     raisedHorizontals, 1.0, nullptr},
    {"F 373 1 serial", 3, 3, 3, true, 0, nothing, [] { Fint(373) = 1; }, same, 1.0, nullptr},
    {"F 373 1 per-equation drivers", 3, 3, 3, false, 2, nothing, [] { Fint(373) = 1; }, same, 1.0, nullptr},

    {"F 235 7 halves the defect of triangle cells", 3, 2, 2, true, 0, markTriangles, [] { Fint(235) = 7; }, same,
     1.0, halvedOnTriangles},
    {"F 235 7 per-equation drivers", 3, 2, 2, false, 0, markTriangles, [] { Fint(235) = 7; }, same, 1.0,
     halvedOnTriangles},
};

// The second step needs no new grid: with the solve off, the first leaves velocities and pressures
// as they were, so both assemble from the same state and differ only by the options.
TEST_F(PressureOptions, AssemblyOptions) {
    for (const AssemblyCase& k : AssemblyCases) {
        SCOPED_TRACE(k.name);
        // The thin grid is chosen by the text of the row's name. A row for F 373 must keep that
        // text, or it runs on 0.5 m layers.
        const bool thin = std::string(k.name).find("F 373") != std::string::npos;
        build(k.nx, k.ny, k.nz, 0, thin ? 0.02 : CellDz);
        Fint(206) = k.threads;
        // Comes after build and after F 206 is set, because each row has its own grid and thread
        // setting.
        if (k.threads > 0) setChunkSizes();
        // Before the base run, so that the changed coefficients or triangle marks are in both runs
        // and do not show up as an effect of the option.
        k.prepare();
        step(k.mainLoop);
        Snapshot base;
        base.take();
        if (thin) {
            // The case must show the raise: some side coefficient below 5 %.
            bool low = false;
            for (int c = 1; c <= NoCells; ++c) low = low || (Ccelle[c] > 0 && base.cae[c] < 0.05 * base.cap[c]);
            // An assertion on the base run: without a low side coefficient the raise would change
            // nothing and the row would pass without testing it.
            ASSERT_TRUE(low);
        }
        k.options();
        step(k.mainLoop);
        for (int c = 1; c <= NoCells; ++c) {
            const double expected = k.cap(c, base);
            // The tolerance is relative, since the values run from small coefficients up to the
            // pin: at 1e20 it allows 1e8, which an absolute bound could not do for both.
            EXPECT_NEAR(Cap[c], expected, 1e-12 * std::fabs(expected)) << "cell " << c;
            const double factor = k.sourceOf ? k.sourceOf(c) : k.sourceFactor;
            EXPECT_NEAR(Csource[c], factor * base.source[c], 1e-12 * std::fabs(base.source[c])) << "cell " << c;
        }
        // The row is recognised by its function pointer. The comparison above would also pass if
        // cornerRule returned the base value everywhere, so this part demands a real increase in
        // all four corners.
        if (k.cap == cornerRule) {
            // Every corner was raised, whichever two sides it lacks.
            for (int c = 1; c <= NoCells; ++c)
                if (horizontalNeighbours(c) == 2) {
                    EXPECT_GT(Cap[c], base.cap[c]) << c;
                }
        }
    }
}

// A zero here would divide by zero in the top-cell term. The step has to use 0.001 instead, which
// adds 2 x 9810 / 0.001 = 1.962e7 to each top cell.
TEST_F(PressureOptions, ZeroFourthK3ValueFallsBackOncePerRun) {
    build(2, 2, 2);
    Fint(36) = 1;
    step(true);
    Snapshot base;
    base.take();
    Fint(296) = 4;
    Kreal(3, 4) = 0.0;
    // Two steps with the same zero: the second must neither add the term again to the assembled
    // coefficient nor repeat the message counted below.
    step(true);
    step(true);
    for (int c = 1; c <= NoCells; ++c) {
        const double expected = base.cap[c] + (isTop(c) ? PlanArea * 9810 / 0.001 : 0.0);
        EXPECT_NEAR(Cap[c], expected, 1e-12 * expected) << c;
        EXPECT_TRUE(std::isfinite(Cap[c]));
    }
    EXPECT_EQ(occurrences(log(), "Warning: K 3 value no. 4 is 0, using 0.001000\n"), 1);
}

// ------------------------------------------------------- hooks of the step

struct HookCase {
    // A row names a routine by its call counter, so another hook can be covered by adding a row
    // without changing the test.
    const char* name;
    bool mainLoop;
    int m;
    void (*options)();
    int (*calls)();  // calls of the routine so far
    bool called;
};

const HookCase HookCases[] = {
    {"F 413 3 section discharge", true, 1, [] { Fint(413) = 3; }, enforceSectionDischargeCalls, true},
    {"F 413 3 not in the per-equation drivers", false, 1, [] { Fint(413) = 3; }, enforceSectionDischargeCalls, false},
};

TEST_F(PressureOptions, RoutinesOfTheStep) {
    for (const HookCase& k : HookCases) {
        SCOPED_TRACE(k.name);
        build(2, 2, 2);
        k.options();
        // The counter keeps running over rows and tests, so only the difference across the step
        // says whether the routine was called.
        const int before = k.calls();
        step(k.mainLoop, k.m);
        EXPECT_EQ(k.calls() > before, k.called);
        SlideMode = 0;
    }
}

TEST_F(PressureOptions, LevelChangeAccumulatesAtTheLastInnerIterationOfTheMainLoop) {
    // F 33 2 is set to 2 below, so m = 2 is the last inner iteration and m = 1 is not.
    struct Case {
        const char* name;
        bool mainLoop;
        int m;
        bool accumulates;
    } cases[] = {
        {"at the last inner iteration", true, 2, true},
        {"not before it", true, 1, false},
        {"not in the per-equation drivers", false, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set before build, which needs it to allocate Csurfacework; the assertion after it stops
        // the test before a null array is written.
        levelWork = true;
        build(2, 2, 2);
        ASSERT_NE(Csurfacework, nullptr);
        Fint(36) = 50, Kint(2, 2) = 1, Fint(33, 2) = 2;
        // Starting from zero makes any nonzero entry after the step the work of that step.
        for (int b = 0; b <= NoBedCells; ++b) Csurfacework[b] = 0.0;
        step(k.mainLoop, k.m);
        // The vertical velocities give every top cell a flux from below.
        bool grown = false;
        for (int b = 1; b <= NoBedCells; ++b) grown = grown || Csurfacework[b] != 0.0;
        EXPECT_EQ(grown, k.accumulates);
        SlideMode = 0;
    }
    levelWork = false;
}

// ------------------------------------------------------- second pass (F 171 3)

Snapshot AfterFirstPass;
// A function without arguments cannot reach a test's local variables, so the snapshot it fills
// lives at namespace scope.
void keepFirstPass() { AfterFirstPass.take(); }

// The section discharge runs between the two passes. Its observer copies the arrays at that
// moment, and this is the only view of the first pass, since the second overwrites the velocities
// and the correction.
TEST_F(PressureOptions, SecondPassCorrectsAgainAndKeepsTheFirstChange) {
    build(4, 3, 3);
    // This test needs real corrections, so the solve that build switched off is turned on again.
    Fint(258) = 0;
    Fint(171) = 3;
    Fint(413) = 3;     // the section discharge sees the state between the passes
    Fint(452, 3) = 0;  // and forces no section
    Snapshot before;
    before.take();
    const int sectionsBefore = enforceSectionDischargeCalls();
    setSectionDischargeObserver(keepFirstPass);
    step(true);
    // Removed before any check, so that later steps in other tests do not write into the snapshot.
    setSectionDischargeObserver(nullptr);
    // With more than one call the snapshot would hold the state at the last one, and without a
    // call it would be stale or empty. The comparisons below rest on exactly one.
    ASSERT_EQ(enforceSectionDischargeCalls() - sectionsBefore, 1);
    const Snapshot& first = AfterFirstPass;

    bool moved = false, movedAgain = false, corrected = false;
    for (int c = 1; c <= NoCells; ++c) {
        // The first pass's velocity change, negated.
        EXPECT_DOUBLE_EQ(Cxvel_hat[c], before.u[c] - first.u[c]) << c;
        EXPECT_DOUBLE_EQ(Cyvel_hat[c], before.v[c] - first.v[c]) << c;
        EXPECT_DOUBLE_EQ(Czvel_hat[c], before.w[c] - first.w[c]) << c;
        // The pressure takes each pass's correction once, none inside correctFlow.
        EXPECT_EQ(first.p[c], before.p[c]) << c;
        // Both corrections count with the relaxation of 0.5. A pressure of 2000 with corrections
        // of 4 and then 2 ends at 2003. The first correction comes from the snapshot because Cf
        // holds the second by now.
        EXPECT_NEAR(Cpres[c], before.p[c] + 0.5 * first.cf[c] + 0.5 * Cf[c], 1e-9 * std::fabs(before.p[c])) << c;
        moved = moved || first.u[c] != before.u[c];
        movedAgain = movedAgain || Cxvel[c] != first.u[c];
        corrected = corrected || Cf[c] != 0.0;
    }
    // If the solver returned zeros, every equality above would still hold. These three checks make
    // sure that both passes moved something.
    EXPECT_TRUE(moved);
    EXPECT_TRUE(movedAgain);
    EXPECT_TRUE(corrected);
}

// ------------------------------------------------ F 171 1: CinvAp2 in the equation

TEST_F(PressureOptions, InverseCoefficientsOfTheFirstVelocityBuildTheEquation) {
    // The field fromSecond says which array the equation must be built from: CinvAp2 in the main
    // loop, CinvAp in the per-equation drivers.
    struct Case { const char* name; bool mainLoop; bool fromSecond; };
    const Case cases[] = {{"main loop", true, true}, {"per-equation drivers", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(3, 2, 2);
        // The two patterns repeat after 4 and 5 cells and share no value: cell 1 has 0.02 in one
        // and 0.006 in the other. Building from the wrong array therefore gives different
        // coefficients.
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 0.01 * (1 + c % 4), CinvAp2[c] = 0.003 * (1 + c % 5);
        // Copies are needed since the second build below sets both arrays anew.
        const std::vector<double> a(CinvAp, CinvAp + NoCells + 1), b(CinvAp2, CinvAp2 + NoCells + 1);
        double* const own = CinvAp;
        double* const second = CinvAp2;
        Fint(171) = 1;
        step(k.mainLoop);
        Snapshot swapped;
        swapped.take();
        // Whatever is exchanged during the step must be put back at its end. The pointers are
        // compared as well as the contents, because later code goes on using these globals.
        EXPECT_EQ(CinvAp, own);
        EXPECT_EQ(CinvAp2, second);
        EXPECT_EQ(std::vector<double>(CinvAp, CinvAp + NoCells + 1), a);

        // The same step without the exchange, on the array it should have used.
        build(3, 2, 2);
        // This build has F 171 at 0 again, so the equation reads CinvAp directly. Filling that
        // array with the expected source gives the reference coefficients.
        std::copy((k.fromSecond ? b : a).begin(), (k.fromSecond ? b : a).end(), CinvAp);
        step(k.mainLoop);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(swapped.cae[c], Cae[c]) << c;
            EXPECT_DOUBLE_EQ(swapped.can[c], Can[c]) << c;
            EXPECT_DOUBLE_EQ(swapped.cat[c], Cat[c]) << c;
        }
    }
}

// ------------------------------------------------- after the correction

TEST_F(PressureOptions, SurfacePressureOfTopCells) {
    // In the main loop the pairs 12 and 13, and 19 and 20, lie on either side of both ends of the
    // range that sets the surface pressure.
    struct Case { int f36; bool mainLoop; bool linear; };
    const Case cases[] = {{12, true, false}, {13, true, true},  {19, true, true},  {20, true, false},
                          {13, false, true}, {19, false, true}, {11, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.f36);
        SCOPED_TRACE(k.mainLoop);
        build(2, 2, 3);
        Fint(36) = k.f36;
        const std::vector<double> p(Cpres, Cpres + NoCells + 1);
        step(k.mainLoop);
        // The pressure falls linearly to zero at the surface. The top centre lies 0.25 m below it
        // and the next one 0.75 m, which gives the ratio of 1/3.
        for (int c = 1; c <= NoCells; ++c) {
            // Ckdist is the same in every cell: a third of the pressure below.
            const double expected = k.linear && isTop(c) ? p[Ccellb[c]] / 3 : p[c];
            EXPECT_NEAR(Cpres[c], expected, 1e-9 * p[c]) << c;
        }
    }
}

TEST_F(PressureOptions, NestedCellsTakeTheirParentsVelocities) {
    struct Case { const char* name; bool mainLoop; int interfaceFaces; double f66; bool blended; };
    // The last two rows show the conditions for blending: the weight must exceed 1e-8, as a weight
    // equal to it does nothing, and there must be interface faces.
    const Case cases[] = {
        {"main loop", true, 1, 0.25, true},
        {"per-equation drivers", false, 1, 0.25, true},
        {"weight at the threshold", true, 1, 1e-8, false},
        {"no interface faces", true, 0, 0.25, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(4, 1, 1);
        // The cells of the last two columns are nested in those of the first two.
        for (int c = 1; c <= NoCells; ++c) Cparent[c] = 0;
        // The parents, cells 1 and 2, have no parent themselves and keep their velocities, so the
        // order in which cells are blended cannot change the result.
        Cparent[3] = 1, Cparent[4] = 2;
        NoInterfaceFaces = k.interfaceFaces;
        Freal(66) = k.f66;
        Snapshot before;
        before.take();
        step(k.mainLoop);
        for (int c = 1; c <= NoCells; ++c) {
            const int p = Cparent[c];
            // A cell without a parent gets weight 0. The lines below then still read entry 0 of
            // the snapshot, which exists because copies start at index 0.
            const double w = k.blended && p > 0 ? k.f66 : 0.0;
            // With F 66 at 0.25, a parent velocity of 0.6 and an own velocity of 0.2 the cell gets
            // 0.25 x 0.6 + 0.75 x 0.2 = 0.3.
            EXPECT_DOUBLE_EQ(Cxvel[c], w * before.u[p] + (1 - w) * before.u[c]) << c;
            EXPECT_DOUBLE_EQ(Cyvel[c], w * before.v[p] + (1 - w) * before.v[c]) << c;
            EXPECT_DOUBLE_EQ(Czvel[c], w * before.w[p] + (1 - w) * before.w[c]) << c;
        }
        NoInterfaceFaces = 0;
    }
}

// ------------------------------------------------------------- slide mode

TEST_F(PressureOptions, SlideModeLimitsVelocitiesAndClosesTheBedLayer) {
    struct Case { int slideMode; };
    for (const Case& k : {Case{0}, Case{1}}) {
        SCOPED_TRACE(k.slideMode);
        // Two blocks, each two cells along x, one along y and three high. The assertion confirms
        // that block 2 starts at bed cell 3, on which the indices below depend.
        build(2, 1, 3, 2);
        // Block 2 holds the bed cells 3 and 4: 3 slides under deep water,
        // 4 does not slide.
        ASSERT_EQ(BlockTable[2].bedstart, 3);
        Bslideflag[3] = 1, Bslideflag[4] = 0;
        Bwaterlevel[3] = 100.0, Bwaterlevel[4] = 100.0;
        // The horizontal speeds of 1 are well over the limit of 0.125, one in each direction. The
        // vertical ones grow from 0.07 in cell 1 and pass the limit at cell 4 with 0.13.
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0, Cyvel[c] = -1.0, Czvel[c] = 0.05 + 0.02 * c;
        Snapshot before;
        before.take();
        SlideMode = k.slideMode;
        step(true);
        // d is negative, so the limit is Ckdist of the top cell over F 17.
        const double limit = 0.25 / TimeStep;
        for (int c = 1; c <= NoCells; ++c) {
            // Only the column over bed cell 3 is limited. Cell 4 has the same water level but no
            // slide flag, so it shows that the flag decides.
            const bool sliding = k.slideMode == 1 && Cbedcell[c] == 3;
            EXPECT_EQ(Cxvel[c], sliding ? limit : before.u[c]) << c;
            EXPECT_EQ(Cyvel[c], sliding ? -limit : before.v[c]) << c;
            EXPECT_EQ(Czvel[c], sliding ? std::clamp(before.w[c], -limit, limit) : before.w[c]) << c;
            if (isBottom(c)) {
                // The flux through the top face of the bottom cell. In slide mode it is zero in
                // every column, sliding or not, unlike the velocity limit.
                const double f = Fflux[Csurft[c]];
                if (k.slideMode == 1) {
                    EXPECT_EQ(f, 0.0) << c;
                } else {
                    EXPECT_NE(f, 0.0) << c;
                }
            }
        }
        SlideMode = 0;
    }
}

// ------------------------------------------------------- triangle cells

TEST_F(PressureOptions, TriangleCellsSmoothTheSolvedCorrection) {
    // The first run gives the unsmoothed correction and the second the one with F 235 6. The
    // expected result is the first, smoothed here by hand.
    struct Case { const char* name; bool mainLoop; bool smoothed; };
    const Case cases[] = {{"main loop", true, true}, {"per-equation drivers", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(3, 3, 2);
        markTriangles();
        Fint(258) = 0;
        step(k.mainLoop);
        // Copied out because the grid is built again. That rebuild is needed since the first step,
        // with its solve, changed the flow state.
        std::vector<double> cf(Cf, Cf + NoCells + 1);
        // Smoothing a correction of zeros gives zeros, so the comparison needs a solve that
        // produced something.
        ASSERT_NE(*std::max_element(cf.begin() + 1, cf.end()), 0.0);

        build(3, 3, 2);
        markTriangles();
        Fint(258) = 0;
        Fint(235) = 6;
        step(k.mainLoop);
        // In cell order: a triangle cell already smoothed counts as smoothed
        // for the ones after it; a missing neighbour counts 0.
        cf[0] = 0.0;
        if (k.smoothed)
            for (int c = 1; c <= NoCells; ++c)
                if (Ctrekant[c] != 0)
                    cf[c] = 0.75 * cf[c] + 0.125 * (cf[Ccells[c]] + cf[Ccelln[c]] + cf[Ccelle[c]] + cf[Ccellw[c]]);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cf[c], cf[c], 1e-12 * std::fabs(cf[c]) + 1e-300) << c;
    }
}

// ------------------------------------------------------ continuity statistics

// The defect of a cell in Csource: what enters through its west face minus
// what leaves through its east face, for a row of five cells.
struct FluxRow { double west, f12, f23, f34, f45; };

TEST_F(PressureOptions, ContinuityStatistics) {
    // In the row with -3 and -1 the defects are 0, 3, -3, 1 and -1. Cells 2 and 3 tie at 3 and the
    // lower number is reported, with a sum of 0. Without any defect the cell is 1.
    struct Case { const char* name; FluxRow fluxes; double cont, defMax; int cell; };
    const Case cases[] = {
        {"no defect", {0, 0, 0, 0, 0}, 0.0, 0.0, 1},
        {"equal defects keep the first", {0, 0, -3, 0, -1}, 0.0, 3.0, 2},
        {"equal defects of either sign", {0, 0, 3, 0, 1}, 0.0, 3.0, 2},
        {"one leak", {2, 2, 2, 2, 0}, 2.0, 2.0, 4},
        {"larger defect later", {0.5, 0, 0, 0, -4}, 0.5, 4.0, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(5, 1, 1);
        const FluxRow& q = k.fluxes;
        const double in[5] = {q.west, q.f12, q.f23, q.f34, q.f45};
        // The outer fluxes cancel in pairs and the east end is closed, so the defects add up to
        // the flux through the west face, which is the expected Cont in every row.
        for (int c = 1; c <= 5; ++c) Csource[c] = in[c - 1] - (c < 5 ? in[c] : 0.0);
        // Values no row expects, so a result that was not written cannot pass.
        Cont = DefMax = 99.0;
        DefMaxCell = 99;
        continuityStatistics(1, 5);
        EXPECT_DOUBLE_EQ(Cont, k.cont);
        EXPECT_DOUBLE_EQ(DefMax, k.defMax);
        EXPECT_EQ(DefMaxCell, k.cell);
    }
}

// Serial, and taken per thread in the region of the chunked correction (F 206
// 4 on three threads), where the parts are joined in cell order.
TEST_F(PressureOptions, StepReportsTheStatisticsOfItsDefects) {
    const int threadsBefore = omp_get_max_threads();
    // This setting holds for the whole process, hence the restore at the end. The checks in the
    // loop are EXPECT, as a failing ASSERT would return before it.
    omp_set_num_threads(3);
    for (const int threads : {0, 4})
    for (bool mainLoop : {true, false}) {
        SCOPED_TRACE(std::string(mainLoop ? "main loop" : "per-equation drivers") + ", F 206 " +
                     std::to_string(threads));
        build(5, 1, 1);
        Fint(206) = threads;
        Cont = DefMax = 99.0;
        DefMaxCell = 99;
        step(mainLoop);
        double sum = 0, largest = 0;
        int cell = 1;
        for (int c = 1; c <= NoCells; ++c) {
            sum += Csource[c];
            // The strict comparison keeps the lowest cell number among equal defects, which the
            // joined thread results must reproduce as well.
            if (std::fabs(Csource[c]) > largest) largest = std::fabs(Csource[c]), cell = c;
        }
        EXPECT_GT(largest, 0.0);
        EXPECT_DOUBLE_EQ(Cont, sum);
        EXPECT_DOUBLE_EQ(DefMax, largest);
        EXPECT_EQ(DefMaxCell, cell);
    }
    omp_set_num_threads(threadsBefore);
}

}  // namespace

}  // namespace pressure_correction_options_test
}  // namespace

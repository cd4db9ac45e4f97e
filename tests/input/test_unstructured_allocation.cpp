// Allocation of the unstructured arrays: shapes by option, initial values,
// failures, the once-per-process rule and the thread-safe ensure form.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <climits>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {
namespace unstructured_allocation_test {

using ::testing::ExitedWithCode;

namespace {

// The three sizes repeat the F 65 counts that controlDefaults sets, plus the slack the allocation
// adds, so a change to one side needs the same change on the other. Shapes in the option table are
// written with them too.
constexpr std::size_t Cells = 50000 + UnstructuredSlack;
constexpr std::size_t Faces = 80000 + UnstructuredSlack;
constexpr std::size_t Points = 50000 + UnstructuredSlack;
// Bed cells are counted as (ni + 3) * (nj + 3). With the default 300 x 300 grid that is 303 * 303
// = 91809; a case that sets ni or nj itself cannot use this constant.
constexpr std::size_t BedCells = 303 * 303;

// The defaults of the data sets the allocation reads, as the control file
// gives them when it does not set them.
void controlDefaults() {
    // The grid size decides most of the expected shapes: ni and nj of 300 give 302 where a table
    // is dimensioned with two extra entries, and nk of 11 gives 13.
    ni = 300;
    nj = 300;
    nk = 11;
    nfractions = 1;
    Fint(65, 1) = 50000;
    Fint(65, 2) = 80000;
    Fint(65, 3) = 50000;
    Fint(65, 4) = 10000;
    Fint(65, 5) = 1000;
    // A time step this small counts as a steady case, so the TimeiTime, Cconc_old and Cxvel_old
    // families are not allocated. The limit itself, 1e-8, is still steady; the transient cases in
    // the table set 1.0.
    Freal(17) = 1e-20;
    // The series tables hold one record more than F 81, hence the 201 in the transient shapes.
    Fint(81) = 200;
    Fint(134) = 2;
    Fint(147, 1) = 20;
    // The second F 147 value selects which old copy exists: 2 gives Ckdist_old, while 0 gives
    // Czcenter_old in its place.
    Fint(147, 2) = 2;
    Fint(153) = 1;
    Fint(201, 1) = 1;
    Fint(201, 2) = 4;
    Fint(201, 3) = 1;
    Fint(329, 1) = 1;
    Fint(329, 2) = 1;
}

// Turns the rank and extents of an array into a vector that can be compared in one step. A rank of
// zero gives an empty vector, which the tests read as an array that does not exist. The buffer
// holds four extents, enough for the largest rank used here, that of VegData.
std::vector<std::size_t> extentsOf(const char* name) {
    std::size_t e[4] = {};
    const int rank = unstructuredArrayExtents(name, e);
    return std::vector<std::size_t>(e, e + rank);
}

// Builds the log line from the byte count that the allocation returns, so a test can check that
// both agree. A megabyte is 1e6 bytes here: 1234567 bytes print as 1.23, padded to twelve
// characters.
std::string haveAllocatedLine(double bytes) {
    char line[128];
    std::snprintf(line, sizeof line, "Have allocated %12.2lf Mbytes unstructured arrays\n\n", bytes / 1e6);
    return line;
}

class UnstructuredAllocation : public CaseFolderTest {
protected:
    // The defaults go in after the base set-up and before the test body, which therefore has to
    // set just the values in which its case differs.
    void SetUp() override {
        CaseFolderTest::SetUp();
        controlDefaults();
    }
    void TearDown() override {
        // The injected failure outlives the call it was meant for, so it is cleared here;
        // otherwise a following test in the same process could fail at that array.
        injectUnstructuredFailure(nullptr);
        CaseFolderTest::TearDown();
    }
};

}  // namespace

TEST_F(UnstructuredAllocation, DefaultCaseShapesLogAndStatus) {
    // The result is the number of bytes allocated, or -1 on failure, so a positive value is needed
    // before any shape is looked at.
    const double bytes = allocateUnstructuredArrays();
    ASSERT_GT(bytes, 0);

    using V = std::vector<std::size_t>;
    EXPECT_EQ(extentsOf("Csurfe"), V{Cells});
    EXPECT_EQ(extentsOf("Cxvel"), V{Cells});
    EXPECT_EQ(extentsOf("Cbedcell"), V{Cells});
    EXPECT_EQ(extentsOf("Fcell1"), V{Faces});
    EXPECT_EQ(extentsOf("Fflux"), V{Faces});
    EXPECT_EQ(extentsOf("Px"), V{Points});
    EXPECT_EQ(extentsOf("Pj"), V{Points});
    EXPECT_EQ(extentsOf("Bcellb"), V{BedCells});
    EXPECT_EQ(extentsOf("Barea"), V{BedCells});
    // Tables by fraction have nfractions + 1 rows, because fractions count from 1 and row 0 is
    // extra: one fraction gives 2 rows. BSedDistrib puts three bed layers in front of that.
    EXPECT_EQ(extentsOf("Cconc"), (V{2, Cells}));
    EXPECT_EQ(extentsOf("BSedDistrib"), (V{3, 2, BedCells}));
    EXPECT_EQ(extentsOf("MGcell"), (V{302, 302, 13}));
    EXPECT_EQ(extentsOf("BlockCorrSum"), V{302});
    // The first extents here are the fourth and fifth F 65 values, 10000 and 1000, taken without
    // slack.
    EXPECT_EQ(extentsOf("InterfaceVectors"), (V{10000, 4, 3}));
    EXPECT_EQ(extentsOf("ConnectingSurfaces"), (V{1000, 2}));
    // The join tables: both ends of four sides per top cell, a station per
    // row of the grid, a level per grid level.
    EXPECT_EQ(extentsOf("FreeSides"), V{8 * std::min(Cells, BedCells)});
    for (const char* name : {"JoinStationsA", "JoinStationsB"}) EXPECT_EQ(extentsOf(name), V{302}) << name;
    for (const char* name : {"JoinCellsA", "JoinCellsB", "JoinLevelsA", "JoinLevelsB"})
        EXPECT_EQ(extentsOf(name), V{13}) << name;
    // The distance between row pointers shows that the rows follow each other without gaps. For
    // BSedDistrib a step of one layer passes its two rows, hence 2 * BedCells.
    EXPECT_EQ(Cconc[1] - Cconc[0], static_cast<std::ptrdiff_t>(Cells));
    EXPECT_EQ(BSedDistrib[1][0] - BSedDistrib[0][0], static_cast<std::ptrdiff_t>(2 * BedCells));

    // Of the optional arrays only the residuals (F 153 1) and Ckdist_old (F 147 2nd 2) exist.
    for (const char* name : {"Cres_u", "Cres_v", "Cres_w", "Cpres_res", "Cres_k", "Cres_eps", "Ckdist_old", "Cfix"})
        EXPECT_FALSE(extentsOf(name).empty()) << name;
    // These arrays each need an option that the defaults leave off. One that turns up here means
    // that a condition in the allocation has become too wide and costs memory in a plain case.
    for (const char* name :
         {"Ccelle2", "CnoEast", "Cwet", "Cporosity", "Caee", "Cxvel_old", "Pres_old", "Cxvel_old2", "CinvAp2",
          "Cxvel_hat", "Cwaterfrac", "Cstratfactor", "Czcenter_old", "CoupleA", "CnbEast", "CaaEast", "F152list", "MGLink",
          "Cfrac1", "Cfrac2", "Capm", "Csourcem", "Cfrac3", "FastCoeff", "Cconc_old", "Cwq", "Ccomp", "Cstress",
          "SWrecord1", "SWfaceX", "TimeiTime", "TimeiConc", "TimeiWind", "TimeiQ", "StoneX", "ProfileZ",
          "ProfileConc", "f64levels", "unstructA", "pondij", "unstruct2A", "gridwork8ij", "bedshear",
          "Bsecondcell_old", "Bparent", "Bponds", "Bmixflag", "BlayerLimit", "Bbedlevel4", "Bcohesion4",
          "Bwaterlevel", "BcolumnPressure", "Csurfacework", "Bsurfacesolve", "Bgroundwater", "Bangle1", "Bdefect",
          "Bsurfaceestimate", "Bminwaterlevel", "f285array1", "Btracer", "Bturbtime", "Bsolidfraction",
          "Bcohesion", "Bupflux", "Bplastic", "Cinflowconc", "VegData", "VegLevels"})
        EXPECT_TRUE(extentsOf(name).empty()) << name;
    // The pointers themselves must be null as well, since code can test the pointer to learn
    // whether an optional array exists.
    EXPECT_EQ(Cxvel_old, nullptr);
    EXPECT_EQ(TimeiConc, nullptr);

    EXPECT_NE(log().find(haveAllocatedLine(bytes)), std::string::npos) << log();
    // The trailing blanks are part of the status text and of the comparison.
    EXPECT_EQ(StatusText.get(), "Unstructured arrays o.k     ");
}

// One row of the option table: the settings that differ from the defaults, and the shape that a
// single named array must then have. The label becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct OptionCase {
    const char* label;
    std::function<void()> options;
    const char* array;
    std::vector<std::size_t> extents;  // empty: the array must not exist
};

class UnstructuredOptions : public UnstructuredAllocation, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(UnstructuredOptions, ArrayShape) {
    // The options run after SetUp has put in the defaults and before the allocation, which reads
    // them to choose the shapes.
    GetParam().options();
    ASSERT_GT(allocateUnstructuredArrays(), -0.01);
    EXPECT_EQ(extentsOf(GetParam().array), GetParam().extents);
}

// Several extents are the larger of two values. TimeiConc needs nine groups of fractions plus
// element 0, but at least 20: one fraction needs 10 and gets 20, five need 9 * 5 + 1 = 46.
// Csourcem with F 170 has at least 5 rows, and 7 for six fractions. The levels of MGcell follow
// the largest of nk, F 168 and 8, plus 2: 20 and 30 give 32, 2 and 1 give 10. The small case has
// (10 + 3) * (5 + 3) bed cells.
INSTANTIATE_TEST_SUITE_P(
    Table, UnstructuredOptions,
    ::testing::Values(
        OptionCase{"SteadyHasNoCconcOld", [] {}, "Cconc_old", {}},
        OptionCase{"SteadyHasNoCcomp", [] { Fint(50) = 2; }, "Ccomp", {}},
        OptionCase{"SteadyWqRows", [] { Fint(50) = 2; }, "Cwq", {2, Cells}},
        OptionCase{"TransientOldCopies", [] { Freal(17) = 1.0; }, "Pres_old", {Cells}},
        OptionCase{"TransientCconcOld", [] { Freal(17) = 1.0; }, "Cconc_old", {2, Cells}},
        OptionCase{"TransientCcomp", [] { Freal(17) = 1.0; Fint(50) = 3; }, "Ccomp", {3, Cells}},
        OptionCase{"TransientSeries", [] { Freal(17) = 1.0; }, "TimeiLevel", {201}},
        OptionCase{"TransientWind", [] { Freal(17) = 1.0; }, "TimeiWind", {201, 3}},
        OptionCase{"TransientQ", [] { Freal(17) = 1.0; }, "TimeiQ", {201, 10}},
        OptionCase{"TimeiConcTwenty", [] { Freal(17) = 1.0; }, "TimeiConc", {201, 20}},
        OptionCase{"TimeiConcFollowsFractions", [] { Freal(17) = 1.0; nfractions = 5; }, "TimeiConc", {201, 46}},
        OptionCase{"StepAtLimitIsSteady", [] { Freal(17) = 1e-8; }, "Cxvel_old", {}},
        OptionCase{"SecondCopiesNeedF208", [] { Freal(17) = 1.0; Fint(208) = 1; }, "Czvel_old2", {Cells}},
        OptionCase{"F152TwoInts", [] { Fint(152) = 2; }, "F152list", {Cells, 2}},
        OptionCase{"F152ThreeFiveInts", [] { Fint(152) = 3; }, "F152list", {Cells, 5}},
        OptionCase{"F168LinksOfTheirOwn", [] { Fint(168) = 1; }, "MGLink", {Cells}},
        OptionCase{"F168LeavesF152listAlone", [] { Fint(168) = 1; }, "F152list", {}},
        OptionCase{"F152TwoWithF168KeepsTwoInts", [] { Fint(152) = 2; Fint(168) = 1; }, "F152list", {Cells, 2}},
        OptionCase{"F152TwoWithF168HasLinks", [] { Fint(152) = 2; Fint(168) = 1; }, "MGLink", {Cells}},
        OptionCase{"MGcellLevelsFromF168", [] { nk = 20; Fint(168) = 30; }, "MGcell", {302, 302, 32}},
        OptionCase{"MGcellLevelsFromTheLargestBlock", [] { nk = 2; Fint(168) = 1; }, "MGcell", {302, 302, 10}},
        OptionCase{"LineSolverArraysForF344One", [] { Fint(344) = 1; }, "CoupleB", {Cells}},
        OptionCase{"LineSolverArraysForF344Two", [] { Fint(344) = 2; }, "CoupleA", {Cells}},
        OptionCase{"LineSolverArraysForF261Nineteen", [] { Fint(261, 1) = 19; }, "CoupleA", {Cells}},
        OptionCase{"NoLineSolverArraysForF344Three", [] { Fint(344) = 3; }, "CoupleA", {}},
        OptionCase{"OneFractionNoCfrac1", [] {}, "Cfrac1", {}},
        OptionCase{"OneFractionNoCsourcem", [] {}, "Csourcem", {}},
        OptionCase{"F170FiveCsourcemRows", [] { Fint(170) = 1; }, "Csourcem", {5, Cells}},
        OptionCase{"F170ManyFractions", [] { Fint(170) = 1; nfractions = 6; }, "Csourcem", {7, Cells}},
        OptionCase{"FractionTables", [] { nfractions = 3; }, "Capm", {4, Cells}},
        OptionCase{"F37ThreeCfrac", [] { Fint(37) = 3; }, "Cfrac2", {2, Cells}},
        OptionCase{"F37ThreeBedchange", [] { Fint(37) = 3; nfractions = 2; }, "Bbedchange", {3, BedCells}},
        OptionCase{"F37ThreeLayerLimit", [] { Fint(37) = 3; }, "BlayerLimit", {BedCells}},
        OptionCase{"F137Lists", [] { Fint(137) = 1; }, "CnbEast", {Cells, 11}},
        OptionCase{"F137NoSecondOrder", [] { Fint(137) = 1; }, "CaaNorth", {}},
        OptionCase{"F137SecondOrder", [] { Fint(137) = 1; K6Scheme[3] = 1; }, "CaaNorth", {Cells, 11}},
        OptionCase{"K6SecondNeighbours", [] { K6Scheme[8] = 1; }, "Cabb", {Cells}},
        OptionCase{"F36SecondNeighbours", [] { Fint(36) = 9; }, "Caee", {Cells}},
        OptionCase{"F147ZeroCzcenterOld", [] { Fint(147, 2) = 0; }, "Czcenter_old", {Cells}},
        OptionCase{"F147ZeroNoCkdistOld", [] { Fint(147, 2) = 0; }, "Ckdist_old", {}},
        OptionCase{"F153Off", [] { Fint(153) = 0; }, "Cres_eps", {}},
        OptionCase{"F171Hat", [] { Fint(171) = 2; }, "Czvel_hat", {Cells}},
        OptionCase{"F248Stress", [] { Fint(248) = 1; }, "Cstress", {13, Cells}},
        OptionCase{"F311Faces", [] { Fint(311) = 1; }, "SWfaceY", {4, Faces}},
        OptionCase{"F64Levels", [] { Fint(64) = 15; }, "f64levels", {302, 302, 13}},
        OptionCase{"F79InflowRows", [] { Fint(79, 1) = 3; }, "Cinflowconc", {3, BedCells}},
        OptionCase{"F330Cohesion", [] { Fint(330, 1) = 2; }, "Bcohesion", {3, BedCells}},
        OptionCase{"F115Vegetation", [] { Fint(115) = 1; }, "VegData", {BedCells, 1, 2, 4}},
        OptionCase{"F115VegLevels", [] { Fint(115) = 1; Fint(201, 3) = 3; }, "VegLevels", {4}},
        OptionCase{"F329Profiles", [] { F329Switches[10] = 19; nfractions = 2; }, "ProfileConc", {4, 200, 3}},
        OptionCase{"F424Stones", [] { Fint(424) = 1; }, "StoneCell", {1000}},
        OptionCase{"SmallCase", [] { ni = 10; nj = 5; nk = 3; MaxCeller = 100; }, "Bedmove", {13 * 8}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.label); });

TEST_F(UnstructuredAllocation, InitialBedComposition) {
    nfractions = 3;
    ASSERT_GT(allocateUnstructuredArrays(), 0);
    const std::size_t nb = BedCells;
    for (int layer = 0; layer <= 2; ++layer) {
        // Without an N distribution, layers 0 and 1 consist wholly of fraction 1 and layer 2
        // starts at zero. Row 0 belongs to no fraction and stays zero in each layer.
        const double expected[4] = {0.0, layer < 2 ? 1.0 : 0.0, 0.0, 0.0};
        for (int row = 0; row <= 3; ++row)
            for (std::size_t b : {std::size_t{1}, nb / 2, nb - 1})
                EXPECT_EQ(BSedDistrib[layer][row][b], expected[row]) << layer << " " << row << " " << b;
    }
    EXPECT_EQ(BSedDistrib[0][1][0], 0.0);  // bed cell 0 is no bed cell
}

TEST_F(UnstructuredAllocation, InitialBedCompositionFromNDistribution) {
    nfractions = 3;
    NCount = 2;
    NDistribution[0][1] = 0.2;
    NDistribution[0][2] = 0.3;
    NDistribution[0][3] = 0.5;
    // The second distribution carries a value of its own to show that the initial bed takes the
    // first one: fraction 1 must come out as 0.2, not 0.9.
    NDistribution[1][1] = 0.9;
    ASSERT_GT(allocateUnstructuredArrays(), 0);
    for (int layer = 0; layer <= 1; ++layer) {
        EXPECT_EQ(BSedDistrib[layer][1][7], 0.2);
        EXPECT_EQ(BSedDistrib[layer][2][7], 0.3);
        EXPECT_EQ(BSedDistrib[layer][3][BedCells - 1], 0.5);
        EXPECT_EQ(BSedDistrib[layer][0][7], 0.0);
    }
    // Layer 2 is left at zero here too, as in the case without a distribution.
    EXPECT_EQ(BSedDistrib[2][1][7], 0.0);
}

TEST_F(UnstructuredAllocation, MinimumWaterLevelStartsAtMinus1000) {
    Fint(371, 1) = 12;
    ASSERT_GT(allocateUnstructuredArrays(), 0);
    // Element 0 is no bed cell and keeps the zero fill; the start value of -1000 begins at element
    // 1. Bsurfacework, checked below, keeps its zeros throughout the bed cells sampled.
    EXPECT_EQ(Bminwaterlevel[0], 0.0);
    for (std::size_t b : {std::size_t{1}, std::size_t{500}, BedCells - 1}) EXPECT_EQ(Bminwaterlevel[b], -1000.0);
    EXPECT_EQ(Bsurfacework[1], 0.0);
}

TEST_F(UnstructuredAllocation, SingleBlockFailureReturnsWithoutLogLine) {
    // Fcell1 lies between Cxvel and Px in the order of allocation, so the checks below can tell
    // what was done before the failure from what was not reached. Moving one of these arrays in
    // that order would break the test.
    injectUnstructuredFailure("Fcell1");
    EXPECT_EQ(allocateUnstructuredArrays(), -1);
    // A failing single array leaves no line on megabytes, unlike the failing table in the next
    // test. The status also stays at its opening text, because the closing one is set after a
    // complete allocation.
    EXPECT_EQ(log().find("Mbyte"), std::string::npos) << log();
    EXPECT_NE(Cxvel, nullptr);  // what came before stays
    EXPECT_EQ(Fcell1, nullptr);
    EXPECT_EQ(Px, nullptr);
    EXPECT_EQ(StatusText.get(), "Initializing arrays");
}

TEST_F(UnstructuredAllocation, TableFailureReportsMegabytesBeforeItAndRetryCompletes) {
    const double total = allocateUnstructuredArrays();
    ASSERT_GT(total, 0);
    // The arrays must be released before the next direct call, which would otherwise end the
    // process as a second allocation. The log is emptied as well, because the sscanf below matches
    // from its first character.
    releaseCaseArrays();
    controlDefaults();
    writeFile("ravavu", "");

    injectUnstructuredFailure("Cconc");
    EXPECT_EQ(allocateUnstructuredArrays(), -1);
    EXPECT_EQ(Cconc, nullptr);
    EXPECT_NE(Csource, nullptr);
    double before = -1;
    ASSERT_EQ(std::sscanf(log().c_str(), "Allocated %lf Mbyte when out of memory\n", &before), 1) << log();
    EXPECT_EQ(log().find("Have allocated"), std::string::npos);

    // A later ensure allocates only what is missing: the two parts make up one full allocation.
    injectUnstructuredFailure(nullptr);
    const double rest = ensureUnstructuredArrays();
    ASSERT_GT(rest, 0);
    // The failed call reports its part in megabytes and the ensure call returns the rest in bytes.
    // Their sum must equal one full allocation, which shows that nothing was allocated twice or
    // left out; the tolerance of one byte covers the rounding in the printed number.
    EXPECT_NEAR(before * 1e6 + rest, total, 1.0);
    EXPECT_NE(Cconc, nullptr);
    // With nothing missing, a further ensure call returns 0 bytes, which is neither a failure nor
    // the end of the process.
    EXPECT_EQ(ensureUnstructuredArrays(), 0);
}

TEST_F(UnstructuredAllocation, OverflowingSizeIsAFailedAllocation) {
    // (ni+3)(nj+3) bed cells times F 201's counts does not fit in size_t.
    Fint(115) = 1;
    // Three factors near 2^31 times 91809 bed cells come to about 2^109 elements, far beyond a
    // 64-bit size. A product that wrapped around could look like a small valid request, so the
    // size must be checked before memory is asked for.
    Fint(201, 1) = INT_MAX - 1;
    Fint(201, 2) = INT_MAX;
    Fint(201, 3) = INT_MAX;
    EXPECT_EQ(allocateUnstructuredArrays(), -1);
    EXPECT_EQ(VegData, nullptr);
    // Cporosity is absent by default and exists here, so the options were followed up to the point
    // where VegData failed.
    EXPECT_NE(Cporosity, nullptr);
    EXPECT_NE(log().find("Allocated "), std::string::npos);
    EXPECT_NE(log().find(" Mbyte when out of memory\n"), std::string::npos);
}

TEST_F(UnstructuredAllocation, SecondDirectCallEndsProcessWithoutMessage) {
    // The statement runs in a child process, so its exit does not end the test program and its
    // arrays do not appear in this one. The empty pattern accepts any error output; the log is
    // what is examined below.
    EXPECT_EXIT(
        {
            allocateUnstructuredArrays();
            allocateUnstructuredArrays();
        },
        ExitedWithCode(exitStatus(-1)), "");
    // The child wrote its log into the same case folder, so it can be read here after the child
    // has ended.
    const std::string text = log();
    const std::size_t line = text.find("Have allocated");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_EQ(text.find("Have allocated", line + 1), std::string::npos);
    EXPECT_EQ(text.substr(text.find('\n', line) + 1), "");
}

TEST_F(UnstructuredAllocation, EnsureFromTwoThreadsAllocatesOnce) {
    // The start value of -5 is no possible outcome, so a thread that stored no result would fail
    // the check.
    double results[2] = {-5, -5};
    std::thread a([&] { results[0] = ensureUnstructuredArrays(); });
    std::thread b([&] { results[1] = ensureUnstructuredArrays(); });
    a.join();
    b.join();
    // Which thread gets there first is left to the scheduler, so both outcomes are accepted: one
    // thread returns the bytes it allocated, and the other finds the work done and returns 0.
    EXPECT_TRUE((results[0] > 0 && results[1] == 0) || (results[0] == 0 && results[1] > 0))
        << results[0] << " " << results[1];
    // The pointer must survive a later ensure call, since a new block would leave earlier holders
    // of the old address with stale data.
    int* first = Csurfe;
    EXPECT_EQ(ensureUnstructuredArrays(), 0);
    EXPECT_EQ(Csurfe, first);
    const std::string text = log();
    EXPECT_EQ(text.find("Have allocated", text.find("Have allocated") + 1), std::string::npos) << text;
}

TEST_F(UnstructuredAllocation, UnopenableLogEndsProcessWithMinus3) {
    // A directory with the log's name makes opening the log for writing fail, whatever rights the
    // user has. The exit is again observed in a child process.
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(allocateUnstructuredArrays(), ExitedWithCode(exitStatus(-3)), "");
}

}  // namespace unstructured_allocation_test
}  // namespace

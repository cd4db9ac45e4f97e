// The transient sediment and bed run on a box grid: its log lines, the order
// of its stages, the flow schedule and block groups, the sediment ranges, the
// stops, pause point 12, the instability cap and halt, the bed sources of the
// concentration equation, the early returns and the case errors.
//
// The flow drivers are replaced by doubles that advance the time by one step
// as the drivers do in a sediment run and count their calls; the stages of
// the run are recorded through its stage hook.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/depth_averaged.h"
#include "core/flow/fast_flow.h"
#include "core/flow/flow_drivers.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"
#include "core/results/output_files.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <omp.h>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace utsc_test {

namespace {

using ::testing::ExitedWithCode;

std::mutex CallsLock;
std::vector<std::string> Calls;
std::map<std::string, int> DriverCalls;  // calls of each flow driver
// Work a test does when a stage is reached (set before the run, read by the run's thread).
void (*Action)(const char* name) = nullptr;

void record(const char* name) {
    {
        std::lock_guard<std::mutex> guard(CallsLock);
        Calls.push_back(name);
    }
    if (Action) Action(name);
}

// Counted as a call of the driver; the run reports the stage itself.
void flowStep(const char* driver) {
    stimet += Freal(17);
    std::lock_guard<std::mutex> guard(CallsLock);
    ++DriverCalls[driver];
}

int driverCalls(const char* driver) {
    std::lock_guard<std::mutex> guard(CallsLock);
    const auto c = DriverCalls.find(driver);
    return c == DriverCalls.end() ? 0 : c->second;
}

std::string calls() {
    std::lock_guard<std::mutex> guard(CallsLock);
    std::string all;
    for (const std::string& c : Calls) all += (all.empty() ? "" : " ") + c;
    return all;
}

bool is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }

// True when the parts appear in the text in this order.
bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& p : parts) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

class SedimentRun : public CaseFolderTest {
protected:
    BoxGridShape spec;
    int threadsBefore_ = 1;

    void SetUp() override {
        CaseFolderTest::SetUp();
        // One thread, as the control-file reader leaves a case without F 206:
        // the concentration solvers then run serially.
        threadsBefore_ = omp_get_max_threads();
        omp_set_num_threads(1);
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
            DriverCalls.clear();
        }
        Action = nullptr;
        setMorphologyTscStageObserver(record);
        setWaterSolveObserver([] { flowStep("WaterSolve"); });
        setWaterSolveNewObserver([] { flowStep("WaterSolveNew"); });
        setWaterSolveMultiLevelObserver([] { flowStep("WaterSolveMultiLevel"); });
        setFastFlowObserver([] { flowStep("watersolve_fast"); });
        setDepthAveragedObserver([](const char* driver) { flowStep(driver); });
        setOutputFilesWriteObserver([] {});
        spec.nx1 = 3;
        spec.ny = 1;
        spec.nz = 2;
    }
    void TearDown() override {
        Action = nullptr;
        setWaterSolveObserver(nullptr);
        setWaterSolveNewObserver(nullptr);
        setWaterSolveMultiLevelObserver(nullptr);
        setFastFlowObserver(nullptr);
        setDepthAveragedObserver(nullptr);
        setOutputFilesWriteObserver(nullptr);
        setMorphologyTscStageObserver(nullptr);
        stimet = 0;
        Iter = 0;
        PauseFlag = 0;
        ErrorBreak = 0;
        NoTimeoPeriods = 0;
        NoInterfaceFaces = 0;
        SedimentRunActive = 0;
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }
    // A valid case: F 37 variant with nf fractions, each with a diameter and a
    // fall velocity (coarsest first), a time step of 1 s, an N data set and
    // K 1 steps. Options that size arrays come before.
    void build(int variant = 1, int nf = 1, int steps = 1) {
        Freal(17) = 1.0;
        nfractions = nf;
        for (int k = 1; k <= nf && k <= MaxSedimentFractions; ++k) {
            Diameter[k] = 0.002 / k;
            FallVelocity[k] = 0.1 / k;
        }
        Fint(37) = variant;
        buildBoxGrid(spec);
        // The bed change rebuilds the grid: the box's own levels as fixed
        // levels give it back.
        Fint(64) = 1;
        for (int k = 1; k <= nk; ++k) G3Level[k] = spec.bed + (k - 1) * spec.dz;
        NCount = 1;
        Kint(1, 1) = steps;
        ensureDischargeGroups();
    }
};

const std::string StartCalls =
    "createMonitoringFiles takeInitialSuspendedMass suspendedMass checkSedimentSchemes initialBedLayers "
    "takeInitialBedLayerMass ";
const std::string EndCalls = " writeRunReportHead writeRunReportTail writeCon2res writeOutputFiles";

}  // namespace

TEST_F(SedimentRun, AValidCaseLeavesItsLinesAndEndsFinished) {
    build(1, 1, 3);
    DischargeGroups[1].discharge = 1000;
    DischargeGroups[1].area = 2;
    DischargeGroups[1].surfno = 3;
    DischargeGroups[2].discharge = 1e-21;  // no line below 1e-20 kg/s
    Kreal(3, 1) = 1;
    Kreal(3, 4) = 4;
    Kreal(3, 5) = 5;
    Kreal(3, 6) = 6;
    SedimentRunActive = 1;
    morphology_tsc();
    const std::string text = log();
    EXPECT_TRUE(inOrder(text, {"Relaxation: 1.000000 4.000000 5.000000 6.000000\n",
                               "Using van Rijns suspended load formula\n\n",
                               "Discharge group 1: Discharge = 1000.000000, Area = 2.000000, surfaces = 3\n",
                               "\n ***** In morphology_tsc **********\n\n",
                               "FlagTSC = 1, Hydrostatic = 0, NoBlocks = 1, iterGlobalMax = 3\n",
                               "Volume of geometry: 3.00000000000000e+00 qubic meters\n",
                               "Bed concentration flags: 0 0 0 0 0 0\n", "Have written con2res file \n"}))
        << text;
    EXPECT_FALSE(contains(text, "Discharge group 2"));
    EXPECT_EQ(StatusText.get(), "Sediment calculation finished");
    EXPECT_TRUE(fileExists("con2res.new"));
    EXPECT_EQ(WriteReason.get(), "Written from end of morphology");
    EXPECT_EQ(SedimentRunActive.load(), 0);
    EXPECT_EQ(Iter.load(), 4);  // one past K 1
    EXPECT_DOUBLE_EQ(stimet, 3.0);
    EXPECT_EQ(driverCalls("WaterSolve"), 3);
}

TEST_F(SedimentRun, FormulaLineOfF84) {
    build(1, 1, 0);
    struct Case {
        int f84, f111;
        const char* line;  // nullptr: no formula line
    };
    const Case cases[] = {
        {0, 0, "Using van Rijns suspended load formula\n\n"},
        {1, 0, "Using van Rijns bed load formula\n\n"},
        {2, 0, "Using van Rijns suspended and bed load formulas\n\n"},
        {3, 0, "Using Wu's sediment transport formula\n\n"},
        {5, 0, "Using Mayer-Peter and M\xFCllers sediment transport formula\n\n"},
        {6, 0, "Using Engelund-Hansens sediment transport formula\n\n"},
        {7, 0, "Using Hillebrands sediment transport formulas\n\n"},
        {8, 0, "Using Engelund-Hansens formula modified for critical shear\n\n"},
        {9, 0, "Using Engelund-Hansens formula modified for d50 and critical shear\n\n"},
        {11, 0, "Using Engelund-Hansens formula modified for d50\n\n"},
        {10, 0, nullptr},
        {4, 0, nullptr},
        {0, 1, "Using sediment transport formula in DLL\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f84);
        logTruncate();
        Fint(84) = c.f84;
        Fint(111) = c.f111;
        morphology_tsc();
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Using "), c.line ? 1 : 0) << text;
        if (c.line) {
            EXPECT_TRUE(contains(text, c.line)) << text;
        }
        EXPECT_FALSE(contains(text, "\xC3\xBC"));  // never UTF-8
    }
}

// F 60 1 moves the reference level of the formulas that take one; with any
// other F 84 the header notes once that it has no effect.
TEST_F(SedimentRun, ReferenceLevelNoteOfF60) {
    build(1, 1, 0);
    const std::string note = "Note: F 60 1 (the reference level from d90, the bed forms and the depth) has no effect";
    const struct {
        int f84, f60, f111;
        bool noted;
    } cases[] = {
        {0, 1, 0, false}, {1, 1, 0, false}, {2, 1, 0, false}, {3, 1, 0, false}, {5, 1, 0, false},
        {7, 1, 0, false}, {4, 1, 0, true},  {6, 1, 0, true},  {8, 1, 0, true},  {9, 1, 0, true},
        {10, 1, 0, true}, {11, 1, 0, true}, {12, 1, 0, true}, {6, 0, 0, false}, {6, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f84);
        logTruncate();
        Fint(84) = c.f84;
        Fint(60, 1) = c.f60;
        Fint(111) = c.f111;
        morphology_tsc();
        const std::string text = log();
        EXPECT_EQ(occurrences(text, note), c.noted ? 1 : 0) << text;
        if (c.noted) {
            EXPECT_TRUE(contains(text, note + " with F 84 " + std::to_string(c.f84) +
                                           ": it needs a formula that takes a reference level (F 84 0, 1, 2, 3, 5 "
                                           "or 7)\n"))
                << text;
        }
    }
    Fint(60, 1) = 0;
    Fint(111) = 0;
}

TEST_F(SedimentRun, StagesOfAStepInOrder) {
    struct Case {
        const char* name;
        int variant, nf, f137, f255, f68;
        const char* step;
        double time;  // stimet after the one step
    };
    const Case cases[] = {
        {"F 37 1", 1, 1, 0, 0, 0,
         "writeStateFiles seriesTimeStep WaterSolve columnHydraulics assembleSedimentEquations inflowConc inflowSediment concRijn "
         "solveConcentrations updateBedLayers suspendedMass groupDischargesAndOutflow bedchange scaleConcGridMove2 "
         "writeBedLineOutputs continuityAccount writePeriodicOutputs",
         1},
        {"F 37 1, two sizes", 1, 2, 0, 0, 0,
         "writeStateFiles seriesTimeStep WaterSolve columnHydraulics assembleSedimentEquations inflowConcFractions inflowSediment "
         "inflowConcFractions inflowSediment concRijn solveConcentrations updateBedLayers suspendedMass "
         "groupDischargesAndOutflow bedchange scaleConcGridMove2 writeBedLineOutputs continuityAccount "
         "writePeriodicOutputs",
         1},
        {"F 37 2, F 137", 2, 1, 1, 0, 0,
         "writeStateFiles seriesTimeStep WaterSolve columnHydraulics assembleSedimentEquations inflowConc concRijn solveConcentrations "
         "updateBedLayers suspendedMass groupDischargesAndOutflow bedchange scaleConcGridMove2 writeBedLineOutputs "
         "continuityAccount writePeriodicOutputs",
         1},
        {"F 37 3", 3, 2, 0, 4, 0,
         "writeStateFiles seriesTimeStep WaterSolve columnHydraulics assembleSedimentEquations inflowConcFractions inflowConcFractions "
         "concRijn solveConcentrations updateBedLayers suspendedMass groupDischargesAndOutflow addFractionBedChange "
         "bedchange4 scaleConcGridMove2 writeBedLineOutputs continuityAccount writePeriodicOutputs",
         1},
        {"F 255 2", 1, 1, 0, 2, 0,
         "writeStateFiles seriesTimeStep WaterSolve columnHydraulics assembleSedimentEquations inflowConc inflowSediment concRijn "
         "solveConcentrations updateBedLayers suspendedMass groupDischargesAndOutflow scaleConcGridMove2 "
         "writeBedLineOutputs continuityAccount writePeriodicOutputs",
         1},
        {"F 68 2", 1, 1, 0, 0, 2,
         "writeStateFiles seriesTimeStep columnHydraulics assembleSedimentEquations inflowConc inflowSediment concRijn "
         "solveConcentrations updateBedLayers suspendedMass groupDischargesAndOutflow scaleConcGridMove2 "
         "writeBedLineOutputs continuityAccount writePeriodicOutputs",
         1},
    };
    static double* solvedField;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
        }
        Fint(137) = c.f137;
        build(c.variant, c.nf, 1);
        Fint(255) = c.f255;
        Fint(68) = c.f68;
        // The no-flow path takes the discharge areas from the faces.
        DischargeGroups[1].discharge = 1000;
        DischargeGroups[1].surfno = 2;
        DischargeGroups[1].surflist[0] = 1;
        DischargeGroups[1].surflist[1] = 2;
        DischargeGroups[1].area = 99;
        // A solver that leaves Cf on its own field.
        solvedField = Cf;
        Action = [](const char* name) {
            if (is(name, "solveConcentrations")) Cf = Cconc[1];
            // The bed change the layers leave for the bed-change stage.
            if (is(name, "updateBedLayers")) Bedmove[1] = 0.4;
        };
        stimet = 0;
        morphology_tsc();
        Action = nullptr;
        EXPECT_EQ(calls(), StartCalls + c.step + EndCalls);
        EXPECT_DOUBLE_EQ(stimet, c.time);
        EXPECT_EQ(Cf, solvedField);
        const BlockRecord& r = BlockTable[1];
        const int i = r.istart, j = r.jstart;  // the column of bed cell 1
        // Without a grid move the four corners collect a quarter each; the
        // corner distribution gives the outer corner the whole change and the
        // corner shared with the east column half of it.
        const bool collected = c.f255 == 2 || c.f68 == 2;
        const bool distributed = c.f255 == 0 && !collected;
        EXPECT_DOUBLE_EQ(Surfaces[1][i - 1][j - 1], collected ? 0.1 : distributed ? 0.4 : 0.0);
        EXPECT_DOUBLE_EQ(Surfaces[1][i][j], collected ? 0.1 : distributed ? 0.2 : 0.0);
        if (c.f68 == 2) {
            EXPECT_DOUBLE_EQ(DischargeGroups[1].area, Fareas[1] + Fareas[2]);
        } else {
            EXPECT_DOUBLE_EQ(DischargeGroups[1].area, 99.0);
        }
    }
}

// Without a grid move (F 255 2) the time still advances once per step,
// whether the step computes the flow or not (F 454 beyond the last step).
TEST_F(SedimentRun, TimeAdvancesOncePerStepWithoutGridMove) {
    for (int flowEvery : {1, 100}) {
        SCOPED_TRACE(testing::Message() << "F 454 " << flowEvery);
        resetCaseState();
        build(1, 1, 4);
        Freal(17) = 5.0;
        Fint(255) = 2;
        Fint(454) = flowEvery;
        stimet = 0;
        morphology_tsc();
        EXPECT_DOUBLE_EQ(stimet, 20.0);
    }
}

// Several sizes with F 37 2 have a concentration solution for the settling
// forms F 303 0, 1 and 2 only; any other value stops the run with a message
// instead of moving the bed under unsolved concentrations.
TEST_F(SedimentRun, SettlingFormWithoutSolutionStopsTheRun) {
    build(2, 2, 1);
    Fint(303) = 3;
    EXPECT_EXIT(morphology_tsc(), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(contains(log(), "Error in control file: F 303 3 has no concentration solution with F 37 2 and "
                                "several size fractions. Use F 303 0, 1 or 2\n"))
        << log();
    EXPECT_FALSE(contains(log(), "Sediment calculation finished"));
}

// Dredging runs where the first F 386 value places it: 4 before the
// concentration solution, 2 and 3 after it, 1 after the bed layers; the
// operation under way in the step logs its volume.
TEST_F(SedimentRun, DredgingWhereF386PlacesIt) {
    struct Case {
        int family;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {4, {"concRijn", "dredging", "solveConcentrations", "updateBedLayers"}},
        {2, {"solveConcentrations", "dredging", "updateBedLayers"}},
        {3, {"solveConcentrations", "dredging", "updateBedLayers"}},
        {1, {"updateBedLayers", "groupDischargesAndOutflow", "dredging", "bedchange"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        resetCaseState();
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
        }
        Fint(386, 1) = c.family;
        build(1, 1, 1);
        DischargeGroups[1].discharge = 1000;
        writeFile("bagger", "T 0 100\n");
        stimet = 0;
        morphology_tsc();
        EXPECT_TRUE(inOrder(calls(), c.order)) << calls();
        EXPECT_EQ(occurrences(calls(), "dredging"), 1);
        EXPECT_EQ(readFile("bag_res"), "Time [sec], Volume [m3]\n\n"
                                       "Have read 1 T data sets and 0 D/E/F/N/K data sets from bagger file\n"
                                       "1.000000, 0.000000\n");
    }
}

// The bed concentration of a step: concRijn with F 10 R, the total-load
// formulas with the other letters, neither with F 111 set (Bconc keeps its value).
TEST_F(SedimentRun, BedConcentrationByF10AndF111) {
    struct Case {
        char f10;
        int f111;
        const char* stage;  // nullptr: none
    };
    const Case cases[] = {{'R', 0, "concRijn"}, {'E', 0, "transportFormula"}, {'Y', 0, "transportFormula"},
                          {'M', 1, nullptr}};
    static double AtStage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f10);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
        }
        build(1, 1, 1);
        Fletter(10) = c.f10;
        Fint(111) = c.f111;
        Diameter[1] = 0.001;
        FallVelocity[1] = 0.01;
        for (int n = 1; n <= NoCells; ++n) {
            Cxvel[n] = 1;
            Ckinen[n] = 0.01;
        }
        AtStage = -1;
        Action = [](const char* name) {
            if (is(name, "assembleSedimentEquations")) Bconc[1][1] = -1;
            if (is(name, "solveConcentrations")) AtStage = Bconc[1][1];
        };
        morphology_tsc();
        Action = nullptr;
        const std::string stages = calls();
        EXPECT_EQ(contains(stages, " concRijn "), c.stage && std::string(c.stage) == "concRijn") << stages;
        EXPECT_EQ(contains(stages, " transportFormula "), c.stage && std::string(c.stage) == "transportFormula")
            << stages;
        if (c.stage)
            EXPECT_GT(AtStage, 0);
        else
            EXPECT_EQ(AtStage, -1);
    }
}

TEST_F(SedimentRun, KZeroRunsOnlyTheEndSteps) {
    build(1, 1, 0);
    morphology_tsc();
    EXPECT_EQ(calls(), StartCalls.substr(0, StartCalls.size() - 1) + EndCalls);
    EXPECT_TRUE(fileExists("con2res.new"));
    EXPECT_EQ(StatusText.get(), "Sediment calculation finished");
    EXPECT_DOUBLE_EQ(stimet, 0.0);
}

namespace {
struct FlowCall {
    int iter, cellFirst, cellLast;
};
std::vector<FlowCall> FlowCalls;
std::vector<FlowCall> SedimentRanges;
}  // namespace

TEST_F(SedimentRun, FlowEveryF454StepsGroupByGroup) {
    spec.nx1 = 2;
    spec.nx2 = 2;
    build(1, 1, 9);
    Fint(454) = 3;
    Gint(25) = 2;
    BlockGroup[1] = 1;
    BlockGroup[2] = 2;
    FlowCalls.clear();
    SedimentRanges.clear();
    setWaterSolveObserver([] {
        FlowCalls.push_back({Iter.load(), CellFirst, CellLast});
        flowStep("WaterSolve");
    });
    Action = [](const char* name) {
        if (is(name, "assembleSedimentEquations")) SedimentRanges.push_back({Iter.load(), CellFirst, CellLast});
    };
    morphology_tsc();
    const BlockRecord &b1 = BlockTable[1], &b2 = BlockTable[2];
    std::vector<FlowCall> expected;
    for (int iter : {1, 3, 6, 9}) {
        expected.push_back({iter, b1.cellstart, b1.cellend});
        expected.push_back({iter, b2.cellstart, b2.cellend});
    }
    ASSERT_EQ(FlowCalls.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(FlowCalls[n].iter, expected[n].iter) << n;
        EXPECT_EQ(FlowCalls[n].cellFirst, expected[n].cellFirst) << n;
        EXPECT_EQ(FlowCalls[n].cellLast, expected[n].cellLast) << n;
    }
    // Steps without flow advance the time once per group.
    EXPECT_DOUBLE_EQ(stimet, 18.0);
    // The sediment itself covers the whole grid (F 188 0).
    ASSERT_EQ(SedimentRanges.size(), 9u);
    for (const FlowCall& s : SedimentRanges) {
        EXPECT_EQ(s.cellFirst, 1);
        EXPECT_EQ(s.cellLast, NoCells);
    }
}

TEST_F(SedimentRun, SedimentRangesOfF188) {
    struct Case {
        const char* name;
        int f188;
        bool nested;  // blocks 2 and 3 nested
        int firstBlock, lastBlock;  // 0: the whole grid
        int active[4];
    };
    const Case cases[] = {
        {"whole grid", 0, true, 0, 0, {0, 1, 1, 1}},
        {"nested blocks", -1, true, 2, 3, {0, 0, 1, 1}},
        {"no nested blocks", -1, false, 0, 0, {0, 1, 1, 1}},
        {"block 2", 2, false, 2, 2, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        logTruncate();
        spec.nx1 = 2;
        spec.nx2 = 2;
        build(1, 1, 2);
        // Block 2's second column becomes block 3.
        BlockRecord& r2 = BlockTable[2];
        BlockRecord& r3 = BlockTable[3];
        r3 = r2;
        r2.iend = r2.istart;
        r3.istart = r3.iend;
        r2.cellend = boxCell(spec, 2, spec.ny - 1, spec.nz - 1);
        r3.cellstart = r2.cellend + 1;
        r2.bedend = r2.bedstart + spec.ny - 1;
        r3.bedstart = r2.bedend + 1;
        r2.surfstart = 11;
        r2.surfend = 20;
        r3.surfstart = 21;
        r3.surfend = 30;
        r2.nested = r3.nested = c.nested ? 1 : 0;
        NoBlocks = 3;
        Fint(188) = c.f188;
        // The bed change rebuilds the grid at the first step only, so that
        // the ranges of the last step stay to be seen.
        Fint(99) = 100;
        SedimentRanges.clear();
        Action = [](const char* name) {
            if (is(name, "assembleSedimentEquations")) SedimentRanges.push_back({FaceFirst, CellFirst, CellLast});
        };
        morphology_tsc();
        Action = nullptr;
        ASSERT_EQ(SedimentRanges.size(), 2u);
        const BlockRecord& first = BlockTable[c.firstBlock ? c.firstBlock : 1];
        const BlockRecord& last = BlockTable[c.lastBlock ? c.lastBlock : 3];
        EXPECT_EQ(SedimentRanges[1].cellFirst, c.firstBlock ? first.cellstart : 1);
        EXPECT_EQ(SedimentRanges[1].cellLast, c.lastBlock ? last.cellend : NoCells);
        EXPECT_EQ(SedimentRanges[1].iter, c.firstBlock ? first.surfstart : 1);  // the first face
        EXPECT_EQ(FaceLast, c.lastBlock ? last.surfend : NoSurfaces);
        EXPECT_EQ(BedCellFirst, c.firstBlock ? first.bedstart : 1);
        EXPECT_EQ(BedCellLast, c.lastBlock ? last.bedend : NoBedCells);
        for (int b = 1; b <= 3; ++b) EXPECT_EQ(BlockTable[b].active, c.active[b]) << b;
        EXPECT_EQ(occurrences(log(), "Warning: F 188 -1 but no nested blocks, the sediment computation covers the "
                                     "whole grid\n"),
                  c.f188 == -1 && !c.nested ? 1 : 0);
    }
}

namespace {
double VolumeScale = 1;
}

TEST_F(SedimentRun, StopsAfterTheEndTimeAndTheReservoirVolume) {
    struct Case {
        const char* name;
        double f335, f421, scaleAtStep2;
        int steps, iterAfter;
        const char* line;
    };
    const Case cases[] = {
        {"end time", 2.5, -100, 1, 3, 3, nullptr},
        {"reservoir volume", 1e50, 0.5, 0.4, 2, 2, "Stopped due to 40.000000 percent left of reservoir volume\n\n"},
        {"volume above the limit", 1e50, 0.5, 0.6, 10, 11, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
        }
        logTruncate();
        build(1, 1, 10);
        Freal(335) = c.f335;
        Freal(421) = c.f421;
        VolumeScale = c.scaleAtStep2;
        Fint(99) = 100;  // no grid rebuild after step 1 to renew the volumes
        setWaterSolveObserver([] {
            if (Iter.load() == 2)
                for (int cell = 1; cell <= NoCells; ++cell) Cvol[cell] *= VolumeScale;
            flowStep("WaterSolve");
        });
        morphology_tsc();
        EXPECT_EQ(Iter.load(), c.iterAfter);
        // The last step completes with its outputs.
        EXPECT_EQ(occurrences(calls(), "writePeriodicOutputs"), c.steps);
        EXPECT_EQ(occurrences(calls(), "writeRunReportHead"), 1);
        EXPECT_EQ(occurrences(log(), "Stopped due to"), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(contains(log(), c.line)) << log();
        }
    }
}

TEST_F(SedimentRun, PauseFlag103StopsTheNextStepAtPausePoint12) {
    build(1, 1, 3);
    Action = [](const char* name) {
        if (is(name, "WaterSolve") && Iter.load() == 1) PauseFlag = 103;
    };
    std::thread run([] {
        ComputationThreadMark mark;
        morphology_tsc();
    });
    ASSERT_TRUE(eventually([] { return computationHeld() && PauseFlag.load() == 12; }));
    EXPECT_EQ(Iter.load(), 2);
    EXPECT_EQ(occurrences(calls(), "groupDischargesAndOutflow"), 2);
    EXPECT_EQ(occurrences(calls(), "writeBedLineOutputs"), 1);
    EXPECT_EQ(StatusText.get(), "PauseFlag = 12");
    PauseFlag = 0;
    run.join();
    EXPECT_EQ(Iter.load(), 4);
    EXPECT_EQ(occurrences(calls(), "writeBedLineOutputs"), 3);
    EXPECT_EQ(StatusText.get(), "Sediment calculation finished");
}

// "After bedchange" (code 60) holds every time step once its bed has
// changed, before the step's bed outputs; the windows name the point held.
TEST_F(SedimentRun, PausePoint60HoldsEachStepAfterTheBedChange) {
    build(1, 1, 3);
    PauseFlag = 60;
    std::thread run([] {
        ComputationThreadMark mark;
        morphology_tsc();
    });
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(eventually([&] { return pausedAt() == 60 && Iter.load() == step; }));
        EXPECT_EQ(occurrences(calls(), "groupDischargesAndOutflow"), step) << "the bed change of this step is done";
        EXPECT_EQ(occurrences(calls(), "writeBedLineOutputs"), step - 1) << "its outputs are not written yet";
        EXPECT_EQ(StatusText.get(), "PauseFlag = 60");
        if (step == 2) break;
        // Moved before the next bed change, then after it again, as a user
        // would choose the items: the next step holds at both in turn.
        PauseFlag = 12;
        ASSERT_TRUE(eventually([] { return pausedAt() == 12 && Iter.load() == 2; }));
        EXPECT_EQ(occurrences(calls(), "writeBedLineOutputs"), 1);
        PauseFlag = 60;
    }
    PauseFlag = 0;
    run.join();
    EXPECT_EQ(pausedAt(), 0);
    EXPECT_EQ(occurrences(calls(), "writeBedLineOutputs"), 3);
}

namespace {
double CappedConc[2], SizeTotal[2];
}

TEST_F(SedimentRun, HighConcentrationsAreReportedAndCapped) {
    build(1, 1, 1);
    Freal(256) = 0.1;
    // The grid stays (no bed-change variant), so the settling sediment does
    // not rescale the concentrations read at the end of the step.
    Fint(255) = 2;
    Action = [](const char* name) {
        if (is(name, "groupDischargesAndOutflow")) {
            // Read before the bed change, whose grid rebuild rescales the
            // concentrations by the new cell volumes.
            CappedConc[0] = Cconc[1][2];
            CappedConc[1] = Cconc[1][3];
        }
        if (is(name, "continuityAccount")) {
            SizeTotal[0] = Cconc[0][3];
            SizeTotal[1] = Cconc[1][3];
        }
        if (!is(name, "solveConcentrations")) return;
        Cconc[1][2] = 0.2;
        Cconc[1][3] = 0.14;  // below 1.5 times the ceiling
    };
    morphology_tsc();
    EXPECT_EQ(occurrences(log(), "Warning for instability in TSC method"), 1);
    EXPECT_DOUBLE_EQ(CappedConc[0], 0.1);
    EXPECT_DOUBLE_EQ(CappedConc[1], 0.14);
    EXPECT_NEAR(SizeTotal[1], 0.14, 1e-6);
    EXPECT_EQ(SizeTotal[0], SizeTotal[1]);  // the total of the sizes
}

namespace {
double BadValue = 0;
}

TEST_F(SedimentRun, F369HaltsOnAConcentrationThatIsNoVolumeFraction) {
    const double values[] = {-1e-3, std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        SCOPED_TRACE(v);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        logTruncate();
        build(1, 1, 2);
        Fint(369) = 1;
        BadValue = v;
        Ckinen[3] = 0.01;
        Action = [](const char* name) {
            if (!is(name, "solveConcentrations")) return;
            Cconc[1][3] = BadValue;
            Cconc[1][5] = -1;  // a later cell: the first one is reported
        };
        morphology_tsc();  // not a computation thread: the halt cannot hold it
        const std::string text = log();
        EXPECT_TRUE(contains(text, "Bug found in sediment concentration, size 1, Cell 3, Iter = 1\n")) << text;
        EXPECT_TRUE(contains(text, std::string("Concentration = ") + (v < 0 ? "-0.001000" : "nan") +
                                       ", shear = 3.000000\n"))
            << text;
        EXPECT_FALSE(contains(text, "Cell 5"));
        EXPECT_EQ(PauseFlag.load(), 41);
        EXPECT_EQ(StatusText.get(), "Bug in conc. comp. found");
        EXPECT_FALSE(contains(calls(), "updateBedLayers"));
        EXPECT_FALSE(contains(calls(), "writeRunReportHead"));
        PauseFlag = 0;
    }
}

namespace {
double StepVolume[4];  // the volumes of cells 1 and 3 the step's equations were built with
}

TEST_F(SedimentRun, BedSourcesOfTheConcentrationEquation) {
    // Bottom cells 1, 3, 5 of the three columns; cell 3 has neighbours 1
    // (west), 5 (east) and 4 (above) and none north or south.
    build(1, 1, 1);
    // The coefficients as the equations leave them.
    Action = [](const char* name) {
        if (!is(name, "assembleSedimentEquations")) return;
        Can[0] = Cas[0] = 7;  // what a missing neighbour would bring in
        Cae[1] = 1;
        Caw[5] = 2;
        Cab[4] = 3;
        Csource[3] = 9;
        Bfrac1[1][1] = 55;
        // The sediment then settles and the bed change moves the grid.
        StepVolume[1] = Cvol[1];
        StepVolume[3] = Cvol[3];
    };
    morphology_tsc();
    Action = nullptr;
    const int b = Cbedcell[3];
    EXPECT_DOUBLE_EQ(Bfrac1[1][b], 1 + 2 + 3 + 1000 * StepVolume[3] / Freal(17));
    EXPECT_DOUBLE_EQ(Bsource[1][b], 9.0);
    EXPECT_DOUBLE_EQ(Bfrac1[1][Cbedcell[1]], Cae[0] + Caw[3] + Cab[2] + 1000 * StepVolume[1] / Freal(17));

    // F 37 2 with a non-conformal east side: the side's first coefficient,
    // afresh at every step.
    resetCaseState();
    Fint(137) = 1;
    build(2, 1, 2);
    Action = [](const char* name) {
        if (!is(name, "assembleSedimentEquations")) return;
        CnoEast[1] = 1;
        CnbEast[1][0] = 3;
        CaEast[1][0] = 2.5;
    };
    morphology_tsc();
    Action = nullptr;
    EXPECT_DOUBLE_EQ(Bfrac1[1][Cbedcell[3]], 2.5);

    // Nested coupling of two sizes leaves the sediment equation current.
    resetCaseState();
    build(1, 2, 1);
    Fint(126) = 1;  // the coupling itself does nothing here
    NoInterfaceFaces = 1;
    Equation = 3;
    morphology_tsc();
    EXPECT_EQ(Equation, 7);
}

TEST_F(SedimentRun, EarlyReturnsSkipTheEndSteps) {
    struct Case {
        const char* name;
        void (*setup)();
        bool written;  // results written with the error reason
        const char* lastLine = nullptr;  // the log's last line, where the case sets it
    };
    const Case cases[] = {
        {"flow error", [] { setWaterSolveObserver([] { ErrorBreak = 1; }); }, true},
        // A diverged flow's advice ends the log, after the lines of the files written.
        {"flow diverged", [] {
             Freal(17) = 60;
             Fint(33, 2) = 30;
             setWaterSolveObserver([] {
                 recordFlowOutcome(FlowOutcome::Diverged);
                 ErrorBreak = 1;
             });
         }, true, "in a time step of 60 s with 30 inner iterations: shorten the time step or give it more inner "
                  "iterations (F 33), or lower the relaxation (K 3)"},
        // An error flag raised after the flow stops the equations at their coefficients.
        {"coefficient error", [] {
             Action = [](const char* name) {
                 if (is(name, "columnHydraulics")) ErrorBreak = 1;
             };
         }, false},
        // No slide block: the slide movement fails and the run ends.
        {"slide movement", [] { Fint(236) = 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        setMorphologyTscStageObserver(record);
        setWaterSolveObserver([] { flowStep("WaterSolve"); });
        logTruncate();
        ErrorBreak = 0;
        Action = nullptr;
        build(1, 1, 3);
        c.setup();
        SedimentRunActive = 1;
        WriteReason.set("before");
        {
            std::lock_guard<std::mutex> guard(CallsLock);
            Calls.clear();
        }
        morphology_tsc();
        EXPECT_FALSE(contains(calls(), "writeRunReportHead"));
        EXPECT_FALSE(fileExists("con2res.new"));
        EXPECT_EQ(SedimentRunActive.load(), 1);
        EXPECT_EQ(Iter.load(), 1);
        EXPECT_EQ(contains(calls(), "writeOutputFiles"), c.written);
        EXPECT_EQ(WriteReason.get(), c.written ? "Written from morphology due to error" : "before");
        EXPECT_EQ(contains(log(), "Written from morphology due to ErrorBreak 1 in a WaterSolve function\n"),
                  c.written);
        if (c.lastLine) {
            const std::string text = log();
            const size_t end = text.find_last_not_of('\n');
            const size_t start = text.rfind('\n', end);
            EXPECT_TRUE(contains(text.substr(start == std::string::npos ? 0 : start + 1), c.lastLine)) << text;
        }
        recordFlowOutcome(FlowOutcome::None);
        ErrorBreak = 0;
    }
    Action = nullptr;
}

namespace {
std::string StatusAtStart;
}

TEST_F(SedimentRun, MissingBootimeoIsReportedAndTheRunGoesOn) {
    build(1, 1, 1);
    Fletter(1) = 'H';
    Action = [](const char* name) {
        if (is(name, "checkSedimentSchemes")) StatusAtStart = StatusText.get();
    };
    morphology_tsc();
    EXPECT_EQ(StatusAtStart, "have not open file 'bootimeo' ");
    EXPECT_EQ(StatusText.get(), "Sediment calculation finished");
}

namespace {
// A case that cannot run: its change to the valid case, and the lines and
// exit code it ends with.
struct BadCase {
    const char* name;
    int nf;
    void (*change)();
    std::vector<std::string> lines;
    int code;
    bool sizesArrays = false;  // the change sizes arrays: made before the grid is built
};
}  // namespace

TEST_F(SedimentRun, CasesThatCannotRunEndWithTheirMessage) {
    const BadCase cases[] = {
        {"no grain sizes", 1, [] { NCount = 0; },
         {"Error in input data: it is necessary to specify the grain size distribution\n"
          "on the bed. This is done with an N data set in the control file or with a \n"
          "fracres file read with the F 2 O option\n\n"},
         -8},
        {"F 37 0", 1, [] { Fint(37) = 0; },
         {"In KOBRU 2 you have to specify a value on the F 37 data set \n"
          "in the control file to compute sediment transport\n\n"},
         -9},
        {"no time step", 1, [] { Freal(17) = 0; },
         {"A time step (F 33) is needed in the control file to compute sediment transport (F 37)\n\n",
          "Error in control file. To do a transient sediment computation you have\n"
          "to include a time step in the control file, for example by using the \n"
          "F 33 data set\n\n"},
         InputErrorExit},
        {"50 sizes", 50, [] {}, {"Error- Increase nsm in utsc and recompile\n"}, 1},
        {"F 277 2 without F 453", 1, [] { Fint(277) = 2; },
         {"Error in control file: If you use F 277 2, you also have to use F 453 with an integer above zero\n"}, InputErrorExit},
        {"F 56 204 on a 3D block", 1, [] { Fint(56) = 204; }, {"Error for F 56 203-206: is only coded for a 2D case\n\n"},
         1},
        {"timeo", 1, [] {
             NoTimeoPeriods = 1;
             std::filesystem::create_directory("timeo");
         }, {"cannot open file 'timeo' \n"}, -3},
        {"ravavu", 1, [] {
             std::filesystem::remove("ravavu");
             std::filesystem::create_directory("ravavu");
         }, {}, -3},
        {"cohesion file", 1, [] {
             Fint(385) = 2;
             Fint(134) = 3;
         },
         {"\nError: F 385 2 data set is specified in 'control' file and 'cohesion' file can not be read\n\n"}, -1,
         true},
        {"F 188 beyond the blocks", 1, [] { Fint(188) = 2; }, {"Error for F 188 in control: block 2 does not exist\n"},
         -1},
        {"no S data set", 1, [] { Diameter[1] = FallVelocity[1] = 0; },
         {"Input error for S 1 in control: size 1 has diameter 0; every size of G 1 needs an S data set with a "
          "diameter above zero\n"},
         1},
        {"second size without an S data set", 2, [] { Diameter[2] = FallVelocity[2] = 0; },
         {"Input error for S 2 in control: size 2 has diameter 0;"}, 1},
        {"fall velocity 0", 2, [] { FallVelocity[2] = 0; },
         {"Input error for S 2 in control: size 2 has fall velocity 0; every size of G 1 needs an S data set with a "
          "fall velocity other than zero\n"},
         1},
        {"negative M concentration", 2, [] {
             MInflow[3].order[2] = 0;
             MInflow[3].value[2] = -5;
         },
         {"Error for M 3 2 data set: the inflow concentration -5 is negative\n"}, 1},
        {"cohesion with one bed layer", 1, [] {
             Fint(385) = 1;
             Fint(134) = 1;
         },
         {"Error in control file: F 385 (cohesion) needs at least two bed layers, and F 134 is 1\n"}, InputErrorExit,
         true},
    };
    spec.ny = 2;  // block 1 two columns wide in j
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("ravavu");
        std::filesystem::remove_all("timeo");
        logTruncate();
        EXPECT_EXIT(
            {
                if (c.sizesArrays) c.change();
                build(1, c.nf, 1);
                if (!c.sizesArrays) c.change();
                morphology_tsc();
            },
            ExitedWithCode(exitStatus(c.code)), "");
        if (std::filesystem::is_directory("ravavu")) {
            std::filesystem::remove_all("ravavu");
            continue;
        }
        const std::string text = log();
        std::vector<std::string> lines;
        for (const std::string& l : c.lines) lines.push_back(oneLineEnd(l));
        EXPECT_TRUE(inOrder(text, lines)) << text;
        EXPECT_FALSE(contains(text, "In morphology_tsc"));
    }
    std::filesystem::remove_all("timeo");
    logTruncate();
}

// A negative fall velocity is a rising size and runs.
TEST_F(SedimentRun, ARisingSizeRuns) {
    build(1, 2, 1);
    FallVelocity[2] = -0.01;
    morphology_tsc();
    EXPECT_TRUE(contains(log(), "Have written con2res file")) << log();
    EXPECT_EQ(StatusText.get(), "Sediment calculation finished");
}

namespace {
class SedimentFlumeRun : public CaseFolderTest {};
}  // namespace

// As a user runs it: grid generation, the run's start checks, the steps with
// the bed moving under the flow, and the end of the run with its report.
TEST_F(SedimentFlumeRun, RunsToItsEnd) {
    FlumeShape shape;
    shape.columnsX = 40;
    shape.columnsY = 5;
    shape.layers = 4;
    shape.iterations = 4;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 1.0; }));
    std::string control =
        flumeControl(shape, 1.0, "F 33 1.0 3\nF 37 1\nS 1 0.05 0.5\nN 0 1 1.0\nF 222 0\nF 467 0\nF 1 P\nF 521 1\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 YS");
    writeFile("control", control);
    std::string output;
    EXPECT_EQ(runKobruRun(&output), 0) << output;
    const std::string text = log();
    EXPECT_TRUE(inOrder(text, {"End BedMake\n", "Have written con2res file"}))
        << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    EXPECT_TRUE(fileExists("con2res.new"));
}

// A dredging case as a user runs it: the dredger lowers the bed of its
// window towards the K levels at every step and logs the dredged volumes.
TEST_F(SedimentFlumeRun, DredgesTheBedOfItsWindow) {
    FlumeShape shape;
    shape.columnsX = 40;
    shape.columnsY = 5;
    shape.layers = 4;
    shape.iterations = 4;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 1.0; }));
    std::string control = flumeControl(shape, 1.0, "F 33 1.0 3\nF 37 1\nS 1 0.05 0.5\nN 0 1 1.0\nF 222 0\nF 467 0\nF 386 1 1\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 YS");
    writeFile("control", control);
    std::string bagger = "T 0 10\nN 9 13 2 5\n";
    for (int i = 10; i <= 12; ++i)
        for (int j = 3; j <= 4; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 -0.2\n";
    writeFile("bagger", bagger);
    std::string output;
    EXPECT_EQ(runKobruRun(&output), 0) << output;
    const std::string text = log();
    const std::string volumes = readFile("bag_res");
    EXPECT_TRUE(inOrder(volumes, {"Time [sec], Volume [m3]\n\n",
                                  "Have read 1 T data sets and 7 D/E/F/N/K data sets from bagger file\n"}))
        << volumes;
    // Six K points at -0.2 m, each a corner of four window columns of 0.2 m2
    // on a bed at 0: the first step (r = 0.1) dredges 6 x 4 x 0.05 x 0.2 x 0.1 m3.
    EXPECT_TRUE(contains(volumes, "from bagger file\n1.000000, -0.024000\n")) << volumes;
    EXPECT_EQ(occurrences(volumes, ", -"), 4) << volumes;  // one dredged volume per step
}

TEST_F(SedimentRun, StartOptionsSectionsPressuresAndLayerOne) {
    build(1, 1, 0);
    // F 1 L: the middle column dry.
    Fletter(1) = 'L';
    const BlockRecord& r = BlockTable[1];
    zval[r.istart + 1][r.jstart][0] = 0;
    // F 545 2 with F 181: hydrostatic pressure down the columns.
    Fint(545) = 2;
    Fint(181) = 1;
    // F 30 2: bed layer 1 emptied.
    Fint(30, 1) = 2;
    // The layers as the start of the bed layers leaves them.
    Action = [](const char* name) {
        if (!is(name, "initialBedLayers")) return;
        for (int b = 1; b <= NoBedCells; ++b) {
            BSedDistrib[1][0][b] = 0.3;
            BSedDistrib[1][1][b] = 1.0;
            BSedDistrib[0][0][b] = 0.7;
        }
    };
    morphology_tsc();
    Action = nullptr;
    const std::string text = log();
    char wet[120], dry[120];
    std::snprintf(wet, sizeof wet, "Section %d, Area = 1.000000, width = 1.000000, averagedepth = 1.000000\n", r.istart);
    std::snprintf(dry, sizeof dry, "Section %d, Area = 0.000000, width = 0.000000, averagedepth = 0.000000\n",
                  r.istart + 1);
    EXPECT_TRUE(inOrder(text, {wet, dry})) << text;
    const int bottom = boxCell(spec, 0, 0, 0);
    EXPECT_DOUBLE_EQ(Cpres[bottom + 1], 9810 * 0.25);
    EXPECT_DOUBLE_EQ(Cpres[bottom], 9810 * 0.75);
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_EQ(BSedDistrib[1][0][b], 0.0) << b;
        EXPECT_EQ(BSedDistrib[1][1][b], 0.0) << b;
        EXPECT_EQ(BSedDistrib[0][0][b], 0.7) << b;
    }
}

}  // namespace utsc_test
}  // namespace

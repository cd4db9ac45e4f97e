// The constituent runs on a flow field that exists: run letter C
// (computeComponents), the per-step solve of the hydrostatic driver
// (solveComponents) and startComponents, on the box grid; and letter C
// through the headless driver on a small flume.
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/components.h"
#include "core/sediment/water_quality_rules.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Components : public CaseFolderTest {
protected:
    // A closed box of 3 x 1 columns of two cells with a flow field that
    // exists (FlowInitialized 1), so the run takes it as it is.
    void box(int constituents, double dt) {
        resetCaseState();
        // No inflow: groups an earlier grid file of this process read would
        // feed the constituents.
        resetDischargeGroups();
        resetPointSourceRecords();
        Fint(50) = constituents;
        Freal(17) = dt;
        shape.nx1 = 3;
        shape.ny = 1;
        shape.nz = 2;
        buildBoxGrid(shape);
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 1e-4;
            Cepsilon[c] = 1e-5;
        }
        FlowInitialized = 1;
        QCount = 0;
        QRecordsChecked = 0;
    }
    void addQ(int code, int m, std::vector<double> reals) {
        QRecord& q = QList[QCount++];
        q = QRecord{};
        q.code = code;
        q.constituent = m;
        std::copy(reals.begin(), reals.end(), q.param);
    }
    BoxGridShape shape;
};

// A transient run starts every constituent at 0 and leaves the time, the
// equation and the status of its last solve.
TEST_F(Components, TransientRunStartsFromZero) {
    box(2, 10.0);
    Kint(1, 1) = 3;
    Fint(33, 2) = 2;
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = 7.0, Cwq[1][c] = 3.0;
    double* const field = Cf;
    EXPECT_EQ(computeComponents(), 0);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cwq[0][c], 0.0) << c;
        EXPECT_EQ(Cwq[1][c], 0.0) << c;
    }
    EXPECT_DOUBLE_EQ(stimet, 30.0);
    EXPECT_EQ(Equation, 9);
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_EQ(StatusText.get(), "Loop0 2 1 1");
    EXPECT_EQ(Cf, field);
    EXPECT_TRUE(contains(log(), "Started components\n"));
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] == 0) {
            EXPECT_EQ(Cat[c], 0.0) << c;
        }
    }
}

// A uniform source in a closed box: every time step adds the same amount to
// every cell, whatever the exchange between the cells.
TEST_F(Components, UniformSourceInAClosedBox) {
    box(1, 100.0);
    Kint(1, 1) = 4;
    Fint(33, 2) = 10;
    addQ(1, 0, {1e-6});
    EXPECT_EQ(computeComponents(), 0);
    const double perStep = 1e-6 * std::pow(1 - 1e-6, 10 * 100.0 - 1) * 100.0;
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cwq[0][c], 4 * perStep, 1e-9 * perStep) << c;
}

// A steady run: one pass of the inner iterations, each solve's source from 0.
TEST_F(Components, SteadyRunIsOnePass) {
    box(1, 0.0);
    Kint(1, 1) = 50;
    Fint(33, 2) = 3;
    addQ(2001, 0, {0.5});
    EXPECT_EQ(computeComponents(), 0);
    EXPECT_EQ(StatusText.get(), "Loop0 0 2 0");
    EXPECT_EQ(stimet, 0.0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Csource[c], Ccellb[c] == 0 ? 0.5 * Cvol[c] * 1000 : 0.0) << c;
}

// Without constituents the run still prepares the flow and logs, and solves nothing.
TEST_F(Components, NoConstituents) {
    box(0, 0.0);
    FlowInitialized = 0;
    EXPECT_EQ(computeComponents(), 0);
    EXPECT_EQ(FlowInitialized, 1);
    EXPECT_EQ(Equation, 8);
    EXPECT_TRUE(contains(log(), "Started components\n"));
    EXPECT_FALSE(contains(StatusText.get(), "Loop0"));
}

// A transient run with monitoring periods empties "timeo" and writes nothing to it.
TEST_F(Components, TimeoIsEmptied) {
    box(1, 10.0);
    Kint(1, 1) = 1;
    NoTimeoPeriods = 1;
    writeFile("timeo", "old lines\n");
    computeComponents();
    EXPECT_EQ(readFile("timeo"), "");
}

// The solve of the hydrostatic driver leaves Cf at the last constituent and
// keeps the surface exchange that letter C closes.
TEST_F(Components, HydrostaticSolveLeavesCfAtTheLastConstituent) {
    box(2, 10.0);
    CellFirst = FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    for (int c = 1; c <= NoCells; ++c) Ccomp[0][c] = Ccomp[1][c] = 2.0, Cwq[0][c] = Cwq[1][c] = 2.0;
    solveComponents();
    EXPECT_EQ(Cf, Cwq[1]);
    EXPECT_EQ(Cf_old, Ccomp[1]);
    EXPECT_EQ(Equation, 9);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cwq[1][c], 2.0, 1e-12) << c;
}

// A log or "timeo" that cannot be opened (a folder of that name) ends the run with -3.
TEST_F(Components, FilesThatCannotBeOpened) {
    for (const char* name : {"timeo", "ravavu"}) {
        SCOPED_TRACE(name);
        box(1, 10.0);
        Kint(1, 1) = 1;
        NoTimeoPeriods = 1;
        std::filesystem::remove(name);
        std::filesystem::create_directory(name);
        EXPECT_EXIT(computeComponents(), ::testing::ExitedWithCode(exitStatus(-3)), "");
        std::filesystem::remove(name);
    }
}

int TimeiReadSeen = -1;

TEST_F(Components, StartComponents) {
    box(1, 10.0);
    setComputeComponentsObserver([] { TimeiReadSeen = TimeiRead.load(); });
    TimeiRead = 1;
    startComponents();
    EXPECT_EQ(TimeiReadSeen, -1);
    TimeiRead = 0;
    startComponents();  // no "timei": nothing to read
    EXPECT_EQ(TimeiReadSeen, 1);
    EXPECT_EQ(TimeiRead.load(), 0);
    // A series that cannot be read stops it before the run.
    TimeiReadSeen = -1;
    writeFile("timei", "D 10 1 2 3 4 5 6 7 8 9\nD 5 1 2 3 4 5 6 7 8 9\n");
    startComponents();
    EXPECT_EQ(TimeiReadSeen, -1);
    EXPECT_EQ(TimeiRead.load(), 0);
    setComputeComponentsObserver(nullptr);
}

using ComponentsHeadless = CaseFolderTest;

// Letter C after the flow of a flume: a tracer entering with the inflow at 5
// fills the flume at 5 (steady, no processes); the restart file holds it.
// Constituent 0 is the inflow groups' own constituent, at 0 by default.
TEST_F(ComponentsHeadless, TracerFillsTheFlume) {
    FlumeShape shape;
    shape.length = 10.0;
    shape.width = 1.0;
    shape.columnsX = 8;
    shape.columnsY = 2;
    shape.layers = 3;
    shape.slope = 0.001;
    shape.discharge = 0.1;
    shape.iterations = 3000;
    shape.interval = 50;
    std::string control = flumeControl(shape, 0.3, "F 36 0\nF 50 2\nF 33 1e-20 300\nM 1 1 5.0\n");
    control.replace(control.find("F 2 YW\n"), 7, "F 2 YWCE\n");
    writeFile("control", control);
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.3; }));
    std::string output;
    EXPECT_EQ(runKobruRun(&output), 0) << output;
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Started components\n")) << text;
    std::istringstream in(readFile("compres"));
    double own = 0, tracer = 0;
    int cells = 0;
    while (in >> own >> tracer) {
        EXPECT_NEAR(own, 0.0, 1e-12) << "cell " << cells + 1;
        EXPECT_NEAR(tracer, 5.0, 1e-3) << "cell " << cells + 1;
        ++cells;
    }
    EXPECT_EQ(cells, shape.columnsX * shape.columnsY * shape.layers);
}

// An inflow concentration of constituent 0 reaches the flume as given: the
// automatic groups' own pair (constituent 0 at 0) gives way to `M 1 0 1.0`
// instead of halving it. A record naming constituent F 50 (Q 2 2 3 with three
// constituents), which the reader lets through, runs with a warning.
TEST_F(ComponentsHeadless, InflowOfConstituentZeroIsNotDiluted) {
    FlumeShape shape;
    shape.length = 10.0;
    shape.width = 1.0;
    shape.columnsX = 8;
    shape.columnsY = 2;
    shape.layers = 3;
    shape.slope = 0.001;
    shape.discharge = 0.1;
    shape.iterations = 3000;
    shape.interval = 50;
    std::string control = flumeControl(shape, 0.3, "F 36 0\nF 50 3\nF 33 1e-20 300\nM 1 0 1.0\nQ 2 2 3 -0.05\n");
    control.replace(control.find("F 2 YW\n"), 7, "F 2 YWCE\n");
    writeFile("control", control);
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.3; }));
    std::string output;
    EXPECT_EQ(runKobruRun(&output), 0) << output << log();
    EXPECT_TRUE(contains(log(), "Warning: Q 2 2 reads constituent 3, but F 50 gives constituents 0 to 2 only; the "
                                "record is left out\n"))
        << log();
    std::istringstream in(readFile("compres"));
    double values[3];
    int cells = 0;
    while (in >> values[0] >> values[1] >> values[2]) {
        EXPECT_NEAR(values[0], 1.0, 1e-3) << "cell " << cells + 1;
        ++cells;
    }
    EXPECT_EQ(cells, shape.columnsX * shape.columnsY * shape.layers);
}

}  // namespace

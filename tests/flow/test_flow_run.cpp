// How a flow run that ends without a verdict of the convergence tests is
// judged: a steady run of its own is not converged (with its log line), a
// transient one complete; a run nested in another (a sediment run's flow
// step, a level of the multi-level driver) leaves the judgement to the outer
// run; a verdict or a halt recorded meanwhile stands. The places of the
// largest residuals, which only that line names, are kept in the last outer
// iteration alone.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_run.h"
#include "core/linsolve/residuals.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"

#include <string>
#include <vector>

namespace {

class FlowRunJudgement : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        writeFile("ravavu", "");
    }
};

}  // namespace

TEST_F(FlowRunJudgement, RunWithoutAVerdictIsJudgedByTheOutermostScope) {
    struct Case {
        const char* name;
        bool ownRun, steady;
        FlowOutcome recordedInside;  // Running: nothing recorded inside
        FlowOutcome after;
        bool notConvergedLine;
    };
    const Case cases[] = {
        {"steady run at its limit", true, true, FlowOutcome::Running, FlowOutcome::NotConverged, true},
        {"transient run through its steps", true, false, FlowOutcome::Running, FlowOutcome::Completed, false},
        {"steady run that converged", true, true, FlowOutcome::Converged, FlowOutcome::Converged, false},
        {"steady run that diverged", true, true, FlowOutcome::Diverged, FlowOutcome::Diverged, false},
        {"transient run that stopped on an error", true, false, FlowOutcome::StoppedOnError,
         FlowOutcome::StoppedOnError, false},
        {"steady run halted", true, true, FlowOutcome::Halted, FlowOutcome::Halted, false},
        {"a step of another run", false, true, FlowOutcome::Running, FlowOutcome::None, false},
    };
    for (const Case& c : cases) {
        resetFlowOutcome();
        writeFile("ravavu", "");
        Iter = 7;
        ResMax = 0.25;
        ResMaxEquation = 4;
        {
            FlowRunScope run(c.ownRun, c.steady);
            EXPECT_EQ(run.owner(), c.ownRun) << c.name;
            if (c.recordedInside != FlowOutcome::Running) recordFlowOutcome(c.recordedInside);
        }
        EXPECT_EQ(lastFlowOutcome(), c.after) << c.name;
        const std::string line =
            "Solution not converged after 7 iterations, largest residual 2.500000e-01 for equation 4";
        EXPECT_EQ(log(), c.notConvergedLine ? line + "\n" : "") << c.name;
        if (c.notConvergedLine) {
            EXPECT_EQ(StatusText.get(), line) << c.name;
        }
    }
}

TEST_F(FlowRunJudgement, NestedRunsLeaveTheJudgementToTheOuterRun) {
    resetFlowOutcome();
    {
        FlowRunScope sedimentRun(true, false);
        for (int step = 1; step <= 2; ++step) {
            FlowRunScope flowStep(true, true);  // a steady driver called inside
            EXPECT_FALSE(flowStep.owner());
        }
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Running);
    }
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Completed);
    EXPECT_FALSE(contains(log(), "Solution not converged"));

    // An error of the outer run's own ends it as stopped, unless a verdict came first.
    {
        FlowRunScope sedimentRun(true, false);
        sedimentRun.stoppedOnError();
    }
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::StoppedOnError);
    {
        FlowRunScope sedimentRun(true, false);
        recordFlowOutcome(FlowOutcome::Diverged);
        sedimentRun.stoppedOnError();
    }
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Diverged);
}

// A driver without the monitor's figures gives its own.
TEST_F(FlowRunJudgement, DriverFiguresGoIntoTheNotConvergedLine) {
    resetFlowOutcome();
    {
        FlowRunScope run(true, true);
        run.setFigures(12, 3.5e-3, 2);
    }
    EXPECT_EQ(log(), "Solution not converged after 12 iterations, largest residual 3.500000e-03 for equation 2\n");
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged);
}

// The places of the largest residuals are kept only where the not-converged
// line can follow: in the last outer iteration of a steady run of its own,
// with the runs nested in it (the multi-level driver's levels) leaving that
// to it; never in a transient run or its steps; and no longer after the run.
TEST_F(FlowRunJudgement, PlacesAreKeptInTheLastOuterIterationOfASteadyRunOfItsOwn) {
    struct Case {
        const char* name;
        bool steady;
        bool nestedSteps;  // each outer iteration runs a nested steady driver through 3 iterations
        bool keptInLast;
    };
    const Case cases[] = {
        {"steady run", true, false, true},
        {"steady run with nested levels", true, true, true},
        {"transient run", false, false, false},
        {"sediment run with its flow steps", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFlowOutcome();
        keepResidualPlaces(true);  // left on by something before: the run starts without
        {
            FlowRunScope run(true, c.steady);
            EXPECT_FALSE(placesKept());
            for (int n = 1; n <= 3; ++n) {
                const bool last = n == 3;
                run.startOuterIteration(last);
                EXPECT_EQ(placesKept(), last && c.keptInLast) << "iteration " << n;
                if (c.nestedSteps) {
                    FlowRunScope step(true, true);
                    for (int m = 1; m <= 3; ++m) step.startOuterIteration(m == 3);
                }
                EXPECT_EQ(placesKept(), last && c.keptInLast) << "iteration " << n << ", after the nested run";
            }
            recordFlowOutcome(FlowOutcome::Converged);
        }
        EXPECT_FALSE(placesKept()) << "after the run";
    }
}

namespace {

// What the main loop keeps at the end of each outer iteration.
struct IterationPlaces {
    int iteration;
    bool kept;
    int cell;  // the place of the equation with the largest residual
};
std::vector<IterationPlaces> Seen;
void notePlaces() { Seen.push_back({Iter.load(), placesKept(), largestResidualPlace(ResMaxEquation).cell}); }

struct ObservedSteps {
    ObservedSteps() {
        Seen.clear();
        setOuterStepObserver(notePlaces);
    }
    ~ObservedSteps() { setOuterStepObserver(nullptr); }
};

}  // namespace

// The main flow loop of a steady run that ends at its K 1 limit (a 10 m
// flume, 8 x 2 columns of 3 layers, 6 iterations): no outer iteration before
// the last keeps or notes a place, the last notes where its largest residual
// is, and the end line names that cell.
TEST_F(FlowRunJudgement, TheMainLoopNotesPlacesInItsLastIterationOnly) {
    FlumeShape shape;
    shape.length = 10.0;
    shape.width = 1.0;
    shape.columnsX = 8;
    shape.columnsY = 2;
    shape.layers = 3;
    shape.slope = 0.001;
    shape.discharge = 0.1;
    shape.iterations = 6;
    resetCaseState();
    writeFile("control", flumeControl(shape, 0.3, "F 36 0\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.3; }));
    logTruncate();
    {
        ObservedSteps observed;
        initial();
    }
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged);
    ASSERT_EQ(Seen.size(), 6u);
    for (const IterationPlaces& s : Seen) {
        SCOPED_TRACE(s.iteration);
        const bool last = s.iteration == 6;
        EXPECT_EQ(s.kept, last);
        if (last) {
            EXPECT_GE(s.cell, 1);
        } else {
            EXPECT_EQ(s.cell, 0);
        }
    }
    EXPECT_TRUE(contains(log(), " is largest in cell " + std::to_string(Seen.back().cell) + " ")) << log();
    EXPECT_FALSE(placesKept()) << "after the run";
}

// How a flow run that ends without a verdict of the convergence tests is
// judged: a steady run of its own is not converged (with its log line), a
// transient one complete; a run nested in another (a sediment run's flow
// step, a level of the multi-level driver) leaves the judgement to the outer
// run; a verdict or a halt recorded meanwhile stands.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_run.h"
#include "core/model/flow_outcome.h"
#include "core/model/run_state.h"

#include <string>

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

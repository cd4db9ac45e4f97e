// The convergence monitor on synthetic residuals: the reduction to ResMax and
// its equation, the report, and the five outcomes; the restart table of
// flushSolution.
#include "core/flow/convergence_monitor.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

class ConvergenceMonitor : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        buildBoxGrid(spec);
        ResidualScale[4] = 10;
        Iter = 1;
        QuietIteration = 0;
        Fint(33, 2) = 1;
        ResMax = 0;
        RunFlushings = 0;
        Cont = 0;
        DefMaxCell = 0;
    }
    void residuals(const double (&r)[6]) {
        for (int k = 0; k < 6; ++k) MaxResidual[k + 1] = r[k];
    }
};

TEST_F(ConvergenceMonitor, ResidualTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double r[6];
        double f17;
        int f221, f219, m;
        double previous;
        int result;
        const char* status;   // expected StatusText prefix (before a write replaces it)
        const char* logText;  // expected in the log ("" none)
        const char* notInLog;
    } cases[] = {
        {"exactly 0.001 is not converged", {0.001, 0, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 0, "1 ResMax: 1.00e-03 for eq: 1",
         "Iter: 1, Resid: ", "converged"},
        {"equal largest: lower equation", {0.1, 0.5, 0, 0, 0.5, 0}, 0, 0, 0, 1, 0, 0, "1 ResMax: 5.00e-01 for eq: 2", "",
         "converged"},
        {"all zero converge with eq 0", {0, 1e-95, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 1, "", "Solution converged\n", ""},
        {"NaN diverges whatever F 219", {1e-5, 1e-5, nan, 1e-5, 0, 0}, 0, 0, 3, 1, 0, 1, "",
         "Solution diverged after 1 inner and 1 outer iterations\n", "flushed"},
        {"F 219 0 diverges at 2e10", {2e10, 0, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 1, "Solution diverged  ",
         "Max residual is 2.000000e+10\n", ""},
        {"5e9 goes on", {5e9, 0, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 0, "1 ResMax: 5.00e+09 for eq: 1", "", "diverged"},
        {"large but falling: no restart", {6e8, 0, 0, 0, 0, 0}, 0, 0, 3, 1, 9e8, 0, "1 ResMax", "", "flushed"},
        {"transient never converges, reports below F 54", {1e-5, 0, 0, 0, 0, 0}, 1.0, 0, 0, 1, 0, 0, "1 ResMax",
         "Iter: 1, Resid: ", "converged"},
        {"transient with F 221 1 converges", {1e-5, 0, 0, 0, 0, 0}, 1.0, 1, 0, 1, 0, 1, "", "Solution converged\n", ""},
    };
    for (const Case& c : cases) {
        logTruncate();
        Fint(48) = 0;  // a divergence's diagnostics leave the plan-file output on
        Fint(33, 2) = c.f17 > 0 ? 5 : 1;  // transient cases: not the last inner iteration
        Freal(17) = c.f17;
        Fint(221) = c.f221;
        Fint(219) = c.f219;
        ResMax = c.previous;
        RunFlushings = 0;
        residuals(c.r);
        StatusText.set("");
        EXPECT_EQ(watersolver(c.m), c.result) << c.what;
        if (*c.status) {
            EXPECT_EQ(StatusText.get().rfind(c.status, 0), 0u) << c.what << ": " << StatusText.get();
        }
        const std::string text = log();
        if (*c.logText) {
            EXPECT_TRUE(contains(text, c.logText)) << c.what << "\n" << text;
        }
        if (*c.notInLog) {
            EXPECT_FALSE(contains(text, c.notInLog)) << c.what << "\n" << text;
        }
    }
    // The transient report is written only in the iteration where ResMax falls below F 54.
    logTruncate();
    Freal(17) = 1.0;
    Fint(33, 2) = 5;
    const double high[6] = {0.01, 0, 0, 0, 0, 0};
    residuals(high);
    EXPECT_EQ(watersolver(2), 0);
    EXPECT_FALSE(contains(log(), "Iter:"));
}

TEST_F(ConvergenceMonitor, ReportLines) {
    struct Case {
        double stimet;
        const char* line;
    } cases[] = {{9999.5, "Time: 9999.500000 seconds\n"},
                 {10000, "Time: 2.777778 hours\n"},
                 {5000000, "Time: 57.870370 days\n"}};
    Fletter(1) = 'D';
    Freal(17) = 1.0;
    NoTimeiSteps = 1;
    Fint(293) = 1;
    GroupDischarge[3] = 5;
    GroupDischarge[4] = 0;
    GroupDischarge[5] = 7;
    const double r[6] = {0.5, 0.25, 0, 0, 0, 0};
    for (const Case& c : cases) {
        logTruncate();
        stimet = c.stimet;
        residuals(r);
        watersolver(1);
        const std::string text = log();
        EXPECT_TRUE(contains(text, std::string("Iter: 1, Resid: 5.00e-01 2.50e-01 0.00e+00 0.00e+00 0.00e+00 0.00e+00\n") +
                                       "Cont: ")) << text;
        EXPECT_TRUE(contains(text, c.line)) << text;
        EXPECT_TRUE(contains(text, "Water discharge (l/s), group 3: 5.000000\n"));
        EXPECT_FALSE(contains(text, "group 5"));  // the list ends at the first empty group
        EXPECT_TRUE(contains(text, "InnerIter = 1\n"));
    }
    EXPECT_EQ(readFile("zembar"), std::string("1 0.500000 0.250000 0.000000 0.000000 0.000000 0.000000\n"
                                      "1 0.500000 0.250000 0.000000 0.000000 0.000000 0.000000\n"
                                      "1 0.500000 0.250000 0.000000 0.000000 0.000000 0.000000\n"));
    // No row when the report is not written.
    QuietIteration = 1;
    residuals(r);
    watersolver(1);
    const std::string rows = readFile("zembar");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
    // Not part of the case state the fixture resets.
    for (double& q : GroupDischarge) q = 0;
    NoTimeiSteps = 0;
    stimet = 0;
}

TEST_F(ConvergenceMonitor, DivergenceCellLinesOnlyForACell) {
    Fletter(1) = 'D';
    const double r[6] = {2e10, 0, 0, 0, 0, 0};
    residuals(r);
    watersolver(1);
    EXPECT_FALSE(contains(log(), "Max. water defect"));
    logTruncate();
    DefMaxCell = 3;
    residuals(r);
    watersolver(1);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Max. water defect in cell 3\n"));
    EXPECT_TRUE(contains(text, "Corner zval[1]:       "));
    EXPECT_TRUE(contains(text, "Epsilon = "));
}

TEST_F(ConvergenceMonitor, ContinuityComesAfterConvergence) {
    Cont = 1.01e-6 * ResidualScale[4];
    const double small[6] = {1e-4, 0, 0, 0, 0, 0};
    residuals(small);
    EXPECT_EQ(watersolver(1), 1);
    EXPECT_TRUE(contains(log(), "Solution converged\n"));
    EXPECT_FALSE(contains(log(), "continuity"));
    const double open[6] = {0.5, 0, 0, 0, 0, 0};
    residuals(open);
    EXPECT_EQ(watersolver(1), 1);
    EXPECT_TRUE(contains(log(), "Error in continuity, WaterSolve. Defect = "));
    EXPECT_EQ(ErrorBreak, 1);
    Fint(85) = 1;  // a varying surface may lose water
    residuals(open);
    EXPECT_EQ(watersolver(1), 0);
}

// A transient run may store the difference of inflow and outflow: the test
// counts the water the cells gained since the time step began. A balanced
// run whose surface swings goes on.
TEST_F(ConvergenceMonitor, TransientContinuityCountsStoredWater) {
    struct Case {
        const char* what;
        double stored;  // m3 gained by the cells since the step began
        double imbalance;  // Cont, kg/s
        int result;
        const char* logText;
    } cases[] = {
        {"fills by the imbalance", 0.00833 * 2.0, 8.33, 0, ""},
        {"stores nothing", 0, 8.33, 1, "Error in continuity, WaterSolve. Defect = 8.330000 l/s\n"},
        {"stores half", 0.00833, 8.33, 1, "Error in continuity, WaterSolve. Defect = 4.165000 l/s\n"},
        {"loses water while filling", -0.00833 * 2.0, 8.33, 1, "Defect = 16.660000 l/s\n"},
        {"empties by the imbalance", -0.00833 * 2.0, -8.33, 0, ""},
        {"balanced while the surface swings", 0.05, 0, 0, ""},
    };
    const double open[6] = {0.5, 0, 0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logTruncate();
        ErrorBreak = 0;
        Freal(17) = 2.0;
        startStepWaterAccount();
        const double kept = Cvol[1];
        Cvol[1] += c.stored;
        Cont = c.imbalance;  // kg/s = l/s more in than out
        residuals(open);
        EXPECT_EQ(watersolver(1), c.result);
        if (*c.logText) {
            EXPECT_TRUE(contains(log(), c.logText)) << log();
            // What carries a hydrograph, as the log's last line.
            EXPECT_TRUE(endsWith(log(), "the water that came in and did not go out had nowhere to go at t = "
                                        "0.000 s: give the outflow group the series of the discharge that comes in, "
                                        "or use the level change with top-cell storage for a flood wave (F 36 50 "
                                        "with F 105 1, F 419 2, F 271 2 and K 5 0 0 0 1 0 0; "
                                        "docs/unsteady-runs.md)\n"))
                << log();
        }
        if (c.result == 0) {
            EXPECT_FALSE(contains(log(), "continuity"));
        }
        Cvol[1] = kept;
    }
    // A step whose account was not begun (another time) counts nothing stored.
    logTruncate();
    Cont = 8.33;
    startStepWaterAccount();
    Cvol[1] += 0.00833 * 2.0;
    stimet = stimet + 5.0;
    residuals(open);
    EXPECT_EQ(watersolver(1), 1);
    EXPECT_TRUE(contains(log(), "Defect = 8.330000 l/s\n"));
    Cvol[1] -= 0.00833 * 2.0;
    // A steady run with the same imbalance still stops, whatever the volume.
    logTruncate();
    Freal(17) = 0;
    startStepWaterAccount();
    Cvol[1] += 1.0;
    residuals(open);
    EXPECT_EQ(watersolver(1), 1);
    EXPECT_TRUE(contains(log(), "Defect = 8.330000 l/s\n"));
}

// A stop on continuity or a divergence ends the log with what happened and
// what to change: a discharge group without a wet face is named (an outlet
// of a transient run that drained is pointed to the level outlet), else the
// storage of the surface, the time step or the relaxation.
TEST_F(ConvergenceMonitor, StopsEndTheLogWithWhatToChange) {
    ensureDischargeGroups();
    struct Kept {
        int inflow, zerogradient, nosides, surfno;
        double discharge;
    } kept[3];
    for (int g = 1; g <= 2; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        kept[g] = {d.inflow, d.zerogradient, d.nosides, d.surfno, d.discharge};
    }
    struct Case {
        const char* what;
        double residual;  // 2e10 diverges, 0.5 with a broken continuity stops on it
        double dt;        // F 17
        int dryGroup;     // the group left without faces (0: none)
        int f234;
        const char* lastLineStart;
        const char* lastLineHas;
    } cases[] = {
        {"steady continuity", 0.5, 0, 0, 0, "The flow stopped on continuity: the water that comes in does not go out",
         "give the discharge groups that bring it in and take it out the same discharge (F 237)"},
        {"steady continuity, dry inflow", 0.5, 0, 1, 0,
         "The flow stopped on continuity: discharge group 1, which brings in 100.0 l/s, had no wet face",
         "raise the start water level at that side (W 1, koosurf"},
        {"transient continuity", 0.5, 2, 0, 0, "The surface of this transient run stores no water",
         "F 36 50 with F 105 1"},
        {"steady divergence", 2e10, 0, 0, 0, "The flow diverged at iteration 1: lower the relaxation",
         "(K 3)"},
        {"steady divergence, dry outflow", 2e10, 0, 2, 0,
         "The flow diverged: discharge group 2, which takes out 100.0 l/s, had no wet face",
         "move the group's faces into the water"},
        {"transient divergence", 2e10, 2, 0, 0, "The flow diverged at t = 0.000 s, in a time step of 2 s",
         "shorten the time step or give it more inner iterations (F 33)"},
        {"transient divergence, drained outlet", 2e10, 2, 2, 0,
         "The flow diverged at t = 0.000 s: discharge group 2, which takes 100.0 l/s out, had no wet face left",
         "use the level outlet (F 234 4"},
        {"transient divergence, drained level outlet", 2e10, 2, 2, 4,
         "The flow diverged at t = 0.000 s: discharge group 2, which takes out 100.0 l/s, had no wet face (",
         "raise the start water"},
    };
    const double open[6] = {0.5, 0, 0, 0, 0, 0};
    stimet = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logTruncate();
        ErrorBreak = 0;
        Fint(48) = 0;
        Freal(17) = c.dt;
        Fint(33, 2) = c.dt > 0 ? 5 : 1;
        Fint(234) = c.f234;
        Fint(219) = 0;
        ResMax = 0;
        for (int g = 1; g <= 2; ++g) {
            DischargeGroups[g].inflow = g == 1;
            DischargeGroups[g].zerogradient = 0;
            DischargeGroups[g].nosides = 2;
            DischargeGroups[g].surfno = g == c.dryGroup ? 0 : 4;
            DischargeGroups[g].discharge = 100;
            GroupDischarge[g] = 100;
        }
        Cont = c.residual < 1 ? 8.33 : 0;
        startStepWaterAccount();
        const double r[6] = {c.residual, 0, 0, 0, 0, 0};
        residuals(c.residual < 1 ? open : r);
        EXPECT_EQ(watersolver(1), 1);
        std::string text = log();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string last = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(last.rfind(c.lastLineStart, 0), 0u) << last;
        EXPECT_TRUE(contains(last, c.lastLineHas)) << last;
    }
    for (int g = 1; g <= 2; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = kept[g].inflow;
        d.zerogradient = kept[g].zerogradient;
        d.nosides = kept[g].nosides;
        d.surfno = kept[g].surfno;
        d.discharge = kept[g].discharge;
    }
    for (double& q : GroupDischarge) q = 0;
    Fint(234) = 0;
    Cont = 0;
}

// The advice after a divergence is the one both programs give (the windows
// show the log's lines): the relaxation to lower is worked out from the
// case's own K 3, never a fixed pair of numbers, and a relaxation that is
// strong already is said to be no help.
TEST_F(ConvergenceMonitor, DivergenceAdviceFollowsTheCasesRelaxation) {
    const struct {
        const char* name;
        double k3[4];  // U, V, W, pressure correction
        double dt;     // F 17
        std::vector<std::string> says, never;
    } cases[] = {
        {"the sample's relaxation", {0.8, 0.8, 0.8, 0.3}, 0,
         {"The flow diverged at iteration 1: lower the relaxation of the velocities and the pressure correction (K 3), "
          "the velocities from 0.8 to 0.5 and the pressure correction from 0.3 to 0.2 for example",
          "or start from a water surface nearer the settled one (koosurf)"},
         {"will not help"}},
        {"relaxed halfway", {0.4, 0.4, 0.4, 0.15}, 0, {"the velocities from 0.4 to 0.2", "from 0.15 to 0.075"}, {"0.5"}},
        {"the pressure relaxed already", {0.7, 0.7, 0.7, 0.05}, 0, {"the velocities from 0.7 to 0.5 for example"},
         {"pressure correction from"}},
        {"everything relaxed", {0.1, 0.1, 0.1, 0.05}, 0,
         {"strongly already", "a lower relaxation will not help", "the discharges against the cross-section",
          "nearer the settled one"},
         {"lower the relaxation of"}},
        {"no relaxation given", {0, 0, 0, 0}, 0, {"relaxes the velocities (0.001)", "will not help"}, {}},
        {"transient", {0.8, 0.8, 0.8, 0.3}, 2,
         {"in a time step of 2 s with 5 inner iterations: shorten the time step or give it more inner iterations "
          "(F 33), or lower the relaxation (K 3), the velocities from 0.8 to 0.5"},
         {"koosurf"}},
        {"transient, everything relaxed", {0.1, 0.1, 0.1, 0.05}, 2, {"(F 33); K 3 relaxes", "will not help"}, {}},
    };
    double kept[5];
    for (int e = 1; e <= 4; ++e) kept[e] = Kreal(3, e);
    stimet = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logTruncate();
        ErrorBreak = 0;
        Fint(219) = 0;
        Freal(17) = c.dt;
        Fint(33, 2) = c.dt > 0 ? 5 : 1;
        ResMax = 0;
        Cont = 0;
        for (int e = 1; e <= 4; ++e) Kreal(3, e) = c.k3[e - 1];
        const double r[6] = {2e10, 0, 0, 0, 0, 0};
        residuals(r);
        EXPECT_EQ(watersolver(1), 1);
        std::string text = log();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string last = text.substr(text.rfind('\n') + 1);
        for (const std::string& part : c.says) EXPECT_TRUE(contains(last, part)) << last;
        for (const std::string& part : c.never) EXPECT_FALSE(contains(last, part)) << last;
    }
    for (int e = 1; e <= 4; ++e) Kreal(3, e) = kept[e];
    Freal(17) = 0;
}

TEST_F(ConvergenceMonitor, UnwritableLogEndsTheRun) {
    std::remove("ravavu");
    ::mkdir("ravavu", 0755);
    const double r[6] = {0.5, 0, 0, 0, 0, 0};
    residuals(r);
    EXPECT_EXIT(watersolver(1), ::testing::ExitedWithCode(exitStatus(-3)), "");
    ::rmdir("ravavu");
}

TEST_F(ConvergenceMonitor, FlushSolutionTable) {
    struct Case {
        int n, f168, f113, f549;
        double relaxFactor;  // expected pressure relaxation / K 3 value
        int f113After, f168After;
    } cases[] = {
        {1, 0, 0, 0, 0.5, 0, 0}, {4, 0, 0, 0, 1, 7, 0}, {4, 0, 7, 0, 1, 0, 0}, {5, 3, 0, 0, 1, 0, 1},
        {5, 1, 0, 0, 0.5, 0, 1}, {6, 2, 0, 1, 0.5, 0, 2},
    };
    const int c1 = boxCell(spec, 0, 0, 0);
    G26Flag[1] = 1;  // the hydrostatic reset of F 549 works on the level blocks
    GlobZRef = 0.25;
    for (const Case& c : cases) {
        setRelaxationFromK3();
        Fint(168) = c.f168;
        Fint(113) = c.f113;
        Fint(549) = c.f549;
        Fint(128) = 5;
        Cxvel[c1] = 0.3;
        Ckinen[c1] = 0.2;
        Cpres[c1] = 100;
        if (Cxvel_old) Cxvel_old[c1] = 4.0;
        flushSolution(c.n);
        EXPECT_DOUBLE_EQ(PressureRelaxation, c.relaxFactor * Kreal(3, 4)) << c.n;
        EXPECT_DOUBLE_EQ(InvRelaxU, 1.0 / (c.relaxFactor * Kreal(3, 1))) << c.n;
        EXPECT_EQ(Fint(113), c.f113After) << c.n;
        EXPECT_EQ(Fint(168), c.f168After) << c.n;
        EXPECT_EQ(Fint(128), 5);
        // Cleared, then with F 549 hydrostatic from the surface (1.0) down to GlobZRef.
        EXPECT_DOUBLE_EQ(Cpres[c1], c.f549 ? 9810.0 * (1.0 - 0.25) : 0.0) << c.n;
        if (c.f168 >= 2) {
            EXPECT_EQ(Cxvel[c1], 0.0);
            EXPECT_DOUBLE_EQ(Ckinen[c1], 1e-4);
        } else {
            EXPECT_LE(std::fabs(Cxvel[c1]), 1.0);  // clipped
        }
    }
}

TEST_F(ConvergenceMonitor, FlushSolutionGridSwitches) {
    struct Case {
        int n, second, fifth;   // F 159 before (the control file gave 0 and 0)
        int secondAfter, fifthAfter;
    } cases[] = {
        {2, 0, 0, 0, 2},  // fifth set to 2 and kept: the second is unchanged
        {2, 0, 2, 0, 0},  // second set to 9, then both back to the control file's values
        {3, 0, 0, 0, 0},  // second set to 9 for the new grid, then restored
        {1, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        F159Flag = 0;
        F159Fifth = 0;
        Fint(159, 2) = c.second;
        Fint(159, 5) = c.fifth;
        flushSolution(c.n);
        EXPECT_EQ(Fint(159, 2), c.secondAfter) << c.n;
        EXPECT_EQ(Fint(159, 5), c.fifthAfter) << c.n;
        EXPECT_GT(NoCells, 0);
    }
}

TEST_F(ConvergenceMonitor, FailedGridRebuildEndsTheRun) {
    // The grid regenerated by restart 2 no longer fits the cell arrays.
    MaxCeller = 10;
    EXPECT_EXIT(flushSolution(2), ::testing::ExitedWithCode(exitStatus(-4)), "");
    const std::string text = log();
    EXPECT_NE(text.find("Error: Unstructured arrays are too small."), std::string::npos) << text;
    EXPECT_NE(text.find("Grid generation failed"), std::string::npos) << text;
}

}  // namespace

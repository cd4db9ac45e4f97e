// End to end through the headless driver: a sediment run on a river reach
// that continues a converged flow run, as a user runs it (the flow with its
// moving surface, then `cp result.end result` and the sediment run). The
// reach: 400 m x 30 m, 2 m deep at the outlet, 60 m3/s, slope 0.0005,
// Strickler 32, 80 x 6 columns, 6 layers; 0.4 mm sand in 20 steps of 30 s,
// the surface due for an update at steps 10 and 20 (K 1 second value). A run
// whose updates never came, or whose flow never came back below the update's
// limit after its last update, ends "not converged" with the cause the run
// measured and what to change, one table row per cause:
// - started on the flow run's own start surface ("koosurf") instead of the
//   one it ended on ("koosurf.t"): the flow of every step stays far from
//   that surface; the advice, "koosurf.t";
// - the bed roughness from the bed forms (F 90 4): the dunes vanish and
//   return from one step to the next; the advice, F 103 2, which damps it;
// - the update's limit below F 54 (G 6's fifth value 0.0001), where a step's
//   flow stops iterating; the advice, a limit the steps' flow reaches;
// - an active layer of 10 mm (F 106 0.01) that lets the bed scour, so that
//   three inner iterations a step (F 33 30 3) leave the flow above the
//   limit; the advice, the inner iterations that take it below;
// - an update relaxed by 1.0 under F 90 4 with F 103 2 and a limit of 0.1:
//   the flow of the steps after it stays above the limit; the advice, the
//   inner iterations.
// Each advice followed as the line words it, the run makes both updates and
// ends 0.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace step_flow_verdict_test {

namespace {

// Grid points every 5 m along and 5 m across, the bed falling 0.2 m to the
// outlet, the water level 2.0 m everywhere.
std::string reachKoosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= 81; ++i)
        for (int j = 1; j <= 7; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.3f\n", i, j, 5.0 * (i - 1), 5.0 * (j - 1),
                          0.2 * (81 - i) / 80, 2.0);
            text += line;
        }
    return text;
}

// The flow run of the reach with its surface on the G 6 schedule, as the
// guide's own reach; letters and K 1 given.
std::string reachControl(const std::string& letters, const std::string& k1, const std::string& extra) {
    return "T Reach 400 m x 30 m, 2 m deep, 60 m3/s\n"
           "F 2 " + letters + "\n"
           "G 1 83 9 8 1\n"
           "W 1 32.0 60.0 2.0\n"
           "F 36 0\n"
           "F 64 11\n"
           "F 314 1 1\n"
           "F 237 1 60.0\n"
           "F 237 2 60.0\n"
           "K 1 " + k1 + "\n"
           "K 3 0.8 0.8 0.8 0.3 0.8 0.8\n"
           "K 4 1 1 1 3 1 1\n"
           "K 5 0 0 0 1 0 0\n"
           "G 6 1 0 0 0.3 1.0\n"
           "F 91 80 4\n"
           "G 26 1 1\n" + extra;
}

// Two hours of 0.4 mm sand as a new user gives them (here 20 steps).
const char* const SedimentLines = "S 1 0.0004 0.055\n"
                                  "N 0 1 1.0\n"
                                  "F 33 30 3\n"
                                  "F 60 1 0\n"
                                  "F 11 2.65 0.032\n"
                                  "F 26 0.6\n"
                                  "F 37 2\n"
                                  "F 174 0 1\n"
                                  "F 263 2 1\n";

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

class StepFlowVerdict : public CaseFolderTest {};

}  // namespace

// Each cause the end line names, produced on the reach, and its advice
// followed as the line words it: the run on the changed case makes its
// updates and ends 0.
TEST_F(StepFlowVerdict, EachCauseIsNamedAndItsAdviceMakesTheUpdatesCome) {
    const std::string start = reachKoosurf();
    writeFile("koosurf", start);
    writeFile("control", reachControl("YWH", "10000 100", ""));
    std::string output;
    ASSERT_EQ(runKobruRun(&output, 300), 0) << output << tail(log());
    ASSERT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
    const std::string flowSurface = readFile("koosurf.t"), flowResult = readFile("result.end");
    ASSERT_FALSE(flowSurface.empty());

    const std::string neverMoved = "Solution not converged: the water surface of the sediment run never moved: its "
                                   "update was due in 2 steps, and each time the flow was above its limit; the "
                                   "last, step 20, with the largest residual ";
    const std::string neverBack = "Solution not converged: the flow of the sediment run did not come back below the "
                                  "limit of the update of the water surface, 0.1 (G 6), after the update at step 10";
    const std::string alternates = "Warning: the bed roughness alternates from step to step at ";
    const std::string summary = "Flow of the sediment steps: the flow of ";
    const std::string updated = "the water surface was updated in 2 of the 2 steps an update was due\n";
    const struct {
        const char* name;
        bool onFlowSurface;
        const char* g6;  // G 6's last two values
        const char* extra;
        std::vector<std::string> said;  // the end line begins with the first
    } cases[] = {
        {"started on the flow run's koosurf", false, "0.3 1.0", "",
         {neverMoved, "Step 10: the update of the water surface was due and was skipped: the flow's largest residual ",
          "the water surface was updated in 0 of the 2 steps an update was due\n",
          "against 1 (G 6). The flow does not settle: the surface of this grid is not the flow's: the flow the run "
          "started from asks for another surface (0.18",
          "a run that continues a flow run starts on that run's surface, \"koosurf.t\""}},
        {"the bed roughness of F 90 4", true, "0.3 1.0", "F 90 4\n",
         {neverMoved, alternates, "Bed roughness: it alternated from step to step in ",
          "The flow does not settle: the bed roughness alternates from step to step (said above); F 103 2 (the "
          "bed-form height relaxed in time) damps it\n"}},
        {"a limit below F 54", true, "0.3 0.0001", "",
         {neverMoved, "against 0.0001 (G 6). The flow of a step stops iterating at its criterion F 54 (0.002) or at "
                      "its last inner iteration (F 33), here with residuals up to ",
          "lies below F 54: raise G 6's fifth value to "}},
        {"a bed that scours through an active layer of 10 mm", true, "0.3 1.0", "F 106 0.01\n",
         {neverMoved, "The flow of a step does not get below the limit in its 3 inner iterations (F 33's second "
                      "value; too few to tell how fast it falls): give the steps 30 (F 33 30 30)\n"}},
        {"an unrelaxed update and a limit of 0.1", true, "1.0 0.1", "F 90 4\nF 103 2\n",
         {neverBack, "The flow of a step does not get below the limit in its 3 inner iterations"}},
    };
    // The run as the end line asks: its surface, F 103 2, G 6's limit, F 33.
    struct Run {
        std::string surface, g6, extra, f33 = "30 3";
    };
    auto runOf = [&](const Run& r) {
        writeFile("koosurf", r.surface);
        writeFile("result", flowResult);
        std::string control = reachControl("YRS", "20 10", std::string(SedimentLines) + r.extra);
        control.replace(control.find("G 6 1 0 0 0.3 1.0\n"), 18, "G 6 1 0 0 " + r.g6 + "\n");
        control.replace(control.find("F 33 30 3\n"), 10, "F 33 " + r.f33 + "\n");
        writeFile("control", control);
        std::remove("ravavu");
        output.clear();
        return runKobruRun(&output, 300);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run run{c.onFlowSurface ? flowSurface : start, c.g6, c.extra};
        EXPECT_EQ(runOf(run), 3) << output << tail(log());
        const std::string text = log();
        for (const std::string& s : c.said) EXPECT_TRUE(contains(text, s)) << s << "\n" << tail(text);
        EXPECT_EQ(occurrences(text, summary), 1) << tail(text);
        // The windows' verdict is the log's last line of the outcome.
        const std::size_t at = text.rfind("\nSolution not converged") + 1;
        ASSERT_EQ(text.compare(at, c.said[0].size(), c.said[0]), 0) << tail(text);
        const std::string line = text.substr(at, text.find('\n', at) - at);
        std::printf("%s: %s\n", c.name, line.c_str());

        // Followed.
        if (contains(line, "\"koosurf.t\"")) run.surface = flowSurface;
        if (contains(line, "F 103 2 (the bed-form height relaxed in time)")) run.extra += "F 103 2\n";
        const std::string raise = "raise G 6's fifth value to ";
        if (const std::size_t r = line.find(raise); r != std::string::npos) {
            const std::string value = line.substr(r + raise.size());
            run.g6 = run.g6.substr(0, run.g6.find(' ')) + " " + value.substr(0, value.find_first_of(",; "));
        }
        if (const std::size_t f = line.find("(F 33 "); f != std::string::npos)
            run.f33 = line.substr(f + 6, line.find(')', f) - f - 6);
        EXPECT_NE(run.surface + run.g6 + run.extra + run.f33,
                  (c.onFlowSurface ? flowSurface : start) + c.g6 + c.extra + "30 3");
        EXPECT_EQ(runOf(run), 0) << output << tail(log());
        const std::string followed = log();
        EXPECT_TRUE(contains(followed, updated)) << tail(followed);
        EXPECT_FALSE(contains(followed, "Solution not converged")) << tail(followed);
        std::printf("  followed (G 6 1 0 0 %s, F 33 %s%s%s): %s", run.g6.c_str(), run.f33.c_str(),
                    run.surface == flowSurface ? ", on koosurf.t" : "", run.extra.empty() ? "" : ", with more lines",
                    followed.substr(followed.rfind(summary)).c_str());
    }
}

// The same reach continued with slides (F 236 2, the slide block beside the
// reach: G 1 widened) under the top-cell algorithm F 36 17: its steps end at
// residuals up to 8.9e5 where F 36 0's stay below 6. The first such
// step is said as far above the criterion, and the summary counts those
// steps apart with the largest; the sand of 12 of the 20 steps moved on such
// a flow, and the run ends not converged (it ended 0) with the inner
// iterations that take such a flow below that; with them (30 for 3) one step
// of 20 ends so and the run ends 0, as F 36 0's does.
TEST_F(StepFlowVerdict, StepsFarAboveTheCriterionAreSaidAndCountedApart) {
    writeFile("koosurf", reachKoosurf());
    writeFile("control", reachControl("YWH", "10000 100", ""));
    std::string output;
    ASSERT_EQ(runKobruRun(&output, 300), 0) << output << tail(log());
    const std::string flowSurface = readFile("koosurf.t"), flowResult = readFile("result.end");
    const std::string far = "far above its criterion F 54 (0.002): at 1000 or more an equation is that many times its "
                            "own scale out of balance, a flow the sand cannot be moved by";
    const std::string counted = " of them far above it (a residual of 1000 or more, a flow the sand cannot be moved "
                                "by), the largest at step ";
    const std::string most = "Solution not converged: the sand of 12 of the 20 steps moved on a flow far above F 54 (a "
                             "residual of 1000 or more, the equations that many times their own scale out of "
                             "balance), the first step 1, the last step 12, the largest at step 1 with 8.94e+05 for "
                             "equation 6: give the steps 30 inner iterations (F 33 30 30)";
    const struct {
        int f36;
        const char* f33;
        int status, far;
    } cases[] = {{17, "30 3", 3, 12}, {17, "30 30", 0, 1}, {0, "30 3", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("F 36 " + std::to_string(c.f36) + ", F 33 " + c.f33);
        writeFile("koosurf", flowSurface);
        writeFile("result", flowResult);
        std::string control = reachControl("YRS", "20 10", std::string(SedimentLines) + "F 236 2 0 0 0.8\n");
        control.replace(control.find("G 1 83 9 8 1"), 12, "G 1 83 20 8 1");
        control.replace(control.find("F 36 0\n"), 7, "F 36 " + std::to_string(c.f36) + "\n");
        control.replace(control.find("F 33 30 3\n"), 10, std::string("F 33 ") + c.f33 + "\n");
        writeFile("control", control);
        std::remove("ravavu");
        output.clear();
        EXPECT_EQ(runKobruRun(&output, 300), c.status) << output << tail(log());
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Flow of the sediment steps: the flow of "), 1) << tail(text);
        EXPECT_EQ(occurrences(text, far), c.far > 0 ? 1 : 0) << tail(text);
        EXPECT_EQ(contains(text, std::to_string(c.far) + counted), c.far > 0) << tail(text);
        EXPECT_EQ(contains(text, most), c.status == 3) << tail(text);
    }
}

}  // namespace step_flow_verdict_test
}  // namespace

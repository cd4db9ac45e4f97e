// End to end through the headless driver: a sediment run on a river reach
// that continues a converged flow run, as a user runs it (the flow with its
// moving surface, then `cp result.end result` and the sediment run). The
// reach: 400 m x 30 m, 2 m deep at the outlet, 60 m3/s, slope 0.0005,
// Strickler 32, 80 x 6 columns, 6 layers; 0.4 mm sand in 20 steps of 30 s,
// the surface due for an update at steps 10 and 20 (K 1 second value). Started
// on the flow run's own start surface ("koosurf") instead of its computed one
// ("koosurf.t"), the flow of every step stays far from that surface and the
// update is skipped each time; under the bed roughness from the bed forms
// (F 90 4) the dunes vanish and return from one step to the next and the
// flow never settles either. Both runs must say so and end "not converged";
// the run on "koosurf.t" ends 0 with its summary, and so does F 90 4 with
// the bed-form height relaxed in time (F 103 2), the setting that damps the
// cycle.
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

TEST_F(StepFlowVerdict, SurfaceThatNeverMovesAndRoughnessThatAlternatesEndNotConverged) {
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
    const std::string alternates = "Warning: the bed roughness alternates from step to step at ";
    const std::string summary = "Flow of the sediment steps: the flow of ";
    const struct {
        const char* name;
        bool onFlowSurface;
        const char* extra;
        int status;
        std::vector<std::string> said, notSaid;
    } cases[] = {
        {"started on the flow run's koosurf", false, "", 3,
         {"Step 10: the update of the water surface was due and was skipped: the flow's largest residual ",
          "the water surface was updated in 0 of the 2 steps an update was due\n", neverMoved,
          "against 1 (G 6). The flow does not settle: the surface of this grid is not the flow's: a run that "
          "continues a flow run starts on that run's surface, \"koosurf.t\""},
         {alternates}},
        {"started on koosurf.t, F 90 4", true, "F 90 4\n", 3,
         {alternates, "F 103 2 (the bed-form height relaxed in time) damps it\n",
          "Bed roughness: it alternated from step to step in ", neverMoved,
          "The flow does not settle: the bed roughness alternates from step to step (said above)\n"},
         {}},
        {"started on koosurf.t", true, "", 0,
         {summary, "the water surface was updated in 2 of the 2 steps an update was due\n"},
         {"Solution not converged", alternates, "was due and was skipped"}},
        {"started on koosurf.t, F 90 4 with F 103 2", true, "F 90 4\nF 103 2\n", 0, {summary},
         {"Solution not converged", alternates}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("koosurf", c.onFlowSurface ? flowSurface : start);
        writeFile("result", flowResult);
        writeFile("control", reachControl("YRS", "20 10", std::string(SedimentLines) + c.extra));
        std::remove("ravavu");
        output.clear();
        EXPECT_EQ(runKobruRun(&output, 300), c.status) << output << tail(log());
        const std::string text = log();
        for (const std::string& s : c.said) EXPECT_TRUE(contains(text, s)) << s << "\n" << tail(text);
        for (const std::string& s : c.notSaid) EXPECT_FALSE(contains(text, s)) << s << "\n" << tail(text);
        EXPECT_EQ(occurrences(text, summary), 1) << tail(text);
        // The windows' verdict is the log's last line of the outcome.
        if (c.status == 3) {
            EXPECT_EQ(text.compare(text.rfind("\nSolution not converged") + 1, neverMoved.size(), neverMoved), 0)
                << tail(text);
        }
    }
}

// The same reach continued with slides (F 236 2, the slide block beside the
// reach: G 1 widened) under the top-cell algorithm F 36 17: its steps end at
// residuals up to 8.9e5 where F 36 0's stay below 6. The first such
// step is said as far above the criterion, and the summary counts those
// steps apart with the largest; the run's status stays 0.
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
    for (const int f36 : {17, 0}) {
        SCOPED_TRACE("F 36 " + std::to_string(f36));
        writeFile("koosurf", flowSurface);
        writeFile("result", flowResult);
        std::string control = reachControl("YRS", "20 10", std::string(SedimentLines) + "F 236 2 0 0 0.8\n");
        control.replace(control.find("G 1 83 9 8 1"), 12, "G 1 83 20 8 1");
        control.replace(control.find("F 36 0\n"), 7, "F 36 " + std::to_string(f36) + "\n");
        writeFile("control", control);
        std::remove("ravavu");
        output.clear();
        EXPECT_EQ(runKobruRun(&output, 300), 0) << output << tail(log());
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Flow of the sediment steps: the flow of "), 1) << tail(text);
        EXPECT_EQ(occurrences(text, far), f36 == 17 ? 1 : 0) << tail(text);
        EXPECT_EQ(contains(text, counted), f36 == 17) << tail(text);
    }
}

}  // namespace step_flow_verdict_test
}  // namespace

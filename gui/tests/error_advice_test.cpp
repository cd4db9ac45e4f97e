// What an error of the log means, in a user's terms, under the log's own line
// in the error boxes, where the log gives no advice of its own (a divergence's
// and a continuity stop's are the log's, tests/flow/test_convergence_monitor.cpp).
#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "gui/main/error_advice.h"
#include "gui/main/fatal_catch.h"

#include <gtest/gtest.h>

#include <string>

namespace {
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The messages a run meets most, each with its cause and remedy; the cell's
// grid column from the log's report before the line, where it gives one.
TEST(ErrorAdvice, NamesTheCauseAndTheRemedy) {
    const std::string report = "Error 2, Cap(28) = 4.459385e+41\nVelocities: 1 2 3\nBed level: 1.000000e+00\n"
                               "b = 12, i = 5, j = 3\nWater level: 2.000000e+00\n";
    const std::string runOnReport = "Error 4, Cap(7) = 0.000000e+00\nBed level: -1.0e+00b = 2, i = 9, j = 4\n";
    const struct {
        const char* name;
        std::string text, context;
        std::vector<std::string> says;  // empty: no advice
        double k3[4] = {0.8, 0.8, 0.8, 0.3};  // the case's K 3: U, V, W, pressure correction
        std::vector<std::string> never = {};
    } cases[] = {
        {"diagonal with its column", "Error, Cap(28) = 4.459385e+41\n", report,
         {"diagonal of the velocity equations is out of range in cell 28 (grid column i = 5, j = 3)", "K 3"}},
        {"diagonal, the column run on", "Error 4, Cap(7) = 0.000000e+00", runOnReport,
         {"cell 7 (grid column i = 9, j = 4)", "relaxation of the velocities"}},
        {"diagonal without a report", "  Error, Cap(3) = 1e+25  ", "", {"in cell 3:", "K 3"}},
        // The log's own line after these says what to change: the boxes show
        // it, and add no second advice that could say otherwise.
        {"continuity", "Error in continuity, WaterSolve. Defect = 5000.000000 l/s", "", {}},
        {"diverged", "Solution diverged after 40 inner and 7 outer iterations", "", {}},
        // The advice follows the relaxation the case gives, never a fixed pair of numbers.
        {"diagonal, relaxed halfway", "Error, Cap(5) = 1e+30", "", {"(now 0.4)", "0.2, for example"},
         {0.4, 0.4, 0.4, 0.3}, {"0.5"}},
        // The flow loops divide by the value as given: 1e-40 is the cause itself.
        {"diagonal, relaxed to nothing", "Error, Cap(5) = 1e+30", "",
         {"The first value of K 3 is 1e-40: the solver divides the diagonal", "out of range by itself",
          "a lower value will not steady this flow", "between 0.3 and 0.8"},
         {1e-40, 1e-40, 1e-40, 0.3}, {"Lower the relaxation", "0.5 in place of", "takes as 0.001", "unstable"}},
        {"diagonal, relaxed strongly", "Error, Cap(5) = 1e+30", "",
         {"already relaxes the velocities strongly (first value 0.05)", "a lower value will not steady this flow",
          "around that cell"},
         {0.05, 0.05, 0.05, 0.3}, {"Lower the relaxation", "out of range by itself"}},
        {"diagonal, no relaxation given", "Error, Cap(5) = 1e+30", "",
         {"first value 0, which the solver takes as 0.001"}, {0, 0, 0, 0.3}, {"Lower the relaxation"}},
        {"a folder that cannot be written",
         "Error: cannot write in the case folder '/data/case': Permission denied", "", {"folder you can write to"}},
        {"an error the guide does not explain", "Error in Vegdata file: grid column i=3, j=4 is outside the grid",
         "", {}},
        {"not an error", "Solution converged", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int e = 1; e <= 4; ++e) Kreal(3, e) = c.k3[e - 1];
        const std::string advice = errorAdvice(c.text, c.context);
        if (c.says.empty()) {
            EXPECT_EQ(advice, "");
        }
        for (const std::string& part : c.says) EXPECT_TRUE(has(advice, part)) << advice;
        for (const std::string& part : c.never) EXPECT_FALSE(has(advice, part)) << advice;
    }
    for (int e = 1; e <= 4; ++e) Kreal(3, e) = 0;
}

// The box of a fatal end keeps the log's line as it is and adds what it
// means; it names the log only when this run began it.
using FatalBoxAdvice = CaseFolderTest;

TEST_F(FatalBoxAdvice, TheLogsLineStaysAndTheAdviceFollows) {
    logTruncate();
    logPrintf("Error 2, Cap(28) = 4.459385e+41\nb = 12, i = 5, j = 3\nError, Cap(28) = 4.459385e+41\n");
    const std::string box = fatalNoticeText(-1, "Error, Cap(28) = 4.459385e+41\n", true);
    EXPECT_EQ(box.rfind("Error, Cap(28) = 4.459385e+41\n\nThe diagonal of the velocity equations", 0), 0u) << box;
    EXPECT_TRUE(has(box, "(grid column i = 5, j = 3)")) << box;
    EXPECT_TRUE(has(box, "KOBRU and its windows stay open. The log \"ravavu\" holds the details.")) << box;
}
}  // namespace

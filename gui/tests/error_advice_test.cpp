// What an error of the log means, in a user's terms, under the log's own line
// in the error boxes.
#include "support/case_folder.h"

#include "core/model/log.h"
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
    } cases[] = {
        {"diagonal with its column", "Error, Cap(28) = 4.459385e+41\n", report,
         {"diagonal of the velocity equations is out of range in cell 28 (grid column i = 5, j = 3)", "K 3"}},
        {"diagonal, the column run on", "Error 4, Cap(7) = 0.000000e+00", runOnReport,
         {"cell 7 (grid column i = 9, j = 4)", "relaxation of the velocities"}},
        {"diagonal without a report", "  Error, Cap(3) = 1e+25  ", "", {"in cell 3:", "K 3"}},
        {"continuity", "Error in continuity, WaterSolve. Defect = 5000.000000 l/s", "", {"F 237", "F 36 0"}},
        {"diverged", "Solution diverged after 40 inner and 7 outer iterations", "", {"relaxation on K 3"}},
        {"a folder that cannot be written",
         "Error: cannot write in the case folder '/data/case': Permission denied", "", {"folder you can write to"}},
        {"an error the guide does not explain", "Error in Vegdata file: grid column i=3, j=4 is outside the grid",
         "", {}},
        {"not an error", "Solution converged", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string advice = errorAdvice(c.text, c.context);
        if (c.says.empty()) {
            EXPECT_EQ(advice, "");
        }
        for (const std::string& part : c.says) EXPECT_TRUE(has(advice, part)) << advice;
    }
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

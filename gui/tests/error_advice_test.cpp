// What an error of the log means, in a user's terms, under the log's own line
// in the error boxes.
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
        {"continuity", "Error in continuity, WaterSolve. Defect = 5000.000000 l/s", "", {"F 237", "F 36 0"}},
        {"diverged", "Solution diverged after 40 inner and 7 outer iterations", "", {"relaxation on K 3"}},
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
        {"diverged, the pressure relaxed already", "Solution diverged after 3 inner and 2 outer iterations", "",
         {"the velocities from 0.7 to 0.5", "and run again"}, {0.7, 0.7, 0.7, 0.05}, {"pressure correction from"}},
        {"diverged, everything relaxed", "Solution diverged after 3 inner and 2 outer iterations", "",
         {"strongly already", "will not help", "the discharges"}, {0.1, 0.1, 0.1, 0.05}, {"Lower the relaxation"}},
        // The log's lines before a divergence name its cause; K 3 only where
        // the relaxation is the likely one.
        {"diverged after the surface moved by metres", "Solution diverged after 1 inner and 201 outer iterations",
         "Iter: 200, Resid: 1.0e-04\nSurface update at iteration 200 on the converged flow: moved by 28.844145 m "
         "(tolerance 0.00100 m)\nLargest residual is in cell b=3, c=234, i=2, j=4\n",
         {"The log before it:", "moved by 28.844145 m", "Largest residual is in cell b=3, c=234",
          "the surface, not the relaxation, is the likely cause"},
         {0.8, 0.8, 0.8, 0.3}, {"Lower the relaxation", "relaxation on K 3"}},
        {"diverged after a settling move of the surface", "Solution diverged after 1 inner and 7 outer iterations",
         "Surface update at iteration 5 on the converged flow: moved by 0.000400 m (tolerance 0.00100 m)\n",
         {"moved by 0.000400 m", "Lower the relaxation on K 3"}, {0.8, 0.8, 0.8, 0.3}, {"likely cause"}},
        {"diverged with a dried inflow", "Solution diverged after 3 inner and 2 outer iterations",
         "\nWarning: Zero inflow/outflow area for discharge group no. 1\n",
         {"Zero inflow/outflow area for discharge group no. 1", "had no wet face", "will not help"},
         {0.8, 0.8, 0.8, 0.3}, {"Lower the relaxation"}},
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

// A transient run's divergence says when, and its time step and inner
// iterations (F 33); a steady run's names neither.
TEST(ErrorAdvice, ATransientDivergenceNamesItsTimeAndF33) {
    const std::string diverged = "Solution diverged after 3 inner and 2 outer iterations";
    const std::string dried = "Warning: Zero inflow/outflow area for discharge group no. 1\n";
    for (int e = 1; e <= 4; ++e) Kreal(3, e) = 0.8;
    Freal(33, 1) = 30;
    Fint(33, 2) = 3;
    stimet = 600;
    const std::string transient = errorAdvice(diverged, dried);
    EXPECT_TRUE(has(transient, "broke down at 600 s of its time steps, F 33 (a step of 30 s, 3 inner iterations)"))
        << transient;
    EXPECT_TRUE(has(transient, "had no wet face")) << transient;
    Freal(33, 1) = 0;
    Fint(33, 2) = 0;
    stimet = 0;
    EXPECT_FALSE(has(errorAdvice(diverged, dried), "F 33")) << "a steady run";
    for (int e = 1; e <= 4; ++e) Kreal(3, e) = 0;
}

// The continuity advice says what the case's own surface does: one that
// stands still and one the pressure rule moves on its G 6 schedule are both
// unable to store water, for different reasons a user can change.
TEST(ErrorAdvice, ContinuityIsWordedForTheSurfaceMethod) {
    const struct {
        const char* name;
        int g6, k2, k1;  // G 6 first value, K 2 second, K 1 second
        const char* says;
        const char* never;
    } cases[] = {
        {"standing surface", 0, 1, 100, "stands where it is (F 36 0 without surface updates)", "moves"},
        {"updates switched off by K 2", 1, 0, 100, "stands where it is", "moves"},
        {"surface moved by the pressure", 1, 1, 100, "moves with the pressure (F 36 0 with its G 6 updates)",
         "stands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fint(36) = 0;
        Gint(6, 1) = c.g6;
        Kint(2, 2) = c.k2;
        Kint(1, 2) = c.k1;
        const std::string advice = errorAdvice("Error in continuity, WaterSolve. Defect = 12.0 l/s");
        EXPECT_TRUE(has(advice, c.says)) << advice;
        EXPECT_FALSE(has(advice, c.never)) << advice;
        EXPECT_TRUE(has(advice, "same discharge")) << advice;
    }
    Gint(6, 1) = 0;
    Kint(2, 2) = 0;
    Kint(1, 2) = 0;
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

// The water surface of a sediment run under every flow driver (F 68 0, 1, 3),
// end to end through the headless driver, on two reaches of our own.
//
// A sand reach 320 m x 24 m (32 x 4 columns, 6 layers), 2 m deep at the
// outlet, 48 m3/s, bed slope 0.0005, Strickler 32: its flow run with the
// surface lines (the pressure rule every 100 iterations), then sediment runs
// of 12 steps of 60 s on its "koosurf.t" and "result.end", with the bed
// roughness of the bed forms (F 90 4 with F 103 2), which is far smoother than
// Strickler 32's: the surface must fall upstream (at the inlet by 71 to 72
// mm over the 12 steps with the pressure rule and with the scheduled one, each
// update relaxed by G 6's fourth value; 96 to 110 mm with the pressure rule
// when it updated at every inner iteration of a due step), holding the
// reference column's level.
// - The pressure rule due every 4 steps (K 1 12 4): the surface moves at
//   steps 4, 8 and 12, "updated in 3 of the 3 steps", exit 0.
// - The scheduled pressure rule (F 36 2, F 105 4): the same at the step's end.
// - The pressure rule whose limit no flow gets below (G 6 fifth value 1e-9):
//   every due update is counted as skipped, "updated in 0 of the 3 steps",
//   and the run ends not converged, exit 3.
// Under F 68 1 and 3 no update was made ("no update of the water surface was
// due", exit 0, the surface where it started).
//
// A gravel reach 500 m x 40 m (25 x 5 columns, 6 layers), slope 0.0015, 80
// m3/s, Strickler 30, its flow run started flat at 1.4 m (0.65 m deep at the
// inlet, where the flow needs 1.4 to 1.46 m). The depth-averaged flow
// converges and the first update moves the surface by about a metre:
// the grid gains cells, and the layer's cells, numbered after the 3D cells,
// held the values of other cells until they take their columns' means; the
// flow diverged at the next iteration ("Solution diverged", exit 4). Now the
// run converges (exit 0). With a divergence limit below the residuals that
// move gives the new grid (F 301 1000), the run ends not converged (exit 3),
// naming the update, its move and what to change, not "Solution diverged".
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace depth_averaged_surface_steps_test {

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

// Water level of grid point (i, j) in a koosurf or bedres text (the sixth or
// fifth value of its line), NAN when missing.
double waterLevel(const std::string& text, int i, int j, bool bedres) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream v(line);
        int a, b;
        double x, y, z, w;
        if (!(v >> a >> b) || a != i || b != j) continue;
        if (bedres) {
            if (v >> x >> z >> w && !(v >> x >> y >> y >> y)) return w;  // i j lowest bed water fixed change
        } else if (v >> x >> y >> z >> w) {
            return w;
        }
    }
    return NAN;
}

// ----------------------------------------------------------------- the sand reach

std::string sandKoosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= 33; ++i)
        for (int j = 1; j <= 5; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.3f\n", i, j, 10.0 * (i - 1), 6.0 * (j - 1),
                          0.16 * (33 - i) / 32, 2.0);
            text += line;
        }
    return text;
}

std::string sandControl(const std::string& letters, const std::string& k1, int f68, const std::string& extra) {
    return "T Sand reach 320 m x 24 m, 2 m deep, 48 m3/s\nF 2 " + letters +
           "\nG 1 35 7 8 1\nW 1 32.0 48.0 2.0\nF 36 0\nF 64 11\nF 314 1 1\nF 237 1 48.0\nF 237 2 48.0\nK 1 " + k1 +
           "\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 32 3\nG 26 1 1\n"
           "F 68 " + std::to_string(f68) + "\n" + extra;
}

const char* const SandLines = "S 1 0.0004 0.055\nN 0 1 1.0\nF 33 60 10\nF 60 1 0\nF 11 2.65 0.032\nF 26 0.6\n"
                              "F 37 2\nF 90 4\nF 103 2\n";

// The top of the reference column (32, 3): the mean of its corner points.
double referenceTop(const std::string& text, bool bedres) {
    return 0.25 * (waterLevel(text, 31, 2, bedres) + waterLevel(text, 32, 2, bedres) + waterLevel(text, 31, 3, bedres) +
                   waterLevel(text, 32, 3, bedres));
}

class SedimentSurfaceSteps : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SedimentSurfaceSteps, EveryDueUpdateIsMadeOrCounted) {
    const int f68 = GetParam();
    writeFile("koosurf", sandKoosurf());
    writeFile("control", sandControl("YWHM", "10000 100", f68, ""));
    std::string output;
    ASSERT_EQ(runKobruRun(&output, 300), 0) << output << tail(log());
    ASSERT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
    const std::string surface = readFile("koosurf.t"), result = readFile("result.end");
    const double inletBefore = waterLevel(surface, 1, 3, false), referenceBefore = referenceTop(surface, false);
    ASSERT_FALSE(std::isnan(inletBefore));

    const struct {
        const char* name;
        const char* extra;
        int status, made;
        bool moves;
    } cases[] = {
        {"pressure rule every 4 steps", "", 0, 3, true},
        {"scheduled pressure rule", "F 36 2\nF 105 4\n", 0, 3, true},
        {"limit no flow gets below", "G 6 1 0 0 0.3 1e-9\n", 3, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("koosurf", surface);
        writeFile("result", result);
        writeFile("control", sandControl("YRS", "12 4", f68, std::string(SandLines) + c.extra));
        std::remove("ravavu");
        output.clear();
        EXPECT_EQ(runKobruRun(&output, 300), c.status) << output << tail(log());
        const std::string text = log();
        const std::string counted = "the water surface was updated in " + std::to_string(c.made) +
                                    " of the 3 steps an update was due\n";
        EXPECT_TRUE(contains(text, counted)) << counted << tail(text);
        EXPECT_FALSE(contains(text, "no update of the water surface was due")) << tail(text);
        if (c.status == 3) {
            EXPECT_TRUE(contains(text, "Solution not converged: the water surface of the sediment run never moved: "
                                       "its update was due in 3 steps"))
                << tail(text);
        }
        const std::string bed = readFile("bedres.t");
        const double inletFall = inletBefore - waterLevel(bed, 1, 3, true);
        const double referenceMove = referenceTop(bed, true) - referenceBefore;
        std::printf("F 68 %d, %s: the inlet level fell %.4f m, the reference column's top moved %.5f m\n", f68, c.name,
                    inletFall, referenceMove);
        if (c.moves) {
            // The bed forms' roughness (millimetres) against Strickler 32's
            // 0.29 m: the river runs lower upstream of its held outlet.
            EXPECT_GT(inletFall, 0.05);
            EXPECT_LT(std::fabs(referenceMove), 0.001);
        } else {
            EXPECT_EQ(inletFall, 0.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, SedimentSurfaceSteps, ::testing::Values(0, 1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "F68_" + std::to_string(info.param); });

// ----------------------------------------------------------------- the gravel reach

std::string gravelKoosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= 26; ++i)
        for (int j = 1; j <= 6; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.3f\n", i, j, 20.0 * (i - 1), 8.0 * (j - 1),
                          0.0015 * 20 * (26 - i), 1.4);
            text += line;
        }
    return text;
}

std::string gravelControl(int f68, const std::string& extra) {
    return "T Gravel reach 500 m x 40 m from a flat start\nF 2 YWMHX\nG 1 28 8 8 1\nW 1 30.0 80.0 1.4\nF 36 0\n"
           "F 64 11\nF 314 1 1\nF 237 1 80.0\nF 237 2 80.0\nK 1 10000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\n"
           "K 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 25 3\nG 26 1 1\nF 68 " +
           std::to_string(f68) + "\n" + extra;
}

class FlatStartSurface : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(FlatStartSurface, FirstUpdateOfTheConvergedFlowIsTakenOrNamed) {
    const int f68 = GetParam();
    writeFile("koosurf", gravelKoosurf());
    const struct {
        const char* name;
        const char* extra;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"from a flat start", "", 0, {"Surface settled at iteration ", "Solution converged\n"}},
        {"a divergence limit below the new grid's residuals", "F 301 1000\n", 3,
         {"Solution not converged after 101 iterations: the flow diverged (largest residual ",
          "above F 301 1000) after the update of the water surface (F 36 0 with G 6) at iteration 100, made on the "
          "converged flow, moved the surface by ",
          "start from a surface nearer the flow's (the koosurf.t of a run of this reach), or move the surface less "
          "at each update (G 6 fourth value, 0.3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("control", gravelControl(f68, c.extra));
        std::remove("ravavu");
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 300), c.status) << output << tail(log());
        const std::string text = log();
        EXPECT_FALSE(contains(text, "Solution diverged")) << tail(text);
        for (const std::string& s : c.said) EXPECT_TRUE(contains(text, s)) << s << "\n" << tail(text);
        // Letter M wrote the result: its head says how the flow ended.
        EXPECT_TRUE(contains(readFile("result.end"), c.status == 0 ? "\nOutcome : converged\n"
                                                                   : "\nOutcome : not converged\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FlatStartSurface, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "F68_" + std::to_string(info.param); });

}  // namespace depth_averaged_surface_steps_test
}  // namespace

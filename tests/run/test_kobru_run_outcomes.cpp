// End to end through the headless driver: what a user sees of a case that asks
// for an option this version does not have (exit status 255 and a last log
// line naming it), of a steady run that ends at its K 1 limit (status 3), of
// runs that converge (status 0) and of the stresses of letter N. The case is
// a straight rigid-lid flume, 10 m long and 1 m wide (20 x 5 columns), with
// 0.1 m3/s through it.
#include "support/case_folder.h"
#include "support/kobru_run.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string flumeKoosurf() {
    std::string s;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 6; ++j) {
            const double x = 0.5 * (i - 1), y = 0.2 * (j - 1);
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, x, y, 0.001 * (10.0 - x), 0.3);
            s += line;
        }
    return s;
}

// The flume's control file with the run letters and extra data sets given.
std::string flumeControl(const std::string& letters, const std::string& extra, int iterations = 3000) {
    return "T   Straight flume with a rigid lid\n"
           "F 2 " + letters + "\n"
           "G 1 23 8 11 1\n"
           "W 1 50.0 0.1 0.3\n"
           "F 36 0\n"
           "F 314 1 1\n"
           "F 237 1 0.1\n"
           "F 237 2 0.1\n"
           "K 1 " + std::to_string(iterations) + " 50\n" + extra;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string tail(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

class KobruRunOutcome : public CaseFolderTest {};

}  // namespace

// Letter D on a case without a slide block: the log says so and the run
// letters go on.
TEST_F(KobruRunOutcome, SlideMovementWithoutASlideBlockIsLoggedAndTheRunGoesOn) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YD", ""));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Error: Tried to compute sand slide in block 0, which is not prepared for slides\n\n"))
        << tail(text);
    EXPECT_FALSE(contains(text, "Not available in this version: ")) << tail(text);
}

TEST_F(KobruRunOutcome, SteadyRunAtItsIterationLimitIsNotConverged) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YW", "P 10 20\n", 50));
    EXPECT_EQ(runKobruRun(), 3);
    const std::string text = log();
    EXPECT_FALSE(contains(text, "Solution converged")) << tail(text);
    const std::size_t at = text.rfind("Solution not converged after 50 iterations, largest residual ");
    ASSERT_NE(at, std::string::npos) << tail(text);
    int equation = -1;
    double residual = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Solution not converged after 50 iterations, largest residual %le for equation %d",
                          &residual, &equation),
              2);
    EXPECT_GE(residual, 0.001);
    EXPECT_GE(equation, 1);
    EXPECT_LE(equation, 6);
    // The output schedule's writes stay: P 10 20 wrote results after
    // iterations 19 and 39, and nothing more was written at the end.
    EXPECT_TRUE(fileExists("result.0000"));
    EXPECT_TRUE(fileExists("result.0001"));
    EXPECT_FALSE(fileExists("result.0002"));

    // With enough iterations the same flume converges.
    writeFile("control", flumeControl("YW", ""));
    EXPECT_EQ(runKobruRun(), 0);
    EXPECT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
    EXPECT_FALSE(contains(log(), "Solution not converged")) << tail(log());
}

TEST_F(KobruRunOutcome, ConvergedRunWritesThePlanAndBrickExports) {
    // F 329 positions 3, 5 and 7: the Tecplot plan and brick files and the ParaView 2D file.
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YW", "F 329 0 0 1 0 1 0 1\nG 24 2 p 1 0 z 0 0\n"));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string plan = readFile("tecplot2.dat");
    EXPECT_TRUE(contains(plan, "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Pressure 1 \",\"Bed level\"\n")) << plan.substr(0, 300);
    // 20 x 5 columns: a 22 x 7 lattice.
    EXPECT_TRUE(contains(plan, "ZONE I=22,J=7,F=POINT\n")) << plan.substr(0, 300);
    int lines = 0;
    for (char c : plan) lines += c == '\n';
    EXPECT_EQ(lines, 4 + 22 * 7);
    const std::string brick = readFile("tecplfe.dat");
    EXPECT_TRUE(contains(brick, "N=1260,E=900,F=FEPOINT, ET=BRICK\n")) << brick.substr(0, 300);
    const std::string vtk = readFile("pav2_00000.vtk");
    EXPECT_TRUE(contains(vtk, "DIMENSIONS 22 7 1\nPOINTS 154 float\n")) << vtk.substr(0, 300);
    EXPECT_TRUE(contains(vtk, "\nVECTORS Velocities float\n"));
}

// Letter N with F 248 1: the stresses of the flume's body (20 x 5 columns of
// ten cells, G 1 given again) run their K 1 outer iterations to the end,
// reporting cell 950 in each.
TEST_F(KobruRunOutcome, StressesOfLetterNRunToTheEnd) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YN", "F 248 1\nG 1 23 8 12 1\n", 20));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string text = log();
    EXPECT_FALSE(contains(text, "Not available in this version")) << tail(text);
    int lines = 0;
    for (auto at = text.find("Stresses cell 950 (Pa): "); at != std::string::npos;
         at = text.find("Stresses cell 950 (Pa): ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 20) << tail(text);
}

TEST_F(KobruRunOutcome, SampleChannelRunsToTheEnd) {
    for (const char* name : {"control", "koosurf"})
        std::filesystem::copy_file(std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel" / name, name);
    EXPECT_EQ(runKobruRun(), 0);
    EXPECT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
}

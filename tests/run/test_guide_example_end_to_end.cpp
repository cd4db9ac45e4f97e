// End to end: the worked example of docs/running-a-case.md ("A second case:
// your own reach"), its shell lines run as they stand in the guide, so that
// a newcomer who types them gets the case and the figures the guide states.
#include "support/case_folder.h"
#include "support/kobru_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace guide_example_test {

const char* const BlockStart = "<!-- worked example:";
const char* const BlockEnd = "<!-- end of the worked example -->";

// The indented lines between the guide's two markers, without their indent.
std::string exampleCommands() {
    std::ifstream in(std::filesystem::path(KOBRU_DOCS_DIR) / "running-a-case.md");
    std::string line, commands;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(BlockStart, 0) == 0) {
            inside = true;
        } else if (line.rfind(BlockEnd, 0) == 0) {
            break;
        } else if (inside && line.rfind("    ", 0) == 0) {
            commands += line.substr(4) + "\n";
        }
    }
    return commands;
}

// The water level (sixth value) of grid point (i, j) in a koosurf-layout file.
double waterLevel(const std::string& text, int i, int j) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int a = 0, b = 0;
        double x, y, bed, level;
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf", &a, &b, &x, &y, &bed, &level) == 6 && a == i && b == j)
            return level;
    }
    return -1e30;
}

class GuideExample : public CaseFolderTest {};

TEST_F(GuideExample, ReachOfTheGuideRunsAsWrittenAndGivesItsFigures) {
    const std::string commands = exampleCommands();
    ASSERT_NE(commands.find("\"$KOBRU_RUN\""), std::string::npos)
        << "no worked example between the markers of docs/running-a-case.md";
    // The guide has the user set KOBRU_RUN to the driver first.
    writeFile("guide.sh", "KOBRU_RUN='" + kobruRunPath() + "'\n" + commands);
    std::string output;
    ASSERT_EQ(runCommand({"/bin/bash", "guide.sh"}, &output), 0) << output;
    EXPECT_NE(output.find("exit status 0"), std::string::npos) << output;

    const std::string log = readFile("reach/ravavu");
    EXPECT_NE(log.find("Solution converged\n"), std::string::npos)
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    // 12 levels give 10 layers under 40 x 10 columns.
    EXPECT_NE(log.find("End Unstructure 4000 cells\n"), std::string::npos);

    // The reference column (40, 6) keeps the water level koosurf gives, the
    // mean of its corner points; the outflow line half a column below lies a
    // little lower; upstream the surface rises with the friction slope (the
    // guide: 1.000, 0.999 and 1.187 m).
    const std::string surface = readFile("reach/koosurf.t");
    const double reference = 0.25 * (waterLevel(surface, 39, 5) + waterLevel(surface, 40, 5) +
                                     waterLevel(surface, 40, 6) + waterLevel(surface, 39, 6));
    EXPECT_NEAR(reference, 1.000, 0.001);
    EXPECT_NEAR(waterLevel(surface, 41, 6), 0.999, 0.002);
    EXPECT_NEAR(waterLevel(surface, 1, 6), 1.187, 0.01);

    const std::string vtk = readFile("reach/ParaView3U.vtk");
    for (const char* field : {"VECTORS Velocity float", "SCALARS Water_level float", "SCALARS Depth float"})
        EXPECT_NE(vtk.find(field), std::string::npos) << field;
    EXPECT_NE(readFile("reach/pav2_00000.vtk").find("VECTORS Velocities float"), std::string::npos);
}

}  // namespace guide_example_test

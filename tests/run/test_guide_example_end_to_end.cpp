// End to end: the worked examples of the user guide, their shell lines run as
// they stand, so that a newcomer who types them gets the case and the figures
// the guide states: the reach of docs/running-a-case.md ("A second case: your
// own reach") and the river reach of docs/first-sediment-case.md (its flow,
// an hour of sediment and a second hour continued from the first).
#include "support/case_folder.h"
#include "support/kobru_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace guide_example_test {

// The indented lines between a guide page's two markers, without their indent.
std::string exampleCommands(const char* page, const char* blockStart, const char* blockEnd) {
    std::ifstream in(std::filesystem::path(KOBRU_DOCS_DIR) / page);
    std::string line, commands;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(blockStart, 0) == 0) {
            inside = true;
        } else if (line.rfind(blockEnd, 0) == 0) {
            break;
        } else if (inside && line.rfind("    ", 0) == 0) {
            commands += line.substr(4) + "\n";
        }
    }
    return commands;
}

std::string exampleCommands() {
    return exampleCommands("running-a-case.md", "<!-- worked example:", "<!-- end of the worked example -->");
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
    // 12 levels give 10 layers under 40 x 10 columns once the surface has
    // risen upstream; on the flat start surface the first seven columns,
    // shallower than 0.84 of the outlet's depth, have 9.
    const std::size_t first = log.find("End Unstructure ");
    ASSERT_NE(first, std::string::npos);
    const std::string firstBuild = "End Unstructure 3930 cells\n";
    EXPECT_EQ(log.compare(first, firstBuild.size(), firstBuild), 0) << log.substr(first, 40);
    EXPECT_NE(log.find("End Unstructure 4000 cells\n", first + 1), std::string::npos);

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

// The sums of the log's last "Continuity: Bedchange B kg, Inflow I kg,
// Outflow O kg" line (the end of a sediment run).
struct SedimentSums {
    bool found = false;
    double bedChange = 0, inflow = 0, outflow = 0;
};

SedimentSums lastContinuityLine(const std::string& log) {
    SedimentSums sums;
    const std::size_t at = log.rfind("\nContinuity: Bedchange ");
    if (at == std::string::npos) return sums;
    sums.found = std::sscanf(log.c_str() + at + 1, "Continuity: Bedchange %lf kg, Inflow %lf kg, Outflow %lf kg",
                             &sums.bedChange, &sums.inflow, &sums.outflow) == 3;
    return sums;
}

// Bed change (seventh value) of every grid point of a bed-result file, and
// its bed level (fourth).
struct BedPoint {
    double level = 0, change = 0;
};

std::vector<std::vector<BedPoint>> bedPoints(const std::string& text, int ni, int nj) {
    std::vector<std::vector<BedPoint>> points(ni + 1, std::vector<BedPoint>(nj + 1));
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int i = 0, j = 0;
        double lowest, level, water, fixed, change;
        char extra[2];
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf %lf %1s", &i, &j, &lowest, &level, &water, &fixed, &change,
                        extra) == 7 &&
            i >= 1 && i <= ni && j >= 1 && j <= nj)
            points[i][j] = {level, change};
    }
    return points;
}

TEST_F(GuideExample, SedimentCaseOfTheGuideRunsAsWrittenAndGivesItsFigures) {
    const std::string commands = exampleCommands("first-sediment-case.md", "<!-- worked sediment case:",
                                                 "<!-- end of the worked sediment case -->");
    ASSERT_NE(commands.find("\"$KOBRU_RUN\""), std::string::npos)
        << "no worked case between the markers of docs/first-sediment-case.md";
    const std::string runLine = "KOBRU_RUN='" + kobruRunPath() + "'\n";
    writeFile("guide.sh", runLine + commands);
    std::string output;
    ASSERT_EQ(runCommand({"/bin/bash", "guide.sh"}, &output), 0) << output;
    for (const char* run : {"flow: exit status 0", "first hour: exit status 0", "second hour: exit status 0"})
        EXPECT_NE(output.find(run), std::string::npos) << run << "\n" << output;

    // The flow's surface, which the sediment runs keep: 1.999 m on the
    // outflow line, 2.176 m at the inflow.
    const std::string surface = readFile("river/koosurf.t");
    EXPECT_NEAR(waterLevel(surface, 41, 6), 1.999, 0.002);
    EXPECT_NEAR(waterLevel(surface, 1, 6), 2.176, 0.01);

    // The first hour starts from clear water and the N data set, the second
    // from the first hour's files.
    const std::string hour1 = readFile("river/ravavu.hour1"), hour2 = readFile("river/ravavu");
    EXPECT_NE(hour1.find("Letter O: no restart files ('con2res' and 'fracres')"), std::string::npos);
    EXPECT_NE(hour1.find("Have not used 'bedres' file"), std::string::npos);
    EXPECT_EQ(hour2.find("Letter O: no restart files"), std::string::npos);
    EXPECT_EQ(hour2.find("Have not used 'bedres' file"), std::string::npos);

    // The guide's lines for a river reach keep the bed roughness from
    // flipping between steps, and each hour ends saying how its flow went.
    for (const std::string* log : {&hour1, &hour2}) {
        EXPECT_EQ(log->find("alternates"), std::string::npos) << log->substr(log->size() > 2000 ? log->size() - 2000 : 0);
        EXPECT_NE(log->find("\nFlow of the sediment steps: the flow of "), std::string::npos);
        EXPECT_NE(log->find("no update of the water surface was due\n"), std::string::npos);
    }

    // The guide: the reach carries 0.0578 kg/s per metre of width in the
    // second hour; the first hour ends with 800 kg more in suspension than
    // the clear water it started with.
    const SedimentSums first = lastContinuityLine(hour1), second = lastContinuityLine(hour2);
    ASSERT_TRUE(first.found && second.found) << hour2.substr(hour2.size() > 2000 ? hour2.size() - 2000 : 0);
    const double load = second.outflow / 3600.0 / 30.0;
    std::printf("Second hour: load %.4f kg/s per m; first hour: %.1f kg more in suspension\n", load,
                first.inflow - first.outflow - first.bedChange);
    EXPECT_NEAR(load, 0.0578, 0.006);
    EXPECT_NEAR(first.inflow - first.outflow - first.bedChange, 800.0, 80.0);

    // The bed after two hours: the inflow line scours, the sand high in the
    // water settles below it, the uniform middle keeps its bed, the outlet
    // scours a little.
    const auto bed = bedPoints(readFile("river/bedres.t"), 41, 11);
    EXPECT_NEAR(bed[1][6].change, -0.0211, 0.005);
    EXPECT_NEAR(bed[3][6].change, 0.0059, 0.003);
    EXPECT_NEAR(bed[41][6].change, -0.0046, 0.003);
    double middleLow = 0, middleHigh = 0;
    for (int i = 11; i <= 31; ++i)
        for (int j = 3; j <= 9; ++j) {
            middleLow = std::min(middleLow, bed[i][j].change);
            middleHigh = std::max(middleHigh, bed[i][j].change);
        }
    EXPECT_GT(middleLow, -0.001);
    EXPECT_LT(middleHigh, 0.001);

    // The files the guide shows the bed in.
    const std::string vtk = readFile("river/ParaView3U.vtk");
    for (const char* field : {"SCALARS Bed_level float", "SCALARS Bed_movement float",
                              "SCALARS Sediment_conc_size_1 float", "SCALARS Roughness float", "SCALARS Bed_shear float"})
        EXPECT_NE(vtk.find(field), std::string::npos) << field;
    for (const char* file : {"river/pav2_00000.vtk", "river/pav2_00001.vtk", "river/fracres.new", "river/con2res.new"})
        EXPECT_TRUE(fileExists(file)) << file;

    // The two hours continued after the first against the same case run for
    // 120 steps at once (the guide's lines to the first hour, K 1 120).
    std::string whole = commands;
    const std::size_t end = whole.find("first hour: exit status");
    const std::size_t steps = whole.find("\nK 1 60\n");
    ASSERT_TRUE(end != std::string::npos && steps != std::string::npos && whole.rfind("mkdir river", 0) == 0);
    whole = whole.substr(0, whole.find('\n', end) + 1);
    whole.replace(steps, 8, "\nK 1 120\n");
    whole.replace(0, 11, "mkdir whole");
    whole.replace(whole.find("cd river"), 8, "cd whole");
    writeFile("whole.sh", runLine + whole);
    ASSERT_EQ(runCommand({"/bin/bash", "whole.sh"}, &output), 0) << output;
    ASSERT_NE(output.find("first hour: exit status 0"), std::string::npos) << output;
    const auto uninterrupted = bedPoints(readFile("whole/bedres.t"), 41, 11);
    double gap = 0, largest = 0;
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 11; ++j) {
            gap = std::max(gap, std::fabs(bed[i][j].level - uninterrupted[i][j].level));
            largest = std::max(largest, std::fabs(uninterrupted[i][j].change));
        }
    std::printf("Bed after 60 + 60 steps against 120: largest gap %.2g m, largest bed change %.2g m\n", gap, largest);
    EXPECT_GT(largest, 0.02);
    EXPECT_LT(gap, 1e-6);
}

}  // namespace guide_example_test

// Run letters P (STL solid to "geodata.sl" and "vegdata.sl") and K (bed
// roughness from the geodata scatter) end to end through the headless driver,
// on the minimal straight channel: 10 x 5 columns of 10 m x 2 m, bed level 0.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace {
namespace stl_roughness_runs_test {

namespace {

std::string channelControl(const std::string& letters) {
    return "T   Minimal straight channel\nF 2 " + letters +
           "\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n";
}

// A 2 m box on the bed over x 12..38, y 1.5..5.5 (the columns with centres
// x 15, 25, 35 and y 3, 5), faces split along their diagonals.
std::string boxStl() {
    const double x0 = 12, x1 = 38, y0 = 1.5, y1 = 5.5, z0 = 0, z1 = 2;
    const double v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string s = "solid box\n";
    char line[128];
    for (const auto& f : t) {
        s += "facet normal 0 0 0\nouter loop\n";
        for (int k : f) {
            std::snprintf(line, sizeof line, "vertex %g %g %g\n", v[k][0], v[k][1], v[k][2]);
            s += line;
        }
        s += "endloop\nendfacet\n";
    }
    return s + "endsolid box\n";
}

class StlAndRoughnessRuns : public CaseFolderTest {};

}  // namespace

TEST_F(StlAndRoughnessRuns, LetterPWritesBothFiles) {
    writeFile("koosurf", minimalChannelKoosurf());
    writeFile("control", channelControl("YPX"));
    writeFile("stlfile.stl", boxStl());
    ASSERT_EQ(runKobruRun(), 0) << log();

    const std::string veg = readFile("vegdata.sl");
    EXPECT_EQ(veg.substr(0, veg.find('\n') + 1), "U 1 6 1\n");
    int records = 0;
    std::istringstream lines(veg);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("N ", 0) == 0) {
            ++records;
            EXPECT_TRUE(contains(line, " -10.000000 -0.010000 0.000000 2.000000 2.010000 102.000000 0.0 0.0 1000.0 "
                                       "1000.0 0.0 0.0 ")) << line;
        }
    EXPECT_EQ(records, 6);
    EXPECT_TRUE(contains(veg, "N 3 3 ") && contains(veg, "N 5 4 ")) << veg;
    const std::string geo = readFile("geodata.sl");
    EXPECT_EQ(geo.substr(0, 2), "E ");
    EXPECT_EQ(geo.substr(geo.size() - 9), "Z 0 0 0 \n");
    EXPECT_TRUE(contains(log(), "Have read 12 triangles from stlfile.stl file\n")) << log();

    // Without the STL file the run ends with -4 and says so.
    std::remove("stlfile.stl");
    EXPECT_EQ(runKobruRun(), exitStatus(-4));
    EXPECT_TRUE(contains(log(), "Could not read 'stlfile.stl' or 'stlfileb.stl' files\n")) << log();
}

TEST_F(StlAndRoughnessRuns, LetterKWritesTheRoughnessFile) {
    writeFile("koosurf", minimalChannelKoosurf());
    writeFile("control", channelControl("YKX"));
    // Four points 0.05 m above the bed and four 0.05 m below in every column.
    std::string geodata;
    char line[96];
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 8; ++k) {
                const double x = 10.0 * i + 1 + k, y = 2.0 * j + 0.2 + 0.2 * k, z = k % 2 ? 0.05 : -0.05;
                std::snprintf(line, sizeof line, "E %g %g %g\n", x, y, z);
                geodata += line;
            }
    writeFile("geodata", geodata + "Z 0 0 0\n");
    ASSERT_EQ(runKobruRun(), 0) << log();

    std::istringstream file(readFile("bedrough.new"));
    std::string text;
    int n = 0;
    while (std::getline(file, text)) {
        int i, j;
        double ks;
        ASSERT_EQ(std::sscanf(text.c_str(), "B %d %d %lf", &i, &j, &ks), 3) << text;
        EXPECT_EQ(i, 2 + n / 5);
        EXPECT_EQ(j, 2 + n % 5);
        EXPECT_NEAR(ks, 0.05, 1e-6) << text;
        ++n;
    }
    EXPECT_EQ(n, 50);
}

}  // namespace stl_roughness_runs_test
}  // namespace

// A sediment run continued from its restart files ends where the run that
// went on without stopping ends: 10 + 10 steps against 20 steps, the second
// half read back through letters R and O ("result", "bedres", "con2res",
// "fracres"), with the fast coupled flow driver, whose steps start from the
// fields alone. The bed levels of the grid must agree within 1e-11 m, where
// the bed has moved millimetres. A straight 20 m x 2 m flume (40 x 4 columns,
// 8 layers, 0.5 m deep, 0.5 m3/s) eroding its fine-sand bed in clear water.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {
namespace restart_end_to_end_test {

namespace {

namespace fs = std::filesystem;

constexpr double Depth = 0.5;

FlumeShape erodingFlume(int steps) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 2.0;
    s.columnsX = 40;
    s.columnsY = 4;
    s.layers = 8;
    s.discharge = 0.5;
    s.roughness = 0.01;
    s.iterations = steps;
    return s;
}

// The case with the run letters given; steps of 5 s for the sediment run.
void writeCase(const std::string& letters, int steps) {
    const FlumeShape s = erodingFlume(steps);
    const std::string sediment = letters == "YW" ? ""
                                                 : "F 33 5 3\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 26 0.5\nF 37 2\n"
                                                   "F 170 1\nF 329 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
    std::string control = flumeControl(s, Depth, sediment);
    control.replace(control.find("F 2 YW"), 6, "F 2 " + letters);
    std::ofstream("control") << control;
    std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
}

void copy(const char* from, const char* to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// Bed level of every grid point of a bed-result file.
std::map<std::pair<int, int>, double> bedLevels(const std::string& name) {
    std::map<std::pair<int, int>, double> levels;
    std::ifstream in(name);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 2) continue;
        std::istringstream fields(line);
        int i, j;
        double lowest, bed, water, fixed, change;
        if (fields >> i >> j >> lowest >> bed >> water >> fixed >> change && !(fields >> lowest))
            levels[{i, j}] = bed;
    }
    return levels;
}

class Restart : public CaseFolderTest {};

}  // namespace

TEST_F(Restart, ContinuedSedimentRunEndsOnTheBedOfTheUninterruptedRun) {
    writeCase("YW", 4000);
    ASSERT_EQ(runKobruRun(), 0) << log();
    copy("result.end", "flow.end");

    writeCase("YRS", 20);
    copy("flow.end", "result");
    ASSERT_EQ(runKobruRun(), 0) << log();
    copy("bedres.t", "uninterrupted.t");

    writeCase("YRS", 10);
    copy("flow.end", "result");
    ASSERT_EQ(runKobruRun(), 0) << log();
    copy("result.end", "result");
    copy("bedres.t", "bedres");
    copy("con2res.new", "con2res");
    copy("fracres.new", "fracres");
    writeCase("YROS", 10);
    ASSERT_EQ(runKobruRun(), 0) << log();

    const auto whole = bedLevels("uninterrupted.t"), continued = bedLevels("bedres.t");
    ASSERT_EQ(whole.size(), 41u * 5u);
    ASSERT_EQ(continued.size(), whole.size());
    double largestChange = 0, largestGap = 0;
    for (const auto& [point, level] : whole) {
        largestChange = std::max(largestChange, std::fabs(level));  // the bed started at 0
        largestGap = std::max(largestGap, std::fabs(level - continued.at(point)));
    }
    std::printf("Bed after 10 + 10 steps against 20: largest gap %.2g m, largest bed change %.2g m\n", largestGap,
                largestChange);
    EXPECT_GT(largestChange, 1e-3) << "the bed did not move";
    EXPECT_LT(largestGap, 1e-11);
}

}  // namespace restart_end_to_end_test
}  // namespace

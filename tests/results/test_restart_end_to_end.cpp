// A sediment run continued from its restart files ends where the run that
// went on without stopping ends: 10 + 10 steps against 20 steps, the second
// half read back through letters R and O ("result", "bedres", "con2res",
// "fracres"). The bed levels of the grid must agree within 1e-11 m, where
// the bed has moved a tenth of a millimetre or more. A straight 20 m x 2 m
// flume (40 x 4 columns, 8 layers, 0.5 m deep, 0.5 m3/s) eroding its sand
// bed in clear water; each case stores the state in another file: the
// concentrations, the bed roughness and bed-form height the bed keeps from
// step to step, the fractions of two sizes in two layers or in the layers of
// the multi-layer bed; and the flow of the steps by other drivers.
//
// The flume runs the fast coupled flow driver (F 170 1), whose steps start
// from the fields alone, and the default driver, whose every step of a
// sediment run, the first of a continued run too, makes the face fluxes
// again from the velocities.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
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

struct RestartCase {
    const char* name;
    int sizes;           // G 1 fourth integer
    const char* extra;   // data sets of the sediment run beyond the common ones
    const char* grid = "";  // data sets of the flow and the sediment run alike
    bool cyclic = false;    // a "cyclic" inflow profile beside the control file
    // The flow driver of the sediment run's steps, and the largest gap of the
    // bed levels it may leave.
    const char* driver = "F 170 1\n";
    double gap = 1e-11;
};

// An inflow profile by level, faster towards the surface, for F 174 1.
std::string cyclicProfile(int levels) {
    std::string text;
    char line[120];
    for (int k = 1; k <= levels; ++k) {
        std::snprintf(line, sizeof line, "%d %.6f 0.004 0.002\n", k, 0.3 + 0.25 * std::log(static_cast<double>(k)));
        text += line;
    }
    return text;
}

// The case with the run letters given; steps of 5 s for the sediment run,
// the fraction file written at its end. The flow alone (letters YW) has no
// sediment data sets.
void writeCase(const RestartCase& c, const std::string& letters, int steps) {
    const FlumeShape s = erodingFlume(steps);
    std::string sediment = c.grid;
    if (letters != "YW") {
        sediment += c.sizes == 1 ? "S 1 0.0003 0.04\nN 0 1 1.0\n"
                                 : "S 1 0.001 0.1\nS 2 0.0003 0.04\nN 0 1 0.5\nN 0 2 0.5\n";
        sediment += std::string("F 33 5 3\nF 222 0\nF 26 0.5\n") + c.driver +
                    "F 329 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
        sediment += c.extra;
    }
    std::string control = flumeControl(s, Depth, sediment);
    control.replace(control.find("F 2 YW"), 6, "F 2 " + letters);
    if (letters != "YW") {
        const std::size_t g1 = control.find("G 1 "), end = control.find('\n', g1);
        control.replace(end - 1, 1, std::to_string(c.sizes));
    }
    std::ofstream("control") << control;
    std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
    if (c.cyclic) std::ofstream("cyclic") << cyclicProfile(s.layers + 2);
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

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class Restart : public CaseFolderTest, public ::testing::WithParamInterface<RestartCase> {};

INSTANTIATE_TEST_SUITE_P(
    Flume, Restart,
    ::testing::Values(
        // The concentrations: seven digits of "%e" left 3.0e-11 m.
        RestartCase{"OneSize", 1, "F 37 2\n"},
        // The bed roughness of each bed cell, taken from its bed: 4.2e-10 m
        // with six decimals.
        RestartCase{"BedRoughnessFromTheBed", 1, "F 37 2\nF 90 4\n"},
        // The example trench's settings, bed forms that grow: 6.5e-10 m.
        RestartCase{"BedForms", 1, "F 37 1\nF 60 1 0\nF 90 4\nF 11 2.65 0.0573\nF 84 5\nF 103 2\n"},
        // The fractions of the two-layer fraction file: 8.3e-10 m.
        RestartCase{"TwoSizesTwoLayers", 2, "F 37 1\n"},
        // The multi-layer fraction file: 7.4e-7 m.
        RestartCase{"TwoSizesBedLayers", 2, "F 37 3\nF 255 5\n"},
        // The inflow profile of a "cyclic" file (F 174 1), given by the level
        // of each inflow face, on a grid whose columns gain a cell as the bed
        // erodes (F 209: the depth lies just under a step of the level
        // count): the grid built on the bed of "bedres" and the grids of the
        // steps number their faces anew, and the levels must follow the
        // face lists rebuilt on them: 3.2e-4 m with the levels of the grid
        // before.
        RestartCase{"CyclicInflow", 1, "F 37 2\nF 174 1\n", "F 209 0.6249\n", true},
        // The steps' flow of the main loop (F 68 0): its first step after
        // reading "result" took the face fluxes of the file where the run
        // that did not stop made them again from the velocities, 2.8e-8 m;
        // with the reference level from the bed forms and a thin active
        // layer (a killed flume run continued 1.1 mm off after 5 steps),
        // 1.8e-8 m.
        RestartCase{"MainLoop", 1, "F 37 2\n", "", false, ""},
        RestartCase{"MainLoopFormsActiveLayer", 1, "F 37 2\nF 60 1 0\nF 90 4\nF 106 0.01\n", "", false, ""},
        // The depth-averaged drivers, flow and sediment run alike: their grids
        // carry the layer, which has no bed cells ("fracres" ended with a line
        // of column 0 0, which the reader refused with an error line) and
        // whose fields "result" carries after the grid's (from the means of
        // the columns the hydrostatic driver's continuation ended 1.0e-5 m
        // off).
        RestartCase{"Hydrostatic", 1, "F 37 2\n", "F 68 1\n", false, "", 1e-11},
        RestartCase{"DepthAveraged", 1, "F 37 2\n", "F 68 3\n", false, "", 1e-11}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(Restart, ContinuedSedimentRunEndsOnTheBedOfTheUninterruptedRun) {
    const RestartCase& c = GetParam();
    // The converged flow every case starts from: the same flume, so it is
    // computed once for each grid.
    static std::map<std::string, std::string> flows;
    std::string& flow = flows[c.grid];
    if (flow.empty()) {
        writeCase(c, "YW", 4000);
        ASSERT_EQ(runKobruRun(), 0) << log();
        flow = readFile("result.end");
    }
    auto startFromFlow = [this, &flow]() { writeFile("result", flow); };

    writeCase(c, "YRS", 20);
    startFromFlow();
    ASSERT_EQ(runKobruRun(), 0) << log();
    copy("bedres.t", "uninterrupted.t");

    writeCase(c, "YRS", 10);
    startFromFlow();
    ASSERT_EQ(runKobruRun(), 0) << log();
    copy("result.end", "result");
    copy("bedres.t", "bedres");
    copy("con2res.new", "con2res");
    copy("fracres.new", "fracres");
    writeCase(c, "YROS", 10);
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
    EXPECT_GT(largestChange, 1e-4) << "the bed did not move";
    EXPECT_LT(largestGap, c.gap);
    EXPECT_EQ(occurrences(log(), "Error"), 0) << log();
}

}  // namespace restart_end_to_end_test
}  // namespace

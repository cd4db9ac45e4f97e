// The start surface of a sediment run, under every flow driver (F 68 0, 1,
// 3), on a river reach whose flow run moves its surface (400 m x 30 m, bed
// falling 0.2 m, 60 m3/s, 80 x 6 columns, 6 layers; the pressure rule every
// 100 iterations). A sediment run whose steps update no surface says once,
// after the flow of its first step, how far its surface stands from the
// levels that flow's pressure asks for, by the measure of the flow run's end
// line, and what the cause is:
// - started on the flow run's start surface, not the one it ended on: the
//   flow it read asks for another surface too, and the advice is
//   "koosurf.t";
// - started on "koosurf.t": nothing (the flow run ended within the
//   tolerance, and the gap its end line gives is the one the sediment run
//   measures on the same flow);
// - continued from a sediment run whose bed roughness (F 90 4) moved its flow
//   away from the surface: the surface is that of "bedres", not koosurf, and
//   the advice is the surface lines;
// - started under another driver than the flow run's: the flow read fits the
//   surface, the first step's does not.
// (It measured the gap against the outflow's columns, by another rule than
// the end line: "within 0.000956 m" at the end of an F 68 1 flow, "stands
// up to 0.0021 m" at the start of its sediment run on that "koosurf.t",
// with the advice to use the "koosurf.t" it had used.)
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/surface/pressure_rule.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sediment_start_surface_flume {

std::string fallingReachKoosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= 81; ++i)
        for (int j = 1; j <= 7; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.3f\n", i, j, 5.0 * (i - 1), 5.0 * (j - 1),
                          0.2 * (81 - i) / 80, 2.0);
            text += line;
        }
    return text;
}

std::string fallingReachControl(const std::string& letters, const std::string& k1, const std::string& extra) {
    return "T Reach 400 m x 30 m\nF 2 " + letters +
           "\nG 1 83 9 8 1\nW 1 32.0 60.0 2.0\nF 36 0\nF 64 11\nF 314 1 1\nF 237 1 60.0\nF 237 2 60.0\nK 1 " + k1 +
           "\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 80 4\nG 26 1 "
           "1\n" +
           extra;
}

std::string f68(int driver) { return "F 68 " + std::to_string(driver) + "\n"; }

// Three steps of 30 s, no surface update due.
std::string sedimentControl(const std::string& letters, int driver, const std::string& extra) {
    return fallingReachControl(letters, "3",
                               "S 1 0.0004 0.055\nN 0 1 1.0\nF 33 30 3\nF 60 1 0\nF 11 2.65 0.032\nF 26 0.6\nF 37 2\n" +
                                   f68(driver) + extra);
}

// What a flow run left: its result and the surface it ended on.
struct Flow {
    std::string result, ended, log;
};

// The flow of `driver` from the flat start, in the current folder; the gap of
// its end line must be the one the start measure gives on its flow.
Flow flowRun(int driver) {
    runCaseInFolder(fallingReachControl("YWHM", "10000 100", f68(driver)), fallingReachKoosurf());
    Flow f{readFolderFile("result.end"), readFolderFile("koosurf.t"), readFolderFile("ravavu")};
    static const std::string settled = "the level the flow's pressure asks for within ";
    const std::size_t at = f.log.find(settled);
    EXPECT_TRUE(contains(f.log, "Solution converged\n")) << f.log.substr(f.log.size() > 2000 ? f.log.size() - 2000 : 0);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
        const double said = std::atof(f.log.c_str() + at + settled.size());
        const PressureLevelGap g = startSurfaceGap();
        std::printf("F 68 %d: the flow's end line within %.6f m, the start measure on its flow %.6f m\n", driver, said,
                    g.gap);
        EXPECT_NEAR(g.gap, said, 1e-6);
    }
    return f;
}

// The warning line of the log ("" when none).
std::string warningOf(const std::string& log) {
    static const std::string warning = "Warning: the sediment run started on a water surface that stands up to ";
    const std::size_t at = log.find(warning);
    EXPECT_LE(occurrences(log, warning), 1);
    return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

class SedimentStartSurface : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SedimentStartSurface, AwayFromTheFlowsLevelsIsSaidWithItsCause) {
    const int driver = GetParam();
    const Flow flow = flowRun(driver);
    auto startFrom = [this](const std::string& result) { writeFile("result", result); };
    struct Row {
        const char* name;
        std::function<void()> run;
        std::vector<const char*> said;  // parts of the warning; empty: nothing said
    };
    const std::vector<Row> rows = {
        {"the flow run's start surface",
         [&] {
             startFrom(flow.result);
             runCaseInFolder(sedimentControl("YRS", driver, ""), fallingReachKoosurf());
         },
         {"the surface is that of koosurf;", "the flow it started from asks for another surface as well",
          "\"koosurf.t\" (letter H writes it)"}},
        {"koosurf.t, the bed roughness of F 90 4",
         [&] {
             startFrom(flow.result);
             runCaseInFolder(sedimentControl("YRS", driver, "F 90 4\n"), flow.ended);
         },
         // The first step's flow is computed again on the bed's own
         // roughness, far smoother than W 1's: it asks for a lower surface.
         {"the surface is that of koosurf;", "took the bed's own roughness of F 90 4"}},
        // The row before moved its flow by the bed roughness of its steps,
        // and its surface stayed.
        {"continued from bedres",
         [&] {
             std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
             std::filesystem::copy_file("bedres.t", "bedres", std::filesystem::copy_options::overwrite_existing);
             runCaseInFolder(sedimentControl("YRS", driver, "F 90 4\n"), flow.ended);
         },
         {"the surface is that of 'bedres' (a continued run does not read koosurf);", "the last of the run it continues",
          "F 36 0 with G 6"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
        const std::string log = readFolderFile("ravavu");
        ASSERT_TRUE(contains(log, "Sediment of the steps:")) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        const std::string line = warningOf(log);
        std::printf("F 68 %d, %s: %s\n", driver, row.name, line.empty() ? "nothing said" : line.c_str());
        EXPECT_EQ(line.empty(), row.said.empty()) << line;
        for (const char* part : row.said) EXPECT_TRUE(contains(line, part)) << part;
    }
    std::filesystem::remove("bedres");
    if (driver == 0) return;
    // The 3D flow's result and surface under this driver: the flow read fits
    // the surface, the first step's flow asks for the driver's own.
    static Flow mainLoop;
    if (mainLoop.result.empty()) mainLoop = flowRun(0);
    startFrom(mainLoop.result);
    runCaseInFolder(sedimentControl("YRS", driver, ""), mainLoop.ended);
    const std::string line = warningOf(readFolderFile("ravavu"));
    std::printf("F 68 %d on the flow of F 68 0: %s\n", driver, line.empty() ? "nothing said" : line.c_str());
    EXPECT_TRUE(contains(line, "the flow it started from fits this surface")) << line;
    EXPECT_TRUE(contains(line, "the flow driver")) << line;
}

INSTANTIATE_TEST_SUITE_P(Drivers, SedimentStartSurface, ::testing::Values(0, 1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "F68_" + std::to_string(info.param); });

}  // namespace sediment_start_surface_flume

// End to end through kobru_run: a run whose water surface moves converges
// only on its settled surface. The sample channel (examples/channel: 100 m x
// 10 m, 10 m3/s, about 1 m deep, the surface moved by the pressure rule every
// 100 iterations) is run at 10 m3/s, and its result read back (letter R) at
// 15 and at 5 m3/s: the run must end where a fresh run at that discharge
// ends, not on the surface it started from (before, the re-read run at
// 15 m3/s met the flow's convergence test at iteration 194, before its first
// surface update, and kept the flat 1.0 m surface; the fresh run's inlet
// level is 1.209 m).
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/flow_drivers.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace surface_convergence_end_to_end_test {

namespace {

namespace fs = std::filesystem;

// Levels of koosurf.t by grid point (i, j).
using Surface = std::map<std::pair<int, int>, double>;

struct SettingsCase {
    const char* name;
    // Data sets that replace or join the sample's; %s is the G 18 start of
    // the discharge (empty: none).
    std::vector<std::string> lines;
    bool start;  // a G 18 start by the start rule (docs/solver-settings.md)
};

// The start rule on the sample (1 m deep, 10 m wide, ks 0.168 m from M 35):
// U = Q / 10 m2, k0 = 0.0159 U^2, e0 = 0.0114 U^3.
std::string startLine(double q) {
    const double u = q / 10.0;
    char line[80];
    std::snprintf(line, sizeof line, "G 18 %.3f 0 0 0 %.5f %.5f", u, 0.0159 * u * u, 0.0114 * u * u * u);
    return line;
}

// The sample's control with the discharge q, the run letters and the lines of
// the case (each replaces the sample's data set of the same code).
std::string sampleControl(double q, const std::string& letters, const SettingsCase& c, double startQ) {
    std::vector<std::string> extra = c.lines;
    if (c.start) extra.push_back(startLine(startQ));
    auto code = [](const std::string& line) { return line.substr(0, line.find(' ', 2)); };
    std::ifstream in(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "control");
    std::string control, line;
    while (std::getline(in, line)) {
        bool replaced = false;
        for (const std::string& e : extra) replaced = replaced || code(e) == code(line);
        if (replaced) continue;
        if (line.rfind("F 2 ", 0) == 0) line = "F 2 " + letters;
        if (line.rfind("F 237 ", 0) == 0) line = line.substr(0, 8) + std::to_string(q);
        control += line + "\n";
    }
    for (const std::string& e : extra) control += e + "\n";
    return control;
}

Surface readSurface(const std::string& file) {
    Surface s;
    std::ifstream in(file);
    int i, j;
    double x, y, bed, level;
    while (in >> i >> j >> x >> y >> bed >> level) s[{i, j}] = level;
    return s;
}

// The mean level of the inflow grid line (i = 1).
double inletLevel(const Surface& s) {
    double sum = 0;
    int n = 0;
    for (const auto& [point, level] : s)
        if (point.first == 1) sum += level, ++n;
    return n > 0 ? sum / n : 0.0;
}

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SurfaceConvergence : public CaseFolderTest, public ::testing::WithParamInterface<SettingsCase> {
protected:
    // Runs the sample in the sub-folder `name` and returns its final surface
    // (written by letter H); `from` names the folder whose result is read.
    Surface run(const std::string& name, double q, const std::string& from = "") {
        const SettingsCase& c = GetParam();
        fs::create_directory(name);
        fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", fs::path(name) / "koosurf");
        const bool restart = !from.empty();
        // A re-read run starts from the result; its G 18 is the one of the run it continues.
        std::ofstream(fs::path(name) / "control") << sampleControl(q, restart ? "YRWHX" : "YWHX", c, restart ? 10.0 : q);
        if (restart) fs::copy_file(fs::path(from) / "result.end", fs::path(name) / "result");
        fs::current_path(name);
        std::string output;
        const int status = runKobruRun(&output, 300);
        const std::string text = log();
        fs::current_path("..");
        const std::string tail = text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
        EXPECT_EQ(status, 0) << name << "\n" << output << tail;
        EXPECT_TRUE(contains(text, "Solution converged\n")) << name << "\n" << tail;
        EXPECT_TRUE(contains(text, "Surface tolerance ")) << "the log states the tolerance";
        return readSurface(name + "/koosurf.t");
    }
};

}  // namespace

TEST_P(SurfaceConvergence, ReReadRunEndsOnTheSurfaceOfAFreshRun) {
    run("q10", 10.0);
    for (const double q : {15.0, 5.0}) {
        const std::string tag = std::to_string(static_cast<int>(q));
        SCOPED_TRACE(tag + " m3/s");
        const Surface fresh = run("fresh" + tag, q);
        const Surface reread = run("reread" + tag, q, "q10");
        ASSERT_FALSE(fresh.empty());
        ASSERT_EQ(reread.size(), fresh.size());
        std::printf("%s, %s m3/s: inlet level fresh %.6f m, re-read %.6f m\n", GetParam().name, tag.c_str(),
                    inletLevel(fresh), inletLevel(reread));
        // The settings change the path, not the surface: the inlet level of
        // the sample's own lines (1.2091 m at 15 m3/s, 1.0257 m at 5 m3/s).
        EXPECT_NEAR(inletLevel(fresh), q > 10 ? 1.2091 : 1.0257, 0.002);
        EXPECT_NEAR(inletLevel(reread), inletLevel(fresh), 0.002);
        for (const auto& [point, level] : fresh)
            EXPECT_NEAR(reread.at(point), level, 0.002) << "point " << point.first << " " << point.second;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SurfaceConvergence,
    ::testing::Values(SettingsCase{"SampleLines", {}, false},
                      // The lines of 15 December of docs/solver-settings.md with the start rule.
                      SettingsCase{"LinesOf15December",
                                   {"K 3 0.8 0.8 0.8 0.4 0.8 0.8", "K 4 2 2 2 2 3 3", "K 5 0 0 0 1 0 0", "F 168 4",
                                    "F 541 0"},
                                   true},
                      // The large-case lines with k and epsilon at 0.8, as for a moving surface.
                      SettingsCase{"LargeCaseLines",
                                   {"K 3 0.9 0.9 0.9 0.2 0.8 0.8", "K 4 2 2 2 4 3 3", "K 5 0 0 0 1 0 0", "F 168 4",
                                    "F 541 0"},
                                   true}),
    [](const ::testing::TestParamInfo<SettingsCase>& p) { return std::string(p.param.name); });

// A re-run of an unchanged case stops at its first iteration: letters YWW,
// the second W on the converged flow and its confirmed surface.
class SurfaceVerdict : public CaseFolderTest {};

TEST_F(SurfaceVerdict, UnchangedReRunConvergesAtOnce) {
    fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    writeFile("control", sampleControl(10.0, "YWWX", SettingsCase{"", {}, false}, 10.0));
    std::string output;
    EXPECT_EQ(runKobruRun(&output, 300), 0) << output;
    const std::string text = log();
    ASSERT_EQ(occurrences(text, "Solution converged\n"), 2) << text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
    const std::string second = text.substr(text.find("Solution converged\n") + 1);
    EXPECT_TRUE(contains(second, "Iter: 1,")) << second;
    EXPECT_FALSE(contains(second, "Iter: 2,")) << second;
    EXPECT_FALSE(contains(second, "Generating grid")) << "no surface update in the re-run";
}

// A run that meets the flow's test before any surface update is due and
// reaches its K 1 limit first ends "not converged" (exit 3), naming the
// surface: the large-case lines converge the flow on the sample's start
// surface in some 90 iterations, and the update is not due before 1000.
TEST_F(SurfaceVerdict, FlowConvergedWithoutASurfaceUpdateIsNotConverged) {
    fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    const SettingsCase c{"",
                         {"K 1 300 1000", "K 3 0.9 0.9 0.9 0.2 0.8 0.8", "K 4 2 2 2 4 3 3", "K 5 0 0 0 1 0 0",
                          "F 168 4", "F 541 0"},
                         true};
    writeFile("control", sampleControl(15.0, "YWX", c, 15.0));
    std::string output;
    EXPECT_EQ(runKobruRun(&output, 300), 3) << output;
    const std::string text = log();
    EXPECT_FALSE(contains(text, "Solution converged")) << text;
    EXPECT_TRUE(contains(text, "Flow converged at iteration ")) << text;
    EXPECT_TRUE(contains(text, "Solution not converged after 300 iterations: the flow converged")) << text;
    EXPECT_TRUE(contains(text, "but the water surface (F 36 0 with G 6) was not updated in the run")) << text;
}

// A level edit between runs (the coordinate box of the grid editor and a new
// grid under it): the inflow line raised by 5 cm, the next water-flow run
// must bring the surface back to where the first run left it, not keep the
// edited one because the flow meets its test before the first update.
TEST_F(SurfaceVerdict, LevelEditAndReRunEndOnTheSettledSurface) {
    fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    writeFile("control", sampleControl(10.0, "YW", SettingsCase{"", {}, false}, 10.0));
    initial();
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged);
    const BlockRecord& b = BlockTable[1];
    const int inlet = b.istart - 1;
    std::vector<double> settled;
    for (int j = b.jstart - 1; j <= b.jend; ++j) settled.push_back(zval[inlet][j][nk]);

    for (int j = b.jstart - 1; j <= b.jend; ++j) zval[inlet][j][nk] = zval[inlet][j][nk + 1] = zval[inlet][j][nk] + 0.05;
    ASSERT_GE(generateGrid(), 0);
    metric();
    BedMake();
    WaterSolve();
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << log().substr(log().size() > 1500 ? log().size() - 1500 : 0);
    std::printf("re-run after the level edit: %d iterations\n", Iter.load());
    EXPECT_GT(Iter.load(), 100) << "the edited surface needs its updates";
    for (int j = b.jstart - 1; j <= b.jend; ++j)
        EXPECT_NEAR(zval[inlet][j][nk], settled[j - b.jstart + 1], 0.002) << "grid point " << inlet << " " << j;
}

}  // namespace surface_convergence_end_to_end_test
}  // namespace

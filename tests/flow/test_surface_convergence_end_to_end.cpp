// End to end through kobru_run: a run whose water surface moves converges
// only on its settled surface. The sample channel (examples/channel: 100 m x
// 10 m, 10 m3/s, about 1 m deep, the surface moved by the pressure rule every
// 100 iterations) is run at 10 m3/s, and its result read back (letter R) at
// 15 and at 5 m3/s: the run must end where a fresh run at that discharge
// ends, not on the surface it started from (before, the re-read run at
// 15 m3/s met the flow's convergence test at iteration 194, before its first
// surface update, and kept the flat 1.0 m surface; the fresh run's inlet
// level is 1.208 m). Then every watched method on the sample and a reach of
// our own at two discharges: a converged run must be one that a longer run
// and two continuations keep within the tolerance, with the outlet level
// held; the others end naming the surface. And a plan edit between runs.
#include "support/case_folder.h"
#include "support/surface_levels.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/surface_verdict.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        // the sample's own lines (1.2080 m at 15 m3/s, 1.0254 m at 5 m3/s).
        EXPECT_NEAR(inletLevel(fresh), q > 10 ? 1.2080 : 1.0254, 0.002);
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

// A run that meets the flow's test before any surface update is due, with
// the update past its K 1 limit, ends "not converged" (exit 3), naming the
// surface: the large-case lines converge the flow on the sample's start
// surface in some 130 iterations, and the update is not due before 1000. It
// ends at the iteration its flow converged, as nothing it could still do
// would move the surface; the result files P 15 would have written after
// iteration 250 of a run to K 1 are written once at that end, and without
// P 15 none, as at the K 1 limit.
TEST_F(SurfaceVerdict, FlowConvergedWithoutASurfaceUpdateIsNotConverged) {
    fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    for (const bool periodic : {false, true}) {
        SCOPED_TRACE(periodic ? "P 15 250" : "no periodic results");
        fs::remove("ravavu");
        SettingsCase c{"",
                       {"K 1 300 1000", "K 3 0.9 0.9 0.9 0.2 0.8 0.8", "K 4 2 2 2 4 3 3", "K 5 0 0 0 1 0 0",
                        "F 168 4", "F 541 0"},
                       true};
        if (periodic) c.lines.push_back("P 15 250");
        writeFile("control", sampleControl(15.0, "YWX", c, 15.0));
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 300), 3) << output;
        const std::string text = log();
        EXPECT_FALSE(contains(text, "Solution converged")) << text;
        ASSERT_TRUE(contains(text, "Flow converged at iteration ")) << text;
        int converged = 0;
        ASSERT_EQ(std::sscanf(text.substr(text.find("Flow converged at iteration ")).c_str(),
                              "Flow converged at iteration %d", &converged),
                  1)
            << text;
        EXPECT_LT(converged, 250);
        const std::string at = std::to_string(converged);
        EXPECT_TRUE(contains(text, "Flow converged at iteration " + at + ", but the next update of the water surface "
                                   "(every 1000 iterations, K 1 (2nd)) would come at iteration 1000, after the last "
                                   "of the run (K 1 300): the run ends here"))
            << text;
        EXPECT_TRUE(contains(text, "Solution not converged after " + at + " iterations: the flow converged")) << text;
        EXPECT_TRUE(contains(text, "but the water surface (F 36 0 with G 6) was not updated in the run")) << text;
        EXPECT_EQ(fs::exists("result.0000"), periodic);
    }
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

// --- every watched method: settled, or not converged naming the surface ---

namespace {

// A second reach of our own beside the sample: 60 m x 6 m, 0.6 m deep at the
// outlet, the bed falling 0.03 m (slope 0.0005), Strickler 40, 20 x 4
// columns of 6 layers, the reference column (F 91 20 3) one in from the
// outlet; the surface moved by the pressure rule every 100 iterations.
std::string reachKoosurf() {
    std::string text;
    char line[120];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 5; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.5f 0.60000\n", i, j, 3.0 * (i - 1), 1.5 * (j - 1),
                          0.0005 * 3.0 * (21 - i));
            text += line;
        }
    return text;
}

std::string reachControl(double q) {
    char lines[160];
    std::snprintf(lines, sizeof lines, "W 1 40 %g 0.6\nF 237 1 %g\nF 237 2 %g\n", q, q, q);
    return std::string("T Reach 60 m x 6 m\nF 2 YWH\nG 1 23 7 8 1\n") + lines +
           "F 36 0\nF 64 11\nF 314 1 1\nK 1 10000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\n"
           "K 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 20 3\nG 26 1 1\n";
}

// The control text with the lines added (each replaces the data set of its code).
std::string withLines(const std::string& control, const std::vector<std::string>& lines) {
    auto code = [](const std::string& line) { return line.substr(0, line.find(' ', 2)); };
    std::istringstream in(control);
    std::string text, line;
    while (std::getline(in, line)) {
        bool replaced = false;
        for (const std::string& l : lines) replaced = replaced || code(l) == code(line);
        if (!replaced) text += line + "\n";
    }
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

constexpr double Tolerance = 0.001;  // the log's, for both cases (1 mm, below a hundredth of the depth)

struct SettleCase {
    const char* name;
    bool sample;  // the sample, else the reach
    double q;
    std::vector<std::string> lines;
    bool settles;  // converges; else ends at K 1 naming the surface
    const char* method;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class SurfaceSettles : public SubfolderRunTest, public ::testing::WithParamInterface<SettleCase> {};

}  // namespace

// Each case either converges, and then a run carried on past the verdict and
// two continuations from its own koosurf.t and result.end (the guide's
// recipe) leave every wet grid point within the tolerance and the reference
// column's top at the level koosurf gives it; or it ends at its K 1 limit
// not converged, naming the surface method and the gap. F 36 9, with or
// without F 323 1, does not settle on these surfaces (20,000 iterations and
// the converged runs carried on 20,000 more: build/bench/kobru_surface_settle,
// docs/running-a-case.md).
TEST_P(SurfaceSettles, ConvergedOnlyOnASurfaceThatALongerRunAndARestartKeep) {
    const SettleCase& c = GetParam();
    std::string koosurf, control;
    if (c.sample) {
        std::ifstream in(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf");
        koosurf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        control = sampleControl(c.q, "YWH", SettingsCase{"", c.lines, false}, c.q);
    } else {
        koosurf = reachKoosurf();
        control = withLines(reachControl(c.q), c.lines);
    }
    const double held = c.sample ? 1.0 : 0.6;
    run("run", control, koosurf);
    ASSERT_TRUE(contains(text_, "Surface tolerance 0.00100 m (" + std::string(c.method) + ")")) << tail();
    if (!c.settles) {
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
        EXPECT_FALSE(contains(text_, "Solution converged")) << tail();
        EXPECT_TRUE(contains(text_, "iterations: the flow converged (largest residual ")) << tail();
        EXPECT_TRUE(contains(text_, "but the water surface (" + std::string(c.method) + ") stands ")) << tail();
        EXPECT_TRUE(contains(text_, " from the level the flow's pressure asks for at grid point (")) << tail();
        return;
    }
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    EXPECT_NEAR(referenceTop(), held, Tolerance);
    const std::vector<double> settled = wetLevels();

    // Carried on: the surface updates go on, the run may not stop.
    Kint(1, 1) = 2000;
    holdSurfaceVerdict(true);
    fs::current_path("run");
    runLetter('W');
    fs::current_path("..");
    holdSurfaceVerdict(false);
    const double carried = largestLevelMove(settled, wetLevels());
    std::printf("%s: carried on 2000 iterations, wet grid points moved by %.6f m at most\n", c.name, carried);
    EXPECT_LT(carried, Tolerance);

    // Two continuations from the files of the run before.
    std::vector<double> before = settled;
    std::string from = "run";
    for (const std::string name : {"continued", "continued2"}) {
        fs::create_directory(name);
        fs::copy_file(fs::path(from) / "result.end", fs::path(name) / "result");
        std::ifstream in(fs::path(from) / "koosurf.t");
        const std::string surface((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string next = control;
        next.replace(next.find("F 2 YWH"), 7, "F 2 YRWH");
        run(name, next, surface);
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << name << "\n" << tail();
        const double moved = largestLevelMove(before, wetLevels());
        std::printf("%s: %s moved the wet grid points by %.6f m at most, reference column top %.6f m\n", c.name,
                    name.c_str(), moved, referenceTop());
        EXPECT_LT(moved, Tolerance) << name;
        EXPECT_NEAR(referenceTop(), held, Tolerance) << name << ": the outlet holds the level koosurf gives it";
        before = wetLevels();
        from = name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, SurfaceSettles,
    ::testing::Values(
        SettleCase{"Sample10PressureRule", true, 10.0, {}, true, "F 36 0 with G 6"},
        SettleCase{"Sample15PressureRule", true, 15.0, {}, true, "F 36 0 with G 6"},
        SettleCase{"Reach1p5PressureRule", false, 1.5, {}, true, "F 36 0 with G 6"},
        SettleCase{"Reach3PressureRule", false, 3.0, {}, true, "F 36 0 with G 6"},
        // The flow converges under F 36 9 only after some 7,500 iterations on
        // the sample: its own K 1 of 10,000.
        SettleCase{"Sample10LevelEquation", true, 10.0, {"F 36 9", "F 105 100"}, false, "F 36 9"},
        SettleCase{"Sample15LevelEquation", true, 15.0, {"F 36 9", "F 105 100"}, false, "F 36 9"},
        SettleCase{"Reach1p5LevelEquation", false, 1.5, {"F 36 9", "F 105 100", "K 1 3000 100"}, false, "F 36 9"},
        SettleCase{"Reach3LevelEquation", false, 3.0, {"F 36 9", "F 105 100", "K 1 3000 100"}, false, "F 36 9"},
        // The block solver's levels leave the flat start surface where it is.
        SettleCase{"Sample10BlockSolver", true, 10.0, {"F 36 9", "F 323 1", "F 105 100", "K 1 3000 100"}, false,
                   "F 36 9 with F 323 1"},
        SettleCase{"Sample15BlockSolver", true, 15.0, {"F 36 9", "F 323 1", "F 105 100", "K 1 3000 100"}, false,
                   "F 36 9 with F 323 1"},
        SettleCase{"Reach1p5BlockSolver", false, 1.5, {"F 36 9", "F 323 1", "F 105 100", "K 1 3000 100"}, false,
                   "F 36 9 with F 323 1"},
        SettleCase{"Reach3BlockSolver", false, 3.0, {"F 36 9", "F 323 1", "F 105 100", "K 1 3000 100"}, false,
                   "F 36 9 with F 323 1"}),
    [](const ::testing::TestParamInfo<SettleCase>& p) { return std::string(p.param.name); });

// A plan edit between two runs, as the grid editor makes it: grid lines 6 to
// 14 of the sample (40 m of its 100 m) narrowed by 20 % about the centre
// line, the grid generated again, Water flow again. The surface is updated
// every 300 iterations, so the flow on the edited grid converges (at
// iteration 175) before the first update. The edited grid has the same
// levels, so only the grid points' plan positions tell the verdict that the
// case changed (before, the run stopped there without a surface update, 52 mm
// from a fresh run). It must end on the surface of a fresh run of the edited
// grid.
TEST_F(SurfaceVerdict, PlanEditAndReRunEndOnTheSurfaceOfAFreshRun) {
    auto narrowed = [](int i) { return i >= 6 && i <= 14; };
    // The edited koosurf for the fresh run: x and y moved, levels as given.
    std::ifstream in(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf");
    std::string edited;
    int i, j;
    double x, y, bed, level;
    while (in >> i >> j >> x >> y >> bed >> level) {
        char line[120];
        std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, x, narrowed(i) ? 5.0 + 0.8 * (y - 5.0) : y,
                      bed, level);
        edited += line;
    }
    fs::create_directory("fresh");
    writeFile("fresh/koosurf", edited);
    const SettingsCase every300{"", {"K 1 20000 300"}, false};
    writeFile("fresh/control", sampleControl(10.0, "YWHX", every300, 10.0));
    fs::current_path("fresh");
    std::string output;
    const int status = runKobruRun(&output, 300);
    fs::current_path("..");
    ASSERT_EQ(status, 0) << output;
    const Surface fresh = readSurface("fresh/koosurf.t");

    fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf");
    writeFile("control", sampleControl(10.0, "YW", every300, 10.0));
    initial();
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged);
    const BlockRecord& b = BlockTable[1];
    for (int gi = b.istart - 1; gi <= b.iend; ++gi)
        for (int gj = b.jstart - 1; gj <= b.jend; ++gj)
            if (narrowed(gi)) Ygrid[gi][gj] = 5.0 + 0.8 * (Ygrid[gi][gj] - 5.0);
    ASSERT_GE(generateGrid(), 0);
    metric();
    BedMake();
    WaterSolve();
    EXPECT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << log().substr(log().size() > 1500 ? log().size() - 1500 : 0);
    std::printf("re-run after the plan edit: %d iterations\n", Iter.load());
    EXPECT_GT(Iter.load(), 200) << "the edited grid needs surface updates";
    double worst = 0;
    for (int gi = b.istart - 1; gi <= b.iend; ++gi)
        for (int gj = b.jstart - 1; gj <= b.jend; ++gj) {
            const auto f = fresh.find({gi, gj});
            ASSERT_NE(f, fresh.end()) << gi << " " << gj;
            worst = std::max(worst, std::fabs(zval[gi][gj][nk] - f->second));
        }
    std::printf("re-run against the fresh run of the edited grid: %.6f m at most\n", worst);
    EXPECT_LT(worst, Tolerance);
}

}  // namespace surface_convergence_end_to_end_test
}  // namespace

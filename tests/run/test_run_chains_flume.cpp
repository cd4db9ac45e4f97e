// End to end through the headless driver: every run letter and file a user
// can start a run on gives it what the run before left, on a rigid-lid flume
// of 20 m x 2 m (40 x 4 columns, 10 layers, 0.5 m3/s; no surface update, so
// that a converged flow is one fixed field).
// - The grid made by Y, read by U from Y's grid file, rebuilt by R on the
//   levels of a 'bedres' whose bed gives it another cell count, restored by B
//   from 'alldata', each with the result written on that grid (text or raw,
//   F 48 15): the flow of the first iteration is the converged flow it was
//   (all six residuals below the criterion), and U's own run is Y's within
//   the criterion. Before, U left the inflow and outflow faces under the wall
//   rule (its continuation took 76 iterations, from a k residual of 5.7),
//   and R kept the faces of Y's grid on a grid with other faces.
// - The bed of 'geodata' (letter V) under a koosurf of another bed: Y's flow,
//   and its koosurf.t and result continue it.
// - The results of another case, of a larger and of a smaller grid, text and
//   raw: refused, the file and the counts named on stderr (status 21 for a
//   text result, 24 for a raw one); a raw file of a larger grid was read.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace run_chains_flume_test {

namespace fs = std::filesystem;

// Grid points of a flume nx x 4 columns, 0.5 m apart, the bed falling 0.001
// per metre, 0.5 m of water (or the surface given); `raised`: the bed of the
// grid lines i <= 10 raised 0.2 m (fewer layers there).
std::string flumeKoosurf(int nx, bool raised = false, double surface = 0.5) {
    std::string text;
    char line[96];
    for (int i = 1; i <= nx + 1; ++i)
        for (int j = 1; j <= 5; ++j) {
            const double bed = 0.0005 * (nx + 1 - i) + (raised && i <= 10 ? 0.2 : 0.0);
            std::snprintf(line, sizeof line, "%d %d %.2f %.2f %.4f %.4f\n", i, j, 0.5 * (i - 1), 0.5 * (j - 1), bed,
                          surface);
            text += line;
        }
    return text;
}

std::string control(int nx, const std::string& letters, const std::string& more = "") {
    return "T Rigid-lid flume\nF 2 " + letters + "\nG 1 " + std::to_string(nx + 3) +
           " 7 12 1\nW 1 40.0 0.5 0.5\nF 36 0\nF 64 11\nF 314 1 1\nF 237 1 0.5\nF 237 2 0.5\nK 1 5000\n"
           "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n" +
           more;
}

std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cell records of a text result: u v w k e p per cell.
std::vector<std::vector<double>> cells(const std::string& result) {
    std::vector<std::vector<double>> c;
    std::istringstream in(result);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0) continue;
        std::istringstream l(line.substr(2));
        int n;
        std::vector<double> v(6);
        l >> n >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
        c.push_back(v);
    }
    return c;
}

// The largest difference of each field against its largest magnitude.
double largestRelativeGap(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size() || a.empty()) return 1e30;
    double gap = 0;
    for (int m = 0; m < 6; ++m) {
        double scale = 0, d = 0;
        for (std::size_t c = 0; c < a.size(); ++c) {
            scale = std::max(scale, std::fabs(a[c][m]));
            d = std::max(d, std::fabs(a[c][m] - b[c][m]));
        }
        gap = std::max(gap, d / std::max(scale, 1e-30));
    }
    return gap;
}

// The residuals of the first "Iter: 1, Resid:" line of a log; empty when none.
std::vector<double> firstResiduals(const std::string& log) {
    const std::size_t at = log.find("Iter: 1, Resid:");
    std::vector<double> r(6, 0.0);
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at, "Iter: 1, Resid: %lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4],
                    &r[5]) != 6)
        return {};
    return r;
}

// The outer iterations of a run that wrote a text result ("Results, iter = N").
int iterations(const std::string& result) {
    int n = -1;
    const std::size_t at = result.find("Results, iter = ");
    if (at != std::string::npos) std::sscanf(result.c_str() + at, "Results, iter = %d", &n);
    return n;
}

// The cell counts the log's "End Unstructure" lines give, in order.
std::vector<int> builtCells(const std::string& log) {
    std::vector<int> counts;
    for (std::size_t at = log.find("End Unstructure "); at != std::string::npos;
         at = log.find("End Unstructure ", at + 1))
        counts.push_back(std::atoi(log.c_str() + at + 16));
    return counts;
}

class RunChains : public CaseFolderTest {
protected:
    // Runs the control in the folder; the status, with stdout and stderr in output.
    int runIn(const fs::path& folder, const std::string& controlText, std::string& output) {
        std::ofstream(folder / "control") << controlText;
        fs::remove(folder / "ravavu");
        const fs::path home = fs::current_path();
        fs::current_path(folder);
        const int status = runKobruRun(&output);
        fs::current_path(home);
        return status;
    }
};

TEST_F(RunChains, EveryLetterAndFileARunStartsOnGivesTheFlowThatWasLeft) {
    const int nx = 40;
    std::string output;
    // The flow as letter Y makes it, with the grid file (H), the complete
    // state (J), the raw result (a run of its own) and, on a bed raised
    // upstream, a result with its 'bedres'.
    fs::create_directories("y");
    std::ofstream("y/koosurf") << flumeKoosurf(nx);
    ASSERT_EQ(runIn("y", control(nx, "YWHJX"), output), 0) << output;
    const std::string yResult = text("y/result.end");
    const auto y = cells(yResult);
    const int yIterations = iterations(yResult);
    ASSERT_GT(yIterations, 20);
    fs::create_directories("raw");
    std::ofstream("raw/koosurf") << flumeKoosurf(nx);
    ASSERT_EQ(runIn("raw", control(nx, "YWX", "F 48 15\n"), output), 0) << output;
    // A free surface whose layers do not fall on whole micrometres: the grid
    // file must keep its points as they were, or a run continued on it
    // starts on other volumes than its flow's (its first continuity residual
    // was 5.7e-3).
    const char* const freeSurface = "G 6 1 0 0 0.5 0.5\nF 91 20 3\nG 26 1 1\nF 323 1\nK 1 5000 100\n";
    fs::create_directories("fine");
    std::ofstream("fine/koosurf") << flumeKoosurf(nx, false, 0.4871);
    ASSERT_EQ(runIn("fine", control(nx, "YWHX", freeSurface), output), 0) << output;
    fs::create_directories("moved");
    std::ofstream("moved/koosurf") << flumeKoosurf(nx, true);
    ASSERT_EQ(runIn("moved", control(nx, "YWX", "F 329 1 1\n"), output), 0) << output;
    const int movedCells = static_cast<int>(cells(text("moved/result.end")).size());
    ASSERT_NE(movedCells, static_cast<int>(y.size())) << "the raised bed gives the grid another cell count";
    // Y's bed from 'geodata' (letter V) on a koosurf whose bed is the raised
    // one: the flow is that of a grid made on the bed V gave (Y on its
    // koosurf.t), and its koosurf.t and result continue (a path below).
    // Before, the flow ran on the cells of the raised bed (another cell
    // count) and its continuation was refused.
    fs::create_directories("v");
    std::ofstream("v/koosurf") << flumeKoosurf(nx, true);
    {
        std::ofstream geodata("v/geodata");
        std::istringstream points(flumeKoosurf(nx));
        int i, j;
        double x, y, bed, surface;
        while (points >> i >> j >> x >> y >> bed >> surface) geodata << "E " << x << ' ' << y << ' ' << bed << '\n';
    }
    ASSERT_EQ(runIn("v", control(nx, "YVWHX"), output), 0) << output;
    fs::create_directories("vy");
    fs::copy_file("v/koosurf.t", "vy/koosurf");
    ASSERT_EQ(runIn("vy", control(nx, "YWX"), output), 0) << output;
    const double vGap = largestRelativeGap(cells(text("v/result.end")), cells(text("vy/result.end")));
    std::printf("V: the bed of 'geodata' under a raised koosurf: %.2e of each field's scale from Y's flow on that "
                "bed\n",
                vGap);
    EXPECT_LT(vGap, 1e-3);

    enum class Starts { Anew, OnItsFlow, OnItsFlowUnderUpdates, OnItsState };
    struct Path {
        const char* name;
        const char* letters;
        const char* more;
        std::vector<std::pair<std::string, std::string>> files;  // from, to
        // Anew: a run of its own, compared with Y's; OnItsFlow: a continuation
        // of a converged flow, converged in its first iteration; OnItsState:
        // the complete state of 'alldata', whose fields keep six decimals
        // (k and epsilon lose most of their digits), so it converges again,
        // in a fraction of Y's iterations (864 when its groups' faces were
        // walls, more than from rest); OnItsFlowUnderUpdates: a continuation
        // of a converged flow whose surface updates go on, its first
        // iteration below the criterion.
        Starts starts;
    };
    const Path paths[] = {
        {"U: Y's grid file", "UWX", "", {{"y/unstruc", "unstruc"}}, Starts::Anew},
        {"YR: Y's result", "YRWX", "", {{"y/result.end", "result"}}, Starts::OnItsFlow},
        {"UR: Y's grid file and result", "URWX", "", {{"y/unstruc", "unstruc"}, {"y/result.end", "result"}},
         Starts::OnItsFlow},
        {"UR: the grid file and result of a free surface, its layers not on whole micrometres", "URWX",
         freeSurface, {{"fine/koosurf.t", "koosurf"}, {"fine/unstruc", "unstruc"}, {"fine/result.end", "result"}},
         Starts::OnItsFlowUnderUpdates},
        {"YR, F 48 15: the raw result", "YRWX", "F 48 15\n", {{"raw/resultb", "resultb"}}, Starts::OnItsFlow},
        {"YR: a result with the bedres of a moved bed (another cell count)", "YRWX", "",
         {{"moved/result.end", "result"}, {"moved/bedres.t", "bedres"}}, Starts::OnItsFlow},
        {"B: Y's alldata", "BWX", "", {{"y/alldata.0", "alldata"}}, Starts::OnItsState},
        {"YR: the koosurf.t and result of V's run", "YRWX", "",
         {{"v/koosurf.t", "koosurf"}, {"v/result.end", "result"}}, Starts::OnItsFlow},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        const fs::path folder = std::string("path") + std::to_string(&p - paths);
        fs::create_directories(folder);
        std::ofstream(folder / "koosurf") << flumeKoosurf(nx);
        for (const auto& [from, to] : p.files) fs::copy_file(from, folder / to, fs::copy_options::overwrite_existing);
        ASSERT_EQ(runIn(folder, control(nx, p.letters, p.more), output), 0) << output;
        const std::string log = text(folder / "ravavu");
        EXPECT_TRUE(contains(log, "Solution converged")) << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        const std::vector<double> first = firstResiduals(log);
        ASSERT_EQ(first.size(), 6u) << log.substr(0, 3000);
        const double largest = *std::max_element(first.begin(), first.end());
        // The raw run writes no text result: its iterations are those its first residuals say.
        const bool raw = contains(p.more, "F 48 15");
        const int n = raw ? (largest < 1e-3 ? 1 : -1) : iterations(text(folder / "result.end"));
        std::printf("%s: converged after %d iterations (Y from rest %d), largest residual of the first %.2e\n",
                    p.name, n, yIterations, largest);
        if (p.starts == Starts::Anew) {
            // Its own run: Y's flow within the criterion, as fast.
            const double gap = largestRelativeGap(cells(text(folder / "result.end")), y);
            std::printf("%s: %.2e of each field's scale from Y's flow\n", p.name, gap);
            EXPECT_LT(gap, 1e-3);
            EXPECT_LE(n, yIterations + yIterations / 10);
        } else if (p.starts == Starts::OnItsFlow) {
            // A continuation of a converged flow on its own grid: converged in
            // its first iteration, every residual below the criterion there.
            EXPECT_LT(largest, 1e-3);
            EXPECT_EQ(n, 1);
        } else if (p.starts == Starts::OnItsFlowUnderUpdates) {
            EXPECT_LT(largest, 1e-3);
        } else {
            EXPECT_LT(n, yIterations / 4);
        }
        if (p.files.size() == 2 && p.files[1].second == "bedres") {
            const std::vector<int> built = builtCells(log);
            ASSERT_GE(built.size(), 2u);
            EXPECT_EQ(built[0], static_cast<int>(y.size())) << "Y's grid";
            EXPECT_EQ(built[1], movedCells) << "R's grid on the levels of 'bedres'";
        }
    }
}

TEST_F(RunChains, ResultsOfAnotherCaseAreRefusedNamingTheFileAndWhatDiffers) {
    const int nx = 40;
    std::string output;
    struct Other {
        const char* name;
        int nx;
        bool raw;
        int status;
        const char* said;
    };
    const Other others[] = {
        {"text of a larger case", 50, false, 21, "where this grid has 1600"},
        {"text of a smaller case", 30, false, 21, "where this grid has 1600"},
        {"raw of a larger case", 50, true, 24, "a grid of 2000 cells and "},
        {"raw of a smaller case", 30, true, 24, "a grid of 1200 cells and "},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.name);
        const fs::path other = std::string("other") + std::to_string(&o - others);
        fs::create_directories(other);
        std::ofstream(other / "koosurf") << flumeKoosurf(o.nx);
        ASSERT_EQ(runIn(other, control(o.nx, "YWX", o.raw ? "F 48 15\n" : ""), output), 0) << output;
        const fs::path folder = other / "this";
        fs::create_directories(folder);
        std::ofstream(folder / "koosurf") << flumeKoosurf(nx);
        const char* name = o.raw ? "resultb" : "result";
        fs::copy_file(other / (o.raw ? "resultb" : "result.end"), folder / name);
        EXPECT_EQ(runIn(folder, control(nx, "YRWX", o.raw ? "F 48 15\n" : ""), output), o.status) << output;
        EXPECT_TRUE(contains(output, std::string("The result file '") + name +
                                         "' was written on another grid than this run's: "))
            << output;
        EXPECT_TRUE(contains(output, o.said)) << output;
        EXPECT_FALSE(contains(text(folder / "ravavu"), "Solution converged"));
    }
}

}  // namespace run_chains_flume_test
}  // namespace

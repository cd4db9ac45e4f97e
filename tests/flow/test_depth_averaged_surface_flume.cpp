// The water surface under every flow driver (F 68 0, 1 and 3) with the
// surface lines of the guide (F 36 0, G 6, G 26, F 91): a run converges only
// on a surface that a longer run and two continuations by the guide's recipe
// (koosurf.t to koosurf, result.end to result, letters YRWH) keep within the
// tolerance, the reference column's top at the level koosurf gives it. Before,
// F 68 1 and 3 ran their K 1 iterations and reported "Solution converged" on
// the surface they started from (0.490 m at the inlet of the first flume,
// where F 68 0 settles at 0.513 m), and wrote no result.end. A continuation
// of a run started deeper than its result ended exit 21 (its grid counted
// fewer layers than the result's).
#include "support/case_folder.h"
#include "support/surface_levels.h"
#include "support/text_search.h"

#include "core/flow/surface_verdict.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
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
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace depth_averaged_surface_flume_test {

namespace fs = std::filesystem;

// A straight flume of our own: bed falling at `slope` to 0 at the outlet,
// Strickler 40, the discharge q by the default groups; the start surface
// flat at `start` times the depth hn above the inflow's bed; the reference
// column F 91 `refI` 2.
struct Flume {
    double length, width;
    int lines, columns;  // grid lines along and across
    int nk;
    double slope, q, hn, start;
    int refI;
    // The surface ends below its start at the deepest columns: a grid made on
    // the result's surface alone would count fewer layers than the result's.
    bool fallsBelowStart;
};

std::string koosurfOf(const Flume& f) {
    std::string text;
    char line[120];
    const double level = f.start * f.hn + f.slope * f.length;
    for (int i = 1; i <= f.lines; ++i)
        for (int j = 1; j <= f.columns; ++j) {
            const double x = f.length * (i - 1) / (f.lines - 1), y = f.width * (j - 1) / (f.columns - 1);
            std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.5f %.5f\n", i, j, x, y, f.slope * (f.length - x),
                          level);
            text += line;
        }
    return text;
}

std::string controlOf(const Flume& f, int f68, const char* letters) {
    char text[700];
    std::snprintf(text, sizeof text,
                  "T Flume\nF 2 %s\nG 1 %d %d %d 1\nW 1 40 %g %g\nF 36 0\nF 64 11\nF 314 1 1\nF 237 1 %g\n"
                  "F 237 2 %g\nK 1 6000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n"
                  "G 6 1 0 0 0.3 1.0\nF 91 %d 2\nG 26 1 1\nF 68 %d\n",
                  letters, f.lines + 2, f.columns + 2, f.nk, f.q, f.hn, f.q, f.q, f.refI, f68);
    return text;
}

double inletLevel() { return zval[BlockTable[1].istart - 1][2][nk]; }

constexpr double Tolerance = 0.001;  // the log's on these flumes (1 mm, below a hundredth of the depth)

struct Row {
    const char* name;
    int f68;
    Flume flume;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class DepthAveragedSurface : public SubfolderRunTest, public ::testing::WithParamInterface<Row> {};

// Converged on a surface the updates have settled, carried on and continued
// twice without moving it; the reference column held; result.end written by
// the converged run for the continuation.
TEST_P(DepthAveragedSurface, ConvergesOnlyOnASurfaceThatALongerRunAndTwoContinuationsKeep) {
    const Row& r = GetParam();
    const std::string control = controlOf(r.flume, r.f68, "YWH");
    const std::string startSurface = koosurfOf(r.flume);
    run("run", control, startSurface);
    ASSERT_TRUE(contains(text_, "Surface tolerance 0.00100 m (F 36 0 with G 6)")) << tail();
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    ASSERT_TRUE(fs::exists("run/result.end")) << "the converged run writes its result";
    const double held = r.flume.start * r.flume.hn + r.flume.slope * r.flume.length;
    EXPECT_NEAR(referenceTop(), held, Tolerance);
    const std::vector<double> start(wetLevels().size(), held);
    const std::vector<double> settled = wetLevels();
    std::printf("%s: converged at iteration %d, inlet %.4f m, moved from the start surface by %.4f m at most\n", r.name,
                Iter.load(), inletLevel(), largestLevelMove(start, settled));
    EXPECT_GT(largestLevelMove(start, settled), 5 * Tolerance) << "the surface moved from the flat start";

    // Carried on past the verdict: the updates go on, the run may not stop.
    Kint(1, 1) = 2000;
    holdSurfaceVerdict(true);
    fs::current_path("run");
    runLetter('W');
    fs::current_path("..");
    holdSurfaceVerdict(false);
    const double carried = largestLevelMove(settled, wetLevels());
    std::printf("%s: carried on 2000 iterations, moved by %.6f m at most\n", r.name, carried);
    EXPECT_LT(carried, Tolerance);

    std::vector<double> before = settled;
    std::string from = "run";
    for (const std::string name : {"continued", "continued2"}) {
        fs::create_directory(name);
        fs::copy_file(fs::path(from) / "result.end", fs::path(name) / "result");
        std::ifstream in(fs::path(from) / "koosurf.t");
        const std::string surface((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(name, controlOf(r.flume, r.f68, "YRWH"), surface);
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << name << "\n" << tail();
        EXPECT_FALSE(contains(text_, "Error reading result file")) << name << "\n" << tail();
        if (r.flume.fallsBelowStart) {
            EXPECT_TRUE(contains(text_, "The layers of the grid are counted from MaxDepth = 0.470000 m, as in the grid "
                                        "of 'result'"))
                << name << "\n" << text_.substr(0, 1500);
        }
        const double moved = largestLevelMove(before, wetLevels());
        std::printf("%s: %s moved by %.6f m at most, reference column top %.6f m\n", r.name, name.c_str(), moved,
                    referenceTop());
        EXPECT_LT(moved, Tolerance) << name;
        EXPECT_NEAR(referenceTop(), held, Tolerance) << name;
        before = wetLevels();
        from = name;
    }
}

// Three flumes: started above the settled surface (1.3 hn, the reference
// column at the outlet), below it (0.75 hn), and one whose surface falls
// below its start towards the outlet (the reference column at the inlet), so
// that its start grid counts its layers from a larger depth than its result.
const Flume Above{40.0, 1.5, 21, 4, 8, 0.0025, 0.32, 0.30, 1.3, 20, false};
const Flume Below{40.0, 1.5, 21, 4, 8, 0.0025, 0.32, 0.30, 0.75, 20, false};
const Flume Falling{30.0, 3.0, 16, 5, 12, 0.004, 0.9, 0.35, 1.0, 2, true};

INSTANTIATE_TEST_SUITE_P(
    Drivers, DepthAveragedSurface,
    ::testing::Values(Row{"MainLoopAbove", 0, Above}, Row{"MainLoopBelow", 0, Below},
                      Row{"MainLoopFalling", 0, Falling}, Row{"HydrostaticAbove", 1, Above},
                      Row{"HydrostaticBelow", 1, Below}, Row{"HydrostaticFalling", 1, Falling},
                      Row{"DepthAveragedAbove", 3, Above}, Row{"DepthAveragedBelow", 3, Below},
                      Row{"DepthAveragedFalling", 3, Falling}),
    [](const ::testing::TestParamInfo<Row>& p) { return std::string(p.param.name); });

}  // namespace depth_averaged_surface_flume_test
}  // namespace

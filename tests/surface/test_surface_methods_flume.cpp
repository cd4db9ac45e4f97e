// Every surface method a user can pick for a steady run (every F 36 value
// the reader takes, with and without the block solver F 323 1), and the
// pressure rule under its limits (F 148, F 132; two values each), on six
// reaches of our own: each run is refused at reading, or ends "not
// converged" (exit 3) naming the surface and what keeps it from settling
// (the limit that holds it), or converges on a surface that a run carried
// on and two continuations by the guide's recipe (koosurf.t -> koosurf,
// result.end -> result, F 2 YRWH) move by less than the tolerance, the
// reference column's top within the tolerance of the level koosurf gives it.
// Never "Solution converged" on a surface the flow's pressure does not ask
// for.
#include "support/case_folder.h"
#include "support/surface_levels.h"
#include "support/kobru_run.h"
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
namespace surface_methods_flume_test {

namespace fs = std::filesystem;

// A straight reach: nx x ny columns of `layers` cells, the bed falling by
// `slope` towards the outlet (bed 0 there), the start surface `depth` at the
// outlet rising by `startSlope` upstream (0: flat, below the settled
// surface; steeper than the settled surface: above it), Strickler 35, the
// reference column one in from the outlet in the middle.
struct Reach {
    const char* name;
    double length, width;
    int nx, ny, layers;
    double slope, startSlope, q, depth;
};

// The first three; then a wide one, a deep one started flat below its
// surface, and a fast one (Froude number 0.6 to 0.8 near its outlet)
// started parallel to its bed.
const Reach Reaches[] = {
    {"Flume40", 40, 2, 16, 2, 5, 0.002, 0.0, 0.5, 0.4},
    {"Reach60", 60, 4, 12, 4, 4, 0.001, 0.0025, 1.2, 0.5},
    {"Steep25", 25, 1, 10, 2, 4, 0.004, 0.0, 0.15, 0.25},
    {"Wide30", 30, 6, 12, 6, 4, 0.0015, 0.0, 1.8, 0.45},
    {"Deep50", 50, 3, 10, 3, 6, 0.0008, 0.0, 2.0, 0.9},
    {"Fast20", 20, 1.5, 10, 2, 4, 0.006, 0.006, 0.6, 0.3},
};

double startLevel(const Reach& r, int i) { return r.depth + r.startSlope * r.length * (r.nx + 1 - i) / r.nx; }

std::string koosurf(const Reach& r) {
    std::string text;
    char line[160];
    for (int i = 1; i <= r.nx + 1; ++i)
        for (int j = 1; j <= r.ny + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.5f %.5f\n", i, j, r.length * (i - 1) / r.nx,
                          r.width * (j - 1) / r.ny, r.slope * r.length * (r.nx + 1 - i) / r.nx, startLevel(r, i));
            text += line;
        }
    return text;
}

// The reference column (F 91) and the level koosurf gives its top.
int referenceI(const Reach& r) { return r.nx; }
int referenceJ(const Reach& r) { return r.ny / 2 + 1; }
double heldLevel(const Reach& r) { return 0.5 * (startLevel(r, referenceI(r) - 1) + startLevel(r, referenceI(r))); }

enum class End { Converges, Gap, Interval, Refused };

struct Row {
    const Reach* reach;
    int f36;
    bool blockSolver;  // F 323 1
    End end;
    int f105;                // the interval of the scheduled methods
    const char* extra = "";  // further control lines
    const char* label = "";  // of the row's name, for the extra lines
    const char* held = "";   // End::Gap: the limit the line names as holding the surface
};

std::string control(const Row& row, const std::string& letters) {
    const Reach& r = *row.reach;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "T %s\nF 2 %s\nG 1 %d %d %d 1\nW 1 35 %g %g\nF 36 %d\nF 323 %d\nF 105 %d\nF 64 11\nF 314 1 1\n"
                  "F 237 1 %g\nF 237 2 %g\nK 1 3000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\n"
                  "K 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 %d %d\nG 26 1 1\n%s",
                  r.name, letters.c_str(), r.nx + 3, r.ny + 3, r.layers + 2, r.q, r.depth, row.f36,
                  row.blockSolver ? 1 : 0, row.f105, r.q, r.q, referenceI(r), referenceJ(r), row.extra);
    return text;
}

std::string methodName(const Row& row) {
    std::string name = row.f36 == 0 ? "F 36 0 with G 6" : "F 36 " + std::to_string(row.f36);
    return row.blockSolver ? name + " with F 323 1" : name;
}

std::string rowName(const Row& row) {
    return std::string(row.reach->name) + "F36x" + std::to_string(row.f36) + (row.blockSolver ? "BlockSolver" : "") +
           (row.f105 != 100 ? "Every" + std::to_string(row.f105) : "") + row.label;
}

void PrintTo(const Row& row, std::ostream* os) { *os << rowName(row); }

std::vector<Row> rows() {
    struct Method {
        int f36;
        End end;
    };
    // The pressure rule settles; the uniform shift (3), the level equations
    // (4, 7, 8, 9, 21) and the backwater profile (30) stop short of the
    // levels the flow's pressure asks for; the top-cell pressure levels (1),
    // which a steady run leaves without a downstream level (the flow did not
    // converge under them, or diverged), the top-cell flux rules (11-19),
    // the continuity methods (5, 6), the sinking reference (10), the level
    // change (50) and values that name no method are refused.
    std::vector<Method> methods = {{0, End::Converges}, {2, End::Converges}, {3, End::Gap},  {4, End::Gap},
                                   {7, End::Gap},       {8, End::Gap},       {9, End::Gap},  {21, End::Gap},
                                   {30, End::Gap},      {5, End::Refused},   {6, End::Refused},
                                   {10, End::Refused},  {50, End::Refused},  {20, End::Refused},
                                   {200, End::Refused}, {1, End::Refused}};
    for (int f36 = 11; f36 <= 19; ++f36) methods.push_back({f36, End::Refused});
    std::vector<Row> table;
    for (const Reach& r : Reaches)
        for (const Method& m : methods)
            for (const bool block : {false, true}) table.push_back({&r, m.f36, block, m.end, 100});
    // The default interval of the scheduled methods: ten iterations between
    // two grid rebuilds are enough, now that a rebuild keeps the flow's
    // momentum weights (it used to end naming the interval).
    for (const bool block : {false, true}) table.push_back({&Reaches[1], 2, block, End::Converges, 10});
    // The top-cell levels with the settings the reader's warnings give
    // (free top cells, equal corner weights, outlet cells held): refused as
    // well, a steady run has no downstream level for them.
    for (const Reach& r : Reaches)
        table.push_back({&r, 1, false, End::Refused, 100, "F 357 -1 1\nF 179 0 0\nF 234 1\n", "FreeTopCells"});
    // The pressure rule under its limits, held to the same levels: a slope
    // band (F 148) below every reach's bed slope holds the surface short of
    // them; a wide one holds nothing. The depth floors of F 132 0.6 and 1
    // hold the fast reach (the pressures ask its outflow line to fall below
    // the depth of Froude number 1) and none of the others.
    const char* const slopeHeld = "F 148 0.0005, the largest surface slope the pressure rule allows, holds that grid point";
    const char* const floorHeld[2] = {
        "F 132 0.6, the depth floor of that Froude number, holds that grid point above the level",
        "F 132 1, the depth floor of that Froude number, holds that grid point above the level"};
    for (const Reach& r : Reaches)
        for (const bool block : {false, true}) {
            table.push_back({&r, 0, block, End::Gap, 100, "F 148 0.0005\n", "Slope00005", slopeHeld});
            table.push_back({&r, 0, block, End::Converges, 100, "F 148 0.05\n", "Slope005"});
            const bool fast = std::string(r.name) == "Fast20";
            const End floor = fast ? End::Gap : End::Converges;
            table.push_back({&r, 0, block, floor, 100, "F 132 0.6\n", "Froude06", fast ? floorHeld[0] : ""});
            table.push_back({&r, 0, block, floor, 100, "F 132 1\n", "Froude1", fast ? floorHeld[1] : ""});
        }
    return table;
}

constexpr double Tolerance = 0.001;  // the log's on all three reaches (a hundredth of the depth is more)

class SurfaceMethods : public SubfolderRunTest, public ::testing::WithParamInterface<Row> {};

TEST_P(SurfaceMethods, ConvergedOnlyOnASurfaceThatALongerRunAndTwoContinuationsKeep) {
    const Row& row = GetParam();
    const Reach& r = *row.reach;
    const std::string method = methodName(row);
    if (row.end == End::Refused) {
        // The reader ends the process: through the driver.
        writeFile("control", control(row, "YWH"));
        writeFile("koosurf", koosurf(r));
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 120), exitStatus(InputErrorExit)) << output;
        const std::string text = log();
        EXPECT_TRUE(contains(text, "Error in control file: F 36 " + std::to_string(row.f36) + " ")) << text;
        EXPECT_TRUE(contains(output, "Error in control file: F 36 " + std::to_string(row.f36) + " "))
            << "on stderr too\n" << output;
        EXPECT_FALSE(contains(text, "Solution")) << text;
        std::printf("%s: refused at reading (exit 1)\n", rowName(row).c_str());
        return;
    }
    run("run", control(row, "YWH"), koosurf(r));
    EXPECT_FALSE(contains(text_, "Solution converged") && row.end != End::Converges) << tail();
    switch (row.end) {
    case End::Refused: break;
    case End::Gap:
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
        EXPECT_TRUE(contains(text_, "iterations: the flow converged (largest residual ")) << tail();
        EXPECT_TRUE(contains(text_, "but the water surface (" + method + ") stands ")) << tail();
        EXPECT_TRUE(contains(text_, " from the level the flow's pressure asks for at grid point (")) << tail();
        if (row.held[0]) {
            const std::size_t end = text_.rfind("Solution not converged after ");
            ASSERT_NE(end, std::string::npos) << tail();
            EXPECT_TRUE(contains(text_.substr(end), row.held)) << tail();
        }
        std::printf("%s: not converged (exit 3), %s\n", rowName(row).c_str(),
                    text_.substr(text_.rfind(") stands ") + 2, 40).c_str());
        // The methods that hold the reference keep its column's top, also in
        // a run started from the surface this one left (koosurf.t; a run
        // that did not converge leaves no result.end).
        if (row.f36 == 3 || row.f36 == 30) {
            EXPECT_NEAR(referenceTop(), heldLevel(r), Tolerance);
            std::ifstream in("run/koosurf.t");
            const std::string surface((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            run("continued", control(row, "YWH"), surface);
            EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
            EXPECT_NEAR(referenceTop(), heldLevel(r), Tolerance) << "the continuation";
            std::printf("%s: continued, reference column top %+.6f m from koosurf's\n", rowName(row).c_str(),
                        referenceTop() - heldLevel(r));
        }
        return;
    case End::Interval:
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
        EXPECT_TRUE(contains(text_, "the water surface (" + method + ") was updated every 10 iterations (F 105) to "
                                    "the end, and the flow did not converge between two updates"))
            << tail();
        std::printf("%s: not converged (exit 3), naming the interval\n", rowName(row).c_str());
        return;
    case End::Converges: break;
    }
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    EXPECT_TRUE(contains(text_, "Surface tolerance 0.00100 m (" + method + ")")) << tail();
    EXPECT_NEAR(referenceTop(), heldLevel(r), Tolerance);
    const std::vector<double> settled = wetLevels();

    // Carried on with the verdict held: the updates go on, the run may not
    // stop (the verdict's own estimate of what is left to go stands for the
    // rest of a longer run).
    Kint(1, 1) = 2000;
    holdSurfaceVerdict(true);
    fs::current_path("run");
    runLetter('W');
    fs::current_path("..");
    holdSurfaceVerdict(false);
    const double carried = largestLevelMove(settled, wetLevels());
    EXPECT_LT(carried, Tolerance);

    std::vector<double> before = settled;
    std::string from = "run";
    double moves[2] = {0, 0};
    int k = 0;
    for (const std::string name : {"continued", "continued2"}) {
        fs::create_directory(name);
        fs::copy_file(fs::path(from) / "result.end", fs::path(name) / "result");
        std::ifstream in(fs::path(from) / "koosurf.t");
        const std::string surface((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(name, control(row, "YRWH"), surface);
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << name << "\n" << tail();
        moves[k] = largestLevelMove(before, wetLevels());
        EXPECT_LT(moves[k++], Tolerance) << name;
        EXPECT_NEAR(referenceTop(), heldLevel(r), Tolerance) << name << ": the outlet holds the level koosurf gives it";
        before = wetLevels();
        from = name;
    }
    std::printf("%s: converged (exit 0); carried on 2000 iterations %.6f m, continuations %.6f and %.6f m, "
                "reference column top %+.6f m from koosurf's\n",
                rowName(row).c_str(), carried, moves[0], moves[1], referenceTop() - heldLevel(r));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, SurfaceMethods, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) { return rowName(p.param); });

}  // namespace surface_methods_flume_test
}  // namespace

// End to end through the headless driver: transient runs from rest whose
// surface updates dry the columns of the inflow group. The step in which it
// happens is named (the group, its columns, the surface and the bed there),
// the run stops there with what a transient run starts from and the
// settings it needs, and ends with a status that is not 0; no balance line
// books water the reach stored beyond what came in minus what went out
// (the step that dried used to book 'in 0' with 5 m3 stored, and the steps
// after stored water from nothing until the run diverged).
//   - the level change (F 36 50, F 105 1, K 5) on the flume of
//     docs/unsteady-runs.md (40 m x 2 m, slope 0.001, ks 0.01 m, 40 x 4
//     columns, 10 layers, 0.5 m3/s) from rest at the normal depth, without
//     the page's F 419 2 and F 271 2: the levels at the inlet fall below the
//     bed within 20 s;
//   - the uniform shift (F 36 3) on a 20 m x 1 m flume at slope 0.01 whose
//     reference level falls by 0.3 m over 10 s: the inlet, 0.25 m deep at
//     the start, dries when the shift passes its depth.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/water_balance.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace dry_inflow_flume_test {

struct Flume {
    double length, width, slope;
    int nx, ny;
    std::function<double(double x)> level;  // start level along the flume
};

std::string koosurf(const Flume& f) {
    std::string text;
    char line[160];
    for (int i = 1; i <= f.nx + 1; ++i)
        for (int j = 1; j <= f.ny + 1; ++j) {
            const double x = f.length * (i - 1) / f.nx, y = f.width * (j - 1) / f.ny;
            std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, x, y, f.slope * (f.length - x),
                          f.level(x));
            text += line;
        }
    return text;
}

struct Case {
    const char* name;
    Flume flume;
    const char* control;
    const char* timei;
    double dt;             // s
    const char* lacks;     // the page's settings the advice names as missing
};

const Case Cases[] = {
    {"level change without the page's storage settings",
     {40, 2, 0.001, 40, 4, [](double x) { return 0.001 * (40 - x) + 0.3465; }},
     "T Level change from rest\nF 2 YW\nG 1 43 7 12 1\nW 1 50 0.5 0.3865\nF 16 0.01\nF 64 11\nF 314 1 1\n"
     "F 237 1 0.5\nF 237 2 0.5\nK 1 40 1\nF 33 1 30\nF 234 4\nF 36 50\nF 105 1\nK 5 0 0 0 1 0 0\n",
     "I 0 0.5 0.5 0.3465 0.3465\nI 1e+06 0.5 0.5 0.3465 0.3465\n", 1.0, "lacks F 419 2, F 271 2"},
    {"uniform shift under a falling reference level",
     {20, 1, 0.01, 10, 2, [](double x) { return 0.35 + 0.005 * (20 - x); }},
     "T Uniform shift from rest\nF 2 YW\nG 1 13 5 7 1\nW 1 40 0.05 0.35\nF 64 11\nF 314 1 1\nF 237 1 0.05\n"
     "F 237 2 0.05\nF 36 3\nF 105 1\nG 6 1 0 0 0.3 1.0\nF 91 10 2\nG 26 1 1\nF 33 1 10\nK 1 40 1\n",
     "I 0 0.05 0.05 0.35 0.35\nI 10 0.05 0.05 0.05 0.05\nI 1000 0.05 0.05 0.05 0.05\n", 1.0, ""},
};

class DryInflow : public CaseFolderTest {};

TEST_F(DryInflow, TheStepIsNamedAndTheRunStopsBeforeWaterComesFromNothing) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        writeFile("control", c.control);
        writeFile("koosurf", koosurf(c.flume));
        writeFile("timei", c.timei);
        std::remove("ravavu");
        std::string output;
        const int status = runKobruRun(&output, 300);
        const std::string text = log();
        const std::string tail = text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
        // Stopped on an error of the run: the exit table's 4.
        EXPECT_EQ(status, 4) << output << tail;

        const std::string said = "s: the faces of inflow group 1 are dry: the grid rebuilt under the moved surface "
                                 "left the grid points of its side (i 1 to 1, j 1 to ";
        const std::size_t at = text.find(said);
        ASSERT_NE(at, std::string::npos) << tail;
        const std::size_t step = text.rfind("Time step to t = ", at);
        ASSERT_NE(step, std::string::npos) << tail;
        double time = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + step, "Time step to t = %lf", &time), 1);
        // The surface there at or below the bed.
        double levelMax = 0, bedMin = 0;
        const std::size_t levels = text.find("with the water surface at ", at);
        ASSERT_NE(levels, std::string::npos) << tail;
        ASSERT_EQ(std::sscanf(text.c_str() + levels, "with the water surface at %*f to %lf m and the bed at %lf", &levelMax,
                              &bedMin),
                  2)
            << tail;
        EXPECT_LE(levelMax, bedMin + 1e-4) << tail;
        char stopped[160];
        std::snprintf(stopped, sizeof stopped,
                      "Transient run stopped at t = %.3f s: the water of discharge group 1 has no wet face to come in by",
                      time);
        EXPECT_TRUE(contains(text, stopped)) << tail;
        EXPECT_TRUE(contains(output, stopped)) << "stderr says it too\n" << output;
        EXPECT_TRUE(contains(text, "Start a transient run from the surface and flow of a steady run (letter H "
                                   "writes them, letter R reads the flow back: docs/unsteady-runs.md)"))
            << tail;
        EXPECT_TRUE(contains(text, std::string("this run started from rest") + (*c.lacks ? " and " : "") + c.lacks))
            << tail;
        EXPECT_FALSE(contains(text, "Solution diverged")) << tail;

        // Every step's balance: nothing stored beyond what came in minus what
        // went out, within a tenth of the inflow (the level change's own
        // error stays within 4 % of it on this flume).
        const std::vector<WaterBalanceLine> lines = waterBalanceLines(text);
        ASSERT_FALSE(lines.empty()) << tail;
        for (const WaterBalanceLine& b : lines) {
            EXPECT_GT(b.in, 0.0) << "t = " << b.t;
            EXPECT_LE(b.step, (b.in - b.out) * c.dt + 0.1 * b.in * c.dt) << "t = " << b.t;
            EXPECT_LT(b.t, time);
        }
        std::printf("%s: inflow dry at t = %.0f s (%zu balance lines before), exit %d\n", c.name, time, lines.size(),
                    status);
    }
}

}  // namespace dry_inflow_flume_test
}  // namespace

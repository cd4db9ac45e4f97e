// End to end through the headless driver: what a user sees of a case that asks
// for an option this version does not have (exit status 255 and a last log
// line naming it), of a steady run that ends at its K 1 limit under each flow
// driver (status 3), of a run that diverges (4), of a halt point (5, at once,
// with the point in the last log line), of a combination of data sets the
// program refuses (the reader's input-error code), of runs that converge
// (status 0) and of the stresses of letter N. The case is a straight rigid-lid
// flume, 10 m long and 1 m wide (20 x 5 columns), with 0.1 m3/s through it.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace kobru_run_outcomes_test {

namespace {

std::string flumeKoosurf() {
    std::string s;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 6; ++j) {
            const double x = 0.5 * (i - 1), y = 0.2 * (j - 1);
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, x, y, 0.001 * (10.0 - x), 0.3);
            s += line;
        }
    return s;
}

// The flume's control file with the run letters and extra data sets given.
std::string flumeControl(const std::string& letters, const std::string& extra, int iterations = 3000) {
    return "T   Straight flume with a rigid lid\n"
           "F 2 " + letters + "\n"
           "G 1 23 8 11 1\n"
           "W 1 50.0 0.1 0.3\n"
           "F 36 0\n"
           "F 314 1 1\n"
           "F 237 1 0.1\n"
           "F 237 2 0.1\n"
           "K 1 " + std::to_string(iterations) + " 50\n" + extra;
}

std::string tail(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

class KobruRunOutcome : public CaseFolderTest {};

}  // namespace

// Letter D on a case without a slide block: the log says so and the run
// letters go on.
TEST_F(KobruRunOutcome, SlideMovementWithoutASlideBlockIsLoggedAndTheRunGoesOn) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YD", ""));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Error: Tried to compute sand slide in block 0, which is not prepared for slides\n\n"))
        << tail(text);
}

TEST_F(KobruRunOutcome, SteadyRunAtItsIterationLimitIsNotConverged) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YW", "P 10 20\n", 50));
    EXPECT_EQ(runKobruRun(), 3);
    const std::string text = log();
    EXPECT_FALSE(contains(text, "Solution converged")) << tail(text);
    const std::size_t at = text.rfind("Solution not converged after 50 iterations, largest residual ");
    ASSERT_NE(at, std::string::npos) << tail(text);
    int equation = -1;
    double residual = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Solution not converged after 50 iterations, largest residual %le for equation %d",
                          &residual, &equation),
              2);
    EXPECT_GE(residual, 0.001);
    EXPECT_GE(equation, 1);
    EXPECT_LE(equation, 6);
    // The output schedule's writes stay: P 10 20 wrote results after
    // iterations 19 and 39, and nothing more was written at the end.
    EXPECT_TRUE(fileExists("result.0000"));
    EXPECT_TRUE(fileExists("result.0001"));
    EXPECT_FALSE(fileExists("result.0002"));

    // With enough iterations the same flume converges.
    writeFile("control", flumeControl("YW", ""));
    EXPECT_EQ(runKobruRun(), 0);
    EXPECT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
    EXPECT_FALSE(contains(log(), "Solution not converged")) << tail(log());
}

TEST_F(KobruRunOutcome, ConvergedRunWritesThePlanAndBrickExports) {
    // F 329 positions 3, 5 and 7: the Tecplot plan and brick files and the ParaView 2D file.
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YW", "F 329 0 0 1 0 1 0 1\nG 24 2 p 1 0 z 0 0\n"));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string plan = readFile("tecplot2.dat");
    EXPECT_TRUE(contains(plan, "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Pressure 1 \",\"Bed level\"\n")) << plan.substr(0, 300);
    // 20 x 5 columns: a 22 x 7 lattice.
    EXPECT_TRUE(contains(plan, "ZONE I=22,J=7,F=POINT\n")) << plan.substr(0, 300);
    int lines = 0;
    for (char c : plan) lines += c == '\n';
    EXPECT_EQ(lines, 4 + 22 * 7);
    const std::string brick = readFile("tecplfe.dat");
    EXPECT_TRUE(contains(brick, "N=1260,E=900,F=FEPOINT, ET=BRICK\n")) << brick.substr(0, 300);
    const std::string vtk = readFile("pav2_00000.vtk");
    EXPECT_TRUE(contains(vtk, "DIMENSIONS 22 7 1\nPOINTS 154 float\n")) << vtk.substr(0, 300);
    EXPECT_TRUE(contains(vtk, "\nVECTORS Velocities float\n"));
}

// Letter N with F 248 1: the stresses of the flume's body (20 x 5 columns of
// ten cells, G 1 given again) run their K 1 outer iterations to the end,
// reporting cell 950 in each.
TEST_F(KobruRunOutcome, StressesOfLetterNRunToTheEnd) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YN", "F 248 1\nG 1 23 8 12 1\n", 20));
    EXPECT_EQ(runKobruRun(), 0) << tail(log());
    const std::string text = log();
    int lines = 0;
    for (auto at = text.find("Stresses cell 950 (Pa): "); at != std::string::npos;
         at = text.find("Stresses cell 950 (Pa): ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 20) << tail(text);
}

TEST_F(KobruRunOutcome, SampleChannelRunsToTheEnd) {
    for (const char* name : {"control", "koosurf"})
        std::filesystem::copy_file(std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel" / name, name);
    EXPECT_EQ(runKobruRun(), 0);
    EXPECT_TRUE(contains(log(), "Solution converged\n")) << tail(log());
}

namespace {

// The part of the log from the last line that starts with `start`; empty when none does.
std::string lastLineFrom(const std::string& text, const std::string& start) {
    std::size_t at = text.rfind("\n" + start);
    if (at == std::string::npos) {
        if (text.compare(0, start.size(), start) != 0) return "";
        at = 0;
    } else {
        ++at;
    }
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

// Every steady flow driver that stops at a small K 1 says so in the log and
// ends with 3; the main loop's line, with the driver's own residual, and on
// the next line the cell where that residual is largest, which each driver
// notes in its last outer iteration (the fast driver only for the pressure
// correction: its coupled fields' changes name no cell).
TEST_F(KobruRunOutcome, EverySteadyDriverAtItsIterationLimitIsNotConverged) {
    const struct {
        const char* driver;
        const char* options;
        int iterations;
        bool fast;
    } cases[] = {
        {"main flow loop", "", 3, false},
        {"fast coupled driver", "F 170 1\n", 3, true},
        {"new driver", "F 328 1\n", 3, false},
        // The grid's own level needs more than one round's 300 iterations.
        {"multi-level driver", "F 152 2\n", 1, false},
        {"hydrostatic driver", "F 68 1\n", 3, false},
        {"depth-averaged driver", "F 68 3\n", 3, false},
    };
    writeFile("koosurf", flumeKoosurf());
    for (const auto& c : cases) {
        writeFile("control", flumeControl("YW", c.options, c.iterations));
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 120), 3) << c.driver << "\n" << output << tail(log());
        const std::string text = log();
        // The last word on the run (a coarse level of the multi-level driver may converge).
        const std::string line = lastLineFrom(text, "Solution ");
        int iterations = -1, equation = -1;
        double residual = -1;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "Solution not converged after %d iterations, largest residual %le for equation %d",
                              &iterations, &residual, &equation),
                  3)
            << c.driver << tail(text);
        EXPECT_EQ(iterations, c.iterations) << c.driver;
        EXPECT_GE(residual, 0.001) << c.driver;
        EXPECT_GE(equation, 1) << c.driver;
        EXPECT_LE(equation, 6) << c.driver;

        const std::size_t next = text.find('\n', text.rfind(line)) + 1;
        const std::string place = text.substr(next, text.find('\n', next) - next);
        int placeEquation = -1, cell = -1;
        const int read =
            std::sscanf(place.c_str(), "The residual of equation %d is largest in cell %d", &placeEquation, &cell);
        if (c.fast && equation != 4) {
            EXPECT_NE(read, 2) << c.driver << ": " << place;
            continue;
        }
        ASSERT_EQ(read, 2) << c.driver << tail(text);
        EXPECT_EQ(placeEquation, equation) << c.driver;
        EXPECT_GE(cell, 1) << c.driver;
        EXPECT_LE(cell, 1000) << c.driver;  // 20 x 5 columns of at most ten cells
        EXPECT_TRUE(contains(place, "(grid column i ")) << c.driver << ": " << place;
        // stderr says why the run stopped, not only where the residual stayed.
        EXPECT_TRUE(contains(output, line + "\n" + place + "\n")) << c.driver << ": " << output;
    }
}

// A residual above F 301 is a divergence, under the main loop and under the
// fast driver alike: status 4, never the success of 0.
TEST_F(KobruRunOutcome, DivergedRunEndsWithFour) {
    const struct {
        const char* driver;
        const char* options;
        const char* line;
    } cases[] = {
        {"main flow loop", "F 301 1e-9\n", "Solution diverged after 1 inner and 1 outer iterations\n"},
        {"fast coupled driver", "F 301 1e-9\nF 170 1\n", "Solution diverged\n"},
    };
    writeFile("koosurf", flumeKoosurf());
    for (const auto& c : cases) {
        writeFile("control", flumeControl("YW", c.options, 50));
        EXPECT_EQ(runKobruRun(nullptr, 120), 4) << c.driver << tail(log());
        EXPECT_TRUE(contains(log(), c.line)) << c.driver << tail(log());
        EXPECT_FALSE(contains(log(), "Solution not converged")) << c.driver;
    }
}

// A stop on continuity or a divergence ends the log, and stderr, with what
// happened and what to change, after every diagnostic line: a dry inflow
// group is named (under the depth-averaged drivers too, which have no
// continuity stop and spent their K 1 iterations on it), an outflow that
// differs from the inflow points to F 237, a divergence to the relaxation.
TEST_F(KobruRunOutcome, StopsEndWithWhatToChange) {
    const struct {
        const char* what;
        const char* options;
        bool dryInlet;  // the start surface lies below the bed over the first columns
        const char* lastLineStart;
        const char* lastLineHas;
        const char* letters = "YW";
    } cases[] = {
        {"outflow differs", "F 237 2 0.2\n", false,
         "The flow stopped on continuity: the water that comes in does not go out", "(F 237)"},
        {"dry inlet", "", true,
         "The flow stopped on continuity: discharge group 1, which brings in 100.0 l/s, had no wet face",
         "raise the start water level at that side"},
        {"dry inlet, F 68 1", "F 68 1\n", true,
         "The flow stopped: discharge group 1, which brings in 100.0 l/s, had no wet face",
         "raise the start water level at that side"},
        {"dry inlet, F 68 3", "F 68 3\n", true,
         "The flow stopped: discharge group 1, which brings in 100.0 l/s, had no wet face",
         "raise the start water level at that side"},
        {"main flow loop diverges", "F 301 1e-9\n", false, "The flow diverged at iteration 1: lower the relaxation",
         "(K 3)"},
        {"fast coupled driver diverges", "F 301 1e-9\nF 170 1\n", false, "The flow diverged at iteration",
         "(K 3)"},
        // A sediment run writes its files after the stop; the stop's line
        // still ends the log.
        {"dry inlet, sediment run", "F 37 1\nN 0 1 1.0\nS 1 0.0003 0.03\nF 33 1.0 3\n", true,
         "The flow stopped at t = ", "discharge group 1, which brings in 100.0 l/s, had no wet face", "YS"},
        {"dry inlet, sediment run, F 68 1", "F 68 1\nF 37 1\nN 0 1 1.0\nS 1 0.0003 0.03\nF 33 1.0 3\n", true,
         "The flow stopped at t = ", "discharge group 1, which brings in 100.0 l/s, had no wet face", "YS"},
        {"dry inlet, sediment run, F 68 3", "F 68 3\nF 37 1\nN 0 1 1.0\nS 1 0.0003 0.03\nF 33 1.0 3\n", true,
         "The flow stopped at t = ", "discharge group 1, which brings in 100.0 l/s, had no wet face", "YS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string surface = flumeKoosurf();
        if (c.dryInlet) {
            surface.clear();
            char line[128];
            for (int i = 1; i <= 21; ++i)
                for (int j = 1; j <= 6; ++j) {
                    const double x = 0.5 * (i - 1), y = 0.2 * (j - 1);
                    std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, x, y, 0.001 * (10.0 - x),
                                  i <= 3 ? -0.5 : 0.3);
                    surface += line;
                }
        }
        writeFile("koosurf", surface);
        writeFile("control", flumeControl(c.letters, c.options, 50));
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 120), 4) << tail(log());
        const std::vector<std::string> lines = linesOf(log());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(c.lastLineStart, 0), 0u) << tail(log());
        EXPECT_TRUE(contains(lines.back(), c.lastLineHas)) << lines.back();
        EXPECT_TRUE(contains(output, lines.back())) << output;
    }
}

// A momentum diagonal that overflows (K 3 relaxations of 1e-40) is met in the
// serial assembly with F 206 0 and by a thread of the parallel assembly with
// F 206 1 and 2: the run ends the same way at every thread count, with the
// cell's report and, as the log's last line, the error.
TEST_F(KobruRunOutcome, OverflowingDiagonalEndsTheSameWayOnAnyThreadCount) {
    writeFile("koosurf", flumeKoosurf());
    int serialStatus = -1;
    for (const char* threads : {"0", "1", "2"}) {
        SCOPED_TRACE(threads);
        writeFile("control", flumeControl("YW", std::string("K 3 1e-40 1e-40 1e-40 0.2 0.5 0.5\nF 206 ") + threads +
                                                      "\n", 50));
        std::string output;
        const int status = runKobruRun(&output, 120);
        if (serialStatus == -1) serialStatus = status;
        EXPECT_NE(status, 0) << output;
        EXPECT_NE(status, -1000) << output;
        EXPECT_EQ(status, serialStatus) << output;
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Error 2, Cap("), 1) << tail(text);
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("Error, Cap(", 0), 0u) << tail(text);
    }
}

// The nine combinations of data sets that the control-file checks refuse end
// with the reader's input-error code (1), their message the last words of the
// log, and no letter runs.
TEST_F(KobruRunOutcome, RefusedCombinationsEndAsInputErrors) {
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"F 493 5\n", "Error in control file: F 493 5 is only used with F 488 > 0\n\n"},
        {"G 1 23 8 11 3\nF 37 1\n",
         "For sediment computations (F 37) it is necessary to specify N data sets\n"
         "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n"},
        {"F 168 1\nF 36 13\n", "your choise of F 36 data set.\n\n"},
        {"F 296 1\nF 206 2\n", "Error in control file: F 296 data set only works for F 206 0\n\n"},
        {"F 419 1\nF 206 2\n", "Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n"},
        {"F 104 1\nF 206 2\n", "Error in control file: F 104 data set only works with F 206 = 0\n\n"},
        {"F 316 1\nF 206 2\n", "Error in control file: F 316 only works with F 206 = 0\n\n"},
        {"F 373 1\n", "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n"},
        {"F 202 1 0.1\nF 174 -1\n",
         "Error in control file: F 202 and (F 174 1st integer != 0) must not be used together\n\n"},
    };
    writeFile("koosurf", flumeKoosurf());
    for (const auto& c : cases) {
        writeFile("control", flumeControl("YW", c.options));
        EXPECT_EQ(runKobruRun(nullptr, 60), 1) << c.options;
        const std::string text = log();
        // The refusal ends the log, its last line ended by one line end.
        EXPECT_TRUE(endsWith(text, asLogEnd(c.message))) << c.options << tail(text);
    }
}

namespace {

// The saved grid text with the top corners of cell c (its fifth to eighth
// points) put 1 m below the bed: a cell of negative height.
std::string withCellUpsideDown(const std::string& unstruc, int c) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < unstruc.size();) {
        const std::size_t end = unstruc.find('\n', at);
        lines.push_back(unstruc.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? unstruc.size() : end + 1;
    }
    int header[8] = {};
    if (lines.empty() || std::sscanf(lines[0].c_str(), "%d %d %d %d %d %d %d %d", &header[0], &header[1], &header[2],
                                     &header[3], &header[4], &header[5], &header[6], &header[7]) != 8)
        return unstruc;
    const int points = header[7];
    const std::size_t cellLine = static_cast<std::size_t>(points + c);
    int corner[8] = {};
    if (cellLine >= lines.size() || std::sscanf(lines[cellLine].c_str(), "%d %d %d %d %d %d %d %d", &corner[0],
                                                &corner[1], &corner[2], &corner[3], &corner[4], &corner[5],
                                                &corner[6], &corner[7]) != 8)
        return unstruc;
    for (int k = 4; k < 8; ++k) {
        double x = 0, y = 0, z = 0;
        std::string& point = lines[static_cast<std::size_t>(corner[k])];
        if (std::sscanf(point.c_str(), "%lf %lf %lf", &x, &y, &z) != 3) return unstruc;
        char text[96];
        std::snprintf(text, sizeof text, "%lf %lf %lf", x, y, -1.0);
        point = text;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

// A halt point that nobody can release ends a run without windows at once
// with 5, the point and its status text in the last line of the log, instead
// of waiting for ever.
TEST_F(KobruRunOutcome, HaltPointEndsTheRunWithFive) {
    writeFile("koosurf", flumeKoosurf());
    writeFile("control", flumeControl("YH", ""));
    ASSERT_EQ(runKobruRun(nullptr, 120), 0) << tail(log());
    const std::string upsideDown = withCellUpsideDown(readFile("unstruc"), 3);
    ASSERT_NE(upsideDown, readFile("unstruc"));
    std::string outOfRange = flumeKoosurf();
    const std::string point = "5 3 2.000000 0.400000 0.008000 0.300000\n";
    ASSERT_NE(outOfRange.find(point), std::string::npos);
    outOfRange.replace(outOfRange.find(point), point.size(), "5 3 2.000000 0.400000 0.008000 20000.0\n");

    const struct {
        const char* name;
        const char* letters;
        const char* options;
        std::string file, content;
        const char* reason;
        const char* lastLine;
    } cases[] = {
        {"saved grid with a cell of negative height", "UW", "", "unstruc", upsideDown,
         "In metric, Error for cell 3, negative vertical direction\n",
         "Halted at pause point 10073: Error, negative depth\n"},
        {"grid level out of range with F 369 1", "YW", "F 369 1\n", "koosurf", outOfRange,
         "Bug found for z values in grid: (5,3), Iter = 0\n", "Halted at pause point 40: Bug in grid found\n"},
    };
    for (const auto& c : cases) {
        writeFile(c.file, c.content);
        writeFile("control", flumeControl(c.letters, c.options));
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 60), 5) << c.name << "\n" << output << tail(log());
        const std::string text = log();
        EXPECT_TRUE(contains(text, c.reason)) << c.name << tail(text);
        const std::string last = c.lastLine;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << c.name << tail(text);
        EXPECT_FALSE(contains(output, "Initial run finished")) << c.name << output;
    }
}

// The flume's control file for a sediment run (letters Y S) of one sand size
// on a bed of it, with the time step and the data sets of `extra`.
std::string sedimentFlumeControl(const FlumeShape& shape, double startLevel, const std::string& extra) {
    std::string control = flumeControl(shape, startLevel, "F 37 1\nN 0 1 1.0\n" + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YS");
    return control;
}

// A sediment run whose flow step diverges breaks off: 4, not the 0 of a run
// that went through its time steps.
TEST_F(KobruRunOutcome, SedimentRunWhoseFlowDivergesEndsWithFour) {
    FlumeShape shape;
    shape.columnsX = 10;
    shape.columnsY = 2;
    shape.layers = 4;
    shape.iterations = 3;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 1.0; }));
    writeFile("control", sedimentFlumeControl(shape, 1.0, "F 33 1.0 3\nS 1 0.0003 0.03\nF 301 1e-9\n"));
    std::string output;
    EXPECT_EQ(runKobruRun(&output, 120), 4) << output << tail(log());
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Solution diverged after ")) << tail(text);
    EXPECT_TRUE(contains(text, "Written from morphology due to ErrorBreak 1 in a WaterSolve function\n")) << tail(text);
}

// A sediment run under every F 68: the values with a flow solver (0 the main
// loop, 1 hydrostatic, 2 none, 3 depth-averaged) go through every step of K 1
// and end with the end report; 4 (depth-averaged then a few rounds of the main
// loop, whose flow does not carry the inflow) is refused at reading, the
// values without a flow solver before the first step. The 6 x 3 column flume
// of 3 layers the fuzzing found the crash on. Each step is one flow time step
// of 1 s.
TEST_F(KobruRunOutcome, SedimentRunUnderEveryF68) {
    FlumeShape shape;
    shape.length = 6.0;
    shape.width = 1.5;
    shape.columnsX = 6;
    shape.columnsY = 3;
    shape.layers = 3;
    shape.slope = 0.001;
    shape.discharge = 0.1;
    shape.iterations = 3;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.4; }));
    const std::string refused =
        "Error in control file: a sediment computation (F 37) has no flow solver for F 68 %d; use F 68 0 to 3\n\n";
    const std::string refusedAtReading = "Error in control file: F 68 4 cannot be used with F 37 (sediment "
                                         "computation): its flow steps do not carry the inflow's discharge; use F 68 "
                                         "0, 1, 2 or 3\n\n";
    const struct {
        int f68;
        int status;
        const char* endTime;
    } cases[] = {{0, 0, "Time: 3.000000 seconds\n"},
                 {1, 0, "Time: 3.000000 seconds\n"},
                 {2, 0, "Time: 3.000000 seconds\n"},
                 {3, 0, "Time: 3.000000 seconds\n"},
                 {4, 1, nullptr},
                 {5, 1, nullptr},
                 {7, 1, nullptr},
                 {10, 1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE("F 68 " + std::to_string(c.f68));
        writeFile("control", sedimentFlumeControl(shape, 0.4,
                                                  "F 33 1.0 3\nS 1 0.001 0.1\nF 521 1\nF 68 " +
                                                      std::to_string(c.f68) + "\n"));
        std::remove("ravavu");
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 120), c.status) << output << tail(log());
        const std::string text = log();
        if (c.status == 0) {
            for (int step = 1; step <= 3; ++step)
                EXPECT_EQ(occurrences(text, "Start Iter = " + std::to_string(step) + ","), 1) << tail(text);
            EXPECT_TRUE(contains(text, c.endTime)) << tail(text);
            EXPECT_TRUE(contains(text, "Total change in bed levels: ")) << tail(text);
            EXPECT_TRUE(contains(text, "Have written con2res file \n")) << tail(text);
        } else {
            char message[160];
            std::snprintf(message, sizeof message, refused.c_str(), c.f68);
            EXPECT_TRUE(endsWith(text, asLogEnd(c.f68 == 4 ? refusedAtReading : std::string(message)))) << tail(text);
            EXPECT_FALSE(contains(text, "In morphology_tsc")) << tail(text);
        }
    }
}

// A sediment run under F 68 1 or 3 on a grid read by letter U: `unstruc`
// holds the grid as generated, without the depth-averaged layer these
// drivers need, and the combination is refused at reading with the F 2 line
// and what to change. Before, such a run stopped at its first step (exit 4,
// "needs the 2D block"), and with letter R at reading its result, whose
// points did not match, with the advice to add F 209.
TEST_F(KobruRunOutcome, SedimentRunWhoseDriverFindsNoLayerStops) {
    FlumeShape shape;
    shape.length = 6.0;
    shape.width = 1.5;
    shape.columnsX = 6;
    shape.columnsY = 3;
    shape.layers = 3;
    shape.discharge = 0.1;
    shape.iterations = 3;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.4; }));
    for (int f68 : {1, 3}) {
        SCOPED_TRACE("F 68 " + std::to_string(f68));
        const std::string driver = "F 68 " + std::to_string(f68);
        const std::string lines = "F 33 1.0 3\nS 1 0.001 0.1\n" + driver + "\n";
        std::string control = sedimentFlumeControl(shape, 0.4, lines);
        control.replace(control.find("F 2 YS"), 6, "F 2 YH");
        writeFile("control", control);
        std::string output;
        ASSERT_EQ(runKobruRun(&output, 120), 0) << output << tail(log());
        for (const char* letters : {"F 2 US", "F 2 URS"}) {
            SCOPED_TRACE(letters);
            std::string continued = control;
            continued.replace(continued.find("F 2 YH"), 6, letters);
            writeFile("control", continued);
            EXPECT_EQ(runKobruRun(&output, 120), InputErrorExit) << output << tail(log());
            const std::string text = log();
            EXPECT_TRUE(contains(text, std::string("In the control file, line 2: ") + letters + "\n")) << tail(text);
            EXPECT_TRUE(endsWith(text, asLogEnd("Use letter Y in place of U under " + driver + ", or F 68 0 with U\n\n")))
                << tail(text);
            EXPECT_FALSE(contains(text, "Total change in bed levels")) << tail(text);
        }
    }
}

// The end report's bed volume ("Total change in bed levels", in kg) is the
// bed change the balance booked step by step ("Continuity: Bedchange"), also
// with a 2D layer among the blocks: that of F 68 1, a block without columns
// of its own, and that of F 311 1, which repeats block 1's columns.
TEST_F(KobruRunOutcome, SedimentEndReportCountsTheBedOnceBesideA2DLayer) {
    FlumeShape shape;
    shape.columnsX = 10;
    shape.columnsY = 2;
    shape.layers = 5;
    shape.slope = 0.002;
    shape.discharge = 0.3;
    shape.iterations = 4;
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.6; }));
    for (const char* layer : {"F 311 1\n", "F 68 1\n"}) {
        SCOPED_TRACE(layer);
        writeFile("control",
                  sedimentFlumeControl(shape, 0.6, std::string("F 33 5.0 4\nS 1 0.0005 0.06\n") + layer));
        std::remove("ravavu");
        ASSERT_EQ(runKobruRun(nullptr, 120), 0) << tail(log());
        const std::string text = log();
        const std::size_t balanceAt = text.rfind("Continuity: Bedchange ");
        const std::size_t reportAt = text.rfind("Total change in bed levels: ");
        ASSERT_NE(balanceAt, std::string::npos) << tail(text);
        ASSERT_NE(reportAt, std::string::npos) << tail(text);
        double booked = 0, volume = 0, reported = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + balanceAt, "Continuity: Bedchange %lg kg", &booked), 1);
        ASSERT_EQ(std::sscanf(text.c_str() + reportAt, "Total change in bed levels: %le qubic meters or %le kg",
                              &volume, &reported),
                  2);
        EXPECT_GT(std::fabs(booked), 0.005) << "the flume's bed must change for the comparison to tell";
        EXPECT_NEAR(reported, booked, 1e-4 * std::fabs(booked)) << tail(text);
    }
}

}  // namespace kobru_run_outcomes_test
}  // namespace

// A steady run continued from its own koosurf.t and result.end (letters
// YRWH, as docs/running-a-case.md continues a run) starts on the flow and the
// surface the run ended on: its first surface update, made on the converged
// flow, moves the surface less than the run's last update did, and no wet
// grid point moves by the tolerance the log gives (1 mm). A reach of the
// sweep (seed 500: 300 m x 44 m, 330 m3/s, 2.63 m deep, 26 x 6 columns of 8
// layers, the pressure rule every 200 iterations). Before, a run started with
// its inflow and outflow faces as walls under the wall laws until the first
// rebuild under a new surface made them flow faces again: the run ended on
// the flow of flow faces, its continuation converged first on the flow of
// walls, and its first update moved the grid points at the inlet by 2.0 mm
// (a continuation of that continuation by 1.6 mm).
#include "support/case_folder.h"
#include "support/surface_levels.h"
#include "support/text_search.h"

#include "core/model/flow_outcome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace continuation_end_to_end_test {

namespace fs = std::filesystem;

constexpr double Tolerance = 0.001;  // the log's: 1 mm, below a hundredth of the depth

// Grid lines i 1..27 every 11.538 m, j 1..7 every 7.333 m; the bed falls from
// 0.486 m at the inlet to 0 at the outlet, the start surface 2.63 m above it.
std::string reachKoosurf() {
    std::string text;
    char line[120];
    for (int i = 1; i <= 27; ++i)
        for (int j = 1; j <= 7; ++j) {
            const double bed = 0.486 * (27 - i) / 26.0;
            std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.4f %.4f\n", i, j, 300.0 * (i - 1) / 26.0,
                          44.0 * (j - 1) / 6.0, bed, bed + 2.63);
            text += line;
        }
    return text;
}

std::string reachControl(const char* letters) {
    return std::string("T Reach 300 m x 44 m, 330 m3/s\nF 2 ") + letters +
           "\nG 1 29 9 10 1\nW 1 37.00 330.1208 2.6300\nF 16 0.12030\nF 64 11\nF 314 1 1\n"
           "F 237 1 330.1208\nF 237 2 330.1208\nK 1 10000 200\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\n"
           "K 5 0 0 0 1 0 0\nF 36 0\nG 6 1 0 0 0.3 1\nF 91 26 4\nG 26 1 1\n";
}

// The moves of the surface updates made on the converged flow, as the log gives them.
std::vector<double> updateMoves(const std::string& text) {
    std::vector<double> moves;
    const std::string mark = " on the converged flow: moved by ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        moves.push_back(std::atof(text.c_str() + at + mark.size()));
    return moves;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Continuation : public SubfolderRunTest {};

TEST_F(Continuation, StartsOnTheFlowAndSurfaceTheRunEndedOn) {
    run("run", reachControl("YWH"), reachKoosurf());
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    ASSERT_TRUE(contains(text_, "Surface tolerance 0.00100 m (F 36 0 with G 6)")) << tail();
    const std::vector<double> runMoves = updateMoves(text_);
    ASSERT_GE(runMoves.size(), 3u) << tail();
    std::vector<double> before = wetLevels();

    std::string from = "run";
    double lastMove = runMoves.back();
    for (const std::string name : {"continued", "continued2"}) {
        fs::create_directory(name);
        fs::copy_file(fs::path(from) / "result.end", fs::path(name) / "result");
        run(name, reachControl("YRWH"), fileText(fs::path(from) / "koosurf.t"));
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << name << "\n" << tail();
        const std::vector<double> moves = updateMoves(text_);
        ASSERT_FALSE(moves.empty()) << name << "\n" << tail();
        const double moved = largestLevelMove(before, wetLevels());
        std::printf("%s: first update moved the surface by %.6f m (the run before ended with %.6f m), the "
                    "continuation every wet grid point by %.6f m at most\n",
                    name.c_str(), moves.front(), lastMove, moved);
        // Restarted where it ended, the updates go on falling from the last one.
        EXPECT_LT(moves.front(), lastMove) << name;
        EXPECT_LT(moved, Tolerance) << name;
        before = wetLevels();
        lastMove = moves.back();
        from = name;
    }
}

}  // namespace continuation_end_to_end_test
}  // namespace

// A reach whose grid's layer count flips with the surface updates: 500 m x
// 30 m, bed slope 0.0015, 60 m3/s, Strickler 30, 10 layers (F 64 11), the
// reference column one in from the outlet. Started flat, 1.4 m deep at the
// outlet, its first updates raise the largest depth the layers are counted
// from to 1.74 m while the settled surface is 1.47 m deep at most, and
// columns at a boundary between two layer counts gain a layer at one
// rebuild and lose it at the next: the run ends "not converged" naming the
// flip and the F 209 that counts the layers from the surface's own depth.
// With that F 209 the flat (low) start and a start above the settled
// surface (turned about the reference column, so that its top stands at the
// same level) both converge, within the tolerance of each other. On a grid
// of 20 m columns the surface itself swings the columns across a boundary,
// and the line says that no F 209 keeps them from it.
#include "support/case_folder.h"
#include "support/surface_levels.h"
#include "support/text_search.h"

#include "core/model/flow_outcome.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace layer_flip_flume_test {

constexpr double Length = 500, Width = 30, Slope = 0.0015, Depth = 1.4;

// The start surface rises by startSlope upstream of the reference column's
// centre (column nx, between grid lines nx - 1 and nx).
std::string koosurf(int nx, int ny, double startSlope) {
    const double pivot = Length * (nx - 1.5) / nx;
    std::string text;
    char line[128];
    for (int i = 1; i <= nx + 1; ++i)
        for (int j = 1; j <= ny + 1; ++j) {
            const double x = Length * (i - 1) / nx;
            std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.5f %.5f\n", i, j, x, Width * (j - 1) / ny,
                          Slope * (Length - x), Depth + startSlope * (pivot - x));
            text += line;
        }
    return text;
}

std::string control(int nx, int ny, int iterations, const std::string& extra) {
    char text[640];
    std::snprintf(text, sizeof text,
                  "T Reach 500 m x 30 m\nF 2 YW\nG 1 %d %d 12 1\nW 1 30 60 1.4\nF 36 0\nF 64 11\nF 314 1 1\n"
                  "F 237 1 60\nF 237 2 60\nK 1 %d 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\n"
                  "K 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 %d %d\nG 26 1 1\n",
                  nx + 3, ny + 3, iterations, nx, ny / 2 + 1);
    return text + extra;
}

const char* const Flip = "the layer count of the grid changes back and forth with the updates of the water surface";

// The largest depth of the wet grid points of the run in memory.
double largestDepth() {
    double depth = 0;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) depth = std::max(depth, zval[i][j][nk] - zval[i][j][1]);
    return depth;
}

class LayerFlip : public SubfolderRunTest {};

TEST_F(LayerFlip, AFlatStartEndsNamingTheFlipAndTheF209ThatCountsFromTheSurface) {
    run("flat", control(50, 6, 5000, ""), koosurf(50, 6, 0));
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
    const std::size_t end = text_.rfind("Solution not converged after 5000 iterations (largest residual ");
    ASSERT_NE(end, std::string::npos) << tail();
    const std::string line = text_.substr(end);
    EXPECT_TRUE(contains(line, Flip)) << line;
    EXPECT_EQ(occurrences(text_, Flip), 1) << "said at the end\n" << tail();
    // The depth the layers were counted from, and the advice: the surface's
    // own largest depth.
    double counted = 0, own = 0, advised = 0;
    const std::size_t from = line.find("The layers are counted from ");
    ASSERT_NE(from, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + from,
                          "The layers are counted from %lf m, the largest water depth the run's grids have had (the "
                          "start and the first updates count), not from the surface's own largest depth, %lf m: "
                          "F 209 %lf counts them",
                          &counted, &own, &advised),
              3)
        << line;
    EXPECT_NEAR(own, largestDepth(), 1e-4);
    EXPECT_NEAR(advised, own, 0.0005);
    EXPECT_GT(counted, own + 0.1);
    EXPECT_NEAR(advised, 1.472, 0.0005) << "the value the next test and docs/running-a-case.md take";
    std::printf("flat start: counted from %.4f m, the surface %.4f m deep at most, F 209 %.3f advised\n", counted, own,
                advised);
}

TEST_F(LayerFlip, WithTheAdvisedF209ALowAndADeepStartSettleTogether) {
    std::vector<double> surfaces[2];
    const double startSlopes[2] = {0.0, 0.003};  // flat below the settled surface, steeper above it
    for (int k = 0; k < 2; ++k) {
        run(k == 0 ? "low" : "deep", control(50, 6, 6000, "F 209 1.472\n"), koosurf(50, 6, startSlopes[k]));
        ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
        EXPECT_NEAR(referenceTop(), Depth, 1e-6);
        surfaces[k] = wetLevels();
    }
    const double apart = largestLevelMove(surfaces[0], surfaces[1]);
    EXPECT_LT(apart, 0.001);
    std::printf("F 209 1.472: the low and the deep start settle %.6f m apart\n", apart);
}

// 25 x 3 columns of 20 m: under F 209 at the surface's own depth the columns
// still cross a boundary at the updates; the line says that no F 209 helps
// rather than advising the value it already has.
TEST_F(LayerFlip, OnColumnsOf20mNoF209KeepsTheLayersFromFlipping) {
    run("coarse", control(25, 3, 6000, "F 209 1.469\n"), koosurf(25, 3, 0));
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
    const std::size_t end = text_.rfind("Solution not converged after 6000 iterations (largest residual ");
    ASSERT_NE(end, std::string::npos) << tail();
    const std::string line = text_.substr(end);
    EXPECT_TRUE(contains(line, Flip)) << line;
    EXPECT_TRUE(contains(line, "The layers are counted from F 209 1.469, the surface's own largest depth (")) << line;
    EXPECT_TRUE(contains(line, "which no F 209 keeps them from")) << line;
}

}  // namespace layer_flip_flume_test
}  // namespace

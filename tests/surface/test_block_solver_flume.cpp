// End to end: a short flume whose surface is moved by the surface block
// solver (F 323 1) with the conveyance equation of F 36 9, from the control
// file through 300 iterations. The flume is 20 m long and 1 m wide (10 x 2
// columns of three cells), the bed falls by 0.002 and 0.1 m3/s passes
// (normal depth about 0.175 m by Strickler 50). The surface starts 0.2 m above
// the bed everywhere; the reference column, the last but one, keeps the level
// it had there, deeper than the normal depth, so the surface has to bend into
// a backwater curve: deepening downstream and falling less steeply than the bed.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/reference_state.h"
#include "core/run/run_control.h"

#include <cmath>
#include <string>

namespace {

using BlockSolverFlume = CaseFolderTest;

TEST_F(BlockSolverFlume, SurfaceBendsIntoTheBackwaterCurve) {
    FlumeShape s;
    s.length = 20;
    s.width = 1;
    s.columnsX = 10;
    s.columnsY = 2;
    s.layers = 3;
    s.slope = 0.002;
    s.discharge = 0.1;
    s.iterations = 300;
    s.interval = 50;
    const double start = 0.2, normal = 0.175;
    writeFile("control", flumeControl(s, 1.0,
                                      "F 36 9\nF 323 1\nF 322 1 0\nF 1 P\nG 6 1 0 0 1.0 1.0\nG 26 1 1\nF 91 10 2\n"));
    writeFile("koosurf", flumeKoosurf(s, [&](double x) { return s.bed(x) + start; }));
    initial();

    const std::string text = log();
    const std::string end = text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_FALSE(text.find("Error") != std::string::npos) << end;
    EXPECT_FALSE(text.find("strange values") != std::string::npos) << end;
    // F 1 P: one timing line per update of the block solver.
    EXPECT_GE(occurrences(text, "Surface genereation time: "), 5) << end;

    // Reference: the initial level at the reference column's centre (x = 17 m).
    EXPECT_NEAR(GlobZRef, s.bed(17.0) + start, 1e-6);
    const double dx = s.dx();
    for (int i = 1; i <= s.columnsX; ++i) {
        SCOPED_TRACE(::testing::Message() << "grid line " << i);
        ASSERT_TRUE(std::isfinite(lineLevel(i)));
        const double depth = lineDepth(i);
        EXPECT_GT(depth, normal);
        EXPECT_LT(depth, start + 0.01);
        if (i == 1) continue;
        EXPECT_GT(depth, lineDepth(i - 1));
        const double fall = (lineLevel(i - 1) - lineLevel(i)) / dx;
        EXPECT_GT(fall, 0.0);
        EXPECT_LT(fall, s.slope);
    }
    // The columns around the reference stay within a few millimetres of it.
    EXPECT_NEAR(0.5 * (lineLevel(9) + lineLevel(10)), GlobZRef, 0.005);
}

}  // namespace

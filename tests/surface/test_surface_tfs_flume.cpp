// End to end: the top-cell surface algorithm (F 36 1) on the straight flume
// of the free-surface tests (20 m x 1 m, bed slope 0.002, 0.1 m3/s,
// Strickler 50, normal depth 0.175 m), against the surface the pressure rule
// (F 36 0 with the reference level at the last but one column) settles on.
//
// F 36 1 works in a transient run, with the outflow level from the level
// series, on the full pressure: the reader sets F 181, the pressure
// starts hydrostatic, F 234 1 holds the outlet cells at their hydrostatic
// pressure and gravity enters the vertical momentum equation through the
// buoyancy source (F 181 1).
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/case_params.h"
#include "core/run/run_control.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double NormalDepth = 0.175;

class TopCellSurfaceFlume : public CaseFolderTest {
protected:
    // Runs the flume from the normal-depth surface; the depth per grid line.
    std::vector<double> run(const std::string& extra, int iterations) {
        const FlumeShape s = topCellSurfaceFlume(iterations);
        writeFile("control", flumeControl(s, 1.0, extra));
        writeFile("koosurf", flumeKoosurf(s, [&](double x) { return s.bed(x) + NormalDepth; }));
        initial();
        std::vector<double> depth;
        for (int i = 1; i <= s.columnsX + 1; ++i) depth.push_back(lineDepth(i));
        return depth;
    }
};

}  // namespace

TEST_F(TopCellSurfaceFlume, UniformFlowKeepsThePressureRuleSurface) {
    const std::vector<double> reference = run("F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 20 4\n", 10000);
    ASSERT_NE(log().find("Solution converged\n"), std::string::npos) << log();
    resetCaseState();
    // A transient run (a steady one is refused: it has no downstream level):
    // one-second steps, the outflow level held at the normal level.
    writeFile("timei", "H 0 -1 0.175\nH 100000 -1 0.175\n");
    const std::vector<double> topCell = run("F 36 1\nF 234 1\nF 17 1\nF 33 1 5\n", 2000);
    const std::string text = log();
    ASSERT_EQ(text.find("diverged"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    ASSERT_EQ(topCell.size(), reference.size());

    // Within 1.5 % of the pressure rule's depth on every grid line (the two
    // differ by up to 1.1 % at the outflow, where the pressure rule's
    // reference column lies), and the surface parallel to the bed past the
    // first 4 m of developing flow.
    double sx = 0, sz = 0, sxx = 0, sxz = 0;
    int n = 0;
    for (size_t line = 0; line < topCell.size(); ++line) {
        EXPECT_NEAR(topCell[line], reference[line], 0.015 * reference[line]) << "x = " << line << " m";
        EXPECT_NEAR(topCell[line], NormalDepth, 0.02 * NormalDepth) << "x = " << line << " m";
        const double x = static_cast<double>(line);
        if (x < 4.0 || line + 1 == topCell.size()) continue;
        const double z = topCellSurfaceFlume(0).bed(x) + topCell[line];
        sx += x, sz += z, sxx += x * x, sxz += x * z, ++n;
    }
    const double fall = -(n * sxz - sx * sz) / (n * sxx - sx * sx);
    EXPECT_NEAR(fall, 0.002, 0.05 * 0.002);
}

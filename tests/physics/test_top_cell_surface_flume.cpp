// The top-cell surface algorithm (F 36 1) on a flume started 30 % too deep
// (20 m x 1 m, bed slope 0.002, 0.1 m3/s, Strickler 50, normal depth
// 0.175 m): it has to drain to the surface the pressure rule (F 36 0) gives
// from the normal-depth start. F 36 1 reads the surface from the pressure
// head of the top cells, so it needs free top cells (F 357 -1), equal corner
// weights (F 179 0 0), outlet cells held hydrostatic (F 234 1) and a
// downstream level (timei, transient run); with the defaults the surface
// stays where it starts, and the reader says why.
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/run/run_control.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double NormalDepth = 0.175;
constexpr double DeepStart = 1.3 * NormalDepth;

class TopCellDeepStartFlume : public CaseFolderTest {
protected:
    // Runs the flume from a surface `depth` above the bed; the depth per grid line.
    std::vector<double> run(double depth, const std::string& extra, int iterations) {
        const FlumeShape s = topCellSurfaceFlume(iterations);
        writeFile("control", flumeControl(s, 1.0, extra));
        writeFile("koosurf", flumeKoosurf(s, [&](double x) { return s.bed(x) + depth; }));
        initial();
        std::vector<double> lines;
        for (int i = 1; i <= s.columnsX + 1; ++i) lines.push_back(lineDepth(i));
        return lines;
    }
};

const char* const TopCellWarnings[] = {"Warning: F 36 1 moves the surface by the pressure of the top cells",
                                       "Warning: F 36 1 with F 179", "Warning: F 36 1 without F 234 1"};

// One-second steps of 30 inner iterations; the outflow level held at the
// normal level by the level series.
const char* const TimeSteps = "F 17 1\nF 33 1 30\n";
const char* const NormalLevelSeries = "H 0 -1 0.175\nH 100000 -1 0.175\n";

}  // namespace

TEST_F(TopCellDeepStartFlume, DrainsToThePressureRuleDepth) {
    const std::vector<double> reference =
        run(NormalDepth, "F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 20 4\n", 10000);
    ASSERT_NE(log().find("Solution converged\n"), std::string::npos) << log();
    resetCaseState();

    writeFile("timei", NormalLevelSeries);
    const std::vector<double> depth = run(DeepStart, std::string("F 36 1\nF 357 -1 1\nF 179 0 0\nF 234 1\n") + TimeSteps, 2200);
    const std::string text = log();
    ASSERT_EQ(text.find("diverged"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    for (const char* warning : TopCellWarnings) EXPECT_EQ(text.find(warning), std::string::npos) << warning;
    ASSERT_EQ(depth.size(), reference.size());

    // Every grid line within 2 % of the pressure rule's depth (the last
    // ripple of the start lies at the inflow edge: 1.8 % at x = 1 m after
    // 2000 steps, 2.6 % after 1600), and the mean depth within 1 %.
    double sum = 0, referenceSum = 0;
    for (size_t line = 0; line < depth.size(); ++line) {
        EXPECT_NEAR(depth[line], reference[line], 0.02 * reference[line]) << "x = " << line << " m";
        sum += depth[line];
        referenceSum += reference[line];
    }
    EXPECT_NEAR(sum / depth.size(), referenceSum / reference.size(), 0.01 * referenceSum / reference.size());
}

// The defaults tie the top cells to the cells below in the pressure
// correction (F 357 0): their heads stay hydrostatic and the deep start does
// not move, which the reader names with the other two missing settings.
TEST_F(TopCellDeepStartFlume, DefaultsHoldTheStartAndSayWhy) {
    writeFile("timei", NormalLevelSeries);
    const std::vector<double> depth = run(DeepStart, std::string("F 36 1\n") + TimeSteps, 300);
    const std::string text = log();
    for (const char* warning : TopCellWarnings) EXPECT_NE(text.find(warning), std::string::npos) << warning;
    // The series sets the outflow line; the surface upstream of it does not
    // follow.
    ASSERT_FALSE(depth.empty());
    EXPECT_NEAR(depth.back(), NormalDepth, 1e-6);
    for (size_t line = 0; line + 1 < depth.size(); ++line)
        EXPECT_NEAR(depth[line], DeepStart, 0.02 * DeepStart) << "x = " << line << " m";
}


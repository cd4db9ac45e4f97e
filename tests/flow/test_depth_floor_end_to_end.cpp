// End to end through the headless driver: the depth floor of the pressure
// rule (F 132, the depth at which the flow's speed runs at that Froude
// number) on a flow far from its settled surface. A 34 m x 1.9 m flume at
// slope 0.0027, 0.63 m3/s, started flat at the outlet's level (0.24 m), is
// 0.15 m deep at its inlet: the water runs there at 2.2 m/s, and F 132 0.6
// asks 1.4 m of depth, so the first update lifts the surface by 1.33 m and
// the flow diverges. The line used to send the user to a start nearer the
// settled surface, which does not help while the floor stands; it names the
// floor, its depth and the speed, and to remove F 132, and the flume without
// it converges from the same start.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string koosurf() {
    std::string text;
    char line[100];
    for (int i = 1; i <= 25; ++i)
        for (int j = 1; j <= 6; ++j) {
            const double x = 33.5 * (i - 1) / 24.0;
            std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.4f 0.2420\n", i, j, x, 0.388 * (j - 1),
                          0.0908 * (1 - x / 33.5));
            text += line;
        }
    return text;
}

std::string control(const char* floor) {
    return std::string("T A steep flume started flat\n"
                       "F 2 YWHX\n"
                       "G 1 27 8 9 1\n"
                       "W 1 61.90 0.6263 0.2420\n"
                       "F 64 11\n"
                       "F 314 1 1\n"
                       "F 237 1 0.6263\n"
                       "F 237 2 0.6263\n"
                       "K 1 10000 200\n"
                       "K 3 0.8 0.8 0.8 0.3 0.8 0.8\n"
                       "K 4 1 1 1 3 1 1\n"
                       "K 5 0 0 0 1 0 0\n"
                       "F 36 0\n"
                       "G 6 1 0 0 0.2 0.1\n"
                       "F 91 24 4\n"
                       "G 26 1 1\n") +
           floor;
}

class DepthFloor : public CaseFolderTest {};

TEST_F(DepthFloor, AFloorThatLiftsTheSurfaceByMetresIsNamedAsTheCause) {
    struct Case {
        const char* name;
        const char* floor;  // the F 132 line, or nothing
        int status;
        const char* said;   // in the log's last line
    };
    const Case cases[] = {
        {"F 132 0.6", "F 132 0.6\n", 4,
         "far more than its tolerance 0.001 m: the depth floor of F 132 0.6 lifted grid point ("},
        {"without F 132, as the line advises", "", 0, "Solution converged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("control", control(c.floor));
        writeFile("koosurf", koosurf());
        std::remove("ravavu");
        std::string output;
        EXPECT_EQ(runKobruRun(&output, 300), c.status) << output;
        const std::vector<std::string> lines = linesOf(log());
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_TRUE(contains(last, c.said)) << last;
        if (c.status == 0) continue;
        double lift = 0, depth = 0, speed = 0;
        const std::size_t at = last.find(") ", last.find("lifted grid point ("));
        ASSERT_NE(at, std::string::npos) << last;
        ASSERT_EQ(std::sscanf(last.c_str() + at,
                              ") %lf m above the level the flow's pressure asked for, to %lf m deep, the depth at "
                              "which its speed there, %lf m/s",
                              &lift, &depth, &speed),
                  3)
            << last;
        // The floor is the depth of Froude number 0.6 at that speed, and it
        // lifted the surface by metres, where the flume is 0.24 m deep.
        EXPECT_NEAR(depth, speed * speed / (0.36 * 9.81), 1e-3) << last;
        EXPECT_GT(lift, 1.0) << last;
        EXPECT_TRUE(contains(last, "remove F 132")) << last;
        EXPECT_FALSE(contains(last, "start from a water surface nearer")) << last;
    }
}

}  // namespace

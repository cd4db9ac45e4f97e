// One update of the water surface in a step of a sediment run moves each grid
// point by G 6's fourth value times what the pressure of the step's flow asks
// of it, as an update of a flow run does. Made at every inner iteration of
// the due step whose residual was below G 6's fifth value, the updates took
// the surface nearly all the way whatever the fourth value (on the guide's
// worked case 0.3 and 1.0 ended 12 micrometres apart, where the flow asked
// the inlet to fall 127 mm).
//
// Three reaches, each with the flow a flow run computed under a rigid lid,
// the flat level of 2 m it started from (no surface lines), whose pressure
// asks the surface to rise upstream by 0.16 to 0.38 m: the guide's worked
// case (400 m x 30 m, 40 x 10 columns, 10 layers), the falling reach of the
// other sediment tests (400 m x 30 m, 80 x 6 columns, 6 layers) and a widening
// reach (600 m, 16 m wide at the inlet and 40 m at the outlet, slope 0.001,
// 30 x 6 columns). One step of 30 s on that surface with the surface lines,
// its update due (the pressure rule F 36 0 every step, K 1 1 1; the scheduled
// pressure rule F 36 2 every step, F 105 1), run with G 6's fourth value 0.1,
// 0.3 and 1.0: the flow before the update is the same in the three, so every
// wet grid point moves by the value's share of the move 1.0 gives, the
// pressure's whole ask (within a few per cent of what the flow run's own flow
// asks of the grid point it asks most of). The falling reach runs under every
// flow driver (F 68 0, the new driver F 328 1, the fast one F 170 1, F 68 1
// and 3).
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/surface_levels.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/surface/pressure_rule.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace sediment_surface_relaxation_test {

struct Reach {
    const char* name;
    int pointsI, pointsJ;
    double dx;
    double (*y)(int i, int j);  // plan position across
    double fall;                // of the bed over the reach
    const char* grid;           // G 1 and F 91
    std::vector<const char*> drivers;
};

double across5(int, int j) { return 5.0 * (j - 1); }
double across3(int, int j) { return 3.0 * (j - 1); }
double widening(int i, int j) {
    const double w = 16 + 24 * (i - 1) / 30.0;
    return w * (j - 1) / 6 - w / 2;
}

std::string koosurf(const Reach& r) {
    std::string text;
    char line[128];
    for (int i = 1; i <= r.pointsI; ++i)
        for (int j = 1; j <= r.pointsJ; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.3f %.4f %.3f\n", i, j, r.dx * (i - 1), r.y(i, j),
                          r.fall * (r.pointsI - i) / (r.pointsI - 1), 2.0);
            text += line;
        }
    return text;
}

std::string control(const Reach& r, const std::string& letters, const std::string& extra) {
    return std::string("T Reach\nF 2 ") + letters + "\n" + r.grid + "W 1 32.0 60.0 2.0\n" +
           "F 64 11\nF 314 1 1\nF 237 1 60.0\nF 237 2 60.0\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\n"
           "K 5 0 0 0 1 0 0\nG 26 1 1\n" +
           extra;
}

// One step of sand with its update due, the pressure rule relaxed by `relax`.
std::string stepControl(const Reach& r, int f36, double relax, const char* driver) {
    char lines[400];
    std::snprintf(lines, sizeof lines,
                  "F 36 %d\nK 1 1 1\nF 105 1\nG 6 1 0 0 %g 1.0\nS 1 0.0004 0.055\nN 0 1 1.0\nF 33 30 10\nF 60 1 0\n"
                  "F 11 2.65 0.032\nF 26 0.6\nF 37 2\nF 174 0 1\n%s",
                  f36, relax, driver);
    return control(r, "YRS", lines);
}

class SedimentSurfaceRelaxation : public CaseFolderTest {};

TEST_F(SedimentSurfaceRelaxation, OneUpdateMovesTheRelaxationShareOfTheAsk) {
    const Reach reaches[] = {
        {"the guide's worked case", 41, 11, 10.0, across3, 0.2, "G 1 43 13 12 1\nF 91 40 6\n", {""}},
        {"the falling reach", 81, 7, 5.0, across5, 0.2, "G 1 83 9 8 1\nF 91 80 4\n",
         {"", "F 328 1\n", "F 170 1\n", "F 68 1\n", "F 68 3\n"}},
        {"the widening reach", 31, 7, 20.0, widening, 0.6, "G 1 33 9 8 1\nF 91 30 4\n", {""}},
    };
    const double relaxations[] = {0.1, 0.3, 1.0};
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.name);
        const std::string flat = koosurf(r);
        runCaseInFolder(control(r, "YW", "K 1 10000\n"), flat);
        ASSERT_TRUE(readFolderFile("ravavu").find("Solution converged\n") != std::string::npos);
        std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
        const std::vector<double> start = wetLevels();
        // What that flow asks of the grid point it asks most of.
        Gint(6, 1) = 1;
        const PressureLevelGap asked = startSurfaceGap();
        const int columns = BlockTable[1].jend - BlockTable[1].jstart + 2;
        const std::size_t askedPoint = static_cast<std::size_t>(asked.i - BlockTable[1].istart + 1) * columns +
                                       static_cast<std::size_t>(asked.j - BlockTable[1].jstart + 1);
        for (const char* driver : r.drivers) {
            for (const int f36 : {0, 2}) {
                const std::string label = "F 36 " + std::to_string(f36) + (*driver ? ", " : "") + std::string(driver, std::strlen(driver) - (*driver ? 1 : 0));
                SCOPED_TRACE(label);
                std::vector<std::vector<double>> moves;
                for (const double relax : relaxations) {
                    runCaseInFolder(stepControl(r, f36, relax, driver), flat);
                    const std::string log = readFolderFile("ravavu");
                    ASSERT_TRUE(log.find("the water surface was updated in 1 of the 1 steps") != std::string::npos)
                        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
                    const std::vector<double> levels = wetLevels();
                    ASSERT_EQ(levels.size(), start.size());
                    std::vector<double> move(levels.size(), NAN);
                    for (std::size_t p = 0; p < levels.size(); ++p) move[p] = levels[p] - start[p];
                    moves.push_back(move);
                }
                const std::vector<double>& ask = moves.back();
                std::size_t most = 0;
                double largest = 0, worst = 0;
                for (std::size_t p = 0; p < ask.size(); ++p)
                    if (std::fabs(ask[p]) > largest) largest = std::fabs(ask[p]), most = p;
                EXPECT_GT(largest, 0.03);
                for (std::size_t k = 0; k + 1 < moves.size(); ++k)
                    for (std::size_t p = 0; p < ask.size(); ++p)
                        if (std::fabs(ask[p]) > 0.03)
                            worst = std::max(worst, std::fabs(moves[k][p] / ask[p] - relaxations[k]));
                EXPECT_LT(worst, 0.01);
                EXPECT_NEAR(ask[askedPoint], asked.asked - start[askedPoint], 0.05 * asked.gap);
                std::printf("%s, %s: the ask %.4f m at point %zu, moved %.4f / %.4f / %.4f m by 0.1 / 0.3 "
                            "/ 1.0, each share within %.1e of its value; the flow run's flow asked %.4f m of point "
                            "%zu, the step's %.4f m\n",
                            r.name, label.c_str(), ask[most], most, moves[0][most], moves[1][most], moves[2][most], worst,
                            asked.asked - start[askedPoint], askedPoint, ask[askedPoint]);
                EXPECT_GE(std::fabs(moves[2][most] - moves[1][most]), 0.01);
            }
        }
    }
}

}  // namespace sediment_surface_relaxation_test

// End to end through the headless driver: the transient steps of a flow run
// and of a sediment run, on the flood-wave flume of docs/unsteady-runs.md
// (40 m x 2 m, slope 0.001, ks 0.01 m, 40 x 4 columns, 10 layers, 0.5 m3/s)
// with the page's flood-wave setting.
// - A wave from the steady surface (letters H, R): every step writes its
//   water balance, the sediment run's as the flow run's, and the lines close
//   against the stored water within 0.1 % of the water that came in. The
//   sediment run wrote none.
// - A run whose inflow the surface dries, and one whose outflow series drains
//   the outlet: each ends at that step with the line that names the group
//   (the outlet's says to use the level outlet) and status 4, the flow run and
//   the sediment run alike, with F 1 D and without. The drained outlet went on
//   with 'out 0' and ended 0; with F 1 D it ended 97 on a split cross-section.
//   An outlet whose faces stay listed with no area left went on the same way.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/flow/water_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
namespace transient_sediment_flume_test {

// The flume, its bed falling 0.001 per metre, the water at the normal depth.
std::string koosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 5; ++j) {
            const double x = i - 1.0, bed = 0.001 * (40 - x);
            std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, x, 0.5 * (j - 1), bed, bed + 0.3465);
            text += line;
        }
    return text;
}

const char* const Flume = "G 1 43 7 12 1\nW 1 50 0.5 0.3865\nF 16 0.01\nF 64 11\nF 314 1 1\nF 237 1 0.5\n"
                          "F 237 2 0.5\n";
const char* const FloodWave = "F 36 50\nF 105 1\nF 419 2\nF 271 2\nK 5 0 0 0 1 0 0\n";
const char* const Sand = "S 1 0.0004 0.059\nN 0 1 1.0\nF 37 2\nF 60 1 0\nF 90 4\nF 103 2\nF 11 2.65 0.0317\nF 26 0.6\n"
                         "F 106 0.01\n";

// A timei series of (time, inflow, outflow) at the outlet level of the normal
// depth, with the sediment run's inflow concentration.
std::string series(const std::vector<std::vector<double>>& rows, bool sediment) {
    std::string text;
    char line[160];
    for (const auto& r : rows) {
        std::snprintf(line, sizeof line, "I %g %g %g 0.3465 0.3465%s\n", r[0], r[1], r[2], sediment ? " 0" : "");
        text += line;
    }
    return text;
}

// The last balance line of each time (the sediment run computes its first
// step's flow again on the bed's own roughness).
std::vector<WaterBalanceLine> stepLines(const std::string& log) {
    std::map<double, WaterBalanceLine> last;
    for (const WaterBalanceLine& b : waterBalanceLines(log)) last[b.t] = b;
    std::vector<WaterBalanceLine> lines;
    for (const auto& [t, b] : last) lines.push_back(b);
    return lines;
}

class TransientSteps : public CaseFolderTest {};

TEST_F(TransientSteps, WaterBalanceOfEveryStepClosesInTheFlowAndTheSedimentRun) {
    // The steady start: the pressure rule's surface (H) and flow.
    writeFile("koosurf", koosurf());
    writeFile("control", std::string("T Steady start\nF 2 YWH\n") + Flume +
                             "K 1 20000 1000\nF 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nK 2 0 1\nF 91 40 4\n");
    std::string output;
    ASSERT_EQ(runKobruRun(&output), 0) << output;
    const std::string surface = readFile("koosurf.t"), flow = readFile("result.end");
    // Inflow 0.5 -> 1.0 -> 0.5 m3/s from 10 to 50 s, the outflow 20 s later.
    const std::vector<std::vector<double>> wave = {{0, 0.5, 0.5},   {10, 0.5, 0.5}, {30, 1.0, 0.5},
                                                   {50, 0.5, 1.0},  {70, 0.5, 0.5}, {1000, 0.5, 0.5}};
    constexpr int Steps = 80;
    for (bool sediment : {false, true}) {
        SCOPED_TRACE(sediment ? "sediment run" : "flow run");
        writeFile("koosurf", surface);
        writeFile("result", flow);
        writeFile("control", std::string("T Flood wave\nF 2 ") + (sediment ? "YRS" : "YRW") + "\n" + Flume +
                                 "K 1 " + std::to_string(Steps) + " 1\nF 33 1 30\n" + FloodWave +
                                 (sediment ? Sand : ""));
        writeFile("timei", series(wave, sediment));
        ASSERT_EQ(runKobruRun(&output), 0) << output;
        const std::vector<WaterBalanceLine> lines = stepLines(log());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(Steps)) << "one line a step";
        double in = 0, net = 0, worst = 0, stored = 0;
        for (const WaterBalanceLine& b : lines) {
            in += b.in;  // steps of 1 s
            net += b.in - b.out;
            worst = std::max(worst, std::fabs(net - b.sinceStart) / in);
            stored = std::max(stored, b.sinceStart);
        }
        std::printf("%s: %zu balance lines, at most %.3f m3 stored; inflow minus outflow against the stored water "
                    "within %.4f %% of the inflow so far\n",
                    sediment ? "sediment run" : "flow run", lines.size(), stored, 100 * worst);
        EXPECT_GT(stored, 3.0) << "the wave stores water";
        EXPECT_LT(worst, 1e-3);
    }
}

TEST_F(TransientSteps, AGroupWithoutAWetFaceEndsTheStepWhateverTheLogLevel) {
    struct Case {
        const char* name;
        const char* setting;  // the surface data sets
        std::vector<std::vector<double>> wave;
        const char* said;     // the log's last line begins so
        bool outlet;
    };
    const Case cases[] = {
        // The level change without the page's storage settings draws the
        // inlet line below the bed within 20 s.
        {"an inflow the surface dries", "F 36 50\nF 105 1\nK 5 0 0 0 1 0 0\nF 234 4\n",
         {{0, 0.5, 0.5}, {1e6, 0.5, 0.5}}, "Transient run stopped at t = ", false},
        // The outflow series takes 0.5 m3/s out where 0.05 come in.
        {"an outlet the series drains", FloodWave, {{0, 0.5, 0.5}, {5, 0.05, 0.5}, {1000, 0.05, 0.5}},
         "The flow stopped at t = ", true},
        // 0.3 m3/s in and 0.5 out: the outlet's faces stay in the list with
        // no area left, and the run went on with 'out 0' in those steps.
        {"an outlet drained to faces without area", FloodWave, {{0, 0.5, 0.5}, {5, 0.3, 0.5}, {1000, 0.3, 0.5}},
         "The flow stopped at t = ", true},
    };
    for (const Case& c : cases)
        for (bool sediment : {false, true}) {
            std::string last;
            for (const char* logLevel : {"", "F 1 D\n"}) {
                SCOPED_TRACE(std::string(c.name) + (sediment ? ", sediment run" : ", flow run") +
                             (*logLevel ? ", F 1 D" : ""));
                writeFile("koosurf", koosurf());
                writeFile("control", std::string("T Transient stop\nF 2 ") + (sediment ? "YS" : "YW") + "\n" + Flume +
                                         "K 1 120 1\nF 33 1 30\n" + c.setting + (sediment ? Sand : "") + logLevel);
                writeFile("timei", series(c.wave, sediment));
                std::remove("ravavu");
                std::string output;
                EXPECT_EQ(runKobruRun(&output, 300), 4) << output;
                const std::string text = log();
                const std::size_t at = text.rfind('\n', text.size() - 2);
                const std::string line = text.substr(at == std::string::npos ? 0 : at + 1);
                EXPECT_EQ(line.rfind(c.said, 0), 0u) << line;
                EXPECT_TRUE(contains(output, line.substr(0, line.size() - 1))) << "on stderr too: " << output;
                if (c.outlet) {
                    EXPECT_TRUE(contains(line, "discharge group 2, which takes 500.0 l/s out, had no wet face left"))
                        << line;
                    EXPECT_TRUE(contains(line, "use the level outlet")) << line;
                } else {
                    EXPECT_TRUE(contains(line, "the water of discharge group 1 has no wet face to come in by")) << line;
                }
                // The same end with the detailed log as without it.
                if (*logLevel) {
                    EXPECT_EQ(line, last);
                } else {
                    last = line;
                }
            }
        }
}

}  // namespace transient_sediment_flume_test
}  // namespace

// End to end in this process: steady runs whose water surface is updated on a
// schedule, where the epsilon residual stayed above the criterion to the K 1
// limit with every "Iter:" line alike. The residual was not stationary there:
// every surface update rebuilt the grid and cleared the momentum weights of
// the face fluxes' pressure term, which kicked the flow (a thousandfold rise
// of all six residuals, with the surface not moved at all), and in the inflow
// cells k and epsilon swung back too slowly to reach the criterion before the
// next update. Each case converges and a run carried on 10,000 iterations
// more keeps its velocities and levels (under F 36 30 the flow converges and
// the run ends "not converged" on the gap to the pressure's levels):
// - a reach 400 m x 30 m at 30 m3/s, 1.25 m deep (the worked sediment case's
//   flow at half its discharge), updates every 100 and every 200 iterations;
// - the sample channel with the bank faces beside its inlet joined to the
//   inflow group (written into the grid file, read with letter U);
// - a reach 600 m x 30 m under the level method F 36 30, whose updates come
//   every 10 iterations, and every 100 with F 105 100.
#include "support/case_folder.h"

#include "core/flow/surface_verdict.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace residual_hold_end_to_end_test {

namespace fs = std::filesystem;

constexpr double LevelTolerance = 0.001;  // the surface tolerance of the log

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A straight reach `length` m long and 30 m wide, bed slope 0.0005, grid
// points every 10 m along and 3 m across, 10 cell layers, the level `depth` at
// the outlet, the discharge q (m3/s), surface method F 36 `method`.
struct Reach {
    int length;
    double depth;
    double q;
    int method;
    std::vector<std::string> extra;
};

std::string reachKoosurf(const Reach& r) {
    const int n = r.length / 10 + 1;
    std::string text;
    char line[120];
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 11; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.3f\n", i, j, 10.0 * (i - 1), 3.0 * (j - 1),
                          0.0005 * 10.0 * (n - i), r.depth);
            text += line;
        }
    return text;
}

std::string reachControl(const Reach& r) {
    char text[600];
    std::snprintf(text, sizeof text,
                  "T Reach %d m x 30 m, %g m3/s\nF 2 YWH\nG 1 %d 13 12 1\nW 1 32.0 %g %g\nF 36 %d\nF 64 11\n"
                  "F 314 1 1\nF 237 1 %g\nF 237 2 %g\nK 1 10000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\n"
                  "K 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\nG 6 1 0 0 0.3 1.0\nF 91 %d 6\nG 26 1 1\n",
                  r.length, r.q, r.length / 10 + 3, r.q, r.depth, r.method, r.q, r.q, r.length / 10);
    // An extra line replaces the data set of the same code.
    auto code = [](const std::string& line) { return line.substr(0, line.find(' ', 2)); };
    std::istringstream in(text);
    std::string control, line;
    while (std::getline(in, line)) {
        bool replaced = false;
        for (const std::string& l : r.extra) replaced = replaced || code(l) == code(line);
        if (!replaced) control += line + "\n";
    }
    for (const std::string& l : r.extra) control += l + "\n";
    return control;
}

// The sample's control with the letters and without the lines starting with
// `drop` (empty: none).
std::string sampleControl(const std::string& letters, const std::string& drop, const std::string& extra) {
    std::istringstream in(readText(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "control"));
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("F 2 ", 0) == 0) line = "F 2 " + letters;
        if (!drop.empty() && line.rfind(drop, 0) == 0) continue;
        text += line + "\n";
    }
    return text + extra;
}

// The grid file with the south faces of the first cell column (the bank
// beside the inlet) joined to discharge group 1, as the discharge editor
// joins faces: the header gives the counts of cells, faces and points; a
// cell's line holds its south face 9th and its south and west neighbours
// 15th and 18th; the block line follows the faces, then group 1's line and
// its face list.
std::string withBankInflowFaces(const std::string& unstruc) {
    std::vector<std::string> lines;
    std::istringstream in(unstruc);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::istringstream header(lines.at(0));
    std::vector<long> h((std::istream_iterator<long>(header)), std::istream_iterator<long>());
    const std::size_t cells = h.at(1), faces = h.at(2), points = h.at(7);
    std::vector<long> bank;
    for (std::size_t c = 0; c < cells; ++c) {
        std::istringstream cl(lines.at(1 + points + c));
        std::vector<long> v((std::istream_iterator<long>(cl)), std::istream_iterator<long>());
        if (v.at(14) == 0 && v.at(17) == 0) bank.push_back(v.at(8));
    }
    const std::size_t group = 1 + points + cells + faces + 1;
    std::istringstream gl(lines.at(group));
    std::vector<std::string> g((std::istream_iterator<std::string>(gl)), std::istream_iterator<std::string>());
    g.at(5) = std::to_string(std::stol(g.at(5)) + static_cast<long>(bank.size()));
    std::string joined;
    for (const std::string& s : g) joined += s + " ";
    lines.at(group) = joined;
    for (long f : bank) lines.at(group + 1) += " " + std::to_string(f);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

struct State {
    std::vector<double> u, v, levels;
};

State flowState() {
    State s;
    for (int c = 1; c <= NoCells; ++c) {
        s.u.push_back(Cxvel[c]);
        s.v.push_back(Cyvel[c]);
    }
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) s.levels.push_back(zval[i][j][nk]);
    return s;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    EXPECT_EQ(a.size(), b.size());
    double d = 0;
    for (std::size_t p = 0; p < std::min(a.size(), b.size()); ++p) d = std::max(d, std::fabs(a[p] - b[p]));
    return d;
}

double largestMagnitude(const std::vector<double>& a, const std::vector<double>& b) {
    double m = 0;
    for (std::size_t p = 0; p < std::min(a.size(), b.size()); ++p) m = std::max(m, std::hypot(a[p], b[p]));
    return m;
}

enum class CaseKind { Reach, ChannelBankInflow };

struct HoldCase {
    const char* name;
    CaseKind kind;
    Reach reach;
    // The level method F 36 30 sets the surface from the backwater profile,
    // not from the 3D flow's pressure: its flow converges, and the run ends
    // "not converged" on the gap between the two surfaces, not on a residual.
    bool surfaceGap;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class ResidualHold : public CaseFolderTest, public ::testing::WithParamInterface<HoldCase> {
protected:
    void runIn(const std::string& folder, const std::string& control) {
        resetCaseState();
        fitCapacities(8000, 30000, 8000);  // the 600 m reach: 6,000 cells
        fs::current_path(folder);
        std::ofstream("control") << control;
        initial();
        text_ = readText("ravavu");
        fs::current_path("..");
    }
    std::string tail() const { return text_.substr(text_.size() > 2500 ? text_.size() - 2500 : 0); }
    std::string text_;
};

TEST_P(ResidualHold, ConvergesAndKeepsItsFlowOrNamesWhatHoldsIt) {
    const HoldCase& c = GetParam();
    fs::create_directory("run");
    std::string control;
    if (c.kind == CaseKind::Reach) {
        std::ofstream(fs::path("run") / "koosurf") << reachKoosurf(c.reach);
        control = reachControl(c.reach);
    } else {
        // The grid with the sample's groups, then the bank faces joined to
        // group 1 and the grid read back instead of made (no F 314).
        fs::copy_file(fs::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", fs::path("run") / "koosurf");
        runIn("run", sampleControl("YWH", "K 1", "K 1 1 100\n"));
        const std::string grid = readText(fs::path("run") / "unstruc");
        ASSERT_FALSE(grid.empty());
        std::ofstream(fs::path("run") / "unstruc") << withBankInflowFaces(grid);
        control = sampleControl("YUWH", "F 314", "");
    }
    runIn("run", control);
    if (c.kind == CaseKind::ChannelBankInflow) {
        ASSERT_NE(text_.find("Group 1, surfaces 54,"), std::string::npos) << "the bank faces joined to group 1";
    }

    if (c.surfaceGap) {
        EXPECT_EQ(lastFlowOutcome(), FlowOutcome::NotConverged) << tail();
        EXPECT_NE(tail().find(": the flow converged (largest residual "), std::string::npos) << tail();
        EXPECT_NE(tail().find("but the water surface (F 36 30) "), std::string::npos) << tail();
        return;
    }
    ASSERT_EQ(lastFlowOutcome(), FlowOutcome::Converged) << tail();
    const State converged = flowState();
    std::printf("%s: converged after %d iterations\n", c.name, Iter.load());

    // Carried on: the surface updates go on, the run may not stop.
    Kint(1, 1) = 10000;
    holdSurfaceVerdict(true);
    fs::current_path("run");
    runLetter('W');
    fs::current_path("..");
    holdSurfaceVerdict(false);
    const State carried = flowState();
    const double du = std::max(largestDifference(converged.u, carried.u), largestDifference(converged.v, carried.v));
    const double dz = largestDifference(converged.levels, carried.levels);
    const double speed = largestMagnitude(converged.u, converged.v);
    std::printf("%s: carried on 10,000 iterations, velocities moved by %.6f m/s at most (of %.3f m/s), levels by "
                "%.6f m\n",
                c.name, du, speed, dz);
    EXPECT_LT(dz, LevelTolerance);
    // The criterion bounds the momentum residual at a thousandth of the
    // inflow's momentum; a velocity is let move a hundredth of the largest.
    EXPECT_LT(du, 0.01 * speed);
}

INSTANTIATE_TEST_SUITE_P(
    SurfaceSchedules, ResidualHold,
    ::testing::Values(HoldCase{"Reach30PressureRule", CaseKind::Reach, Reach{400, 1.25, 30.0, 0, {}}, false},
                      HoldCase{"Reach30PressureRuleEvery200", CaseKind::Reach,
                               Reach{400, 1.25, 30.0, 0, {"K 1 10000 200"}}, false},
                      HoldCase{"ChannelBankInflow", CaseKind::ChannelBankInflow, Reach{}, false},
                      HoldCase{"Reach600LevelMethod30", CaseKind::Reach, Reach{600, 1.5, 40.0, 30, {}}, true},
                      HoldCase{"Reach600LevelMethod30Interval100", CaseKind::Reach,
                               Reach{600, 1.5, 40.0, 30, {"F 105 100"}}, true}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

}  // namespace residual_hold_end_to_end_test
}  // namespace

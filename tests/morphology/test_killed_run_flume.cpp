// End to end: a sediment run killed (SIGKILL) at five points of its work,
// and continued as docs/first-sediment-case.md says: from the last set of its
// P 10 files that has all four (result, bedres, con2res, fracres), the same
// control with K 1 the steps left. Every continued run ends on the bed of the
// run that was not stopped, within 1e-6 m, and its sediment books close.
// The kills (support/killed_run) fall between the steps' stages and inside
// the writes of a set: a cut file then lies only under its temporary name,
// and every file of the series under its own name is the uninterrupted run's.
// The reach: the worked case of the guide, coarser (20 x 4 columns, 6
// layers), an hour in 12 steps of 5 minutes, a set every 3 steps.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace killed_run_flume_test {

namespace fs = std::filesystem;

std::string reachKoosurf() {
    std::string text;
    char line[96];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 5; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.3f %.3f\n", i, j, 20.0 * (i - 1), 7.5 * (j - 1),
                          0.2 * (21 - i) / 20, 2.0);
            text += line;
        }
    return text;
}

const char* const Common = "G 1 23 7 8 1\nW 1 32.0 60.0 2.0\nF 64 11\nF 314 1 1\nF 237 1 60.0\nF 237 2 60.0\n"
                           "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n";

std::string flowControl() {
    return std::string("T Killed run: the flow\nF 2 YWHX\n") + Common +
           "F 36 0\nK 1 10000 100\nG 6 1 0 0 0.3 1.0\nF 91 20 3\nG 26 1 1\n";
}

constexpr int Steps = 12, Every = 3;

std::string sedimentControl(int steps) {
    return std::string("T Killed run: an hour of sediment\nF 2 YROSX\n") + Common + "K 1 " + std::to_string(steps) +
           "\nS 1 0.0004 0.059\nN 0 1 1.0\nF 33 300 30\nF 37 2\nF 60 1 0\nF 90 4\nF 103 2\nF 11 2.65 0.0317\n"
           "F 26 0.6\nF 106 0.01\nF 174 0 1\nF 329 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1\nP 10 " +
           std::to_string(Every) + "\n";
}

std::string seriesName(const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

const char* const SetFiles[] = {"result.%04d", "bedres.%04d", "con2res.%04d", "fracres_%05d.new"};
const char* const RestartNames[] = {"result", "bedres", "con2res", "fracres"};

std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bed level (fourth value) of every grid-point line of a bed result.
std::map<std::pair<int, int>, double> bedLevels(const std::string& bedres) {
    std::map<std::pair<int, int>, double> levels;
    std::istringstream in(bedres);
    std::string line;
    std::getline(in, line);  // title
    std::getline(in, line);  // sizes
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<double> v;
        for (double x; l >> x;) v.push_back(x);
        if (v.size() == 7) levels[{static_cast<int>(v[0]), static_cast<int>(v[1])}] = v[3];
    }
    return levels;
}

// The highest number of a set whose four files are all there; -1 when none.
int lastCompleteSet(const fs::path& folder) {
    int last = -1;
    for (int n = 0; n < 100; ++n) {
        bool all = true;
        for (const char* f : SetFiles) all = all && fs::exists(folder / seriesName(f, n));
        if (all) last = n;
    }
    return last;
}

int lastOf(const fs::path& folder, const char* pattern) {
    int last = -1;
    for (int n = 0; n < 100; ++n)
        if (fs::exists(folder / seriesName(pattern, n))) last = n;
    return last;
}

class KilledRun : public CaseFolderTest {};

TEST_F(KilledRun, ContinuedFromItsLastCompleteFilesEndsOnTheBedOfTheRunThatWentOn) {
    // The flow, and the sediment run that is not stopped.
    writeFile("koosurf", reachKoosurf());
    writeFile("control", flowControl());
    std::string output;
    ASSERT_EQ(runKobruRun(&output), 0) << output << log();
    const std::string surface = readFile("koosurf.t"), flow = readFile("result.end");
    const fs::path home = fs::current_path();
    auto prepare = [&](const fs::path& folder) {
        fs::create_directory(folder);
        std::ofstream(folder / "koosurf") << surface;
        std::ofstream(folder / "result") << flow;
        std::ofstream(folder / "control") << sedimentControl(Steps);
    };
    prepare("whole");
    fs::current_path("whole");
    ASSERT_EQ(runKobruRun(&output), 0) << output;
    fs::current_path(home);
    const int end = Steps / Every - 1;  // the end's set: the periodic ones before it
    ASSERT_EQ(lastCompleteSet("whole"), end);
    const auto whole = bedLevels(text(fs::path("whole") / seriesName("bedres.%04d", end)));
    double moved = 0;
    for (const auto& [point, level] : bedLevels(text(fs::path("whole") / "bedres.0000")))
        moved = std::max(moved, std::fabs(whole.at(point) - level));
    EXPECT_GT(moved, 1e-3) << "the bed must move far against the tolerance";

    struct Kill {
        const char* name;
        const char* how;     // kobru_run_killed's first argument
        const char* where;
        int count;
        int set;             // the last complete set the kill leaves
        const char* cut;     // the file left cut under its temporary name ("" none)
    };
    const Kill kills[] = {
        {"after the flow of step 5", "stage", "solveConcentrations", 5, 0, ""},
        {"inside the first file of set 1 (con2res)", "write", "con2res.0001", 1, 0, "con2res.0001.writing"},
        {"inside the last file of set 1 (bedres)", "write", "bedres.0001", 1, 0, "bedres.0001.writing"},
        {"after the bed change of step 8", "stage", "writeBedLineOutputs", 8, 1, ""},
        {"inside the result of set 2", "write", "result.0002", 1, 1, "result.0002.writing"},
    };
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.name);
        const fs::path folder = std::string("killed_") + k.where + "_" + std::to_string(k.count);
        prepare(folder);
        fs::current_path(folder);
        const int killed = runCommand({kobruRunKilledPath(), k.how, k.where, std::to_string(k.count)}, &output);
        fs::current_path(home);
        EXPECT_NE(killed, 0) << "the process must have been killed";
        ASSERT_EQ(lastCompleteSet(folder), k.set);
        if (*k.cut) {
            EXPECT_TRUE(fs::exists(folder / k.cut));
        }
        // Whatever lies under a name of the series is whole: the same bytes as
        // the file the run that went on wrote under that name.
        for (const char* f : SetFiles)
            for (int n = 0; n <= end; ++n) {
                const fs::path p = folder / seriesName(f, n);
                if (!fs::exists(p)) continue;
                const std::string here = text(p), there = text(fs::path("whole") / seriesName(f, n));
                EXPECT_TRUE(here == there) << p << ": " << here.size() << " bytes, the run that went on wrote "
                                           << there.size();
            }

        // Continued as the guide says: the last complete set to the names the
        // letters read, K 1 the steps left (the result's "iter").
        for (int m = 0; m < 4; ++m) fs::copy_file(folder / seriesName(SetFiles[m], k.set), folder / RestartNames[m],
                                                   fs::copy_options::overwrite_existing);
        const std::string head = text(folder / "result");
        int step = 0;
        ASSERT_EQ(std::sscanf(head.c_str() + head.find("Results, iter = "), "Results, iter = %d", &step), 1);
        EXPECT_EQ(step, Every * (k.set + 1));
        std::ofstream(folder / "control") << sedimentControl(Steps - step);
        fs::current_path(folder);
        const int status = runKobruRun(&output);
        const std::string log = readFile("ravavu");
        fs::current_path(home);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(contains(log, "Sediment of the steps: the books of all " + std::to_string(Steps - step) +
                                      " steps closed"))
            << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        // Its sets carry one number each, after those of the killed run.
        const int last = lastOf(folder, "bedres.%04d");
        EXPECT_EQ(lastCompleteSet(folder), last);
        const auto continued = bedLevels(text(folder / seriesName("bedres.%04d", last)));
        ASSERT_EQ(continued.size(), whole.size());
        double gap = 0;
        for (const auto& [point, level] : whole) gap = std::max(gap, std::fabs(continued.at(point) - level));
        std::printf("%s: continued from set %d (step %d), %.2e m from the bed of the run that went on (moved up to "
                    "%.4f m)\n",
                    k.name, k.set, step, gap, moved);
        EXPECT_LT(gap, 1e-6);
    }
}

}  // namespace killed_run_flume_test
}  // namespace

// The books of a fed sediment reach close after every step, whatever the
// flow driver, the bed roughness, the exchange with the bed and the sand.
//
// A reach of its own (30 m x 2.4 m, 15 x 4 columns, 6 layers, 0.5 m deep,
// 0.65 m/s, ks 0.01 m), fed by recirculation (F 174 0 1) through the
// zero-gradient outlet (F 263 2 1), steps of 60 s with the flow solved at
// each. For F 68 0, 1 and 3, F 90 0 and F 90 4 + F 103 2, F 37 1 and 2 and
// sands of 0.25 mm and 0.6 mm:
// - the continuity table's Defect as a percent of the outflow (its Def,PST
//   column) is within 0.1 after every step;
// - a balance the table does not make is within 0.1 % of the sand that
//   passed after every step: in and out from the table, the suspended sand
//   of the 3D cells (at the end from "con2res.new"), the bed from the grid's
//   bed levels (with the sand the outflow edge lowering took, logged on its
//   own line);
// - from the second step on, each step feeds what the one before let out
//   (within 1e-6 of it);
// - no step says its sediment iterations left the books open.
// On a river reach where fifty iterations are not enough the step says so
// and the end counts the steps; near the threshold of motion, where the bed
// layers leave out changes within 1e-9 m, no step blames its iterations for
// the books those changes open. A sediment run whose letter R finds no
// result says so on a line of its own, on the terminal too, and its end
// summary says its flow started from rest. (The start surface of a sediment
// run: test_sediment_start_surface_flume.cpp.)
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace sediment_books_flume {

constexpr double SolidFraction = 0.6;  // F 26
constexpr double SandDensity = 2650;   // kg/m3 of solids
constexpr int Steps = 14;

// A straight reach: length, width, depth, mean velocity, columns and layers.
struct Reach {
    double length, width, depth, velocity;
    int columnsX, columnsY, layers;
    FlumeShape shape() const {
        FlumeShape s;
        s.length = length;
        s.width = width;
        s.columnsX = columnsX;
        s.columnsY = columnsY;
        s.layers = layers;
        s.discharge = velocity * width * depth;
        s.roughness = 0.01;
        return s;
    }
};
const Reach Flume{30.0, 2.4, 0.5, 0.65, 15, 4, 6};

int gridCells() {
    for (int b = 1; b <= NoBlocks; ++b)
        if (BlockTable[b].kind == 1) return BlockTable[b].cellstart - 1;
    return NoCells;
}

double suspendedMass(int last) {
    double m = 0;
    for (int c = 1; c <= last; ++c) m += Cconc[0][c] * Cvol[c];
    return m * 1000 * Freal(11);
}

// Bed mass change from the grid: the bed levels of the grid points against
// the starting bed, over every column of block 1.
double gridBedMass() {
    const BlockRecord& r = BlockTable[1];
    double v = 0;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            double corners = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) corners += zval[p][q][1] - Surfaces[0][p][q];
            v += areaij[i][j] * corners / 4;
        }
    return v * SandDensity * SolidFraction;
}

double total(const double* a) {
    double s = 0;
    for (int k = 1; k <= nfractions; ++k) s += a[k];
    return s;
}

// What a step leaves in the books and on the grid.
struct Step {
    double in, out, suspended, bed, edge;
};
std::vector<Step> Steps_;
double StartSuspended = 0;

double startSuspended() {
    double m = 0;
    for (int c = 1, last = gridCells(); c <= last; ++c)
        for (int k = 1; k <= nfractions; ++k) m += Cconc[k][c] * Cvol[c];
    return m * 1000 * Freal(11);
}

void recordStep(const char* stage) {
    if (std::string(stage) == "takeInitialSuspendedMass") StartSuspended = startSuspended();
    if (std::string(stage) != "continuityAccount") return;
    Steps_.push_back({total(FractionInflowMass), total(FractionOutflowMass), suspendedMass(gridCells()),
                      gridBedMass(), BedOutflowMoveDefect});
}

// The Def,PST column of every size row of every continuity table.
std::vector<double> defectPercents(const std::string& log) {
    static const std::string header = "Size  Inflow (kg)";
    std::vector<double> p;
    for (std::size_t at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) {
        std::size_t line = log.find('\n', at);
        while (line != std::string::npos) {
            int size = 0;
            double v[9];
            if (std::sscanf(log.c_str() + line + 1, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf", &size, &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 10)
                break;
            p.push_back(v[7]);
            line = log.find('\n', line + 1);
        }
    }
    return p;
}

// Suspended sand of the 3D cells in "con2res.new" (kg).
double con2resSuspended(int last) {
    std::ifstream f("con2res.new");
    int cells = 0, fractions = 0;
    f >> cells >> fractions;
    double m = 0;
    for (int c = 1; c <= cells && c <= NoCells; ++c)
        for (int k = 0; k <= fractions; ++k) {
            double v = 0;
            f >> v;
            if (k == 0 && c <= last) m += v * Cvol[c];
        }
    return m * 1000 * Freal(11);
}

struct Sand {
    const char* name;
    double diameter, fall;
};
const Sand Fine{"Fine", 0.00025, 0.033}, Medium{"Medium", 0.0006, 0.085};

// A run's books after every step, its log and its end.
struct Books {
    std::vector<Step> steps;
    double startSuspended = 0;
    std::string log;
    std::vector<double> percents;  // Def,PST of every table row
    double con2res = 0;            // suspended sand of the 3D cells in "con2res.new"
};

// The flow stage (F 68 f68, the outlet leaving by the velocity of its
// cells) and the sediment stage on its result, with `extra` added.
Books runReach(const Reach& r, int f68, const Sand& sand, const std::string& extra) {
    FlumeShape s = r.shape();
    const std::string common = "F 68 " + std::to_string(f68) + "\nF 263 2 1\n";
    s.iterations = 400;
    std::string control = flumeControl(s, r.depth, common);
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    const double depth = r.depth;
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);

    char sediment[256];
    std::snprintf(sediment, sizeof sediment,
                  "F 33 60 20\nF 1 D\nS 1 %g %g\nN 0 1 1.0\nF 11 2.65 0.0317\nF 26 %g\nF 174 0 1\n", sand.diameter,
                  sand.fall, SolidFraction);
    s.iterations = Steps;
    control = flumeControl(s, r.depth, common + sediment + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    Steps_.clear();
    setMorphologyTscStageObserver(recordStep);
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    setMorphologyTscStageObserver(nullptr);
    Books b;
    b.steps = Steps_;
    b.startSuspended = StartSuspended;
    b.log = readFolderFile("ravavu");
    b.percents = defectPercents(b.log);
    b.con2res = con2resSuspended(gridCells());
    return b;
}

// The balance the table does not make, worst over the steps, as a share of
// the sand that passed; each step's checked.
double checkBalance(const Books& b) {
    double worst = 0;
    for (std::size_t n = 0; n < b.steps.size(); ++n) {
        const Step& t = b.steps[n];
        const double balance = t.in - t.out - (t.suspended - b.startSuspended) - (t.bed + t.edge);
        const double passed = std::max({t.in, t.out, std::fabs(t.bed)});
        worst = std::max(worst, std::fabs(balance) / passed);
        EXPECT_LE(std::fabs(balance), 1e-3 * passed) << "step " << n + 1 << ": in " << t.in << " out " << t.out
                                                     << " suspended " << t.suspended << " bed " << t.bed
                                                     << " edge " << t.edge;
    }
    return worst;
}

double worstPercent(const std::vector<double>& p) {
    double w = 0;
    for (double v : p) w = std::max(w, std::fabs(v));
    return w;
}

using Param = std::tuple<int, bool, int, Sand>;  // F 68, bed forms, F 37, sand

class SedimentBooks : public CaseFolderTest, public ::testing::WithParamInterface<Param> {};

TEST_P(SedimentBooks, CloseAfterEveryStep) {
    const auto [f68, bedForms, f37, sand] = GetParam();
    const Books b = runReach(Flume, f68, sand, "F 37 " + std::to_string(f37) + "\n" + (bedForms ? "F 90 4\nF 103 2\n" : ""));
    const std::string& log = b.log;
    ASSERT_EQ(static_cast<int>(b.steps.size()), Steps) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_FALSE(contains(log, "sediment books open by")) << "a step's iterations did not close";
    EXPECT_TRUE(contains(log, "Sediment of the steps: the books of all 14 steps closed"));
    ASSERT_EQ(static_cast<int>(b.percents.size()), Steps);
    for (std::size_t n = 0; n < b.percents.size(); ++n) EXPECT_LE(std::fabs(b.percents[n]), 0.1) << "step " << n + 1;
    const double worst = checkBalance(b);
    const Step& last = b.steps.back();
    EXPECT_NEAR(b.con2res, last.suspended, 1e-6 * std::max(last.in, last.out) + 1e-9);
    // The sand the outflow edge lowering took from the grid is the log's own line.
    static const std::string edgeLine = "Bed outflow move defect: ";
    const std::size_t at = log.rfind(edgeLine);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::atof(log.c_str() + at + edgeLine.size()), last.edge, 1e-5 + 1e-9 * last.edge);
    // From the second step on each step feeds what the one before let out,
    // also in the first steps after the start from clear water.
    double feedGap = 0;
    for (std::size_t n = 1; n < b.steps.size(); ++n) {
        const double fed = b.steps[n].in - b.steps[n - 1].in;
        const double left = b.steps[n - 1].out - (n >= 2 ? b.steps[n - 2].out : 0.0);
        feedGap = std::max(feedGap, std::fabs(fed - left) / left);
        EXPECT_NEAR(fed, left, 1e-6 * left) << "step " << n + 1;
    }
    std::printf("F 68 %d, F 90 %d, F 37 %d, %s sand: out %.3f kg, bed %.3f kg, edge lowering %.3g kg; worst Def,PST "
                "%.3g, worst balance %.3g %%, feed against what left %.3g %%\n",
                f68, bedForms ? 4 : 0, f37, sand.name, last.out, last.bed, last.edge, worstPercent(b.percents),
                100 * worst, 100 * feedGap);
}

INSTANTIATE_TEST_SUITE_P(Reach, SedimentBooks,
                         ::testing::Combine(::testing::Values(0, 1, 3), ::testing::Bool(), ::testing::Values(1, 2),
                                            ::testing::Values(Fine, Medium)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return "F68_" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_BedForms" : "_FixedRoughness") + "_F37_" +
                                    std::to_string(std::get<2>(info.param)) + "_" + std::get<3>(info.param).name;
                         });

// A river reach (400 m x 30 m, 2 m deep, 1.33 m/s) eroding sand of 0.2 mm
// from a thin active layer (F 106 0.01): fifty iterations of the
// concentrations and the pick-up left steps open by up to a few tenths of a
// percent of the sand they moved. A step left open by more than 0.1 % takes
// more passes until it closes; those open by less keep their fifty. The
// first open step says so once, and the end of the run counts the steps and
// names the one left open by the most and the last; with more iterations
// the books close and nothing is said.
const Reach River{400.0, 30.0, 2.0, 1.33, 40, 10, 10};
const Sand Finer{"Finer", 0.0002, 0.022};

class SedimentIterations : public CaseFolderTest {};

TEST_F(SedimentIterations, SayWhenTheyLeaveTheBooksOpen) {
    struct Case {
        const char* f4;
        bool open;
    };
    for (const Case& c : {Case{"", true}, Case{"F 4 0.5 200 0.01\n", false}}) {
        SCOPED_TRACE(*c.f4 ? c.f4 : "F 4 as by default");
        const Books b = runReach(River, 0, Finer, std::string("F 37 2\nF 106 0.01\nF 60 1 0\n") + c.f4);
        ASSERT_EQ(static_cast<int>(b.steps.size()), Steps);
        const double worst = worstPercent(b.percents);
        std::printf("%s: worst Def,PST %.3g\n", *c.f4 ? c.f4 : "F 4 by default", worst);
        if (c.open) {
            EXPECT_EQ(occurrences(b.log, "sediment books open by"), 1) << "said once";
            static const std::string end = "Sediment of the steps: the iterations (F 4's second value 50) left the books of ";
            const std::size_t at = b.log.find(end);
            ASSERT_NE(at, std::string::npos) << "not counted at the end";
            int open = 0, steps = 0, largestStep = 0, lastStep = 0;
            double largest = 0, largestShare = 0, last = 0, lastShare = 0;
            ASSERT_EQ(std::sscanf(b.log.c_str() + at + end.size(),
                                  "%d of %d steps open by more than 0.01 %% of the sand the step moved, the largest "
                                  "(step %d) by %lf kg (%lf %%), the last (step %d) by %lf kg (%lf %%)",
                                  &open, &steps, &largestStep, &largest, &largestShare, &lastStep, &last, &lastShare),
                      8)
                << b.log.substr(at, 300);
            std::printf("%d of %d steps open, the largest step %d by %g kg (%g %%), the last step %d by %g kg (%g %%)\n",
                        open, steps, largestStep, largest, largestShare, lastStep, last, lastShare);
            EXPECT_GT(open, 0) << "the fixture no longer leaves a step open";
            EXPECT_EQ(steps, Steps);
            EXPECT_LE(largestShare, 0.1) << "a step left open by more than 0.1 % was not closed";
        } else {
            EXPECT_LE(worst, 0.1);
            checkBalance(b);
            EXPECT_FALSE(contains(b.log, "sediment books open by"));
            EXPECT_TRUE(contains(b.log, "Sediment of the steps: the books of all 14 steps closed"));
        }
    }
}

// A reach of 0.6 mm sand near its threshold of motion (0.26 m/s; 0.27 m/s
// under F 68 3, whose sand does not move below it): the sand hardly moves,
// and in most bed cells a step changes the bed by less than 1e-9 m, which
// the two bed layers leave out while the bed level takes it. No number of
// iterations closes the layers' books there, so the steps count those
// changes as the bed's: under every driver and exchange with the bed no step
// says its iterations left the books open (before, every step of these rows
// did, the same with 200 passes, whose F 4 the line gave as the remedy), the
// end line says how many steps closed only so, and the balance on the
// grid's bed levels closes. The steps whose books differ from the step
// before by no more than the rounding of the bed's whole mass are closed.
TEST_F(SedimentIterations, CountTheBedChangesTheLayersLeaveOutAsTheBeds) {
    struct Case {
        int f68, f37;
        const char* f4;
        double velocity;
    };
    const Case cases[] = {{0, 2, "", 0.26}, {0, 2, "F 4 0.5 200 0.01\n", 0.26}, {0, 1, "", 0.26}, {1, 1, "", 0.26},
                          {1, 2, "", 0.26}, {3, 1, "", 0.27},                     {3, 2, "", 0.27}};
    for (const Case& c : cases) {
        SCOPED_TRACE("F 68 " + std::to_string(c.f68) + ", F 37 " + std::to_string(c.f37) + (*c.f4 ? ", " : "") + c.f4);
        const Reach nearThreshold{30.0, 2.4, 0.5, c.velocity, 15, 4, 6};
        const Books b = runReach(nearThreshold, c.f68, Medium, "F 37 " + std::to_string(c.f37) + "\n" + c.f4);
        ASSERT_EQ(static_cast<int>(b.steps.size()), Steps);
        EXPECT_FALSE(contains(b.log, "sediment books open by")) << "a step blames its iterations";
        static const std::string end = "Sediment of the steps: the books of all 14 steps closed within 0.01 % of the "
                                       "sand each step moved (F 4's second value ";
        const std::size_t at = b.log.find(end);
        ASSERT_NE(at, std::string::npos) << b.log.substr(b.log.size() > 1500 ? b.log.size() - 1500 : 0);
        const std::string line = b.log.substr(at, b.log.find('\n', at) - at);
        std::printf("bed %.3g kg: %s\n", b.steps.back().bed, line.c_str());
        checkBalance(b);
        int still = 0;
        const std::size_t count = line.find("; ");
        ASSERT_NE(count, std::string::npos) << "the end line does not count the steps the layers left open";
        ASSERT_EQ(std::sscanf(line.c_str() + count + 2, "%d of them closed only counting the bed changes", &still), 1)
            << line;
        EXPECT_GT(still, Steps / 2) << "the fixture no longer keeps its bed changes within 1e-9 m";
        EXPECT_TRUE(contains(line, "which no number of iterations closes"));
    }
}

// Letter R without a "result": the flow of the sediment run starts from rest.
class SedimentRunWithoutResult : public CaseFolderTest {};

TEST_F(SedimentRunWithoutResult, SaysItsFlowStartedFromRest) {
    FlumeShape s = Flume.shape();
    s.iterations = 3;
    std::string control = flumeControl(
        s, Flume.depth, "F 33 60 20\nS 1 0.0006 0.085\nN 0 1 1.0\nF 37 1\nF 26 0.6\nF 68 0\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    const double depth = Flume.depth;
    testing::internal::CaptureStderr();
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    const std::string terminal = testing::internal::GetCapturedStderr();
    const std::string log = readFolderFile("ravavu");
    const std::string warning =
        "Warning: have not been able to open the file 'result' for reading (there is no file 'result' in the case "
        "folder)\nThe flow starts from rest\n";
    EXPECT_TRUE(contains(log, "\n" + warning)) << "not a line of its own";
    EXPECT_TRUE(contains(terminal, warning)) << terminal;
    EXPECT_TRUE(contains(log, "\nFlow of the sediment steps: started from rest: letter R found no result file"));

    // With the flow run's result nothing of the kind is said.
    s.iterations = 400;
    std::string flow = flumeControl(s, Flume.depth, "F 68 0\n");
    flow.replace(flow.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(flow, flumeKoosurf(s, [depth](double) { return depth; }));
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    testing::internal::CaptureStderr();
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    EXPECT_FALSE(contains(testing::internal::GetCapturedStderr(), "have not been able to open"));
    const std::string continued = readFolderFile("ravavu");
    EXPECT_TRUE(contains(continued, "cell values from result file"));
    EXPECT_FALSE(contains(continued, "started from rest"));
}

}  // namespace sediment_books_flume

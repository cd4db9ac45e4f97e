// The depth-averaged drivers (F 68 1 hydrostatic, 3 depth-averaged) move the
// sand of a sediment run as the 3D flow (F 68 0) does, whatever roughness
// the bed takes: a reach of its own (60 m x 6 m, 1.0 m deep at 0.6 m/s,
// Strickler 40, i.e. 0.075 m for the flow stage), the bed roughness left at
// the flow's (F 90 0) or following the bed forms (F 90 4 with F 103 2, a few
// millimetres), the bottom cell held at the bed's concentration (F 37 1) or
// picking up (F 37 2), two sands. Each driver runs its own flow stage and
// sediment stage (10 steps of 60 s, the flow solved at every step):
// - its sand load within a factor of two of the 3D flow's with the same lines
//   (the layer at the flow's roughness over a bed of millimetres carried up
//   to 16 times it; the hydrostatic inlet and outlet columns, which let their
//   water in and out through their bottom cells, up to 6 times);
// - every section carrying 0.9 to 1.1 of the discharge at the end.
//
// And a depositing flume does not dig its outlet under the hydrostatic
// driver: two flumes fed above what they carry, the outflow group leaving by
// the velocity of its cells (F 263 2 1): the bed at the outlet moves within
// 2 mm of the 3D flow's (5 to 6 mm deeper when the outlet column let its
// water out through its bottom cell).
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace depth_averaged_bed_flume {

// The smallest and largest discharge through the sections between the
// columns, over the flume's.
struct Sections {
    double low = 1e30, high = -1e30;
};

Sections sections(const FlumeShape& s) {
    Sections r;
    for (int i = 2; i <= s.columnsX; ++i) {
        const double q = sectionFlux(i) / (1000 * s.discharge);
        r.low = std::min(r.low, q);
        r.high = std::max(r.high, q);
    }
    return r;
}

// Flow stage (letters Y W M), its result.end kept as the start of the sediment stages.
void runFlow(FlumeShape s, double depth, const std::string& lines, int iterations) {
    s.iterations = iterations;
    std::string control = flumeControl(s, depth, lines);
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    std::filesystem::copy_file("result.end", "result.flow", std::filesystem::copy_options::overwrite_existing);
}

// Mean bed level of the points of grid line i.
double bedLevel(const FlumeShape& s, int i) {
    double z = 0;
    for (int j = 1; j <= s.columnsY + 1; ++j) z += zval[i][j][1];
    return z / (s.columnsY + 1);
}

struct SedimentStage {
    double out = 0;        // kg of sand out
    Sections sections;     // what the sections carry at the end
    double outletBed = 0;  // mean bed change on the outflow line (m)
    double inletBed = 0;   // and on the inflow line
    std::string log;
};

// Sediment stage (Y R S, `steps` steps of `dt` s, the flow at every step).
SedimentStage runSediment(FlumeShape s, double depth, const std::string& lines, int steps, int dt) {
    s.iterations = steps;
    std::filesystem::copy_file("result.flow", "result", std::filesystem::copy_options::overwrite_existing);
    const std::string common = "F 33 " + std::to_string(dt) + " 20\nF 106 0.05\nF 222 0\nF 1 D\nF 26 0.5\nN 0 1 1.0\n";
    std::string control = flumeControl(s, depth, common + lines);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    SedimentStage r;
    r.log = readFolderFile("ravavu");
    r.out = FractionOutflowMass[1];
    r.sections = sections(s);
    r.outletBed = bedLevel(s, s.columnsX + 1) - s.bed(s.length);
    r.inletBed = bedLevel(s, 1) - s.bed(0);
    return r;
}

// ---------------------------------------------------------------- the reach

FlumeShape reach() {
    FlumeShape s;
    s.length = 60.0;
    s.width = 6.0;
    s.columnsX = 20;
    s.columnsY = 4;
    s.layers = 6;
    s.discharge = 0.6 * 6.0 * 1.0;
    s.strickler = 40.0;
    s.roughness = -2.0;  // from the Strickler value: 0.075 m
    return s;
}

// Named data sets of the sediment stage.
struct Lines {
    const char* name;
    const char* lines;
};
const Lines Sands[] = {{"fine", "S 1 0.0002 0.025\n"}, {"medium", "S 1 0.0005 0.065\n"}};
const Lines Beds[] = {{"flow roughness", "F 90 0\n"}, {"bed forms", "F 90 4\nF 103 2\n"}};
const Lines Pickups[] = {{"held bottom cell", "F 37 1\n"}, {"pick-up", "F 37 2\n"}};

class DepthAveragedBed : public CaseFolderTest {};

TEST_F(DepthAveragedBed, DriversCarryTheLoadOfThe3DFlow) {
    const FlumeShape s = reach();
    const double depth = 1.0;
    // The 3D flow's loads first, by sand, bed and pick-up.
    double reference[2][2][2] = {};
    for (int f68 : {0, 1, 3}) {
        const std::string driver = "F 68 " + std::to_string(f68) + "\n";
        runFlow(s, depth, driver, f68 == 0 ? 1500 : 600);
        for (int sand = 0; sand < 2; ++sand)
            for (int bed = 0; bed < 2; ++bed)
                for (int pick = 0; pick < 2; ++pick) {
                    SCOPED_TRACE(driver + Sands[sand].name + ", " + Beds[bed].name + ", " + Pickups[pick].name);
                    const SedimentStage r = runSediment(
                        s, depth, driver + Sands[sand].lines + Beds[bed].lines + Pickups[pick].lines, 10, 60);
                    ASSERT_TRUE(contains(r.log, "Total change in bed levels")) << r.log.substr(r.log.size() - 2000);
                    double& ref = reference[sand][bed][pick];
                    if (f68 == 0) ref = r.out;
                    const double ratio = ref > 0 ? r.out / ref : 0;
                    std::printf("F 68 %d, %s sand, %s, %s: %.2f kg out (%.2f of F 68 0's), sections %.3f to %.3f Q, "
                                "inlet bed %+.1f mm, outlet bed %+.1f mm\n",
                                f68, Sands[sand].name, Beds[bed].name, Pickups[pick].name, r.out, ratio,
                                r.sections.low, r.sections.high, 1000 * r.inletBed, 1000 * r.outletBed);
                    ASSERT_GT(ref, 1.0) << "the 3D flow moves no sand";
                    EXPECT_GT(ratio, 0.5);
                    EXPECT_LT(ratio, 2.0);
                    EXPECT_GT(r.sections.low, 0.9);
                    EXPECT_LT(r.sections.high, 1.1);
                }
    }
}

// ---------------------------------------------------------------- depositing flumes

struct DepositingFlume {
    const char* name;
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

void PrintTo(const DepositingFlume& f, std::ostream* os) { *os << f.name << " flume"; }

class DepositingOutlet : public CaseFolderTest, public ::testing::WithParamInterface<DepositingFlume> {};

TEST_P(DepositingOutlet, HydrostaticFlowLeavesTheOutletWhereThe3DFlowDoes) {
    const DepositingFlume& p = GetParam();
    const FlumeShape s = p.shape();
    const std::string lines = "F 263 2 1\n";
    // Fed above what the flow carries: 0.3 mm sand at 0.003 by volume.
    const std::string sediment = lines + "S 1 0.0003 0.04\nF 37 2\nM 1 1 0.003\n";
    double outlet[2] = {};
    for (int k = 0; k < 2; ++k) {
        const std::string driver = k == 0 ? "F 68 0\n" : "F 68 1\n";
        runFlow(s, p.depth, driver + lines, k == 0 ? 1500 : 600);
        const SedimentStage r = runSediment(s, p.depth, driver + sediment, 10, 60);
        ASSERT_TRUE(contains(r.log, "Total change in bed levels")) << r.log.substr(r.log.size() - 2000);
        outlet[k] = r.outletBed;
        std::printf("%s flume, %s %.2f kg out, sections %.3f to %.3f Q, inlet bed %+.1f mm, outlet bed %+.1f mm\n",
                    p.name, driver.substr(0, 6).c_str(), r.out, r.sections.low, r.sections.high, 1000 * r.inletBed,
                    1000 * r.outletBed);
    }
    EXPECT_NEAR(outlet[1], outlet[0], 0.002);
}

INSTANTIATE_TEST_SUITE_P(Flume, DepositingOutlet,
                         ::testing::Values(DepositingFlume{"Deep", 40.0, 4.0, 0.8, 0.4, 20, 4, 6},
                                           DepositingFlume{"Shallow", 60.0, 2.0, 0.3, 0.3, 30, 2, 5}),
                         [](const ::testing::TestParamInfo<DepositingFlume>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- a bed that takes cells

// Each step's flow: the largest residual it ended with (its "Iter:" line,
// one a step with F 1 D) and the cells of the grid it ran on (the "End
// Unstructure" line of the rebuild before it).
struct Step {
    double residual;
    int cells;
};

std::vector<Step> steps(const std::string& log) {
    std::vector<Step> out;
    int cells = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        int n = 0;
        double r[6] = {};
        if (std::sscanf(line.c_str(), "End Unstructure %d cells", &n) == 1) cells = n;
        else if (line.rfind("Iter: ", 0) == 0 && cells > 0 &&
                 std::sscanf(line.c_str(), "Iter: %*d, Resid: %lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3],
                             &r[4], &r[5]) == 6)
            out.push_back({*std::max_element(r, r + 6), cells});
    }
    return out;
}

// The cells of the depth-averaged layer follow the 3D cells. A bed that
// rises into a column's cell takes that cell in the rebuild, and every layer
// cell is numbered anew: the layer keeps the flow of its own column, as it
// does where the bed leaves the cell count alone. Left with another
// column's flow, the layer's residual rose five to seven times at each such
// step (an 8 mm gravel reach: from 0.015 to 13, its sections down to 0.78 of
// the discharge).
class LayerOverRisingBed : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(LayerOverRisingBed, KeepsItsFlowWhenTheBedTakesCells) {
    const int f68 = GetParam();
    DepositingFlume p{"Shallow", 60.0, 2.0, 0.3, 0.3, 30, 2, 5};
    const FlumeShape s = p.shape();
    const std::string driver = "F 68 " + std::to_string(f68) + "\nF 263 2 1\n";
    runFlow(s, p.depth, driver, 600);
    // Fed far above what the flow carries: the bed rises through the lowest cells.
    const SedimentStage r = runSediment(s, p.depth, driver + "S 1 0.0003 0.04\nF 37 2\nM 1 1 0.01\n", 10, 60);
    ASSERT_TRUE(contains(r.log, "Total change in bed levels")) << r.log.substr(r.log.size() - 2000);
    const std::vector<Step> run = steps(r.log);
    ASSERT_GE(run.size(), 9u) << r.log.substr(0, 3000);
    int renumbered = 0;
    for (std::size_t k = 1; k < run.size(); ++k) {
        std::printf("F 68 %d, step %zu: %d cells, residual %.3g\n", f68, k + 1, run[k].cells, run[k].residual);
        if (run[k].cells == run[k - 1].cells) continue;
        ++renumbered;
        EXPECT_LT(run[k].residual, 2 * run[k - 1].residual)
            << "step " << k + 1 << ", the first on " << run[k].cells << " cells";
    }
    ASSERT_GE(renumbered, 1) << "the bed took no cell: the case does not test the renumbering";
    EXPECT_FALSE(contains(r.log, "the sections of block 1 carry")) << r.log.substr(r.log.size() - 3000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LayerOverRisingBed, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "F68_" + std::to_string(info.param);
                         });

}  // namespace depth_averaged_bed_flume

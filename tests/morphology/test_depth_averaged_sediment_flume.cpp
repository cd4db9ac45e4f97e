// Sediment runs on the flow of the depth-averaged drivers (F 68 1
// hydrostatic, 3 depth-averaged) on the small balance flume (20 m x 2 m,
// 40 x 4 columns, 10 layers, sand of 0.3 mm, steps of 5 s), the flow stage
// and the sediment stage both with the F 68 value, beside the 3D flow (F 68
// 0): an eroding flume (0.5 m/s of clear water) and a depositing one (0.1 m/s
// carrying 0.002).
// - The sediment stage starts from the flow stage's result file (written
//   without the depth-averaged layer, read into a grid that has it).
// - The sand the inflow concentration brings (c Q T), less the sand that
//   left, less the suspended mass of the 3D cells, less the bed mass measured
//   on the grid, is zero; the inflow booked is c Q T, and the log's
//   continuity table books the same suspended mass and closes too; no step
//   books a negative outflow.
// - The eroding flume carries sand out, at a rate within a factor of two of
//   the 3D flow's, and its clear-water inlet column is clearer than its
//   outlet column under the depth-averaged flow.
// - The flow stage of either driver ends with a verdict line.
// (F 68 4 with F 37 is refused at reading: KobruRunOutcome.SedimentRunUnderEveryF68.)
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
#include <string>
#include <vector>

namespace depth_averaged_sediment_flume {

constexpr double Depth = 0.5;
constexpr double SolidFraction = 0.5;  // F 26
constexpr double SandDensity = 2650;   // kg/m3 of solids (F 11 2.65)
constexpr int Steps = 40;

FlumeShape shapeOf(bool erode) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 2.0;
    s.columnsX = 40;
    s.columnsY = 4;
    s.layers = 10;
    s.discharge = erode ? 0.5 : 0.1;  // over 0.5 m x 2 m
    s.roughness = 0.01;
    return s;
}

// The cells of the 3D grid: those below the first cell of the depth-averaged
// layer, when there is one.
int gridCells() {
    for (int b = 1; b <= NoBlocks; ++b)
        if (BlockTable[b].kind == 1) return BlockTable[b].cellstart - 1;
    return NoCells;
}

// kg of sand in suspension in cells 1 .. last.
double suspendedMass(int last) {
    double m = 0;
    for (int c = 1; c <= last; ++c) m += Cconc[1][c] * Cvol[c];
    return m * 1000 * Freal(11);
}

// m3 of bed change on the grid: the bed levels of the grid points against
// the flat bed at 0, over every column of block 1.
double measuredBedVolume() {
    const BlockRecord& r = BlockTable[1];
    double v = 0;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            double corners = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) corners += zval[p][q][1];
            v += areaij[i][j] * corners / 4;
        }
    return v;
}

// Volume-weighted concentration of the cells of the columns between grid
// lines i - 1 and i.
double sectionConcentration(int i) {
    double cv = 0, v = 0;
    for (int j = 2; j <= nj - 2; ++j)
        for (int c : columnCells(i, j)) cv += Cconc[1][c] * Cvol[c], v += Cvol[c];
    return v > 0 ? cv / v : 0.0;
}

// The size-1 rows of the log's continuity tables: inflow, outflow,
// suspension and Defect (kg).
struct Row {
    double in = 0, out = 0, suspension = 0, defect = 0;
};

std::vector<Row> tableRows(const std::string& log) {
    static const std::string header = "Size  Inflow (kg)";
    std::vector<Row> rows;
    for (std::size_t at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) {
        const std::size_t line = log.find('\n', at);
        if (line == std::string::npos) break;
        Row r;
        int size = 0;
        double layers = 0, bedChange = 0;
        if (std::sscanf(log.c_str() + line + 1, "%d %lf %lf %lf %lf %lf %lf", &size, &r.in, &r.out, &r.suspension,
                        &layers, &bedChange, &r.defect) == 7 &&
            size == 1)
            rows.push_back(r);
    }
    return rows;
}

// What a sediment run left behind, read before the case arrays go.
struct SedimentRun {
    std::string flowLog, log;
    double in = 0, cQT = 0, out = 0, suspended = 0, bed = 0, seconds = 0;
    std::vector<Row> rows;
    double inlet = 0, outlet = 0;  // concentration of the first and last columns
    double sections = 0;           // the largest section discharge over the inflow
    double largest() const {
        return std::max({std::fabs(cQT), std::fabs(in), std::fabs(out), std::fabs(suspended), std::fabs(bed)});
    }
    // Independent of the booking: against what the inflow concentration brings.
    double balance() const { return cQT - out - suspended - bed; }
};

// The flow stage (letters Y W M, K 1 1500) and the sediment stage (Y R S,
// F 37 2, Steps steps), both with F 68 f68, in the current folder; the inflow
// carries `concentration` (by volume).
SedimentRun runFlume(int f68, bool erode, double concentration) {
    const FlumeShape s = shapeOf(erode);
    const std::string driver = "F 68 " + std::to_string(f68) + "\n";
    SedimentRun run;
    FlumeShape flow = s;
    flow.iterations = 1500;
    std::string control = flumeControl(flow, Depth, driver);
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(control, flumeKoosurf(flow, [](double) { return Depth; }));
    run.flowLog = readFolderFile("ravavu");
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);

    FlumeShape sediment = s;
    sediment.iterations = Steps;
    control = flumeControl(sediment, Depth,
                           std::string("F 33 5 3\nF 454 1000\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\n"
                                       "F 37 2\n") +
                               (concentration > 0 ? "M 1 1 " + std::to_string(concentration) + "\n" : "") + driver);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, flumeKoosurf(sediment, [](double) { return Depth; }));
    run.log = readFolderFile("ravavu");
    run.in = FractionInflowMass[1];
    run.out = FractionOutflowMass[1];
    run.suspended = suspendedMass(gridCells());
    run.bed = measuredBedVolume() * SandDensity * SolidFraction;
    run.seconds = stimet;
    run.cQT = concentration * s.discharge * run.seconds * SandDensity;
    run.rows = tableRows(run.log);
    for (int i = 2; i <= s.columnsX; ++i)
        run.sections = std::max(run.sections, std::fabs(sectionFlux(i)) / (1000 * s.discharge));
    run.inlet = sectionConcentration(2);
    run.outlet = sectionConcentration(s.columnsX + 1);
    std::printf("F 68 %d, %s: in %.3f kg (c Q T %.3f kg), out %.2f kg (%.4f kg/s), suspended %.2f kg, bed %.2f kg; balance %.2e %%; "
                "the table's suspension %.2f kg, Defect %.2e %%; concentration in the first column %.2e, in the last "
                "%.2e; sections carry at most %.2f Q\n",
                f68, erode ? "fast" : "slow", run.in, run.cQT,
                run.out, run.out / run.seconds, run.suspended, run.bed,
                100 * run.balance() / run.largest(), run.rows.empty() ? 0.0 : run.rows.back().suspension,
                run.rows.empty() ? 0.0 : 100 * run.rows.back().defect / run.largest(), run.inlet, run.outlet, run.sections);
    return run;
}

struct Flume {
    const char* name;
    int f68;
    bool erode;  // 0.5 m/s, else 0.1 m/s
    double concentration;
};

class DepthAveragedSediment : public CaseFolderTest, public ::testing::WithParamInterface<Flume> {};

TEST_P(DepthAveragedSediment, BudgetClosesOnTheCellsThatHoldTheSand) {
    const Flume& p = GetParam();
    const SedimentRun run = runFlume(p.f68, p.erode, p.concentration);
    EXPECT_TRUE(contains(run.flowLog, "Solution converged\n") || contains(run.flowLog, "Solution not converged after"))
        << "the flow stage ends without a verdict";
    ASSERT_TRUE(contains(run.log, "Total change in bed levels")) << run.log.substr(run.log.size() - 2000);
    EXPECT_TRUE(contains(run.log, "cell values from result file")) << "the flow stage's result is not read";
    ASSERT_FALSE(run.rows.empty());
    const double largest = run.largest();
    EXPECT_GT(largest, 10.0) << "nothing moved";
    EXPECT_LT(std::fabs(run.balance()), 5e-3 * largest);
    EXPECT_NEAR(run.in, run.cQT, 5e-3 * largest) << "the inflow is not c Q T";
    const Row& last = run.rows.back();
    EXPECT_NEAR(last.suspension, run.suspended, 5e-3 * largest) << "the table books other cells' sand";
    EXPECT_NEAR(last.in, run.in, 1e-6 * largest + 0.01);
    EXPECT_NEAR(last.out, run.out, 1e-6 * largest + 0.01);
    EXPECT_LT(std::fabs(last.defect), 5e-3 * largest);
    for (const Row& r : run.rows) EXPECT_GE(r.out, 0.0) << "a negative outflow";
    if (p.erode) {
        EXPECT_GT(run.out, 0.3 * std::fabs(run.bed)) << "the eroded sand stays in the flume";
    }
    if (p.erode && p.concentration == 0 && p.f68 == 3) {
        EXPECT_LT(run.inlet, run.outlet) << "the clear-water inlet is as turbid as the outlet";
    }
}

INSTANTIATE_TEST_SUITE_P(Flume, DepthAveragedSediment,
                         ::testing::Values(Flume{"ErodeHydrostatic", 1, true, 0}, Flume{"ErodeDepthAveraged", 3, true, 0},
                                           Flume{"DepositHydrostatic", 1, false, 0.002},
                                           Flume{"DepositDepthAveraged", 3, false, 0.002},
                                           // fed at 0.5 m/s: sand comes in and leaves
                                           Flume{"FedHydrostatic", 1, true, 0.0005},
                                           Flume{"FedDepthAveraged", 3, true, 0.0005}),
                         [](const ::testing::TestParamInfo<Flume>& info) { return std::string(info.param.name); });

// The eroding flume's outflow per second under each depth-averaged driver is
// of the order of the 3D flow's (within a factor of two).
class DepthAveragedErosion : public CaseFolderTest {};

TEST_F(DepthAveragedErosion, CarriesSandAsThe3DFlowDoes) {
    const SedimentRun reference = runFlume(0, true, 0);
    ASSERT_GT(reference.out, 1.0);
    const double rate = reference.out / reference.seconds;
    for (int f68 : {1, 3}) {
        SCOPED_TRACE("F 68 " + std::to_string(f68));
        const SedimentRun run = runFlume(f68, true, 0);
        const double ratio = run.out / run.seconds / rate;
        EXPECT_GT(ratio, 0.5);
        EXPECT_LT(ratio, 2.0);
    }
}

}  // namespace depth_averaged_sediment_flume

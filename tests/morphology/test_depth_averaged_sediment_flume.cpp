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
//   outlet column under either driver.
// - The flow stage of either driver ends with a verdict line.
// (F 68 4 with F 37 is refused at reading: KobruRunOutcome.SedimentRunUnderEveryF68.)
//
// The same books with the outflow group leaving by the velocity of its cells
// (F 263 2 1, the zero-gradient outlet the sediment guide gives every fed
// flume), on two flumes of their own (eroding, passing sand through,
// depositing), beside the 3D flow: the sections carry what the driver's flow
// carries, downstream, the books close, no outflow is negative, and the
// log's "Susp. volume change defect" is the change of the suspended mass
// across the grid rebuilds, nothing against the eroded or fed mass. And the
// result file a run leaves after the bed rose and the rebuild took cells
// carries the water of the flow it computed.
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
#include <ostream>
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

// The smallest and largest discharge of the sections between the grid's
// columns (grid lines 2 .. columnsX, the outlet's boundary faces left out),
// over the flume's discharge, from the face fluxes `flux`.
struct SectionRange {
    double low = 1e30, high = -1e30;
};

SectionRange sectionRange(const FlumeShape& s, const double* flux) {
    SectionRange r;
    for (int i = 2; i <= s.columnsX; ++i) {
        double q = 0;
        for (int j = 2; j <= nj - 2; ++j)
            for (int c : columnCells(i, j)) {
                const int f = Csurfe[c];
                if (f > 0) q += Fcell1[f] == c ? flux[f] : -flux[f];
            }
        q /= 1000 * s.discharge;
        r.low = std::min(r.low, q);
        r.high = std::max(r.high, q);
    }
    return r;
}

// What a sediment run left behind, read before the case arrays go.
struct SedimentRun {
    std::string flowLog, log;
    double in = 0, cQT = 0, out = 0, suspended = 0, bed = 0, seconds = 0;
    std::vector<Row> rows;
    double inlet = 0, outlet = 0;  // concentration of the first and last columns
    SectionRange flow, sections;   // the flow stage's sections and those the run leaves, over the inflow
    double largest() const {
        return std::max({std::fabs(cQT), std::fabs(in), std::fabs(out), std::fabs(suspended), std::fabs(bed)});
    }
    // Independent of the booking: against what the inflow concentration brings.
    double balance() const { return cQT - out - suspended - bed; }
};

// The flow stage (letters Y W M, K 1 `iterations`) with F 68 f68 and the
// data sets of `extra`, in the current folder; its result.end becomes the
// sediment stage's result. Returns the log; `sections` takes the range of
// the flow's sections.
std::string runFlowStage(FlumeShape s, double depth, int f68, const std::string& extra, int iterations,
                         SectionRange* sections = nullptr) {
    s.iterations = iterations;
    std::string control = flumeControl(s, depth, "F 68 " + std::to_string(f68) + "\n" + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    if (sections) *sections = sectionRange(s, Fflux);
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    return readFolderFile("ravavu");
}

// The sediment stage (Y R S, F 37 2, steps of 5 s, the flow solved at the
// first) with F 68 f68 and `extra`, in the current folder; the inflow
// carries `concentration` (by volume).
SedimentRun runSedimentStage(FlumeShape s, double depth, int f68, const std::string& extra, double concentration,
                             int steps) {
    SedimentRun run;
    const double discharge = s.discharge;
    s.iterations = steps;
    std::string control = flumeControl(
        s, depth,
        std::string("F 33 5 3\nF 454 1000\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\nF 37 2\n") +
            (concentration > 0 ? "M 1 1 " + std::to_string(concentration) + "\n" : "") + "F 68 " +
            std::to_string(f68) + "\n" + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, flumeKoosurf(s, [depth](double) { return depth; }));
    run.log = readFolderFile("ravavu");
    run.in = FractionInflowMass[1];
    run.out = FractionOutflowMass[1];
    run.suspended = suspendedMass(gridCells());
    run.bed = measuredBedVolume() * SandDensity * SolidFraction;
    run.seconds = stimet;
    run.cQT = concentration * discharge * run.seconds * SandDensity;
    run.rows = tableRows(run.log);
    run.sections = sectionRange(s, Fflux);
    run.inlet = sectionConcentration(2);
    run.outlet = sectionConcentration(s.columnsX + 1);
    std::printf("F 68 %d, %.2f m/s carrying %g: in %.3f kg (c Q T %.3f kg), out %.2f kg (%.4f kg/s), suspended %.2f "
                "kg, bed %.2f kg; balance %.2e %%; the table's suspension %.2f kg, Defect %.2e %%; concentration in "
                "the first column %.2e, in the last %.2e; the sections it leaves carry %.3f to %.3f Q\n",
                f68, discharge / (s.width * depth), concentration, run.in, run.cQT, run.out, run.out / run.seconds,
                run.suspended, run.bed, 100 * run.balance() / run.largest(),
                run.rows.empty() ? 0.0 : run.rows.back().suspension,
                run.rows.empty() ? 0.0 : 100 * run.rows.back().defect / run.largest(), run.inlet, run.outlet,
                run.sections.low, run.sections.high);
    return run;
}

// The balance flume's flow stage (K 1 1500) and sediment stage (`steps`
// steps, the data sets of `extra` added), both with F 68 f68.
SedimentRun runFlume(int f68, bool erode, double concentration, int steps = Steps, const std::string& extra = "") {
    const FlumeShape s = shapeOf(erode);
    SectionRange flow;
    const std::string flowLog = runFlowStage(s, Depth, f68, "", 1500, &flow);
    std::printf("F 68 %d, the flow stage's sections carry %.3f to %.3f Q\n", f68, flow.low, flow.high);
    SedimentRun run = runSedimentStage(s, Depth, f68, extra, concentration, steps);
    run.flowLog = flowLog;
    run.flow = flow;
    return run;
}

// The last "Susp. volume change defect" of the log (kg); NaN when there is none.
double suspVolumeChangeDefect(const std::string& log) {
    static const std::string line = "Susp. volume change defect: ";
    const std::size_t at = log.rfind(line);
    return at == std::string::npos ? std::nan("") : std::atof(log.c_str() + at + line.size());
}

struct Flume {
    const char* name;
    int f68;
    bool erode;  // 0.5 m/s, else 0.1 m/s
    double concentration;
    int steps = Steps;
    const char* extra = "";
    bool sectionsAtQ = false;  // F 413 1: the sand moves by fluxes scaled to the discharge
};

class DepthAveragedSediment : public CaseFolderTest, public ::testing::WithParamInterface<Flume> {};

TEST_P(DepthAveragedSediment, BudgetClosesOnTheCellsThatHoldTheSand) {
    const Flume& p = GetParam();
    const SedimentRun run = runFlume(p.f68, p.erode, p.concentration, p.steps, p.extra);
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
    if (p.sectionsAtQ) {
        EXPECT_NEAR(run.sections.low, 1.0, 1e-3);
        EXPECT_NEAR(run.sections.high, 1.0, 1e-3);
    }
    // Clear water: the sand it takes up leaves, and the inlet stays the
    // clearer. (Fed at 0.0005 the flume keeps most of its feed, under the 3D
    // flow as well: 27 kg out, 94 kg on the bed.)
    if (p.erode && p.concentration == 0) {
        EXPECT_GT(run.out, 0.3 * std::fabs(run.bed)) << "the eroded sand stays in the flume";
        EXPECT_LT(run.inlet, run.outlet) << "the clear-water inlet is as turbid as the outlet";
    }
}

INSTANTIATE_TEST_SUITE_P(Flume, DepthAveragedSediment,
                         ::testing::Values(Flume{"ErodeHydrostatic", 1, true, 0}, Flume{"ErodeDepthAveraged", 3, true, 0},
                                           Flume{"DepositHydrostatic", 1, false, 0.002},
                                           Flume{"DepositDepthAveraged", 3, false, 0.002},
                                           // fed at 0.5 m/s: sand comes in and leaves
                                           Flume{"FedHydrostatic", 1, true, 0.0005},
                                           Flume{"FedDepthAveraged", 3, true, 0.0005},
                                           // the flow solved at every step, under a deposit that grows
                                           Flume{"DepositHydrostaticFlowEveryStep", 1, false, 0.002, 120,
                                                 "F 454 1\n"},
                                           Flume{"DepositHydrostaticSectionsScaled", 1, false, 0.002, 120,
                                                 "F 454 1\nF 413 1\n", true}),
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

// ---------------------------------------------------------------- the zero-gradient outlet

// Two flumes of their own, shorter and coarser than the balance flume: a
// narrow shallow one and a wide deep one; sand of 0.3 mm as above.
struct OutletFlume {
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
const OutletFlume Narrow{"Narrow", 12.0, 1.2, 0.3, 0.4, 24, 3, 6};
const OutletFlume Wide{"Wide", 24.0, 3.0, 0.6, 0.7, 24, 6, 8};

// The discharge the driver's flow carries through every section, over the
// flume's: the 3D flow, the depth-averaged one and the hydrostatic one
// (its columns take the layer's depth-mean velocity) carry the flume's.
struct Carried {
    double low, high;
};
Carried carriedBy(int f68) {
    switch (f68) {
    case 1:
    case 3: return {0.995, 1.005};
    default: return {0.95, 1.05};  // F 68 0, K 1 400: not yet converged
    }
}

struct Outlet {
    const OutletFlume* flume;
    int f68;
};

void PrintTo(const Outlet& o, std::ostream* os) { *os << o.flume->name << " flume, F 68 " << o.f68; }

class ZeroGradientOutlet : public CaseFolderTest, public ::testing::WithParamInterface<Outlet> {};

TEST_P(ZeroGradientOutlet, FlowRunsDownstreamAndTheBooksClose) {
    const Outlet& p = GetParam();
    const FlumeShape s = p.flume->shape();
    const std::string outlet = "F 263 2 1\n";
    SectionRange flow;
    const std::string flowLog = runFlowStage(s, p.flume->depth, p.f68, outlet, 400, &flow);
    std::printf("%s flume, F 68 %d: the flow stage's sections carry %.3f to %.3f Q\n", p.flume->name, p.f68, flow.low,
                flow.high);
    EXPECT_TRUE(contains(flowLog, "Solution converged\n") || contains(flowLog, "Solution not converged after"))
        << "the flow stage ends without a verdict";
    const Carried carried = carriedBy(p.f68);
    EXPECT_GE(flow.low, carried.low) << "a section runs short or backwards";
    EXPECT_LE(flow.high, carried.high);

    struct Load {
        const char* name;
        double concentration;
    };
    for (const Load& load : {Load{"eroding", 0.0}, Load{"passing through", 0.0005}, Load{"depositing", 0.003}}) {
        SCOPED_TRACE(load.name);
        const SedimentRun run = runSedimentStage(s, p.flume->depth, p.f68, outlet, load.concentration, 40);
        ASSERT_TRUE(contains(run.log, "Total change in bed levels")) << run.log.substr(run.log.size() - 2000);
        ASSERT_FALSE(run.rows.empty());
        const double largest = run.largest();
        EXPECT_GT(largest, 5.0) << "nothing moved";
        EXPECT_LT(std::fabs(run.balance()), 1e-3 * largest);
        EXPECT_NEAR(run.in, run.cQT, 1e-3 * largest) << "the inflow is not c Q T";
        const Row& last = run.rows.back();
        EXPECT_NEAR(last.suspension, run.suspended, 1e-3 * largest) << "the table books other cells' sand";
        EXPECT_NEAR(last.out, run.out, 1e-6 * largest + 0.01);
        EXPECT_LT(std::fabs(last.defect), 1e-3 * largest);
        for (const Row& r : run.rows) EXPECT_GE(r.out, 0.0) << "a negative outflow";
        EXPECT_GT(run.out, 1e-3 * largest) << "no sand leaves";
        // The rebuilds keep each column's suspended sand: the change booked
        // is nothing against what the bed gave or the inflow brought.
        const double defect = suspVolumeChangeDefect(run.log);
        EXPECT_LE(std::fabs(defect), 1e-3 * std::max(std::fabs(run.bed), run.cQT))
            << "Susp. volume change defect " << defect << " kg";
    }
}

INSTANTIATE_TEST_SUITE_P(Flume, ZeroGradientOutlet,
                         ::testing::Values(Outlet{&Narrow, 0}, Outlet{&Narrow, 1}, Outlet{&Narrow, 3},
                                           Outlet{&Wide, 0}, Outlet{&Wide, 1}, Outlet{&Wide, 3}),
                         [](const ::testing::TestParamInfo<Outlet>& info) {
                             return std::string(info.param.flume->name) + "F68_" + std::to_string(info.param.f68);
                         });

// The result file of a run whose bed rose until the rebuilds took cells
// holds the face fluxes the sand moved by: each section carries what the
// driver's flow carried (the flow solved at the first step only, F 454
// 1000), not that and the depth-averaged layer's water again.
std::vector<double> ResultSections;
FlumeShape ResultShape;
void recordFlowSections(const char* stage) {
    const std::string name = stage;
    if (name != "WaterSolveHystat" && name != "WaterSolve2D") return;
    ResultSections.clear();
    for (int i = 2; i <= ResultShape.columnsX; ++i) ResultSections.push_back(sectionFlux(i));
}

// The face fluxes of a text result file, by face number.
std::vector<double> resultFileFluxes(const std::string& text) {
    std::vector<double> flux;
    std::size_t at = 0;
    while ((at = text.find("\nF ", at)) != std::string::npos) {
        int n = 0;
        double q = 0;
        if (std::sscanf(text.c_str() + at + 3, "%d %lf", &n, &q) == 2 && n >= 1) {
            if (static_cast<int>(flux.size()) <= n) flux.resize(n + 1, 0.0);
            flux[n] = q;
        }
        ++at;
    }
    return flux;
}

class DepthAveragedResultFile : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(DepthAveragedResultFile, CarriesTheWaterOfItsFlowAfterTheBedRose) {
    const int f68 = GetParam();
    const FlumeShape s = Narrow.shape();
    ResultShape = s;
    runFlowStage(s, Narrow.depth, f68, "", 400);
    setMorphologyTscStageObserver(recordFlowSections);
    const SedimentRun run = runSedimentStage(s, Narrow.depth, f68, "", 0.006, 60);
    setMorphologyTscStageObserver(nullptr);
    ASSERT_TRUE(contains(run.log, "Total change in bed levels"));
    ASSERT_EQ(ResultSections.size(), static_cast<std::size_t>(s.columnsX - 1)) << "no flow recorded";
    EXPECT_GT(run.bed, 0.9 * run.cQT) << "the bed did not rise";
    const std::vector<double> file = resultFileFluxes(readFolderFile("result.end"));
    ASSERT_GE(static_cast<int>(file.size()), NoSurfaces / 2) << "no face fluxes in result.end";
    std::vector<double> flux(NoSurfaces + 1, 0.0);
    std::copy(file.begin(), file.begin() + std::min<std::size_t>(file.size(), flux.size()), flux.begin());
    for (int i = 2; i <= s.columnsX; ++i) {
        double q = 0;
        for (int j = 2; j <= nj - 2; ++j)
            for (int c : columnCells(i, j)) {
                const int f = Csurfe[c];
                if (f > 0) q += Fcell1[f] == c ? flux[f] : -flux[f];
            }
        const double carried = ResultSections[i - 2];
        EXPECT_NEAR(q, carried, 0.01 * std::fabs(carried)) << "section " << i << ", the flow carried "
                                                           << carried / (1000 * s.discharge) << " Q";
    }
}

INSTANTIATE_TEST_SUITE_P(Flume, DepthAveragedResultFile, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Hydrostatic") : std::string("DepthAveraged");
                         });

}  // namespace depth_averaged_sediment_flume

// Sediment mass balance of the transient sediment run on a small straight
// flume (40 x 4 columns, 10 layers, rigid lid, one sand size), started from a
// converged flow: the sand that came in, less the sand that left, less the
// change of the suspended mass, less the change of the bed mass measured on
// the grid, is zero within 0.1 % of the largest of these terms, and the log's
// continuity table shows the same. Each case runs in a few seconds.
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pending_calls.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Depth = 0.5;
constexpr double SolidFraction = 0.5;  // F 26
constexpr double SandDensity = 2650;   // kg/m3 of solids (F 11 2.65)

FlumeShape balanceFlume(double bed) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 2.0;
    s.columnsX = 40;
    s.columnsY = 4;
    s.layers = 10;
    s.discharge = 0.5;  // 0.5 m/s over 0.5 m
    s.roughness = 0.01;
    s.outletBed = bed;
    return s;
}

std::string readText(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(name).rdbuf();
    return text.str();
}

void runCase(const std::string& control, const std::string& koosurf) {
    resetCaseState();
    {
        std::ofstream("control") << control;
        std::ofstream("koosurf") << koosurf;
    }
    setPendingCallObserver(nullptr);
    initial();
}

// The converged flow of the flume, written once per test folder as "result".
void convergedFlow(const FlumeShape& s, double bed) {
    FlumeShape flow = s;
    flow.iterations = 4000;
    std::string control = flumeControl(flow, bed + Depth, "");
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCase(control, flumeKoosurf(flow, [bed](double) { return bed + Depth; }));
    ASSERT_NE(readText("ravavu").find("Solution converged\n"), std::string::npos);
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
}

// Bed change of the grid (m3): the bed levels of the grid points against the
// starting bed, over every column of block 1.
double measuredBedVolume(double bed) {
    const BlockRecord& r = BlockTable[1];
    double v = 0;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            double corners = 0;
            for (int p = i - 1; p <= i; ++p)
                for (int q = j - 1; q <= j; ++q) corners += zval[p][q][1] - bed;
            v += areaij[i][j] * corners / 4;
        }
    return v;
}

// Without a grid move the bed is the two layers of each bed cell (kg, change
// since the start of the run).
double layerMassChange() {
    double m = 0;
    for (int b = 1; b <= NoBedCells; ++b) m += (BSedDistrib[0][0][b] + BSedDistrib[1][0][b]) * Barea[b];
    return m * SandDensity * SolidFraction - InitialBedLayerMass[1];
}

double suspendedMass() {
    double m = 0;
    for (int c = 1; c <= NoCells; ++c) m += Cconc[1][c] * Cvol[c];
    return m * 1000 * Freal(11);
}

// The last row of the log's continuity table: its Def,PST column.
double lastTablePercent(const std::string& log) {
    const std::size_t header = log.rfind("Size  Inflow (kg)");
    if (header == std::string::npos) return 1e9;
    const std::size_t row = log.find('\n', header) + 1;
    int size = 0;
    double in, out, susp, blc, bc, d1, d2, p1 = 1e9;
    if (std::sscanf(log.c_str() + row, "%d %lf %lf %lf %lf %lf %lf %lf %lf", &size, &in, &out, &susp, &blc, &bc, &d1,
                    &d2, &p1) != 9)
        return 1e9;
    return p1;
}

struct BalanceCase {
    const char* name;
    const char* extra;    // data sets of the sediment run
    bool gridMoves;       // the grid follows the bed every step
    double bed = 0.0;     // bed level of the flume
    int steps = 100;      // of 5 s
};

class SedimentBalance : public CaseFolderTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(SedimentBalance, MassAddsUp) {
    const BalanceCase& p = GetParam();
    const FlumeShape s = balanceFlume(p.bed);
    convergedFlow(s, p.bed);
    if (HasFatalFailure()) return;
    FlumeShape sediment = s;
    sediment.iterations = p.steps;
    std::string control = flumeControl(
        sediment, p.bed + Depth,
        std::string("F 33 5 3\nF 454 1000\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\n") + p.extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCase(control, flumeKoosurf(sediment, [&](double) { return p.bed + Depth; }));
    const std::string log = readText("ravavu");
    ASSERT_NE(log.find("Total change in bed levels"), std::string::npos) << log.substr(log.size() - 2000);

    const double in = FractionInflowMass[1], out = FractionOutflowMass[1];
    const double suspended = suspendedMass() - InitialSuspendedMass[1];
    const double bedMass =
        p.gridMoves ? measuredBedVolume(p.bed) * SandDensity * SolidFraction : layerMassChange();
    const double largest = std::max({std::fabs(in), std::fabs(out), std::fabs(suspended), std::fabs(bedMass)});
    const double defect = in - out - suspended - bedMass;
    EXPECT_GT(largest, 1.0) << "nothing moved";
    EXPECT_LT(std::fabs(defect), 1e-3 * largest)
        << "in " << in << " out " << out << " suspended " << suspended << " bed " << bedMass;
    const double percent = lastTablePercent(log);
    const double scale = std::max(std::fabs(in), std::fabs(out));
    EXPECT_LT(std::fabs(percent) * scale / 100, 1e-3 * largest) << "the table's Def,PST " << percent;

    // The end report's bed change is the change measured on the grid.
    if (p.gridMoves) {
        const std::size_t at = log.rfind("Total change in bed levels: ");
        double reported = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "Total change in bed levels: %le", &reported), 1);
        const double measured = measuredBedVolume(p.bed);
        EXPECT_NEAR(reported, measured, 1e-3 * std::fabs(measured) + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flume, SedimentBalance,
    ::testing::Values(BalanceCase{"ClearWaterErosionPickUp", "F 37 2\n", true},
                      BalanceCase{"ClearWaterErosionFixedBottom", "F 37 1\n", true},
                      BalanceCase{"ClearWaterErosionRaisedBed", "F 37 2\n", true, 10.0},
                      // Stops before the rising bed takes the first cell of a column.
                      BalanceCase{"DepositionGridMoves", "F 37 2\nM 1 1 0.002\n", true, 0.0, 80},
                      BalanceCase{"DepositionNoMove", "F 37 2\nM 1 1 0.002\nF 255 2\n", false},
                      BalanceCase{"DepositionFixedBottom", "F 37 1\nM 1 1 0.002\n", true, 0.0, 50},
                      BalanceCase{"LoadPassingThrough", "F 37 2\nM 1 1 0.0005\n", true}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

}  // namespace

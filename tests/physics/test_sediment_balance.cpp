// Sediment mass balance of the transient sediment run on a small straight
// flume (40 x 4 columns, 10 layers, rigid lid, one sand size), started from a
// converged flow: the sand that came in, less the sand that left, less the
// change of the suspended mass, less the change of the bed mass measured on
// the grid, is zero within 0.1 % of the largest of these terms, and the log's
// continuity table shows the same at every step; also where the rising bed
// takes the lowest cells of the columns near the inlet, with or without the
// rescaling of the concentrations after a grid move, and with the flow solved
// every step; the rebuilt grid carries the converged flow's discharge through
// every section. On the heavy-deposit flume at 0.1 m/s the inflow booked is
// the c Q T the boundary brings. A dredger on a gravel bed or under a growing
// deposit is booked as dredged mass and leaves the columns around its window
// alone; a window whose grid points or columns cannot give what its K levels
// ask for says so at every such step, and gives what it says. Each case runs
// in a few seconds.
#include "physics/flume_physics.h"

#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/utsc.h"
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

// The converged flow of the flume, written once per test folder as "result".
void convergedFlow(const FlumeShape& s, double bed) {
    FlumeShape flow = s;
    flow.iterations = 4000;
    std::string control = flumeControl(flow, bed + Depth, "");
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(control, flumeKoosurf(flow, [bed](double) { return bed + Depth; }));
    ASSERT_NE(readFolderFile("ravavu").find("Solution converged\n"), std::string::npos);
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

// The largest |Def,PST| of the log's continuity tables, and the last one.
struct TablePercents {
    double worst = 1e9, last = 1e9;
};
TablePercents tablePercents(const std::string& log) {
    const std::vector<ContinuityRow> rows = continuityRows(log);
    TablePercents p;
    if (rows.empty()) return p;
    p.worst = 0;
    for (const ContinuityRow& r : rows) p.worst = std::max(p.worst, std::fabs(r.percent));
    p.last = rows.back().percent;
    return p;
}

struct BalanceCase {
    const char* name;
    const char* extra;    // data sets of the sediment run
    bool gridMoves;       // the grid follows the bed every step
    double bed = 0.0;     // bed level of the flume
    int steps = 100;      // of 5 s
    bool cellsVanish = false;  // the rising bed takes lowest cells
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
    runCaseInFolder(control, flumeKoosurf(sediment, [&](double) { return p.bed + Depth; }));
    const std::string log = readFolderFile("ravavu");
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
    const TablePercents percent = tablePercents(log);
    const double scale = std::max(std::fabs(in), std::fabs(out));
    EXPECT_LT(std::fabs(percent.last) * scale / 100, 1e-3 * largest) << "the table's Def,PST " << percent.last;
    EXPECT_LT(percent.worst, 0.1) << "the table's Def,PST at its worst step";
    const int cells = s.columnsX * s.columnsY * s.layers;
    if (p.cellsVanish) {
        EXPECT_LT(NoCells, cells) << "the bed took no cell";
    }
    // The rebuilt grid still carries the discharge of the flow it was given
    // through every section, also where the bed took cells.
    double section = 0;
    for (int i = 2; i <= s.columnsX; ++i) section = std::max(section, std::fabs(sectionFlux(i) / (1000 * s.discharge) - 1));
    if (std::string(p.extra).find("F 454 1\n") == std::string::npos) {
        EXPECT_LT(section, 1e-3);
    }
    double highest = -1e9;
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) highest = std::max(highest, zval[i][j][1] - p.bed);
    std::printf("%s: in %.1f kg, out %.1f kg, suspended %.1f kg, bed %.1f kg (at most %.3f m high), %d of %d cells "
                "left; balance %.2e %%, the table's Def,PST %.2e %% at the end, %.2e %% at its worst step; sections "
                "within %.2e of Q\n",
                p.name, in, out, suspended, bedMass, highest, NoCells, cells, 100 * defect / largest, percent.last,
                percent.worst, section);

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
                      BalanceCase{"DepositionGridMoves", "F 37 2\nM 1 1 0.002\n", true, 0.0, 120, true},
                      BalanceCase{"DepositionNoMove", "F 37 2\nM 1 1 0.002\nF 255 2\n", false},
                      BalanceCase{"DepositionFixedBottom", "F 37 1\nM 1 1 0.002\n", true, 0.0, 120, true},
                      BalanceCase{"LoadPassingThrough", "F 37 2\nM 1 1 0.0005\n", true},
                      // The inlet bed rises some 0.2 m of the 0.5 m depth.
                      BalanceCase{"HeavyDeposition", "F 37 2\nM 1 1 0.006\n", true, 0.0, 120, true},
                      BalanceCase{"HeavyDepositionNoRescaling", "F 37 2\nM 1 1 0.006\nF 467 0\n", true, 0.0, 120,
                                  true},
                      BalanceCase{"HeavyDepositionFlowEveryStep", "F 37 2\nM 1 1 0.006\nF 454 1\n", true, 0.0, 120,
                                  true},
                      BalanceCase{"HeavyDepositionFixedBottomFlowEveryStep", "F 37 1\nM 1 1 0.006\nF 454 1\nF 467 0\n",
                                  true, 0.0, 120, true}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

// A dredger lowers a window of a gravel flume (20 mm, nothing moves by
// itself) from 0 to -0.1 m over T 0 88, steps of 5 s, the grid following the
// bed (F 255 0). The grid points whose four columns all lie in the window
// reach -0.1 and no lower, the points it shares with the columns around it
// hold, so every column outside keeps its bed. The K levels ask for the
// window's columns times 0.1 m (0.25 m2 each); the points can give their
// quarter areas of the four columns around them (0.25 m2) times 0.1 m: a
// window of 5 x 2 columns has 4 such points (40 % of its plan), one a column
// wide none, one three columns wide 18 of 30 (60 %). At every step the log
// says once what the window took of what its K levels asked for, and that is
// what "bag_res" books for the step; "bag_res" books what the points gave,
// the continuity table books it as dredged mass, and its Defect stays within
// 0.1 % of it.
struct DredgeWindow {
    const char* name;
    int i1, i2, j1, j2;  // N record: grid lines of the window
    int columns, points;  // its columns, and the points it may lower
};

class SedimentBalanceDredging : public CaseFolderTest, public ::testing::WithParamInterface<DredgeWindow> {};

TEST_P(SedimentBalanceDredging, WindowGivesWhatItSaysAndTheTableBooksIt) {
    const DredgeWindow& w = GetParam();
    const FlumeShape s = balanceFlume(0.0);
    convergedFlow(s, 0.0);
    if (HasFatalFailure()) return;
    std::string bagger = "T 0 88 N " + std::to_string(w.i1) + " " + std::to_string(w.i2) + " " + std::to_string(w.j1) +
                         " " + std::to_string(w.j2) + "\n";
    for (int i = w.i1; i <= w.i2; ++i)
        for (int j = w.j1; j <= w.j2; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 -0.1\n";
    std::ofstream("bagger") << bagger;
    FlumeShape sediment = s;
    sediment.iterations = 20;
    std::string control = flumeControl(sediment, Depth,
                                       "F 33 5 3\nF 454 1000\nS 1 0.02 0.5\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\n"
                                       "F 37 2\nF 386 1 2\n");
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, flumeKoosurf(sediment, [](double) { return Depth; }));
    const std::string log = readFolderFile("ravavu");
    ASSERT_NE(log.find("Total change in bed levels"), std::string::npos) << log.substr(log.size() - 2000);

    const double area = 0.25, depth = 0.1;  // of a column; the dredged depth
    const double plan = w.columns * area * depth, share = w.points * area * depth;
    const std::string warning = "Warning: dredging no. 1, window 1 ";
    std::vector<std::pair<double, double>> steps;  // time, volume "bag_res" books
    double booked = 0;
    {
        std::ifstream in("bag_res");
        std::string line;
        while (std::getline(in, line)) {
            double t, v;
            if (std::sscanf(line.c_str(), "%lf, %lf", &t, &v) == 2) {
                booked -= v;
                steps.emplace_back(t, -v);
            }
        }
    }
    // Each step's line: what it took is what "bag_res" books for the step,
    // and what the K levels ask for is the step's share of what lies above.
    double said = 0, asked = 0;
    int lines = 0;
    for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) {
        double took = -1, wanted = -1, t = -1;
        ASSERT_EQ(std::sscanf(log.c_str() + log.find(" took ", at),
                              " took %lf m3 of the %lf m3 its K levels ask for at time %lf", &took, &wanted, &t),
                  3);
        ++lines;
        said += took;
        asked += wanted;
        double step = -1;
        for (const auto& v : steps)
            if (std::fabs(v.first - t) < 1e-6) step = v.second;
        EXPECT_NEAR(took, step, 0.01 * took + 1e-6) << "at time " << t;
        EXPECT_LT(took, wanted);
    }
    EXPECT_GE(lines, 1) << "the window's share is said";
    EXPECT_LE(lines, static_cast<int>(steps.size())) << "more than once per step";
    EXPECT_NEAR(said, booked, 0.01 * booked + 1e-5);
    EXPECT_NEAR(booked, share, 0.01 * share + 1e-12);
    EXPECT_NEAR(measuredBedVolume(0.0), -booked, 1e-3 * booked + 1e-12);
    double lowest = 0, outside = 0;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const double level = 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
            if (i <= w.i1 || i > w.i2 || j <= w.j1 || j > w.j2) outside = std::max(outside, std::fabs(level));
        }
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) lowest = std::min(lowest, zval[i][j][1]);
    EXPECT_NEAR(lowest, w.points > 0 ? -depth : 0.0, 1e-6);
    EXPECT_LT(outside, 1e-6);

    const double dredged = FractionDredgedMass[1];
    EXPECT_NEAR(dredged, booked * SandDensity * SolidFraction, 1e-3 * dredged + 1e-9);
    const std::vector<ContinuityRow> rows = continuityRows(log);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(std::fabs(rows.back().defect), 1e-3 * dredged + 1e-9) << "BedLayerCh " << rows.back().bedLayerChange;
    EXPECT_LT(tablePercents(log).worst, 0.1);
    std::printf("%s: the log says %.4f m3 taken of %.4f m3 asked in %d lines, \"bag_res\" books %.4f m3 (plan "
                "%.4f m3); the table's Defect %.2e kg\n",
                w.name, said, asked, lines, booked, plan, rows.back().defect);
}

INSTANTIATE_TEST_SUITE_P(Flume, SedimentBalanceDredging,
                         ::testing::Values(DredgeWindow{"FiveByTwoColumns", 10, 15, 2, 4, 10, 4},
                                           DredgeWindow{"OneColumnWide", 11, 21, 2, 3, 10, 0},
                                           DredgeWindow{"ThreeColumnsWide", 11, 21, 2, 5, 30, 18}),
                         [](const ::testing::TestParamInfo<DredgeWindow>& info) { return std::string(info.param.name); });

}  // namespace

namespace sediment_balance_inflow {

// The heavy-deposit flume at 0.1 m/s (Q = 100 kg/s over 2 m x 0.5 m), sand
// fed at volume concentration c for 120 steps of 5 s, the grid following
// the bed every step: the inflow booked is the c Q T the boundary brings,
// and the balance closes with it, with and without the rescaling of the
// concentrations after each grid move, with the flow of the first step
// (the rebuilt grid gave inlet cells faces of no area) and with the flow
// solved every step (its first column passes up to 2 % more than Q).
struct InflowCase {
    const char* name;
    double conc;
    int rescale;  // F 467
    const char* extra = "F 454 1000\n";  // the flow solved at the first step only
};

class SedimentBalanceInflow : public CaseFolderTest, public ::testing::WithParamInterface<InflowCase> {};

TEST_P(SedimentBalanceInflow, BookedInflowIsWhatTheBoundaryBrings) {
    const InflowCase& p = GetParam();
    FlumeShape s = balanceFlume(0.0);
    s.discharge = 0.1;
    convergedFlow(s, 0.0);
    if (HasFatalFailure()) return;
    FlumeShape sediment = s;
    sediment.iterations = 120;
    char extra[200];
    std::snprintf(extra, sizeof extra,
                  "F 33 5 3\n%sS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\nF 37 2\n"
                  "M 1 1 %g\nF 467 %d\n",
                  p.extra, p.conc, p.rescale);
    std::string control = flumeControl(sediment, Depth, extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, flumeKoosurf(sediment, [](double) { return Depth; }));
    const std::string log = readFolderFile("ravavu");
    ASSERT_NE(log.find("Total change in bed levels"), std::string::npos) << log.substr(log.size() - 2000);

    const double given = p.conc * 1000 * s.discharge * 120 * 5 * Freal(11);  // c Q T (kg)
    const double in = FractionInflowMass[1], out = FractionOutflowMass[1];
    const double suspended = suspendedMass() - InitialSuspendedMass[1];
    const double bedMass = measuredBedVolume(0.0) * SandDensity * SolidFraction;
    const double largest = std::max({given, std::fabs(out), std::fabs(suspended), std::fabs(bedMass)});
    const double balance = (given - out - suspended - bedMass) / largest;
    const std::vector<ContinuityRow> rows = continuityRows(log);
    ASSERT_FALSE(rows.empty());
    double worst = 0;
    for (const ContinuityRow& r : rows) worst = std::max(worst, std::fabs(r.percent));
    // The water the first column passes on, against Q.
    const double firstColumn = sectionFlux(2) / (1000 * s.discharge);
    double highest = -1e9;
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) highest = std::max(highest, zval[i][j][1]);
    std::printf("%s: booked %.3f kg of c Q T %.3f kg (%+.2e %%); independent balance %+.2e %%; the table's "
                "Def,PST %.2e %% at its worst; first section %.5f Q; bed at most %.3f m\n",
                p.name, in, given, 100 * (in / given - 1), 100 * balance, worst, firstColumn, highest);
    EXPECT_NEAR(in, given, 1e-4 * given) << "booked inflow against c Q T";
    EXPECT_LT(std::fabs(balance), 1e-3) << "in " << given << " out " << out << " suspended " << suspended << " bed "
                                        << bedMass;
    EXPECT_LT(worst, 0.1) << "the table's Def,PST at its worst step";
}

// The rescaling (F 467) changes nothing here at any concentration (each
// column keeps its content across the rebuild): the heaviest case stands
// for it.
INSTANTIATE_TEST_SUITE_P(Flume, SedimentBalanceInflow,
                         ::testing::Values(InflowCase{"Light", 0.0005, 1}, InflowCase{"Medium", 0.002, 1},
                                           InflowCase{"Heavy", 0.006, 1}, InflowCase{"HeavyNoRescaling", 0.006, 0},
                                           // The flow solved at every step, as by default.
                                           InflowCase{"LightFlowEveryStep", 0.0005, 1, ""},
                                           InflowCase{"MediumFlowEveryStep", 0.002, 1, ""},
                                           InflowCase{"HeavyFlowEveryStep", 0.006, 1, ""},
                                           InflowCase{"HeavyFlowEveryStepNoRescaling", 0.006, 0, ""}),
                         [](const ::testing::TestParamInfo<InflowCase>& info) { return std::string(info.param.name); });

}  // namespace sediment_balance_inflow

namespace sediment_balance_dredging_deposit {

// A dredger keeps a window of the heavy-deposit flume (0.1 m/s, c 0.006,
// 120 steps of 5 s) at level 0 over T 0 600 while the sand settles in it,
// with the plain bed change on the grid points (F 255 0) and with the bed
// layers' levels (F 37 3, F 255 5). Each window either reaches its level
// or says at every step how much of what its K levels ask for it took, and
// what it says is what "bag_res" books; no dredging call moves a column
// outside the window, and none takes a window column below its level; the
// continuity table closes.
struct DepositWindow {
    const char* name;
    int j2;             // N 2 12 2 j2: one column across (3) or three (5)
    const char* model;  // data sets of the bed model
};

constexpr int Steps = 120;

std::string depositControl(const FlumeShape& s, const char* model, bool dredger) {
    FlumeShape sediment = s;
    sediment.iterations = Steps;
    std::string control =
        flumeControl(sediment, Depth,
                     std::string("F 33 5 3\nF 454 1000\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 1 D\nF 26 0.5\n"
                                 "M 1 1 0.006\n") +
                         model + (dredger ? "F 386 1 2\n" : ""));
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    return control;
}

// Mean bed level of every column of block 1, by (i, j).
std::vector<std::vector<double>> columnLevels() {
    const BlockRecord& r = BlockTable[1];
    std::vector<std::vector<double>> level(r.iend + 1, std::vector<double>(r.jend + 1, 0.0));
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            level[i][j] = 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
    return level;
}

// What each dredging call does to the columns outside the window, as the
// bed change of its step will set them: under the layer levels' bed change
// (F 255 5) every column from the mean over its corners of the layer levels
// around each corner, under the plain one (F 255 0) from its corner points,
// which the column changes (Bedmove) of the columns around it then move.
// The state of the stage before the call is compared with the one after it.
struct DredgingEffect {
    int i2 = 0, j2 = 0;  // the window's last grid lines; it starts at 2, 2
    bool layerLevels = false;
    std::vector<double> before, beforeMove;  // by (i, j) of block 1
    double largest = 0;                      // over the calls, m
    int calls = 0;
};
DredgingEffect Effect;

int bedCellOf(int i, int j) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells && Bcellb[b] > 0 ? b : 0;
}

bool outsideWindow(int i, int j) { return i <= 2 || i > Effect.i2 || j <= 2 || j > Effect.j2; }

// The level the step's bed change gives column (i, j), from the state now.
double rebuiltLevel(int i, int j) {
    const BlockRecord& r = BlockTable[1];
    if (!Effect.layerLevels) return 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
    double level = 0;
    for (int p = i - 1; p <= i; ++p)
        for (int q = j - 1; q <= j; ++q) {
            double sum = 0;
            int wet = 0;
            for (int a = p; a <= p + 1; ++a)
                for (int c = q; c <= q + 1; ++c)
                    if (a >= r.istart && a <= r.iend && c >= r.jstart && c <= r.jend)
                        if (const int b = bedCellOf(a, c)) sum += layerLevel(b, a, c), ++wet;
            level += 0.25 * (wet > 0 ? sum / wet : zval[p][q][1]);
        }
    return level;
}

void snapshotColumns(std::vector<double>& level, std::vector<double>& move) {
    const BlockRecord& r = BlockTable[1];
    const int rows = r.jend + 2;
    level.assign((r.iend + 2) * rows, 0.0);
    move.assign(level.size(), 0.0);
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            level[i * rows + j] = rebuiltLevel(i, j);
            if (const int b = bedCellOf(i, j)) move[i * rows + j] = Bedmove[b];
        }
}

void observeDredging(const char* stage) {
    if (std::string(stage) != "dredging") {
        snapshotColumns(Effect.before, Effect.beforeMove);
        return;
    }
    std::vector<double> after, afterMove;
    snapshotColumns(after, afterMove);
    const BlockRecord& r = BlockTable[1];
    const int rows = r.jend + 2;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            if (!outsideWindow(i, j)) continue;
            double change = std::fabs(after[i * rows + j] - Effect.before[i * rows + j]);
            // A column change moves the corners of its own column only.
            if (!Effect.layerLevels)
                for (int a = std::max(i - 1, r.istart); a <= std::min(i + 1, r.iend); ++a)
                    for (int c = std::max(j - 1, r.jstart); c <= std::min(j + 1, r.jend); ++c)
                        change += std::fabs(afterMove[a * rows + c] - Effect.beforeMove[a * rows + c]);
            Effect.largest = std::max(Effect.largest, change);
        }
    ++Effect.calls;
    Effect.before = after;
    Effect.beforeMove = afterMove;
}

class SedimentBalanceDredgingDeposit : public CaseFolderTest, public ::testing::WithParamInterface<DepositWindow> {
protected:
    void TearDown() override {
        setMorphologyTscStageObserver(nullptr);
        CaseFolderTest::TearDown();
    }
};

TEST_P(SedimentBalanceDredgingDeposit, WindowReachesItsLevelOrSaysWhatItTook) {
    const DepositWindow& w = GetParam();
    FlumeShape s = balanceFlume(0.0);
    s.discharge = 0.1;
    convergedFlow(s, 0.0);
    if (HasFatalFailure()) return;
    const int i1 = 2, i2 = 12, j1 = 2;

    // Without the dredger.
    runCaseInFolder(depositControl(s, w.model, false), flumeKoosurf(s, [](double) { return Depth; }));
    ASSERT_NE(readFolderFile("ravavu").find("Total change in bed levels"), std::string::npos);
    const std::vector<std::vector<double>> undredged = columnLevels();

    std::string bagger = "T 0 600\nN 2 12 2 " + std::to_string(w.j2) + "\n";
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= w.j2; ++j) bagger += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.0\n";
    std::ofstream("bagger") << bagger;
    Effect = DredgingEffect();
    Effect.i2 = i2;
    Effect.j2 = w.j2;
    Effect.layerLevels = std::string(w.model).find("F 255 5") != std::string::npos;
    setMorphologyTscStageObserver(observeDredging);
    runCaseInFolder(depositControl(s, w.model, true), flumeKoosurf(s, [](double) { return Depth; }));
    setMorphologyTscStageObserver(nullptr);
    const std::string log = readFolderFile("ravavu");
    ASSERT_NE(log.find("Total change in bed levels"), std::string::npos) << log.substr(log.size() - 2000);

    // The volumes "bag_res" books per step, by time.
    std::vector<std::pair<double, double>> booked;
    {
        std::ifstream in("bag_res");
        std::string line;
        while (std::getline(in, line)) {
            double t, v;
            if (std::sscanf(line.c_str(), "%lf, %lf", &t, &v) == 2) booked.emplace_back(t, -v);
        }
    }
    ASSERT_FALSE(booked.empty());
    double dredged = 0;
    for (const auto& b : booked) dredged += b.second;

    // Every warning: what the step took equals what "bag_res" books for it.
    const std::string warning = "Warning: dredging no. 1, window 1 ";
    int warnings = 0;
    double said = 0, asked = 0;
    bool lastStepShort = false;
    for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) {
        double took = -1, plan = -1, t = -1;
        const std::size_t from = log.find(" took ", at);
        ASSERT_EQ(std::sscanf(log.c_str() + from, " took %lf m3 of the %lf m3 its K levels ask for at time %lf", &took,
                              &plan, &t),
                  3);
        ++warnings;
        said += took;
        asked += plan;
        double step = -1;
        for (const auto& b : booked)
            if (std::fabs(b.first - t) < 1e-6) step = b.second;
        // "bag_res" writes six decimals.
        EXPECT_NEAR(took, step, 0.01 * plan + 1e-6) << "at time " << t;
        if (std::fabs(t - booked.back().first) < 1e-6) lastStepShort = true;
    }

    const std::vector<std::vector<double>> level = columnLevels();
    const BlockRecord& r = BlockTable[1];
    double outside = 0, inside = 0;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            if (i <= i1 || i > i2 || j <= j1 || j > w.j2) {
                outside = std::max(outside, std::fabs(level[i][j] - undredged[i][j]));
            }
            else
                inside = std::max(inside, level[i][j]);
        }
    // The dredging calls themselves move no column outside the window.
    EXPECT_GT(Effect.calls, 0);
    EXPECT_LT(Effect.largest, 1e-3) << "a dredging call moved a column outside the window";
    // Over the run the columns outside end near where they end without the
    // dredger, but not on it: the deeper window changes the flow and the
    // concentrations around it, and with them the deposit of the columns
    // beside it (about half a millimetre of their 0.24 m beside the
    // three-column windows). A bound on that response, not on the dredger.
    EXPECT_LT(outside, 1e-3) << "the columns outside the window drifted far from the run without the dredger";
    // No window column goes below its level: on the layer levels a column's
    // own layers, on the grid points its corners.
    double lowest = 1e9;
    for (int i = i1 + 1; i <= i2; ++i)
        for (int j = j1 + 1; j <= std::min(w.j2, r.jend); ++j)
            if (const int b = bedCellOf(i, j))
                lowest = std::min(lowest, Effect.layerLevels ? layerLevel(b, i, j) : level[i][j]);
    EXPECT_GT(lowest, -1e-3) << "a window column was dredged below its level";
    // A window that took its plan at the last step stands at its level.
    if (!lastStepShort) {
        EXPECT_LT(inside, 1e-3) << "no warning at the last step, but the window stands above its level";
    }
    const std::vector<ContinuityRow> rows = continuityRows(log);
    ASSERT_FALSE(rows.empty());
    double worst = 0;
    for (const ContinuityRow& row : rows) worst = std::max(worst, std::fabs(row.percent));
    EXPECT_LT(worst, 0.1) << "the table's Def,PST at its worst step";
    if (warnings > 0) {
        EXPECT_NEAR(said, dredged, 0.01 * dredged + 1e-5) << "the lines say what \"bag_res\" books";
    }
    std::printf("%s: dredged %.5f m3; %d warnings saying %.5f m3 taken of %.5f m3 asked; window at most %.4f m "
                "high, its lowest column at %.4f m, %s; columns outside moved at most %.2e m by the %d dredging calls, "
                "%.2e m against the run without the dredger; table's Def,PST %.2e %% at its worst\n",
                w.name, dredged, warnings, said, asked, inside, lowest,
                lastStepShort ? "short at the last step" : "took its plan at the last step", Effect.largest,
                Effect.calls, outside, worst);
}

INSTANTIATE_TEST_SUITE_P(
    Flume, SedimentBalanceDredgingDeposit,
    ::testing::Values(DepositWindow{"OneColumnGridPoints", 3, "F 37 2\n"},
                      DepositWindow{"ThreeColumnsGridPoints", 5, "F 37 2\n"},
                      DepositWindow{"OneColumnLayerLevels", 3, "F 37 3\nF 255 5\n"},
                      DepositWindow{"ThreeColumnsLayerLevels", 5, "F 37 3\nF 255 5\n"}),
    [](const ::testing::TestParamInfo<DepositWindow>& info) { return std::string(info.param.name); });

}  // namespace sediment_balance_dredging_deposit

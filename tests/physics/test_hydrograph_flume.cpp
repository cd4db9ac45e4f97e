// A flood wave through a 40 m rough flume with the level change of the top
// cells' stored water (F 36 50, F 419 2, F 271 2, the block correction K 5),
// started from the steady surface of the pressure rule. With a prescribed
// outflow the surface stays put at constant inflow, the stored volume
// follows the inflow minus the outflow, the peak travels between the dynamic
// and the kinematic wave speeds, and the flume returns to its steady state.
// With the level outlet (F 234 4, the reference the steady outlet level) the
// outflow is free: the surface stays put at constant inflow, the stored volume
// follows the inflow minus the water the outlet lets out, the outlet level is
// held near the reference through the wave, all of the wave's water leaves
// and the flume returns to its steady state. In a 200 m flume with the level
// outlet the peak travels between the dynamic and the kinematic wave speeds.
#include "physics/flume_physics.h"
#include "core/flow/water_balance.h"

#include "support/case_folder.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/pressure_group_sources.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace hydrograph_flume_test {

namespace {

class HydrographFlume : public CaseFolderTest {};

constexpr double Roughness = 0.01;
constexpr double Q0 = 0.5;
constexpr double RiseStart = 50, RiseTime = 60, OutflowLag = 25;
constexpr int Steps = 350;

FlumeShape hydrographFlume() {
    FlumeShape s;
    s.length = 40.0;
    s.width = 2.0;
    s.columnsX = 40;
    s.columnsY = 4;
    s.layers = 10;
    s.slope = 0.001;
    s.discharge = Q0;
    s.roughness = Roughness;
    return s;
}

// Q0, rising linearly to 2 Q0 and falling back to Q0 within 2 RiseTime.
double hydrograph(double t) {
    const double s = t - RiseStart;
    if (s <= 0 || s >= 2 * RiseTime) return Q0;
    return Q0 * (1.0 + (s < RiseTime ? s : 2 * RiseTime - s) / RiseTime);
}

double outflow(double t) { return hydrograph(t - OutflowLag); }
double baseOutflow(double) { return Q0; }

// Grid lines of the monitored levels (middle of the flume's width): x = 1,
// 10, 20, 30 and 40 m in the 40 m flume.
const std::vector<int> IssueFlumeLines = {2, 11, 21, 31, 41};

// Inflow and outflow series at their break points, the level series (the
// reference of a level outlet), the inflow concentration of sand when `sand`
// is not negative, and the monitoring: mean depth, the levels at grid lines
// `lines` in the middle of the flume.
std::string timei(double level, double (*out)(double) = outflow, const std::vector<int>& lines = IssueFlumeLines,
                  int middle = 3, double sand = -1) {
    std::vector<double> times = {0, RiseStart, RiseStart + RiseTime, RiseStart + 2 * RiseTime};
    for (int k = 1; k < 4; ++k) times.push_back(times[k] + OutflowLag);
    times.push_back(100000);
    std::sort(times.begin(), times.end());
    std::string text;
    char line[160];
    for (double t : times) {
        std::snprintf(line, sizeof line, "I %g %.9f %.9f %.6f %.6f", t, hydrograph(t), out(t), level, level);
        text += line;
        if (sand >= 0) text += " " + std::to_string(sand);
        text += "\n";
    }
    text += "O 0 " + std::to_string(2 + lines.size()) + "\nr 0\n";
    for (int i : lines) text += "h " + std::to_string(i) + " " + std::to_string(middle) + "\n";
    return text + "g 0\n";
}

constexpr int MaxSections = 8;

struct Row {
    double t, depth, level[MaxSections];
};

std::vector<Row> timeoRows(int sections) {
    std::vector<Row> rows;
    std::ifstream in("timeo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Row r{};
        if (!(s >> r.t >> r.depth)) continue;
        int k = 0;
        while (k < sections && s >> r.level[k]) ++k;
        if (k == sections) rows.push_back(r);
    }
    return rows;
}

// Time of the highest level of section k, refined by a parabola.
double peakTime(const std::vector<Row>& rows, int k) {
    size_t top = 0;
    for (size_t n = 1; n < rows.size(); ++n)
        if (rows[n].level[k] > rows[top].level[k]) top = n;
    if (top == 0 || top + 1 >= rows.size()) return rows[top].t;
    const double a = rows[top - 1].level[k], b = rows[top].level[k], c = rows[top + 1].level[k];
    const double bend = a - 2 * b + c;
    return rows[top].t + (bend != 0 ? 0.5 * (a - c) / bend : 0.0) * (rows[top].t - rows[top - 1].t);
}

// The steady surface of the pressure rule, kept by letter H (koosurf.t)
// with the result file, and the mean level of the outlet's top cells; run
// once, the wave runs read it back (letter R).
struct SteadyStart {
    bool converged = false;
    std::string surface, result;
    double outletLevel = 0;
};

SteadyStart runSteadyStart(FlumeShape s, int iterations = 20000) {
    SteadyStart k;
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    s.iterations = iterations;
    s.interval = 1000;
    // The water-level reference column (F 91): one next to the outlet.
    const std::string reference = "F 91 " + std::to_string(s.columnsX) + " " + std::to_string(s.columnsY) + "\n";
    std::string control =
        flumeControl(s, s.bed(0.0) + h0, "F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\n" + reference + "K 2 0 1\n");
    control.replace(control.find("F 2 YW\n"), 7, "F 2 YWH\n");
    runCaseInFolder(control, flumeKoosurf(s, [&](double x) { return s.bed(x) + h0; }));
    k.converged = readFolderFile("ravavu").find("Solution converged") != std::string::npos;
    k.surface = readFolderFile("koosurf.t");
    k.result = readFolderFile("result.end");
    const DischargeGroup& out = DischargeGroups[2];
    double tops = 0;
    int count = 0;
    for (int q = 0; q < out.surfno; ++q) {
        const int f = out.surflist[q], c = Fcell1[f] ? Fcell1[f] : Fcell2[f];
        if (Ccellt[c] == 0) tops += Czcenter[c] + Ckdist[c], ++count;
    }
    k.outletLevel = count > 0 ? tops / count : 0;
    return k;
}

// The 40 m flume's steady start, shared by its wave runs.
const SteadyStart& steadyStart() {
    static const SteadyStart start = runSteadyStart(hydrographFlume());
    return start;
}

// Runs the wave from the steady start with the outflow setting `outlet`
// (and any further data sets), as the run letters after the grid and the
// restart (W the flow, S the sediment run).
std::vector<Row> runWave(const FlumeShape& s, const SteadyStart& start, const std::string& series,
                         const std::string& outlet, int steps = Steps, int sections = 5, char run = 'W') {
    if (!start.converged || start.surface.empty()) return {};
    std::ofstream("result") << start.result;
    std::ofstream("timei") << series;
    FlumeShape wave = s;
    wave.iterations = steps;
    wave.interval = 1;
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    std::string control = flumeControl(wave, s.bed(0.0) + h0,
                                       "F 33 1 30\nF 36 50\nF 105 1\nF 419 2\nF 271 2\nK 5 0 0 0 1 0 0\n" + outlet);
    control.replace(control.find("F 2 YW\n"), 7, std::string("F 2 YR") + run + "\n");
    runCaseInFolder(control, start.surface);
    return timeoRows(sections);
}

// The water that left through the outlet (group 2) in each time step, as its
// faces handed it out on the step's last pass (m3/s), by the step's time.
struct StepOutflow {
    double t, q;
};
std::vector<StepOutflow> StepOutflows;

void keepStepOutflow() { StepOutflows.push_back({stimet, -0.001 * groupSourceDischarge(2)}); }

struct OutflowRecording {
    OutflowRecording() {
        StepOutflows.clear();
        setOuterStepObserver(keepStepOutflow);
    }
    ~OutflowRecording() { setOuterStepObserver(nullptr); }
};

// The n-th "Water balance" line of the log, counted from 0 ("" when there is none).
std::string balanceLineText(const std::string& log, int n) {
    std::istringstream text(log);
    std::string line;
    while (std::getline(text, line))
        if (line.rfind("Water balance", 0) == 0 && n-- == 0) return line;
    return "";
}

// Travel times over 20 m of the dynamic wave at the peak flow (U + sqrt(g h)
// at 2 Q0) and of the kinematic wave (1.5 U of a wide rough channel) at Q0.
struct TravelEstimates {
    double dynamic, kinematic;
};
TravelEstimates travelEstimates(const FlumeShape& s) {
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    const double h2 = lawNormalDepth(2 * Q0, s.width, s.slope, Roughness);
    const double u0 = Q0 / (s.width * h0), u2 = 2 * Q0 / (s.width * h2);
    return {20.0 / (u2 + std::sqrt(Gravity * h2)), 20.0 / (1.5 * u0)};
}

// Largest change of any monitored level while the inflow is constant.
double driftBeforeTheWave(const std::vector<Row>& rows, int sections = 5) {
    double drift = 0;
    for (const Row& r : rows)
        for (int k = 0; k < sections && r.t <= RiseStart; ++k)
            drift = std::max(drift, std::fabs(r.level[k] - rows[0].level[k]));
    return drift;
}

// Largest difference of the last levels from those before the wave.
double returnAfterTheWave(const std::vector<Row>& rows) {
    const Row* before = &rows.front();
    for (const Row& r : rows)
        if (r.t <= RiseStart) before = &r;
    double back = 0;
    for (int k = 0; k < 5; ++k) back = std::max(back, std::fabs(rows.back().level[k] - before->level[k]));
    return back;
}

}  // namespace

TEST_F(HydrographFlume, StoresAndCarriesAFloodWave) {
    const FlumeShape s = hydrographFlume();
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    ASSERT_TRUE(steadyStart().converged) << "no steady start";
    const std::vector<Row> rows = runWave(s, steadyStart(), timei(s.bed(s.length) + h0), "");
    ASSERT_GE(rows.size(), static_cast<size_t>(Steps - 1)) << readFolderFile("ravavu");

    // Constant inflow: every level stays where the steady run left it.
    const double drift = driftBeforeTheWave(rows);
    EXPECT_LT(drift, 1e-3);

    // Stored volume (the columns have equal areas) against the inflow minus
    // the outflow of the steps before; the row of time t is written as the
    // step of time t begins.
    const double dt = rows[1].t - rows[0].t, area = s.length * s.width;
    std::vector<double> stored, expected;
    double sum = 0, largest = 0;
    for (const Row& r : rows) {
        stored.push_back(area * (r.depth - rows[0].depth));
        expected.push_back(sum);
        sum += (hydrograph(r.t) - outflow(r.t)) * dt;
        largest = std::max(largest, std::fabs(stored.back()));
    }
    double worst = 0;
    for (size_t n = 0; n < rows.size(); ++n) worst = std::max(worst, std::fabs(stored[n] - expected[n]));
    EXPECT_GT(largest, 5.0);
    EXPECT_LT(worst, 0.01 * largest) << "largest stored " << largest << " m3";

    // Peak from x = 10 m to 30 m: between the dynamic and the kinematic wave.
    const auto [dynamic, kinematic] = travelEstimates(s);
    const double travel = peakTime(rows, 3) - peakTime(rows, 1);
    EXPECT_GT(travel, dynamic);
    EXPECT_LT(travel, kinematic);

    // Back to the steady state.
    const double back = returnAfterTheWave(rows);
    EXPECT_LT(back, 1e-3);

    std::printf("level drift at constant inflow %.2e m; stored volume within %.4f of %.3f m3; peak travel %.2f s "
                "(dynamic %.2f s, kinematic %.2f s); return within %.2e m\n",
                drift, worst, largest, travel, dynamic, kinematic, back);
}

// The level outlet: the outlet's faces take their cells' outflux or the
// share of the base discharge, whichever the outlet level asks for, so the
// outflow is the flow's own. The reference is the outlet level of the steady
// start, the outflow series the base discharge.
TEST_F(HydrographFlume, LevelOutletLetsTheFloodWaveOut) {
    const FlumeShape s = hydrographFlume();
    ASSERT_TRUE(steadyStart().converged) << "no steady start";
    const double reference = steadyStart().outletLevel;
    std::vector<Row> rows;
    {
        const OutflowRecording recording;
        rows = runWave(s, steadyStart(), timei(reference, baseOutflow), "F 234 4\n");
    }
    ASSERT_GE(rows.size(), static_cast<size_t>(Steps - 1)) << readFolderFile("ravavu");

    const double drift = driftBeforeTheWave(rows);
    EXPECT_LT(drift, 1e-3);

    // All of the wave's water (Q0 60 s = 30 m3) has left: the stored volume
    // is back where it started, however much the wave stored on the way.
    const double area = s.length * s.width;
    double largest = 0;
    for (const Row& r : rows) largest = std::max(largest, area * (r.depth - rows[0].depth));
    const double left = area * (rows.back().depth - rows[0].depth);
    EXPECT_GT(largest, 2.0);
    EXPECT_LT(std::fabs(left), 0.01 * largest) << "largest stored " << largest << " m3";

    // At every step the stored volume is the inflow minus the water the
    // outlet let out, summed over the steps before.
    const double dt = rows[1].t - rows[0].t;
    double sum = 0, worst = 0, outflowPeak = 0;
    size_t step = 0;
    for (const Row& r : rows) {
        worst = std::max(worst, std::fabs(area * (r.depth - rows[0].depth) - sum));
        while (step < StepOutflows.size() && StepOutflows[step].t < r.t - 1e-6) ++step;
        ASSERT_LT(step, StepOutflows.size()) << "no outflow kept for the step of " << r.t << " s";
        ASSERT_NEAR(StepOutflows[step].t, r.t, 1e-6) << "no outflow kept for the step of " << r.t << " s";
        sum += (hydrograph(r.t) - StepOutflows[step].q) * dt;
        outflowPeak = std::max(outflowPeak, StepOutflows[step].q);
    }
    EXPECT_LT(worst, 0.01 * largest) << "largest stored " << largest << " m3";
    EXPECT_GT(outflowPeak, 1.2 * Q0);

    // The wave runs down the flume and flattens; the outlet level stays near
    // the reference: its rise is a small part of the rise of the normal depth.
    // The outlet level rises early in the wave and falls back as the outlet
    // cells' outflux grows, which brings the peak near the outlet forward
    // (from 10 to 30 m in 4.5 s; the dynamic estimate is 6.2 s, a
    // one-dimensional computation with the outlet level fixed, kobru_wave
    // --one-d, 6.2 s), so
    // only the kinematic bound is asserted here. No reach of 20 m is clear of
    // the outlet: the wave of a 60 s rise is some 200 m long, and a signal
    // runs to the outlet and back within the rise (40 to 51 s). The lower
    // bound is asserted in the long flume below.
    const Row* before = &rows.front();
    for (const Row& r : rows)
        if (r.t <= RiseStart) before = &r;
    double rise[5] = {0, 0, 0, 0, 0};
    for (const Row& r : rows)
        for (int k = 0; k < 5; ++k) rise[k] = std::max(rise[k], r.level[k] - before->level[k]);
    for (int k = 1; k < 4; ++k) {
        EXPECT_GT(peakTime(rows, k), peakTime(rows, k - 1)) << "section " << k;
        EXPECT_LT(rise[k], rise[k - 1]) << "section " << k;
    }
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    const double h2 = lawNormalDepth(2 * Q0, s.width, s.slope, Roughness);
    EXPECT_LT(rise[4], 0.25 * (h2 - h0));
    const auto [dynamic, kinematic] = travelEstimates(s);
    const double travel = peakTime(rows, 3) - peakTime(rows, 1);
    EXPECT_LT(travel, kinematic);

    const double back = returnAfterTheWave(rows);
    EXPECT_LT(back, 1e-3);

    std::printf("stored volume within %.4f m3 of inflow minus outflow; largest outflow %.3f m3/s\n", worst,
                outflowPeak);
    std::printf("level drift at constant inflow %.2e m (reference %.4f m); stored at most %.3f m3, at the end "
                "%.4f m3; rises %.1f %.1f %.1f %.1f %.1f mm; peak travel %.2f s (dynamic %.2f s, kinematic "
                "%.2f s); return within %.2e m\n",
                drift, reference, largest, left, 1000 * rise[0], 1000 * rise[1], 1000 * rise[2], 1000 * rise[3],
                1000 * rise[4], travel, dynamic, kinematic, back);

    // The balance read from the log alone: one line per step, the inflow of
    // the series, the outflow the outlet faces let out, and the water stored
    // since the start equal to the inflow minus the outflow summed over the steps.
    const std::vector<WaterBalanceLine> lines = waterBalanceLines(readFolderFile("ravavu"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(Steps));
    double booked = 0, worstBooking = 0, worstInflow = 0, worstOutflow = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const WaterBalanceLine& b = lines[n];
        booked += (b.in - b.out) * dt;
        worstBooking = std::max(worstBooking, std::fabs(b.sinceStart - booked));
        worstInflow = std::max(worstInflow, std::fabs(b.in - hydrograph(b.t)));
        if (n < StepOutflows.size()) worstOutflow = std::max(worstOutflow, std::fabs(b.out - StepOutflows[n].q));
    }
    std::printf("%s\n", balanceLineText(readFolderFile("ravavu"), 100).c_str());
    std::printf("log balance: stored since the start within %.4f m3 of the booked inflow minus outflow; inflow "
                "within %.2e, outflow within %.2e m3/s\n",
                worstBooking, worstInflow, worstOutflow);
    EXPECT_LT(worstBooking, 0.01 * largest);
    EXPECT_LT(worstInflow, 1e-3 * Q0);
    EXPECT_LT(worstOutflow, 1e-5 * Q0);
}

// The flood wave carrying sand through the sediment run (F 37 1, sand of
// 0.3 mm falling at 0.04 m/s, 1e-4 in the inflow, the grid rebuilt under the
// moving surface and bed every step): the water the reach stores takes its
// sand along, so the continuity table adds up at every step of the wave,
// with the level outlet and with the prescribed outflow; and the sand of the
// inflow series (c Q T), less what the outlet let out, the suspended sand and
// the bed measured on the grid, is zero at the end.
TEST_F(HydrographFlume, FloodWaveCarryingSandKeepsItsBalanceAtEveryStep) {
    const FlumeShape s = hydrographFlume();
    ASSERT_TRUE(steadyStart().converged) << "no steady start";
    constexpr double Sand = 1e-4, SandDensity = 2650, SolidFraction = 0.5;
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    const std::string sand = "S 1 0.0003 0.04\nN 0 1 1.0\nF 37 1\nF 26 0.5\nF 222 0\nF 1 D\n";
    struct Outlet {
        const char* name;
        std::string series, sets;
    };
    const Outlet outlets[] = {
        {"level outlet", timei(steadyStart().outletLevel, baseOutflow, IssueFlumeLines, 3, Sand), "F 234 4\n"},
        {"prescribed outflow", timei(s.bed(s.length) + h0, outflow, IssueFlumeLines, 3, Sand), ""}};
    for (const Outlet& o : outlets) {
        SCOPED_TRACE(o.name);
        const std::vector<Row> levels = runWave(s, steadyStart(), o.series, o.sets + sand, Steps, 5, 'S');
        const std::string log = readFolderFile("ravavu");
        const std::vector<ContinuityRow> rows = continuityRows(log);
        ASSERT_GE(rows.size(), static_cast<size_t>(Steps)) << log.substr(log.size() - 2000);

        // The wave stored water in the reach.
        double stored = 0;
        for (const Row& r : levels) stored = std::max(stored, s.length * s.width * (r.depth - levels.front().depth));
        EXPECT_GT(stored, 2.0) << "m3";

        double worst = 0, largest = 0;
        for (const ContinuityRow& r : rows) {
            const double terms = r.largestTerm(InitialSuspendedMass[1]);
            largest = std::max(largest, terms);
            worst = std::max(worst, std::fabs(r.defect) / std::max(terms, 1e-6));
        }
        EXPECT_GT(largest, 10.0) << "kg";
        EXPECT_LT(worst, 0.005);

        double inflow = 0;  // c Q T of the series over the run
        const int pieces = 100 * Steps;
        for (int n = 0; n < pieces; ++n) inflow += hydrograph((n + 0.5) * Steps / pieces) * Steps / pieces;
        inflow *= Sand * SandDensity;
        double suspended = 0, bed = 0;
        for (int c = 1; c <= NoCells; ++c) suspended += Cconc[1][c] * Cvol[c];
        const BlockRecord& b = BlockTable[1];
        for (int i = b.istart; i <= b.iend; ++i)
            for (int j = b.jstart; j <= b.jend; ++j)
                bed += areaij[i][j] * 0.25 *
                       (zval[i][j][1] - Surfaces[0][i][j] + zval[i - 1][j][1] - Surfaces[0][i - 1][j] +
                        zval[i][j - 1][1] - Surfaces[0][i][j - 1] + zval[i - 1][j - 1][1] - Surfaces[0][i - 1][j - 1]);
        const double independent = inflow - FractionOutflowMass[1] - (suspended * SandDensity - InitialSuspendedMass[1]) -
                                   bed * SandDensity * SolidFraction;
        EXPECT_LT(std::fabs(independent), 0.005 * largest)
            << "inflow " << inflow << " kg, outflow " << FractionOutflowMass[1] << " kg, suspended "
            << suspended * SandDensity << " kg, bed " << bed * SandDensity * SolidFraction << " kg";
        std::printf("%s: stored at most %.2f m3; the table's Defect at most %.2e of its largest term (%.1f kg); c Q T "
                    "%.2f kg, the balance at the end %.3f kg\n",
                    o.name, stored, worst, largest, inflow, independent);
    }
}

// The level outlet in a flume five times as long (2 m columns, two across,
// six layers): from 20 m to 80 m the reaches are clear of the inlet and of
// the outlet, and the peak runs each 20 m in a time between the dynamic wave
// at the peak flow and the kinematic wave at the base flow. (A 60 s rise
// makes a wave some 200 m long; in the 40 m flume the outlet shapes the peak
// times everywhere.)
TEST_F(HydrographFlume, PeakTravelsBetweenTheWaveSpeedsInALongFlume) {
    FlumeShape s = hydrographFlume();
    s.length = 200;
    s.columnsX = 100;
    s.columnsY = 2;
    s.layers = 6;
    const SteadyStart start = runSteadyStart(s, 40000);
    ASSERT_TRUE(start.converged) << "no steady start";

    // Levels at x = 2, 20, 40, 60, 80 and 120 m; the run ends once the peak
    // has passed 120 m.
    const std::vector<int> lines = {2, 11, 21, 31, 41, 61};
    const int sections = static_cast<int>(lines.size()), steps = 170;
    const std::vector<Row> rows = runWave(s, start, timei(start.outletLevel, baseOutflow, lines, 2), "F 234 4\n",
                                          steps, sections);
    ASSERT_GE(rows.size(), static_cast<size_t>(steps - 1)) << readFolderFile("ravavu");

    const double drift = driftBeforeTheWave(rows, sections);
    EXPECT_LT(drift, 1e-3);

    double peak[MaxSections];
    for (int k = 0; k < sections; ++k) peak[k] = peakTime(rows, k);
    for (int k = 1; k < sections; ++k) EXPECT_GT(peak[k], peak[k - 1]) << "section " << k;

    const auto [dynamic, kinematic] = travelEstimates(s);
    std::printf("level drift at constant inflow %.2e m; peak travel 20->40 m %.2f s, 40->60 m %.2f s, 60->80 m "
                "%.2f s (dynamic %.2f s, kinematic %.2f s)\n",
                drift, peak[2] - peak[1], peak[3] - peak[2], peak[4] - peak[3], dynamic, kinematic);
    for (int k = 1; k <= 3; ++k) {
        const double travel = peak[k + 1] - peak[k];
        EXPECT_GT(travel, dynamic) << "reach from section " << k;
        EXPECT_LT(travel, kinematic) << "reach from section " << k;
    }
}

}  // namespace hydrograph_flume_test
}  // namespace

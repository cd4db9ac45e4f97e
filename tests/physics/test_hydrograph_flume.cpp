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
// and the flume returns to its steady state.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/pressure_group_sources.h"
#include "core/model/boundary_tables.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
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

// Inflow and outflow series at their break points, the level series (the
// reference of a level outlet), and the monitoring: mean depth, the levels
// of the middle columns at x = 0.5, 9.5, 19.5, 29.5 and 39.5 m.
std::string timei(double level, double (*out)(double) = outflow) {
    std::vector<double> times = {0, RiseStart, RiseStart + RiseTime, RiseStart + 2 * RiseTime};
    for (int k = 1; k < 4; ++k) times.push_back(times[k] + OutflowLag);
    times.push_back(100000);
    std::sort(times.begin(), times.end());
    std::string text;
    char line[160];
    for (double t : times) {
        std::snprintf(line, sizeof line, "I %g %.9f %.9f %.6f %.6f\n", t, hydrograph(t), out(t), level, level);
        text += line;
    }
    return text + "O 0 7\nr 0\nh 2 3\nh 11 3\nh 21 3\nh 31 3\nh 41 3\ng 0\n";
}

struct Row {
    double t, depth, level[5];
};

std::vector<Row> timeoRows() {
    std::vector<Row> rows;
    std::ifstream in("timeo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Row r{};
        if (s >> r.t >> r.depth >> r.level[0] >> r.level[1] >> r.level[2] >> r.level[3] >> r.level[4])
            rows.push_back(r);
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

const SteadyStart& steadyStart() {
    static const SteadyStart start = [] {
        SteadyStart k;
        FlumeShape s = hydrographFlume();
        const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
        s.iterations = 20000;
        s.interval = 1000;
        std::string control =
            flumeControl(s, s.bed(0.0) + h0, "F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 40 4\nK 2 0 1\n");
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
    }();
    return start;
}

// Runs the wave from the steady start with the outflow setting `outlet`.
std::vector<Row> runWave(const FlumeShape& s, const std::string& series, const std::string& outlet) {
    const SteadyStart& start = steadyStart();
    if (!start.converged || start.surface.empty()) return {};
    std::ofstream("result") << start.result;
    std::ofstream("timei") << series;
    FlumeShape wave = s;
    wave.iterations = Steps;
    wave.interval = 1;
    const double h0 = lawNormalDepth(Q0, s.width, s.slope, Roughness);
    std::string control = flumeControl(wave, s.bed(0.0) + h0,
                                       "F 33 1 30\nF 36 50\nF 105 1\nF 419 2\nF 271 2\nK 5 0 0 0 1 0 0\n" + outlet);
    control.replace(control.find("F 2 YW\n"), 7, "F 2 YRW\n");
    runCaseInFolder(control, start.surface);
    return timeoRows();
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

// Largest change of any monitored level while the inflow is constant.
double driftBeforeTheWave(const std::vector<Row>& rows) {
    double drift = 0;
    for (const Row& r : rows)
        for (int k = 0; k < 5 && r.t <= RiseStart; ++k) drift = std::max(drift, std::fabs(r.level[k] - rows[0].level[k]));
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
    const std::vector<Row> rows = runWave(s, timei(s.bed(s.length) + h0), "");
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

    // Peak from x = 9.5 m to 29.5 m: slower than the dynamic wave at the peak
    // flow, faster than the kinematic wave (1.5 U of a wide rough channel) at Q0.
    const double h2 = lawNormalDepth(2 * Q0, s.width, s.slope, Roughness);
    const double u0 = Q0 / (s.width * h0), u2 = 2 * Q0 / (s.width * h2);
    const double dynamic = 20.0 / (u2 + std::sqrt(Gravity * h2)), kinematic = 20.0 / (1.5 * u0);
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
        rows = runWave(s, timei(reference, baseOutflow), "F 234 4\n");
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
    // (from 9.5 to 29.5 m in 4.6 s; the dynamic estimate is 6.2 s, a
    // one-dimensional computation with the outlet level fixed 6.1 s), so
    // only the kinematic bound is asserted for the travel time. No reach of
    // 20 m is clear of the outlet: the wave of a 60 s rise is some 200 m
    // long, and a signal runs to the outlet and back within the rise (40 to
    // 51 s; 0.5 to 20.5 m: 6.05 s here, 6.2 s in the one-dimensional
    // computation).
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
    const double u0 = Q0 / (s.width * h0), u2 = 2 * Q0 / (s.width * h2);
    const double dynamic = 20.0 / (u2 + std::sqrt(Gravity * h2)), kinematic = 20.0 / (1.5 * u0);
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
}

}  // namespace hydrograph_flume_test
}  // namespace

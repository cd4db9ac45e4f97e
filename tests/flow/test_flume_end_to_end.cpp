// End to end: a steady run of a straight rigid-lid flume from the control
// file to the converged flow field, as a user runs it (run letters Y and W).
// The flume is 10 m long and 1 m wide (20 x 5 columns), the bed falls by
// 0.001, the water level is fixed at 0.3 m and 0.1 m3/s enters through the
// automatic inflow group and leaves through the outflow group.
#include "support/case_folder.h"

#include "core/run/run_control.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pending_calls.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double Discharge = 0.1;   // m3/s
constexpr double WaterLevel = 0.3;  // m
constexpr double Length = 10.0, Width = 1.0, Slope = 0.001;

std::string flumeKoosurf() {
    std::string s;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 6; ++j) {
            const double x = 0.5 * (i - 1), y = 0.2 * (j - 1);
            std::snprintf(line, sizeof line, "%d %d %lf %lf %lf %lf\n", i, j, x, y, Slope * (Length - x), WaterLevel);
            s += line;
        }
    return s;
}

std::string flumeControl(int threads, const std::string& extra = "") {
    std::string s =
        "T   Straight flume with a rigid lid\n"
        "F 2 YW\n"
        "G 1 23 8 11 1\n"
        "W 1 50.0 0.1 0.3\n"
        "F 36 0\n"
        "F 64 11\n"
        "F 314 1 1\n"
        "F 237 1 0.1\n"
        "F 237 2 0.1\n"
        "K 1 3000 50\n";
    if (threads > 0) s += "F 206 " + std::to_string(threads) + "\n";
    return s + extra;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Net outflow of a cell through its six faces (kg/s).
double cellOutflow(int c) {
    const int faces[6] = {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c], Csurft[c], Csurfb[c]};
    double out = 0;
    for (int f : faces) {
        if (f <= 0) continue;
        out += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
    }
    return out;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

class FlumeEndToEnd : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(FlumeEndToEnd, SteadyRunConvergesToTheUniformFlowOfItsDischarge) {
    writeFile("control", flumeControl(GetParam()));
    writeFile("koosurf", flumeKoosurf());
    setPendingCallObserver(nullptr);
    initial();

    const std::string text = log();
    EXPECT_TRUE(contains(text, "Solution converged\n")) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    EXPECT_FALSE(contains(text, "Solution diverged")) << text;
    EXPECT_FALSE(contains(text, "Error in continuity")) << text;
    ASSERT_GT(NoCells, 0);

    // Mass balance of every cell away from the inflow and outflow columns.
    double worst = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Cxcenter[c] < 0.5 || Cxcenter[c] > Length - 0.5) continue;
        worst = std::fmax(worst, std::fabs(cellOutflow(c)));
    }
    EXPECT_LT(worst, 1e-5 * 1000.0 * Discharge);

    // Mid-channel section: the cells of the column row just upstream of x = 5.
    const double xs = 4.75;
    double flux = 0, area = 0, uArea = 0, cellArea = 0;
    std::vector<int> centre;  // the column at y = 0.5, bed upward
    for (int c = 1; c <= NoCells; ++c) {
        if (!near(Cxcenter[c], xs)) continue;
        const int f = Csurfe[c];
        ASSERT_GT(f, 0);
        flux += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
        area += Fareas[f];
        uArea += Cxvel[c] * Careax[c];
        cellArea += Careax[c];
        if (near(Cycenter[c], 0.5) && Ccellb[c] == 0)
            for (int k = c; k > 0; k = Ccellt[k]) centre.push_back(k);
    }
    const double depth = WaterLevel - Slope * (Length - 5.0);
    EXPECT_NEAR(area, Width * depth, 0.01 * Width * depth);
    EXPECT_NEAR(flux, 1000.0 * Discharge, 0.01 * 1000.0 * Discharge);
    const double mean = Discharge / area;
    EXPECT_NEAR(uArea / cellArea, mean, 0.02 * mean);

    // The velocity grows from the bed to the surface, with the surface value
    // above the depth mean by the share a logarithmic profile gives.
    ASSERT_GE(centre.size(), 5u);
    for (size_t k = 1; k < centre.size(); ++k)
        EXPECT_GT(Cxvel[centre[k]], Cxvel[centre[k - 1]]) << "level " << k;
    EXPECT_LT(Cxvel[centre.front()], mean);
    const double surfaceRatio = Cxvel[centre.back()] / mean;
    EXPECT_GT(surfaceRatio, 1.05);
    EXPECT_LT(surfaceRatio, 1.35);
    for (int k : centre) EXPECT_LT(std::fabs(Cyvel[k]), 0.01 * mean);

    // The pressure drop along the reach away from the ends balances the wall
    // shear: its slope lies between the Strickler slopes of the rough bed
    // alone and of the whole wetted perimeter (the side walls are smooth).
    auto meanPressure = [](double x) {
        double pv = 0, v = 0;
        for (int c = 1; c <= NoCells; ++c)
            if (near(Cxcenter[c], x)) pv += Cpres[c] * Cvol[c], v += Cvol[c];
        return v > 0 ? pv / v : 0.0;
    };
    const double x1 = 2.75, x2 = 7.25;
    const double slope = (meanPressure(x1) - meanPressure(x2)) / (9810.0 * (x2 - x1));
    auto strickler = [mean](double radius) { return std::pow(mean / (50.0 * std::pow(radius, 2.0 / 3.0)), 2.0); };
    EXPECT_GT(slope, 0.8 * strickler(depth));
    EXPECT_LT(slope, 1.25 * strickler(Width * depth / (Width + 2 * depth)));
}

// Serial assembly and the chunked OpenMP forms.
INSTANTIATE_TEST_SUITE_P(Forms, FlumeEndToEnd, ::testing::Values(0, 2));

namespace {

struct FlumeRun {
    bool converged = false;
    int iterations = 0;
    double discharge = 0, meanVelocity = 0;
};

class FlumeCorrections : public CaseFolderTest {
protected:
    // Runs the flume with the extra data sets; the discharge and the mean
    // velocity through the section just upstream of x = 5.
    FlumeRun run(const std::string& extra) {
        resetCaseState();
        writeFile("control", flumeControl(0, extra));
        writeFile("koosurf", flumeKoosurf());
        setPendingCallObserver(nullptr);
        initial();
        FlumeRun r;
        const std::string text = log();
        r.converged = contains(text, "Solution converged\n") && !contains(text, "Solution diverged");
        r.iterations = Iter;
        double area = 0, uArea = 0;
        for (int c = 1; c <= NoCells; ++c) {
            if (!near(Cxcenter[c], 4.75)) continue;
            const int f = Csurfe[c];
            if (f <= 0) continue;
            r.discharge += (Fcell1[f] == c ? Fflux[f] : -Fflux[f]) / 1000.0;
            area += Fareas[f];
            uArea += Cxvel[c] * Careax[c];
        }
        r.meanVelocity = area > 0 ? uArea / area : 0.0;
        return r;
    }
};

}  // namespace

// The block correction (K 5 1) and the multigrid correction (K 5 10 on four
// levels) of the pressure correction reach the same uniform flow in fewer
// outer iterations than the point solver alone.
TEST_F(FlumeCorrections, PressureCorrectionAcceleratorsConvergeFasterToTheSameFlow) {
    const FlumeRun plain = run("");
    ASSERT_TRUE(plain.converged);
    struct Case {
        const char* name;
        const char* extra;
    } cases[] = {
        {"block correction", "K 5 0 0 0 1 0 0\n"},
        {"multigrid", "K 5 0 0 0 10 0 0\nF 168 4\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const FlumeRun r = run(k.extra);
        EXPECT_TRUE(r.converged);
        EXPECT_LT(r.iterations, plain.iterations);
        EXPECT_NEAR(r.discharge, Discharge, 0.01 * Discharge);
        EXPECT_NEAR(r.meanVelocity, plain.meanVelocity, 0.01 * plain.meanVelocity);
    }
}

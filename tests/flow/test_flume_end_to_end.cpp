// End to end: a steady run of a straight rigid-lid flume from the control
// file to the converged flow field, as a user runs it (run letters Y and W).
// The flume is 10 m long and 1 m wide (20 x 5 columns), the bed falls by
// 0.001, the water level is fixed at 0.3 m and 0.1 m3/s enters through the
// automatic inflow group and leaves through the outflow group.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/run/run_control.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace flume_end_to_end_test {

namespace {

constexpr double Discharge = 0.1;   // m3/s
constexpr double WaterLevel = 0.3;  // m
constexpr double Length = 10.0, Width = 1.0, Slope = 0.001;

FlumeShape flume(int threads) {
    FlumeShape s;
    s.length = Length;
    s.width = Width;
    s.columnsX = 20;
    s.columnsY = 5;
    s.layers = 9;
    s.slope = Slope;
    s.discharge = Discharge;
    s.iterations = 3000;
    s.interval = 50;
    s.threads = threads;
    return s;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

class FlumeEndToEnd : public CaseFolderTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(FlumeEndToEnd, SteadyRunConvergesToTheUniformFlowOfItsDischarge) {
    const FlumeShape shape = flume(GetParam());
    writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
    allowFlumeThreads(shape);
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
INSTANTIATE_TEST_SUITE_P(Forms, FlumeEndToEnd, ::testing::Values(0, 2), ThreadsName());

namespace {

// The lowest cell of the column of cell c.
int columnBottom(int c) {
    for (int steps = 0; Ccellb[c] != 0 && steps < NoCells; ++steps) c = Ccellb[c];
    return c;
}

// The values of a SCALARS field of a legacy VTK file, empty when it is missing.
std::vector<double> vtkScalars(const std::string& text, const std::string& name, int count) {
    std::vector<double> values;
    const std::string head = "SCALARS " + name + " float\nLOOKUP_TABLE default\n";
    const std::size_t at = text.find(head);
    if (at == std::string::npos) return values;
    const char* p = text.c_str() + at + head.size();
    for (int n = 0; n < count; ++n) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    return values;
}

using FlumeExport = CaseFolderTest;

}  // namespace

// The ParaView file of the converged rigid-lid flume: the bed shear of every
// point is the mean of 300 k in the lowest cells of the columns around it.
TEST_F(FlumeExport, BedShearOfARigidLidFlumeFollowsEachColumnsBedCell) {
    const FlumeShape shape = flume(0);
    writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\nF 48 10\nG 24 1 m 0 0\n"));
    writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
    initial();
    ASSERT_TRUE(contains(log(), "Solution converged\n"));
    ASSERT_TRUE(fileExists("ParaView3U.vtk"));
    ASSERT_GT(NoBedCells, 0);

    // Every column of the flume holds cells and knows its lowest one.
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Bcellb[Cbedcell[c]], columnBottom(c)) << "cell " << c;

    // The exported field: one value per point, not one value for the whole flume.
    const std::string text = readFile("ParaView3U.vtk");
    const int np = BlockTable[1].pointend;
    const std::vector<double> shear = vtkScalars(text, "Bed_shear", np);
    ASSERT_EQ(static_cast<int>(shear.size()), np);
    double lowest = 1e300, highest = -1e300;
    for (int p = 1; p <= np; ++p) {
        // The cells that have point p as a corner, each standing for its column.
        int* const corner[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
        double sum = 0;
        int count = 0;
        for (int c = 1; c <= NoCells; ++c)
            for (int* cp : corner)
                if (cp[c] == p) {
                    sum += 300.0 * Ckinen[columnBottom(c)];
                    ++count;
                    break;
                }
        ASSERT_GT(count, 0) << "point " << p;
        const double expected = sum / count;
        EXPECT_NEAR(shear[p - 1], expected, 1e-5 * expected + 1e-12) << "point " << p << " at x " << Px[p];
        lowest = std::fmin(lowest, shear[p - 1]);
        highest = std::fmax(highest, shear[p - 1]);
    }
    EXPECT_GT(lowest, 0.0);
    EXPECT_GT(highest - lowest, 0.05 * highest) << "one value along the whole flume";

    // Along the centre line the bed shear of the columns differs from x to x.
    std::vector<double> along;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellb[c] == 0 && near(Cycenter[c], 0.5)) along.push_back(300.0 * Ckinen[c]);
    ASSERT_EQ(along.size(), 20u);
    int changes = 0;
    for (std::size_t n = 1; n < along.size(); ++n) changes += std::fabs(along[n] - along[n - 1]) > 1e-6 * along[n];
    EXPECT_GE(changes, 10);
}

namespace {

struct FlumeRun {
    bool converged = false;
    int iterations = 0;
    double discharge = 0, meanVelocity = 0;
    double frictionSlope = 0;  // fall of the mean pressure from x 2.75 to 7.25 over rho g
    double leastWallKsPlus = 0;  // ks u* / nu over the cells with a wall face
};

class FlumeCorrections : public CaseFolderTest {
protected:
    // Runs the flume with the extra data sets (and F 16 `roughness`); the
    // discharge and the mean velocity through the section just upstream of
    // x = 5.
    FlumeRun run(const std::string& extra, double roughness = -2.0) {
        resetCaseState();
        FlumeShape shape = flume(0);
        shape.roughness = roughness;
        writeFile("control", flumeControl(shape, WaterLevel, "F 36 0\n" + extra));
        writeFile("koosurf", flumeKoosurf(shape, [](double) { return WaterLevel; }));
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
        auto meanPressure = [](double x) {
            double pv = 0, v = 0;
            for (int c = 1; c <= NoCells; ++c)
                if (near(Cxcenter[c], x)) pv += Cpres[c] * Cvol[c], v += Cvol[c];
            return v > 0 ? pv / v : 0.0;
        };
        r.frictionSlope = (meanPressure(2.75) - meanPressure(7.25)) / (9810.0 * 4.5);
        r.leastWallKsPlus = 1e300;
        for (int c = 1; c <= NoCells; ++c) {
            const int faces[6] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]};
            for (int f : faces)
                if (f > 0 && Fflagflow[f] == -1) {
                    r.leastWallKsPlus = std::fmin(r.leastWallKsPlus, Croughness[c] * std::sqrt(0.3 * Ckinen[c]) * 1e6);
                    break;
                }
        }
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

// The transitional law (F 15 8) on walls rough enough for ks+ above 90 at
// every wall (ks 0.05 m on bed and side walls) is the rough log law: the
// flume converges to the flow of F 15 0 within 1 %.
TEST_F(FlumeCorrections, TransitionalLawOnRoughWallsGivesTheRoughLawsFlow) {
    const FlumeRun rough = run("", 0.05);
    ASSERT_TRUE(rough.converged);
    const FlumeRun transitional = run("F 15 8\n", 0.05);
    ASSERT_TRUE(transitional.converged);
    std::printf("rough: Q %.5f, U %.5f, S %.4e; transitional: Q %.5f, U %.5f, S %.4e; least wall ks+ %.1f\n",
                rough.discharge, rough.meanVelocity, rough.frictionSlope, transitional.discharge,
                transitional.meanVelocity, transitional.frictionSlope, transitional.leastWallKsPlus);
    EXPECT_GT(transitional.leastWallKsPlus, 90.0);
    EXPECT_NEAR(transitional.discharge, rough.discharge, 0.01 * rough.discharge);
    EXPECT_NEAR(transitional.meanVelocity, rough.meanVelocity, 0.01 * rough.meanVelocity);
    EXPECT_GT(rough.frictionSlope, 0.0);
    EXPECT_NEAR(transitional.frictionSlope, rough.frictionSlope, 0.01 * rough.frictionSlope);
}

namespace {

using FlumeSources = CaseFolderTest;

// The converged velocities of the rigid-lid flume with the extra data sets.
std::vector<double> convergedVelocities(FlumeSources& test, const std::string& extra, std::string& text) {
    resetCaseState();
    const FlumeShape shape = flume(0);
    std::ofstream("control") << flumeControl(shape, WaterLevel, "F 36 0\n" + extra);
    std::ofstream("koosurf") << flumeKoosurf(shape, [](double) { return WaterLevel; });
    initial();
    (void)test;
    std::ifstream in("ravavu");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::vector<double> u;
    for (int c = 1; c <= NoCells; ++c) u.push_back(Cxvel[c]), u.push_back(Cyvel[c]), u.push_back(Czvel[c]);
    return u;
}

}  // namespace

// Forces that vanish for the case must leave the converged flow alone:
// uniform water with the density-driven gradient switched on (depth-matched
// layers, the stratification term of W too).
TEST_F(FlumeSources, ForcesThatVanishLeaveTheFlowAlone) {
    std::string text;
    const std::vector<double> base = convergedVelocities(*this, "", text);
    ASSERT_TRUE(contains(text, "Solution converged\n"));
    const struct {
        const char* name;
        std::string extra;
    } cases[] = {
        {"uniform temperature", "F 67 1\nF 40 1\nF 69 1 3 0 0 0 0 0\nG 40 2 0.0 12.0 1.0 12.0\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<double> u = convergedVelocities(*this, k.extra, text);
        ASSERT_TRUE(contains(text, "Solution converged\n")) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
        ASSERT_EQ(u.size(), base.size());
        double worst = 0;
        for (size_t n = 0; n < u.size(); ++n) worst = std::fmax(worst, std::fabs(u[n] - base[n]));
        EXPECT_LT(worst, 1e-6 * Discharge / (Width * WaterLevel));
    }
}

}  // namespace flume_end_to_end_test
}  // namespace

// Developed uniform flow in straight rigid-lid rough flumes of several widths
// and roughnesses (50 m long, 10 equal layers, ks on bed and walls, the solver
// settings docs/solver-settings.md gives for large cases), checked as a river engineer
// checks a k-epsilon model: the turbulence of the centre of a wide flume
// against the uniform-flow profiles with u* from the momentum balance, and
// the section friction against the rough-channel law.
//
// What the standard k-epsilon model (C1 1.44, C2 1.92, sigma_epsilon 1.3)
// gives here: in a layer of constant shear stress its eddy viscosity is
// kappa u* z with kappa^2 = (C2 - C1) sigma_epsilon C_mu^0.5; in a channel,
// whose stress falls linearly to the surface, the same balance puts it below
// the parabola kappa u* z (1 - z/h) away from the bed: 0.86 to 0.92 of it over
// 0.1 < z/h < 0.5 on a fine grid, 0.78 to 0.88 on 10 layers (a single column
// of the same equations, solved alone, gives the centre's values), with
// epsilon that much above u*^3 (1 - z/h) / (kappa z) and k on
// u*^2 / C_mu^0.5 (1 - z/h). An epsilon production counted 1.3 times too
// large (1.44 x 1.3 = 1.87 against C2 1.92) leaves a quarter to half of the
// parabola. The coupled driver (F 170) solves epsilon on U's coefficients
// (sigma_epsilon 1), which lowers its eddy viscosity by some 10 % more.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace uniform_flow_test {

constexpr double Karman = 0.4, Cmu = 0.09;
const std::string LargeCaseSettings = "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n";

struct Flume {
    double width, depth, ks;
    int columnsY;
};

FlumeShape shapeOf(const Flume& f) {
    FlumeShape s;
    s.width = f.width;
    s.length = 50.0;
    s.columnsX = 50;
    s.columnsY = f.columnsY;
    s.discharge = 0.5 * f.width * f.depth;  // mean velocity 0.5 m/s
    s.roughness = f.ks;
    s.iterations = 3000;
    return s;
}

int columnAt(const FlumeShape& s, double x) { return static_cast<int>(x / s.dx()) + 2; }

struct Developed {
    FlumeRun run;
    double slope = 0;  // friction slope from the pressure fall over 0.6 to 0.9 of the length
};

Developed runDeveloped(const Flume& f, const std::string& extra) {
    const FlumeShape s = shapeOf(f);
    Developed d;
    d.run = runFlume(flumeControl(s, f.depth, LargeCaseSettings + extra),
                     flumeKoosurf(s, [&f](double) { return f.depth; }), s, columnAt(s, 0.8 * s.length));
    if (d.run.pressure.empty()) return d;
    const int i1 = columnAt(s, 0.6 * s.length), i2 = columnAt(s, 0.9 * s.length);
    d.slope = (d.run.pressure[i1] - d.run.pressure[i2]) / (9810.0 * s.dx() * (i2 - i1));
    return d;
}

double depthMean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x / v.size();
    return sum;
}

class UniformFlowPhysics : public CaseFolderTest {};

// The centre column of wide flumes (B/h 10 to 15, h/ks 8 to 100), u* from the
// momentum balance of the centre, u*^2 = g h S: the shear stress nu_t dU/dz
// between the layers follows u*^2 (1 - z/h) within 10 % (the centre gives some
// of its momentum to the slower flow beside it); over 0.1 < z/h < 0.5 k lies
// within 10 % of u*^2 / C_mu^0.5 (1 - z/h), the eddy viscosity C_mu k^2 / eps
// between `lowest` and 1.1 times kappa u* z (1 - z/h) and epsilon between 0.9
// and `highest` times u*^3 (1 - z/h) / (kappa z).
TEST_F(UniformFlowPhysics, WideFlumeCentreHasTheTurbulenceOfUniformFlow) {
    struct Case {
        const char* name;
        Flume flume;
        std::string extra;
        double lowest, highest;
    };
    const Case cases[] = {
        {"main loop, B/h 12, h/ks 8", {3.0, 0.25, 0.03, 12}, "", 0.75, 1.35},
        {"main loop, B/h 15, h/ks 100", {3.75, 0.25, 0.0025, 15}, "", 0.75, 1.35},
        {"main loop, B/h 10, h/ks 31, two threads", {4.0, 0.4, 0.013, 10}, "F 206 2\n", 0.75, 1.35},
        {"coupled loop (F 170), B/h 15, h/ks 100", {3.75, 0.25, 0.0025, 15}, "F 170 1\n", 0.65, 1.45},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        FlumeShape threads;
        threads.threads = t.extra.find("F 206") != std::string::npos ? 2 : 0;
        allowFlumeThreads(threads);
        const Developed d = runDeveloped(t.flume, t.extra);
        ASSERT_TRUE(d.run.converged) << d.run.logTail;
        const double h = t.flume.depth, ustar = std::sqrt(Gravity * h * d.slope);
        const std::vector<double>& z = d.run.centreZ;
        ASSERT_EQ(z.size(), 10u);
        const double r = t.flume.width * h / (t.flume.width + 2 * h);
        std::printf("%s: u* %.5f, section friction slope %.4f of the rough-channel law\n"
                    "   z/h  tau/law  k/law  nut/parabola  eps/law\n",
                    t.name, ustar, d.slope / lawFrictionSlope(0.5, r, t.flume.ks));
        int checked = 0;
        for (size_t m = 0; m < z.size(); ++m) {
            const double zh = z[m] / h;
            const double k = d.run.centreK[m], eps = d.run.centreEpsilon[m];
            const double nut = Cmu * k * k / eps;
            double tau = 0;
            if (m + 1 < z.size()) {
                const double above = Cmu * d.run.centreK[m + 1] * d.run.centreK[m + 1] / d.run.centreEpsilon[m + 1];
                const double face = 0.5 * (z[m] + z[m + 1]) / h;
                tau = 0.5 * (nut + above) * (d.run.centreU[m + 1] - d.run.centreU[m]) / (z[m + 1] - z[m]) /
                      (ustar * ustar * (1 - face));
                if (face > 0.1 && face < 0.9) {
                    EXPECT_NEAR(tau, 1.0, 0.1) << "face above z/h " << zh;
                }
            }
            const double kRatio = k / (ustar * ustar / std::sqrt(Cmu) * (1 - zh));
            const double nutRatio = nut / (Karman * ustar * z[m] * (1 - zh));
            const double epsRatio = eps / (ustar * ustar * ustar * (1 - zh) / (Karman * z[m]));
            std::printf("  %.2f  %.3f  %.3f  %.3f  %.3f\n", zh, tau, kRatio, nutRatio, epsRatio);
            if (zh < 0.1 || zh > 0.5) continue;
            ++checked;
            EXPECT_NEAR(kRatio, 1.0, 0.1) << "z/h " << zh;
            EXPECT_GE(nutRatio, t.lowest) << "z/h " << zh;
            EXPECT_LE(nutRatio, 1.1) << "z/h " << zh;
            EXPECT_GE(epsRatio, 0.9) << "z/h " << zh;
            EXPECT_LE(epsRatio, t.highest) << "z/h " << zh;
        }
        EXPECT_EQ(checked, 4);
    }
}

// Section friction from the pressure fall against U / u* = 5.75 log10(12.2 R
// / ks) (u* = sqrt(g R S), R of the whole perimeter), on flumes of B/h 2 to 15
// and h/ks 5 to 100. The centre of a flume of B/h 6 or more follows the
// two-dimensional law U / u* = 5.75 log10(12.2 h / ks) (U the depth mean, u*
// of its bed shear) within 3 % in U / u*; the section lies below the law by
// what the corners take off, where a linear eddy-viscosity model carries no
// secondary currents, so the bed shear beside a wall falls to 0.6 - 0.7 of its
// centre value: the deficit shrinks as the flume widens, at most 20 % in the
// friction slope for B/h 6 or more and 27 % at B/h 2.
TEST_F(UniformFlowPhysics, SectionFrictionFollowsTheRoughChannelLaw) {
    struct Case {
        Flume flume;
        double lowest;  // least friction slope over the law's
    };
    // Three widths at each of two roughnesses, narrow to wide.
    const Case cases[2][3] = {
        {{{0.5, 0.25, 0.05, 4}, 0.73}, {{1.5, 0.25, 0.05, 6}, 0.80}, {{3.75, 0.25, 0.05, 15}, 0.80}},
        {{{0.8, 0.4, 0.004, 4}, 0.73}, {{2.4, 0.4, 0.004, 8}, 0.80}, {{6.0, 0.4, 0.004, 16}, 0.80}},
    };
    for (const auto& row : cases) {
        double narrower = 0;
        for (const Case& t : row) {
            const Flume& f = t.flume;
            const double bh = f.width / f.depth, hks = f.depth / f.ks;
            SCOPED_TRACE("B/h " + std::to_string(bh) + ", h/ks " + std::to_string(hks));
            const Developed d = runDeveloped(f, "");
            ASSERT_TRUE(d.run.converged) << d.run.logTail;
            const double u = 0.5, r = f.width * f.depth / (f.width + 2 * f.depth);
            const double ratio = d.slope / lawFrictionSlope(u, r, f.ks);
            const double centre = depthMean(d.run.centreU) / d.run.centreBedUstar / (5.75 * std::log10(12.2 * f.depth / f.ks));
            std::printf("B/h %4.1f h/ks %5.1f: friction slope %.4f of the law; centre U/u* %.3f of the 2D law\n", bh, hks,
                        ratio, centre);
            EXPECT_LT(ratio, 1.0);
            EXPECT_GT(ratio, t.lowest);
            EXPECT_GT(ratio, narrower);
            narrower = ratio;
            if (bh >= 6) {
                EXPECT_NEAR(centre, 1.0, 0.03);
            }
        }
    }
}

// The depth-averaged drivers (F 68 1, 3) take their friction from the layer's
// one cell per column, which holds the depth-mean velocity U. The log profile
// u = u* / kappa ln(30 z / ks) has that mean at z = h / e, so the layer's bed
// friction follows the depth-averaged law U / u* = 2.5 ln(30 h / (e ks)) =
// 2.5 ln(11.04 h / ks), with u*^2 = g h S: within 2 % in U / u* on flumes of
// B/h 40, h/ks 8 and 100, whose side walls take 1 to 1.5 % of it. Read at
// the layer's centre, h / 2, the law gave 2.5 ln(15 h / ks): U / u* 1.056 and
// 1.028 of the law there, a river that carried its discharge at a lower
// depth and a bed shear below the 3D flow's.
// Under F 68 3 every cell of a column carries the layer's k and epsilon, so
// the column mixes its momentum and its sand with the layer's eddy
// viscosity: the depth mean of the parabola kappa u* z (1 - z / h), kappa u*
// h / 6 (within 5 %). Pinned at h / e, epsilon gave 2.2 times that, more
// than the parabola's largest value, kappa u* h / 4, and fine sand rode
// high in every column.
TEST_F(UniformFlowPhysics, DepthAveragedFlowFollowsTheDepthAveragedLogLaw) {
    const struct {
        const char* driver;
        Flume flume;
    } cases[] = {
        {"F 68 3\n", {10.0, 0.25, 0.03, 8}},
        {"F 68 3\n", {10.0, 0.25, 0.0025, 8}},
        {"F 68 1\n", {10.0, 0.25, 0.03, 8}},
        // The other forms of the wall law pin the layer's epsilon alike:
        // per face (F 305 1) and transitional (F 15 8).
        {"F 68 3\nF 305 1\n", {10.0, 0.25, 0.03, 8}},
        {"F 68 3\nF 15 8\n", {10.0, 0.25, 0.0025, 8}},
    };
    for (const auto& t : cases) {
        const Flume& f = t.flume;
        SCOPED_TRACE(std::string(t.driver) + "h/ks " + std::to_string(f.depth / f.ks));
        const Developed d = runDeveloped(f, t.driver);
        ASSERT_FALSE(d.run.pressure.empty()) << d.run.logTail;
        ASSERT_GT(d.slope, 0.0) << d.run.logTail;
        const double ustar = std::sqrt(Gravity * f.depth * d.slope);
        const double ratio = 0.5 / ustar / (2.5 * std::log(30.0 * f.depth / (std::exp(1.0) * f.ks)));
        std::printf("%sh/ks %5.1f: U/u* %.3f of the depth-averaged log law\n", t.driver, f.depth / f.ks, ratio);
        EXPECT_NEAR(ratio, 1.0, 0.02);
        if (std::string(t.driver).rfind("F 68 3", 0) != 0) continue;
        ASSERT_FALSE(d.run.centreK.empty());
        const double k = d.run.centreK.front(), epsilon = d.run.centreEpsilon.front();
        const double viscosity = Cmu * k * k / epsilon / (Karman * ustar * f.depth / 6.0);
        std::printf("  eddy viscosity %.3f of kappa u* h / 6\n", viscosity);
        EXPECT_NEAR(viscosity, 1.0, 0.05);
    }
}

}  // namespace uniform_flow_test
}  // namespace

// The one-dimensional backwater profile (run letter Q, F 36 30) of straight
// flumes through the headless driver, read back from "bedres.t", against the
// open-channel hydraulics of the Strickler law with the bed as the wetted
// perimeter: uniform flow at the normal depth, an M1 curve integrated
// independently (fine Runge-Kutta steps of the level equation, and of the
// gradually-varied-flow equation with its velocity head), and the approach
// to the normal depth far upstream of a raised downstream level.
//
// The profile takes each line's section at the level of the line below it:
// its uniform depth on a line is the normal depth plus S0 dx.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double G = 9.81;

struct Flume {
    double length, width, slope;
    int columnsX, columnsY;
    double q, strickler;
    double dx() const { return length / columnsX; }
    double bed(double x) const { return slope * (length - x); }  // 0 at the outlet
};

// Friction slope of the law for depth h on a wide bed (R = h).
double frictionSlope(const Flume& f, double h) {
    const double v = f.q / (f.width * h);
    return v * v / (f.strickler * f.strickler * std::pow(h, 4.0 / 3));
}

double normalDepth(const Flume& f) {
    double lo = 1e-4, hi = 10;
    for (int n = 0; n < 200; ++n) {
        const double h = 0.5 * (lo + hi);
        (frictionSlope(f, h) > f.slope ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

// Integrates a level ODE dz/dx = rate(x, z) upstream from (x0, z0) to x in
// RK4 steps of at most 1 mm.
double integrateUpstream(const std::function<double(double, double)>& rate, double x0, double z0, double x) {
    const int n = std::max(1, static_cast<int>(std::ceil((x0 - x) / 0.001)));
    const double h = -(x0 - x) / n;
    double z = z0, s = x0;
    for (int k = 0; k < n; ++k) {
        const double k1 = rate(s, z), k2 = rate(s + h / 2, z + h / 2 * k1);
        const double k3 = rate(s + h / 2, z + h / 2 * k2), k4 = rate(s + h, z + h * k3);
        z += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        s += h;
    }
    return z;
}

class BackwaterPhysics : public CaseFolderTest {
protected:
    // Runs letters Y, Q and M on the flume with the downstream level `level`
    // and returns the mean water level of each grid line (index i, x = (i - 1) dx).
    std::vector<double> run(const Flume& f, double level) {
        FlumeShape shape;
        shape.length = f.length;
        shape.width = f.width;
        shape.columnsX = f.columnsX;
        shape.columnsY = f.columnsY;
        shape.layers = 2;
        shape.slope = f.slope;
        writeFile("koosurf", flumeKoosurf(shape, [&](double x) { return f.bed(x) + 0.5; }));
        char control[400];
        std::snprintf(control, sizeof control,
                      "T   Backwater flume\nF 2 YQM\nG 1 %d %d 4 1\nW 1 %.9f %.9f %.9f\nF 36 30\nF 64 11\n",
                      f.columnsX + 3, f.columnsY + 3, f.strickler, f.q, level);
        writeFile("control", control);
        std::string output;
        const int status = runKobruRun(&output);
        EXPECT_EQ(status, 0) << output;
        std::istringstream in(readFile("bedres.t"));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        std::vector<double> sum(f.columnsX + 2, 0.0), count(f.columnsX + 2, 0.0);
        for (int n = 0; n < (f.columnsX + 1) * (f.columnsY + 1) && std::getline(in, line); ++n) {
            int i = 0, j = 0;
            double z0 = 0, bed = 0, z = 0;
            if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf", &i, &j, &z0, &bed, &z) != 5 || i < 1 ||
                i > f.columnsX + 1)
                continue;
            sum[i] += z;
            count[i] += 1;
        }
        std::vector<double> levels(f.columnsX + 2, 0.0);
        for (int i = 1; i <= f.columnsX + 1; ++i) {
            EXPECT_EQ(count[i], f.columnsY + 1) << i;
            levels[i] = sum[i] / std::max(count[i], 1.0);
        }
        return levels;
    }
};

}  // namespace

// The validation flume: 10 m x 1 m, slope 0.001, 0.1 m3/s, Strickler 50.
TEST_F(BackwaterPhysics, FlumeAtNormalDepthAndOnAnM1Curve) {
    const Flume f{10.0, 1.0, 0.001, 20, 4, 0.1, 50.0};
    const double hn = normalDepth(f), offset = f.slope * f.dx();
    EXPECT_NEAR(hn, 0.19082, 1e-5);

    // Uniform flow: the downstream depth hn + S0 dx (W 1 0.19132) is kept.
    std::vector<double> z = run(f, 0.19132);
    double uniformWorst = 0;
    for (int i = 2; i <= f.columnsX + 1; ++i) {
        EXPECT_NEAR(z[i] - f.bed((i - 1) * f.dx()), hn + offset, 2e-5) << i;
        uniformWorst = std::max(uniformWorst, std::fabs(z[i] - f.bed((i - 1) * f.dx()) - hn - offset));
    }
    EXPECT_NEAR(z[1], z[2], 1e-12);  // the upstream line repeats the one after it

    // M1: 0.30 m at the outlet.
    z = run(f, 0.30);
    // Levels e(x), x downstream: de/dx = -Sf without the velocity head.
    const auto friction = [&](double x, double e) { return -frictionSlope(f, e - f.bed(x)); };
    const auto gvf = [&](double x, double e) {
        const double h = e - f.bed(x), v = f.q / (f.width * h);
        // dh/dx = (S0 - Sf) / (1 - Fr^2), written for the level e = zb + h.
        return (f.slope - frictionSlope(f, h)) / (1 - v * v / (G * h)) - f.slope;
    };
    double levelWorst = 0, gvfWorst = 0;
    for (int i = 2; i <= f.columnsX; ++i) {
        const double x = (i - 1) * f.dx();
        // The level equation the profile steps (no velocity head) ...
        const double level = integrateUpstream(friction, f.length, 0.30, x);
        EXPECT_NEAR(z[i], level, 5e-5) << i;
        // ... and the gradually varied flow with its velocity head (Fr^2 about 0.04).
        const double varied = integrateUpstream(gvf, f.length, 0.30, x);
        EXPECT_NEAR(z[i], varied, 5e-4) << i;
        levelWorst = std::max(levelWorst, std::fabs(z[i] - level));
        gvfWorst = std::max(gvfWorst, std::fabs(z[i] - varied));
    }
    std::printf("backwater: uniform depth within %.1e m of hn + S0 dx (hn %.4f m); M1 within %.1e m of the level "
                "equation, %.2f mm of the gradually varied flow\n",
                uniformWorst, hn, levelWorst, gvfWorst * 1000);
    EXPECT_GT(z[2], 0.30);  // the level rises upstream by the friction loss
}

// A steep, long flume with a raised outlet level: the depth falls to the
// normal depth within a few decay lengths h / (3.33 S0) upstream.
TEST_F(BackwaterPhysics, NormalDepthIsReachedFarUpstream) {
    const Flume f{150.0, 1.0, 0.005, 300, 2, 0.1, 50.0};
    const double hn = normalDepth(f), offset = f.slope * f.dx();
    const std::vector<double> z = run(f, 0.40);
    const double depthOutlet = z[f.columnsX + 1] - f.bed(f.length);
    EXPECT_NEAR(depthOutlet, 0.40, 1e-12);
    // Far upstream (the first 50 m): uniform flow.
    for (int i = 2; i <= 101; ++i) EXPECT_NEAR(z[i] - f.bed((i - 1) * f.dx()) - offset, hn, 5e-4) << i;
    // The depth falls monotonically from the outlet towards it.
    for (int i = 2; i <= f.columnsX; ++i)
        EXPECT_LE(z[i] - f.bed((i - 1) * f.dx()), z[i + 1] - f.bed(i * f.dx()) + 1e-12) << i;
}

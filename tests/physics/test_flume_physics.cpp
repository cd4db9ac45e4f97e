// Physics of straight rough flumes (2 m or 0.5 m wide, ks 0.01 m on bed and
// walls, k-epsilon, 10 equal layers), each run once to convergence and
// checked against the laws a hydraulic engineer checks them with: the
// rough-wall log law, grid convergence of the section friction, mass
// through every section, uniform flow and a backwater curve of the
// rough-channel friction law, and symmetry; and a smooth flume against the
// smooth-wall log law and the smooth-channel friction law.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double Roughness = 0.01;

// Rigid lid: bed and lid level, the depth constant along the flume.
FlumeShape rigidLid(double width, double depth, double length, int columnsX, int columnsY) {
    FlumeShape s;
    s.width = width;
    s.length = length;
    s.columnsX = columnsX;
    s.columnsY = columnsY;
    s.discharge = 0.5 * width * depth;  // mean velocity 0.5 m/s
    s.roughness = Roughness;
    s.iterations = 10000;
    return s;
}

struct RigidLidCase {
    FlumeShape shape;
    double depth;
    FlumeRun run;
};

int columnAt(const FlumeShape& s, double x) { return static_cast<int>(x / s.dx()) + 2; }

// Runs each rigid-lid case once per test program (from the case folder of
// the test that asks first); `extra` holds data sets added to the control.
const RigidLidCase& rigidLidRun(double width, double depth, double length, int columnsX, int columnsY,
                                const std::string& extra = "") {
    static std::map<std::string, RigidLidCase> runs;
    const std::string key = std::to_string(width) + " " + std::to_string(depth) + " " + std::to_string(length) +
                            " " + std::to_string(columnsX) + " " + std::to_string(columnsY) + " " + extra;
    auto found = runs.find(key);
    if (found != runs.end()) return found->second;
    RigidLidCase c{rigidLid(width, depth, length, columnsX, columnsY), depth, {}};
    c.run = runFlume(flumeControl(c.shape, depth, extra), flumeKoosurf(c.shape, [depth](double) { return depth; }),
                     c.shape, columnAt(c.shape, 0.8 * length));
    return runs.emplace(key, c).first->second;
}

// Friction slope from the pressure fall over 0.6 to 0.9 of the length, past
// the developing flow of the uniform inflow.
double frictionSlope(const RigidLidCase& c) {
    const int i1 = columnAt(c.shape, 0.6 * c.shape.length), i2 = columnAt(c.shape, 0.9 * c.shape.length);
    return (c.run.pressure[i1] - c.run.pressure[i2]) / (9810.0 * c.shape.dx() * (i2 - i1));
}
double lawSlope(const RigidLidCase& c) {
    const double w = c.shape.width, h = c.depth;
    return lawFrictionSlope(c.shape.discharge / (w * h), w * h / (w + 2 * h), Roughness);
}

class FlumePhysics : public CaseFolderTest {};

}  // namespace

// The velocity profile on the centre line of a developed flume (2 m wide,
// 0.4 m deep, at 40 m of 50 m) has the shape u = u*/kappa ln(30 z / ks): rms
// within 3 % over 0.1 < z/h < 0.8 with the u* fitted to it, and that u*
// within 5 % of the one of the bed shear below.
TEST_F(FlumePhysics, CentreLineFollowsTheRoughWallLogLaw) {
    const RigidLidCase& c = rigidLidRun(2.0, 0.4, 50.0, 50, 8);
    ASSERT_TRUE(c.run.converged) << c.run.logTail;
    ASSERT_EQ(c.run.cellsPerColumn, 10);
    std::vector<double> ratio;  // u over the law's u / u*
    for (size_t k = 0; k < c.run.centreZ.size(); ++k) {
        const double z = c.run.centreZ[k];
        if (z > 0.1 * c.depth && z < 0.8 * c.depth) ratio.push_back(c.run.centreU[k] / (std::log(30.0 * z / Roughness) / 0.4));
    }
    ASSERT_GE(ratio.size(), 6u);
    double ustar = 0;
    for (double q : ratio) ustar += q / ratio.size();
    double sum = 0;
    for (double q : ratio) sum += (q / ustar - 1) * (q / ustar - 1);
    const double rms = std::sqrt(sum / ratio.size());
    std::printf("log law: fitted u* %.5f, u* of the bed shear %.5f, rms %.4f\n", ustar, c.run.centreBedUstar, rms);
    EXPECT_LT(rms, 0.03);
    EXPECT_NEAR(ustar / c.run.centreBedUstar, 1.0, 0.05);
}

// Friction slope of a developed flume 0.5 m wide and 0.25 m deep with 4, 8
// and 16 columns across: all three within 2 % of each other, and the change
// from 8 to 16 columns not larger than the one from 4 to 8. The three lie
// within 0.3 % (0.809, 0.809, 0.811 of the law) because the length scale of
// a side-wall cell is that of its nearest wall, so a wide side column keeps
// the bed's length scale near the bed; changes below 0.5 % are not resolved
// (the friction slope still varies by 0.3 % over the measuring reach of the
// finer grids, whose flow develops more slowly), so the shrinking is asked
// only above that.
//
// The converged friction is 0.81 of the rough-channel law with the
// hydraulic radius of the whole perimeter: a linear eddy-viscosity model
// carries no secondary currents into the corners, so the bed shear beside a
// wall falls to about a third of the centre value.
TEST_F(FlumePhysics, SectionFrictionConvergesAcrossTheChannel) {
    double slope[3];
    const int columns[3] = {4, 8, 16};
    for (int g = 0; g < 3; ++g) {
        const RigidLidCase& c = rigidLidRun(0.5, 0.25, 30.0, 40, columns[g]);
        ASSERT_TRUE(c.run.converged) << c.run.logTail;
        slope[g] = frictionSlope(c);
        std::printf("columns %d: friction slope %.4e, law %.4e, ratio %.4f\n", columns[g], slope[g], lawSlope(c),
                    slope[g] / lawSlope(c));
    }
    EXPECT_NEAR(slope[1] / slope[2], 1.0, 0.02);
    EXPECT_NEAR(slope[0] / slope[2], 1.0, 0.02);
    EXPECT_NEAR(slope[0] / slope[1], 1.0, 0.02);
    EXPECT_LE(std::fabs(slope[2] - slope[1]), std::fmax(std::fabs(slope[1] - slope[0]), 0.005 * slope[2]));
}

// Mass: every cross-section carries the discharge, and every cell away from
// the inflow and outflow columns balances its in- and outflow. The flow
// loop stops when the largest normalised residual is below 1e-3, which
// leaves some 1e-6 of the discharge as continuity defect of a cell and a
// few 1e-5 in a section (the defects of the cells upstream of it add up):
// 1e-5 and 1e-4 are the tolerances.
TEST_F(FlumePhysics, EveryCrossSectionCarriesTheDischarge) {
    const RigidLidCase& c = rigidLidRun(0.5, 0.25, 30.0, 40, 4);
    ASSERT_TRUE(c.run.converged) << c.run.logTail;
    const double q = 1000.0 * c.shape.discharge;
    double worst = 0;
    for (int i = 2; i <= c.shape.columnsX; ++i) worst = std::fmax(worst, std::fabs(c.run.sectionFlux[i] / q - 1.0));
    std::printf("mass: worst section %.2e, worst cell %.2e of the discharge\n", worst, c.run.worstCellDefect / q);
    EXPECT_LT(worst, 1e-4);
    EXPECT_LT(c.run.worstCellDefect / q, 1e-5);
}

// Symmetry: the flume and its inflow are symmetric about the centre line.
// One thread sweeps the solvers across the channel in one direction, so the
// mirror cells differ by what the stopping residual leaves, and by that
// alone: some 6e-8 m/s at the default criterion; run on, the difference
// falls with the residuals (3e-4 m/s at 500 iterations, 1e-6 at 2500, 2e-9
// at 5000, 9e-13 where the second run stops), with no floor of its own.
// F 200 2 sets the residual scales of that run: the inflow k and epsilon
// the flume gets by default (0.0025 u^2 and 0.8 k sqrt(k / area) at 0.5 m/s),
// whose scales then lie 72.5 times (the default continuity scale) below the
// default ones, and momentum and continuity scales 1e6 below the default
// ones (31.35 and 72.5).
TEST_F(FlumePhysics, SymmetricChannelGivesSymmetricFlow) {
    const RigidLidCase& c = rigidLidRun(0.5, 0.25, 30.0, 40, 4);
    ASSERT_TRUE(c.run.converged) << c.run.logTail;
    const RigidLidCase& tight = rigidLidRun(0.5, 0.25, 30.0, 40, 4, "F 200 2 6.25e-4 3.5355339e-5 3.135e-5 7.25e-5\n");
    ASSERT_TRUE(tight.run.converged) << tight.run.logTail;
    std::printf("symmetry: worst mirror difference %.2e m/s, %.2e m/s with residual scales 1e6 smaller\n",
                c.run.worstAsymmetry, tight.run.worstAsymmetry);
    EXPECT_LT(c.run.worstAsymmetry, 1e-6);
    EXPECT_LT(tight.run.worstAsymmetry, 1e-10);
}

namespace {

// Free surface: 40 m long, 2 m wide, bed slope 0.001, 0.5 m3/s; the level
// is kept at the reference column (the last but one) and the surface
// follows the pressure of the surface cells.
struct SurfaceCase {
    const char* name;
    int columnsY;
    double outflowDepth;  // initial depth at the outflow, over the normal depth of the law
};

void PrintTo(const SurfaceCase& s, std::ostream* os) { *os << s.name; }

FlumeShape surfaceFlume(int columnsY) {
    FlumeShape s;
    s.length = 40.0;
    s.width = 2.0;
    s.columnsX = 40;
    s.columnsY = columnsY;
    s.slope = 0.001;
    s.discharge = 0.5;
    s.roughness = Roughness;
    s.iterations = 10000;
    return s;
}

class FreeSurfacePhysics : public CaseFolderTest, public ::testing::WithParamInterface<SurfaceCase> {};

}  // namespace

TEST_P(FreeSurfacePhysics, SurfaceFollowsTheFrictionLaw) {
    const SurfaceCase& p = GetParam();
    const FlumeShape s = surfaceFlume(p.columnsY);
    const double hn = lawNormalDepth(s.discharge, s.width, s.slope, Roughness);
    const int refColumn = s.columnsX;
    const double refX = (refColumn - 1.5) * s.dx();
    auto level = [&](double x) { return std::fmax(s.bed(x) + hn, s.bed(s.length) + p.outflowDepth * hn); };
    char extra[200];
    std::snprintf(extra, sizeof extra, "F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 %d %d\n", refColumn,
                  s.columnsY / 2 + 2);
    const FlumeRun r = runFlume(flumeControl(s, level(0.0), extra), flumeKoosurf(s, level), s, refColumn);
    ASSERT_TRUE(r.converged) << r.logTail;

    const double h0 = level(refX) - s.bed(refX);
    const std::vector<double> law = standardStepDepths(s, Roughness, refX, h0);
    double worst = 0, worstDepth = 0;
    for (size_t line = 0; line < law.size(); ++line) {
        const double d = r.depth[line + 1] - law[line];
        if (std::fabs(d) > std::fabs(worst)) worst = d;
        worstDepth = std::fmax(worstDepth, std::fabs(r.depth[line + 1] / law[line] - 1.0));
    }
    std::printf("%s: normal depth %.4f, worst depth difference to the law %.4f m (%.2f %%)\n", p.name, hn, worst,
                100 * worstDepth);
    if (p.outflowDepth <= 1.0) {
        // The model's own section friction: a rigid-lid flume of the same
        // section and grid at the law's normal depth (the rough law scales
        // with the velocity, so its ratio to the law holds for this flow).
        const RigidLidCase& lid = rigidLidRun(s.width, hn, s.length, s.columnsX, s.columnsY);
        ASSERT_TRUE(lid.run.converged) << lid.run.logTail;
        const double ratio = frictionSlope(lid) / lawSlope(lid);
        // The surface of a flume held at the law's normal depth at its end
        // follows the gradually varied flow of that friction: with friction
        // below the law the depth grows towards the reference and the surface
        // falls less steeply than the bed, by (ratio - Fr^2) / (1 - Fr^2).
        const std::vector<double> own = standardStepDepths(s, Roughness, refX, h0, ratio);
        // Surface slope over the second quarter to the last tenth.
        auto fall = [&](const std::function<double(int)>& levelAt) {
            double sx = 0, sz = 0, sxx = 0, sxz = 0;
            int n = 0;
            for (int i = 1; i <= s.columnsX + 1; ++i) {
                const double x = (i - 1) * s.dx();
                if (x < 0.25 * s.length || x > 0.9 * s.length) continue;
                const double z = levelAt(i);
                sx += x, sz += z, sxx += x * x, sxz += x * z, ++n;
            }
            return -(n * sxz - sx * sz) / (n * sxx - sx * sx);
        };
        const double surfaceFall = fall([&](int i) { return r.level[i]; });
        const double ownFall = fall([&](int i) { return s.bed((i - 1) * s.dx()) + own[i - 1]; });
        const double ownNormal = lawNormalDepth(s.discharge, s.width, s.slope / ratio, Roughness);
        std::printf("  section friction %.4f of the law; surface slope %.6f, of its own friction %.6f, bed %.6f;"
                    " own normal depth %.4f (%.2f %% from the law)\n",
                    ratio, surfaceFall, ownFall, s.slope, ownNormal, 100 * (ownNormal / hn - 1));
        // The surface update moves the surface as the section's friction
        // demands, and not above the bed slope.
        EXPECT_NEAR(surfaceFall / ownFall, 1.0, 0.02);
        EXPECT_LT(surfaceFall / s.slope, 1.02);
        EXPECT_LT(worstDepth, 0.03);
    } else {
        EXPECT_LT(std::fabs(worst), 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P(Flumes, FreeSurfacePhysics,
                         ::testing::Values(SurfaceCase{"UniformFlow8", 8, 1.0}, SurfaceCase{"UniformFlow16", 16, 1.0},
                                           SurfaceCase{"Backwater8", 8, 1.5}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& p) { return std::string(p.param.name); });

namespace {

// Friction slope of the smooth-channel law U / u* = 5.75 log10(3.67 R u* / nu)
// (nu 1e-6 m2/s) for mean velocity u and hydraulic radius r.
double smoothLawFrictionSlope(double u, double r) {
    double ustar = u / 20.0;
    for (int k = 0; k < 100; ++k) ustar = u / (5.75 * std::log10(3.67 * r * ustar * 1e6));
    return ustar * ustar / (Gravity * r);
}

}  // namespace

// A smooth flume (F 15 5; 2 m wide, 0.4 m deep, 50 m long, 0.5 m/s): the
// centre line at 40 m follows the smooth-wall log law
// u = u* / kappa ln(9 z u* / nu) (rms within 3 % over 0.1 < z/h < 0.8), that
// u* within 5 % of the one of the bed cell's k (u*^2 = C_mu^0.5 k), and the
// section friction lies below the smooth-channel law by no more than the
// corners take off (0.92 of it; the rough flume gives 0.81 of its law): the
// linear eddy-viscosity model carries no secondary currents into the corners.
// The smooth flume develops more slowly than the rough ones: up to 20000
// iterations.
TEST_F(FlumePhysics, SmoothFlumeFollowsTheSmoothWallLaw) {
    RigidLidCase c{rigidLid(2.0, 0.4, 50.0, 50, 8), 0.4, {}};
    c.shape.iterations = 20000;
    c.run = runFlume(flumeControl(c.shape, c.depth, "F 15 5\n"), flumeKoosurf(c.shape, [](double) { return 0.4; }),
                     c.shape, columnAt(c.shape, 0.8 * c.shape.length));
    ASSERT_TRUE(c.run.converged) << c.run.logTail;
    // u* of the profile: the mean ratio of u to the law is 1.
    std::vector<double> z, u;
    for (size_t k = 0; k < c.run.centreZ.size(); ++k)
        if (c.run.centreZ[k] > 0.1 * c.depth && c.run.centreZ[k] < 0.8 * c.depth) {
            z.push_back(c.run.centreZ[k]);
            u.push_back(c.run.centreU[k]);
        }
    ASSERT_GE(z.size(), 6u);
    auto law = [](double ustar, double zz) { return ustar / 0.4 * std::log(9.0 * zz * ustar * 1e6); };
    auto meanRatio = [&](double ustar) {
        double m = 0;
        for (size_t k = 0; k < z.size(); ++k) m += u[k] / law(ustar, z[k]) / z.size();
        return m;
    };
    double lo = 1e-4, hi = 0.2;
    for (int k = 0; k < 100; ++k) {
        const double mid = 0.5 * (lo + hi);
        (meanRatio(mid) > 1.0 ? lo : hi) = mid;
    }
    const double ustar = 0.5 * (lo + hi);
    double sum = 0;
    for (size_t k = 0; k < z.size(); ++k) sum += std::pow(u[k] / law(ustar, z[k]) - 1.0, 2);
    const double rms = std::sqrt(sum / z.size());
    const double bedUstar = std::sqrt(0.3 * c.run.centreBedK);
    const double w = c.shape.width, h = c.depth;
    const double ratio = frictionSlope(c) / smoothLawFrictionSlope(c.shape.discharge / (w * h), w * h / (w + 2 * h));
    std::printf("smooth law: fitted u* %.5f, of the bed k %.5f, rms %.4f; friction %.4f of the smooth-channel law\n",
                ustar, bedUstar, rms, ratio);
    EXPECT_LT(rms, 0.03);
    EXPECT_NEAR(ustar / bedUstar, 1.0, 0.05);
    EXPECT_GT(ratio, 0.85);
    EXPECT_LT(ratio, 1.0);
}

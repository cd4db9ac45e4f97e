// End to end: steady runs of a straight flume with a free water surface, from
// the control file to the converged surface (run letters Y and W), checked
// against one-dimensional open-channel hydraulics.
//
// The flume is 20 m long and 1 m wide (20 x 5 columns), the bed falls by
// 0.002, the Strickler coefficient is 50 (bed and walls rough with
// ks = (26/50)^6 = 0.02 m) and 0.1 m3/s passes through. Its normal depth by
// Strickler is 0.175 m (Froude number 0.44). The surface follows the pressure
// of the surface cells (F 36 0) every 100 iterations; the reference column is
// the last but one, where the level of the initial surface is kept.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/run/run_control.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace free_surface_end_to_end_test {

namespace {

constexpr double Length = 20.0, Width = 1.0, Slope = 0.002;
constexpr double Discharge = 0.1;  // m3/s
constexpr double Strickler = 50.0;
constexpr int ColumnsX = 20, ColumnsY = 5;
constexpr double Dx = Length / ColumnsX;
// Grid columns are i = 2 .. ColumnsX + 1; the reference is the last but one,
// its centre half a column upstream of grid line ReferenceColumn - 1.
constexpr int ReferenceColumn = ColumnsX;
constexpr double ReferenceX = (ReferenceColumn - 1.5) * Dx;

double bedLevel(double x) { return Slope * (Length - x); }

// Friction slope of the rectangular section by Strickler, with the hydraulic
// radius of the whole wetted perimeter (the walls are as rough as the bed),
// times `scale`.
double frictionSlope(double h, double scale = 1.0) {
    const double area = Width * h, radius = area / (Width + 2 * h);
    return scale * Discharge * Discharge / (Strickler * Strickler * area * area * std::pow(radius, 4.0 / 3.0));
}

double froudeSquared(double h) { return Discharge * Discharge / (9.81 * Width * Width * h * h * h); }

double normalDepth() {
    double h = 0.1;
    for (int k = 0; k < 100; ++k) h *= std::pow(frictionSlope(h) / Slope, 0.3);
    return h;
}

// Gradually varied flow: depth profile integrated upstream (fourth-order
// Runge-Kutta, 1 cm steps) from depth h0 at x0, with Strickler's friction
// times `scale`; depth at the grid lines x = 0, Dx, ... up to x0.
std::vector<double> backwaterProfile(double x0, double h0, double scale = 1.0) {
    auto dhdx = [scale](double h) { return (Slope - frictionSlope(h, scale)) / (1 - froudeSquared(h)); };
    const int lines = static_cast<int>(x0 / Dx) + 1;
    std::vector<double> depth(lines);
    double x = x0, h = h0;
    for (int line = lines - 1; line >= 0; --line) {
        const double target = line * Dx;
        while (x > target + 1e-12) {
            const double step = std::fmin(0.01, x - target);
            const double k1 = dhdx(h), k2 = dhdx(h - 0.5 * step * k1), k3 = dhdx(h - 0.5 * step * k2),
                         k4 = dhdx(h - step * k3);
            h -= step / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            x -= step;
        }
        depth[line] = h;
    }
    return depth;
}

struct SurfaceCase {
    const char* name;
    double outflowDepth;    // depth of the initial surface at the outflow, over the normal depth
    double upstreamExcess;  // initial depth excess at the inflow over the normal depth, share of it
};

// Initial surface: normal depth raised by the excess (vanishing at the
// corner points of the reference column), never below the level of the
// outflow depth.
double initialLevel(const SurfaceCase& s, double hn, double x) {
    const double excess = s.upstreamExcess * std::fmax(0.0, 1 - x / (ReferenceX - 0.5 * Dx));
    return std::fmax(bedLevel(x) + hn * (1 + excess), bedLevel(Length) + s.outflowDepth * hn);
}

FlumeShape flume() {
    FlumeShape s;
    s.length = Length;
    s.width = Width;
    s.columnsX = ColumnsX;
    s.columnsY = ColumnsY;
    s.layers = 9;
    s.slope = Slope;
    s.discharge = Discharge;
    s.strickler = Strickler;
    s.iterations = 10000;
    return s;
}

std::string flumeControlText() {
    char extra[160];
    std::snprintf(extra, sizeof extra, "F 36 0\nG 6 1 0 0 0.3 1.0\nG 26 1 1\nF 91 %d %d\n", ReferenceColumn,
                  ColumnsY / 2 + 2);
    return flumeControl(flume(), 1.0, extra);
}

// Section friction of the 3D model over Strickler's at depth h: the pressure
// fall of a level rigid-lid flume of the same section and grid, from 60 % to
// 90 % of its length.
double sectionFrictionRatio(double h) {
    FlumeShape s = flume();
    s.slope = 0.0;
    std::ofstream("control") << flumeControl(s, h, "F 36 0\n");
    std::ofstream("koosurf") << flumeKoosurf(s, [h](double) { return h; });
    initial();
    if (NoCells <= 0) return 0.0;
    const int i1 = static_cast<int>(0.6 * ColumnsX) + 2, i2 = static_cast<int>(0.9 * ColumnsX) + 2;
    const double slope = (sectionPressure(i1) - sectionPressure(i2)) / (9810.0 * Dx * (i2 - i1));
    resetCaseState();
    return slope / frictionSlope(h);
}

void PrintTo(const SurfaceCase& s, std::ostream* os) { *os << s.name; }

class FreeSurfaceFlume : public CaseFolderTest, public ::testing::WithParamInterface<SurfaceCase> {};

}  // namespace

TEST_P(FreeSurfaceFlume, SurfaceSettlesOnTheGraduallyVariedFlowProfile) {
    const SurfaceCase& s = GetParam();
    const double hn = normalDepth();
    const double ratio = s.outflowDepth <= 1.0 ? sectionFrictionRatio(hn) : 1.0;
    writeFile("control", flumeControlText());
    writeFile("koosurf", flumeKoosurf(flume(), [&](double x) { return initialLevel(s, hn, x); }));
    initial();

    const std::string text = log();
    ASSERT_TRUE(contains(text, "Solution converged\n")) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    EXPECT_FALSE(contains(text, "Error")) << text;
    ASSERT_GT(NoCells, 0);

    // The reference level is the level the initial surface had at the
    // reference column, kept through the run.
    const double h0 = initialLevel(s, hn, ReferenceX) - bedLevel(ReferenceX);
    EXPECT_NEAR(GlobZRef, bedLevel(ReferenceX) + h0, 1e-6);

    // Against the one-dimensional profile from the reference depth upstream.
    // The rough-wall log law of the 3D model with ks = (26/M)^6 and Strickler's
    // law with M give the same friction within about 1 % at these depths
    // (8 to 13 roughness heights), and the depth follows the friction with the
    // power 0.3; lateral resolution and the developing velocity profile near
    // the inflow add some tenths of a per cent. 2 % is well above that and
    // well below what a misplaced surface or a scrambled field gives.
    const std::vector<double> oneD = backwaterProfile(ReferenceX, h0);
    for (size_t line = 0; line < oneD.size(); ++line) {
        const int i = static_cast<int>(line) + 1;
        EXPECT_NEAR(lineDepth(i), oneD[line], 0.02 * oneD[line]) << "x = " << Dx * line;
    }

    if (s.outflowDepth <= 1.0) {
        // Uniform flow: the depth at the normal depth wherever the initial
        // surface started, and the surface falling as the section's own
        // friction demands. The 3D section friction is some 0.93 of
        // Strickler's with the hydraulic radius of the whole perimeter (a
        // linear eddy-viscosity model carries no secondary currents into the
        // corners, where the bed shear drops), so with the law's normal depth
        // held at the reference the surface falls less steeply than the bed,
        // as the gradually varied flow of that friction gives. The slope is
        // fitted from 4 m (some 20 depths) on, past the velocity profile
        // developing from the uniform inflow, which deepens the first metres
        // by up to 1 %.
        const std::vector<double> own = backwaterProfile(ReferenceX, h0, ratio);
        double sx = 0, sz = 0, so = 0, sxx = 0, sxz = 0, sxo = 0;
        int n = 0;
        for (size_t line = 0; line < oneD.size(); ++line) {
            const int i = static_cast<int>(line) + 1;
            EXPECT_NEAR(lineDepth(i), hn, 0.02 * hn) << "x = " << Dx * line;
            const double x = Dx * line, z = lineLevel(i), o = bedLevel(x) + own[line];
            if (x < 4.0) continue;
            sx += x, sz += z, so += o, sxx += x * x, sxz += x * z, sxo += x * o, ++n;
        }
        const double fall = -(n * sxz - sx * sz) / (n * sxx - sx * sx);
        const double ownFall = -(n * sxo - sx * so) / (n * sxx - sx * sx);
        std::printf("section friction %.4f of Strickler's; surface slope %.6f, of that friction %.6f\n", ratio, fall,
                    ownFall);
        EXPECT_GT(ratio, 0.85);
        EXPECT_LT(ratio, 1.05);
        EXPECT_NEAR(fall, ownFall, 0.03 * ownFall) << "section friction " << ratio << " of Strickler's";
    } else {
        // Backwater (M1): deeper than normal, the depth growing towards the
        // outflow, the surface falling less steeply than the bed.
        for (size_t line = 0; line + 1 < oneD.size(); ++line) {
            const int i = static_cast<int>(line) + 1;
            EXPECT_GT(lineDepth(i), hn) << "x = " << Dx * line;
            EXPECT_LT(lineDepth(i), lineDepth(i + 1)) << "x = " << Dx * line;
            const double fall = (lineLevel(i) - lineLevel(i + 1)) / Dx;
            EXPECT_GT(fall, 0.0) << "x = " << Dx * line;
            EXPECT_LT(fall, Slope) << "x = " << Dx * line;
        }
    }

    // The grid rebuilt under the last surface: every top cell reaches the
    // level of its four corner points, and the discharge passes every cross
    // section between the inflow and outflow columns.
    for (int i = 2; i <= ColumnsX + 1; ++i)
        for (int j = 2; j <= ColumnsY + 1; ++j) {
            int top = static_cast<int>(zval[i][j][0]);
            ASSERT_GT(top, 0) << "column " << i << " " << j;
            while (Ccellt[top] > 0) top = Ccellt[top];
            const double corners =
                0.25 * (zval[i - 1][j - 1][nk] + zval[i][j - 1][nk] + zval[i][j][nk] + zval[i - 1][j][nk]);
            EXPECT_NEAR(Czcenter[top] + Ckdist[top], corners, 1e-6) << "column " << i << " " << j;
        }
    for (int i = 2; i <= ColumnsX; ++i) {
        double flux = 0;
        for (int j = 2; j <= ColumnsY + 1; ++j)
            for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) {
                const int f = Csurfe[c];
                ASSERT_GT(f, 0);
                flux += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
            }
        EXPECT_NEAR(flux, 1000.0 * Discharge, 0.01 * 1000.0 * Discharge) << "grid line " << i;
    }
    // Continuity of every cell away from the inflow and outflow columns.
    double worst = 0;
    for (int c = 1; c <= NoCells; ++c)
        if (Cxcenter[c] > Dx && Cxcenter[c] < Length - Dx) worst = std::fmax(worst, std::fabs(cellOutflow(c)));
    EXPECT_LT(worst, 1e-5 * 1000.0 * Discharge);
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeSurfaceFlume,
                         ::testing::Values(SurfaceCase{"UniformFlow", 1.0, 0.3}, SurfaceCase{"Backwater", 1.5, 0.0}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& p) { return std::string(p.param.name); });

}  // namespace free_surface_end_to_end_test
}  // namespace

// Eddy viscosity: the model values by F 24, the realizable model, the wind
// drag, and the modifications (epsilon diffusivity, stratification, slide
// blocks, damping of the vertical viscosity, scale factors, bed-form and
// roughness options, soil bodies).
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/eddy_viscosity.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/slides.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double K = 0.01, Eps = 0.002;

class EddyViscosity : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Equation = 1;
        stimet = 0.0;
        SlideMode = 0;
        NoTimeiSteps = 0;
    }
    // 3 x 3 columns of 4 cells (dx 2, dy 1, dz 0.5: water depth 2 m).
    void build(BoxGridShape s = BoxGridShape{3, 0, 3, 4, 2.0, 1.0, 0.5}) {
        spec_ = s;
        buildBoxGrid(s);
        fill(K, Eps);
    }
    void fill(double k, double eps) {
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = k;
            Cepsilon[c] = eps;
            Cgamma[c] = Cgammaz[c] = -1.0;
        }
    }
    void run() { eddyViscosity(CellFirst, CellLast); }
    int cell(int ix, int iy, int iz) const { return boxCell(spec_, ix, iy, iz); }
    int bottom(int c) const {
        while (Ccellb[c]) c = Ccellb[c];
        return c;
    }
    std::vector<int> column(int c) const {
        std::vector<int> v;
        for (c = bottom(c); c; c = Ccellt[c]) v.push_back(c);
        return v;
    }
    // Sum of Ckdist of c's column (half the depth).
    double halfDepth(int c) const {
        double s = 0;
        for (int m : column(c)) s += Ckdist[m];
        return s;
    }
    // Distance from the bed to the centre of c.
    double wallDistance(int c) const {
        double y = Ckdist[c];
        for (int b = Ccellb[c]; b; b = Ccellb[b]) y += 2 * Ckdist[b];
        return y;
    }
    // The k-epsilon model value with C_mu 0.09 and the default F 72, F 34, F 88.
    static double kEps(double k, double e) { return std::min(1000.0, 90.0 * k * k / (e + 1e-20) + 0.001); }

    BoxGridShape spec_;
};

// ------------------------------------------------------------ model values

TEST_F(EddyViscosity, ModelValueByTurbulenceModel) {
    build();
    struct Case {
        int model;
        int f235;
        double wind;   // first F 52 value
        double limit;  // F 88
        double expected;
    };
    const double keps = 90.0 * K * K / Eps + 0.001;
    const Case cases[] = {
        {4, 0, 0, 1e-6, 0.001},  // constant, not limited by F 88
        {6, 0, 0, 1e-6, 0.001},
        {5, 0, 0, 1e-6, 0.001},  // wind model without wind
        {7, 0, 0, 1e-6, 0.001},
        {0, 0, 0, 1000, keps},
        {2, 0, 0, 1000, keps},
        {3, 0, 0, 1000, keps},
        {11, 0, 0, 1000, keps},
        {18, 0, 0, 1000, keps},
        {0, 0, 0, 1.0, 1.0},  // limited by F 88
        {1, 0, 0, 1000, 84.5 * K * K / Eps + 0.001},
        {1, 0, 0, 1.0, 1.0},
        {15, 0, 0, 1e-6, 1000.0 * K / Eps},  // k-omega: no F 72, no F 88
        {16, 0, 0, 1e-6, 1000.0 * K / Eps},
        {0, 24, 0, 1000, 0.5 * keps + 0.5 * 3.0},  // relaxed with the old value 3
        {5, 24, 0, 1000, 0.5 * keps + 0.5 * 3.0},
    };
    for (const Case& t : cases) {
        TurbulenceModel = t.model;
        Fint(235) = t.f235;
        Freal(52, 1) = t.wind;
        Freal(88) = t.limit;
        for (int c = 1; c <= NoCells; ++c) Cgamma[c] = 3.0;
        run();
        for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(Cgamma[c], t.expected, 1e-12 * t.expected) << t.model << " " << c;
        EXPECT_DOUBLE_EQ(Cgammaz[1], Cgamma[1]) << t.model;
    }
}

TEST_F(EddyViscosity, KEpsilonLimitsAndLogLayer) {
    build();
    TurbulenceModel = 0;
    // k = 0 leaves the molecular value; a tiny epsilon hits F 88.
    fill(0.0, Eps);
    run();
    EXPECT_DOUBLE_EQ(Cgamma[5], 0.001);
    fill(K, 1e-30);
    run();
    EXPECT_DOUBLE_EQ(Cgamma[5], 1000.0);
    // Log layer: k = u*^2 / 0.3, epsilon = u*^3 / (kappa y) give
    // 1000 kappa u* y + 0.001, the kinematic value c_mu k^2 / epsilon times 1000.
    const double ustar = 0.05, kappa = 0.4;
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = ustar * ustar / 0.3;
        Cepsilon[c] = ustar * ustar * ustar / (kappa * wallDistance(c));
    }
    run();
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_NEAR(Cgamma[c], 1000.0 * kappa * ustar * wallDistance(c) + 0.001, 1e-12) << c;
}

TEST_F(EddyViscosity, RealizableModel) {
    build(BoxGridShape{3, 0, 3, 5, 2.0, 1.0, 0.5});
    TurbulenceModel = 17;
    Freal(88) = 1e-6;  // must not limit the realizable value
    // No strain: W = -1, A_s = 1.27, U* = 0, C_mu = 0.09.
    run();
    for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(Cgamma[c], 90.0 * K * K / Eps, 1e-12) << c;

    // Simple shear U = a z: S_xz = a / 2, SS = a^2 / 2, U* = a sqrt(0.75), the
    // triple product is 0 so W = 0 and A_s = 2.54 cos(0.333333 pi / 2).
    const double a = 4.0;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = a * Czcenter[c];
    run();
    const double as = 2.54 * std::cos(0.333333 * std::acos(0.0));
    const double cmu = std::min(0.09, 1.0 / (4.04 + as * K * a * std::sqrt(0.75) / Eps));
    ASSERT_LT(cmu, 0.09);
    for (int c : {cell(1, 1, 1), cell(1, 1, 2), cell(1, 1, 3)})
        EXPECT_NEAR(Cgamma[c], cmu * 1000.0 * K * K / Eps, 1e-9) << c;

    // Solid-body rotation U = -w y, V = w x: no strain (W = -1, so A_s is
    // 2.54 cos(0.333333 pi), about 1.27) and U* = w.
    const double w = 2.0;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = -w * Cycenter[c];
        Cyvel[c] = w * Cxcenter[c];
    }
    run();
    const double asRotation = 2.54 * std::cos(0.333333 * std::acos(-1.0));
    EXPECT_NEAR(asRotation, 1.27, 1e-5);
    const double cmuRotation = 1.0 / (4.04 + asRotation * K * w / Eps);
    ASSERT_LT(cmuRotation, 0.09);
    EXPECT_NEAR(Cgamma[cell(1, 1, 2)], cmuRotation * 1000.0 * K * K / Eps, 1e-9);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;

    // Epsilon 0 (no turbulence yet): the default k-epsilon value, not a division by 0.
    const int c = cell(1, 1, 2);
    Cepsilon[c] = 0.0;
    Freal(88) = 1000.0;
    run();
    EXPECT_DOUBLE_EQ(Cgamma[c], 1000.0);
    EXPECT_TRUE(std::isfinite(Cgamma[c]));
}

// ------------------------------------------------------------------- wind

TEST_F(EddyViscosity, WindDragByF73) {
    struct Case {
        int f73;
        double w, d;
    };
    const double r = 1.0 - 5.6 / 10.0;
    const Case cases[] = {
        {0, 5.6, 31.36},  {0, 3.0, 9.0},   {0, 10.0, 100.0 * (1.0 + 1.9 * r * r)},
        {1, 10.0, 110.0}, {2, 0.25, 1.25 * 0.125}, {2, 4.0, 16.0}, {2, 20.0, 1040.0},
        {3, 7.0, 7.0},    {9, 7.0, 7.0},
    };
    for (const Case& t : cases) {
        Fint(73) = t.f73;
        EXPECT_NEAR(windDrag(t.w), t.d, 1e-12 * t.d) << t.f73 << " " << t.w;
    }
}

TEST_F(EddyViscosity, WindModels) {
    Freal(17) = 1.0;  // the time-series tables exist in transient runs
    Fint(81) = 5;
    build();
    Freal(17) = 1e-20;
    Freal(52, 1) = 5.6;
    Fint(73) = 0;
    const double uw = std::sqrt(0.0012 * 31.36 * 0.001);

    // F 24 5: one value from the first top cell of the active range, also
    // for a call over part of it.
    TurbulenceModel = 5;
    const double v5 = 400.0 * 0.5477 * Ckdist[4] * uw + 0.001;
    eddyViscosity(9, NoCells);
    eddyViscosity(1, 8);
    for (int c = 1; c <= NoCells; ++c) ASSERT_NEAR(Cgamma[c], v5, 1e-12) << c;

    // F 24 7: per column from its depth.
    TurbulenceModel = 7;
    run();
    for (int c = 1; c <= NoCells; ++c)
        ASSERT_NEAR(Cgamma[c], 0.11 * 2.0 * halfDepth(c) * 1000.0 * uw + 0.001, 1e-12) << c;

    // Wind from the time series: interpolated between two records, a single
    // record used as it is.
    TurbulenceModel = 5;
    TimeiTime[0] = 0.0;
    TimeiTime[1] = 100.0;
    TimeiWind[0][0] = 2.0;
    TimeiWind[1][0] = 6.0;
    NoTimeiSteps = 2;
    stimet = 25.0;
    EXPECT_NEAR(windValues(stimet).speed, 3.0, 1e-12);
    run();
    EXPECT_NEAR(Cgamma[1], 400.0 * 0.5477 * Ckdist[4] * std::sqrt(0.0012 * 9.0 * 0.001) + 0.001, 1e-12);
    NoTimeiSteps = 1;
    EXPECT_DOUBLE_EQ(windValues(stimet).speed, 2.0);
    run();
    EXPECT_NEAR(Cgamma[1], 400.0 * 0.5477 * Ckdist[4] * std::sqrt(0.0012 * 4.0 * 0.001) + 0.001, 1e-12);
}

// ----------------------------------------------------------- modifications

TEST_F(EddyViscosity, EpsilonDiffusivity) {
    build();
    struct Case {
        int model;
        bool divided;
    };
    const Case cases[] = {{0, true},  {2, true},   {8, true},  {10, true}, {13, true},
                          {1, false}, {3, false}, {17, false}, {14, false}};
    for (const Case& t : cases) {
        TurbulenceModel = t.model;
        Equation = 5;
        run();
        const double k = Cgamma[6];
        Equation = 6;
        run();
        EXPECT_NEAR(Cgamma[6], t.divided ? 0.7692 * k : k, 1e-12) << t.model;
    }
}

TEST_F(EddyViscosity, Stratification) {
    Fint(71) = 5;  // Cstratfactor exists
    build();
    for (int c = 1; c <= NoCells; ++c) Cstratfactor[c] = 0.5;
    run();
    EXPECT_NEAR(Cgamma[3], 0.5 * kEps(K, Eps), 1e-12);
    // F 71 2 keeps at least F 72 + F 34: a tiny k-omega value is raised (uniform
    // water: no damping).
    Fint(71) = 2;
    TurbulenceModel = 15;
    fill(1e-12, 1.0);
    run();
    EXPECT_DOUBLE_EQ(Cgamma[3], 0.001);
}

TEST_F(EddyViscosity, ScaleFactors) {
    build();
    struct Case {
        double z149, s149, z544, s544;
        int equation;
        double zFactor, sFactor;
    };
    const Case cases[] = {
        {1.005, 0.995, 1.009, 0.991, 1, 1.0, 1.0},  // inside the dead band
        {2.0, 0.5, 1.0, 1.0, 5, 2.0, 0.5},
        {1.0, 1.0, 1.5, 1.5, 1, 1.5, 1.5},  // F 544 above 1: U, V, W only
        {1.0, 1.0, 1.5, 1.5, 3, 1.5, 1.5},
        {1.0, 1.0, 1.5, 1.5, 5, 1.0, 1.0},
        {1.0, 1.0, 0.5, 0.5, 6, 0.5, 0.5},  // below 1: every equation
        {1.0, 1.0, 0.5, 1.0, 7, 0.5, 1.0},
    };
    TurbulenceModel = 4;
    for (const Case& t : cases) {
        Freal(149, 1) = t.z149;
        Freal(149, 2) = t.s149;
        Freal(544, 1) = t.z544;
        Freal(544, 2) = t.s544;
        Equation = t.equation;
        run();
        EXPECT_NEAR(Cgammaz[7], 0.001 * t.zFactor, 1e-15) << t.equation;
        EXPECT_NEAR(Cgamma[7], 0.001 * t.sFactor, 1e-15) << t.equation;
    }
}

TEST_F(EddyViscosity, DampingOfVerticalViscosity) {
    // Wide columns (50 m x 50 m, 2 m deep): r = 1 / 50; narrow ones (1 m): r = 1.
    const BoxGridShape wide{3, 0, 3, 4, 50.0, 50.0, 0.5};
    const BoxGridShape narrow{3, 0, 3, 4, 1.0, 1.0, 0.5};
    struct Case {
        int model;
        bool isWide;
        double speed;  // uniform U
        int column;    // 0: the centre column, 1: a corner column
        int mode;      // 0: Cgamma, 1: v + 0.001, 2: sqrt(Cgamma v) + 0.001, 8/9: low Re
    };
    const Case cases[] = {
        {8, false, 0.001, 0, 8}, {8, false, 0.01, 0, 0},  // Re 2000 / 20000
        {9, false, 0.001, 0, 9}, {9, false, 0.01, 0, 0},
        {10, true, 0.5, 0, 2},   {10, false, 0.5, 0, 0},
        {11, true, 0.5, 0, 1},   {11, false, 0.5, 0, 0},
        {12, true, 0.5, 0, 1},   {12, false, 0.5, 0, 0},
        {13, true, 0.5, 0, 0},   {13, true, 0.5, 1, 1},  // only columns at the side
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "F 24 " << t.model << (t.isWide ? " wide" : " narrow"));
        resetCaseState();
        Equation = 1;
        build(t.isWide ? wide : narrow);
        TurbulenceModel = t.model;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = t.speed;
        run();
        const int top = t.column == 0 ? cell(1, 1, 3) : cell(0, 0, 3);
        const double hh = halfDepth(top), uk = std::sqrt(0.3 * K);
        const double v = 0.11 * uk * 2.0 * hh * 1000.0;
        for (int c : column(top)) {
            const double g = Cgamma[c];
            ASSERT_NEAR(g, kEps(K, Eps), 1e-12);
            const double yplus = wallDistance(c) * uk * 1e6;
            double expected = g;
            if (t.mode == 1) expected = v + 0.001;
            if (t.mode == 2) expected = std::sqrt(g * v) + 0.001;
            if (t.mode == 8) expected = g * std::max(0.0, 1.0 - std::exp(-0.0002 * yplus - 0.00065 * yplus * yplus)) + 0.001;
            if (t.mode == 9) {
                const double e = 1.0 - std::exp(-0.03846 * yplus), rt = K * K * 1e6 / Eps;
                expected = g * e * e * (1.0 + 4.1 * std::pow(rt, -0.75)) + 0.001;
            }
            EXPECT_NEAR(Cgammaz[c], expected, 1e-9 * std::fabs(expected)) << c;
        }
    }
}

TEST_F(EddyViscosity, RangeStartingInsideAColumnUsesItsBedCell) {
    build();
    TurbulenceModel = 8;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.001;
    run();
    const std::vector<double> whole(Cgammaz, Cgammaz + NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) Cgammaz[c] = -1;
    eddyViscosity(3, NoCells);
    for (int c = 3; c <= NoCells; ++c) EXPECT_EQ(Cgammaz[c], whole[c]) << c;
}

TEST_F(EddyViscosity, SlideBlocks) {
    build(BoxGridShape{2, 2, 2, 3, 1.0, 1.0, 0.5});
    TurbulenceModel = 4;
    Freal(236, 2) = -7.0;
    // Slide mode: the last block gets |second F 236 value|.
    SlideMode = 1;
    BlockTable[2].slide = 1;
    run();
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[2].cellstart], 7.0);
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[2].cellend], 7.0);
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[1].cellend], 0.001);
    // Otherwise a first F 236 value of 1 takes block 1 (the soil step is off
    // for a range not ending at NoCells).
    SlideMode = 0;
    Fint(236, 1) = 1;
    for (int c = 1; c <= NoCells; ++c) Cgamma[c] = -1.0;
    eddyViscosity(3, NoCells - 1);
    // The whole block, also its cells before the range.
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[1].cellstart], 7.0);
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[1].cellend], 7.0);
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[2].cellstart], 0.001);
}

TEST_F(EddyViscosity, SoilBodies) {
    Fint(236, 1) = 2;  // slide arrays exist; not 1, which fixes block 1 as well
    // One cell per column and no given value: 1e7 in every cell of the block.
    build(BoxGridShape{2, 2, 2, 1, 1.0, 1.0, 0.5});
    TurbulenceModel = 0;
    BlockTable[2].slide = 1;
    Freal(236, 2) = 0.0;
    run();
    for (int c = BlockTable[2].cellstart; c <= BlockTable[2].cellend; ++c) {
        EXPECT_DOUBLE_EQ(Cgamma[c], 1e7) << c;
        EXPECT_DOUBLE_EQ(Cgammaz[c], 1e7) << c;
    }
    EXPECT_DOUBLE_EQ(Cgamma[1], kEps(K, Eps));

    // A given value J: the two lowest cells of each column J, the rest 10 J;
    // only a call whose range ends at NoCells does it.
    resetCaseState();
    Fint(236, 1) = 2;
    build(BoxGridShape{2, 2, 2, 4, 1.0, 1.0, 0.5});
    BlockTable[2].slide = 1;
    Freal(236, 2) = 3.0;
    eddyViscosity(1, NoCells - 1);
    EXPECT_DOUBLE_EQ(Cgamma[BlockTable[2].cellstart], kEps(K, Eps));
    run();
    const int b = BlockTable[2].cellstart;
    const double expected[4] = {3.0, 3.0, 30.0, 30.0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(Cgamma[b + k], expected[k]) << k;
        EXPECT_DOUBLE_EQ(Cgammaz[b + k], expected[k]) << k;
    }

    // Computed from the block: two cells per column, no groundwater table.
    resetCaseState();
    Fint(236, 1) = 2;
    build(BoxGridShape{1, 1, 1, 2, 1.0, 1.0, 0.5});
    BlockTable[2].slide = 1;
    Freal(236, 2) = -1.0;
    Freal(236, 3) = 100.0;  // cohesion
    Freal(17) = 2.0;
    SlideSafetyFactor[0] = 0.5;
    const int c = BlockTable[2].cellstart, m = Ccellt[c];
    Cxvel[m] = -0.2;
    run();
    const double area = Faz[Csurfb[m]], o2 = 2.0 * Ckdist[m];
    const double r = (0.825 * o2 * 9810.0 * 0.8 + 100.0) * area, g = area * 9810.0 * 1.825 * o2;
    const double j = Ckdist[m] * r / (0.2 + 0.5 * 2.0 * r / (g + 1e-8) + 1e-8) + 1000.0;
    EXPECT_NEAR(Cgamma[c], j, 1e-9 * j);
    EXPECT_NEAR(Cgammaz[m], j, 1e-9 * j);
    SlideSafetyFactor[0] = 0.0;
}

TEST_F(EddyViscosity, ColumnAndBedOptions) {
    build();
    TurbulenceModel = 4;  // 0.001 everywhere before the option
    const int centre = cell(1, 1, 0), corner = cell(0, 0, 0), side = cell(1, 0, 0);
    for (int b = 1; b <= NoBedCells; ++b) {
        Bdepth[b] = 2.0;
        Bfroude[b] = 0.5;
        Bformheight[b] = 0.3;
    }
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.6;
    const double d = 2.0, uf = 0.5 * std::sqrt(9.81 * d), um = 0.6;
    struct Case {
        const char* name;
        std::function<void()> set;
        int base;             // bed cell of the column looked at
        int level;            // cell level within it
        double gamma, gammaz; // expected
    };
    const double ck = 0.25;  // Ckdist of every cell
    const Case cases[] = {
        {"F 440 corner", [] { Freal(440) = 3.0; }, corner, 2, 0.003, 0.001},
        {"F 440 side", [] { Freal(440) = 3.0; }, side, 2, 0.001, 0.001},
        {"F 440 centre", [] { Freal(440) = 3.0; }, centre, 2, 0.001, 0.001},
        {"F 290", [] { Freal(290, 1) = 20.0; }, centre, 1, 0.001, 0.003},
        {"F 281 1", [] { Fint(281, 1) = 1; Freal(281, 2) = 2.0; }, centre, 3, 0.001,
         0.001 + 2.0 * 1000.0 * 0.3 * uf / (28.8 * d * ck)},
        {"F 281 2", [] { Fint(281, 1) = 2; }, centre, 3, 0.001 + 1000.0 * 0.3 * uf / (28.8 * d * ck),
         0.001 + 1000.0 * 0.3 * uf / (28.8 * d * ck)},
        {"F 281 3", [] { Fint(281, 1) = 3; }, centre, 1, 0.001 + 1000.0 * 0.3 * uf, 0.001 + 1000.0 * 0.3 * uf},
        {"F 281 4", [] { Fint(281, 1) = 4; }, centre, 0, 0.001, 0.001 + 1000.0 * 0.3 * um},
        {"F 281 5", [] { Fint(281, 1) = 5; }, centre, 0, 0.001, 0.001 + 1000.0 * 0.5 * d * um},
        {"F 144 2", [] { Fint(144, 1) = 2; Freal(144, 2) = 0.5; }, centre, 0, 0.001 + 0.5 * um / std::sqrt(2.0),
         0.001},
        {"F 144 4", [] { Fint(144, 1) = 4; Freal(144, 2) = 0.5; }, centre, 0, 0.001 + 0.5 * um / std::sqrt(2.0),
         0.001 + 0.5 * um / std::sqrt(2.0)},
        {"F 144 7", [] { Fint(144, 1) = 7; Freal(144, 2) = 0.5; }, centre, 2, 0.001 + 0.5 * 0.5 * 1000.0 * um,
         0.001 + 0.5 * 0.5 * 1000.0 * um},
        {"F 144 8", [] { Fint(144, 1) = 8; Freal(144, 2) = 0.5; }, centre, 2,
         0.001 + 0.5 * 0.5 * 1000.0 * um * std::sqrt(0.3 / 0.8), 0.001 + 0.5 * 0.5 * 1000.0 * um * std::sqrt(0.3 / 0.8)},
        {"F 189 12 inside", [] { Fint(189, 1) = 12; Freal(189, 2) = 4.0; }, centre, 0, 0.004, 0.004},
        {"F 189 12 above", [] { Fint(189, 1) = 12; Freal(189, 2) = 4.0; }, centre, 1, 0.001, 0.001},
        {"F 189 13", [] { Fint(189, 1) = 13; Freal(189, 2) = 4.0; }, centre, 0, 4.001, 4.001},
        {"F 189 14", [] { Fint(189, 1) = 14; Freal(189, 2) = 4.0; }, centre, 3, 4.001, 4.001},
        {"F 14", [] { Freal(14) = 0.5; }, centre, 3, 0.501, 0.501},
    };
    for (const Case& t : cases) {
        Freal(440) = Freal(290, 1) = Freal(14) = 0.0;
        Fint(281, 1) = Fint(144, 1) = Fint(189, 1) = 0;
        Freal(281, 2) = 1.0;
        t.set();
        run();
        const int c = t.base + t.level;
        EXPECT_NEAR(Cgamma[c], t.gamma, 1e-12 * t.gamma) << t.name;
        EXPECT_NEAR(Cgammaz[c], t.gammaz, 1e-12 * t.gammaz) << t.name;
    }
}

TEST_F(EddyViscosity, OptionsWithoutTheirBedArraysChangeNothing) {
    Fint(548) = 1;  // Bmixflag exists
    build();
    TurbulenceModel = 4;
    Bmixflag[0] = 1;
    for (int b = 1; b <= NoBedCells; ++b) {
        Bmixflag[b] = 1;
        Bformheight[b] = 0.3;
        Bfroude[b] = 0.5;
        Bdepth[b] = 2.0;
    }
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.6;
    run();
    EXPECT_DOUBLE_EQ(Cgammaz[6], 100.0 * 0.001);  // F 548 1 with its array
    Fint(548) = 0;
    struct Case {
        const char* name;
        std::function<void()> set;
        double** array;
    };
    const Case cases[] = {
        {"F 281 1", [] { Fint(281, 1) = 1; }, &Bfroude},
        {"F 281 4", [] { Fint(281, 1) = 4; }, &Bformheight},
        {"F 290", [] { Freal(290, 1) = 20.0; }, &Bformheight},
        {"F 290 depth", [] { Freal(290, 1) = 20.0; }, &Bdepth},
        {"F 144 8", [] { Fint(144, 1) = 8; Freal(144, 2) = 0.5; }, &Bfroude},
        {"F 189 12", [] { Fint(189, 1) = 12; Freal(189, 2) = 4.0; }, &Bformheight},
        {"F 189 13", [] { Fint(189, 1) = 13; Freal(189, 2) = 4.0; }, &Bformheight},
    };
    for (const Case& t : cases) {
        Fint(281, 1) = Fint(144, 1) = Fint(189, 1) = 0;
        Freal(290, 1) = 0.0;
        t.set();
        double* kept = *t.array;
        *t.array = nullptr;
        run();
        *t.array = kept;
        for (int c = 1; c <= NoCells; ++c) {
            ASSERT_DOUBLE_EQ(Cgamma[c], 0.001) << t.name << " " << c;
            ASSERT_DOUBLE_EQ(Cgammaz[c], 0.001) << t.name << " " << c;
        }
    }
    Fint(548) = 1;
    int* flags = Bmixflag;
    Bmixflag = nullptr;
    run();
    Bmixflag = flags;
    EXPECT_DOUBLE_EQ(Cgammaz[6], 0.001);
}

TEST_F(EddyViscosity, VerticalCopyByF121) {
    build();
    Fint(121) = 1;
    run();
    EXPECT_DOUBLE_EQ(Cgammaz[2], -1.0);  // kept from before
    Fint(121) = 0;
    run();
    EXPECT_DOUBLE_EQ(Cgammaz[2], Cgamma[2]);
}

}  // namespace

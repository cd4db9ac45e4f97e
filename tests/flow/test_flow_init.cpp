// Flow initialisation: group areas and inflow turbulence, residual scales,
// relaxation factors, the initial fields of the first flow run, profiles,
// roughness, and a box channel that, once initialised, carries its
// discharge through every cross-section after one pressure correction.
#include "core/flow/discharge_areas.h"
#include "core/flow/flow_correction.h"
#include "core/flow/flow_init.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cmath>
#include <string>

namespace {

void expectRelative(double actual, double expected, double rel, const char* what) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

class FlowInit : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        spec.nx1 = 3;
        spec.ny = 5;  // west and east sides: ten faces of 0.5 m2, 5 m2 each
        spec.nz = 2;
    }

    void build() {
        buildBoxGrid(spec);
        FlowInitialized = 0;
    }

    void side(int g, double x, int inflow, double q) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.firstlevel = 1;
        d.lastlevel = 200;
        d.discharge = q;
        d.nosides = spec.ny;
        for (int p = 0; p < d.nosides; ++p) {
            d.sidex[p] = x;
            d.sidey[p] = spec.y0 + (p + 0.5) * spec.dy;
        }
    }
    double westX() const { return spec.x0; }
    double eastX() const { return spec.x0 + (spec.nx1 + spec.nx2) * spec.dx; }

    void groups(double qin = 500.0, double qout = 500.0) {
        side(1, westX(), 1, qin);
        side(2, eastX(), 0, qout);
        setDischargeAreas();
    }

    void scribble() {
        for (int c = 0; c <= NoCells; ++c) {
            Cxvel[c] = Cyvel[c] = Czvel[c] = 1.5;
            Cpres[c] = CinvAp[c] = Ckinen[c] = Cepsilon[c] = 2.5;
        }
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 3.5;
    }
};

TEST_F(FlowInit, OneInflowGroupSetsAreaTurbulenceScalesAndFields) {
    build();
    groups();
    DischargeGroups[1].area = DischargeGroups[2].area = 0.0;
    scribble();
    GridRegenerated = 1;
    BlockTable[0].cellstart = BlockTable[0].cellend = 0;
    ASSERT_EQ(initFlow(), 0);

    const DischargeGroup& in = DischargeGroups[1];
    EXPECT_NEAR(in.area, 5.0, 1e-12);
    EXPECT_NEAR(DischargeGroups[2].area, 5.0, 1e-12);
    expectRelative(in.kinflow, 2.49999e-5, 1e-5, "kinflow");
    expectRelative(in.epsinflow, 4.47211e-8, 1e-5, "epsinflow");
    for (int e = 1; e <= 3; ++e) expectRelative(ResidualScale[e], 50.0999, 1e-5, "momentum scale");
    expectRelative(ResidualScale[4], 510.0, 1e-12, "continuity scale");
    expectRelative(ResidualScale[5], 0.0127499, 1e-5, "k scale");
    expectRelative(ResidualScale[6], 2.28078e-5, 1e-5, "epsilon scale");
    EXPECT_TRUE(contains(log(), "Relaxation: 0.800000 0.200000 0.500000 0.500000\n")) << log();

    for (int c = 0; c <= NoCells; ++c) {
        ASSERT_EQ(Cxvel[c] + Cyvel[c] + Czvel[c] + Cpres[c] + CinvAp[c], 0.0) << c;
        ASSERT_EQ(Ckinen[c], in.kinflow) << c;
        ASSERT_EQ(Cepsilon[c], in.epsinflow) << c;
    }
    for (int f = 0; f <= NoSurfaces; ++f) ASSERT_EQ(Fflux[f], 0.0) << f;
    EXPECT_EQ(BlockTable[0].cellstart, 1);
    EXPECT_EQ(BlockTable[0].cellend, NoCells);
    EXPECT_EQ(GridRegenerated, 0);
    EXPECT_EQ(FlowInitialized, 0);  // the drivers set it
}

TEST_F(FlowInit, SecondRunKeepsTheFieldsButRecomputesScalesAndRoughness) {
    build();
    groups();
    initFlow();
    scribble();
    FlowInitialized = 1;
    GridRegenerated = 1;
    DischargeGroups[1].discharge = 1000.0;
    Kreal(3, 1) = 0.6;
    Freal(16) = 0.07;
    const std::size_t logBefore = log().size();
    initFlow();
    for (int c = 0; c <= NoCells; ++c) {
        ASSERT_EQ(Cxvel[c], 1.5) << c;
        ASSERT_EQ(Cpres[c], 2.5) << c;
        ASSERT_EQ(Ckinen[c], 2.5) << c;
    }
    for (int f = 0; f <= NoSurfaces; ++f) ASSERT_EQ(Fflux[f], 3.5) << f;
    EXPECT_DOUBLE_EQ(ResidualScale[4], 1010.0);
    EXPECT_DOUBLE_EQ(VelocityRelaxation, 0.6);
    EXPECT_DOUBLE_EQ(Croughness[1], 0.07);
    EXPECT_EQ(GridRegenerated, 1);
    EXPECT_FALSE(contains(log().substr(logBefore), "Relaxation")) << "logged on the first run only";
}

TEST_F(FlowInit, RelaxationFactorsKeepToTheirOpenRanges) {
    struct Case {
        double u, p, k, e;           // K 3 values 1, 4, 5, 6
        double eu, ep, ek, ee;       // working factors
    };
    const Case cases[] = {
        {0.8, 0.2, 0.5, 0.5, 0.8, 0.2, 0.5, 0.5},
        {2.0, 2.0, 2.0, 2.0, 0.001, 0.001, 0.01, 0.01},
        {0.001, 0.001, 0.01, 0.01, 0.001, 0.001, 0.01, 0.01},
        {1.999, 0.0011, 0.011, 1.5, 1.999, 0.0011, 0.011, 1.5},
        {0.0, 3.0, 0.005, 4.0, 0.001, 0.001, 0.01, 0.01},
    };
    build();
    for (const Case& k : cases) {
        Kreal(3, 1) = k.u;
        Kreal(3, 4) = k.p;
        Kreal(3, 5) = k.k;
        Kreal(3, 6) = k.e;
        initFlow();
        EXPECT_DOUBLE_EQ(VelocityRelaxation, k.eu) << k.u;
        EXPECT_DOUBLE_EQ(InvRelaxU, 1.0 / k.eu) << k.u;
        EXPECT_DOUBLE_EQ(PressureRelaxation, k.ep) << k.p;
        EXPECT_DOUBLE_EQ(KinenRelaxation, k.ek) << k.k;
        EXPECT_DOUBLE_EQ(EpsilonRelaxation, k.ee) << k.e;
    }
    EXPECT_TRUE(contains(log(), "Relaxation: 0.001000 0.001000 0.010000 0.010000\n")) << log();
}

TEST_F(FlowInit, OpenMpLineOfDetailedLogging) {
    struct Case {
        char f1;
        int f206, flowInitialized;
        bool line;
    };
    const Case cases[] = {{'D', 2, 0, true}, {'N', 2, 0, false}, {'D', 0, 0, false}, {'D', 2, 1, false}};
    build();
    for (int p = 1; p <= 10; ++p) Gint(50, p) = p % 3;
    for (const Case& k : cases) {
        logTruncate();
        Fletter(1) = k.f1;
        Fint(206) = k.f206;
        FlowInitialized = k.flowInitialized;
        initFlow();
        EXPECT_EQ(contains(log(), "Relaxation: 0.800000 0.200000 0.500000 0.500000\nOpenMP G 50 1 2 0 1 2 0 1 2 0 1\n"),
                  k.line)
            << k.f1 << " " << k.f206 << " " << k.flowInitialized << "\n" << log();
    }
}

// K 5 values 10 to 12 ask for a multigrid correction that only F 168
// levels give: one line at the start of a run names the equations.
TEST_F(FlowInit, MultigridCorrectionWithoutLevelsIsNamedOnce) {
    struct Case {
        const char* name;
        int k5[7];  // by equation 1..6
        int f168;
        const char* line;  // nullptr: no warning
    };
    const Case cases[] = {
        {"no multigrid asked", {0, 0, 0, 0, 1, 0, 0}, 0, nullptr},
        {"10, 11 and 12 without levels", {0, 10, 0, 0, 11, 0, 12}, 0, " equation(s) 1 4 6, but F 168 0 gives"},
        {"levels given", {0, 10, 10, 10, 10, 10, 10}, 2, nullptr},
        {"13 is no multigrid value", {0, 13, 0, 0, 9, 0, 0}, 0, nullptr},
    };
    build();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int eq = 1; eq <= 6; ++eq) Kint(5, eq) = k.k5[eq];
        Fint(168) = k.f168;
        logTruncate();
        FlowInitialized = 0;
        initFlow();
        FlowInitialized = 1;  // the next initialisation of the same run
        initFlow();
        const std::string text = log();
        const std::string head = "Warning: K 5 asks for the multigrid correction of";
        size_t lines = 0;
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) ++lines;
        EXPECT_EQ(lines, k.line ? 1u : 0u) << text;
        if (k.line) {
            EXPECT_TRUE(contains(text, head + k.line + " no multigrid levels: no multigrid correction is made\n"))
                << text;
        }
    }
}

TEST_F(FlowInit, InflowTurbulenceAndScaleOverrides) {
    build();
    groups(500.0, 800.0);
    side(3, eastX(), 1, 2000.0);  // a second inflow group, at the east side too
    DischargeGroups[3].nosides = 2;
    setDischargeAreas();
    initFlow();
    // Each inflow group from its own mean velocity; the field from the last.
    const double u3 = 0.001 * 2000.0 / (DischargeGroups[3].area + 1e-5);
    const double k3 = 0.0025 * u3 * u3, e3 = 0.8 * k3 * std::sqrt(k3 / DischargeGroups[3].area);
    expectRelative(DischargeGroups[1].kinflow, 2.49999e-5, 1e-5, "group 1 k");
    expectRelative(DischargeGroups[3].kinflow, k3, 1e-9, "group 3 k");
    expectRelative(DischargeGroups[3].epsinflow, e3, 1e-6, "group 3 epsilon");
    EXPECT_EQ(Ckinen[1], DischargeGroups[3].kinflow);
    EXPECT_EQ(Cepsilon[7], DischargeGroups[3].epsinflow);
    expectRelative(ResidualScale[4], 2510.0, 1e-12, "continuity scale");
    expectRelative(ResidualScale[5], 2510.0 * k3, 1e-9, "k scale");

    // F 200 1: the given k and epsilon for inflow and field.
    FlowInitialized = 0;
    Fint(200, 1) = 1;
    Freal(200, 2) = 0.003;
    Freal(200, 3) = 0.0004;
    initFlow();
    EXPECT_EQ(DischargeGroups[1].kinflow, 0.003);
    EXPECT_EQ(DischargeGroups[3].epsinflow, 0.0004);
    EXPECT_EQ(Ckinen[5], 0.003);
    expectRelative(ResidualScale[5], 2510.0 * 0.003, 1e-12, "k scale");
    expectRelative(ResidualScale[6], 2510.0 * 0.0004, 1e-12, "epsilon scale");

    // F 200 2: the scales themselves.
    Fint(200, 1) = 2;
    Freal(200, 4) = 7.0;
    Freal(200, 5) = 9.0;
    initFlow();
    EXPECT_EQ(ResidualScale[5], 0.003);
    EXPECT_EQ(ResidualScale[6], 0.0004);
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(ResidualScale[e], 7.0);
    EXPECT_EQ(ResidualScale[4], 9.0);
}

TEST_F(FlowInit, WithoutInflowTheTurbulenceScalesStayUnlessWindSetsThem) {
    build();
    side(2, eastX(), 0, 500.0);
    setDischargeAreas();
    ResidualScale[5] = ResidualScale[6] = 0.0;
    initFlow();
    EXPECT_EQ(ResidualScale[5], 0.0);  // the residuals then report the missing scale
    EXPECT_EQ(ResidualScale[6], 0.0);
    EXPECT_DOUBLE_EQ(ResidualScale[4], 10.0);
    EXPECT_DOUBLE_EQ(ResidualScale[1], 0.1);

    // Wind of 5 m/s over the 15 m2 surface: the momentum scale takes its force
    // on the surface, 0.0012 D(W) Pa (D = W^2 up to 5.6 m/s) over 15 m2, the
    // direction values (0.6, 0.8) a unit vector.
    Freal(52, 1) = 5.0;
    Freal(52, 2) = 0.6;
    Freal(52, 3) = 0.8;
    initFlow();
    const double W = 0.0012 * 25.0 * 15.0, E = 10.0 + 0.1 * W;
    const double k0 = 0.0033333 * std::pow(5.0, 2.5) * 1.2 * 0.5 * 0.001;
    // epsilon of the log layer, C_mu^0.75 k^1.5 / (kappa y), y the half height of cell 1
    const double e0 = 0.164317 * std::pow(k0, 1.5) * 2.5 / Ckdist[1];
    expectRelative(ResidualScale[1], 0.1 + W, 1e-12, "momentum scale");
    expectRelative(ResidualScale[4], E, 1e-12, "continuity scale");
    expectRelative(ResidualScale[5], E * k0, 1e-12, "k scale");
    expectRelative(ResidualScale[6], E * e0, 1e-12, "epsilon scale");

    // A breeze below 1e-5 m/s.
    Freal(52, 1) = 1e-6;
    initFlow();
    expectRelative(ResidualScale[5], 1e-4 * (10.0 + 0.1 * 1e-4 * 15.0), 1e-12, "k scale");
    EXPECT_EQ(ResidualScale[5], ResidualScale[6]);
}

TEST_F(FlowInit, PartitionedRunTakesGroupOne) {
    build();
    groups(600.0, 600.0);
    Fint(308) = 2;
    initFlow();
    EXPECT_EQ(DischargeGroups[1].kinflow, 0.01);
    EXPECT_EQ(Ckinen[3], 0.01);
    EXPECT_DOUBLE_EQ(ResidualScale[1], 600.0);
    EXPECT_DOUBLE_EQ(ResidualScale[4], 600.0);
    EXPECT_DOUBLE_EQ(ResidualScale[5], 6.0);
}

TEST_F(FlowInit, HydrostaticAndGivenInitialPressure) {
    build();
    Fint(181) = 1;
    initFlow();
    for (int c = 1; c <= NoCells; ++c)  // cells 0.5 high, the surface at 1
        ASSERT_NEAR(Cpres[c], 9810.0 * (1.0 - Czcenter[c]), 1e-9) << c;

    // G 18: the last data set; its positive pressure replaces the hydrostatic one.
    FlowInitialized = 0;
    G18Count = 2;
    G18List[1] = {{9, 9, 9, 9, 9, 9}};
    G18List[2] = {{0.3, -0.1, 0.01, 0.0, 0.02, 0.004}};
    initFlow();
    for (int c = 0; c <= NoCells; ++c) {
        ASSERT_EQ(Cxvel[c], 0.3);
        ASSERT_EQ(Cyvel[c], -0.1);
        ASSERT_EQ(Czvel[c], 0.01);
        ASSERT_EQ(Ckinen[c], 0.02);
        ASSERT_EQ(Cepsilon[c], 0.004);
    }
    EXPECT_NEAR(Cpres[1], 9810.0 * 0.75, 1e-9);  // pressure 0: the hydrostatic one stays
    FlowInitialized = 0;
    G18List[2].value[3] = 1234.0;
    initFlow();
    EXPECT_EQ(Cpres[1], 1234.0);
    EXPECT_EQ(Cpres[NoCells], 1234.0);
}

TEST_F(FlowInit, SlideBlockAddsTheWaterAboveIt) {
    spec.nx2 = 3;  // block 2 stands in for the sediment body below block 1's water
    build();
    Fint(236, 1) = 2;
    BlockTable[2].slide = 1;
    const int b2 = BlockTable[2].cellstart;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 0.0;
    initFlow();
    for (int c = 1; c < b2; ++c) ASSERT_EQ(Cpres[c], 0.0) << c;
    for (int c = b2; c <= NoCells; ++c) ASSERT_NEAR(Cpres[c], 9810.0 * (1.0 - Czcenter[c]), 1e-9) << c;
}

TEST_F(FlowInit, Roughness) {
    struct Case {
        double f16, expected;
    };
    const Case cases[] = {{-2.0, std::pow(26.0 / 50.0, 6.0)}, {0.05, 0.05}, {0.0, 1e-5}, {-0.5, 0.0197706}};
    build();
    for (const Case& k : cases) {
        Freal(16) = k.f16;
        initFlow();
        EXPECT_NEAR(Croughness[NoCells], k.expected, 1e-7) << k.f16;
        EXPECT_NEAR(Freal(16), k.expected, 1e-7) << "written back";
    }
    EXPECT_NEAR(std::pow(26.0 / 50.0, 6.0), 0.0197706, 1e-7);

    // F 90 1: the roughness of each column's bed cell; a dry column is skipped.
    Freal(16) = 0.05;
    Fint(90) = 1;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) roughnessij[i][j] = 0.001 * i + 0.0001 * j;
    ColumnRoughnessSet = 1;  // as the reading of "bedrough" leaves it
    const int dry = static_cast<int>(zval[3][4][0]);
    zval[3][4][0] = 0;
    Croughness[0] = Broughness[0] = -1.0;
    initFlow();
    EXPECT_EQ(Croughness[0], -1.0);
    EXPECT_EQ(Broughness[0], -1.0);
    EXPECT_NEAR(Croughness[dry], 0.05, 1e-12);
    const int wet = static_cast<int>(zval[2][3][0]);
    EXPECT_EQ(Croughness[wet], roughnessij[2][3]);
    EXPECT_EQ(Broughness[Cbedcell[wet]], roughnessij[2][3]);
    EXPECT_NEAR(Croughness[wet + 1], 0.05, 1e-12);  // the cell above keeps F 16

    // F 90 2 on a later run: the bed cells' own roughness.
    Fint(90) = 2;
    for (int b = 1; b <= NoBedCells; ++b) Broughness[b] = b == 4 ? 0.0 : 0.01 * b;
    initFlow();  // first run: not yet
    EXPECT_NEAR(Croughness[Bcellb[2]], 0.05, 1e-12);
    FlowInitialized = 1;
    initFlow();
    EXPECT_DOUBLE_EQ(Croughness[Bcellb[2]], 0.02);
    EXPECT_NEAR(Croughness[Bcellb[4]], 0.05, 1e-12);  // no roughness of its own
}

// The bed's own roughness (F 90 2 to 6), as the bed-form rules or a bed file
// left it: one that is not a number is not taken (the cell keeps F 16, as a
// bed cell without a roughness of its own does), one below the least
// roughness is raised to it. An infinite one was taken and made the wall law
// of its cell not a number.
TEST_F(FlowInit, BedRoughnessNotANumberIsNotTakenAndOneBelowTheLeastIsRaised) {
    build();
    Freal(16) = 0.05;
    Fint(90) = 4;
    FlowInitialized = 1;
    const struct {
        double bed, cell;
    } cases[] = {
        {0.03, 0.03}, {1e-8, 1e-5}, {1e-11, 0.05}, {std::nan(""), 0.05}, {HUGE_VAL, 0.05}, {-0.02, 0.05},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    ASSERT_GE(NoBedCells, n);
    for (int b = 1; b <= n; ++b) Broughness[b] = cases[b - 1].bed;
    initFlow();
    for (int b = 1; b <= n; ++b) EXPECT_DOUBLE_EQ(Croughness[Bcellb[b]], cases[b - 1].cell) << cases[b - 1].bed;
}

// F 90 1 on a grid whose columns no reading of "bedrough" has set (one the
// grid editor made, no letter Y, U or B) gave every bed cell a roughness of 0
// and the flow was not a number from its first iteration. The flow reads the
// file first, and without it ends as F 90 1 asks.
TEST_F(FlowInit, F90OneReadsBedroughWhereNoLetterHasReadIt) {
    build();
    Freal(16) = 0.05;
    Fint(90) = 1;
    ASSERT_EQ(ColumnRoughnessSet, 0);
    writeFile("bedrough", "B 2 3 0.07\n");
    initFlow();
    EXPECT_EQ(ColumnRoughnessSet, 1);
    EXPECT_DOUBLE_EQ(Croughness[static_cast<int>(zval[2][3][0])], 0.07);
    EXPECT_DOUBLE_EQ(Croughness[static_cast<int>(zval[3][4][0])], 0.05);
    EXPECT_TRUE(contains(log(), "Have read 1 roughness points from bedrough file\n")) << log();

    std::remove("bedrough");
    ColumnRoughnessSet = 0;
    EXPECT_EXIT(initFlow(), ::testing::ExitedWithCode(exitStatus(-5)), "");
    EXPECT_TRUE(contains(log(), "Error: bedrough file not found when using F 90 1\n")) << log();
}

TEST_F(FlowInit, CoarseLevelsTakeTheRoughnessOfTheirCells) {
    Fint(152) = 3;
    build();
    ASSERT_NE(F152list, nullptr);
    // Blocks 2 and 3 after the grid hold the coarse cells of levels 2 and 3.
    const int coarse = NoCells + 1;
    NoCells += 2;
    NoBlocks = 3;
    BlockTable[2].cellstart = coarse;
    BlockTable[2].cellend = coarse + 1;
    BlockTable[3].cellstart = coarse + 2;
    BlockTable[3].cellend = coarse + 1;
    Fint(90) = 1;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) roughnessij[i][j] = 0.01 * i;
    ColumnRoughnessSet = 1;
    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j)
            if (const int c = static_cast<int>(zval[i][j][0])) F152list[c][0] = coarse + (i == 2 ? 0 : 1);
    initFlow();
    EXPECT_NEAR(Croughness[coarse], 0.02, 1e-12);  // the bed cells of its columns
    EXPECT_NEAR(Croughness[coarse + 1], 0.04, 1e-12);

    // With more than two levels each coarse cell is the mean of its parts.
    const int lowest = static_cast<int>(zval[2][2][0]);
    F152list[coarse][1] = lowest;
    F152list[coarse][2] = lowest + 1;  // the cell above keeps F 16 = (26/50)^6
    F152list[coarse + 1][1] = static_cast<int>(zval[3][2][0]);
    initFlow();
    EXPECT_NEAR(Croughness[coarse], 0.5 * (0.02 + std::pow(26.0 / 50.0, 6.0)), 1e-12);
    EXPECT_NEAR(Croughness[coarse + 1], 0.03, 1e-12);  // one part: its own value, not a quarter
    EXPECT_NEAR(Croughness[lowest + 1], std::pow(26.0 / 50.0, 6.0), 1e-12);  // grid cells are not averaged
}

TEST_F(FlowInit, TemperatureAndConstituentProfiles) {
    Fint(50) = 3;
    Freal(17) = 10.0;
    build();
    Fint(67) = 1;
    Gint(40) = 3;
    G40Points[0] = {0.6, 20.0};
    G40Points[1] = {0.4, 10.0};
    G40Points[2] = {0.3, 6.0};
    G41Count = 1;
    G41List[0].variable = 2;
    G41List[0].n = 1;
    G41List[0].point[0] = {5.0, 7.0};
    initFlow();
    for (int c = 1; c <= NoCells; ++c) {
        // Centres at 0.25 (below the last level) and 0.75 (above the first).
        const double expected = Czcenter[c] > 0.5 ? 20.0 : 6.0;
        ASSERT_EQ(Cwq[0][c], expected) << c;
        ASSERT_EQ(Cwq[2][c], 7.0) << c;
        ASSERT_EQ(Ccomp[2][c], 7.0) << c;
    }
    // Between two levels: linear.
    G40Points[0] = {1.0, 20.0};
    G40Points[1] = {0.0, 10.0};
    initFlow();
    EXPECT_NEAR(Cwq[0][1], 12.5, 1e-9);
    EXPECT_NEAR(Cwq[0][2], 17.5, 1e-9);

    // F 69 7th: two layers by level, or the halves of each block.
    Fint(69, 7) = 2;
    Wreal(1, 3) = 2.5;
    initFlow();
    EXPECT_EQ(Cwq[0][1], 10.0);
    EXPECT_EQ(Cwq[0][2], 20.0);
    Fint(69, 7) = 1;
    initFlow();
    EXPECT_EQ(Cwq[0][1], 10.0);
    EXPECT_EQ(Cwq[0][NoCells], 20.0);
}

TEST_F(FlowInit, ProfileOfAnUnknownVariableStops) {
    Fint(50) = 2;
    build();
    G41Count = 1;
    G41List[0].variable = 2;
    G41List[0].n = 1;
    EXPECT_EXIT(initFlow(), ::testing::ExitedWithCode(exitStatus(1)), "");
    EXPECT_TRUE(contains(log(), "Input error for G 41 in control: variable 2, but F 50 gives 2 water quality "
                                "variables\n"))
        << log();
}

TEST_F(FlowInit, F143FieldsOnTheFirstRun) {
    Fint(143) = 2;
    build();
    ASSERT_NE(f143mark, nullptr);
    ItersSinceSurfaceUpdate = 9;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            f143mark[i][j] = f143count[i][j] = f143flag[i][j] = 1;
            f143level[i][j] = f143value[i][j] = 1.0;
        }
    FlowInitialized = 1;
    initFlow();
    EXPECT_EQ(ItersSinceSurfaceUpdate, 9);
    EXPECT_EQ(f143mark[r.istart][r.jstart], 1);
    FlowInitialized = 0;
    initFlow();
    EXPECT_EQ(ItersSinceSurfaceUpdate, 0);
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            ASSERT_EQ(f143mark[i][j] + f143count[i][j] + f143flag[i][j] + f143level[i][j] + f143value[i][j], 0.0);
}

// A straight box channel, initialised at rest, with the W 1 discharge
// entering at the west and leaving at the east: one solved pressure
// correction makes every cross-section carry that discharge.
TEST_F(FlowInit, InitialisedChannelCarriesTheDischargeThroughEveryCrossSection) {
    spec.nx1 = 6;
    spec.ny = 3;
    build();
    Wreal(1, 2) = 2.5;  // m3/s
    const double Q = 1000.0 * Wreal(1, 2);
    groups(Q, Q);
    initFlow();
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 1e-3;  // as the momentum equations leave it

    Cf = Cpcorr;
    pressureCoefficients();
    pressureSource();
    for (int c = 1; c <= NoCells; ++c) {
        const double s = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
        Cap[c] = s < 1e-30 ? 1.0 : std::max(s, 1e-10);
        Cf[c] = 0.0;
    }
    Equation = 4;
    K4Sweeps[4] = 200;
    for (int round = 0; round < 40; ++round) solveEquation();
    correctFlow(FaceFirst, FaceLast, CellFirst, CellLast);

    for (int ix = 0; ix + 1 < spec.nx1; ++ix) {
        double section = 0.0;
        for (int iy = 0; iy < spec.ny; ++iy)
            for (int iz = 0; iz < spec.nz; ++iz) section += Fflux[Csurfe[boxCell(spec, ix, iy, iz)]];
        EXPECT_NEAR(section, Q, 1e-6 * Q) << "between columns " << ix << " and " << ix + 1;
    }
}

}  // namespace

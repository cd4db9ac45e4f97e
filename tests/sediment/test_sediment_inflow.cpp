// The sediment inflow of the discharge groups: the terms of uniform,
// logarithmic, low-column, lowest-cell and inspace inflow, the concentrations
// in time, the recirculation with its "outconc" lines and window averages,
// and the outflow of bed cells.
//
// The box is 3 x 2 columns of two cells (0.5 m high, 1 m wide): the west faces
// of column (0, 0) hold cells 1 (bottom, bed cell 1) and 2, those of column
// (0, 1) cells 3 and 4 (bed cell 2); the east faces of column (2, 0) cells 9
// and 10 (bed cell 5), of column (2, 1) cells 11 and 12 (bed cell 6). Every
// side face is 0.5 m2.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/sediment_continuity.h"
#include "core/sediment/sediment_inflow.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

enum Side { West, East };

class SedimentInflow : public CaseFolderTest {
protected:
    BoxGridShape shape{3, 0, 2, 2};

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSedimentInflowState();
        Iter = 1;
        stimet = 0;
    }
    void TearDown() override {
        Iter = 0;
        stimet = 0;
        NoInterfaceFaces = 0;
        resetSedimentInflowState();
        CaseFolderTest::TearDown();
    }
    // nf fractions, F 37 variant; options that size arrays come before.
    void build(int nf = 1, int variant = 1) {
        nfractions = nf;
        Fint(37) = variant;
        Freal(17) = 10.0;
        Fint(81) = 10;
        buildBoxGrid(shape);
        resetDischargeGroups();
        clearEquation();
        Iter = 1;  // the first step of a run (the reader sets 0)
    }
    // Group g over the west or east faces of the cells, discharge in kg/s.
    static void group(int g, int inflow, Side side, std::vector<int> cells, double discharge) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.surfno = static_cast<int>(cells.size());
        d.area = 0.0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            d.surflist[k] = side == West ? Csurfw[cells[k]] : Csurfe[cells[k]];
            d.area += Fareas[d.surflist[k]];
        }
        d.discharge = discharge;
    }
    static void clearEquation() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
        for (int k = 1; k <= nfractions; ++k) {
            for (int c = 0; Capm && c <= NoCells; ++c) Capm[k][c] = Csourcem[k][c] = 0.0;
            for (int b = 0; b <= NoBedCells; ++b) Bfrac1[k][b] = 0.0;
        }
        for (int b = 0; b <= NoBedCells; ++b) Binflow[b] = 0.0;
    }
    // The M data set of group g and index n.
    static void mValue(int g, int n, double c) {
        MCount = 1;
        MInflow[g].value[n] = c;
    }
    // Concentration the source gives cell c over its central coefficient.
    static double inflowConcOf(const double* cap, const double* source, int c) { return source[c] / cap[c]; }
};

}  // namespace

TEST_F(SedimentInflow, UniformInflowOfTwoFaces) {
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        resetCaseState();
        build(1, variant);
        group(1, 1, West, {1, 2}, 2000.0);
        mValue(1, 1, 0.002);
        SedInflowMass = FractionInflowMass[1] = 0;
        inflowConc();
        for (int c : {1, 2}) {
            EXPECT_DOUBLE_EQ(Cap[c], 1000.0);
            EXPECT_DOUBLE_EQ(Csource[c], 2.0);
        }
        EXPECT_DOUBLE_EQ(Binflow[1], 1000.0);  // bottom cell 1 only
        EXPECT_EQ(Binflow[2], 0.0);
        // Q x dt x c x F 11 = 2000 x 10 x 0.002 x 2.65 per step.
        EXPECT_DOUBLE_EQ(SedInflowMass, 106.0);
        inflowConc();
        EXPECT_DOUBLE_EQ(SedInflowMass, 212.0);
        EXPECT_DOUBLE_EQ(FractionInflowMass[1], 212.0);
        EXPECT_EQ(Cap[3] + Cap[9], 0.0);
    }
}

// The flow puts 30 % of the discharge through cell 1 and 70 % through cell 2
// (a cyclic or inflow-file profile): the sediment enters with that water, even
// and inspace alike, and the mass is the discharge's; before the flow has put
// water through the group the area share stands.
TEST_F(SedimentInflow, InflowTakesTheWaterTheFlowBringsIn) {
    for (bool inspace : {false, true}) {
        SCOPED_TRACE(inspace);
        resetCaseState();
        build(1, 1);
        group(1, 1, West, {1, 2}, 2000.0);
        if (inspace) {
            InspaceMode = 1;
            InspaceFixed[1][1] = 0.002;
            GroupDischarge[1] = 2000.0;
        } else {
            mValue(1, 1, 0.002);
        }
        std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
        Fflux[Csurfe[1]] = 600.0;  // out of 1 and 2 into their east neighbours
        Fflux[Csurfe[2]] = 1400.0;
        SedInflowMass = FractionInflowMass[1] = 0;
        inflowConc();
        EXPECT_NEAR(Cap[1], 600.0, 1e-9);
        EXPECT_NEAR(Cap[2], 1400.0, 1e-9);
        EXPECT_NEAR(Csource[1], 1.2, 1e-12);
        EXPECT_NEAR(Csource[2], 2.8, 1e-12);
        EXPECT_NEAR(Binflow[1], 600.0, 1e-9);
        EXPECT_NEAR(SedInflowMass, 106.0, 1e-9);

        std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
        clearEquation();
        inflowConc();
        EXPECT_DOUBLE_EQ(Cap[1], 1000.0);
        EXPECT_DOUBLE_EQ(Cap[2], 1000.0);
        InspaceMode = 0;
    }
}

// Groups 1 and 3 inflow (the first and second inflow group), group 2 outflow
// between them; two fractions, so group 3's columns are 3 and 4.
TEST_F(SedimentInflow, ConcentrationsAndDischargesInTime) {
    build(2);
    group(1, 1, West, {1, 2}, 0.0);
    group(2, 0, East, {9, 10}, 0.0);
    group(3, 1, West, {3, 4}, 0.0);
    DischargeGroups[4].discharge = 7000.0;  // no faces: left alone
    TimeiFlag = 1;
    NoTimeiSteps = 3;
    const double times[] = {0, 100, 200};
    for (int r = 0; r < 3; ++r) {
        TimeiTime[r] = times[r];
        TimeiQ[r][1] = 1 + r;
        TimeiQ[r][3] = 10 + r;
        TimeiQ[r][4] = 5;
        for (int j = 1; j <= 4; ++j) TimeiConc[r][j] = 0.001 * j + 0.01 * r;
    }
    struct Case {
        double t, r;  // time and the record position it stands for
    } cases[] = {{150, 1.5}, {500, 2}, {-50, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        stimet = c.t;
        GroupDischarge[4] = 0;
        for (int n = 1; n <= 2; ++n) {
            clearEquation();
            inflowConcFractions(n);
            EXPECT_NEAR(inflowConcOf(Capm[n], Csourcem[n], 1), 0.001 * n + 0.01 * c.r, 1e-15) << n;
            EXPECT_NEAR(inflowConcOf(Capm[n], Csourcem[n], 3), 0.001 * (n + 2) + 0.01 * c.r, 1e-15) << n;
            EXPECT_DOUBLE_EQ(Capm[n][1], 0.5 * GroupDischarge[1] / 1.0);
        }
        EXPECT_DOUBLE_EQ(GroupDischarge[1], 1000.0 * (1 + c.r));
        EXPECT_DOUBLE_EQ(GroupDischarge[3], 1000.0 * (10 + c.r));
        EXPECT_EQ(GroupDischarge[4], 0.0);
    }

    // A single record holds at every time.
    NoTimeiSteps = 1;
    stimet = 150;
    clearEquation();
    inflowConcFractions(2);
    EXPECT_DOUBLE_EQ(GroupDischarge[3], 10000.0);
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[2], Csourcem[2], 3), 0.004);
}

TEST_F(SedimentInflow, ConcentrationsWithoutSeries) {
    build(2);
    group(1, 1, West, {1, 2}, 1000.0);
    group(3, 1, West, {3, 4}, 3000.0);
    TimeiConc[0][1] = 0.0011;
    TimeiConc[0][2] = 0.0022;
    // Without M data sets every group takes the first record's column n.
    for (int n = 1; n <= 2; ++n) {
        inflowConcFractions(n);
        EXPECT_DOUBLE_EQ(inflowConcOf(Capm[n], Csourcem[n], 1), 0.0011 * n);
        EXPECT_DOUBLE_EQ(inflowConcOf(Capm[n], Csourcem[n], 3), 0.0011 * n);
    }
    EXPECT_DOUBLE_EQ(GroupDischarge[3], 3000.0);
    // With them, the data set of the group and the fraction; none given is 0.
    clearEquation();
    mValue(3, 2, 0.007);
    mValue(1, 1, 0.005);
    for (int n = 1; n <= 2; ++n) inflowConcFractions(n);
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[2], Csourcem[2], 3), 0.007);
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[1], Csourcem[1], 1), 0.005);
    EXPECT_EQ(Csourcem[2][1], 0.0);
    EXPECT_EQ(Csourcem[1][3], 0.0);
}

namespace {
// Group 1 inflow at column (0, 0) with the M value 0.004; group 2 outflow at
// column (2, 0) with concentrations 0.01 and 0.03 on faces of 0.5 and 1.5 m2,
// so N = (0.5 x 0.01 + 1.5 x 0.03) / 2 = 0.025.
void recirculationGroups(int nf) {
    DischargeGroup& in = DischargeGroups[1];
    in.inflow = 1;
    in.surfno = 2;
    in.surflist[0] = Csurfw[1];
    in.surflist[1] = Csurfw[2];
    in.area = 1.0;
    in.discharge = 1000.0;
    DischargeGroup& out = DischargeGroups[2];
    out.inflow = 0;
    out.surfno = 2;
    out.surflist[0] = Csurfe[9];
    out.surflist[1] = Csurfe[10];
    Fareas[Csurfe[10]] = 1.5;
    out.area = 2.0;
    out.discharge = 1000.0;
    MCount = 1;
    for (int k = 1; k <= nf; ++k) {
        MInflow[1].value[k] = 0.004;
        Cconc[k][9] = 0.01 * k;
        Cconc[k][10] = 0.03 * k;
    }
}
}  // namespace

TEST_F(SedimentInflow, RecirculationOptions) {
    struct Case {
        int R;
        double first, second;  // group 1's concentration at the first and second step
    } cases[] = {
        {1, 0.025, 0.025},
        {2, 0.025, 0.025},
        {3, 0.00025, 0.0004975},  // 1 % of the gap closed per step
        {4, 0.0025, 0.00475},
        {5, 0.0075, 0.01275},  // a = 0.3
        {6, 0.0002625, 0.00053536875},
        {7, 0.004, 0.004},  // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.R);
        resetCaseState();
        resetSedimentInflowState();
        build(1);
        recirculationGroups(1);
        Fint(174, 2) = c.R;
        Freal(174, 3) = 0.3;
        Freal(457) = 2.0;  // not in the one-fraction run
        inflowConc();
        EXPECT_NEAR(inflowConcOf(Cap, Csource, 1), c.first, 1e-15);
        EXPECT_NEAR(RecirculatedConc[1], c.first, 1e-15);
        clearEquation();
        inflowConc();
        EXPECT_NEAR(inflowConcOf(Cap, Csource, 1), c.second, 1e-15);
    }
    EXPECT_FALSE(fileExists("outconc"));  // Iter 1: no line

    // The multi-fraction run multiplies by F 457; a second run continues from
    // the program's recirculated value.
    resetCaseState();
    resetSedimentInflowState();
    build(2);
    recirculationGroups(2);
    Fint(174, 2) = 3;
    Freal(457) = 2.0;
    inflowConcFractions(2);
    EXPECT_NEAR(RecirculatedConc[2], 2 * 0.01 * 0.05, 1e-15);
    resetCaseState();
    build(2);
    recirculationGroups(2);
    Fint(174, 2) = 3;
    inflowConcFractions(2);
    EXPECT_NEAR(RecirculatedConc[2], 0.99 * 0.001 + 0.01 * 0.05, 1e-15);
}

// Group 1 takes back the sand that really leaves through group 2: each cell's
// concentration weighted by the water leaving it. Cells 9 (0.01) and 10
// (0.03) give up 300 and 100 kg/s: N = (3 + 3) / 400 = 0.015, where the face
// areas (0.5 and 1.5 m2) would give 0.025.
TEST_F(SedimentInflow, RecirculationTakesTheConcentrationOfTheWaterThatLeaves) {
    build(1);
    recirculationGroups(1);
    DischargeGroups[1].discharge = 400.0;  // the water that leaves comes back
    Fint(174, 2) = 1;
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    auto inflow = [](int f, int c, double q) { Fflux[f] = Fcell1[f] == c ? -q : q; };
    inflow(Csurfb[9], 9, 400.0);
    inflow(Csurft[9], 9, -100.0);  // out of 9 into 10
    Cconc[1][9] = 0.01;
    Cconc[1][10] = 0.03;
    inflowConc();
    EXPECT_NEAR(RecirculatedConc[1], 0.015, 1e-15);
    EXPECT_NEAR(inflowConcOf(Cap, Csource, 1), 0.015, 1e-15);
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
}

// Group 1 brings in the sand the flow carries out through group 2, whatever
// water comes in: cells 9 and 10 let out 300 and 100 kg/s at 0.01 and 0.03,
// 6 kg/s x concentration, booked out over a step of 10 s as 60 x F 11 kg.
// Group 1's discharge sets the concentration that brings the same sand back.
TEST_F(SedimentInflow, RecirculationFeedsTheSandThatLeaves) {
    struct Case {
        double discharge;  // group 1's, kg/s
        int R;
        double fed;  // group 1's concentration
    } cases[] = {
        {400.0, 1, 0.015},          // the water that leaves comes back: its mean concentration
        {1000.0, 1, 0.006},         // more water comes in than leaves: the same sand, thinner
        {250.0, 2, 0.024},          // less
        {1000.0, 3, 0.01 * 0.006},  // relaxed towards the sand that leaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Q " << c.discharge << ", R " << c.R);
        resetCaseState();
        resetSedimentInflowState();
        build(1);
        recirculationGroups(1);
        DischargeGroups[1].discharge = c.discharge;
        Fint(174, 2) = c.R;
        clearBalanceFractions();
        std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
        auto inflow = [](int f, int cell, double q) { Fflux[f] = Fcell1[f] == cell ? -q : q; };
        inflow(Csurfb[9], 9, 400.0);
        inflow(Csurft[9], 9, -100.0);  // out of 9 into 10
        Cconc[1][9] = 0.01;
        Cconc[1][10] = 0.03;
        inflowConc();
        EXPECT_NEAR(inflowConcOf(Cap, Csource, 1), c.fed, 1e-15);
        groupDischargesAndOutflow();
        EXPECT_NEAR(FractionOutflowMass[1], 60.0 * Freal(11), 1e-9);
        if (c.R <= 2) {
            EXPECT_NEAR(FractionInflowMass[1], FractionOutflowMass[1], 1e-9) << "the feed is not what leaves";
        }
        std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    }
}

TEST_F(SedimentInflow, NoRecirculationWithoutAnOutflowGroupTwo) {
    struct Case {
        const char* name;
        int inflow1, inflow2;
    } cases[] = {{"group 2 inflow", 1, 1}, {"group 1 outflow", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(1);
        recirculationGroups(1);
        DischargeGroups[1].inflow = c.inflow1;
        DischargeGroups[2].inflow = c.inflow2;
        Fint(174, 2) = 2;
        Fint(464) = 1;
        Iter = 100;
        inflowConc();
        EXPECT_EQ(RecirculatedConc[1], 0.0);
        EXPECT_FALSE(fileExists("outconc"));
        if (c.inflow1 == 1) {
            EXPECT_DOUBLE_EQ(inflowConcOf(Cap, Csource, 1), 0.004);
        }
    }
}

TEST_F(SedimentInflow, GroupTwoWithoutAreaKeepsTheRecirculatedValue) {
    build(1);
    recirculationGroups(1);
    DischargeGroups[2].surfno = 0;
    Fint(174, 2) = 1;
    RecirculatedConc[1] = 0.006;
    inflowConc();
    EXPECT_DOUBLE_EQ(inflowConcOf(Cap, Csource, 1), 0.006);
    Iter = 2;
    inflowConc();
    const std::string warning = "Warning: discharge group 2 has no face area, recirculated concentration kept\n";
    const std::string text = log();
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(RecirculatedConc[1], 0.006);
}

TEST_F(SedimentInflow, OutconcLines) {
    struct Case {
        const char* name;
        int nf, R, f464, iter;
        const char* file;  // nullptr: no file
        double group1;     // group 1's concentration of fraction 1
    } cases[] = {
        {"R 2 at step 100", 1, 2, 0, 100, "3600.000000 sec, 0.025\n", 0.025},
        {"R 2 at step 150", 1, 2, 0, 150, nullptr, 0.025},
        {"R 1", 1, 1, 0, 100, nullptr, 0.025},
        {"F 464 with R 0", 1, 0, 7, 14, "3600.000000 sec, 0.025\n", 0.004},
        {"F 464 off its steps", 1, 0, 7, 15, nullptr, 0.004},
        {"two fractions", 2, 2, 0, 200, "3600.000000 sec, 0.025 0.05 \n", 0.025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        resetSedimentInflowState();
        std::filesystem::remove("outconc");
        build(c.nf);
        recirculationGroups(c.nf);
        Fint(174, 2) = c.R;
        Fint(464) = c.f464;
        Iter = c.iter;
        stimet = 3600;
        if (c.nf == 1) {
            inflowConc();
            EXPECT_NEAR(inflowConcOf(Cap, Csource, 1), c.group1, 1e-15);
        } else {
            for (int n = 1; n <= c.nf; ++n) inflowConcFractions(n);
            EXPECT_NEAR(inflowConcOf(Capm[1], Csourcem[1], 1), c.group1, 1e-15);
        }
        EXPECT_EQ(fileExists("outconc"), c.file != nullptr);
        if (c.file) {
            EXPECT_EQ(readFile("outconc"), c.file);
        }
    }
}

TEST_F(SedimentInflow, F377TurnsTheOptionToTwoForTheProgram) {
    build(1);
    recirculationGroups(1);
    Fint(377) = 5;
    TimeiFlag = 1;
    NoTimeiSteps = 8;
    for (int r = 0; r < 8; ++r) {
        TimeiTime[r] = 100.0 * r;
        TimeiQ[r][1] = 1.0;
        TimeiConc[r][1] = 0.004;
    }
    Iter = 100;
    stimet = 350;  // record 4: not yet
    inflowConc();
    EXPECT_FALSE(fileExists("outconc"));
    EXPECT_EQ(RecirculatedConc[1], 0.0);
    stimet = 450;  // record 5
    inflowConc();
    EXPECT_EQ(Fint(174, 2), 2);
    EXPECT_EQ(readFile("outconc"), "450.000000 sec, 0.025\n");
    // A control file read again in the same program does not undo it.
    resetCaseState();
    build(1);
    recirculationGroups(1);
    Iter = 200;
    stimet = 0;
    inflowConc();
    EXPECT_EQ(readFile("outconc"), "450.000000 sec, 0.025\n0.000000 sec, 0.025\n");
}

TEST_F(SedimentInflow, UnwritableOutconcIsLoggedOnceAndTheRunGoesOn) {
    build(1);
    recirculationGroups(1);
    Fint(174, 2) = 2;
    std::filesystem::create_directory("outconc");
    inflowConc();  // the run's first step: no line yet
    Iter = 100;
    inflowConc();
    Iter = 200;
    inflowConc();
    const std::string text = log();
    const std::string warning = "Warning: could not append to 'outconc' file\n";
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_DOUBLE_EQ(inflowConcOf(Cap, Csource, 1), 0.025);
}

namespace {
// One step's write of both fractions at time t with outflow means v and 10 v.
void windowStep(double t, double v) {
    stimet = t;
    for (int k = 1; k <= 2; ++k) Cconc[k][9] = Cconc[k][10] = v * (k == 1 ? 1 : 10);
    for (int n = 1; n <= 2; ++n) inflowConcFractions(n);
}
}  // namespace

TEST_F(SedimentInflow, WindowAveragesOfF537) {
    build(2);
    recirculationGroups(2);
    Fint(174, 2) = 2;
    Fint(537) = 1;
    Iter = 100;
    windowStep(100000, 0.001);
    windowStep(200000, 0.002);
    windowStep(300000, 0.003);  // closes window 0
    windowStep(600000, 0.004);  // closes window 1
    windowStep(700000, 0.005);
    windowStep(800000, 0.006);  // the line that closes window 2
    const std::string averages =
        "Av0: 0.001500 0.015000 \nAv1: 0.003000 0.030000 \nAv2: 0.005000 0.050000 \n";
    std::string text = readFile("outconc");
    EXPECT_EQ(text.substr(text.size() - averages.size()), averages) << text;
    const std::string closing = "800000.000000 sec, 0.006 0.06 \n" + averages;
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << text;
    windowStep(900000, 0.007);
    text = readFile("outconc");
    EXPECT_EQ(text.find("Av0"), text.rfind("Av0"));
    EXPECT_NEAR(OutconcWindow.sum[2][2], 0.05, 1e-15);

    // Writes that begin after the first two windows: those average to 0.
    resetSedimentInflowState();
    std::filesystem::remove("outconc");
    windowStep(760000, 0.004);
    EXPECT_EQ(readFile("outconc"), "760000.000000 sec, 0.004 0.04 \nAv0: 0.000000 0.000000 \n"
                                   "Av1: 0.000000 0.000000 \nAv2: 0.004000 0.040000 \n");
}

namespace {
double ln(double x) { return std::log(x); }
}  // namespace

// Group 1 over the four west faces of columns (0, 0) and (0, 1); the bed of
// column (0, 0) raised to 0.2 (its bottom cell 0.2..0.5), column (0, 1) at 0.
TEST_F(SedimentInflow, LogarithmicProfile) {
    build(1);
    Czcenter[1] = 0.35;
    Ckdist[1] = 0.15;
    group(1, 1, West, {1, 2, 3, 4}, 1000.0);
    mValue(1, 1, 0.002);
    Freal(202, 2) = 0.01;
    struct Case {
        int option;
        double w[5];  // weight of cells 1..4 in the second walk (30 (z - zb) / ks)
        double sum;   // the weights of the first walk
    } cases[] = {
        // zb the lowest bed, 0.
        {1, {0, ln(1050), ln(2250), ln(750), ln(2250)}, ln(1050) + ln(2250) + ln(750) + ln(2250)},
        // Each column's bed, walked from cell 4 to cell 1; the second walk
        // starts from the bed the first one left (0.2), so cell 4 sits 0.55 above it.
        {2, {0, ln(450), ln(2250), ln(750), ln(1650)}, ln(450) + ln(2250) + ln(750) + ln(2250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        clearEquation();
        Fint(202, 1) = c.option;
        SedInflowMass = 0;
        inflowConc();
        const double V = 1000.0 / (0.5 * c.sum);
        double flux = 0;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_NEAR(Cap[k], 0.5 * V * c.w[k], 1e-9) << k;
            EXPECT_NEAR(Csource[k], 0.002 * Cap[k], 1e-12) << k;
            flux += Cap[k];
        }
        EXPECT_DOUBLE_EQ(Binflow[1], Cap[1]);
        EXPECT_DOUBLE_EQ(Binflow[2], Cap[3]);
        EXPECT_NEAR(SedInflowMass, flux * 10 * 0.002 * 2.65, 1e-9);
    }

    // Without a bottom cell among the faces, or without a roughness height: uniform.
    struct Fallback {
        const char* name;
        std::vector<int> cells;
        double ks;
    } fallbacks[] = {{"top faces only", {2, 4}, 0.01}, {"no roughness", {1, 2, 3, 4}, 0.0}};
    for (const Fallback& f : fallbacks) {
        SCOPED_TRACE(f.name);
        clearEquation();
        group(1, 1, West, f.cells, 1000.0);
        Freal(202, 2) = f.ks;
        inflowConc();
        const double q = 1000.0 / (0.5 * f.cells.size());
        for (int c : f.cells) EXPECT_DOUBLE_EQ(Cap[c], 0.5 * q) << c;
    }
}

// Three cells per column (0.5 m); group 1 over the west faces of columns
// (0, 0) (cells 1-3) and (0, 1) (cells 4-6), 3000 kg/s over 3 m2.
TEST_F(SedimentInflow, LowColumnsAndLowestCells) {
    shape.nz = 3;
    build(2);
    group(1, 1, West, {1, 2, 3, 4, 5, 6}, 3000.0);
    mValue(1, 1, 0.002);
    mValue(1, 2, 0.002);
    const double q = 1000.0, c = 0.002;

    // F 497: column (0, 1)'s bottom cell centred at 0.8, above the lowest
    // bottom top plus half a cell (0.25 + 2 x 0.25 = 0.75): only column
    // (0, 0) takes sediment, V = T_all / T_low = 3 / 1.5 = 2.
    Fint(497) = 1;
    Czcenter[4] = 0.8;
    for (int n = 1; n <= 2; ++n) inflowConcFractions(n);
    for (int e = 1; e <= 6; ++e) {
        EXPECT_DOUBLE_EQ(Capm[2][e], 0.5 * q) << e;
        EXPECT_DOUBLE_EQ(Csourcem[2][e], e <= 3 ? 0.5 * c * q * 2 : 0.0) << e;
    }
    EXPECT_DOUBLE_EQ(Binflow[1], 0.5 * q);  // fraction 1 only
    EXPECT_DOUBLE_EQ(Binflow[2], 0.5 * q);
    Czcenter[4] = 0.25;
    Fint(497) = 0;

    // F 455 1: the bottom cells take the sediment by their west faces (cell
    // 1's made 0.8 m2), Q = area / T = 3 / 1.3; the cells above the water
    // of the last taken face.
    clearEquation();
    Fint(455) = 1;
    Fareas[Csurfw[1]] = 0.8;
    SedInflowMass = 0;
    for (int n = 1; n <= 2; ++n) inflowConcFractions(n);
    const double Q = 3.0 / 1.3;
    const double capm[7] = {0, 0.8 * q, 0.8 * q, 0.8 * q, 0.5 * q, 0.5 * q, 0.5 * q};
    const double source[7] = {0, 0.8 * q * c * Q, 0, 0, 0.5 * q * c * Q, 0, 0};
    for (int e = 1; e <= 6; ++e) {
        EXPECT_DOUBLE_EQ(Capm[1][e], capm[e]) << e;
        EXPECT_DOUBLE_EQ(Csourcem[1][e], source[e]) << e;
    }
    EXPECT_DOUBLE_EQ(Binflow[1], 2 * 0.8 * q);
    EXPECT_DOUBLE_EQ(Binflow[2], 2 * 0.5 * q);
    EXPECT_NEAR(SedInflowMass, 2 * 1.3 * q * c * Q * 10 * 2.65, 1e-9);

    // Both, a negative option, or the inspace file in mode 2: no terms.
    struct Case {
        const char* name;
        int f455, f497, inspace;
    } none[] = {{"both", 1, 1, 0}, {"negative", -1, 0, 0}, {"inspace 2", 0, 0, 2}, {"F 455 with inspace", 1, 0, 1}};
    for (const Case& k : none) {
        SCOPED_TRACE(k.name);
        clearEquation();
        Fint(455) = k.f455;
        Fint(497) = k.f497;
        InspaceMode = k.inspace;
        SedInflowMass = 0;
        for (int n = 1; n <= 2; ++n) inflowConcFractions(n);
        for (int e = 1; e <= 6; ++e) EXPECT_EQ(Capm[1][e] + Capm[2][e], 0.0) << e;
        EXPECT_EQ(SedInflowMass, 0.0);
        EXPECT_EQ(Binflow[1], 0.0);
    }
    InspaceMode = 2;
    Fint(455) = Fint(497) = 0;
    inflowConc();
    for (int e = 1; e <= 6; ++e) EXPECT_EQ(Cap[e], 0.0) << e;
}

// Group 1 over column (0, 0): cells 1 and 2 centred 0.75 and 0.25 below the
// top of the faces (1.0 m), at x 0.5 and y 0.5.
TEST_F(SedimentInflow, InspacePolynomial) {
    Fint(294) = 2;  // room for time steps
    build(2);
    group(1, 1, West, {1, 2}, 0.0);
    GroupDischarge[1] = 1000.0;  // the polynomial keeps the flow's discharges
    InspaceMode = 1;
    G31Factor[2] = 2.0;
    InspaceFixed[2][1] = 0.001;
    InspaceFixed[2][4] = 0.002;
    InspaceFixed[2][9] = 0.004;  // x d
    inflowConcFractions(2);
    // C = 0.001 + 0.002 d + 0.004 x d, times the G 31 factor 2.
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[2], Csourcem[2], 1), 2 * (0.001 + 0.002 * 0.75 + 0.004 * 0.5 * 0.75));
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[2], Csourcem[2], 2), 2 * (0.001 + 0.002 * 0.25 + 0.004 * 0.5 * 0.25));
    EXPECT_DOUBLE_EQ(Capm[2][1], 500.0);
    EXPECT_EQ(Binflow[1], 0.0);  // fraction 2

    // Time steps: interpolated, held before the first and after the last.
    InspaceStep = 2;
    InspaceTime[0] = 0;
    InspaceTime[1] = 100;
    InspaceTable[0][2][1] = 0.001;
    InspaceTable[1][2][1] = 0.003;
    G31Factor[2] = 1.0;
    struct Case {
        int steps;
        double t, c;
    } cases[] = {{2, 50, 0.002}, {2, 500, 0.003}, {2, -100, 0.001}, {1, 500, 0.001}, {1, -100, 0.001}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        InspaceStep = k.steps;
        stimet = k.t;
        clearEquation();
        inflowConcFractions(2);
        EXPECT_NEAR(inflowConcOf(Capm[2], Csourcem[2], 2), k.c, 1e-15);
    }
}

TEST_F(SedimentInflow, InspaceValuesAtTheLimits) {
    build(2);
    group(1, 1, West, {1}, 0.0);
    GroupDischarge[1] = 1000.0;
    InspaceMode = 1;
    struct Case {
        double value;
        bool passes;
    } cases[] = {{1.0, true}, {-1e-7, true}, {1.0000001, false}, {-2e-7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        InspaceFixed[2][1] = c.value;
        if (c.passes) {
            clearEquation();
            inflowConcFractions(2);
            EXPECT_DOUBLE_EQ(Csourcem[2][1], 1000.0 * c.value);
        } else {
            logTruncate();
            EXPECT_EXIT(inflowConcFractions(2), ExitedWithCode(exitStatus(-1)), "");
            char text[200];
            std::snprintf(text, sizeof text,
                          "Probable error in inspace file. Concentration for size 2 is %lg\n"
                          "Location xyz coordinates: (0.500000,0.500000,0.250000)\n",
                          c.value);
            EXPECT_EQ(log(), text);
        }
    }
    // The one-fraction run names size 1; an unwritable log ends with -3.
    resetCaseState();
    build(1);
    group(1, 1, West, {1}, 0.0);
    GroupDischarge[1] = 1000.0;
    InspaceMode = 1;
    InspaceFixed[1][1] = 2.0;
    logTruncate();
    EXPECT_EXIT(inflowConc(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_EQ(log(), "Probable error in inspace file. Concentration for size 1 is 2\n"
                     "Location xyz coordinates: (0.500000,0.500000,0.250000)\n");
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(inflowConc(), ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove("ravavu");
}

// Group 2 outflow over the east faces of columns (2, 0) (cells 9, 10; bed
// cell 5) and (2, 1) (cells 11, 12; bed cell 6), 4000 kg/s over 2 m2. A bottom
// cell gives up the water that really leaves it (what its faces bring in less
// what they pass to neighbour cells), whatever share of the group discharge
// its area or velocity would give: near the bed less leaves than the mean.
TEST_F(SedimentInflow, OutflowOfBedCells) {
    Fint(65, 4) = 4;  // room for nested interfaces
    build(2);
    group(2, 0, East, {9, 10, 11, 12}, 4000.0);
    Cxvel[9] = 2.0;
    Cxvel[10] = 2.0;
    Cxvel[11] = Cxvel[12] = 0.5;
    Freal(252) = 0.9;
    // Water in through the west faces: 1300 kg/s into cell 9, of which 200
    // pass up into cell 10; 500 into cell 11; none leave through other faces.
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    auto inflow = [](int f, int c, double q) { Fflux[f] = Fcell1[f] == c ? -q : q; };
    inflow(Csurfw[9], 9, 1300.0);
    inflow(Csurft[9], 9, -200.0);  // out of 9 into 10
    inflow(Csurfw[11], 11, 500.0);
    struct Case {
        int zerogradient;
        double b5, b6;
    } cases[] = {
        {0, 1100.0, 500.0},
        {1, 1100.0, 500.0},
        {2, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zerogradient);
        DischargeGroups[2].zerogradient = c.zerogradient;
        for (int n = 1; n <= 2; ++n) {
            clearEquation();
            Binflow[5] = 3000.0;
            Bfrac1[n][5] = 100.0;
            inflowSediment(n);
            EXPECT_NEAR(Bfrac1[n][5], 100.0 + c.b5, 1e-9) << n;
            EXPECT_NEAR(Bfrac1[n][6], c.b6, 1e-9) << n;
            EXPECT_NEAR(Binflow[5], n == 1 ? 3000.0 - c.b5 : 3000.0, 1e-9) << n;
            EXPECT_NEAR(Binflow[6], n == 1 ? -c.b6 : 0.0, 1e-9) << n;
            EXPECT_EQ(Bfrac1[n][1], 0.0);
        }
    }
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);

    // Nested interfaces: water leaving the block at a bottom cell.
    DischargeGroups[2].surfno = 0;
    NoInterfaceFaces = 3;
    const int cell[] = {0, 9, 10, 11};
    const double flux[] = {0, -0.2, -0.3, 0.4};
    for (int i = 1; i <= 3; ++i) {
        InterfaceCell[i] = cell[i];
        InterfaceFlux[i] = flux[i];
    }
    clearEquation();
    inflowSediment(2);
    EXPECT_DOUBLE_EQ(Bfrac1[2][5], 200.0);
    EXPECT_EQ(Bfrac1[2][6], 0.0);
}

TEST_F(SedimentInflow, SeriesDischargesOfTheOutflowStep) {
    build(1);
    std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
    group(2, 0, East, {9, 11}, 0.0);
    group(3, 0, East, {}, 0.0);
    TimeiFlag = 1;
    NoTimeiSteps = 2;
    TimeiTime[0] = 0;
    TimeiTime[1] = 100;
    for (int r = 0; r < 2; ++r)
        for (int g = 1; g <= 3; ++g) TimeiQ[r][g] = g + r;
    stimet = 50;
    inflowSediment(1);
    // Groups 1 and 2 whatever their faces; group 3 without faces left alone.
    EXPECT_DOUBLE_EQ(GroupDischarge[1], 1500.0);
    EXPECT_DOUBLE_EQ(GroupDischarge[2], 2500.0);
    EXPECT_EQ(GroupDischarge[3], 0.0);
    // The bed cells give up the water their faces carry (none here), not a
    // share of the series discharge.
    EXPECT_EQ(Bfrac1[1][5], 0.0);
    // The inflow call leaves a group without faces alone, group 1 included.
    GroupDischarge[1] = 0;
    DischargeGroups[1].surfno = 0;
    inflowConc();
    EXPECT_EQ(GroupDischarge[1], 0.0);
}

// Fractions beyond the twenty entries of the M data sets and of G 31: no M
// value (0), and the inspace concentration unscaled.
TEST_F(SedimentInflow, FractionsBeyondTheTables) {
    build(21);
    group(1, 1, West, {1}, 1000.0);
    MCount = 1;
    for (int n = 1; n < MInflowEntries; ++n) MInflow[1].value[n] = 0.001;
    inflowConcFractions(19);
    inflowConcFractions(21);
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[19], Csourcem[19], 1), 0.001);
    EXPECT_EQ(Csourcem[21][1], 0.0);
    EXPECT_GT(Capm[21][1], 0.0);

    InspaceMode = 1;
    GroupDischarge[1] = 1000.0;
    InspaceFixed[21][1] = 0.003;
    G31Factor[20] = 0.5;
    clearEquation();
    inflowConcFractions(21);
    EXPECT_DOUBLE_EQ(inflowConcOf(Capm[21], Csourcem[21], 1), 0.003);
}

// The sediment balance of the run: the masses at its start, the group
// discharges and the sediment gone out, the bed change per fraction and the
// layer thickness kept for the bed defect.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/sediment_continuity.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

class SedimentContinuity : public CaseFolderTest {
protected:
    BoxGridShape shape;

    // Two columns of one cell, two fractions, bed layers 0..2; F 11 2 and
    // F 26 0.5 so that a deposit's m3 holds 1000 kg.
    void box(int variant, int nf = 2) {
        resetCaseState();
        clearBalanceTotals();  // as the run starts
        Freal(17) = 10;
        nfractions = nf;
        Fint(37) = variant;
        Fint(134) = 2;
        Fint(277) = 1;
        shape.nx1 = 2;
        shape.ny = 1;
        shape.nz = 1;
        buildBoxGrid(shape);
        Freal(11) = 2;
        Freal(26) = 0.5;
        CellFirst = 1;
        CellLast = NoCells;
        BedCellFirst = 1;
        BedCellLast = NoBedCells;
        ensureDischargeGroups();
    }
    // Both bed cells (areas 2 and 3 m2): layers of 1, 0.5 and 0.25 m with the
    // shares (0.5, 0.5), (1, 0) and (0, 1).
    void layers() {
        const double t[] = {1, 0.5, 0.25}, f1[] = {0.5, 1, 0};
        for (int b = 1; b <= 2; ++b) {
            Barea[b] = b + 1;
            BlayerTop[b] = 2;
            for (int l = 0; l <= 2; ++l) {
                BSedDistrib[l][0][b] = t[l];
                BSedDistrib[l][1][b] = f1[l];
                BSedDistrib[l][2][b] = 1 - f1[l];
                if (Bsolidfraction) Bsolidfraction[l][b] = 0.6;
            }
        }
    }
};

// Suspended: 0.5 m3 cells at 0.01 and 0.03 give (0.005 + 0.015) x 2000 kg.
// Two-layer model: layers 0 and 1 only, at F 26: 5 m2 x 1000 kg x (1, 0.5).
// Layer model: every layer at its own solid fraction 0.6: 5 x 1200 x (1, 0.75).
TEST_F(SedimentContinuity, MassesAtTheStart) {
    struct Case {
        int variant;
        double bed1, bed2;
    };
    const Case cases[] = {{1, 5000, 2500}, {2, 5000, 2500}, {3, 6000, 4500}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.variant);
        box(k.variant);
        layers();
        for (int c = 1; c <= NoCells; ++c) {
            Cvol[c] = 0.5;
            Cconc[1][c] = 0.01 + 0.02 * (c - 1);
            Cconc[2][c] = 0;
        }
        takeInitialSuspendedMass();
        takeInitialBedLayerMass();
        EXPECT_NEAR(InitialSuspendedMass[1], 40, 1e-9);
        EXPECT_EQ(InitialSuspendedMass[2], 0.0);
        EXPECT_NEAR(InitialBedLayerMass[1], k.bed1, 1e-9);
        EXPECT_NEAR(InitialBedLayerMass[2], k.bed2, 1e-9);
    }
}

// Layer model: the step's bed change per fraction of block 1 (2 m2 x 0.1 m
// and 3 m2 x -0.02 m at F 26 0.5) and the layer thickness (1.75 m) into the
// defect of each bed cell.
TEST_F(SedimentContinuity, FractionBedChangeAndLayerDefect) {
    box(3);
    layers();
    ASSERT_NE(Bdefect, nullptr);
    ASSERT_NE(Bbedchange, nullptr);
    Bbedchange[1][1] = 0.1;
    Bbedchange[1][2] = -0.02;
    Bbedchange[2][1] = Bbedchange[2][2] = 0;
    FractionBedChange[1] = 7;
    Bdefect[1] = 0.5;
    Bdefect[2] = 0;
    addFractionBedChange();
    addLayersToDefect();
    EXPECT_NEAR(FractionBedChange[1], 7 + (0.2 - 0.06) * 500, 1e-9);
    EXPECT_EQ(FractionBedChange[2], 0.0);
    EXPECT_DOUBLE_EQ(Bdefect[1], 2.25);
    EXPECT_DOUBLE_EQ(Bdefect[2], 1.75);
}

// Group 3 holds two faces of 1 m2 (group area 2 m2) beside cells at 0.001
// and 0.002. The sediment that leaves is the water that really leaves each
// cell times its concentration, not the group's mean velocity times the face
// area: with 3000 and 2000 kg/s leaving (5000 kg/s for the group), 10 s and
// F 11 2, (3000 x 0.001 + 2000 x 0.002) x 10 x 2 = 140 kg leave, where the
// area share would book 150. A cell listed twice counts once; an inflow group
// and a group whose cells give up no water add nothing.
TEST_F(SedimentContinuity, SedimentGoneOutThroughOutflowGroups) {
    struct Case {
        const char* what;
        int inflow;
        double water[2];  // kg/s leaving each cell
        bool sameCell;    // both faces beside the first cell
        double out;
    };
    const Case cases[] = {{"outflow", 0, {3000, 2000}, false, 140},
                          {"one cell listed twice", 0, {3000, 2000}, true, 60},
                          {"inflow", 1, {3000, 2000}, false, 0},
                          {"no water leaves", 0, {0, 0}, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        box(1);
        std::fill(Fflux, Fflux + NoSurfaces + 1, 0.0);
        int faces[2] = {0, 0};
        for (int n = 0; n < 2; ++n) {
            const int cell = boxCell(shape, n, 0, 0);
            for (int f = 1; f <= NoSurfaces && !faces[n]; ++f)
                if (Fcell1[f] == cell) faces[n] = f;
            ASSERT_GT(faces[n], 0);
            Fareas[faces[n]] = 1;
            Cconc[1][cell] = 0.001 * (n + 1);
            Cconc[2][cell] = 0;
            // The water enters through the bed face and leaves through the group.
            const int bed = Csurfb[cell];
            ASSERT_GT(bed, 0);
            Fflux[bed] = Fcell1[bed] == cell ? -k.water[n] : k.water[n];
        }
        DischargeGroup& group = DischargeGroups[3];
        group.inflow = k.inflow;
        group.discharge = 5000;
        group.area = 2;
        group.surfno = 2;
        group.surflist[0] = faces[0];
        group.surflist[1] = k.sameCell ? faces[0] : faces[1];
        SedOutflowMass = 1;
        FractionOutflowMass[1] = FractionOutflowMass[2] = 0;
        groupDischargesAndOutflow();
        EXPECT_DOUBLE_EQ(GroupDischarge[3], 5000);
        EXPECT_NEAR(FractionOutflowMass[1], k.out, 1e-9);
        EXPECT_EQ(FractionOutflowMass[2], 0.0);
        EXPECT_NEAR(SedOutflowMass, 1 + k.out, 1e-9);
        group.surfno = 0;
    }
}

// With the time series in force the discharges follow its records (groups 1
// and 2 always, others with faces); one record gives its own discharges.
TEST_F(SedimentContinuity, GroupDischargesFromTheTimeSeries) {
    box(1);
    double times[] = {0, 10};
    double q0[10] = {0, 4, 1, 9, 2}, q1[10] = {0, 8, 3, 9, 6};
    double* rows[] = {q0, q1};
    double* const keptTimes = TimeiTime;
    double** const keptQ = TimeiQ;
    TimeiTime = times;
    TimeiQ = rows;
    TimeiFlag = 1;
    DischargeGroups[4].surfno = 1;
    DischargeGroups[4].surflist[0] = 1;
    DischargeGroups[4].inflow = 1;
    struct Case {
        int records;
        double t;
        double g1, g2, g4;
    };
    // at 2.5 s: weight 0.75 on record 0
    const Case cases[] = {{2, 2.5, 5000, 1500, 3000}, {2, 20, 8000, 3000, 6000}, {1, 20, 4000, 1000, 2000}};
    for (const Case& k : cases) {
        NoTimeiSteps = k.records;
        stimet = k.t;
        GroupDischarge[3] = 77;
        groupDischargesAndOutflow();
        EXPECT_NEAR(GroupDischarge[1], k.g1, 1e-9) << k.t;
        EXPECT_NEAR(GroupDischarge[2], k.g2, 1e-9) << k.t;
        EXPECT_EQ(GroupDischarge[3], 77.0);  // a group without faces keeps its discharge
        EXPECT_NEAR(GroupDischarge[4], k.g4, 1e-9) << k.t;
    }
    DischargeGroups[4].surfno = 0;
    TimeiTime = keptTimes;
    TimeiQ = keptQ;
    TimeiFlag = NoTimeiSteps = 0;
    stimet = 0;
}

// Puts the masses of fraction k by hand: no bed layers and no suspended
// sediment, the start values carrying the changes.
void balance(int k, double in, double out, double suspChange, double layerChange, double bedChangeKg) {
    FractionInflowMass[k] = in;
    FractionOutflowMass[k] = out;
    InitialSuspendedMass[k] = -suspChange;
    InitialBedLayerMass[k] = -layerChange;
    FractionBedChange[k] = bedChangeKg / Freal(11);
}

// The table of a D step: the engineer's case (In 100, Out 40, suspension +10,
// bed layers +45, bed change 50) gives Defect 5 and Defect2 0; a row of
// negative percentages does not raise the largest defect; an untouched
// fraction is all zeros.
TEST_F(SedimentContinuity, ContinuityTableOfAStep) {
    box(1, 3);
    Fletter(1) = 'D';
    for (int b = 1; b <= NoBedCells; ++b)
        for (int l = 0; l <= 1; ++l) BSedDistrib[l][0][b] = 0;
    for (int k = 1; k <= 3; ++k)
        for (int c = 1; c <= NoCells; ++c) Cconc[k][c] = 0;
    balance(1, 100, 40, 10, 45, 50);
    balance(2, 100, 0, 0, 120, 130);
    balance(3, 0, 0, 0, 0, 0);
    Bedmove[1] = 0.1;
    Bedmove[2] = -0.3;
    MaxMassDefect = 99;
    continuityAccount();
    EXPECT_NEAR(MaxMassDefect, 5, 1e-9);  // N carries 1e-10
    EXPECT_EQ(ActivityText.get(), " Continuity check            ");
    const std::string table =
        "Size  Inflow (kg) Outflow  Suspension BedLayerCh  Bedchange  Defect     Defect2    Def,PST    Def2,PST\n"
        "   1             100              40               0              45              50          5          0          5          0\n"
        "   2             100               0               0             120             130        -20        -30        -20        -30\n"
        "   3               0               0               0               0               0          0          0          0          0\n"
        "Average bedchange: -0.100000, max: -0.300000\n";
    EXPECT_TRUE(contains(log(), "Time: 0.000000. Continuity: Bedchange -200.000000 kg, Inflow 0.000000 kg, Outflow "
                                "0.000000 kg, Volume bed change 0.000000 m3\n"
                                "Defect from erosion under non-movable bed: 0.000000 kg\n"
                                "Bed outflow move defect: 0.000000 kg\n"
                                "Susp. volume change defect: 0 kg\n" + table))
        << log();
}

// Without inflow or outflow a defect has no flux to be a share of: the
// percentages print 0, not the defect over 1e-10. Dredging is a flux of its
// own: 200 kg dredged while the layers lost 210 kg leaves 10 kg, 5 %.
TEST_F(SedimentContinuity, PercentagesWithoutInflowOrOutflow) {
    struct Case {
        const char* name;
        double dredged, layerChange;
        const char* row;
        double largest;
    };
    const Case cases[] = {
        {"nothing crossed", 0, 20,
         "   1               0               0               0              20               0        -20          0"
         "          0          0\n",
         0},
        {"dredged", 200, -210,
         "   1               0               0               0            -210               0         10          0"
         "          5          0\n",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("ravavu");
        box(1, 1);
        Fletter(1) = 'D';
        for (int b = 1; b <= NoBedCells; ++b)
            for (int l = 0; l <= 1; ++l) BSedDistrib[l][0][b] = 0;
        for (int cell = 1; cell <= NoCells; ++cell) Cconc[1][cell] = 0;
        balance(1, 0, 0, 0, c.layerChange, 0);
        FractionDredgedMass[1] = c.dredged;
        continuityAccount();
        EXPECT_TRUE(contains(log(), c.row)) << log();
        EXPECT_NEAR(MaxMassDefect, c.largest, 1e-9);
    }
}

// F 448 with D 30, In 10, Susp 5, Out 5 (and D 300 for the wider limit); no
// log block without the letters D, E or J.
TEST_F(SedimentContinuity, DefectRatioByOption) {
    struct Case {
        int option;
        double defect, ratio;
    };
    const Case cases[] = {{1, 30, 6}, {2, 30, 1}, {3, 30, 1.5}, {3, 300, 10}, {3, -300, -10}, {0, 30, 0.7}};
    for (const Case& k : cases) {
        box(1);
        Fletter(1) = 'N';
        Fint(448) = k.option;
        for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = Cconc[2][c] = 0;
        Cvol[1] = 0.5;
        Cconc[1][1] = 0.005;  // 5 kg suspended
        for (int b = 1; b <= NoBedCells; ++b)
            for (int l = 0; l <= 1; ++l) BSedDistrib[l][0][b] = 0;
        balance(1, 10, 5, 0, -k.defect, 0);  // suspension 5 - 0 kg
        FractionDefectRatio[1] = 0.7;
        continuityAccount();
        EXPECT_NEAR(FractionSuspendedMass[1], 5, 1e-12);
        EXPECT_NEAR(FractionDefectRatio[1], k.ratio, 1e-12) << k.option << " " << k.defect;
    }
    EXPECT_FALSE(contains(log(), "Size  Inflow"));
}

// The hint lines of the log block: the F 78 1 hint for one fraction with a
// defect above 10 kg, the bug-find line for a suspended-volume defect that is
// not a number (F 369 1), the bed volume left of the layer model.
TEST_F(SedimentContinuity, HintLinesOfTheLogBlock) {
    struct Case {
        const char* what;
        int variant, nf, f78, f369;
        double defect, volumeDefect, left;
        const char* line;
        bool shown;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"F 78 1, 11 kg", 1, 1, 1, 0, 11, 0, 0, "Possible cause of continuity error: F 78 1. Try F 78 3 instead\n", true},
        {"F 78 1, 9 kg", 1, 1, 1, 0, 9, 0, 0, "Possible cause", false},
        {"F 78 3, 11 kg", 1, 1, 3, 0, 11, 0, 0, "Possible cause", false},
        {"F 369 1, not a number", 1, 1, 0, 1, 0, nan, 0, "Bugfind: Vol(1) = 0.500000, Cconc[1][1] = 0.000000\n", true},
        {"F 369 0, not a number", 1, 1, 0, 0, 0, nan, 0, "Bugfind", false},
        {"bed volume left", 3, 2, 0, 0, 0, 0, 0.25, "Bvollefttot[1] = 0.250000 kg\n", true},
        {"no bed volume left", 3, 2, 0, 0, 0, 0, 1e-9, "Bvollefttot", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove("ravavu");
        box(k.variant, k.nf);
        Fletter(1) = 'E';
        Fint(78, 1) = k.f78;
        Fint(369, 1) = k.f369;
        // empty bed layers and water: the defect is the inflow
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 0;
            for (int l = 0; l <= 2; ++l) BSedDistrib[l][0][b] = 0;
        }
        for (int f = 1; f <= k.nf; ++f) {
            for (int c = 1; c <= NoCells; ++c) Cconc[f][c] = 0;
            balance(f, 0, 0, 0, 0, 0);
        }
        Cvol[1] = 0.5;
        balance(1, k.defect, 0, 0, 0, 0);
        SuspVolumeChangeDefect = k.volumeDefect;
        Bvollefttot[1] = k.left;
        continuityAccount();
        EXPECT_EQ(contains(log(), k.line), k.shown) << log();
    }
}

// Layer model: shares of one layer summing to 1.6 end a D step with -4; a
// nearly empty bottom layer, or a step without the log block, passes.
TEST_F(SedimentContinuity, FractionSumCheck) {
    struct Case {
        const char* what;
        char letter;
        int layer;
        double thickness;
        bool ends;
    };
    const Case cases[] = {{"layer 2", 'D', 2, 0.25, true},
                          {"thin bottom layer", 'D', 0, 1e-9, false},
                          {"quiet step", 'N', 2, 0.25, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove("ravavu");
        box(3);
        layers();
        Fletter(1) = k.letter;
        BSedDistrib[k.layer][0][2] = k.thickness;
        BSedDistrib[k.layer][1][2] = 0.8;
        BSedDistrib[k.layer][2][2] = 0.8;
        if (k.ends) {
            EXPECT_EXIT(continuityAccount(), ::testing::ExitedWithCode(exitStatus(-4)), "");
            EXPECT_TRUE(contains(log(), "Error sum fractions = 0.600000. Bedmove[2] = 0.000000e+00, lb=2, BlayerTop = 2\n"
                                        "BSedDistrib[2][0][2] = 2.500000e-01\n"))
                << log();
        } else {
            continuityAccount();
            EXPECT_FALSE(contains(log(), "Error sum fractions"));
        }
    }
}

// The end lines: a bed raised 0.1 m over the two 1 m2 columns, 2650 x 0.2 x F 26 0.5 kg.
TEST_F(SedimentContinuity, EndLines) {
    box(1);
    BedChangeMass = 12.5;
    SedInflowMass = 3;
    SedOutflowMass = 1;
    BedMoveDefAbs = 2;
    BedMoveDefMove = -1;
    const BlockRecord& block = BlockTable[1];
    for (int i = block.istart - 1; i <= block.iend; ++i)
        for (int j = block.jstart - 1; j <= block.jend; ++j) Surfaces[0][i][j] = zval[i][j][1] - 0.1;
    writeContinuityEndLines();
    EXPECT_TRUE(contains(log(), "Continuity: Bedchange 12.5 kg, Inflow 3 kg, Outflow 1 kg\n"
                                "BedMoveDefAbs+Move: 2 -1 (kg)\n"
                                "Bed outflow move defect: 0.000000 (kg)\n"
                                "Susp. volume change defect: 0 (kg)\n"
                                "Total change in bed levels: 2.000000e-01 qubic meters or 2.650000e+02 kg\n"))
        << log();
}

}  // namespace

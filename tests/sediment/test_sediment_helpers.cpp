// Shields curves, the characteristic grain sizes, the bank test and the F 131
// table lookup.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/sediment_helpers.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ShieldsTheta, CurveZeroAndTheExponentialFits) {
    struct Case {
        double reStar;
        int variant;
        double theta;
    };
    const Case cases[] = {
        {600, 0, 0.0624927},
        {0.1, 0, 0.6},
        {10, 0, 0.034218444774093991},
        // the ends of the fits: 0.005 counts as 0.01, 2e5 as 1e5
        {0.005, 1, 0.15609196879351106},
        {10, 1, 0.019093810877223682},
        {2e5, 1, 0.030000749996250017},
        {0.005, 2, 0.045723359028016844},
        {10, 2, 0.032377384335916345},
        {2e5, 2, 0.075000279996640037},
        {0.005, 3, 0.2004410938628767},
        {10, 3, 0.036013252503656112},
        {2e5, 3, 0.047501879981200187},
        // a variant without a curve takes curve 0
        {10, 7, 0.034218444774093991},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(shieldsTheta(k.reStar, k.variant), k.theta, 1e-12 * k.theta) << k.reStar << " " << k.variant;
}

TEST(CharacteristicSizes, MidpointRuleAndItsEnds) {
    resetCaseState();
    nfractions = 4;
    Diameter[1] = 0.008;
    Diameter[2] = 0.004;
    Diameter[3] = 0.002;
    Diameter[4] = 0.001;
    struct Case {
        const char* what;
        double f[5];
        double d90, d50, dm;
    };
    const Case cases[] = {
        // midpoints from the finest: 0.1, 0.35, 0.6, 0.85; d50 between sizes 2 and 3
        {"coarsest share 30 %", {0, 0.3, 0.2, 0.3, 0.2}, 0.008, 0.6 * 0.004 + 0.4 * 0.002,
         0.3 * 0.008 + 0.2 * 0.004 + 0.3 * 0.002 + 0.2 * 0.001},
        // midpoints 0.5, 1.0: d50 lands on the finest size, d90 between sizes 3 and 4
        {"finest size only", {0, 0, 0, 0, 1}, 0.8 * 0.002 + 0.2 * 0.001, 0.001, 0.001},
        // midpoints 0.1, 0.3, 0.5, 0.7: d90 the coarsest; d50 on the midpoint of size 1 side
        {"even shares", {0, 0.2, 0.2, 0.2, 0.2}, 0.008, 0.004, 0.2 * 0.015},
        // midpoints 0.05 .. 0.35: no midpoint passes 0.5, d50 carried beyond D_1 (t = -1.5)
        {"shares summing to 0.4", {0, 0.1, 0.1, 0.1, 0.1}, 0.008, 0.014, 0.1 * 0.015},
        // midpoints 0.25, 0.65, 0.875, 0.975: both interpolated
        {"coarse tail", {0, 0.05, 0.15, 0.3, 0.5}, 0.25 * 0.008 + 0.75 * 0.004, 0.625 * 0.002 + 0.375 * 0.001,
         0.0021},
    };
    for (const Case& k : cases) {
        double d90, d50, dm;
        characteristicSizes(k.f, &d90, &d50, &dm);
        EXPECT_NEAR(d90, k.d90, 1e-15) << k.what;
        EXPECT_NEAR(d50, k.d50, 1e-15) << k.what;
        EXPECT_NEAR(dm, k.dm, 1e-15) << k.what;
    }
    // midpoints 0.05, 0.2, 0.55, 0.9
    const double f[5] = {0, 0.2, 0.5, 0.2, 0.1};
    EXPECT_NEAR(diameterAtPercent(50, f), (1 - 0.1 / 0.7) * 0.004 + 0.1 / 0.7 * 0.002, 1e-15);
    // 80 %: C_1 = 0.9 first above 0.8, t = 2 * 0.1 / 0.7
    EXPECT_NEAR(diameterAtPercent(80, f), (1 - 0.2 / 0.7) * 0.008 + 0.2 / 0.7 * 0.004, 1e-15);
    EXPECT_NEAR(diameterAtPercent(95, f), 0.008, 1e-15);
    EXPECT_NEAR(diameterAtPercent(1, f), 0.001, 1e-15);

    nfractions = 1;
    const double one[2] = {0, 0.7};
    double d90, d50, dm;
    characteristicSizes(one, &d90, &d50, &dm);
    EXPECT_EQ(d90, 0.008);
    EXPECT_EQ(d50, 0.008);
    EXPECT_EQ(dm, 0.008);
}

TEST(CriticalStressF131, TableHoldsTwentySizes) {
    resetCaseState();
    CohesionTable[1] = 0.5;
    CohesionTable[20] = 2.0;
    EXPECT_EQ(criticalStressF131(1), 0.5);
    EXPECT_EQ(criticalStressF131(20), 2.0);
    EXPECT_EQ(criticalStressF131(21), 0.0);
    EXPECT_EQ(criticalStressF131(49), 0.0);
    EXPECT_EQ(criticalStressF131(0), 0.0);
}

class BankBedCell : public CaseFolderTest {};

TEST_F(BankBedCell, DryNeighbourInsideTheBlockOnly) {
    BoxGridShape shape;  // 4 x 3 columns, block columns i 2..5, j 2..4
    buildBoxGrid(shape);
    BlockTable[1].active = 1;
    auto bed = [&](int ix, int iy) { return ix * shape.ny + iy + 1; };
    // Columns at the block's edges look past it at ghost columns: not banks.
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_FALSE(isBankBedCell(b)) << b;
    // Column (1, 0) dry: its four in-block neighbours become banks.
    zval[3][2][0] = 0;
    EXPECT_TRUE(isBankBedCell(bed(0, 0)));
    EXPECT_TRUE(isBankBedCell(bed(2, 0)));
    EXPECT_TRUE(isBankBedCell(bed(1, 1)));
    EXPECT_FALSE(isBankBedCell(bed(2, 2)));
    EXPECT_FALSE(isBankBedCell(bed(0, 2)));
    // a negative cell number is dry as well
    zval[3][2][0] = 1;
    zval[5][4][0] = -3;
    EXPECT_TRUE(isBankBedCell(bed(3, 1)));
    EXPECT_FALSE(isBankBedCell(0));
    EXPECT_FALSE(isBankBedCell(NoBedCells + 1));
}

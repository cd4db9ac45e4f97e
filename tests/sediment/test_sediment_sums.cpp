// The suspended volume, the rescaling of the concentrations after the grid
// moved, and the lower-layer thickness and time scale per column.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/log.h"
#include "core/results/output_files.h"
#include "core/sediment/sediment_sums.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class SedimentSums : public CaseFolderTest {
protected:
    BoxGridShape shape;

    // Three fractions, two cells per column; F 71 gives the column arrays.
    void box(int nz = 2) {
        Freal(17) = 1.0;
        nfractions = 3;
        Fint(37) = 3;
        Fint(71, 1) = 1;
        shape.nx1 = 2;
        shape.ny = 1;
        shape.nz = nz;
        buildBoxGrid(shape);
    }
};

// Fraction 1 carries sediment, fraction 2 less, fraction 3 none. After every
// cell doubled its volume, the scale keeps each fraction's volume, corrected
// by the defect ratio with F 448 (at most 10 % either way).
TEST_F(SedimentSums, RescalingKeepsTheSuspendedVolume) {
    struct Case {
        int f448;
        double defect;
        double factor;  // on top of the halving
    };
    const Case cases[] = {{0, 0.5, 1.0}, {1, 0.5, 1.1}, {1, -0.05, 0.95}, {1, -0.5, 0.9}, {1, 0.0, 1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.f448) + " " + std::to_string(k.defect));
        box();
        Fint(448) = k.f448;
        for (int c = 1; c <= NoCells; ++c) {
            Cvol[c] = 0.5;
            Cconc[1][c] = 0.01 * c;
            Cconc[2][c] = 0.001;
            Cconc[3][c] = 0;
            for (int f = 1; f <= 3; ++f) Cconc_old[f][c] = 2 * Cconc[f][c];
        }
        suspendedMass();
        // cells 1..4 of 0.5 m3: 0.005 (1 + 2 + 3 + 4) and 4 x 0.0005
        EXPECT_NEAR(SuspendedVolume[1], 0.05, 1e-15);
        EXPECT_NEAR(SuspendedVolume[2], 0.002, 1e-15);
        EXPECT_DOUBLE_EQ(SuspendedVolume[3], 1e-30);

        for (int f = 1; f <= 3; ++f) FractionDefectRatio[f] = k.defect;
        for (int c = 1; c <= NoCells; ++c) Cvol[c] = 1.0;
        scaleConcGridMove2();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(Cconc[1][c], 0.005 * c * k.factor, 1e-15) << c;
            EXPECT_NEAR(Cconc[2][c], 0.0005 * k.factor, 1e-15) << c;
            EXPECT_NEAR(Cconc_old[1][c], 0.01 * c * k.factor, 1e-15) << c;
            EXPECT_EQ(Cconc[3][c], 0.0) << c;  // an empty fraction keeps ratio 1
        }
    }
}

// A concentration that is not a number ends the run after the results are
// written; the log names the fraction, the cell and its values.
TEST_F(SedimentSums, NotANumberEndsTheRunAfterWritingResults) {
    box();
    for (int c = 1; c <= NoCells; ++c) Cvol[c] = 0.5;
    Cconc[2][3] = std::numeric_limits<double>::quiet_NaN();
    setOutputFilesWriteObserver([] { logPrintf("results written\n"); });
    EXPECT_EXIT(scaleConcGridMove2(), ::testing::ExitedWithCode(exitStatus(-99)), "");
    setOutputFilesWriteObserver(nullptr);
    EXPECT_NE(log().find("Error in scaleConcGridMove2, l=2, i=3, Cconc = nan, Cvol = 5.000000e-01\n\nresults written\n"),
              std::string::npos)
        << log();
}

// Four cells per column (half heights 0.25 m); the sum runs up to and with
// the first cell flowing back above a cell flowing forward.
TEST_F(SedimentSums, LowerLayerThicknessAndTimeScale) {
    struct Case {
        const char* what;
        double u[4];
        double floor;  // fifth value of F 82
        double depth, time;
    };
    const Case cases[] = {
        {"turns back at the third cell", {-1, 2, -1, 5}, 1e-6, 1.5, 0.75},
        {"forward throughout", {1, 2, 3, 4}, 1e-6, 2.0, 0.5},
        {"no forward flow", {0, -1, -1, -2}, 0.01, 2.0, 200},
        {"no forward flow, no floor velocity", {0, -1, -1, -2}, 0, 2.0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        box(4);
        Freal(82, 5) = k.floor;
        for (int ix = 0; ix < 2; ++ix)
            for (int iz = 0; iz < 4; ++iz) Cxvel[boxCell(shape, ix, 0, iz)] = k.u[iz];
        // the second column holds no cells
        const BlockRecord& block = BlockTable[1];
        const int b1 = Cbedcell[boxCell(shape, 0, 0, 0)], b2 = Cbedcell[boxCell(shape, 1, 0, 0)];
        ASSERT_EQ(pointbed[block.istart + 1][block.jstart], b2);
        zval[block.istart + 1][block.jstart][0] = 0;
        Bturbdepth[b2] = Bturbtime[b2] = 7;
        columnSums(block.istart, block.iend);
        EXPECT_NEAR(Bturbdepth[b1], k.depth, 1e-12);
        EXPECT_NEAR(Bturbtime[b1], k.time, 1e-9 * k.time);
        EXPECT_EQ(Bturbdepth[b2], 0.0);
        EXPECT_EQ(Bturbtime[b2], 0.0);
    }
}

}  // namespace

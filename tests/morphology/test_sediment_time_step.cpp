// The time step of the sediment run (discharge rule, time series, growth),
// the mean bed changes at the two ends of block 1, and the tracer share.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/sediment_time_step.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using SedimentTimeStep = CaseFolderTest;

// F 350 0.5 10 100 1: the step scales with 100 m3/s over group 1's discharge,
// at least 10 s. Without discharge F 17 stays, with one note in the log.
TEST_F(SedimentTimeStep, FromTheDischargeOfGroupOne) {
    Freal(350, 1) = 0.5;
    Freal(350, 2) = 10;
    Freal(350, 3) = 100;
    Freal(350, 4) = 1;
    struct Case {
        double kgPerSecond, dt;
    };
    const Case cases[] = {{200000, 10}, {4000, 12.5}, {0, 12.5}, {-50, 12.5}};
    Iter = 3;
    clearTimeStepWarning();
    for (const Case& k : cases) {
        GroupDischarge[1] = k.kgPerSecond;
        setDischargeTimeStep();
        EXPECT_DOUBLE_EQ(Freal(17), k.dt) << k.kgPerSecond;
    }
    EXPECT_EQ(occurrences(log(), "Warning: time step inf not used at step 3, F 17 stays 12.5 s\n"), 1) << log();
    EXPECT_EQ(occurrences(log(), "Warning: time step"), 1);
    Iter = 0;
}

// The step of the record not earlier than the time (the last one after the
// series); only when the series gives steps and holds a record.
TEST_F(SedimentTimeStep, FromTheTimeSeries) {
    double times[] = {0, 10, 20}, steps[] = {1, 2, 3};
    double* const keptTimes = TimeiTime;
    double* const keptSteps = TimeiValue2;
    TimeiTime = times;
    TimeiValue2 = steps;
    struct Case {
        int given, records;
        double t, dt;
    };
    const Case cases[] = {{1, 3, 0, 1},  {1, 3, 5, 2}, {1, 3, 20, 3}, {1, 3, 30, 3},
                          {1, 1, 30, 1}, {0, 3, 5, 7}, {1, 0, 5, 7}};
    for (const Case& k : cases) {
        Freal(17) = 7;
        TimeiStepsGiven = k.given;
        NoTimeiSteps = k.records;
        stimet = k.t;
        seriesTimeStep();
        EXPECT_DOUBLE_EQ(Freal(17), k.dt) << k.given << " " << k.records << " " << k.t;
    }
    TimeiTime = keptTimes;
    TimeiValue2 = keptSteps;
    TimeiStepsGiven = NoTimeiSteps = 0;
    stimet = 0;
}

// F 532 10 1 100: geometric growth from 1 s to 100 s over ten steps, over a
// step the series gives; a growth from 0 s is not taken.
TEST_F(SedimentTimeStep, GrowthOverridesTheSeries) {
    double times[] = {0}, steps[] = {5};
    double* const keptTimes = TimeiTime;
    double* const keptSteps = TimeiValue2;
    TimeiTime = times;
    TimeiValue2 = steps;
    TimeiStepsGiven = 1;
    NoTimeiSteps = 1;
    Fint(532, 1) = 10;
    Freal(532, 2) = 1;
    Freal(532, 3) = 100;
    struct Case {
        int iter;
        double dt;
    };
    const Case cases[] = {{1, 1}, {2, std::pow(10.0, 0.2)}, {6, 10}, {11, 100}, {40, 100}};
    for (const Case& k : cases) {
        Iter = k.iter;
        seriesTimeStep();
        EXPECT_NEAR(Freal(17), k.dt, 1e-12 * k.dt) << k.iter;
    }
    Freal(532, 2) = 0;
    Iter = 1;
    clearTimeStepWarning();
    seriesTimeStep();
    EXPECT_EQ(Freal(17), 5.0);  // the series' step stands
    EXPECT_EQ(occurrences(log(), "Warning: time step 0 not used at step 1, F 17 stays 5 s\n"), 1) << log();
    TimeiTime = keptTimes;
    TimeiValue2 = keptSteps;
    TimeiStepsGiven = NoTimeiSteps = 0;
    Iter = 0;
}

// Block 1 with istart 2, iend 31: the downstream band i = 26..30 (F 463
// becomes 5 and stays), the upstream band i = 2..5. With the bed change d = i
// at every point the means are 28 and 3.5; an eroded bed gives 0.
TEST_F(SedimentTimeStep, MeanBedChangeAtBothEnds) {
    BoxGridShape shape;
    shape.nx1 = 30;
    shape.ny = 2;
    shape.nz = 1;
    buildBoxGrid(shape);
    const BlockRecord& block = BlockTable[1];
    ASSERT_EQ(block.istart, 2);
    ASSERT_EQ(block.iend, 31);
    ASSERT_NE(Surfaces, nullptr);
    struct Case {
        double sign;
        double downstream, upstream;
    };
    const Case cases[] = {{1, 28, 3.5}, {-1, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}};
    for (const Case& k : cases) {
        for (int i = block.istart - 1; i <= block.iend; ++i)
            for (int j = block.jstart - 1; j <= block.jend; ++j)
                // the last j line lies outside the bands: a mark there shows up in the
                // means
                Surfaces[0][i][j] = zval[i][j][1] - (j == block.jend ? 1000 : k.sign * i);
        averageBedChange();
        EXPECT_DOUBLE_EQ(MeanBedChangeDownstream, k.downstream) << k.sign;
        EXPECT_DOUBLE_EQ(MeanBedChangeUpstream, k.upstream) << k.sign;
        EXPECT_EQ(Fint(463), 5);
    }
}

// Ten fractions (tracer sizes 3, 5, 7, 9): top layer 0.1 m with a tracer share
// of 0.2 over 0.5 m with 0.4; averaged over 0.3 m both layers count:
// (0.02 + 0.2) / 0.6. Twelve fractions have no tracer sizes.
TEST_F(SedimentTimeStep, TracerShareOfTheTopLayers) {
    for (int nf : {10, 12}) {
        nfractions = nf;
        Fint(37) = 3;
        Fint(134) = 3;
        Fint(433, 1) = 1;
        Freal(433, 2) = 0.3;
        BoxGridShape shape;
        shape.nx1 = 1;
        shape.ny = 1;
        shape.nz = 1;
        buildBoxGrid(shape);
        ASSERT_NE(Btracer, nullptr);
        const int b = 1;
        BlayerTop[b] = 2;
        const double thickness[] = {1.0, 0.5, 0.1}, tracer[] = {1.0, 0.4, 0.2};
        for (int l = 0; l <= 2; ++l) {
            BSedDistrib[l][0][b] = thickness[l];
            for (int k = 1; k <= nf; ++k) BSedDistrib[l][k][b] = 0;
            BSedDistrib[l][3][b] = BSedDistrib[l][9][b] = tracer[l] / 2;  // fraction 2 is no tracer size
            BSedDistrib[l][2][b] = 1 - tracer[l];
        }
        Btracer[b] = -1;
        fractionShare();
        if (nf == 10)
            EXPECT_NEAR(Btracer[b], 0.22 / 0.6, 1e-12);
        else
            EXPECT_EQ(Btracer[b], -1.0);
    }
}

}  // namespace

// End to end: stones of the tracer file (F 424) carried by a sediment run in
// a straight flume (20 m x 2 m, 10 x 2 columns, 0.5 m deep, 1 m3/s of
// water over fine sand). Each time step moves every stone once, after the
// bed layers have taken the step's transport: along the horizontal flow of
// its column's bottom cell, by the step's reference concentration x the
// cell's height over its width x the time step, into the next column when it
// crosses into it; "traceres" holds one line of the positions per step.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/stone_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace stone_tracer_end_to_end_test {

namespace {

constexpr int Steps = 4;
constexpr double TimeStep = 60.0;  // the step of fineSandControl

// What a step moves a stone by, seen just before the tracer runs.
struct Expected {
    double dx, dy;
    double x, y;  // where the stone starts the step
};

struct Seen {
    double time;
    std::vector<double> x, y;
    std::vector<int> bedCell;
};

std::vector<std::vector<Expected>> Before;  // per step, per stone
std::vector<Seen> After;                    // per step

void observe(const char* stage) {
    if (std::strcmp(stage, "updateBedLayers") == 0) {
        std::vector<Expected> e;
        for (int n = 0; n < NoStones; ++n) {
            const int b = StoneCell[n], a = b > 0 ? Bcellb[b] : 0;
            if (a <= 0) {
                e.push_back({0, 0, StoneX[n], StoneY[n]});
                continue;
            }
            const double u = Cxvel[a], v = Cyvel[a], speed = std::sqrt(u * u + v * v);
            const double length = Bconc[1][b] * Ckdist[a] / Cjdist[a] * Freal(17);
            e.push_back({u / speed * length, v / speed * length, StoneX[n], StoneY[n]});
        }
        // The first step reads the stones in the tracer call itself.
        if (StonesRead) Before.push_back(e);
    } else if (std::strcmp(stage, "trackStones") == 0) {
        Seen s{stimet, {}, {}, {}};
        for (int n = 0; n < NoStones; ++n) {
            s.x.push_back(StoneX[n]);
            s.y.push_back(StoneY[n]);
            s.bedCell.push_back(StoneCell[n]);
        }
        After.push_back(s);
    }
}

// The bed cell of the column that holds (x, y).
int columnBedCell(const FlumeShape& f, double x, double y) {
    const int i = static_cast<int>(x / f.dx()) + 2, j = static_cast<int>(y / (f.width / f.columnsY)) + 2;
    return pointbed[i][j];
}

class StoneTracerRun : public CaseFolderTest {
protected:
    void TearDown() override {
        setMorphologyTscStageObserver(nullptr);
        CaseFolderTest::TearDown();
    }
};

}  // namespace

TEST_F(StoneTracerRun, StonesFollowTheNearBedFlowStepByStep) {
    const FlumeShape f = fineSandFlume(1.0, Steps);
    const std::string control = fineSandControl(f, "F 424 1\n");
    // Stone 0 mid-column; stone 1 a centimetre short of the line x = 8 m
    // between columns 5 and 6; stone 2 outside the flume, never moved.
    writeFile("tracer", "Stones\nP 5.1 0.5 0\nP 7.99 1.5 0\nP 30 1 0\n");
    Before.clear();
    After.clear();
    setMorphologyTscStageObserver(observe);
    runCaseInFolder(control, flumeKoosurf(f, [](double) { return 0.5; }));
    ASSERT_TRUE(contains(log(), "Total change in bed levels")) << log();

    // Called once per step, the first call reading the stones.
    ASSERT_EQ(After.size(), static_cast<std::size_t>(Steps));
    ASSERT_EQ(NoStones, 3);
    // The first step reads and locates the stones inside the tracer call:
    // it starts from the file's positions.
    const double start[2][2] = {{5.1, 0.5}, {7.99, 1.5}};
    Before.insert(Before.begin(), std::vector<Expected>());
    for (int step = 0; step < Steps; ++step)
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE("step " + std::to_string(step + 1) + " stone " + std::to_string(n));
            const double x0 = step == 0 ? start[n][0] : After[step - 1].x[n];
            const double y0 = step == 0 ? start[n][1] : After[step - 1].y[n];
            const double dx = After[step].x[n] - x0, dy = After[step].y[n] - y0;
            // Downstream, along the flume.
            EXPECT_GT(dx, 1e-3);
            EXPECT_LT(std::fabs(dy), 0.02 * dx);
            if (step > 0) {
                // Along the bottom cell's flow, by Bconc x height / width x dt.
                const Expected& e = Before[step][n];
                EXPECT_DOUBLE_EQ(e.x, x0);
                EXPECT_NEAR(dx, e.dx, 1e-12);
                EXPECT_NEAR(dy, e.dy, 1e-12);
            }
            // In the column that holds it.
            EXPECT_EQ(After[step].bedCell[n], columnBedCell(f, After[step].x[n], After[step].y[n]));
        }
    // Stone 1 crossed into column 6 in the first step.
    EXPECT_GT(After[0].x[1], 8.0);
    EXPECT_NE(After[0].bedCell[1], columnBedCell(f, 7.99, 1.5));
    EXPECT_EQ(After[Steps - 1].x[2], 30.0);
    EXPECT_EQ(After[Steps - 1].bedCell[2], 0);

    // traceres: the header, then the time and the positions of every step.
    std::istringstream lines(readFile("traceres"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Time  X0  Y0   X1  Y1   X2  Y2   ");
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    for (int step = 0; step < Steps; ++step) {
        ASSERT_TRUE(std::getline(lines, line)) << "step " << step + 1;
        char want[200];
        std::snprintf(want, sizeof want, "%lf %lf %lf %lf %lf %lf %lf ", After[step].time, After[step].x[0],
                      After[step].y[0], After[step].x[1], After[step].y[1], After[step].x[2], After[step].y[2]);
        EXPECT_EQ(line, want);
        if (step > 0) {
            EXPECT_NEAR(After[step].time - After[step - 1].time, TimeStep, 1e-9);
        }
    }
    EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace stone_tracer_end_to_end_test
}  // namespace

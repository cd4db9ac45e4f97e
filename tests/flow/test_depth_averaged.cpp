// The hydrostatic and depth-averaged flow drivers (F 68 1 and 3) and their U
// and V equations, on a box grid with the depth-averaged layer appended as
// the grid generator appends it.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/layer_grid.h"
#include "support/text_search.h"

#include "core/flow/column_pairs.h"
#include "core/flow/depth_averaged.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/stratification.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DepthAveraged : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
    }
    void TearDown() override {
        setOutputFilesWriteObserver(nullptr);
        CaseFolderTest::TearDown();
    }
    void build(int nx, int ny, int nz, bool layer = true) {
        grid_ = BoxGridShape{};
        grid_.nx1 = nx;
        grid_.ny = ny;
        grid_.nz = nz;
        grid_.dz = 0.2;
        buildBoxGrid(grid_);
        if (layer) appendBoxLayer(grid_);
        TurbulenceModel = 4;  // constant viscosity F 72
        Freal(72) = 1.0;
        VelocityRelaxation = 0.5;
        InvRelaxU = 2.0;
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        for (int c = 1; c <= NoCells; ++c) {
            Croughness[c] = 0.01;
            Ckinen[c] = 1e-3;
            Cepsilon[c] = 1e-4;
        }
    }
    int cell(int ix, int iy, int iz) const { return boxCell(grid_, ix, iy, iz); }
    int cell2D(int ix, int iy) const { return layerCell(grid_, ix, iy); }
    BoxGridShape grid_;
};

}  // namespace

// ------------------------------------------------------------ pairing

TEST_F(DepthAveraged, PairsEachColumnWithTheLayerCellOverIt) {
    build(4, 3, 5);
    std::vector<std::pair<int, int>> pairs;
    const int walked = forColumnPairs([&](int top, int c2) { pairs.emplace_back(top, c2); });
    EXPECT_EQ(walked, 12);
    ASSERT_EQ(pairs.size(), 12u);
    // The layer goes j outer, i inner; the box numbers its columns i outer.
    for (const auto& p : pairs) {
        const int c2 = p.second;
        const int k = c2 - BlockTable[2].cellstart;
        const int ix = k % 4, iy = k / 4;
        EXPECT_EQ(p.first, cell(ix, iy, 4)) << c2;
    }
    EXPECT_FALSE(contains(log(), "Warning"));
}

TEST_F(DepthAveraged, NestedBlockBeforeAnOrdinaryBlockKeepsThePairsOnTheirColumns) {
    // Block 1 nested, block 2 ordinary: the layer numbers block 1's columns
    // first, so block 2's pairs start after them.
    grid_ = BoxGridShape{};
    grid_.nx1 = 2;
    grid_.nx2 = 3;
    grid_.ny = 2;
    grid_.nz = 2;
    buildBoxGrid(grid_);
    appendBoxLayer(grid_);
    BlockTable[1].nested = 1;
    std::vector<std::pair<int, int>> pairs;
    forColumnPairs([&](int top, int c2) { pairs.emplace_back(top, c2); });
    ASSERT_EQ(pairs.size(), 6u);
    for (const auto& p : pairs) {
        bool found = false;
        for (int ix = 2; ix < 5; ++ix)
            for (int iy = 0; iy < 2; ++iy)
                if (p.second == cell2D(ix, iy)) {
                    EXPECT_EQ(p.first, cell(ix, iy, 1));
                    found = true;
                }
        EXPECT_TRUE(found) << p.second;
    }
}

TEST_F(DepthAveraged, LayerOfAnotherCountWarnsOnceAndNeverPassesItsEnd) {
    build(3, 2, 2);
    BlockTable[2].cellend -= 2;  // two layer cells short
    resetColumnPairNote();
    int last = 0;
    for (int k = 0; k < 3; ++k) forColumnPairs([&](int, int c2) { last = std::max(last, c2); });
    EXPECT_EQ(last, BlockTable[2].cellend);
    EXPECT_EQ(countOf(log(), "Warning: the 2D block has 4 cells for 6 wet 3D columns"), 1);
}

// ------------------------------------------------------------ drivers

namespace {

// Every cell of every 3D column carries its layer cell's values (all fields
// for the 2D driver, the pressure only for the hydrostatic one); counts the
// columns checked.
struct ColumnCheck {
    bool allFields = true;
    int outerIterations = 0;
    int badColumns = 0;
    int columns = 0;
    int nonZeroW = 0;
};
ColumnCheck Check;

void checkColumns() {
    ++Check.outerIterations;
    forColumnPairs([](int top, int c2) {
        ++Check.columns;
        bool same = true;
        for (int c = top; c > 0; c = Ccellb[c]) {
            same = same && Cpres[c] == Cpres[c2];
            if (Check.allFields) {
                same = same && Cxvel[c] == Cxvel[c2] && Cyvel[c] == Cyvel[c2] && Ckinen[c] == Ckinen[c2] &&
                       Cepsilon[c] == Cepsilon[c2] && Cgamma[c] == Cgamma[c2];
                if (Czvel[c] != 0.0) ++Check.nonZeroW;
            }
        }
        if (!same) ++Check.badColumns;
    });
}

}  // namespace

TEST_F(DepthAveraged, TwoDDriverGivesEveryColumnItsLayerCellsValues) {
    build(4, 3, 5);
    Kint(1, 1) = 3;
    Fint(33, 2) = 1;
    Pint(10) = 1;
    const BlockRecord& L = BlockTable[2];
    for (int c = 1; c <= NoCells; ++c) Czvel[c] = 0.01;
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        Cxvel[c] = 0.1 + 0.01 * (c - L.cellstart);
        Cyvel[c] = 0.002 * (c - L.cellstart);
        Cpres[c] = 100.0 * (c - L.cellstart);
    }
    FlowInitialized = 1;  // the fields above are the start
    Check = ColumnCheck{};
    setOutputFilesWriteObserver(checkColumns);
    logTruncate();
    EXPECT_EQ(WaterSolve2D(), 0);
    EXPECT_EQ(Check.outerIterations, 3);
    EXPECT_EQ(Check.columns, 36);
    EXPECT_EQ(Check.badColumns, 0);
    EXPECT_EQ(Check.nonZeroW, 0);
    EXPECT_EQ(Iter.load(), 4);
    EXPECT_EQ(FlowRunning.load(), 0);
    EXPECT_EQ(FlowInitialized, 1);
    // One residual line per outer iteration (after its first inner iteration, F 33 being 1).
    EXPECT_EQ(countOf(log(), "Iter: "), 3) << log();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Ckind[c], c >= L.cellstart ? 1 : 0) << c;
}

// The layer drives the flow of the columns below it over their bed: each of
// its cells takes the roughness of its column's bottom cell, the flow's
// (F 16) or the bed cells' own (F 90 4 in a later run).
TEST_F(DepthAveraged, LayerCellsTakeTheRoughnessOfTheirColumnsBed) {
    build(3, 2, 4);
    struct Case {
        int f90;
        bool ownBedRoughness;  // the bed cells' Broughness, else F 16
    };
    for (const Case& k : {Case{0, false}, Case{4, true}}) {
        SCOPED_TRACE("F 90 " + std::to_string(k.f90));
        Freal(16) = 0.3;
        Fint(90) = k.f90;
        for (int b = 1; b <= NoBedCells; ++b) Broughness[b] = 0.001 * b;
        FlowInitialized = 1;  // a later run: F 90 applies
        initFlow();
        int pairs = 0;
        forColumnPairs([&](int top, int layerCell) {
            int bottom = top;
            while (Ccellb[bottom] > 0) bottom = Ccellb[bottom];
            const double bed = k.ownBedRoughness ? Broughness[Cbedcell[bottom]] : 0.3;
            EXPECT_DOUBLE_EQ(Croughness[bottom], bed);
            EXPECT_DOUBLE_EQ(Croughness[layerCell], bed) << "layer cell " << layerCell;
            EXPECT_DOUBLE_EQ(Croughness[Ccellt[bottom]], 0.3) << "the cells above keep the flow's";
            ++pairs;
        });
        EXPECT_EQ(pairs, 6);
    }
}

TEST_F(DepthAveraged, HydrostaticDriverGivesTheColumnsThePressureOnly) {
    build(3, 2, 3);
    Kint(1, 1) = 2;
    Fint(33, 2) = 1;
    Pint(10) = 1;
    Fint(69, 4) = 7;  // no vertical fluxes: the columns keep what the 3D loop left
    const BlockRecord& L = BlockTable[2];
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        Cxvel[c] = 0.1 + 0.01 * (c - L.cellstart);
        Cpres[c] = 50.0 * (c - L.cellstart);
    }
    FlowInitialized = 1;
    Check = ColumnCheck{};
    Check.allFields = false;
    setOutputFilesWriteObserver(checkColumns);
    EXPECT_EQ(WaterSolveHystat(), 0);
    EXPECT_EQ(Check.outerIterations, 2);
    EXPECT_EQ(Check.badColumns, 0);
    EXPECT_EQ(Iter.load(), 3);
    // The 3D velocities are the hydrostatic loop's own, not copies of the layer.
    int copied = 0;
    forColumnPairs([&](int top, int c2) { copied += Cxvel[top] == Cxvel[c2]; });
    EXPECT_LT(copied, 6);
    EXPECT_EQ(ActivityText.get(), " MB-Flow 3D-Hystat    ");
}

// Inside a sediment run each call is the flow of the run's present step: one
// time step from the run's own time, the step count left to the run.
TEST_F(DepthAveraged, SedimentRunGetsOneTimeStepAtItsOwnIterationAndTime) {
    build(2, 2, 2);
    Kint(1, 1) = 5;
    Fint(33, 2) = 1;
    Fint(37) = 1;
    Freal(17) = 2.0;
    FlowInitialized = 1;
    for (int (*driver)() : {WaterSolve2D, WaterSolveHystat}) {
        Iter = 4;
        stimet = 100.0;
        EXPECT_EQ(driver(), 0);
        EXPECT_EQ(Iter.load(), 4);
        EXPECT_DOUBLE_EQ(stimet, 102.0);
    }
}

// The residuals of the equations the drivers do not solve (W; k and epsilon
// under F 24 4 to 7), left by an earlier run of the program (the 3D flow's W
// at 2.9e-3), held the largest residual above the convergence criterion to
// the K 1 limit.
TEST_F(DepthAveraged, ResidualsOfEquationsTheDriversDoNotSolveDoNotHoldTheRun) {
    for (int (*driver)() : {WaterSolve2D, WaterSolveHystat}) {
        build(2, 2, 2);
        Kint(1, 1) = 5;
        Fint(33, 2) = 1;
        FlowInitialized = 1;  // at rest: converged from the first iteration
        MaxResidual[3] = 2.9e-3;
        MaxResidual[5] = MaxResidual[6] = 5e-3;
        logTruncate();
        EXPECT_EQ(driver(), 0);
        EXPECT_EQ(countOf(log(), "Solution converged\n"), 1) << log();
        EXPECT_EQ(MaxResidual[3], 0.0);
    }
}

TEST_F(DepthAveraged, WithoutTheLayerNothingIsComputed) {
    build(2, 2, 2, false);
    EXPECT_EQ(WaterSolve2D(), FlowNoGrid);
    EXPECT_EQ(WaterSolveHystat(), FlowNoGrid);
    EXPECT_EQ(countOf(log(), "needs the 2D block of the grid"), 2);
}

TEST_F(DepthAveraged, ResidualThatIsNotANumberIsADivergence) {
    build(2, 2, 2);
    Kint(1, 1) = 3;
    Fint(33, 2) = 1;
    Pint(10) = 1;
    FlowInitialized = 1;
    const BlockRecord& L = BlockTable[2];
    Cxvel[L.cellstart] = std::nan("");
    int writes = 0;
    static int* counter;
    counter = &writes;
    setOutputFilesWriteObserver([] { ++*counter; });
    EXPECT_EQ(WaterSolve2D(), 0);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(FlowRunning.load(), 0);
    EXPECT_EQ(StatusText.get(), "Solution diverged  ");
    EXPECT_EQ(countOf(log(), "Solution diverged\n"), 1);
    EXPECT_EQ(Iter.load(), 1);
}

TEST_F(DepthAveraged, VanishingUDiagonalEndsTheRunWithTheCellsDump) {
    build(2, 2, 2);
    Kint(1, 1) = 3;
    Fint(33, 2) = 1;
    Pint(10) = 1;
    FlowInitialized = 1;
    VelocityRelaxation = 1.0;
    InvRelaxU = 1.0;
    Freal(72) = -1000.0;  // a viscosity below 0 turns the diagonal negative
    int writes = 0;
    static int* counter;
    counter = &writes;
    setOutputFilesWriteObserver([] { ++*counter; });
    EXPECT_EQ(WaterSolve2D(), 0);
    const std::string text = log();
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(FlowRunning.load(), 0);
    EXPECT_EQ(writes, 0);
    const int c = BlockTable[2].cellstart;
    EXPECT_TRUE(contains(text, "Error 4, Cap(" + std::to_string(c) + ") = ")) << text;
    EXPECT_TRUE(contains(text, "Velocities: ")) << text;
    EXPECT_TRUE(contains(text, "Neighbour indexes: ")) << text;
    EXPECT_TRUE(contains(text, "Bed level: ")) << text;
    EXPECT_TRUE(contains(text, "Water level: ")) << text;
    // Each report line ends where it should: the bed level never runs on
    // into the grid column, nor the water level into the next line.
    for (const std::string& line : linesOf(text)) {
        for (const char* head : {"Bed level: ", "Water level: "}) {
            if (line.rfind(head, 0) != 0) continue;
            char* rest = nullptr;
            std::strtod(line.c_str() + std::strlen(head), &rest);
            EXPECT_STREQ(rest, "") << "a line of its own: " << line;
        }
    }
    EXPECT_TRUE(contains(StatusText.get(), "Error, Cap(" + std::to_string(c) + ") = ")) << StatusText.get();
    EXPECT_FALSE(contains(text, "Iter: ")) << text;
}

// ------------------------------------------------------------ vertical fluxes

TEST_F(DepthAveraged, VerticalFluxesOfTheHydrostaticGridByTheFourthF69Integer) {
    // One column of three cells (1 m2 top faces, 0.2 m high); Csource holds
    // each cell's net horizontal inflow.
    build(1, 1, 3, false);
    const int c1 = cell(0, 0, 0), c2 = cell(0, 0, 1), c3 = cell(0, 0, 2);
    const int bed = Csurfb[c1], f12 = Csurft[c1], f23 = Csurft[c2], top = Csurft[c3];
    const double q[3] = {2.0, -1.0, 3.0};
    const double k = 4.0 / 0.3 * 0.1;  // option 4: the column's gain 4 spread by height
    const struct {
        int option;
        double f12, f23, w1, w2, w3;
    } cases[] = {
        {0, -2.0, -3.0, -0.001, -0.0025, -0.0015},
        {1, 2.0, 1.0, 0.001, 0.0015, 0.0005},
        {2, 0.5, 1.0, 0.002, -0.001, 0.003},
        {3, 13.62, 13.64, 0.0404, 0.0398, 0.0406},
        {4, -(q[2] - k) - (q[1] - k), -(q[2] - k), 0.0005 * (-(q[2] - k) - (q[1] - k)),
         0.0005 * (-(q[2] - k) - (q[1] - k) - (q[2] - k)), 0.0005 * -(q[2] - k)},
        {7, 7.0, 7.0, 0.05, 0.05, 0.05},
    };
    for (const auto& k4 : cases) {
        SCOPED_TRACE(testing::Message() << "F 69 4th " << k4.option);
        Fint(69, 4) = k4.option;
        Csource[c1] = q[0], Csource[c2] = q[1], Csource[c3] = q[2];
        Fflux[bed] = Fflux[top] = 0.0;
        Fflux[f12] = Fflux[f23] = 7.0;
        Czvel[c1] = Czvel[c2] = Czvel[c3] = 0.05;
        hydrostaticVerticalFluxes();
        EXPECT_NEAR(Fflux[f12], k4.f12, 1e-12);
        EXPECT_NEAR(Fflux[f23], k4.f23, 1e-12);
        EXPECT_NEAR(Czvel[c1], k4.w1, 1e-12);
        EXPECT_NEAR(Czvel[c2], k4.w2, 1e-12);
        EXPECT_NEAR(Czvel[c3], k4.w3, 1e-12);
        EXPECT_EQ(Fflux[bed], 0.0);
        EXPECT_EQ(Fflux[top], 0.0);
        if (k4.option == 4) {
            EXPECT_NEAR(Csource[c1] + Csource[c2] + Csource[c3], 0.0, 1e-12);
        }
        if (k4.option == 0 || k4.option == 1 || k4.option == 4) {
            // Exact continuity in every cell above the bed cell (0, 4) or below the top cell (1).
            const double gain2 = Csource[c2] + Fflux[f12] - Fflux[f23];
            EXPECT_NEAR(gain2, 0.0, 1e-12);
        }
    }
}

TEST_F(DepthAveraged, OneCellColumnKeepsItsVerticalFluxesUnderEveryOption) {
    build(1, 1, 1, false);
    const int c = cell(0, 0, 0);
    for (int option : {0, 1, 2, 3, 4, 7}) {
        Fint(69, 4) = option;
        Csource[c] = 5.0;
        Fflux[Csurfb[c]] = 1.0;
        Fflux[Csurft[c]] = 2.0;
        Czvel[c] = 0.3;
        hydrostaticVerticalFluxes();
        EXPECT_EQ(Fflux[Csurfb[c]], 1.0) << option;
        EXPECT_EQ(Fflux[Csurft[c]], 2.0) << option;
        EXPECT_EQ(Czvel[c], 0.3) << option;
    }
}

// ------------------------------------------------------------ sources of the U and V equations

namespace {
// Linear temperature field T = 10 + 4 x, and the force of one cell worked out
// by hand from the column sums of the density differences.
double temperatureAt(double x) { return 10.0 + 4.0 * x; }
}  // namespace

TEST_F(DepthAveraged, DensityCurrentsOfALinearTemperatureField) {
    Fint(50) = 1;  // the temperature field
    build(3, 1, 2);
    ASSERT_NE(Cwq, nullptr);
    Fint(67) = 1;
    Fint(40) = 1;
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = temperatureAt(Cxcenter[c]);
    // Hand computation on the box: D = rho(T) * 0.1 per cell, faces 1 m x 0.2 m.
    auto D = [](int ix) { return waterDensity(temperatureAt(0.5 + ix)) * 0.1; };
    auto dx = [&](int ix, double rw, double rs, double re) {
        if (ix == 0) return re - rs;
        if (ix == 2) return rs - rw;
        return 0.5 * (re - rw);
    };
    double expected[3][2];
    for (int ix = 0; ix < 3; ++ix) {
        // top cell: R(n) = D(n); bottom cell: R(n) = D(n) + D(n above) = 2 D(n).
        const double top = dx(ix, ix > 0 ? D(ix - 1) : 0, D(ix), ix < 2 ? D(ix + 1) : 0);
        const double bottom = dx(ix, ix > 0 ? 2 * D(ix - 1) : 0, 2 * D(ix), ix < 2 ? 2 * D(ix + 1) : 0);
        expected[ix][1] = -0.5 * 9810.0 * 0.4 * top;
        expected[ix][0] = -0.5 * 9810.0 * 0.4 * (top + bottom);
    }
    // Type 3: each cell.
    Equation = 1;
    CellFirst = 1;
    CellLast = BlockTable[1].cellend;
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    densityCurrentSources(HydrostaticGrid);
    for (int ix = 0; ix < 3; ++ix)
        for (int iz = 0; iz < 2; ++iz) EXPECT_NEAR(Csource[cell(ix, 0, iz)], expected[ix][iz], 1e-9) << ix << iz;
    EXPECT_GT(Csource[cell(1, 0, 0)], 0.0);  // warmer, lighter water to the east: pushed east
    // Type 2: the column sums on the layer cells.
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    CellFirst = BlockTable[2].cellstart;
    CellLast = BlockTable[2].cellend;
    densityCurrentSources(DepthAveragedBlock);
    for (int ix = 0; ix < 3; ++ix) EXPECT_NEAR(Csource[cell2D(ix, 0)], expected[ix][0] + expected[ix][1], 1e-9) << ix;
    // V: no y areas on east and west faces, no north or south neighbours.
    Equation = 2;
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    densityCurrentSources(DepthAveragedBlock);
    for (int ix = 0; ix < 3; ++ix) EXPECT_NEAR(Csource[cell2D(ix, 0)], 0.0, 1e-12) << ix;
    // The temperature of greatest density everywhere: no force.
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = 4.029325, Csource[c] = 0.0;
    Equation = 1;
    densityCurrentSources(DepthAveragedBlock);
    CellFirst = 1;
    CellLast = BlockTable[1].cellend;
    densityCurrentSources(HydrostaticGrid);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << c;
}

TEST_F(DepthAveraged, ColumnWithoutEastAndWestNeighboursHasNoXDifference) {
    Fint(50) = 1;
    build(1, 2, 2);
    ASSERT_NE(Cwq, nullptr);
    Fint(67) = 1;
    Fint(40) = 1;
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = 10.0 + 5.0 * Cycenter[c];
    Equation = 1;
    CellFirst = 1;
    CellLast = BlockTable[1].cellend;
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    densityCurrentSources(HydrostaticGrid);
    for (int c = 1; c <= CellLast; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-12) << c;  // y differences, x areas 0
    Equation = 2;
    densityCurrentSources(HydrostaticGrid);
    EXPECT_GT(std::fabs(Csource[cell(0, 0, 0)]), 0.1);  // the y difference does act on V
}

TEST_F(DepthAveraged, DischargeTermsOfTheColumnsArriveOnTheirLayerCells) {
    build(3, 2, 2);
    const BlockRecord& L = BlockTable[2];
    for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 99.0;
    clearColumnTerms();
    for (int c = 1; c < L.cellstart; ++c) EXPECT_EQ(Cap[c] + Csource[c], 0.0) << c;
    for (int c = L.cellstart; c <= L.cellend; ++c) Cap[c] = Csource[c] = 0.0;
    // Terms on two columns, as a discharge group puts them on its faces' cells.
    Cap[cell(0, 1, 0)] = 3.0, Cap[cell(0, 1, 1)] = 4.0;
    Csource[cell(0, 1, 0)] = 30.0, Csource[cell(0, 1, 1)] = 40.0;
    Cap[cell(2, 0, 1)] = 5.0, Csource[cell(2, 0, 1)] = -50.0;
    gatherColumnTerms();
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            const int c2 = cell2D(ix, iy);
            const double ap = ix == 0 && iy == 1 ? 7.0 : ix == 2 && iy == 0 ? 5.0 : 0.0;
            const double s = ix == 0 && iy == 1 ? 70.0 : ix == 2 && iy == 0 ? -50.0 : 0.0;
            EXPECT_EQ(Cap[c2], ap) << ix << iy;
            EXPECT_EQ(Csource[c2], s) << ix << iy;
        }
}

TEST_F(DepthAveraged, WindActsOnTopCellsOnlyAndNotBelowTheF52Threshold) {
    Freal(17) = 1.0;  // a transient case holds the wind series
    build(2, 1, 3);
    Freal(17) = 0.0;
    Fint(73) = 1;  // f(W) = 1.1 W^2
    Freal(52, 1) = 4.0;
    Freal(52, 2) = 0.5;
    Freal(52, 3) = 0.25;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Cpres[c] = 0.0;
    CellFirst = 1;
    CellLast = BlockTable[1].cellend;
    FaceFirst = 1;
    FaceLast = BlockTable[1].surfend;
    momentumEquations2D(HydrostaticGrid);
    // Csource keeps the V equation's terms: the wind alone on this resting box.
    const double shear = 0.0012 * 1.1 * 16.0 * 0.25;
    for (int c = 1; c <= CellLast; ++c) EXPECT_NEAR(Csource[c], Ccellt[c] == 0 ? shear : 0.0, 1e-12) << c;
    // A series before its first record extends the line through the first two.
    NoTimeiSteps = 2;
    TimeiTime[0] = 100.0, TimeiTime[1] = 200.0;
    TimeiWind[0][0] = 4.0, TimeiWind[0][1] = 0.0, TimeiWind[0][2] = 1.0;
    TimeiWind[1][0] = 6.0, TimeiWind[1][1] = 0.0, TimeiWind[1][2] = 1.0;
    stimet = 50.0;  // W = 3
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;
    momentumEquations2D(HydrostaticGrid);
    EXPECT_NEAR(Csource[cell(0, 0, 2)], 0.0012 * 1.1 * 9.0, 1e-12);
    // No wind at all below the F 52 threshold, whatever the series says.
    Freal(52, 1) = 1e-11;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = 0.0;
    momentumEquations2D(HydrostaticGrid);
    for (int c = 1; c <= CellLast; ++c) EXPECT_EQ(Csource[c], 0.0) << c;
}

TEST_F(DepthAveraged, CoriolisTurnsTheLayerVelocityAndCinvApComesFromU) {
    build(2, 2, 2);
    const BlockRecord& L = BlockTable[2];
    CellFirst = L.cellstart;
    CellLast = L.cellend;
    FaceFirst = L.surfstart;
    FaceLast = L.surfend;
    CoriolisOn = 1;
    Freal(51) = 1e-4;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5, Cyvel[c] = 0.0, Cpres[c] = 0.0;
    ASSERT_EQ(momentumEquations2D(DepthAveragedBlock), 0);
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        EXPECT_LT(Cyvel[c], 0.0) << c;  // turned to the right
        EXPECT_GT(CinvAp[c], 0.0) << c;
    }
    EXPECT_GT(MaxResidual[1], 0.0);
    EXPECT_GT(MaxResidual[2], 0.0);
    EXPECT_EQ(Equation, 2);
    EXPECT_EQ(Cf, Cyvel);
}

TEST_F(DepthAveraged, TimeoThatCannotBeEmptiedEndsTheRun) {
    for (bool hydrostatic : {true, false}) {
        EXPECT_EXIT(
            {
                build(2, 1, 2);
                NoTimeoPeriods = 1;
                std::filesystem::create_directory("timeo");  // cannot be opened for writing
                if (hydrostatic) WaterSolveHystat();
                else WaterSolve2D();
            },
            ::testing::ExitedWithCode(exitStatus(-3)), "")
            << hydrostatic;
    }
    EXPECT_TRUE(contains(log(), "cannot open file 'timeo' ")) << log();
}

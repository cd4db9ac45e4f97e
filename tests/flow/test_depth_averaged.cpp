// The hydrostatic and depth-averaged flow drivers (F 68 1 and 3) and their U
// and V equations, on a box grid with the depth-averaged layer appended as
// the grid generator appends it.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/layer_grid.h"

#include "core/flow/column_pairs.h"
#include "core/flow/depth_averaged.h"
#include "core/flow/flow_drivers.h"
#include "core/flow/stratification.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_f1.h"
#include "core/model/pending_calls.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DepthAveraged : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        setPendingRecording(true);  // placeholders reached here only record their calls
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
    // 20 inner iterations per outer one; the residual line after the first... of the last, F 33 being 1.
    EXPECT_EQ(countOf(log(), "Iter: "), 3) << log();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Ckind[c], c >= L.cellstart ? 1 : 0) << c;
    std::printf("%s\n", log().c_str());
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

TEST_F(DepthAveraged, SedimentRunStartsFromItsOwnIterationAndTime) {
    build(2, 2, 2);
    Kint(1, 1) = 5;
    Fint(33, 2) = 1;
    Fint(37) = 1;
    Freal(17) = 2.0;
    Iter = 4;
    stimet = 100.0;
    FlowInitialized = 1;
    EXPECT_EQ(WaterSolve2D(), 0);
    EXPECT_EQ(Iter.load(), 6);
    EXPECT_DOUBLE_EQ(stimet, 104.0);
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
    EXPECT_TRUE(contains(StatusText.get(), "Error, Cap(" + std::to_string(c) + ") = ")) << StatusText.get();
    EXPECT_FALSE(contains(text, "Iter: ")) << text;
}

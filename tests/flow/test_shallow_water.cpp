// The explicit shallow-water solver of run letter L on the depth-averaged
// layer of a box grid (one cell per column, the bed at level 0).
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/layer_grid.h"

#include "core/flow/shallow_water.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
namespace shallow_water_test {

namespace {

// The search resumes one character after each hit, and a part also matches inside a longer number
// ("Iter 3" in "Iter 39"), so the callers that want one step end the part with a newline.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// SetUp makes no grid, so each test calls build() first and then sets the number of steps, K 1,
// which build() leaves at 0.
class ShallowWater : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
    }
    // Makes nx by ny columns of one cell, 0.5 m square, and appends the depth-averaged layer as
    // the last block. The time step is 0.01, which the volume balance below relies on.
    void build(int nx, int ny, double depth = 0.22, bool layer = true) {
        grid_ = BoxGridShape{};
        grid_.nx1 = nx;
        grid_.ny = ny;
        grid_.nz = 1;
        grid_.dx = 0.5;
        grid_.dy = 0.5;
        grid_.dz = depth;
        Fint(311) = 1;
        buildBoxGrid(grid_);
        if (layer) appendBoxLayer(grid_);
        Freal(17) = 0.01;
        Wreal(1, 1) = 50.0;
        Kint(1, 1) = 0;
    }
    int cell(int ix, int iy) const { return layerCell(grid_, ix, iy); }
    // Holds only after a build() with the layer, since it takes the last block of the table.
    const BlockRecord& layer() const { return BlockTable[NoBlocks]; }
    BoxGridShape grid_;
};

// X(f) of the cell update: the flow through face f with the face values and
// the face areas of the step.
double flowX(int f, const std::vector<double>& ax, const std::vector<double>& ay) {
    // The x part is a discharge per width, so it is divided by the face depth before it meets the
    // area: with the inflow values 0.066 / 0.22 = 0.3 times the area. The y part is used as it
    // stands.
    return SWfaceX[0][f] * ax[f] / SWfaceX[3][f] + SWfaceY[0][f] * ay[f];
}

}  // namespace

// The depth of 0.3 differs from the inflow level of 0.22, so a point or face that took the wrong
// one of the two shows up.
TEST_F(ShallowWater, WithoutStepsOnlyTheInitialStateIsSet) {
    build(3, 2, 0.3);
    const BlockRecord& L = layer();
    ASSERT_EQ(shallowWater(), 0);
    EXPECT_EQ(CellFirst, L.cellstart);
    EXPECT_EQ(CellLast, L.cellend);
    EXPECT_EQ(FaceFirst, L.surfstart);
    EXPECT_EQ(FaceLast, L.surfend);
    const double h = 0.3;
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        SCOPED_TRACE(c);
        // With h = 0.3 and a velocity of 0.2 the discharge per width is 0.06, the pressure term
        // 4.905 * 0.09 = 0.44145 and the momentum flux 0.012 + 0.44145 = 0.45345.
        EXPECT_DOUBLE_EQ(SWrecord3[0][c], h);
        EXPECT_DOUBLE_EQ(SWrecord3[1][c], 0.2 * h);
        EXPECT_EQ(SWrecord3[2][c], 0.0);
        EXPECT_DOUBLE_EQ(SWrecord2[2][c], 4.905 * h * h);
        if (Ccellw[c] != 0) {
            EXPECT_DOUBLE_EQ(SWrecord1[0][c], 0.2 * h);
            EXPECT_DOUBLE_EQ(SWrecord1[1][c], 0.04 * h + 4.905 * h * h);
            continue;
        }
        // An inflow cell.
        EXPECT_EQ(Pz[Cpoint5[c]], 0.22);
        EXPECT_EQ(Pz[Cpoint8[c]], 0.22);
        EXPECT_EQ(Pz[Cpoint6[c]], h);
        const int w = Csurfw[c];
        // These follow from a velocity of 0.3 at depth 0.22: 0.3 * 0.22 = 0.066, the pressure term
        // 4.905 * 0.0484 = 0.237402, and their momentum flux 0.0198 + 0.237402 = 0.257202.
        const double x[4] = {0.066, 0.257202, 0.0, 0.22}, y[3] = {0.0, 0.0, 0.237402};
        for (int l = 0; l < 4; ++l) EXPECT_EQ(SWfaceX[l][w], x[l]) << l;
        for (int l = 0; l < 3; ++l) EXPECT_EQ(SWfaceY[l][w], y[l]) << l;
        EXPECT_EQ(SWrecord1[0][c], 0.066);
        EXPECT_EQ(SWrecord1[1][c], 0.257202);
        EXPECT_EQ(Fvecx[Csurft[c]], 0.1);
        EXPECT_EQ(Fvecz[Csurft[c]], 0.994987);
    }
    EXPECT_EQ(countOf(log(), "Iter "), 0);
}

TEST_F(ShallowWater, OneStepChangesTheVolumeByTheBoundaryFlowsOnly) {
    build(10, 3);
    const BlockRecord& L = layer();
    shallowWater();  // the initial state, nothing else
    // Copied before the step, because the side areas follow the new levels afterwards while the
    // balance needs the areas the step used.
    std::vector<double> ax(Fax, Fax + NoSurfaces + 1), ay(Fay, Fay + NoSurfaces + 1);
    double before = 0.0;
    for (int c = L.cellstart; c <= L.cellend; ++c) before += SWrecord3[0][c] * Faz[Csurfb[c]];
    Kint(1, 1) = 1;
    ASSERT_EQ(shallowWater(), 1);
    double after = 0.0, boundary = 0.0;
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        after += SWrecord3[0][c] * Faz[Csurfb[c]];
        // Flow through a face between two cells leaves one and enters the other, so only faces
        // without a neighbour count. Positive flow leaves at east and south faces and enters at
        // west and north ones; a corner cell adds two faces.
        if (Ccelle[c] == 0) boundary += flowX(Csurfe[c], ax, ay);
        if (Ccellw[c] == 0) boundary -= flowX(Csurfw[c], ax, ay);
        if (Ccells[c] == 0) boundary += flowX(Csurfs[c], ax, ay);
        if (Ccelln[c] == 0) boundary -= flowX(Csurfn[c], ax, ay);
    }
    // The tolerance is relative to the volume, here 30 cells * 0.25 * 0.22 = 1.65, so only
    // rounding is allowed.
    EXPECT_NEAR(after - before, -0.01 * boundary, 1e-14 * before);
    EXPECT_NE(after, before);  // the inflow and outflow do not balance at the start
    EXPECT_EQ(countOf(log(), "Iter 0\n"), 1);
}

TEST_F(ShallowWater, LevelsFollowTheDepthsWithTheirFloors) {
    build(6, 2);
    Kint(1, 1) = 40;
    const BlockRecord& L = layer();
    ASSERT_EQ(shallowWater(), 40);
    EXPECT_EQ(countOf(log(), "Iter "), 40);
    // Steps are numbered from 0, so the last of 40 is 39.
    EXPECT_EQ(countOf(log(), "Iter 39\n"), 1);
    for (int c = L.cellstart; c <= L.cellend; ++c) {
        for (const int* p : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) {
            EXPECT_GE(Pz[p[c]], 0.1) << c;
            // A cell without an east neighbour is an outflow cell, where the floor is 0.2 instead
            // of 0.1.
            if (Ccelle[c] == 0) {
                EXPECT_GE(Pz[p[c]], 0.2) << c;
            }
        }
        // The west points of the inflow cells stay at exactly 0.22 whatever depth the steps give
        // the cell.
        if (Ccellw[c] == 0) {
            EXPECT_EQ(Pz[Cpoint5[c]], 0.22);
            EXPECT_EQ(Pz[Cpoint8[c]], 0.22);
        }
        EXPECT_TRUE(std::isfinite(Cxvel[c])) << c;
        EXPECT_EQ(Cyvel[c], 0.0);
    }
    // The geometry follows the points: the side faces have the new depths.
    const int c = cell(3, 0);
    // The bed is at level 0, so point levels are depths: the area is the side length 0.5 times the
    // mean of the two depths, 0.11 for a depth of 0.22.
    EXPECT_NEAR(Fareas[Csurfe[c]], 0.5 * 0.5 * (Pz[Cpoint6[c]] + Pz[Cpoint7[c]]), 1e-12);
}

TEST_F(ShallowWater, SurfacePointsTakeTheMeanDepthAroundThem) {
    build(3, 1);
    const int w = cell(0, 0), m = cell(1, 0), e = cell(2, 0);
    // Depths set by hand give means that tell the neighbours apart: (0.3 + 0.5) / 2 = 0.4 and (0.5
    // + 0.9) / 2 = 0.7, while the end points have one cell only.
    SWrecord3[0][w] = 0.3, SWrecord3[0][m] = 0.5, SWrecord3[0][e] = 0.9;
    shallowWaterSurfacePoints(w, e);
    EXPECT_DOUBLE_EQ(Pz[Cpoint5[w]], 0.3);
    EXPECT_DOUBLE_EQ(Pz[Cpoint6[w]], 0.4);  // shared with the middle cell, which wrote it last
    EXPECT_DOUBLE_EQ(Pz[Cpoint6[m]], 0.7);
    EXPECT_DOUBLE_EQ(Pz[Cpoint7[e]], 0.9);
    // Floors: 0.1 anywhere, 0.2 on the outflow cell.
    SWrecord3[0][w] = SWrecord3[0][m] = SWrecord3[0][e] = 0.01;
    shallowWaterSurfacePoints(w, e);
    EXPECT_DOUBLE_EQ(Pz[Cpoint5[w]], 0.1);
    EXPECT_DOUBLE_EQ(Pz[Cpoint5[m]], 0.1);
    EXPECT_DOUBLE_EQ(Pz[Cpoint5[e]], 0.2);  // shared with the middle cell; the outflow cell writes it last
}

// 0.35 lies above both floors, so neither can hide a wrong mean. It also shows that this function
// does not set the inflow level of 0.22.
TEST_F(ShallowWater, IsolatedCellKeepsItsOwnDepthAtItsFourPoints) {
    build(1, 1);
    const int c = cell(0, 0);
    SWrecord3[0][c] = 0.35;
    shallowWaterSurfacePoints(c, c);
    for (const int* p : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) EXPECT_EQ(Pz[p[c]], 0.35);
}

TEST_F(ShallowWater, ADrainingCellStopsTheStepsAndKeepsTheLastLevels) {
    build(4, 1, 0.05);
    // At depth 0.05 a wave runs at about sqrt(9.81 * 0.05) = 0.7 m/s, so in one step it crosses
    // some 3.5 m, seven cells of 0.5 m.
    Freal(17) = 5.0;  // far beyond what the explicit scheme can carry
    Kint(1, 1) = 5;
    const BlockRecord& L = layer();
    shallowWater();
    // A call without steps puts the initial state back after the failed run, so the levels
    // recorded next are those the last run starts from.
    Kint(1, 1) = 0;
    shallowWater();
    std::vector<double> levels;
    for (int c = L.cellstart; c <= L.cellend; ++c) levels.push_back(Pz[Cpoint6[c]]);
    // Emptied so that the counts below belong to the last run alone.
    logTruncate();
    Kint(1, 1) = 5;
    const int steps = shallowWater();
    EXPECT_LT(steps, 5);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "Error in computation of Shallow Water Equations: depth "), 1) << text;
    // The step that fails writes no "Iter" line and is not in the returned count.
    EXPECT_EQ(countOf(text, "Iter "), steps);
    // The recorded levels can be compared only if the very first step failed; completed steps move
    // the points.
    if (steps == 0) {
        for (int c = L.cellstart, k = 0; c <= L.cellend; ++c, ++k) EXPECT_EQ(Pz[Cpoint6[c]], levels[k]);
    }
    for (int p = 1; p <= NoPoints; ++p) EXPECT_TRUE(std::isfinite(Pz[p])) << p;
}

TEST_F(ShallowWater, CaseErrorsComputeNothing) {
    build(2, 1);
    // Three steps are asked for, so the absence of "Iter" lines proves that the call stopped
    // before the first.
    Kint(1, 1) = 3;
    Fint(311) = 0;
    shallowWater();
    EXPECT_EQ(countOf(log(), "The F 311 data set has to be used in the control file when computing the \n"
                             "Shallow-Water equations\n\n"),
              1);
    EXPECT_EQ(countOf(log(), "Iter "), 0);
    // F 311 is given again so that the second call gets as far as the check of the block.
    Fint(311) = 1;
    BlockTable[NoBlocks].kind = 0;
    shallowWater();
    EXPECT_EQ(countOf(log(), "Error in computation of Shallow Water Equations: 2D block not correctly made\n"), 1);
    EXPECT_EQ(countOf(log(), "Iter "), 0);
}

// The pass runs on the runtime's threads (three here) when F 206 is given.
TEST_F(ShallowWater, ChunkedCellPassGivesTheSerialBits) {
    std::vector<double> serial;
    const int threadsBefore = omp_get_max_threads();
    // The serial run has to come first, as its state is the reference for the threaded one.
    for (int threads : {0, 3}) {
        build(8, 3);
        Fint(206) = threads;
        omp_set_num_threads(threads > 0 ? threads : 1);
        Kint(1, 1) = 15;
        ASSERT_EQ(shallowWater(), 15);
        std::vector<double> state;
        for (int c = layer().cellstart; c <= layer().cellend; ++c) {
            state.push_back(SWrecord3[0][c]);
            state.push_back(SWrecord3[1][c]);
        }
        // Compared without a tolerance: the split into chunks may not change a single depth or
        // discharge.
        if (threads == 0) serial = state;
        else EXPECT_EQ(state, serial);
        // SetUp runs once per test, not per pass, so the case is cleared here before the next
        // build().
        resetCaseState();
    }
    // The thread count belongs to the whole process and would otherwise carry over into later
    // tests.
    omp_set_num_threads(threadsBefore);
}

}  // namespace shallow_water_test
}  // namespace

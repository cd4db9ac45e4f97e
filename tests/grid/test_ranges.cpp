// Active ranges of the flow and the sediment run, and the plan areas.
#include "grid/column_grid.h"
#include "support/case_folder.h"

#include "core/grid/ranges.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <array>
#include <cmath>
#include <vector>

using Ranges = CaseFolderTest;

namespace {
using Range6 = std::array<int, 6>;  // CellFirst, CellLast, FaceFirst, FaceLast, BedCellFirst, BedCellLast

// The order of the six values must match Range6, Stale and the expected rows, since the test
// compares whole arrays.
Range6 current() { return {CellFirst, CellLast, FaceFirst, FaceLast, BedCellFirst, BedCellLast}; }

// Blocks of 10 cells, 30 faces and 4 bed cells each, one after the other.
void makeBlocks(int n) {
    NoBlocks = n;
    for (int b = 1; b <= n; ++b) {
        BlockRecord& r = BlockTable[b];
        // A fresh record drops the slide, derived and active values of the case before, so a case
        // may set its own only after makeBlocks.
        r = BlockRecord();
        r.shown = 1;
        // Ranges are 1-based and include both ends: block 2 gets cells 11..20, faces 31..60 and
        // bed cells 5..8.
        r.cellstart = 10 * (b - 1) + 1;
        r.cellend = 10 * b;
        r.surfstart = 30 * (b - 1) + 1;
        r.surfend = 30 * b;
        r.bedstart = 4 * (b - 1) + 1;
        r.bedend = 4 * b;
    }
    NoCells = 10 * n;
    NoSurfaces = 30 * n;
    NoBedCells = 4 * n;
}

// Entry 0 of the result belongs to block 1.
std::vector<int> activeFlags() {
    std::vector<int> a;
    for (int b = 1; b <= NoBlocks; ++b) a.push_back(BlockTable[b].active);
    return a;
}

// No block built here starts or ends at these numbers (cells start at 1, 11, 21 or 31, and bed
// cells stop at 16), so a value still standing after a call was not written by it.
constexpr Range6 Stale = {77, 78, 79, 80, 81, 82};
void setStale() {
    CellFirst = Stale[0], CellLast = Stale[1], FaceFirst = Stale[2];
    FaceLast = Stale[3], BedCellFirst = Stale[4], BedCellLast = Stale[5];
}
}  // namespace

TEST_F(Ranges, FlowAndSedimentRanges) {
    struct Case {
        const char* name;
        int blocks;
        std::vector<int> groups;  // G 25: the group of blocks 1..count
        // lastSlide goes into the slide field of the last block; derivedBlock 0 means none, as
        // blocks count from 1.
        int lastSlide, f37, f152, derivedBlock;
        int group;                // for setSedimentRange
        Range6 flow;              // after setActiveRange (bed-cell part untouched)
        Range6 sediment;          // after setSedimentRange(group)
        std::vector<int> active;
    };
    // A range spans from the first to the last chosen block, gaps included: groups 1 2 1 with
    // group 1 give cells 1..30 although block 2 lies between, and only its active flag 0 tells it
    // apart. For groups 0 2 2 0, block 2 starts at cell 11 and block 3 ends at 30. An empty choice
    // gives 0..-1, over which an ascending loop runs zero times.
    const Case cases[] = {
        {"whole grid", 3, {}, 0, 0, 0, 0, 1,
         {1, 30, 1, 90, 81, 82}, {1, 30, 1, 90, 1, 12}, {1, 1, 1}},
        {"coarse-level block is not active", 3, {}, 0, 0, 0, 2, 1,
         {1, 30, 1, 90, 81, 82}, {1, 30, 1, 90, 1, 12}, {1, 0, 1}},
        {"slide block at the end", 3, {}, 1, 1, 0, 0, 1,
         {1, 20, 1, 60, 81, 82}, {1, 20, 1, 60, 1, 8}, {1, 1, 0}},
        {"slide block without F 37: the flow takes the whole grid", 3, {}, 1, 0, 0, 0, 1,
         {1, 30, 1, 90, 81, 82}, {1, 20, 1, 60, 1, 8}, {1, 1, 0}},
        {"F 152 leaves the flow range alone", 3, {}, 0, 0, 1, 0, 1,
         Stale, {1, 30, 1, 90, 1, 12}, {1, 1, 1}},
        {"groups 1 2 1, group 1", 3, {1, 2, 1}, 0, 0, 0, 0, 1,
         {1, 30, 1, 90, 81, 82}, {1, 30, 1, 90, 1, 12}, {1, 0, 1}},
        {"groups 1 2 1, group 2", 3, {1, 2, 1}, 0, 0, 0, 0, 2,
         {1, 30, 1, 90, 81, 82}, {11, 20, 31, 60, 5, 8}, {0, 1, 0}},
        {"groups 0 2 2 0, group 2", 4, {0, 2, 2, 0}, 0, 0, 0, 0, 2,
         {11, 30, 31, 90, 81, 82}, {11, 30, 31, 90, 5, 12}, {0, 1, 1, 0}},
        {"a group without blocks", 3, {1, 1, 1}, 0, 0, 0, 0, 4,
         {1, 30, 1, 90, 81, 82}, {0, -1, 0, -1, 0, -1}, {0, 0, 0}},
        {"G 25 counts more blocks than exist", 2, {1, 1, 1, 1, 1}, 0, 0, 0, 0, 1,
         {1, 20, 1, 60, 81, 82}, {1, 20, 1, 60, 1, 8}, {1, 1}},
        {"negative slide: groups only, none given", 2, {}, -1, 0, 0, 0, 1,
         {1, 20, 1, 60, 81, 82}, {0, -1, 0, -1, 0, -1}, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        makeBlocks(k.blocks);
        BlockTable[k.blocks].slide = k.lastSlide;
        if (k.derivedBlock) BlockTable[k.derivedBlock].derived = 2;
        Gint(25) = static_cast<int>(k.groups.size());
        // The whole table is cleared because a case can fill entries beyond its blocks: five
        // groups on two blocks leave entries 3 to 5 set.
        for (int b = 1; b < BlockTableSize; ++b) BlockGroup[b] = 0;
        for (std::size_t b = 0; b < k.groups.size(); ++b) BlockGroup[b + 1] = k.groups[b];
        Fint(37) = k.f37;
        Fint(152) = k.f152;
        setStale();
        setActiveRange();
        EXPECT_EQ(current(), k.flow);
        // Without a second reset, a sediment range equal to the flow range, as in the whole grid
        // case, would pass even if setSedimentRange wrote nothing.
        setStale();
        setSedimentRange(k.group);
        EXPECT_EQ(current(), k.sediment);
        EXPECT_EQ(activeFlags(), k.active);
    }
}

TEST_F(Ranges, PlanAreasOfParallelogramAndDegenerateColumns) {
    ColumnGridSpec s;
    s.nx = {4, 2};
    s.ny = 3;
    s.dx = 2.0;
    s.dy = 1.5;
    s.shear = 0.7;
    buildColumnGrid(s);
    // Each block is a parallelogram: sum of its columns = its shoelace area.
    for (int b = 1; b <= 2; ++b) {
        const BlockRecord& r = BlockTable[b];
        double sum = 0;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) sum += areaij[i][j];
        // Column (i, j) lies between grid points i-1..i and j-1..j, so the block's outline starts
        // one point before its first column.
        const int i0 = r.istart - 1, i1 = r.iend, j0 = r.jstart - 1, j1 = r.jend;
        const int corner[4][2] = {{i0, j0}, {i1, j0}, {i1, j1}, {i0, j1}};
        double shoelace = 0;
        for (int n = 0; n < 4; ++n) {
            const int* p = corner[n];
            const int* q = corner[(n + 1) % 4];
            // The sign of the sum depends on the direction round the outline, hence the absolute
            // value below; the modulo closes the outline from corner 3 to corner 0.
            shoelace += Xgrid[p[0]][p[1]] * Ygrid[q[0]][q[1]] - Xgrid[q[0]][q[1]] * Ygrid[p[0]][p[1]];
        }
        EXPECT_NEAR(sum, 0.5 * std::fabs(shoelace), 1e-12);
        // The shear must leave each column its base times height, 2.0 * 1.5 = 3.0.
        EXPECT_NEAR(areaij[r.istart][r.jstart], 2.0 * 1.5, 1e-12);
    }

    // A general quadrilateral, a column whose four points lie on one line,
    // and a coarse-level block that gets no areas.
    const int i = BlockTable[1].istart + 1, j = BlockTable[1].jstart + 1;
    Xgrid[i][j] += 0.3;
    Ygrid[i][j] -= 0.2;
    const int di = BlockTable[2].istart, dj = BlockTable[2].jstart;
    // On the line y = x every shoelace term cancels, for example 1 * 2 - 2 * 1, so the area can be
    // compared with exactly 0.
    const double line[4][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const int pts[4][2] = {{di - 1, dj - 1}, {di, dj - 1}, {di, dj}, {di - 1, dj}};
    for (int n = 0; n < 4; ++n) {
        Xgrid[pts[n][0]][pts[n][1]] = line[n][0];
        Ygrid[pts[n][0]][pts[n][1]] = line[n][1];
    }
    BlockTable[2].derived = 0;
    computePlanAreas();
    const double x[4] = {Xgrid[i - 1][j - 1], Xgrid[i][j - 1], Xgrid[i][j], Xgrid[i - 1][j]};
    const double y[4] = {Ygrid[i - 1][j - 1], Ygrid[i][j - 1], Ygrid[i][j], Ygrid[i - 1][j]};
    double shoelace = 0;
    for (int n = 0; n < 4; ++n) shoelace += x[n] * y[(n + 1) % 4] - x[(n + 1) % 4] * y[n];
    EXPECT_NEAR(areaij[i][j], 0.5 * std::fabs(shoelace), 1e-12);
    EXPECT_EQ(areaij[di][dj], 0.0);

    // No area is negative, so -5 surviving the next call shows that the block was skipped rather
    // than computed again.
    areaij[di][dj + 1] = -5;
    BlockTable[2].derived = 2;
    computePlanAreas();
    EXPECT_EQ(areaij[di][dj + 1], -5);
}

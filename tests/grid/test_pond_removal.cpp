// Pond removal (removePonds, markMultiCellSides) on block 1's columns, and
// through the adaptive grid generator.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"

#include "core/grid/pond_removal.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Column = std::pair<int, int>;

class PondRemoval : public CaseFolderTest {
protected:
    // Block 1 over the columns i 2..9, j 2..jend, all wet (5 levels, 4 cells),
    // bed 0, the surface from `depth`; bed cells numbered i outer, j inner.
    // The arrays are made with F 394 above 1000, so that Bponds and the side
    // flags exist; then F 394 takes the case's value.
    void pondCase(int f394, int jend = 10,
                  const std::function<double(int, int)>& depth = [](int, int) { return 1.0; }) {
        Fint(394) = 1001;
        allocateGridArrays(13, 12, 11);
        Fint(394) = f394;
        NoBlocks = 1;
        setDepthBlock(1, 2, 9, 2, jend);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                zval[i][j][1] = 0;
                zval[i][j][nk] = depth(i, j);
                nolevelsij[i][j] = 5;
                activeij[i][j] = 0;
            }
        int n = 0;
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= jend; ++j) {
                pointbed[i][j] = ++n;
                activeij[i][j] = 4;
            }
        NoBedCells = n;
        resetDischargeGroups();
    }

    static void listSides(int group, int faces, const std::vector<Column>& columns) {
        DischargeGroup& g = DischargeGroups[group];
        g.surfno = faces;
        g.sidebedcell[0] = static_cast<int>(columns.size());
        for (std::size_t e = 0; e < columns.size(); ++e)
            g.sidebedcell[e + 1] = pointbed[columns[e].first][columns[e].second];
    }

    // The columns of block 1 that keep cells.
    static std::set<Column> kept(int jend = 10) {
        std::set<Column> s;
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= jend; ++j)
                if (activeij[i][j] > 0) s.insert({i, j});
        return s;
    }
};

TEST_F(PondRemoval, BedDepthsAndSeeds) {
    // Point depths rise with i: the mean corner depth of column (i, j) is
    // 0.1 + 0.05 (i - 0.5) (scaled for the deep case).
    struct Case { double scale, f491; std::set<Column> seeds; };
    const std::set<Column> deeper = {{5, 2}, {9, 2}, {7, 6}}, all = {{2, 2}, {5, 2}, {9, 2}, {7, 6}};
    const Case cases[] = {
        {1.0, 0.5, deeper},  // above half of the deepest (0.525)
        {1.0, 0.01, all},    // 0.01 x 0.525 below 0.01: every side bed cell
        {0.1, 0.5, deeper},  // 0.02625
        {0.1, 0.1, all},     // 0.00525
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.scale);
        pondCase(0, 10, [&](int i, int) { return t.scale * (0.1 + 0.05 * i); });
        Freal(491) = t.f491;
        listSides(1, 3, {{2, 2}, {5, 2}, {9, 2}});
        listSides(2, 0, {{9, 10}});  // no faces: not a group
        listSides(3, 1, {{7, 6}});
        removePonds();
        EXPECT_TRUE(StatusText.equals("End removePonds"));
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= 10; ++j)
                EXPECT_NEAR(Bdepth[pointbed[i][j]], t.scale * (0.1 + 0.05 * (i - 0.5)), 1e-12) << i << " " << j;
        // No passes: only the seeds keep their columns.
        EXPECT_EQ(kept(), t.seeds);
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= 10; ++j)
                EXPECT_EQ(Bponds[pointbed[i][j]], t.seeds.count({i, j}) ? 1 : 0) << i << " " << j;
    }
}

TEST_F(PondRemoval, EachPassSweepsForwardAndBackward) {
    // A winding channel from the seed at (2, 2): full rows 2, 4, 6, 8, 10,
    // joined by single columns at alternating ends (9, 3), (2, 5), (9, 7), (2, 9).
    auto channelColumn = [](int i, int j) {
        return j % 2 == 0 || (j == 3 && i == 9) || (j == 5 && i == 2) || (j == 7 && i == 9) || (j == 9 && i == 2);
    };
    auto rows = [&](std::vector<int> full, std::vector<Column> single) {
        std::set<Column> s(single.begin(), single.end());
        for (int j : full)
            for (int i = 2; i <= 9; ++i) s.insert({i, j});
        return s;
    };
    struct Case { int f394; std::set<Column> marked; };
    const Case cases[] = {
        {1, rows({2, 4}, {{9, 3}, {2, 5}})},
        {2, rows({2, 4, 6, 8}, {{9, 3}, {2, 5}, {9, 7}, {2, 9}})},
        {3, rows({2, 4, 6, 8, 10}, {{9, 3}, {2, 5}, {9, 7}, {2, 9}})},
        {50, rows({2, 4, 6, 8, 10}, {{9, 3}, {2, 5}, {9, 7}, {2, 9}})},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.f394);
        pondCase(t.f394);
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= 10; ++j)
                if (!channelColumn(i, j)) activeij[i][j] = 0;
        listSides(1, 1, {{2, 2}});
        removePonds();
        EXPECT_EQ(kept(), t.marked);
    }
}

TEST_F(PondRemoval, WetSidesOnlyAbove1000) {
    // One row of columns (j 3); the side between (5, 3) and (6, 3) has the
    // grid points (5, 2) and (5, 3), both dry.
    for (int f394 : {1001, 1}) {
        SCOPED_TRACE(f394);
        pondCase(f394);
        for (int i = 2; i <= 9; ++i)
            for (int j = 2; j <= 10; ++j)
                if (j != 3) activeij[i][j] = 0;
        nolevelsij[5][2] = nolevelsij[5][3] = 1;
        markMultiCellSides();
        listSides(1, 1, {{2, 3}});
        removePonds();
        std::set<Column> expected;
        for (int i = 2; i <= (f394 > 1000 ? 5 : 9); ++i) expected.insert({i, 3});
        EXPECT_EQ(kept(), expected);
    }
}

TEST_F(PondRemoval, SideFlagsAsTheTablesHaveThem) {
    pondCase(1001, 6);
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            pondsidei[i][j] = pondij[i][j] = 7;
            nolevelsij[i][j] = 1;
        }
    nolevelsij[4][4] = 2;  // the one wet grid point
    markMultiCellSides();
    std::set<Column> side, north;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            if (pondsidei[i][j] != 0) side.insert({i, j});
            if (pondij[i][j] != 0) north.insert({i, j});
            EXPECT_TRUE(pondsidei[i][j] == 0 || pondsidei[i][j] == 1);
        }
    // Point (4, 4) ends the sides (4, 4)|(5, 4), (4, 5)|(5, 5) and
    // (4, 4)|(4, 5), (5, 4)|(5, 5).
    EXPECT_EQ(side, (std::set<Column>{{4, 4}, {4, 5}}));
    EXPECT_EQ(north, (std::set<Column>{{4, 4}, {5, 4}}));

    // The last row (j 6) and the last line (i 9) are left out; the sides
    // beyond the block's last line in i are marked.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) nolevelsij[i][j] = 2;
    markMultiCellSides();
    EXPECT_EQ(pondsidei[9][3], 1);
    for (int i = 2; i <= 9; ++i) {
        EXPECT_EQ(pondsidei[i][5], 1);
        EXPECT_EQ(pondsidei[i][6], 0);
    }
    for (int j = 2; j <= 6; ++j) {
        EXPECT_EQ(pondij[8][j], 1);
        EXPECT_EQ(pondij[9][j], 0);
    }
}

TEST_F(PondRemoval, NothingWithoutSideBedCellsAndOnlyBlockOne) {
    // An empty list of group 1: nothing changes, even with other groups listed.
    pondCase(3);
    listSides(2, 4, {{2, 2}});
    for (int b = 0; b <= NoBedCells; ++b) Bdepth[b] = 77;
    removePonds();
    EXPECT_TRUE(StatusText.equals("Function removePonds"));
    EXPECT_EQ(kept().size(), 72u);
    EXPECT_EQ(Bdepth[5], 77.0);

    // A column without a bed cell loses its cells; a second block's columns,
    // unreachable, keep theirs.
    pondCase(3);
    NoBlocks = 2;
    setDepthBlock(2, 11, 12, 2, 4);
    int n = NoBedCells;
    for (int i = 11; i <= 12; ++i)
        for (int j = 2; j <= 4; ++j) {
            pointbed[i][j] = ++n;
            activeij[i][j] = 2;
        }
    NoBedCells = n;
    pointbed[4][4] = 0;
    listSides(1, 1, {{2, 2}});
    removePonds();
    std::set<Column> expected;
    for (int i = 2; i <= 9; ++i)
        for (int j = 2; j <= 10; ++j)
            if (!(i == 4 && j == 4)) expected.insert({i, j});
    EXPECT_EQ(kept(), expected);
    for (int i = 11; i <= 12; ++i)
        for (int j = 2; j <= 4; ++j) EXPECT_EQ(activeij[i][j], 2);

    // Listed bed cells outside the numbered ones are not seeds.
    pondCase(3);
    DischargeGroups[1].surfno = 1;
    DischargeGroups[1].sidebedcell[0] = 2;
    DischargeGroups[1].sidebedcell[1] = NoBedCells + 5;
    DischargeGroups[1].sidebedcell[2] = -3;
    removePonds();
    EXPECT_TRUE(kept().empty());
}

TEST_F(PondRemoval, AdaptiveGridLosesItsPond) {
    // A channel (grid rows j 1..3) and, behind two dry rows, a pool at
    // i 4..8 of rows 6 and 7; the inflow lies on the channel's first columns.
    Fint(394) = 5;
    stimet = 0;
    clearTimeoRecords();
    allocateGridArrays(13, 8, 11);
    NoBlocks = 1;
    fillBlockPoints(setDepthBlock(1, 2, 11, 2, 7), 0.0, 10.0, 2.0, 1.0, [](double x, double y) {
        if (y <= 4.0) return 0.0;
        if (y >= 10.0 && x >= 30.0 && x <= 70.0) return 0.2;
        return 1.5;
    });
    resetDischargeGroups();
    ASSERT_EQ(Unstructure(), 1);
    auto wet = [](int i, int j) { return zval[i][j][0] > 0; };
    ASSERT_TRUE(wet(6, 7));  // the pool has cells while no side is listed

    NoBedCells = 60;
    listSides(1, 2, {{2, 2}, {2, 3}});
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_TRUE(StatusText.equals("End removePonds"));
    // Every column with cells is reached from the listed ones through columns with cells.
    std::set<Column> reached, todo = {{2, 2}, {2, 3}};
    while (!todo.empty()) {
        const Column c = *todo.begin();
        todo.erase(todo.begin());
        if (reached.count(c) || c.first < 2 || c.first > 11 || c.second < 2 || c.second > 7 ||
            !wet(c.first, c.second))
            continue;
        reached.insert(c);
        for (const Column& d : {Column{c.first + 1, c.second}, Column{c.first - 1, c.second},
                                Column{c.first, c.second + 1}, Column{c.first, c.second - 1}})
            todo.insert(d);
    }
    int columns = 0;
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 7; ++j)
            if (wet(i, j)) {
                ++columns;
                EXPECT_TRUE(reached.count({i, j})) << i << " " << j;
            }
    EXPECT_GE(columns, 20);
    EXPECT_FALSE(wet(6, 7));
    EXPECT_TRUE(wet(6, 2));
    expectSoundLayeredGrid();
}

}  // namespace

// Carrying the flow and the concentrations into a rebuilt grid: the column
// cases and the three interpolations, the fills of newly wet columns, the
// pressure diagnostics, the slide block, and what is kept for the next step.
#include "grid/bed_columns.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/grid/bed_cells.h"
#include "core/grid/transfer.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {
namespace transfer_test {

using ::testing::ExitedWithCode;
using Transfer = CaseFolderTest;
using NewColumns = CaseFolderTest;
using SlideTransfer = CaseFolderTest;

namespace {

using Blocks = std::vector<ColumnBlockSpec>;

// A transient case with two fractions on the grid of `before`, bed cells
// numbered, the old geometry kept.
void startCase(const Blocks& before, int gridNi = 10, int gridNj = 10) {
    Freal(17) = 10.0;
    nfractions = 2;
    allocateBedCase(gridNi, gridNj, 8);
    buildColumnBlocks(before);
    NoBedCells = 0;
    GridRenumber = 0;
    GridRegenerated = 0;
    BedMake();
}

// Old values of cell c, distinct per value and cell.
double oldU(int c) { return 0.1 * c; }
// The values are linear in the cell number, so a mean over cells or a blend of two neighbours can
// be worked out by hand. Cell 5 has u = 0.5, v = -1.0 and, for fraction 2, a concentration of
// 0.0025.
double oldV(int c) { return -0.2 * c; }
double oldW(int c) { return 0.01 * c; }
double oldP(int c) { return 1000.0 + c; }
double oldK(int c) { return 0.5 + c; }
double oldEps(int c) { return 2.0 + c; }
double oldInvAp(int c) { return 3.0 + c; }
double oldConc(int f, int c) { return 0.001 * f + 0.0001 * c; }

// Fills cells 1 to NoCells, so it has to run after the cells of the old grid are numbered and
// before the rebuild that reads the values. A second call wipes out whatever an earlier transfer
// kept as old.
void setOldValues() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel_old[c] = oldU(c), Cyvel_old[c] = oldV(c), Czvel_old[c] = oldW(c);
        Pres_old[c] = oldP(c), Ckinen_old[c] = oldK(c), Cepsilon_old[c] = oldEps(c), CinvAp_old[c] = oldInvAp(c);
        // Fractions count from 1. Row 0, which holds the sum over the fractions after a transfer,
        // is not set here.
        for (int f = 1; f <= nfractions; ++f) Cconc_old[f][c] = oldConc(f, c);
    }
}

// Tests that must alter links or old arrays between the new geometry and the transfer call the two
// steps themselves instead of using this helper.
void rebuild(const Blocks& after) {
    rebuildColumnBlocks(after);
    BedMake();
}

// Follows Ccellt upwards from the lowest cell until it gives no further cell, so the result runs
// from bottom to top and is empty for a column without cells. The numbers belong to the current
// grid: collect the old ones before a rebuild.
std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    for (int c = lowestCellAt(i, j); c > 0; c = Ccellt[c]) cells.push_back(c);
    return cells;
}

// The first column of a block lies at (2, 2) unless the block is given another corner, and entry
// [a][b] of its cells and depths is column (2 + a, 2 + b).
Blocks oneColumn(int cells, double depth) { return {uniformBlock(1, 1, cells, depth)}; }

// Sums concentration times half height, which is half the amount per unit of plan area. The
// missing factor 2 drops out because the results are compared with each other. The caller must
// pair old concentrations with old half heights, and new with new.
double content(int f, const std::vector<int>& cells, double** conc, const double* halfHeight) {
    double s = 0.0;
    for (int c : cells) s += conc[f][c] * halfHeight[c];
    return s;
}

}  // namespace

TEST_F(Transfer, SameCellCountCopiesWithTheDepthRatio) {
    struct Case {
        double oldDepth, newDepth;
        int f518;
        double velocity, conc;  // expected factors
    };
    // Concentrations take old depth / new depth in both directions: 1.0 / 2.0 = 0.5 and 2.0 / 1.0
    // = 2. Velocities take the ratio with F 518 set, and then not above 1, so the last row keeps
    // its velocity although the column becomes shallower.
    const Case cases[] = {{1.0, 1.0, 0, 1.0, 1.0},
                          {1.0, 2.0, 1, 0.5, 0.5},
                          {1.0, 2.0, 0, 1.0, 0.5},
                          {2.0, 1.0, 1, 1.0, 2.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.oldDepth << " -> " << k.newDepth << " F 518 " << k.f518);
        resetCaseState();
        Fint(518) = k.f518;
        // The column sits behind another one, so its cell numbers change.
        startCase({uniformBlock(2, 1, 3, 1.0)});
        // The depth under test is put in after startCase, so the old grid is built and numbered
        // once more. GridRenumber is 1 for that BedMake call and back at 0 for the rebuild whose
        // transfer is checked.
        ColumnBlockSpec before = uniformBlock(2, 1, 3, 1.0);
        before.depth[1][0] = k.oldDepth;
        buildColumnBlocks({before});
        GridRenumber = 1;
        BedMake();
        GridRenumber = 0;
        // Taken before the rebuild, because afterwards the same walk gives the new numbers.
        const std::vector<int> old = columnCells(3, 2);
        setOldValues();
        ColumnBlockSpec after = uniformBlock(2, 1, 3, 1.0);
        // The column in front grows from 3 to 5 cells, which shifts the numbers of the checked
        // column by two. A transfer that copied by equal cell number would fail here.
        after.cells[0][0] = 5;
        after.depth[1][0] = k.newDepth;
        rebuild({after});
        const std::vector<int> now = columnCells(3, 2);
        ASSERT_EQ(now.size(), 3u);
        for (int q = 0; q < 3; ++q) {
            const int c = now[q], o = old[q];
            EXPECT_DOUBLE_EQ(Cxvel[c], oldU(o) * k.velocity);
            EXPECT_DOUBLE_EQ(Cyvel[c], oldV(o) * k.velocity);
            EXPECT_DOUBLE_EQ(Czvel[c], oldW(o) * k.velocity);
            EXPECT_DOUBLE_EQ(Cpres[c], oldP(o));
            EXPECT_DOUBLE_EQ(Ckinen[c], oldK(o));
            EXPECT_DOUBLE_EQ(Cepsilon[c], oldEps(o));
            EXPECT_DOUBLE_EQ(CinvAp[c], oldInvAp(o));
            for (int f = 1; f <= 2; ++f) EXPECT_DOUBLE_EQ(Cconc[f][c], oldConc(f, o) * k.conc);
        }
    }
}

// The first rebuild goes from one cell to three, the second from three back to one. Going up,
// pressure is copied unscaled; going down, it takes the same factor s / m as the velocity.
TEST_F(Transfer, OneOldCellSpreadsAndOneNewCellAverages) {
    Fint(518) = 1;
    startCase(oneColumn(1, 1.0));
    int o = lowestCellAt(2, 2);
    setOldValues();
    rebuild(oneColumn(3, 2.0));  // r = s = 0.5
    for (int c : columnCells(2, 2)) {
        EXPECT_DOUBLE_EQ(Cxvel[c], oldU(o) * 0.5);
        EXPECT_DOUBLE_EQ(Cpres[c], oldP(o));
        EXPECT_DOUBLE_EQ(Cconc[2][c], oldConc(2, o) * 0.5);
    }

    GridRenumber = 0;
    // The first transfer left its own results in the old arrays. They are replaced by the known
    // values, now for the three cells of the current grid.
    setOldValues();
    const std::vector<int> old = columnCells(2, 2);
    rebuild(oneColumn(1, 4.0));  // r = s = 0.5 again, m = 3
    const int c = lowestCellAt(2, 2);
    double u = 0, p = 0, k = 0, conc = 0;
    for (int q : old) u += oldU(q), p += oldP(q), k += oldK(q), conc += oldConc(1, q);
    // With cells 1 to 3 the velocities add up to 0.6, so the new cell gets 0.6 * 0.5 / 3 = 0.1.
    // For fraction 1 the sum is 0.0036, which gives 0.0036 * 0.5 / 3 * 0.5 = 0.0003.
    EXPECT_DOUBLE_EQ(Cxvel[c], u * 0.5 / 3);
    EXPECT_DOUBLE_EQ(Cpres[c], p * 0.5 / 3);
    EXPECT_DOUBLE_EQ(Ckinen[c], k * 0.5 / 3);
    // The concentrations take s / m and r.
    EXPECT_DOUBLE_EQ(Cconc[1][c], conc * 0.5 / 3 * 0.5);
}

TEST_F(Transfer, ConservativeInterpolationKeepsTheContent) {
    struct Case {
        int m, n;
        double oldDepth, newDepth;
    };
    // The cases cover more cells in a deeper column, fewer cells in a shallower one, and a change
    // of cell count alone.
    for (const Case& k : {Case{3, 5, 1.0, 1.5}, Case{5, 3, 1.5, 1.0}, Case{4, 7, 2.0, 2.0}}) {
        SCOPED_TRACE(::testing::Message() << k.m << " -> " << k.n);
        resetCaseState();
        startCase(oneColumn(k.m, k.oldDepth));  // F 147 2nd 2 by default
        // The old half heights exist for this interpolation but not for the one by position, and
        // content() would read through a null pointer without them.
        ASSERT_NE(Ckdist_old, nullptr);
        const std::vector<int> old = columnCells(2, 2);
        setOldValues();
        double before[3];
        // Summed before the rebuild, since the transfer ends by overwriting the old concentrations
        // with the new ones. Slot 0 of the array stays unused, as fractions count from 1.
        for (int f = 1; f <= 2; ++f) before[f] = content(f, old, Cconc_old, Ckdist_old);
        rebuild(oneColumn(k.n, k.newDepth));
        const std::vector<int> now = columnCells(2, 2);
        for (int f = 1; f <= 2; ++f) EXPECT_NEAR(content(f, now, Cconc, Ckdist), before[f], 1e-12 * before[f]) << f;
        // The lowest and the top cell copy their old counterparts directly, without interpolation
        // and here without a depth factor.
        EXPECT_DOUBLE_EQ(Cxvel[now.front()], oldU(old.front()));
        EXPECT_DOUBLE_EQ(Cxvel[now.back()], oldU(old.back()));
        EXPECT_DOUBLE_EQ(Cpres[now.back()], oldP(old.back()));
    }
}

TEST_F(Transfer, ByCentreLevelFollowsALinearProfile) {
    Fint(147, 2) = 0;
    startCase(oneColumn(3, 3.0));
    const std::vector<int> old = columnCells(2, 2);
    setOldValues();
    std::vector<double> profile;
    // Puts the profile into the old velocity and into the expected values at once. The old centres
    // are at 0.5, 1.5 and 2.5, so the values are 2, 4 and 6.
    for (int o : old) profile.push_back(Cxvel_old[o] = 2.0 * Czcenter_old[o] + 1.0);
    rebuild(oneColumn(5, 3.0));
    const std::vector<int> now = columnCells(2, 2);
    // The end cells copy and do not extrapolate: the new bottom centre is at 0.3, where the
    // profile would give 1.6, but the cell gets 2.
    EXPECT_DOUBLE_EQ(Cxvel[now[0]], profile[0]);
    EXPECT_DOUBLE_EQ(Cxvel[now[4]], profile[2]);
    // The middle centres 0.9, 1.5 and 2.1 lie between old centres, where linear interpolation
    // gives back a linear profile up to rounding: 2.8, 4.0 and 5.2.
    for (int q = 1; q <= 3; ++q) EXPECT_NEAR(Cxvel[now[q]], 2.0 * Czcenter[now[q]] + 1.0, 1e-12) << q;
}

TEST_F(Transfer, ByCentreLevelAboveAndBetweenEqualCentres) {
    Fint(147, 2) = 0;
    startCase(oneColumn(3, 1.0));
    std::vector<int> old = columnCells(2, 2);
    setOldValues();
    // Every new middle centre lies above the old top centre: the top old cell.
    rebuild(oneColumn(4, 3.0));
    std::vector<int> now = columnCells(2, 2);
    // The middle centres are at 1.125 and 1.875, while the old top centre is at about 0.833. The
    // top value is taken as it is, not extrapolated.
    for (int q = 1; q <= 2; ++q) {
        EXPECT_DOUBLE_EQ(Cxvel[now[q]], oldU(old[2]));
        EXPECT_DOUBLE_EQ(Cconc[1][now[q]], oldConc(1, old[2]));
    }

    // A pinched old column: two centres at one level take the upper cell.
    GridRenumber = 0;
    rebuild(oneColumn(3, 1.0));
    old = columnCells(2, 2);
    setOldValues();
    // The centres are set by hand after the old values. Interpolating between the two lower ones
    // would divide by a distance of zero.
    Czcenter_old[old[0]] = Czcenter_old[old[1]] = 0.5;
    Czcenter_old[old[2]] = 0.9;
    GridRenumber = 0;
    rebuild(oneColumn(4, 1.2));  // middle centres 0.45 and 0.75
    now = columnCells(2, 2);
    EXPECT_DOUBLE_EQ(Cxvel[now[1]], oldU(old[1]));
    EXPECT_DOUBLE_EQ(Cconc[2][now[1]], oldConc(2, old[1]));
    // The centre at 0.75 lies between 0.5 and 0.9, so the old middle cell weighs 0.15 / 0.4 =
    // 0.375 and the old top cell 0.625.
    const double w = (0.9 - 0.75) / 0.4;
    EXPECT_NEAR(Cxvel[now[2]], oldU(old[1]) * w + oldU(old[2]) * (1 - w), 1e-12);
}

// New cell q, counted from 1 at the bottom, takes the position t = q * 3 / 5 among the old cells.
// The whole part of t picks the lower old cell and the fraction is the weight of the next one. The
// levels of the centres play no part, and the end cells copy.
TEST_F(Transfer, ByPosition) {
    Fint(147, 2) = 1;
    startCase(oneColumn(3, 1.0));
    const std::vector<int> old = columnCells(2, 2);
    setOldValues();
    rebuild(oneColumn(5, 1.0));
    const std::vector<int> now = columnCells(2, 2);
    const double u0 = oldU(old[0]), u1 = oldU(old[1]), u2 = oldU(old[2]);
    EXPECT_DOUBLE_EQ(Cxvel[now[0]], u0);
    EXPECT_DOUBLE_EQ(Cxvel[now[1]], 0.8 * u0 + 0.2 * u1);  // t = 1.2
    EXPECT_DOUBLE_EQ(Cxvel[now[2]], 0.2 * u0 + 0.8 * u1);  // t = 1.8
    // Without the clipping, t = 2.4 would mix 0.6 of the middle cell with 0.4 of the top cell.
    EXPECT_DOUBLE_EQ(Cxvel[now[3]], u1);                   // t = 2.4, clipped to 2
    EXPECT_DOUBLE_EQ(Cxvel[now[4]], u2);
}

TEST_F(Transfer, KeepsTheNewStateAsTheOld) {
    Fint(417) = 1;
    Fletter(1) = 'D';
    startCase({uniformBlock(2, 1, 2, 1.0)});
    setOldValues();
    // The bed cell and its lowest cell must be read while the column is still wet, since the
    // deposit is checked against them after it has fallen dry.
    const int gone = pointbed[2][2];
    const int formerLowest = Bcellb[gone];
    const std::vector<int> merged = columnCells(3, 2);
    // Two cells merge at equal depth, so the new cell gets half the sum, about 1.5.
    Cconc_old[1][merged[0]] = 3.0;  // the merged cell gets more than 1: reported
    ColumnBlockSpec after = uniformBlock(2, 1, 2, 1.0);
    after.cells[0][0] = 0;  // column (2, 2) falls dry
    after.cells[1][0] = 1;  // column (3, 2) merges into cell 1
    // The two steps are called apart so that the old half height can be set to 0.1 after the new
    // geometry is built and before BedMake uses it. The 2.0 * 0.1 in the expected deposit is the
    // full height of that cell.
    rebuildColumnBlocks({after});
    Ckdist_old[formerLowest] = 0.1;
    BedMake();

    // The deposit of the column that fell dry uses its former lowest cell's
    // old concentration and half height.
    for (int f = 1; f <= 2; ++f)
        EXPECT_NEAR(Bplastic[f][gone], 2.0 * oldConc(f, formerLowest) * 0.1 * Freal(11, 1) * 1000.0, 1e-12) << f;
    ASSERT_EQ(NoCells, 1);
    EXPECT_DOUBLE_EQ(CinvAp[1], 0.5 * (oldInvAp(merged[0]) + oldInvAp(merged[1])));
    // The one value here that is not carried over: the old array still holds what setOldValues
    // wrote for cell 1.
    EXPECT_DOUBLE_EQ(CinvAp_old[1], oldInvAp(1));  // the time loop's business, not ours
    EXPECT_DOUBLE_EQ(Cconc[0][1], Cconc[1][1] + Cconc[2][1]);
    EXPECT_DOUBLE_EQ(Cconc_old[1][1], Cconc[1][1]);
    EXPECT_DOUBLE_EQ(Cconc_old[2][1], Cconc[2][1]);
    EXPECT_DOUBLE_EQ(Cxvel_old[1], Cxvel[1]);
    EXPECT_DOUBLE_EQ(Pres_old[1], Cpres[1]);
    EXPECT_DOUBLE_EQ(Ckinen_old[1], Ckinen[1]);
    EXPECT_DOUBLE_EQ(Cepsilon_old[1], Cepsilon[1]);
    EXPECT_GT(Cconc[1][1], 1.0);
    EXPECT_NE(log().find("Error in extrapolation of concentrations, Cconc[1][1] = "), std::string::npos);
    // Row 0 is the sum of the fractions, so it passes 1 together with fraction 1 and is reported
    // too. Fraction 2 stays small and must not appear.
    EXPECT_NE(log().find("Error in extrapolation of concentrations, Cconc[0][1] = "), std::string::npos);
    EXPECT_EQ(log().find("Cconc[2][1]"), std::string::npos);
}

TEST_F(Transfer, DepositWithoutKeptHalfHeights) {
    Fint(417) = 1;
    Fint(147, 2) = 1;  // no Ckdist_old: the mean half height of the old column
    startCase({uniformBlock(1, 1, 4, 2.0)});
    setOldValues();
    // Both numbers are read before the rebuild, which leaves the column without cells.
    const int b = pointbed[2][2], o = Bcellb[b];
    rebuild({uniformBlock(1, 1, 0, 2.0)});
    // Four cells over a depth of 2.0 have a mean half height of 2.0 / 8 = 0.25, that is a full
    // height of 0.5.
    EXPECT_NEAR(Bplastic[1][b], 2.0 * oldConc(1, o) * (2.0 / 8) * Freal(11, 1) * 1000.0, 1e-12);
}

TEST_F(NewColumns, FromTheOldValuesOfWetNeighbours) {
    Fint(147, 3) = 0;
    Freal(147, 4) = 0.2;
    ColumnBlockSpec before = uniformBlock(3, 3, 2, 1.0);
    for (auto& row : before.cells) row.assign(3, 0);
    // These are columns (2, 3), (3, 2) and (2, 2). The last one touches the middle column at a
    // corner alone, so its values must not show up in the results.
    before.cells[0][1] = before.cells[1][0] = before.cells[0][0] = 2;  // west, south and their corner
    startCase({before});
    const int west = lowestCellAt(2, 3), south = lowestCellAt(3, 2);
    setOldValues();
    // Runs to MaxCeller rather than NoCells so that numbers first used by the rebuilt grid hold
    // the marker as well.
    for (int c = 1; c <= MaxCeller; ++c) Cxvel[c] = 7.0;  // what the cells held before the rebuild

    ColumnBlockSpec after = before;
    after.cells[1][1] = 3;  // the middle column becomes wet
    after.cells[2][2] = 2;  // a corner column with no wet neighbour
    rebuild({after});
    const std::vector<int> middle = columnCells(3, 3);
    ASSERT_EQ(middle.size(), 3u);
    for (int c : middle) {
        // All three new cells get the same values, taken from the lowest cells of the two
        // neighbours. Pressure is their plain mean, while the factor 0.2 from F 147 multiplies the
        // sum of the velocities, not their mean.
        EXPECT_DOUBLE_EQ(Cpres[c], 0.5 * (oldP(west) + oldP(south)));
        EXPECT_DOUBLE_EQ(Cxvel[c], 0.2 * (oldU(west) + oldU(south)));
        EXPECT_DOUBLE_EQ(Ckinen[c], 0.5 * (oldK(west) + oldK(south)));
        EXPECT_DOUBLE_EQ(CinvAp[c], 0.5 * (oldInvAp(west) + oldInvAp(south)));
        EXPECT_EQ(Cconc[1][c], 0.0);
    }
    for (int c : columnCells(4, 4)) {
        // With no wet neighbour the pressure is set to zero, but the velocity is left alone and
        // still shows the marker 7.
        EXPECT_EQ(Cpres[c], 0.0);
        EXPECT_EQ(Cxvel[c], 7.0);
    }
}

TEST_F(NewColumns, OnlyVariantOneUsesColumnsFilledInEarlierPasses) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        resetCaseState();
        Fint(147, 3) = variant;
        startCase({uniformBlock(3, 1, 0, 1.0)});
        ColumnBlockSpec before = uniformBlock(3, 1, 0, 1.0);
        before.cells[0][0] = 2;
        buildColumnBlocks({before});
        GridRenumber = 1;
        BedMake();
        GridRenumber = 0;
        setOldValues();
        const int source = lowestCellAt(2, 2);
        rebuild({uniformBlock(3, 1, 2, 1.0)});
        EXPECT_DOUBLE_EQ(Cpres[lowestCellAt(3, 2)], oldP(source));
        // Column (4, 2) borders on (3, 2), which was itself dry before the rebuild. Variant 1
        // passes on the value just filled in there; variant 0 reads old wet columns and leaves
        // zero.
        EXPECT_DOUBLE_EQ(Cpres[lowestCellAt(4, 2)], variant == 1 ? oldP(source) : 0.0);
    }
}

TEST_F(NewColumns, SweepsSpreadAlongARow) {
    // F 147 3rd 2 by default.
    ColumnBlockSpec before = uniformBlock(4, 1, 0, 1.0);
    before.cells[0][0] = 2;
    startCase({before});
    setOldValues();
    const int source = lowestCellAt(2, 2);
    // Three dry columns in a row become wet, and the two farthest have no neighbour that was wet
    // before. The pressure has to travel from column to column until the row is level, hence the
    // tolerance in the comparison.
    rebuild({uniformBlock(4, 1, 2, 1.0)});
    const double p = Cpres[lowestCellAt(2, 2)];
    EXPECT_DOUBLE_EQ(p, oldP(source));
    for (int i = 3; i <= 5; ++i)
        for (int c : columnCells(i, 2)) {
            EXPECT_NEAR(Cpres[c], p, 1e-9) << i;
            EXPECT_EQ(Cconc[1][c], 0.0);
        }
}

TEST_F(NewColumns, CutLinksNeedThePlanGridOrTheCrossSection) {
    struct Case {
        int variant, iter;
        double cut, isolated;  // expected pressures of the two new columns
    };
    // Block of columns i 2..3, j 2..6. Wet before and after: (2, 3) with
    // pressure 5, (3, 2) with 1, (3, 3) with 3. New: (2, 2), whose links to
    // its wet neighbours are cut, and (3, 5), whose neighbours are all dry.
    const Case cases[] = {{2, 0, 0.0, 0.0}, {5, 0, 3.0, 2.0}, {3, 1, 5.0, 3.0}, {3, 0, 0.0, 0.0}, {4, 1, 5.0, 3.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << k.variant << " Iter " << k.iter);
        resetCaseState();
        Fint(147, 3) = k.variant;
        Iter = k.iter;
        ColumnBlockSpec before = uniformBlock(2, 5, 0, 1.0);
        before.cells[0][1] = before.cells[1][0] = before.cells[1][1] = 1;
        startCase({before});
        setOldValues();
        Pres_old[lowestCellAt(2, 3)] = 5.0;
        Pres_old[lowestCellAt(3, 2)] = 1.0;
        Pres_old[lowestCellAt(3, 3)] = 3.0;
        ColumnBlockSpec after = before;
        after.cells[0][0] = after.cells[1][3] = 1;
        rebuildColumnBlocks({after});
        const int cut = lowestCellAt(2, 2);
        // Each link is removed from both sides, after the geometry is built and before BedMake
        // fills the new columns. A link left on one side would still join the column to a wet
        // neighbour.
        Ccelle[cut] = Ccelln[cut] = 0;
        Ccellw[lowestCellAt(3, 2)] = Ccells[lowestCellAt(2, 3)] = 0;
        BedMake();
        EXPECT_DOUBLE_EQ(Cpres[cut], k.cut);
        EXPECT_DOUBLE_EQ(Cpres[lowestCellAt(3, 5)], k.isolated);
    }
    Iter = 0;
}

TEST_F(Transfer, PressureDiagnosticsWithF1D) {
    Fletter(1) = 'D';
    Fint(147, 3) = 0;
    Iter = 3;
    ColumnBlockSpec before = uniformBlock(3, 3, 0, 1.0);
    before.cells[0][1] = before.cells[1][0] = 1;
    startCase({before});
    setOldValues();
    // The two wet neighbours of the middle column differ by 100000, so their mean is 50000 away
    // from either of them.
    Pres_old[lowestCellAt(2, 3)] = 100000.0;
    Pres_old[lowestCellAt(3, 2)] = 0.0;
    ColumnBlockSpec after = before;
    after.cells[1][1] = 1;  // filled with mean pressure 50000: steep against the west column
    after.cells[2][2] = 1;  // isolated: no pressure at all
    rebuild({after});
    const std::string text = log();
    // The spelling has to match the text the program writes letter by letter, as the log is
    // searched for the exact string.
    const std::string hint = "The problem could be due to the choise on the F 147 data set in the control file.\n";
    char head[128];
    std::snprintf(head, sizeof head, "Error in extrapolation, non-interpolated pressure\n%sBCell = %d, pointbed = %d, Cellno = %d\n",
                  hint.c_str(), pointbed[4][4], pointbed[4][4], lowestCellAt(4, 4));
    EXPECT_NE(text.find(head), std::string::npos);
    EXPECT_NE(text.find("Warning in extrapolation, too high pressure gradients-west\n" + hint), std::string::npos);
    EXPECT_EQ(text.find("gradients-east"), std::string::npos);

    // Without F 1 D nothing is written.
    logTruncate();
    // The log is emptied first, or the messages of the first run would be found again. Going back
    // to the earlier grid makes the same two columns newly wet a second time.
    Fletter(1) = 'N';
    rebuild({before});
    rebuild({after});
    EXPECT_EQ(log().find("extrapolation"), std::string::npos);
}

namespace {

// Block 1 a main channel column, block 2 the slide block behind it.
Blocks slideBlocks(int mainCells, int slideCells, double slideDepth) {
    // The main channel column lies at (2, 2) and the slide column at (4, 2). The main column has
    // the lower cell numbers, so changing its cell count shifts those of the slide.
    ColumnBlockSpec main = uniformBlock(1, 1, mainCells, 1.0);
    ColumnBlockSpec slide = uniformBlock(1, 1, slideCells, slideDepth, 4, 2);
    slide.slide = 1;
    return {main, slide};
}

}  // namespace

TEST_F(SlideTransfer, WetStateAndHydrostaticPressure) {
    Fint(236, 1) = 2;
    Fint(33, 2) = 4;
    Iter = 1;
    startCase(slideBlocks(2, 3, 3.0));
    setOldValues();
    Bwaterlevel[pointbed[4][2]] = 1.2;
    rebuild(slideBlocks(3, 3, 3.0));
    const std::vector<int> cells = columnCells(4, 2);
    const int wet[3] = {-2, 2, 2};
    // The pressure depth runs from the top of the 3.0 deep column down to each cell centre, not
    // from the water level 1.2. The lowest cell gets 9810 * 2.5 = 24525.
    const double frac[3] = {0.0, 1.2, 1.2}, depth[3] = {2.5, 1.5, 0.5};
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(Cwet[cells[q]], wet[q]) << q;
        EXPECT_DOUBLE_EQ(Cwaterfrac[cells[q]], frac[q]) << q;
        EXPECT_DOUBLE_EQ(Cpres[cells[q]], 9810.0 * depth[q]) << q;
    }
}

TEST_F(SlideTransfer, VelocitiesOfTheSlideColumn) {
    struct Case {
        const char* name;
        int oldCells, newCells;
    };
    for (const Case& k : {Case{"same count", 3, 3}, Case{"one old cell", 1, 3}, Case{"more cells", 3, 4}}) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(236, 1) = 2;
        Fint(339) = 1;
        startCase(slideBlocks(2, k.oldCells, 3.0));
        setOldValues();
        const std::vector<int> old = columnCells(4, 2);
        const int b = pointbed[4][2];
        // With a single old cell the old grid has 2 + 1 = 3 cells, so 5 is a number that none of
        // them has. The transfer must not read values through it.
        Bsecondcell_old[b] = old.size() > 1 ? old[1] : 5;
        rebuild(slideBlocks(4, k.newCells, 3.0));  // the slide cells move up by two numbers
        const std::vector<int> now = columnCells(4, 2);
        if (k.oldCells == k.newCells) {
            // Starts at the second cell; the lowest one is not compared in this case.
            for (int q = 1; q < k.newCells; ++q) {
                EXPECT_DOUBLE_EQ(Cxvel[now[q]], oldU(old[q]));
                EXPECT_DOUBLE_EQ(Czvel[now[q]], oldW(old[q]));
                EXPECT_DOUBLE_EQ(Cpres[now[q]], oldP(old[q]));
            }
        } else if (k.oldCells == 1) {
            // No old second cell: at rest, hydrostatic down from the top.
            for (int c : now) EXPECT_EQ(Cxvel[c], 0.0);
            EXPECT_DOUBLE_EQ(Cpres[now[0]], 9810.0 * 2.5);
        } else {
            // The mean is taken from the second old cell upwards and leaves out the lowest. The
            // old slide cells are 3 to 5, so it is (-0.8 - 1.0) / 2 = -0.9. Each new cell above
            // the lowest gets it, and the lowest stays at rest.
            const double mean = 0.5 * (oldV(old[1]) + oldV(old[2]));
            for (size_t q = 1; q < now.size(); ++q) EXPECT_DOUBLE_EQ(Cyvel[now[q]], mean);
            EXPECT_EQ(Cyvel[now[0]], 0.0);
        }
        // The second cell of the new column is kept for the next rebuild;
        // the main channel keeps none.
        EXPECT_EQ(Bsecondcell_old[b], now[1]);
        EXPECT_EQ(Bsecondcell_old[pointbed[2][2]], 0);
    }
}

TEST_F(SlideTransfer, NonFiniteMeanStops) {
    Fint(236, 1) = 2;
    Fint(339) = 1;
    startCase(slideBlocks(2, 3, 3.0));
    setOldValues();
    const std::vector<int> old = columnCells(4, 2);
    Bsecondcell_old[pointbed[4][2]] = old[1];
    // The change from 3 to 4 cells takes the path that averages the old cells above the lowest,
    // and one NaN among them makes the whole mean NaN.
    Cxvel_old[old[2]] = std::numeric_limits<double>::quiet_NaN();
    // Done outside the exit check, so that the statement expected to end the process is BedMake
    // alone.
    rebuildColumnBlocks(slideBlocks(2, 4, 3.0));
    EXPECT_EXIT(BedMake(), ExitedWithCode(exitStatus(-8)), "");
    // The exit check runs BedMake in a child process, so the message can be found here because it
    // went to the log and not just to the child's memory.
    EXPECT_NE(log().find("Error in extrapolation, AAA\n"), std::string::npos);
}

}  // namespace transfer_test
}  // namespace

// The sediment body under the bed as a block of its own (makeSlideBlock,
// makeSlideBlock2), built after block 1 of a small channel.
//
// Block 1: columns i 2..6, j 2..4 of G 1 9 12 11, grid points x = 10 (i-1),
// y = 2 (j-1), surface 1; generated alone, then F 236 2. Its slide block lies
// at j 7..9 (shift 5 in j).
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/slide_grid.h"
#include "support/text_search.h"

#include "core/grid/added_blocks.h"
#include "core/grid/cell_sides.h"
#include "core/grid/column_building.h"
#include "core/grid/grid_checks.h"
#include "core/grid/unstructure.h"
#include "core/input/structured_arrays.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace slide_block_test {

namespace {

constexpr int Shift = 5;  // j of a slide grid point minus j of its block 1 grid point
constexpr int I0 = 2, I1 = 6, J0 = 7, J1 = 9;

double& S(int i, int j) { return Surfaces[5][i][j]; }
double& LB(int i, int j) { return Surfaces[3][i][j]; }

using PlanField = std::function<double(double x, double y)>;

class SlideBlock : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;
        clearTimeoRecords();
    }

    // Block 1 generated alone over `bed` under the surface 1, the lowest
    // non-erodible level from `lowest`; then the slide options.
    void block1(const BedShape& bed = [](double, double) { return 0.0; },
                const PlanField& lowest = [](double, double) { return -3.0; }, int gridNj = 12) {
        Fint(236, 1) = 2;  // eight level fields and the groundwater levels
        allocateGridArrays(9, gridNj, 11);
        NoBlocks = 1;
        const BlockRecord& a = setDepthBlock(1, 2, 6, 2, 4);
        fillBlockPoints(a, 0.0, 10.0, 2.0, 1.0, bed);
        for (int i = a.istart - 1; i <= a.iend; ++i)
            for (int j = a.jstart - 1; j <= a.jend; ++j) LB(i, j) = lowest(Xgrid[i][j], Ygrid[i][j]);
        Fint(236, 1) = 0;
        ASSERT_EQ(Unstructure(), 1);
        Fint(236, 1) = 2;
        Freal(94, 1) = 0.01;
        Freal(94, 2) = 0.05;
        Freal(192) = 1.0;
        Freal(504) = 0.6;
        MaxDepth = 1.0;  // the depth the level counts refer to
    }

    // Bed cells 16.. for the slide columns, with groundwater level w and the
    // slide flag from `flagged`.
    void slideBedCells(const std::function<double(int, int)>& w, const std::function<bool(int, int)>& flagged) {
        int n = 15;
        for (int i = I0; i <= I1; ++i)
            for (int j = J0; j <= J1; ++j) {
                pointbed[i][j] = ++n;
                Bwaterlevel[n] = w(i, j);
                Bslideflag[n] = flagged(i, j) ? 1 : 0;
                Bcellb[n] = 1;
            }
        NoBedCells = n;
    }

    // A later build with the groundwater level -d under a flat bed 0, every slide column sliding.
    void laterBuildWithUpperZone(double d) {
        ASSERT_EQ(makeSlideBlock(1), 0);
        slideBedCells([d](int, int) { return -d; }, [](int, int) { return true; });
        ASSERT_EQ(makeSlideBlock(1), 0);
    }
};

int bottomCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// The outward face area vectors of every built cell of block b close; the
// orientation follows the side, since a stacked cell's bottom face may name
// only the bottom cell under it.
void expectSlideCellsClose(const BlockRecord& b) {
    for (int c = b.cellstart; c <= b.cellend; ++c) {
        if (Cpoint1[c] == 0) continue;  // numbered, not built
        double sum[3] = {0, 0, 0}, scale = 0;
        for (int side = SideSouth; side <= SideTop; ++side) {
            const int f = faceOf(side)[c];
            ASSERT_GT(f, 0) << "cell " << c << " side " << side;
            const double sign = side == SideEast || side == SideNorth || side == SideTop ? 1 : -1;
            const int p1 = Fpoint1[f], p2 = Fpoint2[f], p3 = Fpoint3[f], p4 = Fpoint4[f];
            const double u[3] = {Px[p1] - Px[p3], Py[p1] - Py[p3], Pz[p1] - Pz[p3]};
            const double v[3] = {Px[p2] - Px[p4], Py[p2] - Py[p4], Pz[p2] - Pz[p4]};
            const double a[3] = {0.5 * (u[1] * v[2] - u[2] * v[1]), 0.5 * (u[2] * v[0] - u[0] * v[2]),
                                 0.5 * (u[0] * v[1] - u[1] * v[0])};
            for (int d = 0; d < 3; ++d) {
                sum[d] += sign * a[d];
                scale += std::fabs(a[d]);
            }
        }
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-12 * scale + 1e-15) << "cell " << c;
        // Lateral links go both ways.
        for (const auto& p : {std::pair<int*, int*>{Ccelle, Ccellw}, {Ccelln, Ccells}}) {
            const int d = p.first[c];
            if (d > 0) {
                EXPECT_EQ(p.second[d], c) << "cell " << c;
            }
        }
    }
}

// Block 1 alone passes the generator's checks.
void expectBlock1Sound() {
    const int first = CellFirst, last = CellLast;
    CellFirst = BlockTable[1].cellstart;
    CellLast = BlockTable[1].cellend;
    setFaceTables();
    expectGridInvariants();
    CellFirst = first;
    CellLast = last;
}

TEST_F(SlideBlock, FirstBuildFillsTheBodyFromTheLowestLevelToTheBed) {
    const auto bed = [](double x, double y) { return 0.2 - 0.01 * x + 0.02 * y; };
    const auto lowest = [](double x, double) { return -1.0 - 0.005 * x; };
    block1(bed, lowest);
    const BlockRecord a = BlockTable[1];
    // The first build ignores the groundwater levels.
    slideBedCells([](int, int) { return -0.5; }, [](int, int) { return true; });
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= J1; ++j) Surfaces[7][i][j] = 9.0;
    G26Flag[2] = 1;
    NoCells += 7;  // whatever came after block 1 is overwritten

    ASSERT_EQ(makeSlideBlock(1), 0);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(NoBedCells, 0);  // a block with bed cells was added: they are numbered anew
    EXPECT_EQ(SlideBlockBuilt, 1);
    const BlockRecord& b = BlockTable[2];
    EXPECT_EQ(b.slide, 1);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(std::vector<int>({b.istart, b.iend, b.jstart, b.jend}), std::vector<int>({I0, I1, J0, J1}));
    EXPECT_EQ(b.cellstart, a.cellend + 1);
    EXPECT_EQ(b.surfstart, a.surfend + 1);
    EXPECT_EQ(b.pointstart, a.pointend + 1);
    EXPECT_EQ(std::vector<int>({b.cellend, b.surfend, b.pointend}), std::vector<int>({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(G26Flag[2], 0);

    for (int i = I0 - 1; i <= I1; ++i)
        for (int j = J0 - 1; j <= J1; ++j) {
            const int jj = j - Shift;
            const double x = 10.0 * (i - 1), y = 2.0 * (jj - 1);
            EXPECT_EQ(Xgrid[i][j], x);
            EXPECT_EQ(Ygrid[i][j], y);
            EXPECT_NEAR(zval[i][j][nk], bed(x, y), 1e-12);
            EXPECT_EQ(S(i, j), zval[i][j][nk]) << i << "," << j;
            EXPECT_EQ(S(i, jj), zval[i][j][nk]);
            EXPECT_NEAR(zval[i][j][1], lowest(x, y), 1e-12);
            EXPECT_EQ(LB(i, j), LB(i, jj));
            EXPECT_EQ(Surfaces[7][i][j], 0.0);
            EXPECT_EQ(Surfaces[7][i][jj], 0.0);
            EXPECT_EQ(nolevelsij[i][j], 1);
        }

    // One bottom cell per column from the lowest level to the bed: the body's volume.
    EXPECT_EQ(NoCells, a.cellend + 15);
    double volume = 0, integral = 0;
    for (int i = I0; i <= I1; ++i)
        for (int j = J0; j <= J1; ++j) {
            const std::vector<int> cells = cellsOf(i, j);
            ASSERT_EQ(cells.size(), 1u);
            volume += layerCellVolume(cells[0]);
            double h = 0;
            for (const int gi : {i - 1, i})
                for (const int gj : {j - 1, j}) h += 0.25 * (zval[gi][gj][nk] - zval[gi][gj][1]);
            integral += 10.0 * 2.0 * h;
        }
    EXPECT_NEAR(volume, integral, 1e-9 * integral);
    EXPECT_GT(integral, 0.0);
    expectSlideCellsClose(b);
    expectBlock1Sound();
}

TEST_F(SlideBlock, LaterBuildsTakeTheGroundwaterWhereTheBedSlides) {
    // The grid point (3, 7) has the columns (3, 7), (4, 7), (3, 8), (4, 8) around it.
    const std::vector<std::pair<int, int>> around = {{3, 7}, {4, 7}, {3, 8}, {4, 8}};
    auto isAround = [&](int i, int j, int count) {
        for (int m = 0; m < count; ++m)
            if (around[m] == std::make_pair(i, j)) return true;
        return false;
    };
    struct Case {
        const char* what;
        double level;  // groundwater level, 0 for the four different ones (mean -0.5)
        int flagged;   // columns around the point that slide
        double S;
    } cases[] = {
        {"four sliding", 0.0, 4, -0.5},
        {"three sliding", 0.0, 3, -0.5},
        {"two sliding: the bed", 0.0, 2, 0.0},
        {"below the lowest level", -4.0, 4, -3.0},
        {"above the bed", 0.5, 4, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        SlideBlockBuilt = 0;
        block1();
        ASSERT_EQ(makeSlideBlock(1), 0);
        const double levels[4] = {-0.2, -0.4, -0.6, -0.8};
        slideBedCells(
            [&](int i, int j) {
                for (int m = 0; m < 4; ++m)
                    if (around[m] == std::make_pair(i, j)) return k.level != 0 ? k.level : levels[m];
                return 0.0;
            },
            [&](int i, int j) { return isAround(i, j, k.flagged); });
        const int cells = NoCells;
        ASSERT_EQ(makeSlideBlock(1), 0);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(BlockTable[2].cellstart, BlockTable[1].cellend + 1);
        EXPECT_NEAR(S(3, 7), k.S, 1e-12);
        EXPECT_EQ(S(3, 7 - Shift), S(3, 7));
        EXPECT_NEAR(zval[3][7][1], std::min(-3.0, k.S - 0.001), 1e-12);
        // Elsewhere, and always on the outer lines i = 1 and 6, the bed.
        for (int i = I0 - 1; i <= I1; ++i)
            for (int j = J0 - 1; j <= J1; ++j)
                if (!(i == 3 && j == 7)) {
                    EXPECT_EQ(S(i, j), 0.0) << i << "," << j;
                }
        if (k.S == 0.0) {
            EXPECT_EQ(NoCells, cells);
        }
        expectSlideCellsClose(BlockTable[2]);
    }
}

TEST_F(SlideBlock, LevelCountsOfTheUpperZone) {
    struct Case {
        int f236;
        double D;
        int levels;
    } cases[] = {
        {2, 0.01, 1}, {2, 0.06, 4}, {2, 0.5, 7}, {2, 1.0, 9}, {2, 2.0, 10}, {3, 0.01, 1}, {3, 0.5, 2}, {3, 2.0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 236 " << k.f236 << ", upper zone " << k.D);
        resetCaseState();
        SlideBlockBuilt = 0;
        block1();
        Fint(236, 1) = k.f236;
        laterBuildWithUpperZone(k.D);
        // Points with four sliding columns around them: i 2..5, j 7..8.
        for (int i = 2; i <= 5; ++i)
            for (int j = 7; j <= 8; ++j) ASSERT_EQ(nolevelsij[i][j], k.levels) << i << "," << j;
        EXPECT_EQ(nolevelsij[1][7], 1);
        EXPECT_EQ(nolevelsij[6][7], 1);

        // Column (3, 8) has those points at its four corners.
        const int stack = k.levels - 1;
        EXPECT_EQ(activeij[3][8], stack);
        const std::vector<int> cells = cellsOf(3, 8);
        ASSERT_EQ(static_cast<int>(cells.size()), 1 + stack);
        const int bottom = cells[0];
        EXPECT_EQ(bottom, bottomCell(3, 8));
        for (int m = 1; m <= 4; ++m) EXPECT_NEAR(cornerLevel(bottom, m + 4), -k.D, 1e-12);
        if (stack > 0) {
            const int first = cells[1];
            EXPECT_EQ(Ccellt[bottom], first);
            EXPECT_EQ(Ccellb[first], 0);  // no flux between the bottom cell and the stack
            const int f = Csurfb[first];
            EXPECT_FALSE(Fcell1[f] == bottom && Fcell2[f] == first);
            for (int n = 0; n < stack; ++n)
                for (int m = 1; m <= 4; ++m) {
                    EXPECT_NEAR(cornerLevel(cells[1 + n], m), -k.D + n * k.D / stack, 1e-9);
                    EXPECT_NEAR(cornerLevel(cells[1 + n], m + 4), -k.D + (n + 1) * k.D / stack, 1e-9);
                }
        } else {
            EXPECT_EQ(Ccellt[bottom], 0);
        }
        expectSlideCellsClose(BlockTable[2]);
    }
}

TEST_F(SlideBlock, NumberingByF339) {
    for (const int f339 : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "F 339 " << f339);
        resetCaseState();
        SlideBlockBuilt = 0;
        block1();
        Fint(339) = f339;
        ASSERT_EQ(makeSlideBlock(1), 0);
        // Stacks only on the east side: the groundwater lies deep under i >= 4.
        slideBedCells([](int i, int) { return i >= 4 ? -0.5 : 0.0; }, [](int, int) { return true; });
        ASSERT_EQ(makeSlideBlock(1), 0);
        const BlockRecord& b = BlockTable[2];
        int next = b.cellstart, stacks = 0;
        for (int j = J0; j <= J1; ++j)
            for (int i = I0; i <= I1; ++i) {
                ASSERT_GT(bottomCell(i, j), 0);
                if (f339 == 0) {
                    EXPECT_EQ(bottomCell(i, j), next);
                    next += 1 + activeij[i][j];
                } else {
                    EXPECT_EQ(bottomCell(i, j), next++);
                }
                stacks += activeij[i][j] > 0;
            }
        EXPECT_GT(stacks, 0);
        EXPECT_LT(stacks, 15);
        if (f339 != 0)
            for (int j = J0; j <= J1; ++j)
                for (int i = I0; i <= I1; ++i)
                    if (activeij[i][j] > 0) {
                        EXPECT_EQ(MGcell[i][j][nk - activeij[i][j] + 1], next);
                        next += activeij[i][j];
                    }
        EXPECT_EQ(NoCells, next - 1);
        EXPECT_EQ(b.cellend, NoCells);
        expectSlideCellsClose(b);
    }
}

TEST_F(SlideBlock, BedBelowTheLowestLevelKeepsAMillimetre) {
    block1([](double x, double) { return -0.02 * x; }, [](double, double) { return -0.5; });
    ASSERT_EQ(makeSlideBlock(1), 0);
    int below = 0;
    for (int i = I0; i <= I1; ++i)
        for (int j = J0; j <= J1; ++j) {
            const int c = bottomCell(i, j);
            for (int m = 1; m <= 4; ++m) {
                EXPECT_GE(cornerLevel(c, m + 4) - cornerLevel(c, m), 0.001 - 1e-12);
                below += cornerLevel(c, m + 4) < -0.5;
            }
        }
    EXPECT_GT(below, 0);  // the bed lies below the lowest level at some corners
    expectSlideCellsClose(BlockTable[2]);
}

TEST_F(SlideBlock, BlockedColumnsAndOutblockedAreas) {
    block1();
    g13ij[4][8] = 1;  // a slide column
    // A G 13 area over block 1's columns i 2..3, j 2: the body under it.
    G13Count = 1;
    G13List[1] = G13Record{1, 2, 3, 2, 2, 2, nk};
    std::vector<int> block1Counts;
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 4; ++j) block1Counts.push_back(activeij[i][j]);
    ASSERT_EQ(makeSlideBlock(1), 0);
    slideBedCells([](int, int) { return -0.5; }, [](int, int) { return true; });
    ASSERT_EQ(makeSlideBlock(1), 0);

    const std::vector<std::pair<int, int>> empty = {{4, 8}, {2, 7}, {3, 7}};
    for (const auto& col : empty) {
        const int c = bottomCell(col.first, col.second);
        ASSERT_GT(c, 0) << "every column has a bottom cell number";
        EXPECT_EQ(activeij[col.first][col.second], 0);
        EXPECT_EQ(Cpoint1[c], 0) << "not built";
        EXPECT_EQ(Csurfb[c], 0);
        for (int d = BlockTable[2].cellstart; d <= NoCells; ++d)
            for (int side = SideSouth; side <= SideTop; ++side) ASSERT_NE(neighbourOf(side)[d], c) << d;
    }
    EXPECT_GT(activeij[3][8], 0);
    std::vector<int> after;
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 4; ++j) after.push_back(activeij[i][j]);
    EXPECT_EQ(after, block1Counts);  // block 1's work arrays are left alone
    expectSlideCellsClose(BlockTable[2]);
}

TEST_F(SlideBlock, CapacityReachedReportsAndReturnsTheLargestCount) {
    block1();
    ASSERT_EQ(Unstructure(), 1);
    const int needed = BlockTable[1].cellend + 15;
    ASSERT_EQ(NoCells, needed);
    MaxCeller = needed;
    refreshCapacityLimits();
    const std::size_t logStart = logSize();
    const int result = makeSlideBlock(1);
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    const std::vector<std::string> lines = logLinesSince(logStart);
    const std::vector<std::string> report = {
        "Error: Unstructured arrays are too small. Increase with the F 65 data set.",
        "NoCells=" + std::to_string(NoCells) + ", MaxCeller=" + std::to_string(needed),
        "the control file.",
    };
    for (const std::string& r : report) EXPECT_NE(std::find(lines.begin(), lines.end(), r), lines.end()) << r;
    EXPECT_TRUE(fileExists("control.new"));

    // Through the generator the run ends.
    EXPECT_EXIT(Unstructure(), ::testing::ExitedWithCode(exitStatus(-1)), "");
}

TEST_F(SlideBlock, CapacityReachedWithoutALogOnlySetsTheStatus) {
    block1();
    MaxCeller = NoCells + 15;
    refreshCapacityLimits();
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    const int result = makeSlideBlock(1);
    std::filesystem::remove("ravavu");
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(StatusText.get(), "cannot open file 'ravavu' ");
    EXPECT_FALSE(fileExists("control.new"));
}

TEST_F(SlideBlock, RefusedWhereItCannotBePlaced) {
    // G 1 9 9: the slide block of a block at j 2..4 needs nj 10.
    block1([](double, double) { return 0.0; }, [](double, double) { return -3.0; }, 9);
    std::size_t logStart = logSize();
    EXPECT_EQ(makeSlideBlock(1), -1);
    EXPECT_EQ(makeSlideBlock2(1), -1);
    EXPECT_EQ(NoBlocks, 1);
    std::vector<std::string> lines = logLinesSince(logStart);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Error in allocation of blocks: the slide block after block 1 needs nj = 10 or more; increase 2nd "
              "integer on G 1 data set");
    EXPECT_EXIT(Unstructure(), ::testing::ExitedWithCode(exitStatus(-1)), "");

    // Block 2 is a grid block: it stays as it is.
    resetCaseState();
    block1();
    setDepthBlock(2, 2, 6, 7, 9);
    NoBlocks = 2;
    const BlockRecord before = BlockTable[2];
    logStart = logSize();
    EXPECT_EQ(makeSlideBlock(1), -1);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(BlockTable[2].slide, 0);
    EXPECT_EQ(BlockTable[2].cellstart, before.cellstart);
    lines = logLinesSince(logStart);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Error: the slide block must follow block 1 as the last block, but block 2 is a grid block");
}

// The second variant on the same block, row by row of what sets them apart.
TEST_F(SlideBlock, SecondVariantDiffersInItsRows) {
    struct Built {
        int cellstart = 0, blocks = 0, cells = 0, cellLast = 0, g26 = 0, built = 0;
        double S = 0, bottom = 0, cleared = 0;
        int levels = 0, stack = 0, lowest = 0, firstBelow = -1, secondBelow = -1;
        int outblockedMark = 0;
        double stackFoot = 0;
    };
    auto build = [&](int variant) {
        resetCaseState();
        SlideBlockBuilt = 0;
        block1();
        Fint(37) = 1;  // the flow range leaves a slide block at the end out
        G13Count = 1;
        G13List[1] = G13Record{1, 2, 2, 2, 2, 2, nk};  // over slide column (2, 7)
        auto make = [&] { return variant == 1 ? makeSlideBlock(1) : makeSlideBlock2(1); };
        EXPECT_EQ(make(), 0);
        // Groundwater 0.4 under the bed, no bed cell sliding; the bed cells have cells.
        slideBedCells([](int, int) { return -0.4; }, [](int, int) { return false; });
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= J1; ++j) Surfaces[7][i][j] = 9.0;
        G26Flag[2] = 1;
        CellLast = -5;
        NoBlocks = 1;  // as the generator leaves it after dropping the slide block
        EXPECT_EQ(make(), 0);
        Built r;
        r.cellstart = BlockTable[2].cellstart;
        r.blocks = NoBlocks;
        r.cells = NoCells;
        r.cellLast = CellLast;
        r.g26 = G26Flag[2];
        r.built = SlideBlockBuilt;
        r.S = S(3, 7);
        r.bottom = zval[3][7][1];
        r.cleared = Surfaces[7][3][7];
        r.levels = nolevelsij[3][7];
        r.stack = activeij[3][8];
        r.lowest = bottomCell(3, 8);
        const std::vector<int> cells = cellsOf(3, 8);
        const int firstStacked = variant == 1 ? (cells.size() > 1 ? cells[1] : 0) : cells.front();
        r.stackFoot = cornerLevel(firstStacked, 3);
        r.firstBelow = Ccellb[firstStacked];
        r.secondBelow = Ccellb[firstStacked + 1] == firstStacked ? 1 : 0;
        r.outblockedMark = blockcellij[2][7];
        expectSlideCellsClose(BlockTable[2]);
        return r;
    };
    const Built one = build(1);
    const int block1End = BlockTable[1].cellend;
    const Built two = build(2);

    // Counts at the start: set back to block 1's end, or kept (after the cells of the first build).
    EXPECT_EQ(one.cellstart, block1End + 1);
    EXPECT_GT(two.cellstart, block1End + 15);
    // Block count with a slide block already in the table: back to two blocks for both.
    EXPECT_EQ(one.blocks, 2);
    EXPECT_EQ(two.blocks, 2);
    // Upper-zone level: the bed without sliding bed cells, or the groundwater of the wet bed cells.
    EXPECT_EQ(one.S, 0.0);
    EXPECT_NEAR(two.S, -0.4, 1e-12);
    // Block bottom: 1 mm under S at most, or the lowest level.
    EXPECT_EQ(one.bottom, -3.0);
    EXPECT_EQ(two.bottom, -3.0);
    // Surfaces[7] and the first-build mark.
    EXPECT_EQ(one.cleared, 9.0);  // cleared on the first build only
    EXPECT_EQ(two.cleared, 9.0);
    EXPECT_EQ(one.built, 1);
    EXPECT_EQ(two.built, 0);
    // Level counts: the upper zone (none here), or the whole height 3 by F 87.
    EXPECT_EQ(one.levels, 1);
    EXPECT_EQ(two.levels, nk);
    // Cells per column: a bottom cell alone, or a stack only from the bottom up.
    EXPECT_EQ(one.stack, 0);
    EXPECT_EQ(two.stack, nk - 1);
    EXPECT_NEAR(two.stackFoot, -3.0, 1e-12);
    // Bottom neighbours: the second variant's stack is linked all the way.
    EXPECT_EQ(two.firstBelow, 0);
    EXPECT_EQ(two.secondBelow, 1);
    // G 13 areas: the build mark cleared too, or only the cell count.
    EXPECT_EQ(one.outblockedMark, 0);
    EXPECT_EQ(two.outblockedMark, 1);
    // The flow range, the G 26 flag.
    EXPECT_EQ(one.cellLast, block1End);
    EXPECT_EQ(two.cellLast, -5);
    EXPECT_EQ(one.g26, 0);
    EXPECT_EQ(two.g26, 1);
}

TEST_F(SlideBlock, EveryGridBuildRebuildsIt) {
    struct Case {
        const char* what;
        int f236, f262, f289;
    } cases[] = {
        {"slides", 2, 0, 0},
        {"second variant", 2, 0, 1},
        {"groundwater alone", 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        SlideBlockBuilt = 0;
        Fint(236, 1) = k.f236;
        Fint(262, 1) = k.f262;
        Fint(289, 2) = k.f289;
        allocateGridArrays(9, 12, 11);
        EXPECT_EQ(NoSurfaceLayers, 8);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 6, 2, 4), 0.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
        const std::size_t logStart = logSize();
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(BlockTable[2].slide, 1);
        const int cells = NoCells, block1Cells = BlockTable[1].cellend;
        ASSERT_EQ(Unstructure(), 1);
        // The sediment body's height is no water depth: block 1 keeps its layers.
        EXPECT_EQ(BlockTable[1].cellend, block1Cells);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(BlockTable[2].slide, 1);
        if (k.f289 == 0) {
            EXPECT_EQ(NoCells, cells);
        }
        expectSlideCellsClose(BlockTable[2]);
        const bool warned = contains(log().substr(logStart),
                                     "Warning: F 262 data is set without setting slide data set F 236\n\n");
        EXPECT_EQ(warned, k.f262 > 0);
    }
}

TEST_F(SlideBlock, FlowFixtureHasBlock1AndItsSlideBlock) {
    SlideGridShape shape;
    shape.waterTable = -0.5;
    buildSlideBlockGrid(shape);
    ASSERT_EQ(NoBlocks, 2);
    const BlockRecord& b = BlockTable[2];
    EXPECT_EQ(b.slide, 1);
    EXPECT_EQ(b.cellstart, BlockTable[1].cellend + 1);
    EXPECT_EQ(NoBedCells, 2 * shape.nx * shape.ny);
    // Columns of a bottom cell and a stack, with their geometry.
    int stacked = 0;
    for (int c = b.cellstart; c <= b.cellend; ++c) {
        EXPECT_GT(Cvol[c], 0.0) << c;
        stacked += Ccellt[c] > 0;
    }
    EXPECT_GT(stacked, 0);
    EXPECT_EQ(CellLast, NoCells);
}

TEST_F(SlideBlock, CaseM1BuildsItAfterEveryGridLetter) {
    writeFile("koosurf", minimalChannelKoosurf());
    const std::string head = "T   Minimal straight channel\nF 2 YYX\n";
    const std::string tail = "W 1 50 1.0 1.0\nF 65 2000 5000 5000 10 10\nF 236 2 0 0 0.8\n";
    // G 1 13 8 leaves no room for the slide block beside block 1.
    writeFile("control", head + "G 1 13 8 11 1\n" + tail);
    EXPECT_EQ(runKobruRun(), exitStatus(-1));
    EXPECT_TRUE(contains(log(), "increase 2nd integer on G 1 data set\n")) << log();

    writeFile("control", head + "G 1 13 15 11 1\n" + tail);
    EXPECT_EQ(runKobruRun(), 0);
    const std::string text = log();
    // Block 1's 450 cells and the slide block's 50 bottom cells, after either build.
    std::size_t at = text.find("End Unstructure 500 cells\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("End Unstructure 500 cells\n", at + 1), std::string::npos) << text;
}

}  // namespace

}  // namespace slide_block_test
}  // namespace

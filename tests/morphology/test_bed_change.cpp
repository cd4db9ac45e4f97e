// The bed change of a sediment step on the box grid: how a column's change
// reaches its corner points (limits, rests and their mass, the F 205 rules,
// block edges), the log reports, the steps around the distribution, and the
// grid rebuilt every F 99th step with the water surface brought along.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_change.h"
#include "core/morphology/bed_layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

std::vector<std::string> Steps;
void recordStep(const char* step) { Steps.push_back(step); }

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) all += (all.empty() ? "" : " ") + p;
    return all;
}

bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& p : parts) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

double& bed(int p, int q) { return zval[p][q][1]; }
double& change(int p, int q) { return Surfaces[1][p][q]; }

// Corner k (0..3) of column (i, j): (i, j), (i, j-1), (i-1, j-1), (i-1, j).
constexpr int Di[4] = {0, 0, 1, 1};
constexpr int Dj[4] = {0, 1, 1, 0};

class BedChange : public CaseFolderTest {
protected:
    BoxGridShape shape{4, 0, 3, 2};  // block 1: columns i = 2..5, j = 2..4 of 1 m2

    void SetUp() override {
        CaseFolderTest::SetUp();
        Steps.clear();
        setBedRegenerationObserver(recordStep);
    }
    void TearDown() override {
        setBedRegenerationObserver(nullptr);
        Iter = 0;
        CaseFolderTest::TearDown();
    }

    // The box with its non-erodible level 10 m below the bed, no limits, no
    // grid rebuild in this step and no stage around the distribution.
    void build() {
        nfractions = 1;
        buildBoxGrid(shape);
        for (int b = 1; b <= NoBlocks; ++b) BlockTable[b].active = 1;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) Surfaces[3][p][q] = bed(p, q) - 10.0;
        Fint(163) = 2;
        Fint(222) = 0;
        Fint(99) = 1000;
        Iter = 5;
        BedMoveDefAbs = BedMoveDefMove = SuspVolumeChangeDefect = 0;
    }

    template <typename F>
    void forEachBlock(F&& f) {
        for (int bl = 1; bl <= NoBlocks; ++bl) {
            const BlockRecord& r = BlockTable[bl];
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend; ++j) f(i, j);
        }
    }
    void setChange(int i, int j, double dz) { Bedmove[pointbed[i][j]] = dz; }
    void setEveryChange(double dz) {
        forEachBlock([&](int i, int j) { setChange(i, j, dz); });
    }

    // Bed levels and bed changes of every grid point of every block.
    std::map<std::pair<int, int>, double> levels() const {
        std::map<std::pair<int, int>, double> m;
        for (int bl = 1; bl <= NoBlocks; ++bl) {
            const BlockRecord& r = BlockTable[bl];
            for (int p = r.istart - 1; p <= r.iend; ++p)
                for (int q = r.jstart - 1; q <= r.jend; ++q) m[{p, q}] = bed(p, q);
        }
        return m;
    }
};

TEST_F(BedChange, EqualChangeMovesEveryPointByItsWetShare) {
    struct Case {
        const char* name;
        bool dryInner;  // column (3, 3) without cells
    } cases[] = {{"all wet", false}, {"one inner column dry", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        setEveryChange(0.05);
        if (c.dryInner) zval[3][3][0] = 0;
        const auto before = levels();
        bedchange();
        for (const auto& [point, level] : before) {
            const auto [p, q] = point;
            const bool cornerOfDry = c.dryInner && (p == 2 || p == 3) && (q == 2 || q == 3);
            const double expected = cornerOfDry ? 0.0375 : 0.05;  // three wet columns of four
            EXPECT_NEAR(bed(p, q) - level, expected, 1e-12) << p << "," << q;
            EXPECT_NEAR(change(p, q), expected, 1e-12) << p << "," << q;
        }
        EXPECT_EQ(BedMoveDefAbs, 0.0);
        EXPECT_EQ(BedMoveDefMove, 0.0);
    }
}

TEST_F(BedChange, NoChangeOrNoCellsMovesNothing) {
    struct Case {
        const char* name;
        double dz;
        bool dry;
    } cases[] = {{"1e-12", 1e-12, false}, {"-1e-12", -1e-12, false}, {"0", 0.0, false}, {"dry column", 0.3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Fint(163) = 0;
        setChange(3, 3, c.dz);
        if (c.dry) zval[3][3][0] = 0;
        const auto before = levels();
        bedchange();
        EXPECT_EQ(levels(), before);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(change(3 - Di[k], 3 - Dj[k]), 0.0);
        EXPECT_EQ(BedMoveDefAbs, 0.0);
        EXPECT_EQ(BedMoveDefMove, 0.0);
    }
}

TEST_F(BedChange, CornerLimitsLeaveARestBookedAsMass) {
    // Column (3, 3) alone changes; its corners stand 1 m below the water and
    // each spreads its change over four times the column area.
    struct Case {
        const char* name;
        int f163, f242, f502;
        double dz, aboveNonErodible;
        double move, rest;  // per corner (signed), m
    } cases[] = {
        {"erosion to the non-erodible level", 0, 100, 0, -0.6, 0.1, -0.1, 0.2},
        {"no passes", 0, 0, 0, -0.6, 0.1, 0.0, 0.6},
        {"no limits", 2, 100, 0, -0.6, 0.1, -0.15, 0.0},
        {"deposit without limit", 0, 100, 0, 6.0, 0.1, 1.5, 0.0},
        {"deposit up to the water level", 1, 100, 0, 6.0, 0.1, 1.0, 2.0},
        {"single pass beyond the limits", 0, 100, 1, -0.6, 0.1, -0.15, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Fint(396) = 1;
        Fint(163) = c.f163;
        Fint(242) = c.f242;
        Fint(502) = c.f502;
        for (int k = 0; k < 4; ++k) Surfaces[3][3 - Di[k]][3 - Dj[k]] = bed(3 - Di[k], 3 - Dj[k]) - c.aboveNonErodible;
        setChange(3, 3, c.dz);
        const auto before = levels();
        bedchange();
        for (int k = 0; k < 4; ++k) {
            const int p = 3 - Di[k], q = 3 - Dj[k];
            EXPECT_NEAR(bed(p, q) - before.at({p, q}), c.move, 1e-9) << "corner " << k + 1;
        }
        // 0.5 solids x 1000 kg/m3 x 2.65 per m3 of rest over 1 m2.
        EXPECT_NEAR(BedMoveDefAbs, c.rest * 1325.0, 1e-6);
        EXPECT_NEAR(BedMoveDefMove, (c.dz < 0 ? -1 : 1) * c.rest * 1325.0, 1e-6);
    }
}

TEST_F(BedChange, ALargeRestIsReportedInTwelveLines) {
    build();
    Fint(396) = 1;
    Fint(163) = 0;
    Freal(501) = 0.1;
    for (int k = 0; k < 4; ++k) Surfaces[3][3 - Di[k]][3 - Dj[k]] = bed(3 - Di[k], 3 - Dj[k]) - 0.1;
    setChange(3, 3, -0.6);
    bedchange();
    // Bed cell 5, lowest cell 9 (odd: code 3), every pass made.
    const std::string text = log();
    EXPECT_TRUE(inOrder(text, {
                                  "Warning in bed change, i,j,b,ii,l,Bedmove,rest,dz,area = 3 3 5 3 100 -0.6 0.2 -0.6 1\n",
                                  "Iter: 5, Thickness top: ",
                                  "Velocity, pressure, bedshear: ",
                                  " Conc[1] = 0\n",
                                  "Volume available: 0.4, eroded: 0.4, supp_eroded: -0.6, avl_box_2: 0.1, avl_box_1: ",
                                  "Fluxes through cell (tenws): ",
                                  "Neighbour cell indexes (tenws): 10 15 11 3 7\n",
                                  "Distances: i: 0.500000 j: 0.500000 k: 0.250000\n",
                                  "Barea: 1.000000, m_armap: 1.000000, Careaz: 1.000000\n",
                                  "Distances: av_minmove: 0.1, av_move: 0.1, vaval/area: 0.4, BSedDistrib[TOP]: ",
                                  "Corner 1, move, factor, minmove, weight = 0.1 4 0.1 1\n",
                                  "Corner 4, move, factor, minmove, weight = 0.1 4 0.1 1\n",
                                  "Cell P: Size 1, Conc: 0, Fraction: ",
                              }))
        << text;
    EXPECT_EQ(occurrences(text, "Warning in bed change"), 1);

    // The corners now stand on the non-erodible level: the whole 0.6 m is
    // rest, below a threshold of 0.7 m nothing is written.
    logTruncate();
    Freal(501) = 0.7;
    bedchange();
    EXPECT_EQ(occurrences(log(), "Warning in bed change"), 0);
}

// One tilted column (3, 3): corner 1 highest, corner 3 lowest, water 1 m;
// flow and the slope of the bottom face towards corner 1.
TEST_F(BedChange, EveryRulePlacesTheWholeVolumeAndFavoursItsCorner) {
    struct Case {
        int f205;
        bool weights;  // the rule changes weights (else factors)
        int deposit, erosion;  // corner (0..3) moved most; -1 all alike
    } cases[] = {
        {0, true, -1, -1}, {1, false, 2, 0},  {2, false, -1, 0}, {4, false, 0, 2},  {5, false, 0, 0},
        {6, false, -1, 0}, {9, true, 0, 2},   {11, false, -1, 0}, {13, true, 2, 2}, {14, true, 2, 0},
        {15, true, 2, 0},  {16, true, 2, 0},  {17, true, 2, -1}, {19, true, 2, -1}, {20, true, 2, 0},
        {21, true, 2, 0},
    };
    const double z[4] = {0.4, 0.3, 0.0, 0.1};
    for (const Case& c : cases)
        for (double dz : {0.7, -0.7}) {
            SCOPED_TRACE(::testing::Message() << "F 205 " << c.f205 << ", dz " << dz);
            resetCaseState();
            build();
            Fint(396) = 1;  // every factor 4 m2 before the rule
            Fint(205, 1) = c.f205;
            Freal(205, 2) = 0.5;
            for (int k = 0; k < 4; ++k) bed(3 - Di[k], 3 - Dj[k]) = z[k];
            const int cell = static_cast<int>(zval[3][3][0]);
            Cxvel[cell] = Cyvel[cell] = 1.0;
            const int f = Csurfb[cell];
            Fvecx[f] = Fvecy[f] = 0.6 / std::sqrt(2.0);
            Fvecz[f] = 0.8;
            setChange(3, 3, dz);
            bedchange();
            double move[4], most = 0, least = 1e30;
            for (int k = 0; k < 4; ++k) {
                move[k] = std::fabs(bed(3 - Di[k], 3 - Dj[k]) - z[k]);
                most = std::max(most, move[k]);
                least = std::min(least, move[k]);
            }
            // The corner volumes move x factor / 4 add up to the column's.
            double placed = 0;
            if (c.weights) {
                for (double m : move) placed += m * 4.0 / 4;  // factors 4 m2
                EXPECT_NEAR(placed, 0.7, 1e-12);
            } else {
                // Weights 1: each corner takes a quarter, and the factors keep their sum.
                double factors = 0;
                for (double m : move) factors += 0.7 / m;
                EXPECT_NEAR(factors, 16.0, 1e-9);
            }
            const int favoured = dz > 0 ? c.deposit : c.erosion;
            if (favoured < 0) {
                EXPECT_NEAR(most, least, 1e-12);
            } else {
                EXPECT_NEAR(move[favoured], most, 1e-12);
                EXPECT_GT(move[favoured], least + 1e-6);
            }
            EXPECT_EQ(BedMoveDefAbs, 0.0);
        }
}

TEST_F(BedChange, BlocksSideBySideKeepTheirSharedPointsTogether) {
    // Two blocks of two columns along x against one block of four, with the
    // change rising along x: the copies of the shared edge points meet at the
    // one-block levels.
    auto run = [this](int nx1, int nx2, std::map<std::pair<double, double>, std::vector<double>>& at) {
        resetCaseState();
        shape = BoxGridShape{nx1, nx2, 2, 2};
        build();
        forEachBlock([&](int i, int j) { setChange(i, j, 0.01 * (Xgrid[i][j] + 1) + 0.002 * j); });
        bedchange();
        for (const auto& [point, level] : levels()) {
            const auto [p, q] = point;
            at[{Xgrid[p][q], Ygrid[p][q]}].push_back(level);
        }
    };
    std::map<std::pair<double, double>, std::vector<double>> one, two;
    run(4, 0, one);
    run(2, 2, two);
    ASSERT_EQ(one.size(), two.size());
    int shared = 0;
    for (const auto& [xy, copies] : two) {
        SCOPED_TRACE(::testing::Message() << "x " << xy.first << ", y " << xy.second);
        ASSERT_EQ(one.at(xy).size(), 1u);
        for (double level : copies) EXPECT_NEAR(level, one.at(xy)[0], 1e-12);
        if (copies.size() == 2) ++shared;
    }
    EXPECT_EQ(shared, 3);
}

TEST_F(BedChange, NeighbourOfAnotherBlockWithoutCellsCountsNothing) {
    shape = BoxGridShape{2, 2, 2, 2};
    build();
    // Block 2's first row of columns has no cells.
    const BlockRecord& r2 = BlockTable[2];
    for (int j = r2.jstart; j <= r2.jend; ++j) {
        const int c = static_cast<int>(zval[r2.istart][j][0]);
        for (int k = 0, cell = c; k < shape.nz; ++k, cell = Ccellt[cell]) {
            if (Ccellw[cell]) Ccelle[Ccellw[cell]] = 0;
            Ccellw[cell] = 0;
        }
        Bcellb[pointbed[r2.istart][j]] = 0;
        zval[r2.istart][j][0] = 0;
    }
    setEveryChange(0.05);
    const auto before = levels();
    bedchange();
    // Block 1 moves as a block of its own; block 2's copies of the edge
    // points only take what its second row gives them.
    const BlockRecord& r1 = BlockTable[1];
    for (int p = r1.istart - 1; p <= r1.iend; ++p)
        for (int q = r1.jstart - 1; q <= r1.jend; ++q) EXPECT_NEAR(bed(p, q) - before.at({p, q}), 0.05, 1e-12);
    for (int q = r2.jstart - 1; q <= r2.jend; ++q) EXPECT_EQ(bed(r2.istart - 1, q), before.at({r2.istart - 1, q}));
}

TEST_F(BedChange, LevelsFromTheChangeFieldsAndFromTheParentBlock) {
    // F 471 with slides: the bed is first rebuilt from the initial bed, the
    // bed change and the slide movements.
    Fint(236, 1) = 1;  // eight level fields are allocated with the grid
    build();
    Fint(471) = 1;
    for (int p = 0; p <= ni + 1; ++p)
        for (int q = 0; q <= nj + 1; ++q) {
            Surfaces[0][p][q] = 1.0;
            change(p, q) = 0.01 * p;
            Surfaces[6][p][q] = -0.001 * q;
        }
    setChange(3, 3, 0.2);  // its corners take a share on top
    bedchange();
    for (int p = 1; p <= 5; ++p)
        for (int q = 1; q <= 4; ++q) {
            const double share = (p == 2 || p == 3) && (q == 2 || q == 3) ? 0.05 : 0.0;
            EXPECT_NEAR(bed(p, q), 1.0 + 0.01 * p - 0.001 * q + share, 1e-12) << p << "," << q;
        }

    // A nested block takes the levels and changes of the parent points it lies on.
    resetCaseState();
    Fint(261) = 1;  // the point map is allocated with the grid
    shape = BoxGridShape{2, 2, 2, 2};
    build();
    BlockTable[2].nested = 1;
    NoInterfaceFaces = 2;
    const BlockRecord& r2 = BlockTable[2];
    for (int p = r2.istart - 1; p <= r2.iend; ++p)
        for (int q = r2.jstart - 1; q <= r2.jend; ++q) f261ij[p][q] = IntPair{{2, q}};
    setChange(2, 2, 0.4);  // block 1's first column: point (2, 2) rises by 0.1
    bedchange();
    NoInterfaceFaces = 0;
    for (int p = r2.istart - 1; p <= r2.iend; ++p)
        for (int q = r2.jstart - 1; q <= r2.jend; ++q) {
            EXPECT_EQ(bed(p, q), bed(2, q)) << p << "," << q;
            EXPECT_EQ(change(p, q), change(2, q)) << p << "," << q;
        }
    EXPECT_NEAR(change(2, 2), 0.1, 1e-12);
}

TEST_F(BedChange, OptionTwelveStopsAtTheFirstChange) {
    build();
    Fint(205, 1) = 12;
    bedchange();  // no column changes: the step goes on
    EXPECT_EQ(occurrences(log(), "Option 12"), 0);
    setChange(4, 3, 0.01);
    EXPECT_EXIT(bedchange(), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_NE(log().find("Error in F 205 data set. Option 12 is discontinued due to bug\n"), std::string::npos);
}

TEST_F(BedChange, NotANumberNeverReachesTheGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int f205, f369;
        bool nanChange;  // else a corner level is not a number
        double booked;   // kg
        bool f205Line;
    } cases[] = {
        {"change not a number", 0, 1, true, 0.0, false},
        {"corner level not a number", 1, 1, false, 0.2 * 1325.0, true},
        {"without the check", 1, 0, false, 0.2 * 1325.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        logTruncate();
        Fint(205, 1) = c.f205;
        Fint(369) = c.f369;
        if (!c.nanChange) bed(3, 3) = nan;
        setChange(3, 3, c.nanChange ? nan : 0.2);
        setChange(5, 4, 0.1);  // a sound column elsewhere still moves
        const auto before = levels();
        bedchange();
        for (int k = 1; k < 4; ++k) EXPECT_EQ(bed(3 - Di[k], 3 - Dj[k]), before.at({3 - Di[k], 3 - Dj[k]}));
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(std::isnan(change(3 - Di[k], 3 - Dj[k])));
        EXPECT_GT(bed(5, 4), before.at({5, 4}));
        EXPECT_NEAR(BedMoveDefAbs, c.booked, 1e-9);
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Bug in bedchange: i,j=(3,3), move("), c.f369 ? 4 : 0) << text;
        EXPECT_EQ(occurrences(text, "factor = "), c.f369 ? 4 : 0);
        EXPECT_EQ(occurrences(text, "This could be due to the F 205 data set\n"), c.f205Line ? 1 : 0);
    }
}

TEST_F(BedChange, StepsAroundTheDistributionInOrder) {
    struct Case {
        const char* name;
        int f266, f222, f56, f198;
        const char* calls;
    } cases[] = {
        {"all", 1, 1, 1, 0, "bankForces limitEdgeErosion sandSlide"},
        {"none", 0, 0, 0, 0, ""},
        {"slides by F 198", 0, 0, 0, 1, "sandSlide"},
        {"F 56 205 slides elsewhere", 0, 3, 205, 1, "limitEdgeErosion"},
    };
    static std::vector<std::string> calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Fint(266, 1) = c.f266;
        Fint(222) = c.f222;
        Fint(56, 1) = c.f56;
        Fint(198) = c.f198;
        calls.clear();
        setBedRegenerationObserver([](const char* name) {
            for (const char* step : {"bankForces", "limitEdgeErosion", "sandSlide"})
                if (std::strcmp(name, step) == 0) calls.push_back(name);
        });
        bedchange();
        setBedRegenerationObserver(nullptr);
        EXPECT_EQ(joined(calls), c.calls);
    }
}

// Suspended sediment volume of the active cells.
double suspended() {
    double s = 0;
    for (int c = std::max(CellFirst, 1); c <= std::min(CellLast, NoCells); ++c) s += Cvol[c] * Cconc[1][c];
    return s;
}

TEST_F(BedChange, GridRebuiltEveryF99thStep) {
    Fint(152) = 1;  // the coarse-level links are allocated with the grid
    build();
    Fint(99) = 3;
    setEveryChange(0.01);
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = 0.001 * c;
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE(step);
        Iter = step;
        Steps.clear();
        const double before = SuspVolumeChangeDefect, s1 = suspended();
        bedchange();
        const bool rebuilt = step == 1 || step == 4 || step == 7;
        const std::string expected =
            !rebuilt    ? ""
            : step == 1 ? "generateGrid add2DBlocks metric checkFaceTables BedMake faceFluxes"
                        : "generateGrid add2DBlocks metric BedMake faceFluxes";
        EXPECT_EQ(joined(Steps), expected);
        if (rebuilt) {
            EXPECT_NEAR(SuspVolumeChangeDefect - before, (s1 - suspended()) * 1000 * 2.65, 1e-9);
            // The first rebuild makes one cell of each column's two.
            if (step == 1) {
                EXPECT_GT(std::fabs(SuspVolumeChangeDefect - before), 1e-6);
            }
        } else {
            EXPECT_EQ(SuspVolumeChangeDefect, before);
        }
    }
}

// Under F 64 11 a column's layers follow its depth against the deepest
// point's, so a bed that scours takes cells from the grid or gives it some.
// Each rebuild that changes the count is said with its step and both counts
// (the first ten, the tenth saying that more are counted at the end); a
// rebuild that keeps the count says nothing.
TEST_F(BedChange, ACellCountChangeIsSaidWithItsStep) {
    shape.nz = 14;
    shape.nx1 = 8;
    shape.slope = 0.2;  // the points lie at several depths, so they pass the layer bounds at several steps
    build();
    BlockTable[1].interpolate = 1;  // levels by the depth, not the box's even layers
    Fint(64) = 11;
    Fint(99) = 1;
    constexpr int StepCount = 30;
    std::vector<int> counts{NoCells};
    for (int step = 1; step <= StepCount; ++step) {
        Iter = step;
        setEveryChange(0.0);
        setChange(shape.nx1 + 1, 3, -0.3);  // one column scours: the deepest depth grows
        bedchange();
        counts.push_back(NoCells);
    }
    const std::string text = log();
    int changes = 0;
    for (int step = 1; step <= StepCount; ++step) {
        SCOPED_TRACE(step);
        const int before = counts[step - 1], after = counts[step];
        const std::string said = "Step " + std::to_string(step) + ": the grid rebuilt under the moved bed has " +
                                 std::to_string(after) + " cells, " + std::to_string(std::abs(after - before)) +
                                 (after < before ? " fewer" : " more") + " than the " + std::to_string(before) +
                                 " before (F 64 11: a column's layers follow its depth)";
        if (after != before) ++changes;
        EXPECT_EQ(contains(text, said), after != before && changes <= 10) << text;
        if (after == before) {
            EXPECT_FALSE(contains(text, "Step " + std::to_string(step) + ": the grid rebuilt"));
        }
    }
    ASSERT_GT(changes, 10) << "the fixture must change the count more often than the log says it";
    EXPECT_EQ(occurrences(text, "further changes of the cell count are counted at the end of the run"), 1);
    const RebuildCellCounts c = rebuildCellCounts();
    EXPECT_EQ(c.changes, changes);
    EXPECT_EQ(c.start, counts.front());
    EXPECT_EQ(c.end, counts.back());
    EXPECT_EQ(c.fewest, *std::min_element(counts.begin(), counts.end()));
    EXPECT_EQ(c.most, *std::max_element(counts.begin(), counts.end()));
    // A new run counts from its own first step.
    Iter = 1;
    setEveryChange(0.0);
    bedchange();
    EXPECT_EQ(rebuildCellCounts().changes, 0);
    EXPECT_EQ(rebuildCellCounts().start, counts.back());
}

TEST_F(BedChange, AFailedGenerationEndsTheRun) {
    build();
    Fint(99) = 1;
    Iter = 2;
    Fint(488) = 1;  // the alternative generator finds no arrays of its own here
    setEveryChange(0.01);
    EXPECT_EXIT(bedchange(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_NE(log().find("Grid generation failed, Unstructure returned -1\n"), std::string::npos);
}

TEST_F(BedChange, WaterSurfaceFollowsTheBedWhenAsked) {
    struct Case {
        const char* name;
        int f432, f36;
        double residual;  // of every equation
        bool surface;
        int failures;
    } cases[] = {
        {"F 36 3", 1, 3, 500, true, 0},
        {"F 36 7, small residual", 1, 7, 1, true, 0},
        {"F 36 7, residual above F 224", 1, 7, 500, false, 1},
        {"F 432 0", 0, 3, 1, false, 0},
        {"F 36 6", 1, 6, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Fint(99) = 1;
        Iter = 1;
        Fint(432) = c.f432;
        Fint(36) = c.f36;
        Kint(2, 2) = 1;
        Fint(105) = 1;
        for (int e = 1; e <= 6; ++e) MaxResidual[e] = c.residual;
        SurfaceUpdateFailures = 0;
        Steps.clear();
        bedchange();
        EXPECT_EQ(Steps.empty() ? "" : Steps.front(), c.surface ? "surface" : "generateGrid");
        EXPECT_EQ(SurfaceUpdateFailures, c.failures);
    }
}

TEST_F(BedChange, CrossSectionLevelsWithTheirMarkers) {
    struct Case {
        int first, third, f521;
        bool sections, markers;
    } cases[] = {{1, 1, 1, true, true}, {1, 1, 0, true, false}, {1, 0, 1, false, false}, {0, 1, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "F 371 " << c.first << " " << c.third << ", F 521 " << c.f521);
        resetCaseState();
        Fint(371, 1) = 1;  // the section arrays are allocated with the grid
        build();
        Fint(371, 1) = c.first;
        Fint(371, 3) = c.third;
        Fint(521) = c.f521;
        Fint(99) = 1;
        Iter = 1;
        logTruncate();
        Steps.clear();
        bedchange();
        const std::string steps = joined(Steps);
        EXPECT_EQ(steps.rfind("crossSectionLevels raiseToSectionLevels generateGrid", 0) == 0, c.sections) << steps;
        EXPECT_EQ(inOrder(log(), {"Before NoGridSplit\n", "After NoGridSplit\n"}), c.markers);
    }
}


// ---- The column-by-column variant (F 255 1). ----

class BedChangeVariants : public BedChange {
protected:
    // One layer per column on a non-erodible level 1 m below 0 m: the
    // column's layer level is the layer's thickness minus 1 m.
    void layerLevels(double level) {
        ASSERT_NE(BSedDistrib, nullptr);
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) Surfaces[3][p][q] = -1.0;
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 0;
            BSedDistrib[0][0][b] = level + 1.0;
        }
    }
    void setLayerLevel(int i, int j, double level) { BSedDistrib[0][0][pointbed[i][j]] = level + 1.0; }
};


// Columns (3, 3) and (4, 3) share the points (3, 3) and (3, 2); point (2, 3)
// of the first column has 1 m of sediment, the shared points as much as the
// case gives, every other point none. Whoever comes first takes the shared
// sediment: the order shows in where the first column's erosion ends up.
TEST_F(BedChangeVariants, ThreePassesDepositsThenDeepErosionsThenTheRest) {
    struct Case {
        const char* name;
        double sharedSediment;
        double dzSecond, layersSecond;  // column (4, 3): change and thickness of layers 0 + 1
        double at23, at33;              // levels after the step
    } cases[] = {
        // The deposit of 0.1 m at each shared point is there before the
        // erosion, which spreads over its three corners with sediment.
        {"deposit first", 0.0, 0.4, 10.0, -0.1 / 3, 0.1 - 0.1 / 3},
        // 0.4 m of 0.4 m: taken first, the shared points are empty after it
        // and the first column's 0.1 m comes from (2, 3) alone.
        {"deep erosion before the rest", 0.1, -0.4, 0.4, -0.1, -0.1},
        // 0.45 m of exactly 0.9 x 0.5 m: in the third pass, after the first column.
        {"nine tenths is not deep", 0.1, -0.45, 0.5, -0.1 / 3, -0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        ASSERT_NE(BSedDistrib, nullptr);
        Fint(163) = 0;
        Fint(242) = 200;
        for (int p = 0; p <= ni + 1; ++p)
            for (int q = 0; q <= nj + 1; ++q) Surfaces[3][p][q] = bed(p, q);
        Surfaces[3][2][3] = -1.0;
        Surfaces[3][3][3] = Surfaces[3][3][2] = -c.sharedSediment;
        const int first = pointbed[3][3], second = pointbed[4][3];
        BSedDistrib[0][0][first] = BSedDistrib[1][0][first] = 5.0;
        BSedDistrib[0][0][second] = BSedDistrib[1][0][second] = 0.5 * c.layersSecond;
        setChange(3, 3, -0.1);
        setChange(4, 3, c.dzSecond);
        bedchange1();
        EXPECT_NEAR(bed(2, 3), c.at23, 1e-8);
        EXPECT_NEAR(bed(3, 3), c.at33, 1e-8);
        EXPECT_NEAR(change(2, 3), c.at23, 1e-8);
    }
}

// One tilted column (3, 3) (corner 1 highest, corner 3 lowest) among columns
// of 1 m2, flow towards corner 1: each corner takes a quarter of the volume
// over its factor, the rule sets the factors.
TEST_F(BedChangeVariants, FactorRulesWithFixedFloors) {
    struct Case {
        int f205;
        double floor;          // u of the level rule, 0 for none
        int deposit, erosion;  // corner (0..3) moved most; -1 all alike
    } cases[] = {
        {0, 0, -1, -1}, {1, 1.5, 2, 0}, {2, 2.0, 2, 0}, {3, 5.0, 2, 0}, {4, 10.0, 2, 0},
        {5, 0, 1, 1}, {6, 0, -1, 1}, {12, 0, -1, -1},
    };
    const double z[4] = {0.4, 0.3, 0.0, 0.1};
    for (const Case& c : cases)
        for (double dz : {0.7, -0.7}) {
            SCOPED_TRACE(::testing::Message() << "F 205 " << c.f205 << ", dz " << dz);
            resetCaseState();
            build();
            Fint(205, 1) = c.f205;
            for (int k = 0; k < 4; ++k) bed(3 - Di[k], 3 - Dj[k]) = z[k];
            for (int cell = static_cast<int>(zval[3][3][0]); cell; cell = Ccellt[cell]) Cxvel[cell] = Cyvel[cell] = 1.0;
            setChange(3, 3, dz);
            bedchange1();
            double move[4], factors = 0;
            for (int k = 0; k < 4; ++k) {
                move[k] = std::fabs(bed(3 - Di[k], 3 - Dj[k]) - z[k]);
                factors += 0.7 / move[k];
            }
            EXPECT_NEAR(factors, 16.0, 1e-9);  // the whole volume placed
            const int favoured = dz > 0 ? c.deposit : c.erosion;
            const double most = *std::max_element(move, move + 4), least = *std::min_element(move, move + 4);
            if (favoured < 0) {
                EXPECT_NEAR(most, least, 1e-12);
            } else if (c.floor > 0) {
                // The favoured corner's multiplier is u, the opposite one's 1 + u.
                EXPECT_NEAR(move[favoured], most, 1e-12);
                EXPECT_NEAR(most / least, (1 + c.floor) / c.floor, 1e-9);
            } else {
                // Corner 1 lies straight downstream: its factor doubles, the
                // side corners keep theirs.
                EXPECT_NEAR(move[0], 0.7 / 6.4, 1e-12);
                EXPECT_NEAR(move[1], 0.7 / 3.2, 1e-12);
            }
            EXPECT_EQ(BedMoveDefAbs, 0.0);
            EXPECT_EQ(log().find("Error in F 205"), std::string::npos);
        }
}

// Column (5, 3) on the east edge of block 1: with block 2 beside it the
// neighbours there count in the factors; the move stays in block 1.
TEST_F(BedChangeVariants, BlockEdgeNeighboursCountOnlyWithCells) {
    for (int second : {0, 2}) {
        SCOPED_TRACE(::testing::Message() << "block 2 columns " << second);
        resetCaseState();
        shape.nx2 = second;
        build();
        const auto before = levels();
        setChange(5, 3, 0.7);
        bedchange1();
        const double edge = second ? 0.175 : 0.35;  // factor 4 or 2 (only two columns of 1 m2 at the point)
        EXPECT_NEAR(bed(5, 3), edge, 1e-12);
        EXPECT_NEAR(bed(5, 2), edge, 1e-12);
        EXPECT_NEAR(bed(4, 3), 0.175, 1e-12);
        for (const auto& [point, level] : levels())
            if (point.first > 5) {
                EXPECT_EQ(level, before.at(point)) << point.first << "," << point.second;
            }
    }
}

TEST_F(BedChangeVariants, RestReportedOnlyWithLetterS) {
    for (char letter : {'S', 'N'}) {
        SCOPED_TRACE(letter);
        resetCaseState();
        build();
        logTruncate();
        Fletter(1) = letter;
        Fint(163) = 0;
        for (int k = 0; k < 4; ++k) Surfaces[3][3 - Di[k]][3 - Dj[k]] = bed(3 - Di[k], 3 - Dj[k]) - 0.1;
        setChange(3, 3, -0.6);
        bedchange1();
        const std::string text = log();
        if (letter == 'N') {
            EXPECT_EQ(occurrences(text, "Warning in bed change"), 0);
            continue;
        }
        // Lowest cell 9 (odd: code 3); 0.4 m placed, 0.2 m rest.
        EXPECT_TRUE(inOrder(text, {
                                      "Warning in bed change, i,j,ii,Bedmove,rest,dz,area = 3 3 3 -0.6 0.2 -0.6 1\n",
                                      "Iter: 5, Thickness top: ",
                                      "Velocity, pressure, bedshear: ",
                                      "Volume available: 0.4, eroded: 0.4, supp_eroded: -0.6, avl_box_2: 0.1",
                                      "Fluxes through cell (tenws): ",
                                      "Neighbour cell indexes (tenws): 10 15 11 3 7\n",
                                      "Distances: i: 0.500000 j: 0.500000 k: 0.250000\n",
                                      "Barea: 1.000000, m_armap: 1.000000, Careaz: 1.000000\n",
                                      "Distances: av_minmove: 0.1, av_move: 0.1, vaval/area: 0.4",
                                      "Corner 1, move, factor, minmove = 0.1 4 0.1\n",
                                      "Corner 4, move, factor, minmove = 0.1 4 0.1\n",
                                      "Cell P: Size 1, Conc: 0, Fraction: ",
                                  }))
            << text;
        EXPECT_EQ(occurrences(text, "Conc["), 0);
        EXPECT_NEAR(bed(3, 3), -0.1, 1e-12);  // the step went on
    }
}

// Water 1 m deep over column (3, 3) (the bottom points of its cell at 0 m).
TEST_F(BedChangeVariants, WaterRaisedToTheDepthOfTheFroudeLimit) {
    struct Case {
        const char* name;
        double f132;
        int f105;
        double speed2, water, expected;  // speed squared, corner water levels before and after
    } cases[] = {
        {"shallower than Froude 1 allows: raised by N - P", 1.0, 10, 1.5 * 9.81, 1.0, 1.5},
        {"deep enough", 1.0, 10, 0.5 * 9.81, 1.2, 1.2},
        {"deep enough, pulled under the top level", 1.0, 20000, 0.5 * 9.81, 1.2, 1.0 + 0.97 * 0.2},
        {"no limit", 0.0, 10, 1.5 * 9.81, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build();
        Freal(132) = c.f132;
        Fint(105) = c.f105;
        for (int cell = static_cast<int>(zval[3][3][0]); cell; cell = Ccellt[cell]) Cxvel[cell] = std::sqrt(c.speed2);
        for (int k = 0; k < 4; ++k) zval[3 - Di[k]][3 - Dj[k]][nk] = c.water;
        setChange(3, 3, 0.01);
        bedchange1();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(zval[3 - Di[k]][3 - Dj[k]][nk], c.expected, 1e-12) << k;
        EXPECT_NEAR(zval[4][3][nk], 1.0, 1e-12);
    }
}

// ---- The point-mean variant (F 255 3). ----

TEST_F(BedChangeVariants, PointsTakeTheMeanChangeOfTheirWetColumns) {
    struct Case {
        const char* name;
        int nx, ny;
        double dz, floorBelow;   // change of column (2, 2); its corners' non-erodible level below the bed
        double corner, shared;   // change of point (1, 1) and of point (2, 2)
    } cases[] = {
        {"one-column block: the full change everywhere", 1, 1, 0.3, 10.0, 0.3, 0.3},
        {"never below the non-erodible level", 1, 1, -0.5, 0.2, -0.2, -0.2},
        {"not a number leaves the points", 1, 1, std::numeric_limits<double>::quiet_NaN(), 10.0, 0.0, 0.0},
        {"a point among four columns takes a quarter", 4, 3, 0.4, 10.0, 0.4, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        shape = {c.nx, 0, c.ny, 2};
        build();
        for (int p = 1; p <= 2; ++p)
            for (int q = 1; q <= 2; ++q) Surfaces[3][p][q] = bed(p, q) - c.floorBelow;
        setChange(2, 2, c.dz);
        bedchange3();
        EXPECT_NEAR(bed(1, 1), c.corner, 1e-12);
        EXPECT_NEAR(bed(2, 2), c.shared, 1e-12);
        EXPECT_NEAR(change(1, 1), c.corner, 1e-12);
        EXPECT_NEAR(change(2, 2), c.shared, 1e-12);
    }
}

// ---- The variants rebuilt from the bed layers (F 255 4 and 5). ----

// Block 1 (columns i = 2..5, j = 2..4): layer level 0.5 m, 0.9 m at column
// (3, 3); change 0.1, 0.2, 0.3, 0.4 m by column i = 2..5.
TEST_F(BedChangeVariants, EdgeRowsFollowTheChangeInnerRowsTheLayers) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        resetCaseState();
        build();
        layerLevels(0.5);
        setLayerLevel(3, 3, 0.9);
        forEachBlock([&](int i, int j) { setChange(i, j, 0.1 * (i - 1)); });
        bedchange4(flag);
        const double edge[5] = {0.1, 0.15, 0.25, 0.35, 0.4};  // points i = 1..5 of the rows j = 1 and 4
        for (int p = 1; p <= 5; ++p) {
            SCOPED_TRACE(p);
            EXPECT_NEAR(bed(p, 1), edge[p - 1], 1e-12);
            EXPECT_NEAR(bed(p, 4), edge[p - 1], 1e-12);
            EXPECT_NEAR(change(p, 4), flag ? edge[p - 1] : 0.0, 1e-12);
        }
        // Rows 2 and 3: the mean layer level of the wet columns around.
        EXPECT_NEAR(bed(1, 2), 0.5, 1e-12);
        EXPECT_NEAR(bed(2, 2), 0.6, 1e-12);
        EXPECT_NEAR(bed(3, 3), 0.6, 1e-12);
        EXPECT_NEAR(bed(4, 2), 0.5, 1e-12);
        EXPECT_NEAR(change(2, 2), flag ? 0.6 : 0.0, 1e-12);
    }
}

TEST_F(BedChangeVariants, OneColumnWideBlockRebuildsBothRows) {
    for (int variant : {4, 5}) {
        SCOPED_TRACE(variant);
        resetCaseState();
        shape = {4, 0, 1, 2};
        Fint(255) = variant;
        build();
        layerLevels(0.5);
        setEveryChange(0.3);
        if (variant == 4)
            bedchange4(1);
        else
            bedchange5();
        for (int p = 1; p <= 5; ++p)
            for (int q = 1; q <= 2; ++q) {
                EXPECT_NEAR(bed(p, q), 0.5, 1e-12) << p << "," << q;
                EXPECT_NEAR(change(p, q), 0.5, 1e-12) << p << "," << q;
            }
    }
}

// Every point from the layer levels of its wet columns; the per-size change
// left 0 except where the slope limit sets it.
TEST_F(BedChangeVariants, EveryPointFromTheLayersAfterTheSlopeLimit) {
    for (int slope : {0, 1}) {
        SCOPED_TRACE(slope);
        resetCaseState();
        Fint(255) = 5;
        Fint(37) = 3;  // the per-size arrays of the layers
        Fint(412) = 1;
        Fint(134) = 6;
        Freal(26) = 0.5;
        Freal(106) = 0.01;
        Freal(445) = 1.0;
        build();
        ASSERT_NE(Bbedchange, nullptr);
        layerLevels(0.5);
        for (int b = 1; b <= NoBedCells; ++b) {
            BSedDistrib[0][1][b] = 1.0;
            Bsolidfraction[0][b] = 0.5;
            Bvolleft[1][b] = 0.0;
        }
        setLayerLevel(3, 3, 0.9);
        for (int b = 1; b <= NoBedCells; ++b) Bbedchange[1][b] = 0.7;
        Fint(451, 1) = slope;
        bedchange5();
        if (slope == 0) {
            EXPECT_NEAR(bed(1, 1), 0.5, 1e-12);
            EXPECT_NEAR(bed(2, 2), 0.6, 1e-12);
            EXPECT_NEAR(change(2, 2), 0.6, 1e-12);
            EXPECT_NEAR(Bbedlevel4[pointbed[3][3]], 0.9, 1e-12);
            for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Bbedchange[1][b], 0.0);
        } else {
            // The crest at (3, 3) gave 0.1 m to each of (2, 3) and (4, 3) first.
            EXPECT_NEAR(Bbedlevel4[pointbed[3][3]], 0.7, 1e-12);
            EXPECT_NEAR(Bbedlevel4[pointbed[4][3]], 0.6, 1e-12);
            EXPECT_NE(Bbedchange[1][pointbed[4][3]], 0.0);
            EXPECT_EQ(Bbedchange[1][pointbed[5][3]], 0.0);
        }
    }
}

// The grid shows the bed the stacks hold: each column's volume over the
// non-erodible level, its plan area times the mean of its corners, adds up
// to the stacks' (area times layer level), on equal columns and unequal ones
// alike. The plain mean of the wet columns lost sand on unequal columns: a
// narrow flume's middle row 0.5 % narrower than its sides kept its grid 0.2 %
// of the moved sand below what its books held.
TEST_F(BedChangeVariants, GridHoldsTheVolumeOfTheStacks) {
    struct Case {
        const char* name;
        double middleRow, lastColumn;  // area of row j = 3 and of the columns i = 5, the others 1 m2
    } cases[] = {
        {"equal columns", 1.0, 1.0},
        {"a middle row 0.5 % narrower", 0.995, 1.0},
        {"a reach widening threefold at its end", 1.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        Fint(255) = 5;
        build();
        layerLevels(0.0);
        double stacks = 0.0;
        forEachBlock([&](int i, int j) {
            const double area = (j == 3 ? c.middleRow : 1.0) * (i == 5 ? c.lastColumn : 1.0);
            areaij[i][j] = area;
            Barea[pointbed[i][j]] = area;
            const double level = 0.1 * i + (j == 3 ? 0.3 : 0.0) + (i == 3 && j == 2 ? 0.5 : 0.0);
            setLayerLevel(i, j, level);
            stacks += area * (level + 1.0);
        });
        bedchange5();
        double grid = 0.0;
        forEachBlock([&](int i, int j) {
            const double corners = bed(i, j) + bed(i - 1, j) + bed(i, j - 1) + bed(i - 1, j - 1);
            grid += areaij[i][j] * (0.25 * corners + 1.0);
        });
        EXPECT_NEAR(grid, stacks, 1e-12 * stacks);
    }
}

// A continued run checks the stacks it restores against the grid its run
// wrote. Where that grid was drawn from the stacks, a stack 0.6 m above or
// below its neighbours shows by a fraction of that in its corners: the run's
// own files pass, where the check by the column's corner mean stopped the
// continuation (exit -8); stacks of another bed still stop it.
TEST_F(BedChangeVariants, ARestartChecksTheStacksByTheGridTheyDraw) {
    struct Case {
        const char* name;
        double restoredLevel;  // NaN: the stacks the grid was drawn from; else every stack at this level
        bool stops;
    } cases[] = {
        {"the stacks the grid was drawn from", std::numeric_limits<double>::quiet_NaN(), false},
        {"stacks of another bed", 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        Fint(255) = 5;
        Fint(37) = 3;
        Fint(134) = 2;
        build();
        layerLevels(0.0);
        forEachBlock([&](int i, int j) { setLayerLevel(i, j, (i + j) % 2 ? 0.6 : -0.6); });
        bedchange5();
        std::vector<double> drawn(NoBedCells + 1);
        for (int b = 1; b <= NoBedCells; ++b) drawn[b] = BSedDistrib[0][0][b];
        if (!std::isnan(c.restoredLevel)) layerLevels(c.restoredLevel);
        CompresRead = 1;
        logTruncate();
        if (c.stops) {
            EXPECT_EXIT(initialBedLayers(0.01), ExitedWithCode(exitStatus(-8)), "");
            EXPECT_NE(log().find("The problem can be solved by using F 310 1 or 2 in the control file\n"),
                      std::string::npos)
                << log();
            continue;
        }
        initialBedLayers(0.01);
        for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(BSedDistrib[0][0][b], drawn[b]) << b;
    }
}

TEST_F(BedChangeVariants, LayerLevelNotANumberEndsTheRun) {
    struct Case {
        int variant;
        int i, j;  // the column whose layers are not a number
        const char* line;
    } cases[] = {
        // First met from point (1, 2) of the first inner row, as its column (i+1, j) or (i+1, j+1).
        {4, 2, 2, "Error in bedchange4: NAN2: nan\nIter = 5, b=1, i,j = (1,2)\nBSedDistrib[0][b] = nan nan\n"},
        {4, 2, 3, "Error in bedchange4: NAN4: nan\nIter = 5, b=2, i,j = (1,2)\nBSedDistrib[0][b] = nan nan\n"},
        {5, 2, 3, "Error in bedchange5: NAN5: nan\nIter = 5, b=2, i,j = (2,3)\nBSedDistrib[0][b] = nan nan\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetCaseState();
        Fint(255) = c.variant;
        build();
        layerLevels(0.5);
        setLayerLevel(c.i, c.j, std::numeric_limits<double>::quiet_NaN());
        logTruncate();
        if (c.variant == 4)
            EXPECT_EXIT(bedchange4(1), ExitedWithCode(exitStatus(-4)), "");
        else
            EXPECT_EXIT(bedchange5(), ExitedWithCode(exitStatus(-4)), "");
        EXPECT_NE(log().find(c.line), std::string::npos) << log();
    }
}

// ---- The frame every variant shares. ----

TEST_F(BedChangeVariants, GridRebuiltEveryF99thStepWithoutTheFaceCheck) {
    for (int variant : {1, 3, 4, 5}) {
        SCOPED_TRACE(variant);
        resetCaseState();
        Fint(152) = 1;
        Fint(255) = variant;
        build();
        layerLevels(0.0);
        Fint(99) = 3;
        Fint(222) = 3;
        setEveryChange(0.01);
        std::string rebuilt;
        for (int step = 1; step <= 7; ++step) {
            Iter = step;
            Steps.clear();
            switch (variant) {
            case 1: bedchange1(); break;
            case 3: bedchange3(); break;
            case 4: bedchange4(step == 1 ? 0 : 1); break;
            default: bedchange5();
            }
            EXPECT_EQ(occurrences(joined(Steps), "surface"), 0);
            EXPECT_EQ(occurrences(joined(Steps), "checkFaceTables"), 0);
            EXPECT_EQ(occurrences(joined(Steps), "limitEdgeErosion"), 1);
            if (occurrences(joined(Steps), "generateGrid")) rebuilt += std::to_string(step);
        }
        EXPECT_EQ(rebuilt, "147");
    }
}

TEST_F(BedChangeVariants, ParentPointsTakeTheLevelsOfTheirNestedPoints) {
    struct Case {
        int variant, flag;
        bool withChange;
    } cases[] = {{1, 1, true}, {3, 1, true}, {4, 0, false}, {4, 1, true}, {5, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.variant << " flag " << c.flag);
        resetCaseState();
        Fint(255) = c.variant;
        Fint(261, 1) = 1;
        build();
        ASSERT_NE(Bparent, nullptr);
        layerLevels(0.0);
        NoInterfaceFaces = 2;
        // Bed cell of column (2, 2), point (2, 2), is mapped onto the one of (5, 4).
        Bparent[pointbed[2][2]] = pointbed[5][4];
        bed(2, 2) = 0.0;
        change(2, 2) = 0.0;
        setLayerLevel(2, 2, 0.8);
        setChange(2, 2, 0.8);
        switch (c.variant) {
        case 1: bedchange1(); break;
        case 3: bedchange3(); break;
        case 4: bedchange4(c.flag); break;
        default: bedchange5();
        }
        NoInterfaceFaces = 0;
        EXPECT_NE(bed(2, 2), 0.0);
        EXPECT_EQ(bed(5, 4), bed(2, 2));
        if (c.withChange) {
            EXPECT_EQ(change(5, 4), change(2, 2));
        }
    }
}

}  // namespace

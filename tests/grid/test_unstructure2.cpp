// The alternative grid generator (F 488): point columns shared by the columns
// around each grid point, pinched layers at shallow corners, faces made from
// reserved numbers.
//
// "M1" is the minimal straight channel: block 1 at i 2..11, j 2..6 of
// G 1 13 8 11, grid points x = 10 (i-1), y = 2 (j-1), bed 0, surface 1.
// The small blocks are hand-set columns around grid line 2..4.
#include "grid/column_grid.h"
#include "grid/depth_grid_case.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/grid/cell_sides.h"
#include "core/grid/grid_checks.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/grid/unstructure2.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

// Corner coordinates of a cell, corners 1..8.
using Corners = std::array<std::array<double, 3>, 8>;

Corners cornersOf(int c) {
    Corners k{};
    for (int m = 1; m <= 8; ++m) {
        const int p = cornerPoint(m)[c];
        k[m - 1] = {Px[p], Py[p], Pz[p]};
    }
    return k;
}

class Unstructure2Grid : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;  // the start of a computation: progress lines are written
        clearTimeoRecords();
    }

    // G 1 with the generator's arrays; blocks and points set by the caller.
    void allocate(int gridNi, int gridNj, int gridNk, int f488 = 2) {
        Fint(488) = f488;
        allocateGridArrays(gridNi, gridNj, gridNk);
    }

    // M1 with bed 0 and surface 1 (or the bed given).
    void m1(int f488, const BedShape& bed = [](double, double) { return 0.0; }) {
        allocate(13, 8, 11, f488);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10.0, 2.0, 1.0, bed);
    }

    // Small hand-set blocks on G 1 7 7 nk: grid points 1 m apart, bed 0,
    // dry until setDepth. Regular points linear in depth (F 87 1) on the
    // depth scale 1 (F 209): with nk 6 a depth of 1 gives 5 points, 0.55
    // gives 4, 0.3 gives 3, 0.08 (shallow) 2, 0.02 (dry, F 94 0.05) 1. The
    // shore-line corrections that would reshape such blocks are off.
    void small(int f488 = 2, int gridNk = 6) {
        allocate(7, 7, gridNk, f488);
        Freal(87) = 1;
        Freal(209) = 1;
        Freal(94, 1) = 0.05;
        Freal(94, 2) = 0.1;
        Fint(183) = 2;
        Fint(159, 1) = 0;
        Fint(159, 4) = 0;
    }
    BlockRecord& smallBlock(int n, int i0, int i1, int j0, int j1) {
        NoBlocks = std::max(NoBlocks, n);
        BlockRecord& b = setDepthBlock(n, i0, i1, j0, j1);
        fillBlockPoints(b, i0 - 1.0, 1.0, 1.0, -0.5, [](double, double) { return 0.0; });
        return b;
    }
    static void setDepth(int i, int j, double depth) { zval[i][j][nk] = zval[i][j][1] + depth; }

    // The levels of the point column of grid point (i, j).
    static std::vector<double> pointLevels(int i, int j, int count) {
        std::vector<double> z;
        for (int k = 0; k < count; ++k) z.push_back(Pz[unstruct2C[i][j] + k]);
        return z;
    }
};

void expectLevels(const std::vector<double>& made, const std::vector<double>& expected) {
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t k = 0; k < made.size(); ++k) EXPECT_NEAR(made[k], expected[k], 1e-12) << "point " << k;
}

// The invariants of a grid with pinched cells: checkGrid silent, the faces
// of every cell closing around it, and every side without a face pinched to
// no area.
void expectSoundPinchedGrid() {
    setFaceTables();
    const std::size_t before = logSize();
    checkGrid();
    const std::vector<std::string> errors = logLinesSince(before);
    EXPECT_TRUE(errors.empty()) << "first: " << (errors.empty() ? "" : errors.front());
    // Area vector of the quadrilateral of four points (half the cross product of its diagonals).
    auto area = [](const int p[4], double a[3]) {
        const double d1[3] = {Px[p[2]] - Px[p[0]], Py[p[2]] - Py[p[0]], Pz[p[2]] - Pz[p[0]]};
        const double d2[3] = {Px[p[3]] - Px[p[1]], Py[p[3]] - Py[p[1]], Pz[p[3]] - Pz[p[1]]};
        a[0] = 0.5 * (d1[1] * d2[2] - d1[2] * d2[1]);
        a[1] = 0.5 * (d1[2] * d2[0] - d1[0] * d2[2]);
        a[2] = 0.5 * (d1[0] * d2[1] - d1[1] * d2[0]);
    };
    for (int c = 1; c <= NoCells; ++c) {
        double sum[3] = {0, 0, 0}, scale = 0;
        for (int side = SideSouth; side <= SideTop; ++side) {
            const int f = faceOf(side)[c];
            int p[4];
            double a[3];
            if (f == 0) {
                for (int k = 0; k < 4; ++k) p[k] = cornerPoint(SlotCorners[side][k])[c];
                area(p, a);
                for (int d = 0; d < 3; ++d) EXPECT_NEAR(a[d], 0.0, 1e-12) << "cell " << c << " side " << side;
                continue;
            }
            ASSERT_TRUE(Fcell1[f] == c || Fcell2[f] == c) << "cell " << c << " is not a cell of its face " << f;
            for (int k = 0; k < 4; ++k) p[k] = facePoint(k)[f];
            area(p, a);
            const double sign = Fcell1[f] == c ? 1 : -1;
            for (int d = 0; d < 3; ++d) {
                sum[d] += sign * a[d];
                scale += std::fabs(a[d]);
            }
        }
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-12 * scale + 1e-15) << "cell " << c;
    }
}

}  // namespace

// --- case M1 --------------------------------------------------------------------

TEST_F(Unstructure2Grid, CaseM1IsTheBoxGrid) {
    struct Case {
        const char* name;
        int f488, pointsPerGridPoint;
    };
    const Case cases[] = {{"F 488 2", 2, 10}, {"F 488 1, F 509 1", 1, 11}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        m1(t.f488);
        MetricComputed = 1;
        const std::size_t logStart = logSize();
        ASSERT_EQ(Unstructure(), 0);
        EXPECT_TRUE(StatusText.equals("End Unstructure2"));
        const std::vector<std::string> lines = logLinesSince(logStart);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Generating grid with F 64 11 algorithm2. "), lines.end());
        EXPECT_EQ(MetricComputed, 0);
        EXPECT_EQ(GridRegenerated, 1);
        EXPECT_EQ(GridRenumber, 1);

        EXPECT_EQ(NoCells, 450);
        EXPECT_EQ(NoSurfaces, 1535);
        EXPECT_EQ(NoPoints, 66 * t.pointsPerGridPoint);
        EXPECT_EQ(FaceLast, 1535);
        EXPECT_EQ(CellLast, 450);
        const BlockRecord& b = BlockTable[1];
        EXPECT_EQ(b.cellstart, 1);
        EXPECT_EQ(b.cellend, 450);
        EXPECT_EQ(b.surfstart, 1);
        EXPECT_EQ(b.surfend, 1535);
        EXPECT_EQ(b.pointend, NoPoints);
        EXPECT_EQ(b.active, 1);
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) {
                ASSERT_EQ(unstruct2A[i][j], 10) << i << " " << j;
                ASSERT_EQ(nolevelsij[i][j], 10) << i << " " << j;
            }
        // Every face has both cells, but for the boundary ones; no face uses
        // the surface point that F 488 1 adds above the top regular point.
        int boundary = 0;
        std::set<int> used;
        for (int f = 1; f <= NoSurfaces; ++f) {
            ASSERT_TRUE(Fcell1[f] > 0 || Fcell2[f] > 0) << f;
            if (Fcell1[f] == 0 || Fcell2[f] == 0) ++boundary;
            for (int s = 0; s < 4; ++s) used.insert(facePoint(s)[f]);
        }
        EXPECT_EQ(boundary, 2 * 5 * 9 + 2 * 10 * 9 + 2 * 50);
        EXPECT_EQ(used.size(), 660u);
        if (t.f488 == 1) {
            for (int k = 0; k < nk; ++k) EXPECT_NEAR(G3Level[k + 1], 0.1 * k, 1e-12) << k;
            const int surfacePoint = unstruct2C[5][3] + 10;
            EXPECT_EQ(used.count(surfacePoint), 0u);
            EXPECT_EQ(Pz[surfacePoint], 1.0);
        }
        expectSoundLayeredGrid();

        // Corners, faces and neighbours per column position, against the box.
        std::map<int, std::array<int, 3>> position;  // cell -> (ix, iy, iz)
        std::map<std::array<int, 3>, Corners> corners;
        std::map<std::array<int, 3>, std::array<int, 6>> neighbours;
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const std::vector<int> cells = cellsOf(i, j);
                ASSERT_EQ(cells.size(), 9u);
                for (int k = 0; k < 9; ++k) position[cells[k]] = {i - 2, j - 2, k};
            }
        for (const auto& [c, at] : position) {
            corners[at] = cornersOf(c);
            for (int s = 1; s <= 6; ++s) {
                const int nb = neighbourOf(s)[c];
                neighbours[at][s - 1] = nb == 0 ? -1 : nb;
                EXPECT_EQ(faceOf(s)[c] > 0, true) << c << " side " << s;
            }
        }
        metric();
        double volume = 0;
        for (int c = 1; c <= NoCells; ++c) volume += Cvol[c];
        EXPECT_NEAR(volume, 1000.0, 1e-9);

        BoxGridShape box;
        box.nx1 = 10;
        box.ny = 5;
        box.nz = 9;
        box.dx = 10.0;
        box.dy = 2.0;
        box.dz = 1.0 / 9;
        resetCaseState();
        buildBoxGrid(box);
        for (const auto& [at, made] : corners) {
            const int c = boxCell(box, at[0], at[1], at[2]);
            const Corners ref = cornersOf(c);
            for (int m = 0; m < 8; ++m)
                for (int d = 0; d < 3; ++d) ASSERT_NEAR(made[m][d], ref[m][d], 1e-9) << "corner " << m + 1;
            for (int s = 1; s <= 6; ++s) {
                const int nb = neighbourOf(s)[c];
                const std::array<int, 6>& ours = neighbours[at];
                if (nb == 0) {
                    EXPECT_EQ(ours[s - 1], -1) << "side " << s;
                } else {
                    ASSERT_NE(ours[s - 1], -1) << "side " << s;
                    EXPECT_EQ(boxCell(box, position[ours[s - 1]][0], position[ours[s - 1]][1],
                                      position[ours[s - 1]][2]),
                              nb)
                        << "side " << s;
                }
            }
        }
    }
}

TEST_F(Unstructure2Grid, CaseM1ThroughTheDriver) {
    writeFile("koosurf", minimalChannelKoosurf());
    writeFile("control", "T   Minimal straight channel\nF 2 YH\nG 1 13 8 11 1\nW 1 50 1.0 1.0\n"
                         "F 65 1000 2000 2000 10 10\nF 488 2\nF 1 D\n");
    EXPECT_EQ(runKobruRun(), 0);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Generating grid with F 64 11 algorithm2. \n")) << text;
    EXPECT_FALSE(contains(text, " in grid for cell ")) << text;  // checkGrid (F 1 D) found nothing
    std::FILE* f = std::fopen("unstruc", "r");
    ASSERT_NE(f, nullptr);
    int type = 0, cells = 0, faces = 0, blocks = 0, blockConnections = 0, connections = 0, interfaces = 0, points = 0;
    ASSERT_EQ(std::fscanf(f, "%d %d %d %d %d %d %d %d", &type, &cells, &faces, &blocks, &blockConnections,
                          &connections, &interfaces, &points),
              8);
    std::fclose(f);
    EXPECT_EQ(cells, 450);
    EXPECT_EQ(faces, 1535);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(points, 660);
}

// --- small blocks ---------------------------------------------------------------

TEST_F(Unstructure2Grid, ColumnPinchedAtItsDryCorners) {
    // One wet corner of 3 regular points, (2, 2); the others dry, corner
    // (1, 1) with a thin film of 0.02 m on it.
    struct Case {
        double f511, cornerOne;
    };
    const Case cases[] = {{1.0, 0.02}, {0.5, 0.02}, {2.0, 0.0}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 511 " + std::to_string(t.f511));
        resetCaseState();
        small();
        Freal(511) = t.f511;
        smallBlock(1, 2, 2, 2, 2);
        setDepth(2, 2, 0.3);
        setDepth(1, 1, 0.02);
        ASSERT_EQ(Unstructure2(), 0);
        EXPECT_EQ(NoCells, 2);
        EXPECT_EQ(NoPoints, 6);
        EXPECT_EQ(NoSurfaces, 2 + 2 + 3);
        EXPECT_EQ(unstruct2A[2][2], 3);
        EXPECT_EQ(unstruct2B[2][2], 2);
        // A single regular point lies at the top level with F 511 <= 1
        // (here the surface), at the bed with F 511 > 1.
        EXPECT_NEAR(Pz[unstruct2C[1][1]], t.cornerOne, 1e-12);

        const std::vector<int> cells = cellsOf(2, 2);
        ASSERT_EQ(cells.size(), 2u);
        for (int c : cells) {
            // Dry corners 1, 2, 4: both cells end on the bed point.
            for (int m : {1, 2, 4}) EXPECT_EQ(cornerPoint(m)[c], cornerPoint(m + 4)[c]) << c << " corner " << m;
            // The sides between two dry corners have no face.
            EXPECT_EQ(Csurfs[c], 0);
            EXPECT_EQ(Ccells[c], 0);
            EXPECT_EQ(Csurfw[c], 0);
            EXPECT_EQ(Ccellw[c], 0);
            EXPECT_GT(Csurfe[c], 0);
            EXPECT_GT(Csurfn[c], 0);
            EXPECT_EQ(Ccelle[c], 0);  // nothing beyond the block
            EXPECT_EQ(Fcell1[Csurfe[c]], c);
            EXPECT_EQ(Fcell2[Csurfe[c]], 0);
        }
        // The wet corner: the lower cell spans its points 0..1, the upper 1..2.
        const double r = t.f511 > 1 ? 0.25 : (t.f511 < 1 ? 0.75 : 0.5);
        EXPECT_NEAR(cornerLevel(cells[0], 3), 0.0, 1e-12);
        EXPECT_NEAR(cornerLevel(cells[0], 7), 0.3 * r, 1e-12);
        EXPECT_NEAR(cornerLevel(cells[1], 3), 0.3 * r, 1e-12);
        EXPECT_NEAR(cornerLevel(cells[1], 7), 0.3, 1e-12);
        expectSoundPinchedGrid();
    }
}

TEST_F(Unstructure2Grid, EmptyColumnsAndTheirSides) {
    // Columns i 2..5 in one row; grid lines 1..3 wet (1 m), 4 and 5 dry.
    // Column 2 lies in a G 13 region, column 5 has four dry corners.
    small();
    smallBlock(1, 2, 5, 2, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) setDepth(i, j, 1.0);
    G13Count = 1;
    g13ij[2][2] = 1;
    ASSERT_EQ(Unstructure2(), 0);

    EXPECT_EQ(activeij[2][2], 0);
    EXPECT_EQ(activeij[3][2], 4);
    EXPECT_EQ(activeij[4][2], 4);
    EXPECT_EQ(activeij[5][2], 0);
    EXPECT_EQ(NoCells, 8);
    // Grid lines 1 and 5 touch only columns without cells: no point columns.
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(unstruct2C[1][j], 0);
        EXPECT_EQ(unstruct2C[5][j], 0);
        EXPECT_GT(unstruct2C[4][j], 0);
    }
    EXPECT_EQ(NoPoints, 2 * 5 + 2 * 5 + 2 * 1);
    // The side between the G 13 column and column 3: its faces have no cell on the empty side.
    const std::vector<int> cells = cellsOf(3, 2);
    ASSERT_EQ(cells.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const int f = unstruct2D[2][2] + k;
        EXPECT_EQ(Fcell1[f], 0);
        EXPECT_EQ(Fcell2[f], cells[k]);
        EXPECT_EQ(Csurfw[cells[k]], f);
        EXPECT_EQ(Ccellw[cells[k]], 0);
    }
    // The side between column 4 and the dry column 5 has two dry points: no faces.
    EXPECT_EQ(unstruct2D[4][2], 0);
    for (int c : cellsOf(4, 2)) EXPECT_EQ(Csurfe[c], 0);
    expectSoundPinchedGrid();
}

TEST_F(Unstructure2Grid, RegularPointSpacing) {
    struct Case {
        double f511;
        std::vector<double> levels;
        bool warned;
    };
    const Case cases[] = {
        {1.0, {0, 0.25, 0.5, 0.75, 1}, false},
        {2.0, {0, 1.0 / 16, 0.25, 9.0 / 16, 1}, false},    // closer near the bed
        {0.5, {0, 7.0 / 16, 0.75, 15.0 / 16, 1}, false},   // closer near the top
        {-1.0, {0, 0.25, 0.5, 0.75, 1}, true},            // not positive: even
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 511 " + std::to_string(t.f511));
        resetCaseState();
        small();
        Freal(511) = t.f511;
        smallBlock(1, 2, 2, 2, 2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) setDepth(i, j, 1.0);
        const std::size_t logStart = logSize();
        ASSERT_EQ(Unstructure2(), 0);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) expectLevels(pointLevels(i, j, 5), t.levels);
        EXPECT_EQ(NoCells, 4);
        const std::vector<std::string> lines = logLinesSince(logStart);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: F 511 -1.000000 is not positive; 1 is used"),
                  t.warned ? 1 : 0);
        expectSoundLayeredGrid();
    }
}

TEST_F(Unstructure2Grid, ExtraPointsFollowTheVerticalDistribution) {
    // F 488 1, bed 0, surface 2, regular points up to F 509 0.6 m: 3 of
    // them (0, 0.3, 0.6), then the distribution levels strictly between
    // 0.75 and 1.85, then the surface.
    struct Case {
        const char* name;
        double f510;
        bool g3;
        std::vector<double> extra;
    };
    const double s = 2.0 / 7;
    const Case cases[] = {
        {"generated, F 510 1", 1.0, false, {3 * s, 4 * s, 5 * s, 6 * s}},
        {"generated, F 510 2", 2.0, false, {2.0 * 25 / 49, 2.0 * 36 / 49}},
        {"G 3 levels", 1.0, true, {1.0, 1.25, 1.5, 1.75}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        resetCaseState();
        small(1, 8);
        Freal(209) = 2;
        Freal(509) = 0.6;
        Freal(510) = t.f510;
        if (t.g3) {
            G3Flag = 1;
            for (int k = 1; k <= nk; ++k) G3Level[k] = 0.25 * (k - 1);
        }
        smallBlock(1, 2, 2, 2, 2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) setDepth(i, j, 2.0);
        ASSERT_EQ(Unstructure2(), 0);
        for (int k = 0; k < nk; ++k) {
            const double expected = t.g3 ? 0.25 * k : 2.0 * std::pow(k / 7.0, t.f510);
            EXPECT_NEAR(G3Level[k + 1], expected, 1e-12) << k;
        }
        std::vector<double> levels = {0, 0.3, 0.6};
        levels.insert(levels.end(), t.extra.begin(), t.extra.end());
        levels.push_back(2.0);
        const int count = static_cast<int>(levels.size());
        EXPECT_EQ(unstruct2A[2][2], 3);
        EXPECT_EQ(nolevelsij[2][2], count);
        expectLevels(pointLevels(2, 2, count), levels);
        EXPECT_EQ(NoPoints, 4 * count);
        // Two regular layers up to the top level, extra layers to the surface.
        const std::vector<int> cells = cellsOf(2, 2);
        ASSERT_EQ(static_cast<int>(cells.size()), count - 1);
        EXPECT_EQ(unstruct2B[2][2], 2);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            EXPECT_NEAR(cornerLevel(cells[k], 3), levels[k], 1e-12);
            EXPECT_NEAR(cornerLevel(cells[k], 7), levels[k + 1], 1e-12);
        }
        expectSoundLayeredGrid();
    }
}

TEST_F(Unstructure2Grid, RoughnessRuleAndSidesOfUnevenPointColumns) {
    // F 488 1, two columns i 2..3; regular points up to 0.6 m (F 509).
    // Grid line 1 has the surface at 1.9 m, lines 2 and 3 at 2.5 m. Column 3's
    // bed is rough (Broughness 10 against 0): with F 531 1 the points whose
    // mean roughness around them exceeds 0.6 m get 2 regular points. Line 2
    // then has fewer regular points than line 1 but more extra points, and
    // the sides between them need a face for every extra interval.
    struct Case {
        int firstBedCell;
        int regular1, regular2, levels1, levels2;
    };
    const Case cases[] = {{1, 3, 2, 6, 7}, {0, 3, 3, 6, 8}};
    for (const Case& t : cases) {
        SCOPED_TRACE("bed cell of the first column " + std::to_string(t.firstBedCell));
        resetCaseState();
        small(1, 8);
        Freal(209) = 2;
        Freal(509) = 0.6;
        Freal(531) = 1;
        smallBlock(1, 2, 3, 2, 2);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) setDepth(i, j, i == 1 ? 1.9 : 2.5);
        pointbed[2][2] = t.firstBedCell;
        pointbed[3][2] = 2;
        Broughness[1] = 0;
        Broughness[2] = 10;
        ASSERT_EQ(Unstructure2(), 0);
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(unstruct2A[1][j], t.regular1);
            EXPECT_EQ(unstruct2A[2][j], t.regular2);
            EXPECT_EQ(nolevelsij[1][j], t.levels1);
            EXPECT_EQ(nolevelsij[2][j], t.levels2);
        }
        EXPECT_EQ(activeij[2][2], 7);
        expectSoundPinchedGrid();
    }
}

TEST_F(Unstructure2Grid, ColumnsHoldAtMostNkMinusOneCells) {
    // F 192 10 asks for 14 regular points; a point gets at most nk.
    small(2);
    Freal(192) = 10;
    smallBlock(1, 2, 2, 2, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) setDepth(i, j, 0.3);
    ASSERT_EQ(Unstructure2(), 0);
    EXPECT_EQ(unstruct2A[2][2], nk);
    EXPECT_EQ(activeij[2][2], nk - 1);
    expectSoundLayeredGrid();

    // With F 488 1 the extra layers come on top: the generation stops.
    resetCaseState();
    small(1);
    Freal(192) = 10;
    Freal(209) = 2;
    Freal(509) = 0.6;
    smallBlock(1, 2, 2, 2, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) setDepth(i, j, 2.0);
    EXPECT_EXIT(Unstructure2(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Error in grid generation, column (2,2) has 9 cells, more than nk - 1 = 5\n"
                                "Increase the 3rd integer on the G 1 data set in the control file\n"))
        << log();
}

TEST_F(Unstructure2Grid, SidePointsRaisedByF492) {
    // Point (1, 1) is 1 m deep, (2, 1) 0.3 m, the rest dry: column (2, 2)
    // has 4 cells, column (3, 2) 2. With F 492 2 the points of the side
    // between them, (2, 1) and (2, 2), have fewer levels than 4 cells: both
    // get 5 levels and a water depth of F 94 (1st). F 492 1 acts only on
    // columns marked in blockcellij, which this generator leaves alone.
    struct Case {
        int f492, f519;
        int levels21, levels22, cells32, cells23;
        std::vector<double> z21;
    };
    const Case cases[] = {
        {0, 0, 3, 1, 2, 0, {0, 0.15, 0.3}},
        {1, 0, 3, 1, 2, 0, {0, 0.15, 0.3}},
        {2, 0, 5, 5, 4, 4, {0, 0.075, 0.15, 0.225, 0.3}},
        {2, 1, 5, 5, 4, 4, {0, 0.05, 0.05, 0.05, 0.05}},  // nothing above the lowered surface
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 492 " + std::to_string(t.f492) + ", F 519 " + std::to_string(t.f519));
        resetCaseState();
        small();
        Fint(492) = t.f492;
        Fint(519) = t.f519;
        smallBlock(1, 2, 3, 2, 3);
        setDepth(1, 1, 1.0);
        setDepth(2, 1, 0.3);
        ASSERT_EQ(Unstructure2(), 0);
        EXPECT_EQ(nolevelsij[2][1], t.levels21);
        EXPECT_EQ(unstruct2A[2][1], t.levels21);
        EXPECT_EQ(nolevelsij[2][2], t.levels22);
        EXPECT_EQ(unstruct2A[2][2], t.levels22);
        EXPECT_EQ(nolevelsij[1][2], 1);
        EXPECT_EQ(activeij[2][2], 4);
        EXPECT_EQ(activeij[3][2], t.cells32);
        EXPECT_EQ(activeij[2][3], t.cells23);
        const bool raised = t.f492 == 2;
        EXPECT_NEAR(zval[2][1][nk], raised ? 0.05 : 0.3, 1e-12);
        EXPECT_NEAR(zval[2][2][nk], raised ? 0.05 : -0.5, 1e-12);
        EXPECT_NEAR(zval[1][2][nk], -0.5, 1e-12);
        expectLevels(pointLevels(2, 1, t.levels21), t.z21);
    }
}

TEST_F(Unstructure2Grid, BedCellsMixingMarksAndFormerColumns) {
    // Columns i 2..4 in one row. Grid lines 1, 2 are 1 m deep; lines 3, 4
    // first dry, then shallow (one layer).
    Fint(548) = 1;
    small();
    smallBlock(1, 2, 4, 2, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) setDepth(i, j, 1.0);
    ASSERT_EQ(Unstructure2(), 0);
    const int first[3] = {algorithm2ij[2][2], algorithm2ij[3][2], algorithm2ij[4][2]};
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 5);
    EXPECT_EQ(first[2], 0);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(markij[i][2], 0);

    for (int i = 3; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j) setDepth(i, j, 0.08);
    ASSERT_EQ(Unstructure2(), 0);
    // The former lowest cells; the new column has none.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(markij[n + 2][2], first[n]);
    EXPECT_EQ(activeij[2][2], 4);
    EXPECT_EQ(activeij[3][2], 4);
    EXPECT_EQ(activeij[4][2], 1);
    // Bed cells i outer, j inner; the lowest cell of each column names its own.
    for (int i = 2; i <= 4; ++i) {
        const int b = i - 1, lowest = algorithm2ij[i][2];
        EXPECT_EQ(pointbed[i][2], b);
        EXPECT_EQ(Bkooi[b], i);
        EXPECT_EQ(Bkooj[b], 2);
        EXPECT_EQ(Bcellb[b], lowest);
        EXPECT_EQ(Cbedcell[lowest], b);
    }
    EXPECT_EQ(Cbedcell[algorithm2ij[2][2] + 1], 0);
    // The multi-cell column beside the one-cell column carries its count.
    EXPECT_EQ(Bmixflag[0], 1);
    EXPECT_EQ(Bmixflag[1], 0);
    EXPECT_EQ(Bmixflag[2], 4);
    EXPECT_EQ(Bmixflag[3], 0);

    // Later iterations keep the numbering; F 36 keeps Bcellb as it is.
    Iter = 2;
    pointbed[3][2] = 7;
    Bcellb[1] = 99;
    ASSERT_EQ(Unstructure2(), 0);
    EXPECT_EQ(pointbed[3][2], 7);
    Iter = 0;
    Fint(36) = 1;
    ASSERT_EQ(Unstructure2(), 0);
    EXPECT_EQ(pointbed[3][2], 2);
    EXPECT_EQ(Bcellb[1], 99);
    Iter = 0;
}

TEST_F(Unstructure2Grid, ConsecutiveBlocksAndTheCountFactor) {
    // Two channels one grid line apart; the nested one (nested 1) keeps the
    // count factor 1, the main one takes F 192.
    allocate(14, 8, 11, 2);
    Freal(192) = 0.5;
    NoBlocks = 2;
    fillBlockPoints(setDepthBlock(1, 2, 5, 2, 6), 0.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
    BlockRecord& nested = setDepthBlock(2, 7, 10, 2, 6);
    nested.nested = 1;
    fillBlockPoints(nested, 60.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
    ASSERT_EQ(Unstructure2(), 0);
    EXPECT_EQ(unstruct2A[3][3], 6);   // trunc(9 x 0.5 + 2)
    EXPECT_EQ(unstruct2A[8][3], 10);  // trunc(9 + 2)
    const BlockRecord& one = BlockTable[1];
    const BlockRecord& two = BlockTable[2];
    EXPECT_EQ(one.cellend, 20 * 5);
    EXPECT_EQ(two.cellstart, one.cellend + 1);
    EXPECT_EQ(two.surfstart, one.surfend + 1);
    EXPECT_EQ(two.pointstart, one.pointend + 1);
    EXPECT_EQ(two.cellend, NoCells);
    EXPECT_EQ(two.surfend, NoSurfaces);
    EXPECT_EQ(FaceLast, NoSurfaces);
    EXPECT_EQ(MaxNested, 1);
    // No face number is left without a cell.
    for (int f = 1; f <= NoSurfaces; ++f) ASSERT_TRUE(Fcell1[f] > 0 || Fcell2[f] > 0) << f;
    expectSoundLayeredGrid();
}

TEST_F(Unstructure2Grid, OneCellLeftAtAWetTipByF391) {
    // Point (3, 3) is 1 m deep, the other points shallow; the columns beyond
    // it are blocked by G 13, so F 391 leaves its column one cell while the
    // point keeps its 5 regular points. That cell gets two east and two north
    // faces, of which it keeps the upper, which does not span it.
    small();
    Fint(391) = 1;
    Fletter(1) = 'D';
    smallBlock(1, 2, 4, 2, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) setDepth(i, j, 0.08);
    setDepth(3, 3, 1.0);
    G13Count = 1;
    g13ij[4][3] = g13ij[3][4] = g13ij[4][4] = 1;
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure2(), 0);
    EXPECT_EQ(activeij[3][3], 1);
    EXPECT_EQ(unstruct2B[3][3], 1);
    EXPECT_EQ(unstruct2A[3][3], 5);
    EXPECT_EQ(nolevelsij[3][3], 2);
    const int c = algorithm2ij[3][3];
    const int east = unstruct2D[3][3];
    EXPECT_EQ(Fcell1[east], c);
    EXPECT_EQ(Fcell1[east + 1], 0);
    EXPECT_EQ(Fcell1[east + 2], 0);
    EXPECT_EQ(Fcell1[east + 3], c);
    EXPECT_EQ(Csurfe[c], east + 3);
    std::vector<std::string> reported;
    for (const std::string& line : logLinesSince(logStart))
        if (contains(line, " in grid for cell ")) reported.push_back(line);
    // Its kept east and north faces start above its lower corners there.
    const std::string cell = " in grid for cell " + std::to_string(c);
    const std::vector<std::string> expected = {"Error 13" + cell, "Error 14" + cell, "Error 25" + cell,
                                               "Error 28" + cell};
    EXPECT_EQ(reported, expected);
}

// --- outcomes -------------------------------------------------------------------------

TEST_F(Unstructure2Grid, CapacityOverflowStopsTheRun) {
    struct Case {
        int cells, faces, points;
        const char* message;
    };
    const Case cases[] = {
        {452, 1538, 659, "Error in grid generation, NoPoints = 660, increase numbers on F 65 data set\n\n"},
        {451, 1538, 660,
         "Error in grid generation, NoCells = 450, MaxCeller = 451\n"
         "Increase numbers on the F 65 data set in the control file\n\n"},
        {452, 1537, 660,
         "Error in grid generation, NoSurfaces = 1536, MaxFlater = 1537\n"
         "Increase numbers on the F 65 data set in the control file\n\n"},
        {452, 1538, 660, nullptr},  // just fits
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.message ? t.message : "fits");
        resetCaseState();
        MaxCeller = t.cells;
        MaxFlater = t.faces;
        MaxPoints = t.points;
        m1(2);
        if (!t.message) {
            ASSERT_EQ(generateGrid(), 0);
            EXPECT_EQ(NoCells, 450);
            EXPECT_EQ(NoSurfaces, 1535);
            EXPECT_EQ(NoPoints, 660);
            continue;
        }
        EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
        EXPECT_TRUE(contains(log(), oneLineEnd(t.message))) << log();
    }
}

TEST_F(Unstructure2Grid, FailuresReachTheCaller) {
    // Arrays allocated without F 488: the generator's arrays are missing.
    allocate(13, 8, 11, 0);
    NoBlocks = 1;
    fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
    Fint(488) = 2;
    std::size_t logStart = logSize();
    EXPECT_EQ(Unstructure(), -1);
    EXPECT_TRUE(StatusText.equals(" Error in array allocation       "));
    EXPECT_TRUE(contains(log().substr(logStart), "Error in allocation of arrays. The array size is probably\n"
                                                 "larger than what is available of memory on your computer\n\n"));
    EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Grid generation failed, Unstructure returned -1\n"));

    // The nested-block interface list full: -46, and the tail does not run.
    resetCaseState();
    allocate(13, 8, 11, 2);
    Fint(65, 4) = 2;
    NoBlocks = 1;
    BlockRecord& b = setDepthBlock(1, 2, 11, 2, 6);
    b.nested = 1;
    fillBlockPoints(b, 0.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
    MetricComputed = 1;
    EXPECT_EQ(Unstructure(), -46);
    EXPECT_EQ(MetricComputed, 1);
    EXPECT_FALSE(StatusText.equals("End Unstructure2"));
    EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_TRUE(contains(log(), "Grid generation failed, Unstructure returned -46\n"));

    // A block outside the index space is refused before anything is generated.
    resetCaseState();
    m1(2);
    BlockTable[1].jend = nj;
    EXPECT_EXIT(Unstructure2(), ExitedWithCode(exitStatus(-44)), "");
}

TEST_F(Unstructure2Grid, OptionWarningsOncePerGeneration) {
    m1(3);
    Freal(511) = 0;
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 0);
    const std::vector<std::string> lines = logLinesSince(logStart);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: F 488 3 is treated as F 488 2"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: F 511 0.000000 is not positive; 1 is used"), 1);
    // As F 488 2: the top level is the surface, no extra points.
    EXPECT_EQ(toplevelij[5][3], 1.0);
    EXPECT_EQ(NoPoints, 660);
    EXPECT_EQ(NoCells, 450);
}

TEST_F(Unstructure2Grid, LevelOutOfRangeWithF369) {
    // Outside a computation thread: reported, -1, no halt.
    m1(2);
    Fint(369) = 1;
    zval[6][3][nk] = 10001;
    std::size_t logStart = logSize();
    EXPECT_EQ(Unstructure2(), -1);
    EXPECT_EQ(PauseFlag.load(), 0);
    EXPECT_TRUE(StatusText.equals("Bug in grid found"));
    EXPECT_TRUE(contains(log().substr(logStart), "Bug found for z values in grid: (6,3), Iter = 0\n"
                                                 "Z levels: 0.000000 10001.000000\nIter = 0\n"));

    // On a computation thread: PauseFlag 40 and a halt for ever.
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                Unstructure2();
                std::_Exit(3);
            }).detach();
            eventually([] { return PauseFlag.load() == 40; });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::_Exit(PauseFlag.load() == 40 && computationHeld() && StatusText.equals("Bug in grid found") ? 42
                                                                                                              : 4);
        },
        ExitedWithCode(42), "");
}

TEST_F(Unstructure2Grid, SlideBlockInTheTail) {
    // Both slide-block variants run after the generator: with room in G 1 the
    // sediment body follows block 1 as block 2; on M1 (nj 8) it does not fit
    // and the run ends with -1 and the reason in the log.
    for (int f289 : {0, 1}) {
        SCOPED_TRACE(f289);
        resetCaseState();
        Fint(236, 1) = 2;
        Fint(289, 2) = f289;
        allocate(13, 15, 11);
        NoBlocks = 1;
        fillBlockPoints(setDepthBlock(1, 2, 11, 2, 6), 0.0, 10.0, 2.0, 1.0, [](double, double) { return 0.0; });
        // Lowest non-erodible level 2 m below the bed.
        for (int i = 0; i <= ni; ++i)
            for (int j = 0; j <= nj; ++j) Surfaces[3][i][j] = -2.0;
        // The slide block of the previous grid is dropped before generating.
        NoBlocks = 2;
        setDepthBlock(2, 2, 11, 9, 13).slide = 1;
        ASSERT_EQ(Unstructure2(), 0) << log();
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_GT(BlockTable[2].slide, 0);
        EXPECT_GT(NoCells, 450);

        resetCaseState();
        Fint(236, 1) = 2;
        Fint(289, 2) = f289;
        m1(2);
        EXPECT_EXIT(Unstructure2(), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(contains(log(), "increase 2nd integer on G 1 data set")) << log();
    }
}

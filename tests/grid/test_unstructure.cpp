// The grid generator with fixed-level vertical grids (F 64 0, 1, 30, 31) and
// the steps around every vertical algorithm.
//
// Most tests use the channel "M2": block 1 at i 2..11, j 2..6 of G 1 13 8 11;
// grid points x = 10 (i-1), y = 2 (j-1), surface 10; G 3 levels 0, 1, .., 10.
#include "grid/column_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/grid/cell_sides.h"
#include "core/grid/column_building.h"
#include "core/grid/unstructure.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/unstruc_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {
namespace unstructure_test {

namespace {

using ::testing::ExitedWithCode;
using Bed = std::function<double(double x, double y)>;

constexpr double Surface = 10.0;
constexpr double ColumnArea = 20.0;  // 10 m x 2 m

BlockRecord& setBlock(int n, int i0, int i1, int j0, int j1) {
    BlockRecord& b = BlockTable[n];
    b = BlockRecord();
    b.istart = i0;
    b.iend = i1;
    b.jstart = j0;
    b.jend = j1;
    b.interpolate = 1;
    b.levels = nk;
    b.flagA = b.flagC = 1;
    b.shown = 1;
    return b;
}

// Grid points of block b: 10 m along i from x0 at its first grid line, 2 m along j.
void fillPoints(const BlockRecord& b, double x0, const Bed& bed) {
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            const double x = x0 + 10.0 * (i - (b.istart - 1)), y = 2.0 * (j - 1);
            Xgrid[i][j] = x;
            Ygrid[i][j] = y;
            const double zb = bed(x, y);
            for (int k = 1; k <= nk; ++k) zval[i][j][k] = zb + (Surface - zb) * (k - 1) / (nk - 1);
            zval[i][j][nk + 1] = Surface;
        }
}

void setG3Levels() {
    for (int k = 1; k <= nk; ++k) G3Level[k] = k - 1;
}

void makeM2(int f64, const Bed& bed = [](double, double) { return 3.5; }) {
    Fint(64) = f64;
    allocateGridArrays(13, 8, 11);
    setG3Levels();
    NoBlocks = 1;
    fillPoints(setBlock(1, 2, 11, 2, 6), 0.0, bed);
}

// Exact volume of a cell with bilinear faces: the divergence theorem with 2 x 2
// Gauss points per face, outward corner orders.
double cellVolume(int c) {
    const int* corner[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    constexpr int Faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
    const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    double v = 0;
    for (const auto& f : Faces) {
        double p[4][3];
        for (int m = 0; m < 4; ++m) {
            const int pt = corner[f[m]][c];
            p[m][0] = Px[pt];
            p[m][1] = Py[pt];
            p[m][2] = Pz[pt];
        }
        for (double u : g)
            for (double w : g) {
                double r[3], ru[3], rw[3];
                for (int d = 0; d < 3; ++d) {
                    r[d] = (1 - u) * (1 - w) * p[0][d] + u * (1 - w) * p[1][d] + u * w * p[2][d] + (1 - u) * w * p[3][d];
                    ru[d] = (1 - w) * (p[1][d] - p[0][d]) + w * (p[2][d] - p[3][d]);
                    rw[d] = (1 - u) * (p[3][d] - p[0][d]) + u * (p[2][d] - p[1][d]);
                }
                const double n[3] = {ru[1] * rw[2] - ru[2] * rw[1], ru[2] * rw[0] - ru[0] * rw[2],
                                     ru[0] * rw[1] - ru[1] * rw[0]};
                v += 0.25 * (r[0] * n[0] + r[1] * n[1] + r[2] * n[2]) / 3.0;
            }
    }
    return v;
}

double gridVolume() {
    double v = 0;
    for (int c = 1; c <= NoCells; ++c) v += cellVolume(c);
    return v;
}

// The cells of column (i, j) from the lowest upward.
std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    for (int c = static_cast<int>(zval[i][j][0]); c > 0 && cells.size() <= static_cast<std::size_t>(nk);
         c = Ccellt[c])
        cells.push_back(c);
    return cells;
}

double faceLevel(int f, int slot) { return Pz[facePoint(slot)[f]]; }

bool faceIsLevel(int f, double z) {
    for (int m = 0; m < 4; ++m)
        if (std::fabs(faceLevel(f, m) - z) > 1e-12) return false;
    return true;
}

void expectSoundGrid() {
    setFaceTables();
    expectGridInvariants();
}

// The largest G 3 level at or below the bed (within 1e-8).
double snappedBed(double bed) {
    double z = G3Level[1];
    for (int k = 1; k <= nk; ++k)
        if (G3Level[k] < bed + 1e-8) z = G3Level[k];
    return z;
}

class UnstructureGrid : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        stimet = 0;  // the start of a computation: progress lines are written
        clearTimeoRecords();
    }
};

// --- fixed levels ---------------------------------------------------------

TEST_F(UnstructureGrid, FixedLevelsOnAFlatBed) {
    struct Case { int f64; double bed; };
    const Case cases[] = {{0, 3.0}, {30, 3.0}, {1, 3.5}, {31, 3.5}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64));
        makeM2(t.f64);
        MetricComputed = 1;
        const std::size_t logStart = logSize();
        ASSERT_EQ(Unstructure(), 1);

        EXPECT_EQ(NoCells, 350);
        EXPECT_EQ(NoSurfaces, 1205);
        EXPECT_EQ(NoPoints, 528);
        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) {
                for (int k = 5; k <= nk; ++k) ASSERT_EQ(zval[i][j][k], k - 1.0) << i << " " << j << " " << k;
                for (int k = 1; k <= 4; ++k) ASSERT_EQ(zval[i][j][k], t.bed) << i << " " << j << " " << k;
            }
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const std::vector<int> cells = columnCells(i, j);
                ASSERT_EQ(cells.size(), 7u);
                EXPECT_EQ(Ccellb[cells[0]], 0);
                for (std::size_t m = 0; m < cells.size(); ++m) {
                    EXPECT_EQ(cells[m], cells[0] + static_cast<int>(m));
                    const double bottom = m == 0 ? t.bed : 3.0 + m, top = 4.0 + m;
                    EXPECT_TRUE(faceIsLevel(Csurfb[cells[m]], bottom)) << "cell " << cells[m];
                    EXPECT_TRUE(faceIsLevel(Csurft[cells[m]], top)) << "cell " << cells[m];
                }
            }
        EXPECT_EQ(GridRegenerated, 1);
        EXPECT_EQ(GridRenumber, 1);
        EXPECT_EQ(MetricComputed, 0);
        EXPECT_EQ(CellFirst, 1);
        EXPECT_EQ(CellLast, 350);
        EXPECT_EQ(FaceFirst, 1);
        EXPECT_EQ(FaceLast, 1205);
        EXPECT_EQ(NoCellsGenerated, 350);
        EXPECT_EQ(NoSurfacesGenerated, 1205);
        EXPECT_EQ(NoBlocksGenerated, 1);
        const BlockRecord& b = BlockTable[1];
        EXPECT_EQ(b.cellstart, 1);
        EXPECT_EQ(b.cellend, 350);
        EXPECT_EQ(b.surfend, 1205);
        EXPECT_EQ(b.pointend, 528);
        const std::vector<std::string> lines = logLinesSince(logStart);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Generating grid with F 64 " + std::to_string(t.f64) + " algorithm. "),
                  lines.end());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "End Unstructure 350 cells");
        expectSoundGrid();
        EXPECT_NEAR(gridVolume(), 50 * ColumnArea * (Surface - t.bed), 1e-9);
    }
}

TEST_F(UnstructureGrid, SlopingChannelKeepsItsWaterVolume) {
    const Bed bed = [](double x, double y) { return 3.2 - 0.013 * x + 0.25 * std::fabs(y - 5.0); };
    for (int f64 : {0, 30, 1, 31}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        makeM2(f64, bed);
        ASSERT_EQ(Unstructure(), 1);
        expectSoundGrid();

        const bool stair = f64 == 0 || f64 == 30;
        double water = 0;
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const int gi[4] = {i - 1, i, i, i - 1}, gj[4] = {j - 1, j - 1, j, j};
                double lowest = 1e9, mean = 0;
                for (int n = 0; n < 4; ++n) {
                    const double b0 = bed(Xgrid[gi[n]][gj[n]], Ygrid[gi[n]][gj[n]]);
                    lowest = std::min(lowest, snappedBed(b0));
                    mean += 0.25 * b0;
                }
                water += ColumnArea * (Surface - (stair ? lowest : mean));
                if (stair) {
                    // A stair step: horizontal layers from the lowest corner's G 3 level.
                    const std::vector<int> cells = columnCells(i, j);
                    ASSERT_FALSE(cells.empty());
                    EXPECT_TRUE(faceIsLevel(Csurfb[cells[0]], lowest)) << i << " " << j;
                    for (int c : cells) EXPECT_TRUE(faceIsLevel(Csurft[c], faceLevel(Csurft[c], 0)));
                }
            }
        EXPECT_NEAR(gridVolume(), water, 1e-9 * water);
        if (stair) {
            // Horizontal layers on distinct G 3 levels: one point per position.
            std::vector<std::tuple<double, double, double>> at;
            for (int p = 1; p <= NoPoints; ++p) at.emplace_back(Px[p], Py[p], Pz[p]);
            std::sort(at.begin(), at.end());
            EXPECT_EQ(std::unique(at.begin(), at.end()), at.end());
        }

        for (int i = 1; i <= 11; ++i)
            for (int j = 1; j <= 6; ++j) {
                const double before = bed(Xgrid[i][j], Ygrid[i][j]);
                if (stair) {
                    // Lowered (never raised) onto a G 3 level.
                    EXPECT_LE(zval[i][j][1], before + 1e-8);
                    EXPECT_EQ(zval[i][j][1], std::floor(zval[i][j][1]));
                } else {
                    EXPECT_EQ(zval[i][j][1], before);
                }
            }
    }
}

TEST_F(UnstructureGrid, BedOnAG3LevelWithinTheTolerance) {
    struct Case { int f64; double bed, bedAfter; std::size_t cells; };
    const Case cases[] = {
        {0, 3.0, 3.0, 7},        {0, 3.0 - 5e-9, 3.0, 7}, {0, 3.0 - 2e-8, 2.0, 8}, {0, 3.0 + 5e-9, 3.0, 7},
        {1, 3.0, 3.0, 7},        {1, 3.0 - 5e-7, 3.0 - 5e-7, 7},                  {1, 3.0 - 2e-6, 3.0 - 2e-6, 7},
        // A kept bed lower than a quarter layer under a level takes that level.
        {1, 2.8, 2.8, 7},        {1, 2.7, 2.7, 8},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64) + ", bed " + std::to_string(t.bed));
        makeM2(t.f64, [&](double, double) { return t.bed; });
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(zval[5][3][1], t.bedAfter);
        const std::vector<int> cells = columnCells(5, 3);
        ASSERT_EQ(cells.size(), t.cells);
        EXPECT_TRUE(faceIsLevel(Csurfb[cells[0]], t.bedAfter));
        EXPECT_TRUE(faceIsLevel(Csurft[cells[0]], 11.0 - t.cells));
    }
}

TEST_F(UnstructureGrid, KeptBedGivesNoSliverCells) {
    // A bed that crosses the levels 1 m apart at every distance below them: the
    // lowest cell of every column is at each corner either closed (the corner
    // lies under a cell of its neighbour's count) or a quarter layer high.
    const Bed bed = [](double x, double y) { return 3.2 - 0.013 * x + 0.25 * std::fabs(y - 5.0); };
    for (int f64 : {1, 31}) {
        SCOPED_TRACE("F 64 " + std::to_string(f64));
        makeM2(f64, bed);
        ASSERT_EQ(Unstructure(), 1);
        const int* low[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
        const int* high[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
        double thinnest = 1e9;
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const int c = columnCells(i, j).front();
                for (int m = 0; m < 4; ++m) {
                    const double h = Pz[high[m][c]] - Pz[low[m][c]];
                    if (h > 1e-12) thinnest = std::min(thinnest, h);
                }
            }
        EXPECT_GE(thinnest, 0.25);
        expectSoundGrid();
    }
}

TEST_F(UnstructureGrid, BedBelowEveryG3Level) {
    // Stair steps: the bed goes onto the lowest level, reported once.
    makeM2(0, [](double, double) { return -0.5; });
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(zval[4][4][1], 0.0);
    EXPECT_EQ(columnCells(4, 4).size(), 10u);
    const std::vector<std::string> lines = logLinesSince(logStart);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Warning: bed below the lowest G 3 level at 66 grid points; bed set to that level"),
              1);
    expectSoundGrid();

    // Kept bed below the second level: the lowest cell still reaches the bed.
    makeM2(1, [](double, double) { return 0.5; });
    ASSERT_EQ(Unstructure(), 1);
    const std::vector<int> cells = columnCells(4, 4);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_TRUE(faceIsLevel(Csurfb[cells[0]], 0.5));
    EXPECT_TRUE(faceIsLevel(Csurft[cells[0]], 1.0));
    EXPECT_NEAR(gridVolume(), 50 * ColumnArea * 9.5, 1e-9);
    expectSoundGrid();
}

TEST_F(UnstructureGrid, SteepColumnLosesItsLowestCells) {
    // One column; its corner (i, j) is deep, the other three shallow.
    struct Case { double size, deepBed, shallowBed; std::size_t cells; };
    const Case cases[] = {
        {10.0, 1.5, 8.5, 9},  // corner depths differ by less than the column's width: all 9 cells
        {3.0, 1.5, 8.5, 5},   // 10 levels x (8.5 - 1.5 - 3) / 8.5 = 4.7: loses 4
        {0.1, 1.5, 9.5, 1},   // would lose 9, at most 10 - 2 corner levels: loses 8
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("column size " + std::to_string(t.size));
        Fint(64) = 1;
        allocateGridArrays(4, 4, 11);
        setG3Levels();
        NoBlocks = 1;
        setBlock(1, 2, 2, 2, 2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                Xgrid[i][j] = t.size * (i - 1);
                Ygrid[i][j] = t.size * (j - 1);
                zval[i][j][1] = i == 2 && j == 2 ? t.deepBed : t.shallowBed;
                zval[i][j][nk] = Surface;
            }
        ASSERT_EQ(Unstructure(), 1);
        const std::vector<int> cells = columnCells(2, 2);
        ASSERT_EQ(cells.size(), t.cells);
        // Top-aligned: the column ends at the surface whatever it lost.
        EXPECT_TRUE(faceIsLevel(Csurft[cells.back()], Surface));
        expectSoundGrid();
    }
}

TEST_F(UnstructureGrid, BlockWithoutLevelsOfItsOwnGetsUniformLayers) {
    struct Case { int f64, levels; std::size_t layers; };
    const Case cases[] = {{0, 4, 4}, {1, 4, 4}, {0, 11, 10}, {1, 0, 0}};
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 " + std::to_string(t.f64) + ", levels " + std::to_string(t.levels));
        makeM2(t.f64);
        BlockRecord& b = BlockTable[1];
        b.interpolate = 0;
        b.levels = t.levels;
        b.height = 2.0;
        b.waterlevel = 10.0;
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, static_cast<int>(50 * t.layers));
        for (int i = 2; i <= 11; ++i)
            for (int j = 2; j <= 6; ++j) {
                const std::vector<int> cells = columnCells(i, j);
                ASSERT_EQ(cells.size(), t.layers);
                for (std::size_t m = 0; m < cells.size(); ++m) {
                    const double h = 2.0 / t.layers;
                    EXPECT_NEAR(faceLevel(Csurfb[cells[m]], 0), 8.0 + h * m, 1e-12);
                    EXPECT_TRUE(faceIsLevel(Csurft[cells[m]], faceLevel(Csurft[cells[m]], 0)));
                }
            }
        // A flat bed at waterlevel - height; no level lands in a bottom-cell slot.
        EXPECT_EQ(zval[1][1][1], 8.0);
        EXPECT_EQ(zval[1][1][0], 0.0);
        EXPECT_EQ(zval[6][4][nk], 10.0);
        if (NoCells > 0) expectSoundGrid();
    }
}

// --- outcomes of a call -----------------------------------------------------

TEST_F(UnstructureGrid, UnknownVariantMakesNoCells) {
    for (int first159 : {1, 0}) {
        makeM2(16);
        Fint(159, 1) = first159;
        const std::size_t logStart = logSize();
        EXPECT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoCells, 0);
        const std::string text = log().substr(logStart);
        EXPECT_TRUE(contains(text, "Warning: No cells were generated in grid\n"));
        EXPECT_TRUE(StatusText.equals("Warning: No cells generated in grid. For 2D: remember F 159"));
        EXPECT_EQ(contains(text, "If you are generating a 2D width-averaged grid, you need need to modify the F 159 "
                                 "data set so that the 4th integer is 1\n"),
                  first159 == 1);
    }
}

TEST_F(UnstructureGrid, QuietLaterCalls) {
    // Progress lines only at the start of a computation or with F 1 D.
    resetCaseState();
    makeM2(0);
    stimet = 5;
    std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_FALSE(contains(log().substr(logStart), "Generating grid"));
    EXPECT_FALSE(contains(log().substr(logStart), "End Unstructure"));
    Fletter(1) = 'D';
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_TRUE(contains(log().substr(logStart), "Generating grid with F 64 0 algorithm. \n"));
    EXPECT_TRUE(contains(log().substr(logStart), "End Unstructure 350 cells\n"));
    stimet = 0;
}


// The "W 6 i j" lines of a control file, in order.
std::vector<std::pair<int, int>> w6Lines(const std::string& text) {
    std::vector<std::pair<int, int>> points;
    std::size_t at = 0;
    while ((at = text.find("W 6 ", at)) != std::string::npos) {
        int i = 0, j = 0;
        if (std::sscanf(text.c_str() + at, "W 6 %d %d", &i, &j) == 2) points.emplace_back(i, j);
        at += 4;
    }
    return points;
}

TEST_F(UnstructureGrid, CapacityOverflowReportsAndStops) {
    MaxCeller = 300;
    MaxFlater = 2000;
    MaxPoints = 2000;
    Fint(65, 4) = 10000;
    Fint(65, 5) = 1000;
    makeM2(0);
    // Points the user fixed: the report sends the user to their W 6 lines.
    const std::vector<std::pair<int, int>> fixed = {{3, 4}, {7, 2}, {11, 6}};
    for (const auto& p : fixed) {
        ++W6Count;
        FixpointI[W6Count] = p.first;
        FixpointJ[W6Count] = p.second;
    }
    const std::size_t logStart = logSize();
    const int result = Unstructure();

    EXPECT_EQ(NoCells, 299);
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    // The block grid was saved for the grid editor: one line per grid point of block 1.
    const BlockRecord& block = BlockTable[1];
    const std::string koosurf = readFile("koosurf.1");
    EXPECT_EQ(std::count(koosurf.begin(), koosurf.end(), '\n'),
              (block.iend - block.istart + 2) * (block.jend - block.jstart + 2));
    const std::string controlNew = readFile("control.new");
    EXPECT_EQ(controlNew.rfind("T   ", 0), 0u) << controlNew;
    EXPECT_EQ(w6Lines(controlNew), fixed) << controlNew;
    EXPECT_NE(controlNew.find("K 6 0 0 0 0 0 0 \n"), std::string::npos) << controlNew;
    const std::string report =
        "Error: Unstructured arrays are too small. Increase with the F 65 data set.\n"
        "NoPoints=" + std::to_string(NoPoints) + ", MaxPoints=2000\n"
        "NoSurface=" + std::to_string(NoSurfaces) + ", MaxFlater=2000\n"
        "NoCells=299, MaxCeller=300\n"
        "The coordinates are written to the koosurf file. This can be imported in \n"
        "the Grid Editor (Add block from koosurf)\n"
        "The NoMovePoints are written to the control.new file on the W 6 data sets.\n"
        "You may copy the W 6 data sets from control.new file into your control file.\n"
        "The control.new file does not contain all data sets, so don't use it to replace \n"
        "the control file.\n\n";
    const std::string text = log();
    const std::size_t at = text.find(report, logStart);
    ASSERT_NE(at, std::string::npos);
    // The tail did not run: what follows is the number of F 65 that ran out
    // and, as the last line, an F 65 that holds the grid.
    const std::string after = text.substr(at + report.size());
    EXPECT_EQ(after.rfind("The first number (cells) of F 65 is too small: 300; ", 0), 0u)
        << after;
    EXPECT_EQ(linesOf(after).size(), 2u) << after;
    EXPECT_EQ(linesOf(after).back().rfind("Error: Unstructured arrays are too small: use F 65 ", 0), 0u) << after;
    EXPECT_EQ(CellLast, 0);
    EXPECT_EQ(NoCellsGenerated, 0);
    EXPECT_EQ(BlockTable[1].cellstart, 1);
    EXPECT_EQ(BlockTable[1].cellend, 0);
}

// A capacity too small for the first cell (F 65 1, a fuzzed control) stops
// the generation all the same: its result is negative, not the 0 of nothing
// made, which read as a grid made and sent the tail to number the bed cells
// of columns that have none (a write past the per-cell arrays).
TEST_F(UnstructureGrid, CapacityOverflowBeforeTheFirstCellStopsToo) {
    MaxCeller = 1;
    MaxFlater = 2000;
    MaxPoints = 2000;
    makeM2(11);
    const std::size_t logStart = logSize();
    const int result = Unstructure();

    EXPECT_EQ(NoCells, 0);
    EXPECT_LT(result, 0);
    const std::string after = log().substr(logStart);
    EXPECT_TRUE(contains(after, "The first number (cells) of F 65 is too small: 1; ")) << after;
    EXPECT_EQ(linesOf(after).back().rfind("Error: Unstructured arrays are too small: use F 65 ", 0), 0u) << after;
    EXPECT_EQ(CellLast, 0);
    EXPECT_EQ(NoCellsGenerated, 0);
}

TEST_F(UnstructureGrid, CapacitiesRaisedAfterTheAllocationStillHold) {
    // The arrays were made for 300 cells; a later F 65 asks for more.
    MaxCeller = 300;
    MaxFlater = 2000;
    MaxPoints = 2000;
    makeM2(0);
    MaxCeller = 50000;
    MaxFlater = 80000;
    MaxPoints = 50000;
    const int result = Unstructure();
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(NoCells, 299);
}

TEST_F(UnstructureGrid, GenerateGridEndsTheProcessOnAFailedGeneration) {
    struct Case { const char* name; int maxCeller, interfaceEntries, nested; const char* line; };
    const Case cases[] = {
        {"overflow", 300, 10000, 0, "Grid generation failed, Unstructure returned -"},
        {"interface list full", 50000, 5, 1, "Grid generation failed, Unstructure returned -46\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        MaxCeller = t.maxCeller;
        Fint(65, 4) = t.interfaceEntries;
        makeM2(0);
        BlockTable[1].nested = t.nested;
        EXPECT_EXIT(generateGrid(), ExitedWithCode(exitStatus(-4)), "");
        EXPECT_TRUE(contains(log(), t.line));
        resetCaseState();
    }
}

TEST_F(UnstructureGrid, FullInterfaceListReturnsWithoutTheTail) {
    Fint(65, 4) = 5;
    makeM2(0);
    BlockTable[1].nested = 1;
    EXPECT_EQ(Unstructure(), -46);
    EXPECT_EQ(MaxNested, 1);
    EXPECT_EQ(CellLast, 0);
    EXPECT_FALSE(contains(log(), "End Unstructure"));
}

TEST_F(UnstructureGrid, AllocationFailureReturnsMinusOne) {
    ni = 13;
    nj = 8;
    nk = 11;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    injectUnstructuredFailure("Cxvel");
    const int result = Unstructure();
    injectUnstructuredFailure(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(contains(log(), "Error in allocation of arrays. The array size is probably\n"
                                "larger than what is available of memory on your computer\n\n"));
    EXPECT_TRUE(StatusText.equals(" Error in array allocation       "));
}

TEST_F(UnstructureGrid, BlockOutsideTheIndexSpaceStopsBeforeAnyCell) {
    struct Case { int i0, i1, j0, j1; const char* message; };
    const Case cases[] = {
        {2, 11, 2, 8, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n"},
        {2, 13, 2, 6, "Error in allocation of blocks: increase 1st integer on G 1 data set\n\n"},
        {1, 11, 2, 6, "Error in allocation of blocks: block 1 starts before grid line 2\n\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.message);
        makeM2(0);
        setBlock(1, t.i0, t.i1, t.j0, t.j1);
        EXPECT_EXIT(Unstructure(), ExitedWithCode(exitStatus(-44)), "");
        EXPECT_TRUE(contains(log(), oneLineEnd(t.message)));
        EXPECT_FALSE(contains(log(), "End Unstructure"));
        resetCaseState();
    }
    // A coarse-level copy (derived) has no ranges of its own and is left alone.
    makeM2(0);
    NoBlocks = 2;
    BlockRecord& coarse = setBlock(2, -1, 40, -1, 40);
    coarse.derived = 2;
    EXPECT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoCells, 350);
}

// F 1 D changes what the log says, never how a run goes on: the split
// cross-section is logged with its profile, and the grid is the one made
// without F 1 D (no files written, no end of the process).
TEST_F(UnstructureGrid, SplitCrossSectionIsLoggedWithDetailedLogAndTheRunGoesOn) {
    int cellsWithout = 0;
    for (char letter : {'N', 'D'}) {
        SCOPED_TRACE(letter);
        resetCaseState();
        logTruncate();
        makeM2(0);
        Fletter(1) = letter;
        for (int j = 2; j <= 6; ++j) g13ij[5][j] = 1;  // cross-section 5 blocked out
        const int writesBefore = outputFilesWriteCalls();
        EXPECT_EQ(Unstructure(), 1);
        EXPECT_EQ(outputFilesWriteCalls(), writesBefore);
        EXPECT_EQ(Fint(257), 0);
        const std::string text = log();
        EXPECT_EQ(contains(text, "Error: Grid split for cross-section no 5\n"
                                 "Cross-section profile: zval[1],zval[i][znumber],zval[i-1][znumber],Bminwaterlevel\n"
                                 "2 16 0 3.000000 10.000000 10.000000\n"),
                  letter == 'D');
        EXPECT_EQ(contains(text, "6 20 0 3.000000 10.000000 10.000000\n"), letter == 'D');
        EXPECT_FALSE(contains(text, "cross-section no 4"));
        if (letter == 'N') cellsWithout = NoCells;
        EXPECT_EQ(NoCells, cellsWithout);
    }
}

// --- pause points -------------------------------------------------------------

TEST_F(UnstructureGrid, WaitPointsHoldAComputationThread) {
    for (int point : {1, 2}) {
        SCOPED_TRACE(point);
        Fint(358, 1) = 2;  // statistics, sampled before wait point 2
        Fint(358, 2) = 4;
        Fint(358, 3) = 2;
        Fint(358, 4) = 4;
        Freal(358, 5) = -1;
        Freal(358, 6) = 100;
        makeM2(0);
        PauseFlag = point;
        const std::size_t logStart = logSize();
        std::atomic<int> result{0};
        std::thread run([&] {
            ComputationThreadMark mark;
            result = Unstructure();
        });
        ASSERT_TRUE(eventually([] { return computationHeld(); }));
        EXPECT_TRUE(StatusText.equals(point == 1 ? "PauseFlag = 1" : "PauseFlag = 2"));
        EXPECT_EQ(NoBedSamples, point == 1 ? 0 : 1);
        EXPECT_FALSE(contains(log().substr(logStart), "End Unstructure"));
        PauseFlag = 0;
        run.join();
        EXPECT_EQ(result.load(), 1);
        EXPECT_EQ(NoCells, 350);
        EXPECT_TRUE(contains(log().substr(logStart), "End Unstructure 350 cells\n"));
        resetCaseState();
    }
}

TEST_F(UnstructureGrid, HaltThirtyHoldsForEver) {
    makeM2(0);
    EXPECT_EXIT(
        {
            PauseFlag = 30;
            std::thread([] {
                ComputationThreadMark mark;
                Unstructure();
                std::_Exit(3);  // the halt returned
            }).detach();
            eventually([] { return computationHeld(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::_Exit(computationHeld() && StatusText.equals("PauseFlag = 30") && NoCells == 0 ? 42 : 4);
        },
        ExitedWithCode(42), "");
    // Outside a computation thread there is no halt.
    PauseFlag = 30;
    EXPECT_EQ(Unstructure(), 1);
    PauseFlag = 0;
}

TEST_F(UnstructureGrid, LevelOutOfRangeWithF369) {
    // The reference: the same grid without the bad level.
    makeM2(0);
    ASSERT_EQ(Unstructure(), 1);
    const std::vector<double> reference(Pz + 1, Pz + NoPoints + 1);

    // F 369 0: not looked at; the fixed levels replace the level anyway.
    makeM2(0);
    zval[6][3][nk] = 10001;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(std::vector<double>(Pz + 1, Pz + NoPoints + 1), reference);

    // F 369 1 outside a computation thread: reported, -1, no halt.
    makeM2(0);
    Fint(369) = 1;
    zval[6][3][nk] = 10001;
    std::size_t logStart = logSize();
    EXPECT_EQ(Unstructure(), -1);
    EXPECT_EQ(PauseFlag.load(), 0);
    EXPECT_TRUE(StatusText.equals("Bug in grid found"));
    EXPECT_TRUE(contains(log().substr(logStart), "Bug found for z values in grid: (6,3), Iter = 0\n"
                                                 "Z levels: 3.500000 10001.000000\nIter = 0\n"));

    // ... and on a computation thread: PauseFlag 40 and a halt for ever.
    makeM2(0);
    Fint(369) = 1;
    zval[6][3][1] = std::nan("");
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                Unstructure();
                std::_Exit(3);
            }).detach();
            eventually([] { return PauseFlag.load() == 40; });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::_Exit(PauseFlag.load() == 40 && computationHeld() && StatusText.equals("Bug in grid found") ? 42
                                                                                                              : 4);
        },
        ExitedWithCode(42), "");
    EXPECT_TRUE(contains(log(), "Bug found for z values in grid: (6,3), Iter = 0\n"));
}

// --- the tail -------------------------------------------------------------------

TEST_F(UnstructureGrid, SubstituteNeighboursAreRenewed) {
    Fint(114) = 20;
    makeM2(0, [](double x, double) { return 3.5 - 0.02 * x; });  // deeper downstream: stair steps
    for (int c = 0; c < MaxCeller; ++c) Ccellw2[c] = Ccelle2[c] = Ccells2[c] = Ccelln2[c] = 7;
    ASSERT_EQ(Unstructure(), 1);
    // Same-level neighbours of top-aligned columns: a lowest cell joined on a
    // side has every cell above it joined there too, so nothing is substituted
    // and the values of the former grid are gone.
    for (int c = 0; c < MaxCeller; ++c) {
        ASSERT_EQ(Ccellw2[c], 0) << c;
        ASSERT_EQ(Ccelle2[c], 0) << c;
        ASSERT_EQ(Ccells2[c], 0) << c;
        ASSERT_EQ(Ccelln2[c], 0) << c;
    }
    expectSoundGrid();
}

TEST_F(UnstructureGrid, BedCellsNumberedInTheFirstIterationsOnly) {
    makeM2(0);
    ASSERT_EQ(Unstructure(), 1);
    int n = 0;
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) {
            ++n;
            EXPECT_EQ(pointbed[i][j], n);
            EXPECT_EQ(Bkooi[n], i);
            EXPECT_EQ(Bkooj[n], j);
            for (int c : columnCells(i, j)) EXPECT_EQ(Cbedcell[c], n);
        }
    EXPECT_EQ(zval[0][0][1], 0.0);
    EXPECT_EQ(zval[0][0][nk], 0.0);

    // Later iterations keep the numbering and only renew Cbedcell.
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 6; ++j) pointbed[i][j] = 1000 + 100 * i + j;
    Iter = 2;
    ASSERT_EQ(Unstructure(), 1);
    Iter = 0;
    EXPECT_EQ(pointbed[3][4], 1304);
    EXPECT_EQ(Bkooi[1], 2);
    for (int c : columnCells(3, 4)) EXPECT_EQ(Cbedcell[c], 1304);
}

TEST_F(UnstructureGrid, DampedCellsSpreadInPlaceForTwentyOnePasses) {
    // A line of 60 one-cell columns; the 10th lies in a discharge group.
    Fint(64) = 0;
    allocateGridArrays(64, 4, 3);
    G3Level[1] = 0;
    G3Level[2] = 5;
    G3Level[3] = 10;
    NoBlocks = 1;
    fillPoints(setBlock(1, 2, 61, 2, 2), 0.0, [](double, double) { return 6.0; });
    Cgroup[10] = 1;
    ASSERT_EQ(Unstructure(), 1);
    ASSERT_EQ(NoCells, 60);
    // Forward in one pass up to the group cell; backward from the end one cell per pass.
    for (int c = 1; c <= 60; ++c) EXPECT_EQ(Cdamp[c], (c < 10 || c >= 40) ? 1 : 0) << c;
}

TEST_F(UnstructureGrid, MonitoringPointsFindTheirCells) {
    makeM2(0);
    NoTimeoPeriods = 1;
    TimeoRecord& r = TimeoRecords[0];
    struct Point { int i, j, level, number; };
    const Point points[] = {{4, 3, 0, 0}, {4, 3, 2, 0}, {4, 3, 50, 0}, {0, 3, 0, -5}, {40, 3, 0, -6}};
    r.count = 5;
    for (int e = 0; e < 5; ++e) {
        r.i[e] = points[e].i;
        r.j[e] = points[e].j;
        r.level[e] = points[e].level;
        r.number[e] = points[e].number;
    }
    ASSERT_EQ(Unstructure(), 1);
    const std::vector<int> cells = columnCells(4, 3);
    EXPECT_EQ(r.number[0], cells[1]);  // level 0: one step up
    EXPECT_EQ(r.number[1], cells[3]);
    EXPECT_EQ(r.number[2], cells.back());
    EXPECT_EQ(r.number[3], -5);  // no column: left alone
    EXPECT_EQ(r.number[4], -6);
}

TEST_F(UnstructureGrid, BedStatisticsAccumulateInTheirTimeWindow) {
    Fint(358, 1) = 3;
    Fint(358, 2) = 40;  // beyond the grid: clipped
    Fint(358, 3) = 2;
    Fint(358, 4) = 3;
    Freal(358, 5) = 10;
    Freal(358, 6) = 20;
    makeM2(0);
    for (int f = 0; f < MaxFlater; ++f) {
        Faz[f] = 2.0;
        Fflux[f] = -3.0;
    }
    for (int c = 0; c < MaxCeller; ++c) {
        Cxvel[c] = c % 2 ? 3.0 : 0.0;
        Cyvel[c] = c % 2 ? 4.0 : 0.0;
    }
    Surfaces[0][5][3] = 3.25;
    f358raster1[5][3] = 99;  // cleared at the first sample
    for (double t : {5.0, 15.0, 16.0, 25.0}) {
        stimet = t;
        ASSERT_EQ(Unstructure(), 1);
    }
    stimet = 0;
    EXPECT_EQ(NoBedSamples, 2);
    EXPECT_EQ(f358raster1[5][3], 2 * 7.0);
    EXPECT_EQ(f358raster2[5][3], 2 * 3.0);
    EXPECT_EQ(f358raster3[5][3], 2 * 0.25);
    // Cells with no horizontal speed are left out of both sums: 1.5 / 5 per sample.
    EXPECT_DOUBLE_EQ(f358raster4[5][3], 2 * 0.3);
    EXPECT_EQ(f358raster1[2][3], 0.0);
}

TEST_F(UnstructureGrid, DepthNestingTimingAndWarnings) {
    makeM2(0);
    Fint(308) = 2;
    Fletter(1) = 'P';
    const std::size_t logStart = logSize();
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(MaxDepth, 6.5);  // before the bed was snapped
    EXPECT_EQ(MaxNested, 0);
    EXPECT_GT(GridTimeTotal, 0.0);
    const std::string text = log().substr(logStart);
    EXPECT_TRUE(contains(text, "Error: the F 209 data set has to be used when generating mpi grids\n"));
    EXPECT_TRUE(contains(text, "Grid genereation time: "));
    EXPECT_TRUE(contains(text, "End Unstructure 350 cells\n"));

    // MaxDepth only grows, unless F 209 fixes it.
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(MaxDepth, 7.0);
    Freal(209) = 12;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(MaxDepth, 12.0);
}

TEST_F(UnstructureGrid, RepeatedBuildsKeepTheGridBlocks) {
    // Slides on: the slide block of the previous build is dropped and built again.
    Fint(64) = 0;
    Fint(236, 1) = 2;
    allocateGridArrays(13, 14, 11);
    setG3Levels();
    NoBlocks = 1;
    fillPoints(setBlock(1, 2, 5, 2, 6), 0.0, [](double, double) { return 3.5; });
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(Unstructure(), 1);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(BlockTable[2].slide, 1);
        EXPECT_EQ(BlockTable[1].cellend, 140);
        EXPECT_EQ(NoCells, 140 + 20);  // one bottom cell per column of the body under the bed
    }
    // A depth-averaged layer appended after the slide block goes with it.
    NoBlocks = 3;
    BlockTable[3] = BlockRecord();
    BlockTable[3].kind = 1;
    ASSERT_EQ(Unstructure(), 1);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(NoCells, 160);
    // A last block that is a grid block stays; the slide block cannot take its place.
    fillPoints(setBlock(2, 7, 10, 2, 6), 40.0, [](double, double) { return 3.5; });
    const std::size_t logStart = logSize();
    EXPECT_EXIT(Unstructure(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_TRUE(contains(log().substr(logStart), "Error: the slide block must follow block 1 as the last block, but "
                                                 "block 2 is a grid block\n"));
}

TEST_F(UnstructureGrid, ConnectedBlocksAreJoined) {
    Fint(64) = 0;
    allocateGridArrays(12, 8, 11);
    setG3Levels();
    NoBlocks = 2;
    const Bed bed = [](double x, double) { return 3.5 - 0.02 * x; };
    fillPoints(setBlock(1, 2, 5, 2, 6), 0.0, bed);
    fillPoints(setBlock(2, 7, 10, 2, 6), 40.0, bed);
    NoBlockConnections = 1;
    BlockConnections[0] = {5, 6, 1, 1, 1, 2};
    ASSERT_EQ(Unstructure(), 1);
    int joined = 0;
    for (int j = 2; j <= 6; ++j) {
        const std::vector<int> a = columnCells(5, j), b = columnCells(7, j);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t m = 0; m < a.size(); ++m, ++joined) {
            EXPECT_EQ(Ccelle[a[m]], b[m]);
            EXPECT_EQ(Ccellw[b[m]], a[m]);
        }
    }
    EXPECT_EQ(NoConnections, joined);
    EXPECT_EQ(NoConnectionsGenerated, joined);
    expectSoundGrid();
    double water = 0;
    for (int b = 1; b <= 2; ++b)
        for (int i = BlockTable[b].istart; i <= BlockTable[b].iend; ++i)
            for (int j = 2; j <= 6; ++j) {
                double lowest = 1e9;
                for (int gi : {i - 1, i}) lowest = std::min(lowest, snappedBed(bed(Xgrid[gi][j], 0)));
                water += ColumnArea * (Surface - lowest);
            }
    EXPECT_NEAR(gridVolume(), water, 1e-9 * water);
}

// --- building blocks of the variants -----------------------------------------

TEST_F(UnstructureGrid, BuildingBlockRules) {
    nk = 11;
    struct Count { double d, reference; int least, expected; };
    const Count counts[] = {
        {0.005, 10, 2, 1}, {0.05, 10, 2, 2}, {10, 10, 2, 11}, {2.5, 10, 2, 4},
        {0.2, 10, 3, 3},   {40, 10, 2, 11},  // a reference below the depth asks for more than nk
    };
    for (const Count& t : counts) EXPECT_EQ(depthCountRule(t.d, 0.01, 0.1, t.reference, 1.0, t.least), t.expected) << t.d;

    struct Fraction { double zb, zs, r, expected; };
    const Fraction fractions[] = {{2, 10, 0.5, 6}, {2, 10, 0.999995, 2}, {2, 10, 5e-11, 10}, {12, 10, 0.5, 10}};
    for (const Fraction& t : fractions) EXPECT_EQ(levelFraction(t.zb, t.zs, t.r), t.expected) << t.r;

    struct Follow { int p, n, ns, expected; };  // neighbour lowest 100, same level 200
    const Follow follows[] = {{1, 5, 0, 0},   {3, 5, 0, 0},   {1, 5, 3, 100}, {2, 5, 3, 0},   {3, 5, 3, 0},
                              {4, 5, 3, 200}, {1, 3, 5, 100}, {2, 3, 5, 200}, {1, 4, 4, 200}};
    for (const Follow& t : follows)
        EXPECT_EQ(bottomFollowingRule(t.p, t.n, t.ns, 100, 200), t.expected) << t.p << " " << t.n << " " << t.ns;
}

}  // namespace

}  // namespace unstructure_test
}  // namespace

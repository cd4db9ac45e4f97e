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

#include "core/grid/cell_sides.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/grid/unstructure2.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/pending_calls.h"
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

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
};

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

}  // namespace

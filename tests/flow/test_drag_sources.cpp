// Extra resistance of the velocity equations on box grids: the G 22 drag
// zones over a level band and the drag of shallow faces between the columns
// of block 1.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/drag_sources.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <vector>

namespace {
namespace drag_sources_test {

namespace {

std::vector<double> copyOf(const double* a) { return std::vector<double>(a, a + NoCells + 1); }

class DragSources : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void build() {
        buildBoxGrid(shape);
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 10.0 + c;
            Cxvel[c] = 0.3 + 0.05 * c;
            Cyvel[c] = -0.2 + 0.01 * c;
        }
    }
};

}  // namespace

// Columns of four 0.5 m cells from the bed at 0; the zone covers 0.5 .. 1.25 m
// of the first column: the second cell fully, the third half, the others not.
TEST_F(DragSources, DragZonesActOnTheCellHeightInsideTheBand) {
    shape.nx1 = 2;
    shape.ny = 1;
    shape.nz = 4;
    shape.dx = 2.0;
    shape.dy = 1.5;
    build();
    const double width = std::sqrt(shape.dx * shape.dy);
    const double inside[] = {0.0, 0.5, 0.25, 0.0};  // per level of the zone's column
    const struct {
        const char* name;
        double cz;
        bool bySpeed;
    } cases[] = {{"resistance independent of the speed", 0.7, false},
                 {"resistance independent of the speed, large Cz", 5.0, false},
                 {"resistance growing with the speed", 0.69, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        G22Count = 1;
        G22List[1] = {2, 2, 2, 2, 0.5, 1.25, k.cz};  // column ix 0
        for (double scale : {1.0, 3.0}) {
            for (int c = 1; c <= NoCells; ++c) Cxvel[c] *= scale, Cyvel[c] *= scale;
            const auto cap = copyOf(Cap);
            dragZones();
            for (int c = 1; c <= NoCells; ++c) {
                const int column = (c - 1) / shape.nz, level = (c - 1) % shape.nz;
                double h = column == 0 ? inside[level] : 0.0;
                if (k.bySpeed) h *= std::hypot(Cxvel[c], Cyvel[c]);
                EXPECT_NEAR(Cap[c] - cap[c], 1000.0 * h * k.cz * width, 1e-9) << c << " x" << scale;
            }
        }
    }
    // A dry column and no zones: nothing.
    const auto cap = copyOf(Cap);
    zval[2][2][0] = 0;
    dragZones();
    G22Count = 0;
    zval[2][2][0] = 1;
    dragZones();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], cap[c]) << c;
}

// Block 1 of 2 x 2 columns (every cell has one east-west and one north-south
// neighbour in the block) beside a block 2 that gets nothing. The depth at
// the faces is set at the grid points; the mean height of two bed cells is
// the cell height 0.5, so d = depth / 0.5.
TEST_F(DragSources, ShallowFacesSlowTheFlowAcrossThem) {
    shape.nx1 = 2;
    shape.nx2 = 2;
    shape.ny = 2;
    shape.nz = 2;
    shape.dz = 0.5;
    const struct {
        const char* name;
        double depth;
        double m;  // 1000 (1 - d^2), 0 for no drag
    } cases[] = {
        {"dry faces", 0.0, 1000.0},
        {"d 0.3", 0.15, 1000.0 * (1.0 - 0.09)},
        {"d just below 0.5", 0.2495, 1000.0 * (1.0 - 0.499 * 0.499)},
        {"d 0.5", 0.25, 0.0},
        {"full depth", 1.0, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        build();
        for (int i = 0; i <= ni; ++i)
            for (int j = 0; j <= nj; ++j) zval[i][j][nk] = zval[i][j][1] + k.depth;
        const auto cap = copyOf(Cap);
        flaggedFaceDrag();
        for (int c = 1; c <= NoCells; ++c) {
            const bool inBlock1 = c <= BlockTable[1].cellend;
            const double expected = inBlock1 ? k.m * (std::fabs(Cxvel[c]) + std::fabs(Cyvel[c])) : 0.0;
            EXPECT_NEAR(Cap[c] - cap[c], expected, 1e-9) << c;
        }
    }

    // A face that is not an inner flow face is skipped: the east face of the
    // first column (its two cells and the two of its east neighbour).
    resetCaseState();
    build();
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) zval[i][j][nk] = zval[i][j][1];
    const int c0 = boxCell(shape, 0, 0, 0);
    Fflagflow[Csurfe[c0]] = -1;
    std::vector<int> walled = {c0, c0 + 1, Ccelle[c0], Ccelle[c0] + 1};
    const auto cap = copyOf(Cap);
    flaggedFaceDrag();
    for (int c = 1; c <= BlockTable[1].cellend; ++c) {
        bool w = false;
        for (int x : walled) w = w || x == c;
        const double expected = 1000.0 * ((w ? 0.0 : std::fabs(Cxvel[c])) + std::fabs(Cyvel[c]));
        EXPECT_NEAR(Cap[c] - cap[c], expected, 1e-9) << c;
    }
}

}  // namespace drag_sources_test
}  // namespace

// Folded plan cells: the shapes a cell may take and the ones it may not, the
// grid point a fold is named by, and the grid making that stops on one.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/grid/plan_folds.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/exit_status.h"
#include "core/model/grid.h"
#include "core/model/records.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {
namespace plan_folds_test {

struct ShapeCase {
    const char* name;
    double x[4], y[4];
    double sense;
    PlanCellShape expected;
};

// Corners in their order round the cell, (i-1, j-1), (i, j-1), (i, j), (i-1, j).
const ShapeCase Shapes[] = {
    {"unit square", {0, 1, 1, 0}, {0, 0, 1, 1}, 1, PlanCellShape::Sound},
    {"square of a block turning clockwise", {0, 0, 1, 1}, {0, 1, 1, 0}, -1, PlanCellShape::Sound},
    {"concave arrow head", {0, 1, 0.3, 0}, {0, 0, 0.3, 1}, 1, PlanCellShape::Sound},
    {"triangle: two corners on one point", {0, 1, 1, 0}, {0, 0, 0, 1}, 1, PlanCellShape::Sound},
    {"corner dragged past its neighbour (bow tie)", {0, 1, 1, 0}, {0, 1.03, 1, 1}, 1, PlanCellShape::EdgesCross},
    {"opposite corners swapped", {0, 1, 0, 1}, {0, 0, 1, 1}, 1, PlanCellShape::EdgesCross},
    {"turned over (mirror image)", {0, 0, 1, 1}, {0, 1, 1, 0}, 1, PlanCellShape::TurnedOver},
    {"all corners on one line", {0, 1, 2, 3}, {0, 0, 0, 0}, 1, PlanCellShape::TurnedOver},
    {"a corner without a position", {0, 1, 1, std::numeric_limits<double>::quiet_NaN()}, {0, 0, 1, 1}, 1,
     PlanCellShape::TurnedOver},
};

TEST(PlanFolds, ShapesOfACell) {
    for (const ShapeCase& c : Shapes) EXPECT_EQ(planCellShape(c.x, c.y, c.sense), c.expected) << c.name;
}

using PlanFoldGrid = CaseFolderTest;

// A box of 4 x 3 columns, grid points i 1..5, j 1..4 at 1 m spacing.
BoxGridShape box() {
    BoxGridShape b;
    b.nx1 = 4;
    b.ny = 3;
    return b;
}

struct DragCase {
    const char* name;
    double dx, dy;  // how far grid point (2,1) of the box moves (m)
    int folds;      // folded columns
    int ci, cj;     // the first of them
    const char* named;  // its corner points named, as the log names them
};

// Grid points and columns relative to the block's first grid point (the box
// has its neighbours of (2,1) 1 m away).
const DragCase Drags[] = {
    {"a drag within the cell", 0.3, 0.4, 0, 0, 0, ""},
    {"past the neighbour in j", 0, 1.03, 2, 2, 2, "grid points (2,1) and (2,2)"},
    {"past the neighbour in i", 1.2, 0, 2, 3, 1, "grid points (3,1) and (2,1)"},
    {"back over the neighbour below", 0, -1.5, 2, 2, 1, "grid points (2,0) and (2,1)"},
};

// The named points, shifted back to the box's own numbering.
std::string relative(const PlanFold& f, int i0, int j0) {
    PlanFold r = f;
    for (int k = 0; k < r.points; ++k) {
        r.pointI[k] -= i0;
        r.pointJ[k] -= j0;
    }
    return foldedPointsText(r);
}

TEST_F(PlanFoldGrid, DraggedPointFoldsItsColumnsAndIsNamed) {
    for (const DragCase& d : Drags) {
        buildBoxGrid(box());
        const BlockRecord& b = BlockTable[1];
        const int i0 = b.istart - 1, j0 = b.jstart - 1;
        PlanFold none;
        ASSERT_EQ(findPlanFolds(none), 0) << d.name;
        Xgrid[i0 + 2][j0 + 1] += d.dx;
        Ygrid[i0 + 2][j0 + 1] += d.dy;
        PlanFold f;
        EXPECT_EQ(findPlanFolds(f), d.folds) << d.name;
        if (d.folds == 0) continue;
        EXPECT_EQ(f.block, 1) << d.name;
        EXPECT_EQ(f.i - i0, d.ci) << d.name;
        EXPECT_EQ(f.j - j0, d.cj) << d.name;
        EXPECT_EQ(f.shape, PlanCellShape::EdgesCross) << d.name;
        EXPECT_EQ(relative(f, i0, j0), d.named) << d.name;
    }
}

// A column marked to get no cells (G 13, the frame of a refined block, whose
// columns collapse onto the parent's points) makes no cell and is no fold;
// the folded column beside it still is.
TEST_F(PlanFoldGrid, ColumnsMarkedToGetNoCellsAreNoFolds) {
    const struct {
        const char* name;
        bool markFirst, markSecond;  // columns (2,2) and (3,2) of the box marked: the two that fold
        int folds;
    } cases[] = {
        {"none marked", false, false, 2},
        {"the first one marked", true, false, 1},
        {"both marked", true, true, 0},
    };
    for (const auto& c : cases) {
        buildBoxGrid(box());
        ASSERT_NE(g13ij, nullptr);
        const BlockRecord& b = BlockTable[1];
        const int i0 = b.istart - 1, j0 = b.jstart - 1;
        Ygrid[i0 + 2][j0 + 1] += 1.03;
        g13ij[i0 + 2][j0 + 2] = c.markFirst ? 1 : 0;
        g13ij[i0 + 3][j0 + 2] = c.markSecond ? 1 : 0;
        PlanFold f;
        EXPECT_EQ(findPlanFolds(f), c.folds) << c.name;
        if (c.folds == 1) {
            EXPECT_EQ(f.i - i0, 3) << c.name;
        }
    }
}

// The grid making stops on a folded cell, naming it and its grid point, with
// the status of an input error of the grid files.
TEST_F(PlanFoldGrid, GridMakingRefusesAFoldedCell) {
    buildBoxGrid(box());
    const BlockRecord& b = BlockTable[1];
    const int i = b.istart - 1 + 2, j = b.jstart - 1 + 1;
    Ygrid[i][j] += 1.03;
    char named[160];
    std::snprintf(named, sizeof named, "the cell of grid column (%d,%d) in block 1 is folded: two of its edges cross "
                  "at grid points (%d,%d) and (%d,%d)", i, j + 1, i, j, i, j + 1);
    EXPECT_EXIT(generateGrid(), testing::ExitedWithCode(processStatus(-4)), "");
    std::ifstream log("ravavu");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_TRUE(contains(text.str(), named)) << text.str();
}

}  // namespace plan_folds_test
}  // namespace

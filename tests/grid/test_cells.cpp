// Cell construction: faces, points and their numbering, sharing with
// neighbours, and the side comparison.
#include "grid/column_grid.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <vector>

using CellBuild = CaseFolderTest;

namespace {
std::vector<int> corners(int c) {
    std::vector<int> p;
    for (int n = 1; n <= 8; ++n) p.push_back(cornerPoint(n)[c]);
    return p;
}

// Every face holds its cell's corners in the slot order of its side.
void expectSlots(int c) {
    for (int side = SideSouth; side <= SideTop; ++side) {
        const int f = faceOf(side)[c];
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(facePoint(m)[f], cornerPoint(SlotCorners[side][m])[c]) << "side " << side << " slot " << m;
    }
}
}  // namespace

TEST_F(CellBuild, NewCellMakesSixFacesAndEightPointsInEitherOrder) {
    struct Case {
        const char* name;
        bool indexed;
        int f64;
        std::vector<int> pointOfCorner;  // point number of corners 1..8
    };
    const Case cases[] = {
        {"makeCell", false, 11, {1, 2, 5, 7, 3, 4, 6, 8}},          // corners 1 2 5 6 3 7 4 8
        {"makeCellIndexed", true, 11, {1, 4, 5, 7, 2, 3, 6, 8}},    // corners 1 5 6 2 3 7 4 8
        {"makeCellIndexed F 64 2", true, 2, {1, 2, 3, 4, 5, 6, 7, 8}},  // bottom face first
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        allocateGridArrays(6, 6, 4);
        Fint(64) = k.f64;
        stageBox(0, 0, 2, 1, 0, 0.5);
        for (int side = 1; side <= 6; ++side) NewCell.cell[side] = 10 + side;
        if (k.indexed)
            makeCellIndexed(1, 2, 2, 2);
        else
            makeCell(1);
        EXPECT_EQ(NoSurfaces, 6);
        EXPECT_EQ(NoPoints, 8);
        EXPECT_EQ(corners(1), k.pointOfCorner);
        expectSlots(1);
        // The staged coordinates go to the new points.
        for (int n = 1; n <= 8; ++n) {
            const int p = cornerPoint(n)[1];
            EXPECT_EQ(Px[p], NewCell.x[n]);
            EXPECT_EQ(Py[p], NewCell.y[n]);
            EXPECT_EQ(Pz[p], NewCell.z[n]);
        }
        // The cell takes the first slot of its east, north and top faces.
        for (int side = SideSouth; side <= SideTop; ++side) {
            const int f = faceOf(side)[1];
            EXPECT_EQ(Fcell1[f], holdsFirstSlot(side) ? 1 : 0) << side;
            EXPECT_EQ(Fcell2[f], holdsFirstSlot(side) ? 0 : 1) << side;
            EXPECT_EQ(neighbourOf(side)[1], 10 + side);
        }
        // Faces in side order; with F 64 2 the bottom face comes first.
        const std::vector<int> faces = {Csurfs[1], Csurfe[1], Csurfn[1], Csurfw[1], Csurfb[1], Csurft[1]};
        EXPECT_EQ(faces, k.f64 == 2 ? std::vector<int>({2, 3, 4, 5, 1, 6}) : std::vector<int>({1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(CellBuild, SharedFacesGiveSharedPointsAndTheFreeSlot) {
    allocateGridArrays(6, 6, 4);
    stageBox(0, 0, 1, 1, 0, 1);
    NewCell.cell[SideEast] = 2;
    makeCell(1);
    // East of it, sharing its east face as the west face.
    stageBox(1, 0, 2, 1, 0, 1);
    NewCell.cell[SideWest] = 1;
    NewCell.face[SideWest] = Csurfe[1];
    makeCell(2);
    EXPECT_EQ(NoPoints, 12);
    EXPECT_EQ(NoSurfaces, 11);
    EXPECT_EQ(Csurfw[2], Csurfe[1]);
    EXPECT_EQ(Fcell1[Csurfe[1]], 1);
    EXPECT_EQ(Fcell2[Csurfe[1]], 2);
    EXPECT_EQ(Cpoint1[2], Cpoint2[1]);
    EXPECT_EQ(Cpoint4[2], Cpoint3[1]);
    EXPECT_EQ(Cpoint5[2], Cpoint6[1]);
    EXPECT_EQ(Cpoint8[2], Cpoint7[1]);
    expectSlots(2);

    // A cell above the first shares its top face as the bottom one.
    stageBox(0, 0, 1, 1, 1, 2);
    NewCell.cell[SideBottom] = 1;
    NewCell.face[SideBottom] = Csurft[1];
    makeCell(3);
    EXPECT_EQ(NoPoints, 16);
    EXPECT_EQ(Fcell2[Csurft[1]], 3);
    EXPECT_EQ(Cpoint1[3], Cpoint5[1]);
    expectSlots(3);
}

TEST_F(CellBuild, EdgeWithoutHeightSharesAPointOnlyThroughAReusedFace) {
    // Two cells side by side; the edge over (1, 1) between them has no height.
    for (const bool indexed : {false, true})
        for (const int f299 : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "F 299 " << f299 << (indexed ? " indexed" : ""));
            allocateGridArrays(6, 6, 4);
            Fint(299) = f299;
            stageBox(0, 0, 1, 1, 0, 1);
            NewCell.z[7] = NewCell.z[3];
            indexed ? makeCellIndexed(1, 2, 2, 2) : makeCell(1);
            stageBox(1, 0, 2, 1, 0, 1);
            NewCell.z[8] = NewCell.z[4];
            NewCell.face[SideWest] = Csurfe[1];
            indexed ? makeCellIndexed(2, 3, 2, 2) : makeCell(2);
            // Cell 1 made both points of its edge new: they stay two points.
            EXPECT_NE(Cpoint3[1], Cpoint7[1]);
            // Cell 2 found its bottom point on the shared face.
            EXPECT_EQ(Cpoint4[2], Cpoint3[1]);
            EXPECT_EQ(Cpoint8[2], f299 > 0 ? Cpoint3[1] : Cpoint7[1]);
        }
}

TEST_F(CellBuild, IndexedCellsShareCornersWithNeighbourColumns) {
    // Column (3, 2) has one cell at level 3; column (3, 3) north of it is
    // built with F 64 2 at level 2, its south face not shared.
    allocateGridArrays(6, 6, 4);
    Fint(64) = 2;
    MGcell[3][2][3] = 1;
    stageBox(1, 0, 2, 1, 1.0, 2.0);
    makeCellIndexed(1, 3, 2, 3);
    ASSERT_EQ(Csurfb[1], 1);  // no cell below: the bottom face comes first

    MGcell[3][3][2] = 2;
    stageBox(1, 1, 2, 2, 0.5, 1.0);
    NewCell.z[1] = 1.0;  // dry corners over the south neighbour's bed
    NewCell.z[2] = 1.0;
    makeCellIndexed(2, 3, 3, 2);
    // Corners 1 and 2 with the corners above them are the south cell's 4 and 3.
    EXPECT_EQ(Cpoint1[2], Cpoint4[1]);
    EXPECT_EQ(Cpoint5[2], Cpoint4[1]);
    EXPECT_EQ(Cpoint2[2], Cpoint3[1]);
    EXPECT_EQ(Cpoint6[2], Cpoint3[1]);
    // Corners 3 and 4 are new, and so is the top of each (they have height).
    EXPECT_NE(Cpoint3[2], Cpoint7[2]);
    EXPECT_GT(Cpoint3[2], 8);
    EXPECT_EQ(NoPoints, 8 + 4);

    // A cell at level 1 of column (4, 3) east of it, one level below cell 2:
    // its west face is not shared, so its top corners 5 and 8 come from the
    // west column's cell one level up (cell 2's corners 2 and 3, at 1.0 and
    // 0.5 m), where those lie at its own top corners.
    MGcell[4][3][1] = 3;
    const int points = NoPoints, faces = NoSurfaces;
    stageBox(2, 1, 3, 2, 0.0, 0.5);
    NewCell.z[5] = 1.0;
    makeCellIndexed(3, 4, 3, 1);
    EXPECT_EQ(Cpoint5[3], Cpoint2[2]);
    EXPECT_EQ(Cpoint8[3], Cpoint3[2]);

    // The same cell with its top at 0.5 m at both corners: cell 2's corner 2
    // lies 0.5 m above corner 5, which gets a point of its own; corner 8
    // still meets cell 2's corner 3.
    NoPoints = points;
    NoSurfaces = faces;
    stageBox(2, 1, 3, 2, 0.0, 0.5);
    makeCellIndexed(3, 4, 3, 1);
    EXPECT_NE(Cpoint5[3], Cpoint2[2]);
    EXPECT_EQ(Pz[Cpoint5[3]], 0.5);
    EXPECT_EQ(Cpoint8[3], Cpoint3[2]);
}

TEST_F(CellBuild, SidesCoincideInOrderCrosswiseOrNotAtAll) {
    allocateGridArrays(6, 6, 4);
    Freal(191) = 0.25;
    struct Case {
        double xa, ya, xb, yb, xc, yc, xd, yd;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 1, 2, 0, 0, 1, 2, 1},              // itself
        {0, 0, 1, 2, 1, 2, 0, 0, 2},              // reversed
        {0, 0, 1, 2, 0.125, 0, 1, 2.125, 1},      // inside the tolerance
        {0, 0, 1, 2, 0.25, 0, 1, 2, 0},           // exactly the tolerance apart
        {0, 0, 1, 2, 1, 2, 0, -0.25, 0},          // reversed, one end exactly apart
        {0, 0, 1, 2, 0, 0, 5, 5, 0},              // one end only
    };
    for (const Case& k : cases)
        EXPECT_EQ(sidesCoincide(k.xa, k.xb, k.xc, k.xd, k.ya, k.yb, k.yc, k.yd), k.expected)
            << k.xc << " " << k.yc << " " << k.xd << " " << k.yd;
}

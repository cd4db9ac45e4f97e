// The grid editor's mouse edits, poll by poll: picks within 1% of block 1's
// diagonal, dragging, corners, geodata points added and deleted, and
// connections between blocks. The view maps 1 px to 1 m (y up from 1000 px).
#include "gui/tests/grid_editor_fixture.h"

#include "core/grid/plan_folds.h"
#include "gui/main/grid_editor_edits.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
class GridEditorEdits : public GridEditorPlanTest {
protected:
    void SetUp() override {
        GridEditorPlanTest::SetUp();
        view.ViewScale = 1.0;
        view.WorldMinX = view.WorldMinY = 0.0;
        view.OffsetX = view.OffsetY = 0;
        view.WindowWidth = view.WindowHeight = 1000;
    }
    // Block 1: grid points i 1..5, j 1..4 at x = 200 (i - 1), y = 200 (j - 1):
    // its diagonal from (1,1) to (5,4) is 1000 m. Block 2 (when asked): grid
    // points i 1..5, j 6..8, 100 m further north.
    void twoBlocks(bool second = true) {
        allocatePlan();
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                Xgrid[i][j] = 200.0 * (i - 1);
                Ygrid[i][j] = 200.0 * (j - 1) + (j >= 6 ? 100.0 : 0.0);
                zval[i][j][1] = -1.0;
                zval[i][j][nk] = 2.0;
            }
        setBlock(1, 2, 5, 2, 4);
        if (second) setBlock(2, 2, 5, 7, 8);
    }
    // A poll at the world position (x, y) (screen = frame position + 0).
    int poll(double x, double y, bool left, bool right) {
        EditorPoll p;
        p.mx = p.sx = static_cast<int>(std::lround(x));
        p.my = p.sy = static_cast<int>(std::lround(1000 - y));
        p.left = left;
        p.right = right;
        int redraws = 0;
        applyEditorPoll(view, p, [&] { ++redraws; });
        return redraws;
    }

    // As poll, with the refusals of the poll collected.
    int pollRefused(double x, double y, bool left, bool right, std::vector<std::string>& refusals) {
        EditorPoll p;
        p.mx = p.sx = static_cast<int>(std::lround(x));
        p.my = p.sy = static_cast<int>(std::lround(1000 - y));
        p.left = left;
        p.right = right;
        int redraws = 0;
        applyEditorPoll(view, p, [&] { ++redraws; }, [&](const std::string& why) { refusals.push_back(why); });
        return redraws;
    }

    GridEditorView view;
};

TEST_F(GridEditorEdits, PickWithinOnePercentOfTheDiagonal) {
    twoBlocks(false);
    BlockID = 1;
    EXPECT_EQ(poll(409, 200, true, false), 1);
    EXPECT_EQ(PickedI, 3);
    EXPECT_EQ(PickedJ, 2);
    EXPECT_EQ(view.PickedBlock, 1);
    EXPECT_EQ(MouseX, 400.0);
    EXPECT_EQ(MouseY, 200.0);
    EXPECT_EQ(view.MoveMode, 1);
    EXPECT_EQ(poll(411, 200, true, false), 0) << "11 m east: no pick, no redraw";
    EXPECT_EQ(PickedI, 0);
}

TEST_F(GridEditorEdits, PicksFollowBlockIdNotTheView) {
    twoBlocks();
    const struct {
        int blockId, viewed;
        double x, y;
        int pickedBlock;  // 0: none
    } cases[] = {{2, 1, 400, 200, 0}, {2, 2, 400, 200, 0}, {2, 0, 400, 1300, 2},
                 {0, 2, 400, 200, 1}, {0, 1, 400, 1300, 2}, {1, 1, 400, 1300, 0}};
    for (const auto& k : cases) {
        BlockID = k.blockId;
        view.ViewBlockID = k.viewed;
        view.PickedBlock = 0;
        poll(k.x, k.y, true, false);
        EXPECT_EQ(PickedI > 0 ? view.PickedBlock : 0, k.pickedBlock) << k.blockId << " " << k.viewed;
    }
}

TEST_F(GridEditorEdits, RightDragMovesThePickedPointOnly) {
    twoBlocks(false);
    BlockID = 1;
    poll(400, 200, true, false);
    ASSERT_EQ(PickedI, 3);
    EXPECT_EQ(poll(437, 251, false, true), 1);
    EXPECT_EQ(Xgrid[3][2], 437.0);
    EXPECT_EQ(Ygrid[3][2], 251.0);
    EXPECT_EQ(zval[3][2][1], -1.0);
    EXPECT_EQ(zval[3][2][nk], 2.0);
    poll(450, 260, false, true);
    EXPECT_EQ(Xgrid[3][2], 450.0) << "each poll of a held button moves it again";
}

// A drag that would fold a cell leaves the point at its last sound place and
// says which point and which cell, once while the drag stays past it.
TEST_F(GridEditorEdits, DragThatWouldFoldACellIsRefused) {
    const struct {
        double x, y;           // where the held right button drags (3,2), from (400, 200)
        double atX, atY;       // where the point is after the poll
        const char* refusal;   // said by this poll; empty: none
    } drags[] = {
        {437, 251, 437, 251, ""},
        {400, 410, 437, 251,
         "Grid point (3,2) not moved there: the cell of grid column (3,3) would fold (two of its edges would cross)"},
        {400, 420, 437, 251, ""},  // the same refusal is not said again
        {650, 200, 437, 251,
         "Grid point (3,2) not moved there: the cell of grid column (4,2) would fold (two of its edges would cross)"},
        {450, 300, 450, 300, ""},
        {400, 410, 450, 300,
         "Grid point (3,2) not moved there: the cell of grid column (3,3) would fold (two of its edges would cross)"},
    };
    twoBlocks(false);
    BlockID = 1;
    poll(400, 200, true, false);
    ASSERT_EQ(PickedI, 3);
    for (const auto& d : drags) {
        std::vector<std::string> refusals;
        const int redraws = pollRefused(d.x, d.y, false, true, refusals);
        const std::string where = std::to_string(d.x) + "," + std::to_string(d.y);
        EXPECT_EQ(Xgrid[3][2], d.atX) << where;
        EXPECT_EQ(Ygrid[3][2], d.atY) << where;
        EXPECT_EQ(redraws, d.atX == d.x ? 1 : 0) << where;
        EXPECT_EQ(refusals, *d.refusal ? std::vector<std::string>{d.refusal} : std::vector<std::string>{}) << where;
    }
    EXPECT_EQ(dragFoldRefusal(3, 2, 400, 200), "") << "back where it started";
}

// A drag is refused, as a fold is, before the point comes onto another
// corner of its cell: dragged up to its neighbour (3,3) it stopped
// micrometres away, a cell with an edge of nothing.
TEST_F(GridEditorEdits, DragOntoANeighbourIsRefused) {
    twoBlocks(false);
    BlockID = 1;
    poll(400, 200, true, false);
    ASSERT_EQ(PickedI, 3);
    std::vector<std::string> refusals;
    pollRefused(400, 380, false, true, refusals);
    EXPECT_EQ(Ygrid[3][2], 380.0) << "20 m short of the neighbour";
    EXPECT_TRUE(refusals.empty());
    // 2 micrometres short of (3,3) at (400, 400): refused, the point stays.
    EXPECT_NE(dragFoldRefusal(3, 2, 400, 399.999998).find("it would lie 0.000002 m from grid point (3,3), an edge of "
                                                          "nothing in the cell of grid column ("),
              std::string::npos)
        << dragFoldRefusal(3, 2, 400, 399.999998);
    pollRefused(400, 400, false, true, refusals);
    EXPECT_EQ(Ygrid[3][2], 380.0);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("Grid point (3,2) not moved there: it would lie 0.000000 m from grid point (3,3)"),
              std::string::npos)
        << refusals[0];
    ASSERT_EQ(view.FoldMarks.size(), 1u);
    // A sound place again clears the mark.
    pollRefused(410, 300, false, true, refusals);
    EXPECT_EQ(Ygrid[3][2], 300.0);
    EXPECT_TRUE(view.FoldMarks.empty());
}

// A connection that would fold a cell of the picked point is refused, no
// record made, the point where it was.
TEST_F(GridEditorEdits, ConnectionThatWouldFoldIsRefused) {
    twoBlocks();
    BlockID = 1;
    view.ConnectMode = 1;
    poll(200, 200, true, false);  // (2,2), inside block 1's south-west corner
    ASSERT_EQ(PickedI, 2);
    ASSERT_EQ(PickedJ, 2);
    std::vector<std::string> refusals;
    // (5,6) on block 2's south side, far to the east: (2,2) there folds its cells.
    pollRefused(800, 1100, false, true, refusals);
    EXPECT_EQ(NoBlockConnections, 0);
    EXPECT_EQ(Xgrid[2][2], 200.0);
    EXPECT_EQ(Ygrid[2][2], 200.0);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("Grid point (2,2) not moved there: the cell of grid column ("), std::string::npos)
        << refusals[0];
    EXPECT_NE(refusals[0].find("(no connection made)"), std::string::npos) << refusals[0];
}

// The coordinate dialog's refusal of a point no block holds names what the
// blocks hold.
TEST_F(GridEditorEdits, APointOutsideEveryBlockIsNamed) {
    twoBlocks();
    EXPECT_EQ(pointOutsideBlocks(3, 2), "");
    EXPECT_EQ(pointOutsideBlocks(5, 8), "") << "block 2's corner";
    EXPECT_EQ(pointOutsideBlocks(3, 99),
              "grid point (3,99) (cross-section 3, lateral line 99) lies in no grid block: it holds block 1 the "
              "cross-sections 1 to 5 and the lateral lines 1 to 4; block 2 the cross-sections 1 to 5 and the "
              "lateral lines 6 to 8; nothing was changed");
    EXPECT_NE(pointOutsideBlocks(3, 5).find("lies in no grid block"), std::string::npos) << "between the blocks";
}

// An edit of many points: the cells it folds that were sound before, how
// many, where, and the first one's points.
TEST_F(GridEditorEdits, AnEditThatFoldsSaysHowManyCellsAndWhere) {
    twoBlocks(false);
    const std::vector<PlanFold> before = blockPlanFolds(1);
    ASSERT_TRUE(before.empty());
    EXPECT_EQ(newFolds("Sides", 1, before).refusal, "");
    // Lateral line 3 pushed beyond line 4 (y = 600) from cross-section 2 to 4.
    for (int i = 2; i <= 4; ++i) Ygrid[i][3] = 700;
    const EditFolds e = newFolds("Sides", 1, before);
    // The cells between lines 3 and 4 fold, those below stay sound.
    EXPECT_EQ(e.columns.size(), 4u);
    EXPECT_EQ(e.refusal, "Grid editor: Sides not applied to block 1: it would fold 4 of 12 cells, in grid columns i 2 "
                         "to 5, j 4 to 4 (marked red), the first (2,4) at grid points (2,3) and (2,4); the grid is as "
                         "it was");
    // Cells folded before the edit are not the edit's.
    EXPECT_EQ(newFolds("Sides", 1, blockPlanFolds(1)).refusal, "");
}

TEST_F(GridEditorEdits, CornersOfTheCurrentBlock) {
    twoBlocks(false);
    BlockID = 1;
    GridWaterLevel = 7.5;
    const struct {
        int mode, i, j;
    } corners[] = {{1, 1, 1}, {2, 1, 4}, {3, 5, 4}, {4, 5, 1}};
    for (const auto& c : corners) {
        CornerMode = c.mode;
        EXPECT_EQ(poll(123, 456, true, false), 1);
        EXPECT_EQ(Xgrid[c.i][c.j], 123.0) << c.mode;
        EXPECT_EQ(Ygrid[c.i][c.j], 456.0);
        EXPECT_EQ(zval[c.i][c.j][nk], 7.5);
        EXPECT_EQ(view.CornerPlaced[c.mode], 1);
        EXPECT_EQ(CornerMode, 0);
    }
}

TEST_F(GridEditorEdits, CornerOfABlockThatDoesNotExistPlacesNothing) {
    twoBlocks(false);
    for (int id : {0, -1, 2}) {
        BlockID = id;
        CornerMode = 1;
        poll(123, 456, true, false);
        EXPECT_EQ(view.CornerPlaced[1], 0) << id;
        EXPECT_EQ(Xgrid[1][1], 0.0);
        EXPECT_EQ(BlockTable[0].istart, 0);
    }
}

TEST_F(GridEditorEdits, GeodataPointsAddedAndDeleted) {
    twoBlocks(false);
    setGeodata({10.0}, {10.0}, {1.0}, 3);
    AddGeodataMode = 1;
    GeodataLevel = 5.5;
    EXPECT_EQ(poll(300, 700, true, false), 1);
    ASSERT_EQ(NoGeoPoints.load(), 2);
    EXPECT_EQ(xg[1], 300.0);
    EXPECT_EQ(yg[1], 700.0);
    EXPECT_EQ(zg[1], 5.5);
    poll(350, 700, true, false);
    EXPECT_EQ(NoGeoPoints.load(), 2) << "same screen row: no point";
    // A diagonal drag adds one point per poll, up to the arrays' room.
    poll(360, 710, true, false);
    poll(370, 720, true, false);
    EXPECT_EQ(NoGeoPoints.load(), 4);
    poll(380, 730, true, false);
    EXPECT_EQ(NoGeoPoints.load(), 4) << "at capacity";
    // A right click removes the first point within 4 px; the later ones move down.
    EXPECT_EQ(poll(303, 697, false, true), 1);
    ASSERT_EQ(NoGeoPoints.load(), 3);
    EXPECT_EQ(xg[0], 10.0);
    EXPECT_EQ(xg[1], 360.0);
    EXPECT_EQ(xg[2], 370.0);
    poll(500, 500, false, true);
    EXPECT_EQ(NoGeoPoints.load(), 3) << "nothing within 4 px";
}

TEST_F(GridEditorEdits, ConnectMovesThePickedPointOntoTheOtherBlock) {
    twoBlocks();
    BlockID = 1;
    view.ConnectMode = 1;
    poll(400, 600, true, false);  // (3,4) on block 1's north side
    ASSERT_EQ(PickedI, 3);
    ASSERT_EQ(PickedJ, 4);
    // Block 2's south side runs along j = 6 at y = 1100; (4,6) lies at x = 600.
    EXPECT_EQ(poll(602, 1098, false, true), 1);
    ASSERT_EQ(NoBlockConnections, 1);
    const BlockConnectionRecord& c = BlockConnections[0];
    EXPECT_EQ(std::vector<int>({c.ia, c.ib, c.ja, c.jb, c.blocka, c.blockb}), std::vector<int>({3, 4, 4, 6, 1, 2}));
    EXPECT_EQ(Xgrid[3][4], 600.0);
    EXPECT_EQ(Ygrid[3][4], 1100.0);
    EXPECT_EQ(PickedI, 0);
    EXPECT_EQ(poll(202, 1098, false, true), 0) << "a second connection needs a new pick";
    EXPECT_EQ(NoBlockConnections, 1);

    // While connecting, a right drag does not move the picked point.
    poll(400, 200, true, false);
    ASSERT_EQ(PickedI, 3);
    poll(430, 230, false, true);
    EXPECT_EQ(Xgrid[3][2], 400.0);

    NoBlockConnections = connectionRoom();
    poll(600, 1100, false, true);
    EXPECT_EQ(NoBlockConnections, connectionRoom());
    EXPECT_EQ(Xgrid[3][2], 400.0);
}

TEST_F(GridEditorEdits, NoTransformNoEdit) {
    twoBlocks(false);
    BlockID = 1;
    for (double scale : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0}) {
        view.ViewScale = scale;
        CornerMode = 1;
        EXPECT_EQ(poll(400, 200, true, true), 0);
        EXPECT_EQ(view.CornerPlaced[1], 0);
    }
}
}  // namespace

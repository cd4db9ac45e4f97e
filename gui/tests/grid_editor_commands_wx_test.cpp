// The grid editor's commands and its pointer poll in process, on the real
// core: block choice and deletion, mouse modes, fixpoints and connections,
// the two files, reading geodata, a koosurf import, and the poll that acts
// only over the editor.
#include "gui/tests/grid_editor_fixture.h"
#include "gui/tests/wx_test_support.h"

#include "core/run/computation_guard.h"
#include "gui/common/window_geometry.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

#include <cstdio>
#include <filesystem>

namespace {
// Opens the editor on a small plan and drives it with menu events sent directly, so a command's
// effect can be checked as soon as menu() returns, unless it starts a computation.
class GridEditorCommands : public GridEditorPlanTest {
protected:
    void SetUp() override {
        GridEditorPlanTest::SetUp();
        ASSERT_TRUE(wxTopLevelWindows.empty());
    }
    void TearDown() override {
        // Comes first: the fake source is a member of the poll fixture, and the events pumped
        // below should no longer read it.
        setMouseSource(nullptr);
        // A computation started by a test must end before the windows and the case's arrays are
        // taken away.
        EXPECT_TRUE(pumpUntil([] { return !computationActive(); }));
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        GridEditorPlanTest::TearDown();
    }
    GridEditorFrame* openEditor() {
        editor = new GridEditorFrame(nullptr, "KOBRU 2wx Grid Editor case test");
        GridEditorWindow = editor;
        editor->SetBackgroundColour(wxColour(255, 255, 255));
        editor->Show(true);
        // Draws once, so that the redraw counts taken by the tests start from an editor already
        // drawn.
        editor->DrawGridEditor();
        return editor;
    }
    void menu(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(e);
    }
    // Block b has the cells j 6b - 4 to 6b - 1: 2 to 5, then 8 to 11. A third would take 14 to 17,
    // still within the 20 allocated.
    void blocks(int n) {
        allocatePlan(12, 20);
        for (int b = 1; b <= n; ++b) setBlock(b, 2, 5, 6 * b - 4, 6 * b - 1);
    }

    // Not owned here: TearDown destroys it through the window list.
    GridEditorFrame* editor = nullptr;
};

TEST_F(GridEditorCommands, BlockChoiceAndDelete) {
    blocks(2);
    openEditor();
    // A choice beyond the last block falls back to the last: with two blocks, 3 and 5 both show
    // block 2. 0 shows all.
    const struct {
        int id, viewed;
    } steps[] = {{GE_ALL_BLOCKS, 0}, {GE_BLOCK_1, 1}, {GE_BLOCK_3, 2}, {GE_BLOCK_2, 2}, {GE_BLOCK_5, 2}};
    for (const auto& s : steps) {
        const long redraws = editor->redrawCount();
        menu(s.id);
        EXPECT_EQ(editor->ViewBlockID, s.viewed) << s.id;
        // One redraw per choice, even where the block shown stays the same, as for GE_BLOCK_2
        // after GE_BLOCK_3.
        EXPECT_EQ(editor->redrawCount(), redraws + 1);
    }
    // Placed where blocks(3) would put it. Deleting it while it is viewed must move the view down
    // to block 2.
    setBlock(3, 2, 5, 14, 17);
    editor->ViewBlockID = 3;
    menu(GE_DELETE_BLOCK);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(editor->ViewBlockID, 2);
    NoBlocks = 0;
    menu(GE_BLOCK_2);
    EXPECT_EQ(editor->ViewBlockID, 0) << "no block: all shown";
    const long redraws = editor->redrawCount();
    menu(GE_DELETE_BLOCK);
    EXPECT_EQ(NoBlocks, 0);
    EXPECT_EQ(editor->redrawCount(), redraws) << "Delete with no block does nothing";
}

TEST_F(GridEditorCommands, ModesFixpointsAndConnections) {
    blocks(1);
    openEditor();
    for (int k = 1; k <= 4; ++k) {
        // Relies on the four corner ids being consecutive.
        menu(GE_CORNER_1 + k - 1);
        EXPECT_EQ(CornerMode, k);
    }
    AddGeodataMode = 1;
    menu(GE_STOP_GEODATA);
    EXPECT_EQ(AddGeodataMode, 0);
    // The steps run in order, each from the mode the last one left. Repeating a command switches
    // its mode off (3 to 0, 1 to 0), while a different command replaces the mode directly (1 to 3,
    // 2 to 1).
    const struct {
        int id, mode;
    } modes[] = {{GE_FIXPOINTS_ALL, 3}, {GE_FIXPOINTS_ALL, 0}, {GE_FIXPOINTS_SIDES, 1},
                 {GE_FIXPOINTS_ALL, 3}, {GE_DELETE_FIXPOINT_MOUSE, 2}, {GE_FIXPOINTS_SIDES, 1},
                 {GE_FIXPOINTS_SIDES, 0}};
    for (const auto& m : modes) {
        // Reset before each command, so that the far-off position checked below must come from
        // this command and not from the one before.
        MouseX = MouseY = 0;
        menu(m.id);
        EXPECT_EQ(editor->FixpointMode, m.mode) << m.id;
        if (m.id != GE_DELETE_FIXPOINT_MOUSE) {
            EXPECT_EQ(MouseX, 1e20);
            EXPECT_EQ(MouseY, -1e20);
        }
    }
    W6Count = 2;
    // Three deletions for two fixpoints: the count must stop at 0 and not go negative.
    menu(GE_DELETE_LAST_FIXPOINT);
    menu(GE_DELETE_LAST_FIXPOINT);
    menu(GE_DELETE_LAST_FIXPOINT);
    EXPECT_EQ(W6Count, 0);
    menu(GE_CONNECT_MODE);
    EXPECT_EQ(editor->ConnectMode, 1);
    menu(GE_CONNECT_MODE);
    EXPECT_EQ(editor->ConnectMode, 0);
    NoBlockConnections = 1;
    BlockConnections[0] = BlockConnectionRecord{3, 3, 5, 8, 1, 2};
    // A value of its own for the moved point: deleting the connection drops the record but does
    // not put the coordinate back. The second deletion finds no record and must leave the count at
    // 0.
    Xgrid[3][5] = 77.0;
    menu(GE_DELETE_CONNECTION);
    menu(GE_DELETE_CONNECTION);
    EXPECT_EQ(NoBlockConnections, 0);
    EXPECT_EQ(Xgrid[3][5], 77.0) << "the moved point stays";
}

TEST_F(GridEditorCommands, FixpointFile) {
    openEditor();
    menu(GE_WRITE_FIXPOINTS);
    EXPECT_TRUE(fileExists("control.fix"));
    EXPECT_EQ(readFile("control.fix"), "") << "created empty";
    W6Count = 3;
    const int list[3][2] = {{5, 2}, {5, 3}, {9, 2}};
    for (int k = 0; k < 3; ++k) {
        // The fixpoint lists count from 1, unlike the geodata arrays, which start at 0.
        FixpointI[k + 1] = list[k][0];
        FixpointJ[k + 1] = list[k][1];
    }
    // Taken after the first write, so only the redraw of the second is counted.
    const long redraws = editor->redrawCount();
    menu(GE_WRITE_FIXPOINTS);
    EXPECT_EQ(readFile("control.fix"), "W 6 5 2\nW 6 5 3\nW 6 9 2\n");
    EXPECT_EQ(editor->redrawCount(), redraws + 1) << "one redraw, for the editor's notice";
    EXPECT_NE(editor->notice().find("control.fix"), std::string::npos) << editor->notice();
}

TEST_F(GridEditorCommands, GeodataFile) {
    openEditor();
    menu(GE_WRITE_GEODATA);
    EXPECT_FALSE(fileExists("geodata.new")) << "no points, no file";
    setGeodata({1.5, 2.0}, {3.0, -4.25}, {0.5, 6.0});
    const long redraws = editor->redrawCount();
    menu(GE_WRITE_GEODATA);
    // One E line per point with six decimals, then a closing Z line. Unlike the fixpoint file,
    // this one is not created when there is nothing to write.
    EXPECT_EQ(readFile("geodata.new"), "E 1.500000 3.000000 0.500000\nE 2.000000 -4.250000 6.000000\nZ 0 0 0\n");
    EXPECT_EQ(editor->redrawCount(), redraws + 1) << "one redraw, for the editor's notice";
    EXPECT_NE(editor->notice().find("geodata.new"), std::string::npos) << editor->notice();
}

TEST_F(GridEditorCommands, UnwritableFilesAreReported) {
    openEditor();
    setGeodata({1.0}, {1.0}, {1.0});
    const struct {
        int id;
        const char *file, *status;
    } cases[] = {{GE_WRITE_FIXPOINTS, "control.fix", "Error opening control.fix file "},
                 {GE_WRITE_GEODATA, "geodata.new", "Error opening geodata.new file "}};
    for (const auto& k : cases) {
        // A directory of the same name makes opening the file for writing fail for every user,
        // which removed write permission would not do for root.
        std::filesystem::create_directory(k.file);
        // Cleared so that the text found below was set by this command.
        StatusText.set("");
        menu(k.id);
        EXPECT_TRUE(StatusText.equals(k.status)) << StatusText.get();
        EXPECT_TRUE(std::filesystem::is_directory(k.file));
    }
    EXPECT_EQ(NoGeoPoints.load(), 1);
}

TEST_F(GridEditorCommands, ReadGeodataShowsThePointsAndWaitsForAComputation) {
    allocatePlan();
    openEditor();
    writeFile("geodata", "E 1 2 3\nE 4 5 6\nZ 0 0 0\n");
    // The test itself holds the computation guard, so the command must refuse, read no points and
    // leave ShowGeodata off.
    ASSERT_TRUE(tryBeginComputation());
    menu(GE_READ_GEODATA);
    EXPECT_TRUE(StatusText.equals("Another computation is running "));
    EXPECT_EQ(NoGeoPoints.load(), 0);
    EXPECT_EQ(editor->ShowGeodata, 0);
    endComputation();
    menu(GE_READ_GEODATA);
    EXPECT_EQ(NoGeoPoints.load(), 2);
    EXPECT_EQ(editor->ShowGeodata, 1);
    // The read has to give the guard back, or every later computation would be refused.
    EXPECT_FALSE(computationActive());
}

TEST_F(GridEditorCommands, BlockFromKoosurfFollowsTheLastBlock) {
    readControl("G 1 32 36 11 1\n");
    ASSERT_NE(Xgrid, nullptr);
    std::string points;
    char line[128];
    for (int i = 1; i <= 30; ++i)
        for (int j = 1; j <= 12; ++j) {
            // Points 10 m apart along i and 2 m along j: (2,3) is written as "2 3 10.000000
            // 4.000000 0 1".
            std::snprintf(line, sizeof line, "%d %d %f %f 0 1\n", i, j, 10.0 * (i - 1), 2.0 * (j - 1));
            points += line;
        }
    writeFile("koosurf", points);
    NoBlocks = 1;
    BlockTable[1] = BlockRecord();
    BlockTable[1].istart = 2;
    BlockTable[1].iend = 10;
    BlockTable[1].jstart = 2;
    BlockTable[1].jend = 20;
    // Block 1 lies west of the file's points: the new block has room.
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 20; ++j) Xgrid[i][j] = -1000.0 + i;
    openEditor();
    const long redraws = editor->redrawCount();
    menu(GE_BLOCK_FROM_KOOSURF);
    // The import may go on after the command returns, so both its end and the redraw that follows
    // are waited for.
    ASSERT_TRUE(pumpUntil([&] { return !computationActive() && editor->redrawCount() > redraws; }));
    ASSERT_EQ(NoBlocks, 2);
    EXPECT_EQ(BlockTable[2].jstart, 22);
    // All blocks are shown again, while the new one becomes the current block.
    EXPECT_EQ(editor->ViewBlockID, 0);
    EXPECT_EQ(BlockID, 2);
}

// The pointer at grid point (3,2) of block 1, as the poll sees it.
class GridEditorPoll : public GridEditorCommands {
protected:
    void SetUp() override {
        GridEditorCommands::SetUp();
        allocatePlan();
        setBlock(1, 2, 5, 2, 4);
        // Picks are looked for in the block BlockID names.
        BlockID = 1;
        openEditor();
        ASSERT_TRUE(pumpUntil([&] { return editor->IsShownOnScreen(); }));
        // Drawn again once on screen, so that the positions worked out below match the view the
        // poll will use.
        editor->DrawGridEditor();
        mouse.framePosition = wxPoint(300, 120);
        // Cutting to whole pixels moves the pointer off the point by less than a pixel each way,
        // which the pick's tolerance allows.
        const wxPoint at(int(editorWindowX(*editor, Xgrid[3][2])), int(editorWindowY(*editor, Ygrid[3][2])));
        mouse.sample.screen = mouse.framePosition + at;
        mouse.sample.left = true;
        mouse.windowUnderPointer = editor;
        setMouseSource(&mouse);
    }
    FakeMouseSource mouse;
};

TEST_F(GridEditorPoll, ClickOnAGridPointPicksIt) {
    RecordingCanvas canvas;
    // Set around the poll alone, so only its drawing is recorded, and removed again because the
    // canvas is local to this test.
    editor->setRecorder(&canvas);
    editor->pollMouse();
    editor->setRecorder(nullptr);
    EXPECT_EQ(PickedI, 3);
    EXPECT_EQ(PickedJ, 2);
    const auto hits = textsOf(canvas, "Hit point (3,2)");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].textColour, (CanvasColour{255, 0, 0}));
}

TEST_F(GridEditorPoll, ClicksElsewhereAreNotEdits) {
    KOBRUFrame* main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
    // Geodata adding, with room for more points, and a corner are both armed, so a click wrongly
    // taken as an edit would change something checked below.
    AddGeodataMode = 1;
    setGeodata({0.0}, {0.0}, {0.0}, 5);
    CornerMode = 1;
    const long redraws = editor->redrawCount();
    // The main window or an input frame lies over the editor at the pointer.
    mouse.windowUnderPointer = main;
    editor->pollMouse();
    // Over the menu bar of the editor (above its client area).
    mouse.windowUnderPointer = editor;
    // Two pixels above the client area. The window under the pointer is the editor itself this
    // time, so only the position can rule the click out.
    mouse.sample.screen = mouse.framePosition + wxPoint(100, frameOriginOffset(*editor).y - 2);
    editor->pollMouse();
    EXPECT_EQ(CornerMode, 1);
    EXPECT_EQ(editor->CornerPlaced[1], 0);
    EXPECT_EQ(NoGeoPoints.load(), 1);
    EXPECT_EQ(PickedI, 0);
    EXPECT_EQ(editor->redrawCount(), redraws);
}
}  // namespace

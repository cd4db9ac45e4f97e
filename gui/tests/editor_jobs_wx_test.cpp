// The grid editor's jobs on recording stand-ins of the core operations: which
// operations run, in which order, on which thread and for which block.
#include "gui/tests/editor_core_standins.h"
#include "gui/tests/grid_editor_fixture.h"
#include "gui/tests/wx_test_support.h"

#include "core/run/computation_guard.h"
#include "gui/common/dialogs.h"
#include "gui/common/window_geometry.h"
#include "gui/main/grid_editor_state.h"
#include "gui/main/grid_box.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

namespace {
using Names = std::vector<std::string>;

// Gives each test a shown editor on an empty plan and a cleared call log; blocks are added by the
// test itself.
class EditorJobs : public GridEditorPlanTest {
protected:
    void SetUp() override {
        GridEditorPlanTest::SetUp();
        editorfake::reset();
        // A window left over from an earlier test would break the waits for an empty window list.
        ASSERT_TRUE(wxTopLevelWindows.empty());
        allocatePlan(12, 20);
        editor = new GridEditorFrame(nullptr, "KOBRU 2wx Grid Editor case test");
        GridEditorWindow = editor;
        editor->Show(true);
        editor->DrawGridEditor();
    }
    void TearDown() override {
        setMouseSource(nullptr);
        // Has to come before the wait: a call still held would keep the computation active and the
        // wait could not succeed.
        editorfake::release();
        EXPECT_TRUE(pumpUntil([] { return !computationActive(); }));
        // Destroy() on a top-level window only queues the deletion, so the list can be walked here
        // and empties during the pumping below.
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        GridEditorPlanTest::TearDown();
    }
    // Waits for the running job and the redraw that follows it.
    bool jobDone(long redrawsBefore) {
        // Take redrawsBefore ahead of the command; read later, it could already include the redraw
        // waited for.
        return pumpUntil([&] { return !computationActive() && editor->redrawCount() > redrawsBefore; });
    }
    // Passes on an empty log too, so the tests using it also check which operations ran.
    void expectOffGuiThread() {
        for (const editorfake::Call& c : editorfake::calls())
            EXPECT_NE(c.thread, std::this_thread::get_id()) << c.name << " ran in the GUI thread";
    }

    void menu(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(e);
    }
    // Runs a command whose job is expected to run, and waits for it.
    void job(int id) {
        // Only for commands that are accepted: the wait needs a redraw after the job. Use menu()
        // where a refusal is expected or the job is held.
        const long redraws = editor->redrawCount();
        menu(id);
        ASSERT_TRUE(jobDone(redraws));
        EXPECT_EQ(editor->redrawCount(), redraws + 1) << "one redraw after the job";
    }
    // Blocks 1..n with grid points i 1..5 and j 6 (b - 1) + 1 .. 6 b - 1.
    void blocks(int n) {
        // Block 2 gets j 8 to 11 as its range, so its grid points are j 7 to 11. Block 1 ends at j
        // 5, so neighbours share no points and a level written to one cannot show up in the other.
        for (int b = 1; b <= n; ++b) setBlock(b, 2, 5, 6 * b - 4, 6 * b - 1);
    }

    GridEditorFrame* editor = nullptr;
    FakeMouseSource mouse_;
};

// Top level of every grid point of block b, and whether all equal level.
bool topLevelsAre(int b, double level) {
    const BlockRecord& r = BlockTable[b];
    // The grid points begin one before istart and jstart: block 2 from blocks() is checked over i
    // 1 to 5 and j 7 to 11, at both nk and nk + 1.
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j)
            if (zval[i][j][nk] != level || zval[i][j][nk + 1] != level) return false;
    return true;
}

TEST_F(EditorJobs, GridBoxLaysOutTheNewBlockInAComputationThread) {
    setGeodata({0.0, 10.0}, {0.0, 10.0}, {1.0, 2.0});
    gridBox* box = openGridBox();
    const long redraws = editor->redrawCount();
    wxCommandEvent ok(wxEVT_BUTTON, gridBox::ID_BUTTON1);
    box->GetEventHandler()->ProcessEvent(ok);
    ASSERT_TRUE(jobDone(redraws));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
    // The plan had no blocks, so the new one is number 1, and BlockID must already say so when the
    // generators start.
    for (const editorfake::Call& c : editorfake::calls()) EXPECT_EQ(c.blockId, 1);
    expectOffGuiThread();
}

// The box still adds its block and the editor still redraws, but neither generator is called.
TEST_F(EditorJobs, GridBoxWithoutGeodataRunsNoGenerator) {
    gridBox* box = openGridBox();
    const long redraws = editor->redrawCount();
    wxCommandEvent ok(wxEVT_BUTTON, gridBox::ID_BUTTON1);
    box->GetEventHandler()->ProcessEvent(ok);
    ASSERT_TRUE(jobDone(redraws));
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_TRUE(editorfake::names().empty());
}

TEST_F(EditorJobs, BlockCompletionFillsTheLastBlockFromItsCorners) {
    setBlock(1, 2, 5, 2, 4);
    setBlock(2, 2, 5, 7, 9);
    // Sets by hand the state reached when all four corners are placed, so that the next drawing
    // starts the completion job.
    editor->NewBlockPending = 1;
    editor->NewBlockNested = 1;
    for (int k = 1; k <= 4; ++k) editor->CornerPlaced[k] = 1;
    editor->ViewBlockID = 0;
    const long redraws = editor->redrawCount();
    editor->DrawGridEditor();
    // Asks for at least two redraws after the count was taken: with 7 before, the count must reach
    // 9, one for the direct drawing call and one after the job.
    ASSERT_TRUE(jobDone(redraws + 1));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
    for (const editorfake::Call& c : editorfake::calls()) EXPECT_EQ(c.blockId, 2);
    expectOffGuiThread();
    EXPECT_EQ(BlockID, 2);
    // The view moves from 0, all blocks, to the completed block, and the nested choice ends up in
    // that block's record.
    EXPECT_EQ(editor->ViewBlockID, 2);
    EXPECT_EQ(BlockTable[2].nested, 1);
}

TEST_F(EditorJobs, SecondJobIsRefusedWhileTheFirstRuns) {
    setGeodata({0.0, 10.0}, {0.0, 10.0}, {1.0, 2.0});
    editorfake::holdNext();
    gridBox* first = openGridBox();
    wxCommandEvent ok(wxEVT_BUTTON, gridBox::ID_BUTTON1);
    first->GetEventHandler()->ProcessEvent(ok);
    // A logged call proves that the first job is inside its generator, so the second box surely
    // meets a running computation.
    ASSERT_TRUE(pumpUntil([] { return !editorfake::calls().empty(); }));
    gridBox* second = openGridBox();
    second->GetEventHandler()->ProcessEvent(ok);
    EXPECT_TRUE(StatusText.equals("Another computation is running "));
    // The refused box must stay open. Both checks are needed because a window can be marked for
    // deletion before it is really being deleted.
    EXPECT_FALSE(second->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(second));
    editorfake::release();
    ASSERT_TRUE(pumpUntil([] { return !computationActive(); }));
    // The refused box adds no block, and the log holds the two generators of the first job only.
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
}
// Each generator works on the viewed block and says so in the status line.
TEST_F(EditorJobs, GeneratorsWorkOnTheViewedBlock) {
    blocks(3);
    const struct {
        int id;
        const char* name;
        const char* status;
    } cases[] = {{GE_SIDES, "gridSides", "Grid editor: sides generated on block 3 "},
                 {GE_TRANSFINITE_I, "gridTransfiniteI", "Grid editor: transfinite I generated on block 3 "},
                 {GE_TRANSFINITE_J, "gridTransfiniteJ", "Grid editor: transfinite J generated on block 3 "},
                 {GE_FIXPOINTS_ON_LINE, "addFixpointsOnLine",
                  "Grid editor: no fixpoint added (the last two fixpoints are not on one grid line) "}};
    for (const auto& k : cases) {
        editorfake::reset();
        // BlockID and the viewed block differ on purpose; were they equal, the logged number could
        // not tell which of them the command used.
        BlockID = 1;
        editor->ViewBlockID = 3;
        StatusText.set("earlier text");
        job(k.id);
        ASSERT_EQ(editorfake::names(), (Names{k.name}));
        if (k.id != GE_FIXPOINTS_ON_LINE) {
            EXPECT_EQ(editorfake::calls()[0].blockId, 3) << k.name;
        }
        EXPECT_EQ(StatusText.get(), k.status);
        expectOffGuiThread();
    }
}

TEST_F(EditorJobs, EllipticSmoothsTheBlockBeforeTakingTheViewedOne) {
    blocks(2);
    BlockID = 1;
    // Choosing block 2 changes the view but not BlockID. The first run therefore still logs block
    // 1 and takes over the viewed one afterwards, so the second run logs block 2.
    menu(GE_BLOCK_2);
    job(GE_ELLIPTIC);
    job(GE_ELLIPTIC);
    const auto calls = editorfake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].blockId, 1);
    EXPECT_EQ(calls[1].blockId, 2);
    EXPECT_EQ(BlockID, 2);
}

TEST_F(EditorJobs, BedInterpolationMarksTheViewedBlock) {
    blocks(2);
    editor->ViewBlockID = 2;
    job(GE_BED_INTERPOLATION);
    EXPECT_EQ(editorfake::names(), (Names{"interpolateBed"}));
    EXPECT_EQ(BlockTable[2].interpolate, 1);
    EXPECT_EQ(BlockTable[1].interpolate, 0);
    expectOffGuiThread();
}

// At namespace scope because the observer is a plain function pointer, and a lambda converted to
// one cannot capture locals.
double levelAtGeneration = 0, w1AtGeneration = 0;

TEST_F(EditorJobs, NewWaterLevelReachesTheViewedBlockBeforeThe3DGrid) {
    blocks(2);
    editor->ViewBlockID = 2;
    menu(GE_NEW_WATER_LEVEL);
    ASSERT_EQ(editor->NewLevelPending, 1);
    NewWaterLevel = 101.5;  // the level box's OK
    levelAtGeneration = w1AtGeneration = 0;
    // The observer runs in the job's thread while generateGrid is being called, so the values it
    // copies show that the level was written before the generation and not after it.
    editorfake::setObserver([](const char* name) {
        if (std::string(name) != "generateGrid") return;
        // Point i 3, j 8 lies inside block 2, whose grid points are i 1 to 5 and j 7 to 11.
        levelAtGeneration = zval[3][8][nk];
        w1AtGeneration = Wreal(1, 3);
    });
    job(GE_3D_GRID);
    EXPECT_EQ(editorfake::names(), (Names{"generateGrid"}));
    // The 3D grid says what it made (here the stand-in made no cells, under
    // water: the log is where to look).
    EXPECT_EQ(StatusText.get(), "Grid editor: the 3D grid has no cells: see the log 'ravavu' for why ");
    EXPECT_EQ(levelAtGeneration, 101.5);
    EXPECT_EQ(w1AtGeneration, 101.5);
    EXPECT_TRUE(topLevelsAre(2, 101.5));
    EXPECT_TRUE(topLevelsAre(1, 0.0));
    EXPECT_EQ(editor->NewLevelPending, 0);
    // A value unlike the level shows whether the second run writes it again; with the pending flag
    // cleared, 4.0 has to survive.
    zval[3][8][nk] = 4.0;
    job(GE_3D_GRID);
    EXPECT_EQ(zval[3][8][nk], 4.0) << "no level pending any more";
}

TEST_F(EditorJobs, PendingLevelWithAllBlocksViewedGoesToEveryBlock) {
    blocks(3);
    // View 0 stands for all blocks, so the level goes to blocks 1 to 3, while record 0 of the
    // table must stay untouched.
    editor->ViewBlockID = 0;
    editor->NewLevelPending = 1;
    NewWaterLevel = 12.0;
    job(GE_3D_GRID);
    for (int b = 1; b <= 3; ++b) EXPECT_TRUE(topLevelsAre(b, 12.0)) << b;
    EXPECT_EQ(BlockTable[0].istart, 0);
}

TEST_F(EditorJobs, ImportsShowAllBlocksAfterwards) {
    for (int id : {GE_BLOCK_FROM_KOOSURF, GE_NESTED_FROM_KOOSURF}) {
        // Starts from a single viewed block, so that the 0 found afterwards is the command's
        // doing. The log is not reset between the two imports and lists both in order.
        editor->ViewBlockID = 1;
        job(id);
        EXPECT_EQ(editor->ViewBlockID, 0);
        EXPECT_NE(StatusText.get().find("Grid editor: no block read from koosurf"), std::string::npos)
            << "the stand-ins add none";
    }
    EXPECT_EQ(editorfake::names(), (Names{"addBlockFromKoosurf", "addNestedFromKoosurf"}));
    expectOffGuiThread();
}

TEST_F(EditorJobs, GeneratorsWaitForAComputation) {
    blocks(2);
    BlockID = 1;
    editor->ViewBlockID = 2;
    // The test takes the computation itself, so every command in the list must be refused without
    // a job of its own.
    ASSERT_TRUE(tryBeginComputation());
    for (int id : {GE_SIDES, GE_ELLIPTIC, GE_TRANSFINITE_I, GE_TRANSFINITE_J, GE_BED_INTERPOLATION, GE_3D_GRID,
                   GE_BLOCK_FROM_KOOSURF, GE_NESTED_FROM_KOOSURF, GE_FIXPOINTS_ON_LINE}) {
        // Cleared each time, so the message found must come from this command and not from the one
        // before.
        StatusText.set("");
        menu(id);
        EXPECT_TRUE(StatusText.equals("Another computation is running ")) << id;
    }
    // Gives back what tryBeginComputation() took; otherwise the job started below would be refused
    // as well.
    endComputation();
    // Lets queued events run before the checks that nothing was called and that block, mark and
    // view are unchanged.
    pumpOnce();
    EXPECT_TRUE(editorfake::calls().empty());
    EXPECT_EQ(BlockID, 1);
    EXPECT_EQ(BlockTable[2].interpolate, 0);
    EXPECT_EQ(editor->ViewBlockID, 2);

    // A second command while the first job runs.
    editorfake::holdNext();
    menu(GE_SIDES);
    ASSERT_TRUE(pumpUntil([] { return !editorfake::calls().empty(); }));
    menu(GE_TRANSFINITE_I);
    EXPECT_TRUE(StatusText.equals("Another computation is running "));
    editorfake::release();
    ASSERT_TRUE(pumpUntil([] { return !computationActive(); }));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides"}));
}

TEST_F(EditorJobs, EditorClosedWhileItsJobRuns) {
    editorfake::holdNext();
    menu(GE_BLOCK_FROM_KOOSURF);
    ASSERT_TRUE(pumpUntil([] { return !editorfake::calls().empty(); }));
    // The job is still held here, so the window goes away first and the job ends afterwards.
    // GridEditorWindow must be null as soon as Close() returns, before any event is pumped.
    editor->Close();
    EXPECT_EQ(GridEditorWindow, nullptr);
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
    editorfake::release();
    ASSERT_TRUE(pumpUntil([] { return !computationActive(); }));
    pumpOnce();  // the continuation finds no editor
    EXPECT_EQ(GridEditorWindow, nullptr);
}

TEST_F(EditorJobs, CornersCompleteTheBlockThroughTheGenerators) {
    blocks(1);
    BlockID = 1;
    editor->NewBlockPending = 1;
    mouse_.framePosition = wxPoint(0, 0);
    mouse_.windowUnderPointer = editor;
    // The button stays down for all four polls; only the pointer position and CornerMode change
    // between them.
    mouse_.sample.left = true;
    setMouseSource(&mouse_);
    const wxPoint origin = frameOriginOffset(*editor);
    for (int k = 1; k <= 4; ++k) {
        CornerMode = k;
        // Positions are offset by the frame origin: corner 1 is at (120, 210) from it and corner 4
        // at (180, 240).
        mouse_.sample.screen = origin + wxPoint(100 + 20 * k, 200 + 10 * k);
        editor->pollMouse();
        // Corners 1 to 3 stay marked as placed. The fourth completes the block, which clears the
        // marks, so its own flag already reads 0.
        EXPECT_EQ(editor->CornerPlaced[k], k < 4 ? 1 : 0) << k;
    }
    setMouseSource(nullptr);
    // Waiting for both calls as well keeps the wait from ending on an idle moment before the
    // generators have run.
    ASSERT_TRUE(pumpUntil([] { return !computationActive() && editorfake::calls().size() == 2; }));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
    expectOffGuiThread();
    EXPECT_EQ(editor->NewBlockPending, 0);
}
}  // namespace

// The grid editor's jobs on recording stand-ins of the core operations: which
// operations run, in which order, on which thread and for which block.
#include "gui/tests/editor_core_standins.h"
#include "gui/tests/grid_editor_fixture.h"
#include "gui/tests/wx_test_support.h"

#include "core/run/computation_guard.h"
#include "gui/common/dialogs.h"
#include "gui/main/grid_box.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

namespace {
using Names = std::vector<std::string>;

class EditorJobs : public GridEditorPlanTest {
protected:
    void SetUp() override {
        GridEditorPlanTest::SetUp();
        editorfake::reset();
        ASSERT_TRUE(wxTopLevelWindows.empty());
        allocatePlan(12, 20);
        editor = new GridEditorFrame(nullptr, "KOBRU 2wx Grid Editor case test");
        GridEditorWindow = editor;
        editor->Show(true);
        editor->DrawGridEditor();
    }
    void TearDown() override {
        editorfake::release();
        EXPECT_TRUE(pumpUntil([] { return !computationActive(); }));
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
        GridEditorPlanTest::TearDown();
    }
    // Waits for the running job and the redraw that follows it.
    bool jobDone(long redrawsBefore) {
        return pumpUntil([&] { return !computationActive() && editor->redrawCount() > redrawsBefore; });
    }
    void expectOffGuiThread() {
        for (const editorfake::Call& c : editorfake::calls())
            EXPECT_NE(c.thread, std::this_thread::get_id()) << c.name << " ran in the GUI thread";
    }

    GridEditorFrame* editor = nullptr;
};

TEST_F(EditorJobs, GridBoxLaysOutTheNewBlockInAComputationThread) {
    setGeodata({0.0, 10.0}, {0.0, 10.0}, {1.0, 2.0});
    gridBox* box = openGridBox();
    const long redraws = editor->redrawCount();
    wxCommandEvent ok(wxEVT_BUTTON, gridBox::ID_BUTTON1);
    box->GetEventHandler()->ProcessEvent(ok);
    ASSERT_TRUE(jobDone(redraws));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
    for (const editorfake::Call& c : editorfake::calls()) EXPECT_EQ(c.blockId, 1);
    expectOffGuiThread();
}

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
    editor->NewBlockPending = 1;
    editor->NewBlockNested = 1;
    for (int k = 1; k <= 4; ++k) editor->CornerPlaced[k] = 1;
    editor->ViewBlockID = 0;
    const long redraws = editor->redrawCount();
    editor->DrawGridEditor();
    ASSERT_TRUE(jobDone(redraws + 1));
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
    for (const editorfake::Call& c : editorfake::calls()) EXPECT_EQ(c.blockId, 2);
    expectOffGuiThread();
    EXPECT_EQ(BlockID, 2);
    EXPECT_EQ(editor->ViewBlockID, 2);
    EXPECT_EQ(BlockTable[2].nested, 1);
}

TEST_F(EditorJobs, SecondJobIsRefusedWhileTheFirstRuns) {
    setGeodata({0.0, 10.0}, {0.0, 10.0}, {1.0, 2.0});
    editorfake::holdNext();
    gridBox* first = openGridBox();
    wxCommandEvent ok(wxEVT_BUTTON, gridBox::ID_BUTTON1);
    first->GetEventHandler()->ProcessEvent(ok);
    ASSERT_TRUE(pumpUntil([] { return !editorfake::calls().empty(); }));
    gridBox* second = openGridBox();
    second->GetEventHandler()->ProcessEvent(ok);
    EXPECT_TRUE(StatusText.equals("Another computation is running "));
    EXPECT_FALSE(second->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(second));
    editorfake::release();
    ASSERT_TRUE(pumpUntil([] { return !computationActive(); }));
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(editorfake::names(), (Names{"gridSides", "gridTransfiniteI"}));
}
}  // namespace

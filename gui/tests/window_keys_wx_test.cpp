// Every key that a menu label of a window shows after its tab, pressed on the
// window through the X server, runs that item's command: the bare letters,
// digits, "+" and "-" of the views (which reached nothing while the window
// held the focus), PgUp and PgDn, and the keys with Ctrl. Run under a window
// manager, which gives the windows the focus (gui.focus).
#include "gui/tests/wx_test_support.h"

#include "core/model/case_params.h"
#include "core/model/title.h"
#include "gui/main/discharge_editor.h"
#include "gui/main/grid_editor_frame.h"
#include "gui/main/kobru_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace window_keys_wx_test {

class WindowKeysTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        BoxGridShape shape;
        shape.nx1 = 12;
        shape.ny = 4;
        shape.nz = 3;
        buildBoxGrid(shape);
        main = new KOBRUFrame(nullptr, "KOBRU 2wx main window case test");
        main->Show(true);
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        DischargeEditorWindow = nullptr;
        GridEditorWindow = nullptr;
        CaseFolderTest::TearDown();
    }
    // Presses the key of every item with one on w and expects the item's
    // command to reach w; returns how many keys were pressed.
    int pressEveryKey(wxFrame* w) {
        EXPECT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
        w->Raise();
        w->SetFocus();
        EXPECT_TRUE(pumpUntil([&] { return w->IsActive(); })) << "the window manager gives the window the focus";
        std::vector<int> seen;
        w->Bind(wxEVT_MENU, [&seen](wxCommandEvent& e) {
            seen.push_back(e.GetId());
            e.Skip();
        });
        wxUIActionSimulator sim;
        int pressed = 0;
        const wxMenuBar* bar = w->GetMenuBar();
        for (std::size_t m = 0; bar && m < bar->GetMenuCount(); ++m)
            for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
                if (!accel) continue;
                SCOPED_TRACE(item->GetItemLabel().ToStdString());
                int key = accel->GetKeyCode();
                if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
                int modifiers = (accel->GetFlags() & wxACCEL_CTRL) ? wxMOD_CONTROL : wxMOD_NONE;
                // "+" is Shift and "=" on the X server's keyboard, as a user types it.
                if (key == '+') {
                    key = '=';
                    modifiers |= wxMOD_SHIFT;
                }
                seen.clear();
                sim.Char(key, modifiers);
                const int id = item->GetId();
                EXPECT_TRUE(pumpUntil([&] {
                    for (int s : seen)
                        if (s == id) return true;
                    return false;
                }));
                ++pressed;
                // A command may have taken the focus elsewhere (none should).
                if (!w->IsActive()) {
                    w->Raise();
                    w->SetFocus();
                    pumpUntil([&] { return w->IsActive(); });
                }
            }
        return pressed;
    }

    KOBRUFrame* main = nullptr;
};

TEST_F(WindowKeysTest, EveryKeyAMenuShowsRunsItsItem) {
    const ViewKind kinds[] = {ViewKind::Map, ViewKind::ContourMap, ViewKind::ContourVector, ViewKind::Long,
                              ViewKind::Profile};
    for (ViewKind kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = openView(kind);
        ASSERT_NE(w, nullptr);
        EXPECT_GE(pressEveryKey(w), 4) << "PgUp, PgDn and the vector or timer keys at least";
        w->Destroy();
        ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 1; }));
    }
    menuCommand(main, ID_GRID_EDITOR);
    ASSERT_NE(GridEditorWindow, nullptr);
    EXPECT_EQ(pressEveryKey(GridEditorWindow), 2);
    GridEditorWindow->Destroy();
    menuCommand(main, ID_DISCHARGE_EDITOR);
    ASSERT_NE(DischargeEditorWindow, nullptr);
    EXPECT_EQ(pressEveryKey(DischargeEditorWindow), 2);
    DischargeEditorWindow->Destroy();
    ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.size() == 1; }));
    EXPECT_EQ(pressEveryKey(main), 1) << "u";
}

}  // namespace window_keys_wx_test
}  // namespace

// The bare arrow keys of the "Move" items: sent as the items' commands by the
// window, never while one of its menus is open or with a modifier held.
#include "gui/tests/wx_test_support.h"

#include "gui/common/menu_keys.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <vector>

namespace {

enum { LeftId = 7001, RightId, UpId, DownId };

// A frame whose menu commands are noted.
class MoveFrame : public wxFrame {
public:
    MoveFrame() : wxFrame(nullptr, wxID_ANY, "arrows") {
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
    }
    std::vector<int> commands;
    MenuKeyRouter arrows{this, {LeftId, RightId, UpId, DownId}};
};

void key(wxWindow* w, int code, int modifiers = wxMOD_NONE) {
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_keyCode = code;
    e.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    e.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

void menuEvent(wxWindow* w, wxEventType type) {
    wxMenuEvent e(type, 0, nullptr);
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

TEST(MenuKeys, EachArrowSendsItsMoveCommand) {
    auto* f = new MoveFrame();
    key(f, WXK_LEFT);
    key(f, WXK_RIGHT);
    key(f, WXK_UP);
    key(f, WXK_DOWN);
    key(f, 'a');
    key(f, WXK_PAGEUP);
    EXPECT_EQ(f->commands, (std::vector<int>{LeftId, RightId, UpId, DownId}));
    f->Destroy();
    pumpOnce();
}

TEST(MenuKeys, AnOpenMenuOrAModifierKeepsTheKey) {
    auto* f = new MoveFrame();
    menuEvent(f, wxEVT_MENU_OPEN);
    key(f, WXK_DOWN);
    EXPECT_TRUE(f->commands.empty()) << "the open menu moves with the arrows";
    menuEvent(f, wxEVT_MENU_CLOSE);
    key(f, WXK_DOWN, wxMOD_CONTROL);
    key(f, WXK_LEFT, wxMOD_SHIFT);
    EXPECT_TRUE(f->commands.empty());
    key(f, WXK_DOWN);
    EXPECT_EQ(f->commands, std::vector<int>{DownId});
    f->Destroy();
    pumpOnce();
}

}  // namespace

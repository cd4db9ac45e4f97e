/*
 * Answers where windows and the pointer are. The window polls go through one replaceable source,
 * the toolkit's unless another is installed, and overClientArea is built on that source's virtual
 * calls, so a replacement steers its pointer and window answers too.
 */
#include "gui/common/window_geometry.h"

#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>

wxPoint frameOriginOffset(const wxWindow& frame) { return frame.ClientToScreen(wxPoint(0, 0)) - frame.GetScreenPosition(); }

wxPoint frameOriginBySize(const wxWindow& frame) {
    const wxSize outer = frame.GetSize(), client = frame.GetClientSize();
    // Outer 808 x 640 and client 800 x 600 give a side border of 4 and a top of 640 - 600 - 4 =
    // 36. The clamps keep the offset from going negative when the client size is reported larger
    // than the outer one.
    const int side = std::max(0, (outer.x - client.x) / 2);
    return {side, std::max(0, outer.y - client.y - side)};
}

MouseSample WxMouseSource::pointer() const {
    const wxMouseState s = wxGetMouseState();
    MouseSample m;
    m.screen = s.GetPosition();
    m.left = s.LeftIsDown();
    m.middle = s.MiddleIsDown();
    m.right = s.RightIsDown();
    m.shift = s.ShiftDown();
    m.control = s.ControlDown();
    return m;
}

wxPoint WxMouseSource::frameScreenPosition(const wxWindow& frame) const { return frame.GetScreenPosition(); }

wxPoint WxMouseSource::clientScreenOrigin(const wxWindow& frame) const { return frame.ClientToScreen(wxPoint(0, 0)); }

const wxWindow* WxMouseSource::topLevelAt(wxPoint screen) const {
    // The toolkit knows no stacking order of its windows; activation is the
    // best sign of which one is on top.
    for (wxWindow* w : wxTopLevelWindows) {
        wxTopLevelWindow* top = dynamic_cast<wxTopLevelWindow*>(w);
        if (top && top->IsShown() && top->IsActive() && top->GetScreenRect().Contains(screen)) return top;
    }
    // No active window holds the point. The search may return a child control, so its top-level
    // parent is the answer, comparable with a frame's address.
    wxWindow* found = wxFindWindowAtPoint(screen);
    return found ? wxGetTopLevelParent(found) : nullptr;
}

bool MouseSource::overClientArea(const wxWindow& frame) const {
    const MouseSample s = pointer();
    const wxPoint client = s.screen - clientScreenOrigin(frame);
    const wxSize size = frame.GetClientSize();
    // The right and bottom edges are exclusive: a width of 800 takes x from 0 to 799.
    if (client.x < 0 || client.y < 0 || client.x >= size.x || client.y >= size.y) return false;
    return topLevelAt(s.screen) == &frame;
}

namespace {
WxMouseSource realMouse;
MouseSource* currentMouse = &realMouse;
}  // namespace

MouseSource& mouseSource() { return *currentMouse; }

// The source is not owned: it must stay alive until another one, or null, is installed.
void setMouseSource(MouseSource* source) { currentMouse = source ? source : &realMouse; }

#include "gui/common/window_geometry.h"

#include <wx/utils.h>
#include <wx/window.h>

wxPoint frameOriginOffset(const wxWindow& frame) { return frame.ClientToScreen(wxPoint(0, 0)) - frame.GetScreenPosition(); }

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

namespace {
WxMouseSource realMouse;
MouseSource* currentMouse = &realMouse;
}  // namespace

MouseSource& mouseSource() { return *currentMouse; }

void setMouseSource(MouseSource* source) { currentMouse = source ? source : &realMouse; }

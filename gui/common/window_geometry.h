// Positions of windows and of the mouse pointer.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// Offset of the client area's origin from the frame's outer corner (title bar
// and menu bar above it). Drawing happens in client coordinates, so windows
// whose layout is measured from the outer corner subtract this.
wxPoint frameOriginOffset(const wxWindow& frame);

// The same offset from the outer and client sizes alone (borders of equal
// width at the sides and the bottom): known also while a window manager has
// not yet told the toolkit where the frame lies. The editors place their
// outer-corner pictures by it; a manager whose bottom border is taller than
// its side borders (openbox's handle) makes it a few pixels larger than the
// true offset, which only the pointer's conversion must follow (inPicture).
wxPoint frameOriginBySize(const wxWindow& frame);

// One reading of the pointer, in screen pixels.
struct MouseSample {
    wxPoint screen;
    bool left = false, middle = false, right = false;
    bool shift = false, control = false;
};

// Where the pointer is and where a frame is, as the editors poll them.
class MouseSource {
public:
    virtual ~MouseSource() = default;
    virtual MouseSample pointer() const = 0;
    virtual wxPoint frameScreenPosition(const wxWindow& frame) const = 0;
    // Screen position of the frame's client-area origin.
    virtual wxPoint clientScreenOrigin(const wxWindow& frame) const = 0;
    // The top-level window of this program under a screen point, null when
    // the point lies over none of them (or over another program's window).
    virtual const wxWindow* topLevelAt(wxPoint screen) const = 0;
    // The pointer in the coordinates of the editors' pictures: measured from
    // the frame's outer corner as far as the picture is concerned, that is
    // client pixels shifted by frameOriginBySize, the shift the drawing
    // used. (Counting from the frame's screen position instead puts the
    // pointer as far off as the window manager's borders differ.)
    wxPoint inPicture(const wxWindow& frame) const {
        return pointer().screen - clientScreenOrigin(frame) + frameOriginBySize(frame);
    }
    // The pointer lies over the frame's client area and the frame is the
    // top-level window under it: a button held there is meant for the frame,
    // not for a menu, a dialog or another window lying over it.
    bool overClientArea(const wxWindow& frame) const;
};

// The toolkit's global pointer state and the frame's screen position.
class WxMouseSource : public MouseSource {
public:
    MouseSample pointer() const override;
    wxPoint frameScreenPosition(const wxWindow& frame) const override;
    wxPoint clientScreenOrigin(const wxWindow& frame) const override;
    // An active window of ours that holds the point (a click raises and
    // activates it under a window manager); else the one created last.
    const wxWindow* topLevelAt(wxPoint screen) const override;
};

// Fixed answers, for tests: the frame at framePosition, its client area
// where the sizes put it.
class FakeMouseSource : public MouseSource {
public:
    MouseSample sample;
    wxPoint framePosition;
    const wxWindow* windowUnderPointer = nullptr;  // what topLevelAt answers
    MouseSample pointer() const override { return sample; }
    wxPoint frameScreenPosition(const wxWindow&) const override { return framePosition; }
    wxPoint clientScreenOrigin(const wxWindow& frame) const override { return framePosition + frameOriginBySize(frame); }
    const wxWindow* topLevelAt(wxPoint) const override { return windowUnderPointer; }
};

// The source every window polls; tests install a fake (null restores the real one).
MouseSource& mouseSource();
void setMouseSource(MouseSource* source);

// The "Move" items of the views and editors name the bare arrow keys as their
// accelerators ("Left\tLeft"). GTK takes no unmodified arrow key as a menu
// accelerator (it complains on stderr and the key does nothing), so such items
// are appended with the text before the tab (menuLabel) and ArrowKeyRouter
// gives the keys their commands: it catches them before any control of the
// window does and sends the item's menu command, except while a menu of the
// window is open (the menu then needs the arrows to move).
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <vector>

class wxFrame;
class wxKeyEvent;
class wxMenuEvent;

// The label to append: a bare arrow key after the tab is dropped (the router
// serves it); every other label stays as given.
wxString menuLabel(const char* label);

// The labels of one window's menu bar, taken in menu order: a key without
// modifier that an earlier item of the window holds already is dropped from
// the later label, so that each key has one command (the toolkit would give a
// shared key to one of them unpredictably). Arrow keys as in menuLabel.
class WindowMenuKeys {
public:
    wxString label(const char* label);

private:
    std::vector<wxString> taken_;
};

struct ArrowKeyIds {
    int left, right, up, down;
};

class ArrowKeyRouter : public wxEvtHandler {
public:
    // Binds the window's key hook and menu open/close events and lets the
    // frame take the keyboard focus (GTK sends key events to a focused client
    // area only; a frame without controls has none otherwise). The router
    // lives as long as the window (make it a member).
    ArrowKeyRouter(wxFrame* frame, ArrowKeyIds ids);

    // The menu command a key stands for: 0 for any other key, with a
    // modifier, or while a menu is open.
    int commandFor(int keyCode, int modifiers) const;
    bool menuOpen() const { return menuOpen_; }

private:
    void onCharHook(wxKeyEvent& event);
    void onMenuOpen(wxMenuEvent& event);
    void onMenuClose(wxMenuEvent& event);

    wxFrame* frame_;
    ArrowKeyIds ids_;
    bool menuOpen_ = false;
};

// The keys that the menu labels of a view or editor name after their tab
// ("Enlarge\te", "Next profile\t+", "Left\tLeft") and the commands they stand
// for. GTK takes no unmodified arrow key as a menu accelerator (it complains
// on stderr and the key does nothing), so such items are appended with the
// text before the tab (menuLabel). And a frame that takes the keyboard focus
// (it must, for the arrows to reach it) hands every printable key to its
// input method, which swallows it before the menu accelerators see it: the
// bare letters, digits, "+" and "-" did nothing. MenuKeyRouter gives all of
// them their commands: it catches the window's keys before anything else does
// (and the typed characters that need Shift, such as "+", as they come out of
// the input method) and sends the item's menu command, except while a menu of
// the window is open (the menu then needs the keys) or with Ctrl or Alt held
// (those accelerators reach the menus themselves).
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <vector>

class wxFrame;
class wxKeyEvent;
class wxMenuBar;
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

// A key as the router compares it: an upper-case letter or another printable
// character for the keys that type one (the character typed, so "+" whether
// it needs Shift or comes from the keypad), else the toolkit's key code
// (WXK_PAGEUP ...).
int menuKeyOf(int keyCode, int unicodeKey);

class MenuKeyRouter : public wxEvtHandler {
public:
    // Binds the window's key hook and menu open/close events and lets the
    // frame take the keyboard focus (GTK sends key events to a focused client
    // area only; a frame without controls has none otherwise). The router
    // lives as long as the window (make it a member).
    MenuKeyRouter(wxFrame* frame, ArrowKeyIds ids);

    // Takes the bare keys that the labels of the frame's menu bar show (call
    // it once the menu bar is set).
    void learnMenuKeys();

    // The menu command of a key event's key code, character and modifiers:
    // 0 for a key no item holds, with Ctrl or Alt, Shift on a letter or an
    // arrow, or while a menu is open.
    int commandFor(int keyCode, int unicodeKey, int modifiers) const;
    bool menuOpen() const { return menuOpen_; }

private:
    void onKey(wxKeyEvent& event);
    void onMenuOpen(wxMenuEvent& event);
    void onMenuClose(wxMenuEvent& event);

    struct KeyCommand {
        int key, id;
    };

    wxFrame* frame_;
    ArrowKeyIds ids_;
    std::vector<KeyCommand> keys_;
    bool menuOpen_ = false;
};

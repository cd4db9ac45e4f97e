// In-process window tests: the toolkit runs under the test's own application
// (no main window); tests build windows and inject events.
#pragma once

#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

class wxFrame;

// Dispatches pending toolkit events until done() holds (at most about 5 s);
// for what only the X server can do (mapping, focus, geometry).
bool pumpUntil(const std::function<bool()>& done);

// Dispatches what is pending now and deletes windows scheduled for deletion.
void pumpOnce();

// A menu command sent to a window the way its menu sends it.
inline void menuCommand(wxWindow* window, int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(e);
}

inline bool allWindowsGone() { return wxTopLevelWindows.empty(); }

// A menu label as GTK keeps it: an item whose accelerator is a bare arrow key
// keeps only the text before the tab (the window routes those keys itself);
// every other label stays as given.
inline wxString gtkLabel(const char* label) {
    const wxString l(label);
    for (const char* key : {"\tLeft", "\tRight", "\tUp", "\tDown"})
        if (l.EndsWith(key)) return l.BeforeFirst('\t');
    return l;
}

// What a window's menu bar should hold, in order.
struct ItemDef {
    std::string label;
    int id;
};
struct MenuDef {
    std::string title;
    std::vector<ItemDef> items;
};

// Compares the menu bar of w with want: menu titles, item labels (as GTK
// keeps them) and ids, in order.
void walkMenus(wxFrame* w, const std::vector<MenuDef>& want);

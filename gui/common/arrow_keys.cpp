/*
 * Prepares menu labels and turns bare arrow presses into menu commands. Label text passes through
 * menuLabel first and is then checked against the keys already taken; after that the router works
 * from window events, with menuOpen_ linking its menu handlers to the key lookup.
 */
#include "gui/common/arrow_keys.h"

#include <wx/frame.h>

wxString menuLabel(const char* label) {
    const wxString l(label);
    for (const char* key : {"\tLeft", "\tRight", "\tUp", "\tDown"})
        if (l.EndsWith(key)) return l.BeforeFirst('\t');
    return l;
}

wxString WindowMenuKeys::label(const char* text) {
    const wxString l = menuLabel(text);
    if (!l.Contains('\t')) return l;
    // Keys are compared trimmed and in lower case, so "\tF" and "\t f" count as the same key.
    const wxString key = l.AfterFirst('\t').Strip(wxString::both).Lower();
    // "Ctrl+Up", "Ctrl-B": a key with a modifier ("+" and "-" alone are keys).
    const bool modified = key.length() > 1 && (key.Contains('+') || key.Contains('-'));
    if (modified) return l;
    for (const wxString& k : taken_)
        if (k == key) return l.BeforeFirst('\t');
    taken_.push_back(key);
    return l;
}

ArrowKeyRouter::ArrowKeyRouter(wxFrame* frame, ArrowKeyIds ids) : frame_(frame), ids_(ids) {
    // A frame created in two steps gets this from its own constructor.
    if (frame_->GetHandle()) frame_->SetCanFocus(true);
    frame_->Bind(wxEVT_CHAR_HOOK, &ArrowKeyRouter::onCharHook, this);
    frame_->Bind(wxEVT_MENU_OPEN, &ArrowKeyRouter::onMenuOpen, this);
    frame_->Bind(wxEVT_MENU_CLOSE, &ArrowKeyRouter::onMenuClose, this);
}

int ArrowKeyRouter::commandFor(int keyCode, int modifiers) const {
    // Shift+Left, for instance, yields 0 and so stays with the focused control.
    if (menuOpen_ || modifiers != wxMOD_NONE) return 0;
    switch (keyCode) {
    case WXK_LEFT: return ids_.left;
    case WXK_RIGHT: return ids_.right;
    case WXK_UP: return ids_.up;
    case WXK_DOWN: return ids_.down;
    default: return 0;
    }
}

void ArrowKeyRouter::onCharHook(wxKeyEvent& event) {
    const int id = commandFor(event.GetKeyCode(), event.GetModifiers());
    if (id == 0) {
        // Skip passes the key on; without it the controls of the window would receive no typing.
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(frame_);
    // The event is not skipped here, so the focused control does not act on the same arrow as
    // well.
    frame_->GetEventHandler()->ProcessEvent(command);
}

void ArrowKeyRouter::onMenuOpen(wxMenuEvent& event) {
    menuOpen_ = true;
    event.Skip();
}

void ArrowKeyRouter::onMenuClose(wxMenuEvent& event) {
    menuOpen_ = false;
    event.Skip();
}

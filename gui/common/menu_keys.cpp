#include "gui/common/menu_keys.h"

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <memory>

wxString menuLabel(const char* label) {
    const wxString l(label);
    for (const char* key : {"\tLeft", "\tRight", "\tUp", "\tDown"})
        if (l.EndsWith(key)) return l.BeforeFirst('\t');
    return l;
}

wxString WindowMenuKeys::label(const char* text) {
    const wxString l = menuLabel(text);
    if (!l.Contains('\t')) return l;
    const wxString key = l.AfterFirst('\t').Strip(wxString::both).Lower();
    // "Ctrl+Up", "Ctrl-B": a key with a modifier ("+" and "-" alone are keys).
    const bool modified = key.length() > 1 && (key.Contains('+') || key.Contains('-'));
    if (modified) return l;
    for (const wxString& k : taken_)
        if (k == key) return l.BeforeFirst('\t');
    taken_.push_back(key);
    return l;
}

int menuKeyOf(int keyCode, int unicodeKey) {
    if (unicodeKey > ' ' && unicodeKey != WXK_DELETE && unicodeKey < 0x10000) return wxToupper(unicodeKey);
    if (keyCode > ' ' && keyCode < 127) return wxToupper(keyCode);
    return keyCode;
}

MenuKeyRouter::MenuKeyRouter(wxFrame* frame, ArrowKeyIds ids) : frame_(frame), ids_(ids) {
    // A frame created in two steps gets this from its own constructor.
    if (frame_->GetHandle()) frame_->SetCanFocus(true);
    frame_->Bind(wxEVT_CHAR_HOOK, &MenuKeyRouter::onKey, this);
    frame_->Bind(wxEVT_CHAR, &MenuKeyRouter::onKey, this);
    frame_->Bind(wxEVT_MENU_OPEN, &MenuKeyRouter::onMenuOpen, this);
    frame_->Bind(wxEVT_MENU_CLOSE, &MenuKeyRouter::onMenuClose, this);
}

void MenuKeyRouter::learnMenuKeys() {
    keys_.clear();
    const wxMenuBar* bar = frame_->GetMenuBar();
    if (!bar) return;
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m)
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (!accel || accel->GetFlags() != wxACCEL_NORMAL) continue;
            keys_.push_back({menuKeyOf(accel->GetKeyCode(), WXK_NONE), item->GetId()});
        }
}

int MenuKeyRouter::commandFor(int keyCode, int unicodeKey, int modifiers) const {
    if (menuOpen_ || (modifiers & ~wxMOD_SHIFT) != 0) return 0;
    const int key = menuKeyOf(keyCode, unicodeKey);
    const bool typed = key > ' ' && key < 0x10000 && unicodeKey != WXK_NONE;
    // Shift belongs to a typed sign ("+" on most keyboards), not to a letter or a named key.
    if (modifiers == wxMOD_SHIFT && (!typed || wxIsalpha(key))) return 0;
    switch (keyCode) {
    case WXK_LEFT: return ids_.left;
    case WXK_RIGHT: return ids_.right;
    case WXK_UP: return ids_.up;
    case WXK_DOWN: return ids_.down;
    default: break;
    }
    for (const KeyCommand& k : keys_)
        if (k.key == key) return k.id;
    return 0;
}

// The hook sees every key first, with the character of the key's lower
// register ("=" for Shift and "="); a key it leaves comes back as the
// character typed ("+"), after the input method.
void MenuKeyRouter::onKey(wxKeyEvent& event) {
    const int id = commandFor(event.GetKeyCode(), event.GetUnicodeKey(), event.GetModifiers());
    if (id == 0) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(command);
}

void MenuKeyRouter::onMenuOpen(wxMenuEvent& event) {
    menuOpen_ = true;
    event.Skip();
}

void MenuKeyRouter::onMenuClose(wxMenuEvent& event) {
    menuOpen_ = false;
    event.Skip();
}

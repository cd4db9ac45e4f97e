/*
 * Ties a window's bitmap to a drawing scope: the constructor sizes and selects it, the destructor
 * shows the result.
 */
#include "gui/common/backing_store.h"

#include <wx/dc.h>
#include <wx/window.h>

#include <algorithm>

void BackingStore::fit(const wxWindow& window) {
    const wxSize client = window.GetClientSize();
    // A client area can be 0 wide or high, but a bitmap needs at least one pixel each way.
    const wxSize want(std::max(client.x, 1), std::max(client.y, 1));
    if (bitmap_.IsOk() && bitmap_.GetSize() == want) return;
    bitmap_ = wxBitmap(want.x, want.y, 24);
    wxMemoryDC dc(bitmap_);
    dc.SetBackground(wxBrush(window.GetBackgroundColour()));
    dc.Clear();
}

void BackingStore::paintTo(wxDC& dc) const {
    if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
}

BackingDraw::BackingDraw(wxWindow& window, BackingStore& store) : window_(window) {
    store.fit(window);
    dc_.SelectObject(store.bitmap());
    dc_.SetFont(window.GetFont());
    dc_.SetTextForeground(window.GetForegroundColour());
    dc_.SetBackground(wxBrush(window.GetBackgroundColour()));
}

BackingDraw::~BackingDraw() {
    // Deselected before Update, which repaints at once and needs the bitmap free of this DC.
    dc_.SelectObject(wxNullBitmap);
    window_.Refresh(false);
    window_.Update();
}

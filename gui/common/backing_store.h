// Off-screen picture of a window.
//
// Under GTK3 a drawing made outside a paint event through a client DC is lost.
// Windows therefore draw their whole picture into a bitmap the size of the
// client area (BackingDraw) and the paint handler copies it to the screen
// (paintTo), which also restores a covered window.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

class wxDC;
class wxWindow;

class BackingStore {
public:
    // Makes the bitmap the size of the window's client area; reallocated only
    // when that size changed, and then filled with the window's background.
    void fit(const wxWindow& window);
    // Copies the picture to dc at (0, 0); nothing before the first drawing.
    void paintTo(wxDC& dc) const;
    const wxBitmap& bitmap() const { return bitmap_; }
    wxBitmap& bitmap() { return bitmap_; }

private:
    wxBitmap bitmap_;
};

// Drawing into a window's backing store: a memory DC with the window's font
// and colours and the toolkit's default pen and brush. When the scope ends the
// window is repainted from the new picture.
class BackingDraw {
public:
    BackingDraw(wxWindow& window, BackingStore& store);
    ~BackingDraw();
    BackingDraw(const BackingDraw&) = delete;
    BackingDraw& operator=(const BackingDraw&) = delete;
    wxDC& dc() { return dc_; }

private:
    wxWindow& window_;
    wxMemoryDC dc_;
};
